/*
 * Runs the service's form POSTs in two steps, preparing a libcurl handle and then performing it,
 * and builds the login and logout on them. The handle borrows pointers to the body and the answer,
 * so both must outlive the transfer. Answer bytes arrive through lf_callbackwriter, whether
 * libcurl or g_rtTransport delivers them. authenticate turns the login answer into the GUID, the
 * weather wait and the account state of the main window; deauthenticate sends that GUID back and
 * drops it once the service confirms.
 */
#include "realtraffic/rtreader.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

#include <curl/curl.h>
#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/timetexts.h"
#include "realtraffic/licensefile.h"
#include "realtraffic/rtjson.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/rtrequest.h"

using nlohmann::json;

void CurlDeleter::operator()(void* handle) const
{
    if (handle)
        curl_easy_cleanup(static_cast<CURL*>(handle));
}

CurlHandle gf_newCurlHandle(const char* prefix)
{
    CurlHandle h(curl_easy_init());
    if (!h)
        throw std::runtime_error(fmt::format("{} curl_easy_init() failed", prefix));
    return h;
}

std::size_t lf_callbackwriter(char* data, std::size_t size, std::size_t count, std::string* answer)
{
    // A count below the bytes offered makes libcurl end the transfer with CURLE_WRITE_ERROR, so 0
    // is the refusal here.
    if (!answer)
        return 0;
    // libcurl is C code and no exception may pass through it; running out of memory becomes a
    // refused write instead.
    try {
        answer->append(data, size * count);
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{}: append exception: {}", "lf_callbackwriter", e.what()));
        return 0;
    }
    return size * count;
}

std::function<RtTransfer(const RtExchange&)> g_rtTransport;

namespace {

// The request gf_rtSetPostOptions prepared last on this thread, for g_rtTransport.
struct RtPrepared {
    void* handle = nullptr;
    // Copied, since callers pass a literal whose temporary string is gone before gf_rtPerform
    // runs; body and answer are only borrowed.
    std::string path;
    const std::string* body = nullptr;
    std::string* answer = nullptr;
};
// One slot per thread lets readers prepare requests side by side without a lock, but both steps of
// a request must then run on the same thread.
thread_local RtPrepared t_prepared;

// A non-zero return makes libcurl give up with CURLE_ABORTED_BY_CALLBACK. It calls this regularly
// even while no data moves, so a stalled transfer ends too.
extern "C" int lf_abortTransfer(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// curl_easy_setopt is variadic and converts nothing, so T must be exactly what the option expects:
// a long option needs 1L, not 1.
template <class T>
void lf_setopt(CURL* h, CURLoption option, T value, const char* prefix, const char* name)
{
    if (curl_easy_setopt(h, option, value) != CURLE_OK)
        throw std::runtime_error(fmt::format("{}: failed to set {}", prefix, name));
}

}  // namespace

void gf_rtSetPostOptions(void* handle, const char* prefix, bool resetFirst, const std::string& path,
                         const std::string& body, std::string& answer, const std::atomic<bool>* abortWhenSet)
{
    // Cleared ahead of the checks that throw, so a failed setup cannot leave the previous answer
    // to be read as the new one.
    answer.clear();
    CURL* h = static_cast<CURL*>(handle);
    if (!h)
        throw std::runtime_error(fmt::format("{} curl_easy_init() failed", prefix));
    if (resetFirst)
        curl_easy_reset(h);
    // libcurl copies the strings it is given, so url and ca may end with this function.
    // CURLOPT_POSTFIELDS is the exception: it keeps the caller's pointer.
    std::string url = gf_rtServerBase() + path;
    lf_setopt(h, CURLOPT_URL, url.c_str(), prefix, "URL");
    lf_setopt(h, CURLOPT_ACCEPT_ENCODING, "deflate,gzip", prefix, "CURLOPT_ACCEPT_ENCODING");
    lf_setopt(h, CURLOPT_POSTFIELDS, body.c_str(), prefix, "CURLOPT_POSTFIELDS");
    // The explicit size spares libcurl a strlen; the _LARGE form requires a curl_off_t.
    lf_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()), prefix, "CURLOPT_POSTFIELDSIZE");
    lf_setopt(h, CURLOPT_WRITEFUNCTION, &lf_callbackwriter, prefix, "CURLOPT_WRITEFUNCTION");
    lf_setopt(h, CURLOPT_WRITEDATA, &answer, prefix, "CURLOPT_WRITEDATA");
    // These two results are ignored: if an option were refused, the request would still work over
    // a reused connection.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    // Bounded transfers, verification on, only http(s), no redirects, no signals in threads.
    lf_setopt(h, CURLOPT_NOSIGNAL, 1L, prefix, "CURLOPT_NOSIGNAL");
    lf_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, g_rtConnectTimeoutMs.load(), prefix, "CURLOPT_CONNECTTIMEOUT_MS");
    lf_setopt(h, CURLOPT_TIMEOUT_MS, g_rtTransferTimeoutMs.load(), prefix, "CURLOPT_TIMEOUT_MS");
    lf_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L, prefix, "CURLOPT_SSL_VERIFYPEER");
    // 2 demands that the certificate names the host asked for; the peer check alone would accept a
    // valid certificate of another host.
    lf_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L, prefix, "CURLOPT_SSL_VERIFYHOST");
    // A redirect comes back as an ordinary answer. HTTP error codes do not fail the transfer
    // either, so callers judge the outcome by the JSON status.
    lf_setopt(h, CURLOPT_FOLLOWLOCATION, 0L, prefix, "CURLOPT_FOLLOWLOCATION");
    lf_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https", prefix, "CURLOPT_PROTOCOLS_STR");
    // Keeps a loopback server reachable when the environment names a proxy.
    lf_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1", prefix, "CURLOPT_NOPROXY");
    // Without a CA file of our own libcurl keeps its built-in bundle (a null CAINFO would drop it).
    if (std::string ca = gf_rtCaFile(); !ca.empty())
        lf_setopt(h, CURLOPT_CAINFO, ca.c_str(), prefix, "CURLOPT_CAINFO");
    if (abortWhenSet) {
        lf_setopt(h, CURLOPT_XFERINFOFUNCTION, &lf_abortTransfer, prefix, "CURLOPT_XFERINFOFUNCTION");
        lf_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abortWhenSet), prefix, "CURLOPT_XFERINFODATA");
        // libcurl calls the progress function only while NOPROGRESS is 0; without this line the
        // abort flag would never be looked at.
        lf_setopt(h, CURLOPT_NOPROGRESS, 0L, prefix, "CURLOPT_NOPROGRESS");
    } else {
        lf_setopt(h, CURLOPT_NOPROGRESS, 1L, prefix, "CURLOPT_NOPROGRESS");
    }
    if (g_rtTransport)
        t_prepared = RtPrepared{handle, path, &body, &answer};
}

