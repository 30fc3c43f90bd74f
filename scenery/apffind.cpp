/*
 * Finds an airport's parking file and fetches it when it lies on the server. The lookup goes
 * through the third-party folder before the ORBX folder and asks the server last. Paths taken from
 * a redirect text, and server paths about to be downloaded, must first pass a purely textual check
 * of their form. Whether the stock file exists is found out by downloading it, so a lookup that
 * reaches the server costs a transfer.
 */
#include "scenery/apffind.h"

#include "core/datafiles.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/textfiles.h"
#include "platform/win/paths.h"

#include <fmt/format.h>

#include <filesystem>

namespace {

bool lf_exists(const std::string& path)
{
    return std::filesystem::exists(gf_hostPath(path));
}

bool lf_isSeparator(char c) { return c == '/' || c == '\\'; }

bool lf_isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// No "..", ':' or control character; components split at either separator.
bool lf_isTamePath(std::string_view path)
{
    if (path.empty() || lf_isSeparator(path.front()))
        return false;
    std::size_t start = 0;
    // The loop runs one step past the end so that the last component is compared too: "a/.." is
    // refused at i = 4, where the component starting at 2 is "..".
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size()) {
            const unsigned char c = static_cast<unsigned char>(path[i]);
            if (c < 0x20 || c == 0x7F || c == ':')
                return false;
            if (!lf_isSeparator(path[i]))
                continue;
        }
        if (path.substr(start, i - start) == "..")
            return false;
        start = i + 1;
    }
    return true;
}

}  // namespace

std::string lf_icaoXmlName(std::string_view icao)
{
    return fmt::format("{}.xml", icao);
}

std::string gf_icaoXmlPath(std::string_view icao)
{
    return lf_icaoXmlName(icao);
}

std::string lf_icaoTxtPath(std::string_view icao)
{
    return fmt::format("{}.txt", icao);
}

bool gf_isLocalApfPath(std::string_view path)
{
    // "airports" fills indexes 0 to 7, the separator is at 8 and at least one more character must
    // follow. The size test comes first because it makes path[8] valid.
    return path.size() > 9 && path.starts_with("airports") && lf_isSeparator(path[8]) && lf_isTamePath(path);
}

bool gf_isServerApfPath(std::string_view path)
{
    return path.size() > 8 && path.starts_with("archive/") && lf_isTamePath(path);
}

std::string gf_percentEncodePath(std::string_view path)
{
    std::string url;
    url.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                                c == '.' || c == '_' || c == '~' || c == '/';
        // An escape that is already there is copied, not encoded twice: "%20" stays "%20", while
        // the percent sign in "100%" becomes "%25". This lets segments encoded by lf_urlSegment
        // pass through unchanged.
        const bool escape = c == '%' && i + 2 < path.size() && lf_isHexDigit(path[i + 1]) && lf_isHexDigit(path[i + 2]);
        if (unreserved || escape)
            url += c;
        else
            url += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
    return url;
}

bool lf_readApfRedirect(const std::string& redirectPath, std::string& outPath)
{
    TextFile file{redirectPath, {}};
    const std::vector<std::string>& lines = file.readLines(4);
    if (lines.empty())
        return false;
    std::string line = lines.front();
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    const auto at = line.find(".xml");
    if (line.size() < 4 || at == std::string::npos)
        return false;
    line.resize(at + 4);
    // The check sees the text after the cut, which is what the caller receives.
    if (!gf_isLocalApfPath(line) && !gf_isServerApfPath(line)) {
        gf_logAlert(fmt::format("{}: redirect to '{}' refused, a parking file lies below airports\\ or archive/", redirectPath, line));
        return false;
    }
    outPath = std::move(line);
    return true;
}

bool lf_stockApfOnServer(std::string_view icao)
{
    if (gf_downloadServerBase().empty())
        return false;
    // Two random words in the name keep probes that run at the same time from sharing a file.
    const std::filesystem::path probe =
        std::filesystem::temp_directory_path() / fmt::format("qlby-probe-{:08x}{:08x}-{}", g_rng(), g_rng(), gf_icaoXmlPath(icao));
    Downloader downloader;
    if (!downloader.download(gf_downloadsUrl() + "archive/stock/" + gf_percentEncodePath(gf_icaoXmlPath(icao)), probe, true))
        return false;
    std::filesystem::remove(probe);
    return true;
}

bool gf_apfExists(std::string_view icao)
{
    for (const std::string& folder : {g_myThirdpartyFolder.string(), g_myOrbxFolder.string()})
        if (lf_exists(folder + "/" + gf_icaoXmlPath(icao)) || lf_exists(folder + "/" + lf_icaoTxtPath(icao)))
            return true;
    return lf_stockApfOnServer(icao);
}

std::string gf_findApf(std::string_view icao)
{
    for (const std::string& folder : {g_myThirdpartyFolder.string(), g_myOrbxFolder.string()}) {
        std::string redirected;
        // A usable redirect wins over an XML file in the same folder. When it is missing or
        // refused, the search goes on with that XML file and then with the next folder.
        if (lf_readApfRedirect(folder + "/" + lf_icaoTxtPath(icao), redirected))
            return redirected;
        const std::string xml = folder + "/" + gf_icaoXmlPath(icao);
        if (lf_exists(xml))
            return xml;
    }
    if (lf_stockApfOnServer(icao))
        return "archive/stock/" + gf_icaoXmlPath(icao);
    return {};
}

std::string lf_downloadApf(const std::string& serverPath, const std::string& target)
{
    // The URL is built before the path is checked because the error text names it in either case.
    const std::string url = gf_downloadsUrl() + gf_percentEncodePath(serverPath);
    if (gf_isServerApfPath(serverPath)) {
        Downloader downloader;
        if (downloader.download(url, target, true))
            return {};
    }
    std::string error = fmt::format("failed to download: '{}'", url);
    gf_logLine(error);
    return error;
}
