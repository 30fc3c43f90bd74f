// Downloads from the maker's download server with libcurl.
#include "core/datafiles.h"
#include "core/helpers.h"
#include "core/log.h"
#include "platform/win/paths.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace {

// With an element size of 1, fwrite returns a byte count, the unit in which libcurl expects the
// answer.
size_t lf_writeBlock(char* data, size_t size, size_t count, void* file)
{
    // The bytes really written: a short write makes libcurl fail the transfer.
    return std::fwrite(data, 1, size * count, static_cast<std::FILE*>(file));
}

// Plain http is only for a loopback host (the stand-in server of the tests and the demo).
bool lf_schemeAllowed(const std::string& url)
{
    // libcurl's own parser takes the address apart, so the check sees the host as the transferring
    // library does. An address without a scheme fails to parse and is refused.
    CURLU* u = curl_url();
    if (!u)
        return false;
    bool ok = false;
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const std::string_view s(scheme), h(host);
        // An IPv6 host comes back in brackets, which are cut off for the loopback test: [::1] has
        // 5 characters, and substr(1, 3) leaves ::1.
        const bool bracketed = h.size() >= 2 && h.front() == '[' && h.back() == ']';
        ok = s == "https" || (s == "http" && gf_isLoopbackHost(bracketed ? h.substr(1, h.size() - 2) : h));
    }
    // curl_free accepts null, so this works whichever step above failed. The views s and h point
    // into these strings and are gone by now.
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(u);
    return ok;
}

}  // namespace

Downloader::Downloader()
{
    // The global set-up must run once before the first handle exists, also when several threads
    // create a Downloader at the same time.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    handle = curl_easy_init();
}

Downloader::~Downloader()
{
    if (handle)
        curl_easy_cleanup(static_cast<CURL*>(handle));
}

// Checks the scheme, writes to a partial file, transfers, then renames. Standard exceptions become
// false as well, and the target is touched only by the rename.
bool Downloader::download(const std::string& url, const std::filesystem::path& target, bool binary)
{
    if (!handle)
        return false;
    std::filesystem::path partial;
    std::FILE* file = nullptr;
    try {
        if (!lf_schemeAllowed(url)) {
            gf_logLine(fmt::format("Refused to download '{}': https only (plain http for loopback)", url));
            return false;
        }
        const auto host = gf_hostPath(target);
        partial = host;
        partial += ".download";
        file = std::fopen(partial.c_str(), binary ? "wb" : "w");
        if (!file) {
            gf_logLine(fmt::format("Could not open output file: {}", target.string()));
            return false;
        }
        CURL* c = static_cast<CURL*>(handle);
        // Drops the options of an earlier download, as one Downloader may be used several times.
        curl_easy_reset(c);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_USERAGENT, "QLBY");
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, lf_writeBlock);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, file);
        // Without this, the body of a 404 answer would count as a successful transfer and be
        // stored as the file.
        curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // lf_schemeAllowed has checked only this address; following a redirect could lead to plain
        // http on another host.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for its timeouts, which does not go well with several
        // threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
        // A stalled transfer (under 1 byte/s for 30 s) fails instead of blocking the start-up.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
        if (const char* ca = std::getenv("QLBY_DOWNLOAD_CAFILE"); ca && *ca)
            curl_easy_setopt(c, CURLOPT_CAINFO, ca);
        const CURLcode rc = curl_easy_perform(c);
        // fclose writes out the remaining buffer, so a full disk may show only here; the download
        // then counts as failed.
        const bool closed = std::fclose(file) == 0;
        // Tells the handler below that the file is closed, so that it is not closed twice.
        file = nullptr;
        std::error_code ec;
        if (rc != CURLE_OK || !closed) {
            std::filesystem::remove(partial, ec);
            return false;
        }
        std::filesystem::rename(partial, host, ec);
        if (ec) {
            gf_logLine(fmt::format("Could not open output file: {}", target.string()));
            std::filesystem::remove(partial, ec);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        if (file)
            std::fclose(file);
        std::error_code ec;
        if (!partial.empty())
            std::filesystem::remove(partial, ec);
        gf_logLine(fmt::format("Downloader exception: '{}', {} => {}", e.what(), url, target.string()));
        return false;
    }
}

std::string gf_downloadServerBase()
{
    const char* env = std::getenv("QLBY_DOWNLOAD_SERVER");
    std::string base = env ? env : "";
    // Lets callers append a file name directly. An empty base stays empty, which is how
    // gf_updateDataFiles recognises that no server is configured.
    if (!base.empty() && base.back() != '/')
        base += '/';
    return base;
}

std::string gf_downloadsUrl()
{
    // With no server configured this is just "P3D/", so testing the result for empty does not
    // reveal that case.
    return gf_downloadServerBase() + "P3D/";
}

bool gf_downloadNamedFile(const std::string& fileName, const std::filesystem::path& target)
{
    // With no server configured the address is a bare file name, which the scheme check refuses,
    // so the call ends with the alert and false.
    const std::string url = gf_downloadServerBase() + fileName;
    Downloader downloader;
    const bool ok = downloader.download(url, target, true);
    if (ok)
        gf_logLine(fmt::format("Downloaded '{}' to '{}'", url, target.string()));
    else
        gf_logAlert(fmt::format("Downloading '{}' failed !", url));
    return ok;
}