RtTransfer gf_rtPerform(void* handle)
{
    RtTransfer t;
    if (g_rtTransport) {
        // Fails when another handle was prepared last on this thread, or when the prepared request
        // has already been used.
        if (t_prepared.handle != handle || !t_prepared.answer) {
            t.code = CURLE_FAILED_INIT;
        } else {
            std::string* answer = t_prepared.answer;
            // The cast is harmless because the writer only reads the bytes. An empty piece counts
            // as accepted, since 0 equals 0.
            t = g_rtTransport(RtExchange{t_prepared.path, *t_prepared.body, [answer](std::string_view bytes) {
                                             return lf_callbackwriter(const_cast<char*>(bytes.data()), 1, bytes.size(),
                                                                      answer) == bytes.size();
                                         }});
        }
        // One preparation serves one perform; keeping it would leave pointers to a body and an
        // answer that may no longer exist.
        t_prepared = RtPrepared{};
        if (t.code != 0 && t.error.empty())
            t.error = curl_easy_strerror(static_cast<CURLcode>(t.code));
        return t;
    }
    t.code = static_cast<int>(curl_easy_perform(static_cast<CURL*>(handle)));
    if (t.code != 0)
        t.error = curl_easy_strerror(static_cast<CURLcode>(t.code));
    return t;
}

RtTransfer gf_rtPost(void* handle, const char* prefix, const std::string& path, const std::string& body,
                     std::string& answer, const std::atomic<bool>* abortWhenSet)
{
    // The reset removes options left by an earlier request on the same handle, so each post
    // depends on its arguments and the global settings alone.
    gf_rtSetPostOptions(handle, prefix, true, path, body, answer, abortWhenSet);
    return gf_rtPerform(handle);
}

