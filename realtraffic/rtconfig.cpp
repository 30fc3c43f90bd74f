/*
 * Decides which RealTraffic server and CA file the client uses, and prepares texts for requests,
 * log lines and records. For both settings a value set by the program comes before the environment
 * variable, and the server falls back to a built-in default last. An address is checked when
 * gf_rtServerBase reads it, not when it is set. The text helpers work on bytes but take care not
 * to cut a UTF-8 character in half.
 */
#include "realtraffic/rtconfig.h"

#include "core/helpers.h"
#include "platform/win/asciicase.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <fmt/core.h>

std::atomic<long> g_rtConnectTimeoutMs{10000};
std::atomic<long> g_rtTransferTimeoutMs{30000};
std::atomic<long> g_rtLogoutTimeoutMs{5000};

namespace {

// Guards both override strings, which must not be read while a setter assigns them.
std::mutex g_rtConfigMutex;
std::string g_rtServerOverride;
std::string g_rtCaFileOverride;

// The host of an http(s) address: between "//" and the port, path or end; brackets kept out.
std::string lf_hostOf(std::string_view rest)
{
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // Drops user information, so "localhost@other:80" yields "other" and cannot pass as loopback.
    // The path was cut off first, so an @ in there has no effect.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    // IPv6 hosts contain colons, so the port search below would cut them short: "[::1]:8080" gives
    // "::1". Without a closing bracket the host is empty.
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        return close == std::string_view::npos ? std::string() : std::string(authority.substr(1, close - 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

}  // namespace

bool gf_rtServerAllowed(std::string_view base)
{
    std::string lower = gf_asciiLowered(base);
    if (lower.rfind("https://", 0) == 0)
        return !lf_hostOf(std::string_view(lower).substr(8)).empty();
    if (lower.rfind("http://", 0) == 0)
        return gf_isLoopbackHost(lf_hostOf(std::string_view(lower).substr(7)));
    return false;
}

std::string gf_rtServerBase()
{
    std::string base;
    {
        std::lock_guard lock(g_rtConfigMutex);
        base = g_rtServerOverride;
    }
    if (base.empty()) {
        const char* env = std::getenv("QLBY_RT_SERVER");
        // A variable that is set but empty counts as not set.
        base = env && *env ? env : RT_DEFAULT_SERVER;
    }
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (!gf_rtServerAllowed(base))
        throw std::runtime_error(fmt::format(
            "RealTraffic server address '{}' refused: https is required (plain http only on loopback)", gf_rtLogText(base, 120)));
    return base;
}

// An empty string removes the override, so the environment or the default applies again.
void gf_setRtServerBase(std::string base)
{
    std::lock_guard lock(g_rtConfigMutex);
    g_rtServerOverride = std::move(base);
}

std::string gf_rtCaFile()
{
    {
        std::lock_guard lock(g_rtConfigMutex);
        if (!g_rtCaFileOverride.empty())
            return g_rtCaFileOverride;
    }
    const char* env = std::getenv("QLBY_RT_CAFILE");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    return env ? env : "";
}

void gf_setRtCaFile(std::string file)
{
    std::lock_guard lock(g_rtConfigMutex);
    g_rtCaFileOverride = std::move(file);
}

// Encodes byte by byte: a space becomes %20, not +, and the two UTF-8 bytes of "é" become %C3%A9.
std::string gf_rtFormValue(std::string_view value)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char ch : value) {
        // With a signed char, bytes from 0x80 up would be negative and index outside the hex
        // table.
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Control characters become visible escapes, so a foreign text stays on one log line. The limit
// applies to the input; escapes and the closing dots can make the result longer.
std::string gf_rtLogText(std::string_view text, std::size_t maxBytes)
{
    bool cut = text.size() > maxBytes;
    if (cut) {
        size_t n = maxBytes;
        // text[n] is the first byte to be cut. For "abcé" with a limit of 4 it is the second byte
        // of é, so n falls to 3 and "abc" remains.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;  // do not split a UTF-8 sequence
        text = text.substr(0, n);
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F)
            out += fmt::format("\\x{:02X}", c);
        else
            out += ch;
    }
    if (cut)
        out += "...";
    return out;
}

// Unlike gf_rtLogText it removes control characters instead of escaping them, and it applies the
// limit after the cleaning.
std::string gf_rtCleanText(std::string_view text, std::size_t maxBytes)
{
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            continue;
        // In UTF-8 these control characters are C2 followed by 80 to 9F. Other characters that
        // start with C2, such as U+00A0, are kept.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;  // U+0080..U+009F
            continue;
        }
        out += static_cast<char>(c);
    }
    if (out.size() > maxBytes) {
        std::size_t n = maxBytes;
        while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80)
            --n;  // never half a UTF-8 character
        out.resize(n);
    }
    return out;
}

int gf_rtClampWait(long long ms)
{
    // Zero and negative waits become 2000 ms; others are held to the range, so 10 gives 50 and
    // 90000 gives 60000. Clamping before the cast makes the value fit an int.
    if (ms <= 0)
        return 2000;
    return static_cast<int>(std::clamp<long long>(ms, 50, 60000));
}