std::string lf_jsonString(const json& object, const char* key, const std::string& defaultText)
{
    if (object.is_object()) {
        auto it = object.find(key);
        if (it != object.end() && it->is_string())
            return it->get<std::string>();
    }
    return defaultText;
}

std::string gf_rtAccountText(bool professional, long long expirySeconds, long long nowTicks, long long& days)
{
    // 100 ns ticks; the product does not fit 64 bits for far expiry values.
    __int128 diff = static_cast<__int128>(expirySeconds) * 10'000'000 - nowTicks;
    // 864,000,000,000 ticks make a day, and the division cuts toward zero: 47 hours left give 1,
    // 12 hours left or 12 hours past give 0, and 50 hours past give -2.
    __int128 d = diff / static_cast<__int128>(864'000'000'000LL);
    constexpr long long lo = std::numeric_limits<long long>::min(), hi = std::numeric_limits<long long>::max();
    // Clamped before the cast, as a count outside the 64-bit range would otherwise wrap and could
    // change its sign.
    days = d < lo ? lo : d > hi ? hi : static_cast<long long>(d);
    return fmt::format("RT {} license, {} day{} left", professional ? "professional" : "standard", days,
                       gf_pluralSuffix(static_cast<std::int64_t>(days)));
}

RTReader::RTReader() : aucurl_(gf_newCurlHandle("aucurl_"))
{
    authResponse.reserve(4096);
}

RTReader::~RTReader() = default;

void RTReader::setPostOptions(const std::string& path, const std::string& body)
{
    // libcurl reads the body during the transfer, so it gets the member's buffer; the caller can
    // then wipe or drop its own string.
    m_authBody = body;
    gf_rtSetPostOptions(aucurl_.get(), "aucurl_", false, path, m_authBody, authResponse, nullptr);
}

// Drops the GUID without telling the service, so deauthenticate has to come first. No login
// request may be running, since its handle is replaced here.
void RTReader::reset()
{
    GUID.clear();
    authFailure.clear();
    authResponse.clear();
    aucurl_ = gf_newCurlHandle("aucurl_");
    stopRequest = false;
    stopped = false;
    toffset = 0;
    if (item)
        *item = json();
}

// A stop is noticed between the halves: with 2000 ms, one that arrives during the first half ends
// the wait after 1000 ms. An odd ms loses one millisecond.
void RTReader::rateWait(int ms)
{
    const int half = ms / 2;
    if (!stopRequest)
        gf_sleepFor(std::chrono::milliseconds(half));
    if (!stopRequest)
        gf_sleepFor(std::chrono::milliseconds(half));
}

// True leaves a non-empty GUID. On false, a listed status of the service is in status with
// authFailure empty; otherwise authFailure has the reason and status is untouched.
bool RTReader::authenticate(int& status)
{
    authFailure.clear();
    try {
        authResponse.clear();
        std::string body = fmt::format("license={}&software={}_{}", gf_rtFormValue(g_rtLicense),
                                       gf_rtFormValue(RT_SOFTWARE_NAME), gf_rtFormValue(RT_SOFTWARE_VERSION));
        setPostOptions("/v4/auth", body);
        body.assign(body.size(), '\0');  // the key stays in memory only as long as needed
        RtTransfer t = gf_rtPerform(aucurl_.get());
        // clear() only sets the length to zero and leaves the characters in the buffer, so they
        // are overwritten first.
        m_authBody.assign(m_authBody.size(), '\0');
        m_authBody.clear();
        if (!t.ok()) {
            gf_logLine(fmt::format("{} Authentication failed: {}", gf_utcTimeText(gf_systemSeconds()), t.error));
            authFailure = t.error;
            return false;
        }
        if (authResponse.empty()) {
            gf_logLine("Authentication: empty response");
            authFailure = "empty response";
            return false;
        }
        json j = json::parse(authResponse);
        const long long s = gf_rtIntOr(j, "status", 0);
        if (s == 400 || s == 402 || s == 404 || s == 405 || s == 500) {
            status = static_cast<int>(s);
            return false;
        }
        wrrl = gf_rtClampWait(gf_rtIntOr(j, "wrrl", 2000));
        gf_logLine("");
        gf_logLine(fmt::format("Authenticated at RT server '{}'", gf_rtLogText(lf_jsonString(j, "server", "?"), 120)));
        g_rtProfessional = gf_rtIntOr(j, "type", 1) == 2;
        // An empty text counts as none: an empty GUID is the state of no login.
        GUID = lf_jsonString(j, "GUID", "");
        // buffer and receive do nothing on an empty GUID, so an accepted login without one gets a
        // placeholder to keep them running.
        if (GUID.empty())
            GUID = "empty GUID?";
        // A missing expiry reads as 0, the start of 1970, which gives a large negative day count
        // and so the warning below.
        const long long expiry = gf_rtIntOr(j, "expiry", 0);
        g_mainWindow.g_rtAuthenticated = true;
        gf_invalidateBand(g_statusBandRect);
        // Brings the clock, whatever its own resolution, to the 100 ns ticks gf_rtAccountText
        // subtracts.
        long long nowTicks =
            std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10'000'000>>>(
                gf_systemNow().time_since_epoch())
                .count();
        long long days = 0;
        g_mainWindow.g_rtAccountText = gf_rtAccountText(g_rtProfessional, expiry, nowTicks, days);
        gf_invalidateBand(g_statusBandRect);
        // Days are cut to whole ones, so the warning starts just below three days left; it also
        // covers expired licenses.
        if (days <= 2)
            gf_showMessage("Warning: Your RT license will expire soon", true);
        // Keeps the first request after the login at the service's distance. This sleep does not
        // look at stopRequest.
        gf_sleepFor(std::chrono::milliseconds(wrrl.load()));
        return true;
    } catch (const std::exception& e) {
        // Repeated here because an exception may come from the setup or the transfer, before the
        // wipe above was reached.
        m_authBody.assign(m_authBody.size(), '\0');
        m_authBody.clear();
        gf_logAlert(fmt::format("{}: {}", "authenticate", gf_rtLogText(e.what())));
        authFailure = gf_rtLogText(e.what(), 120);
        gf_sleepFor(std::chrono::milliseconds(wrrl.load()));
        return false;
    }
}

// Reports failures to the log only and never throws. GUID and g_rtAuthenticated change on status
// 200 alone.
void RTReader::deauthenticate()
{
    try {
        authResponse.clear();
        std::string body = fmt::format("GUID={}", gf_rtFormValue(GUID));
        try {
            setPostOptions("/v4/deauth", body);
        } catch (const std::exception& e) {
            // Rewords the one message about the URL, "aucurl_: failed to set URL", for the log;
            // other errors pass on unchanged.
            if (std::string_view(e.what()).find("failed to set URL") != std::string_view::npos)
                throw std::runtime_error("Failed to set CURLOPT_URL");
            throw;
        }
        // Must follow setPostOptions, which has just set the general transfer time-out. The
        // smaller value wins, so a general limit below the logout's still holds.
        curl_easy_setopt(static_cast<CURL*>(aucurl_.get()), CURLOPT_TIMEOUT_MS,
                         std::min(g_rtLogoutTimeoutMs.load(), g_rtTransferTimeoutMs.load()));
        RtTransfer t = gf_rtPerform(aucurl_.get());
        if (!t.ok()) {
            gf_logLine(fmt::format("{} Deauthentication failed: {}", gf_utcTimeText(gf_systemSeconds()), t.error));
            return;
        }
        if (authResponse.empty()) {
            gf_logLine("Deauthentication: empty response");
            return;
        }
        // With exceptions off, the parser returns a discarded value for malformed text, which gets
        // its own log line.
        json j = json::parse(authResponse, nullptr, false);
        if (j.is_discarded()) {
            gf_logLine("Deauthentication: invalid JSON");
            return;
        }
        // gf_rtStatusOf raises an error for a status that is not a number, so the kind is checked
        // first: the text "200" counts as 100 and is logged as a failure.
        auto st = j.is_object() ? j.find("status") : j.end();
        int status = st != j.end() && st->is_number_integer() ? gf_rtStatusOf(j) : 100;
        if (status == 200) {
            g_mainWindow.g_rtAuthenticated = false;
            gf_invalidateBand(g_statusBandRect);
            GUID.clear();
            gf_logLine(fmt::format("{} RT server '{}'", gf_rtLogText(lf_jsonString(j, "message", "")),
                                   gf_rtLogText(lf_jsonString(j, "server", ""), 120)));
        } else {
            gf_logAlert(fmt::format("Deauthentication failed, status: {}", status));
        }
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{}: {}", "deauthenticate", gf_rtLogText(e.what())));
    }
}
