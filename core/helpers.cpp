#include "core/helpers.h"

#include "core/log.h"
#include "platform/win/asciicase.h"
#include "platform/win/paths.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <fmt/format.h>
#include <gsl/gsl>
#include <pugixml.hpp>

namespace fs = std::filesystem;

const std::string g_emptyString;
const std::string g_whitespace = " \t\n\r";
const std::string g_pluralS = "s";

thread_local std::mt19937 g_rng{std::random_device{}()};

std::atomic<std::int32_t> g_runningTasks{0};
std::atomic<std::int32_t> g_maxRunningTasks{1};

std::string gf_pluralSuffix(int count) { return (count == 1 || count < 0) ? std::string() : g_pluralS; }
std::string gf_pluralSuffix(std::int64_t count) { return (count == 1 || count < 0) ? std::string() : g_pluralS; }
std::string gf_pluralSuffix(std::uint64_t count) { return count == 1 ? std::string() : g_pluralS; }
std::string gf_pluralSuffix(std::uint32_t count) { return count == 1 ? std::string() : g_pluralS; }

std::string gf_trim(std::string_view text)
{
    std::size_t b = text.find_first_not_of(g_whitespace);
    if (b == std::string_view::npos)
        return {};
    std::size_t e = text.find_last_not_of(g_whitespace);
    return std::string(text.substr(b, e - b + 1));
}

std::vector<std::string> gf_splitTrim(std::string_view text, char delimiter)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    pieces.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), delimiter)) + 1);
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = text.find(delimiter, start);
        if (pos == std::string_view::npos) {
            pieces.push_back(gf_trim(text.substr(start)));
            return pieces;
        }
        pieces.push_back(gf_trim(text.substr(start, pos - start)));
        start = pos + 1;
    }
}

std::vector<std::string> gf_splitComma(std::string_view text) { return gf_splitTrim(text, ','); }

std::list<std::string> gf_splitCommaToList(std::string_view text)
{
    std::vector<std::string> pieces = gf_splitTrim(text, ',');
    return std::list<std::string>(std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
}

void gf_normaliseCommaList(std::string& text)
{
    if (text.find_first_of(g_whitespace) == std::string::npos)
        return;
    std::vector<std::string> pieces = gf_splitComma(text);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i)
            joined += ',';
        joined += pieces[i];
    }
    text = std::move(joined);
}

void gf_shuffledCopy(std::vector<std::string>& list)
{
    if (list.size() >= 2)
        std::shuffle(list.begin(), list.end(), g_rng);
}

bool gf_equalsIgnoringStars(std::string_view text, std::string_view other)
{
    std::size_t j = 0;
    for (char c : text) {
        if (c == '*')
            continue;
        if (j >= other.size() || other[j] != c)
            return false;
        ++j;
    }
    return j == other.size();
}

bool gf_equalsUpper(std::string_view text, std::string_view other)
{
    if (text.size() != other.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (gf_asciiUpper(other[i]) != text[i])
            return false;
    }
    return true;
}

double gf_jitter(double value, double percent)
{
    bool minus = (g_rng() & 1u) != 0;
    if (percent <= 0)
        return value;
    double delta = value * percent / 100.0;
    return minus ? value - delta : value + delta;
}

int gf_percent(std::int64_t a, std::int64_t b)
{
    if (b <= 0)
        return 0;
    double r = std::round(static_cast<double>(a) * 100.0 / static_cast<double>(b));
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw gsl::narrowing_error();
    return static_cast<int>(r);
}

std::string gf_uintToText(std::uint32_t value) { return fmt::format("{}", value); }

std::string gf_floatText(float value)
{
    if (std::trunc(value) == value)
        return fmt::format("{:.0f}", value);
    return fmt::format("{:.1f}", value);
}

std::string gf_bannerLine(int width, int extra, bool leadingNewline, bool trailingNewline, std::string_view title)
{
    std::string line = leadingNewline ? "\n" : "";
    int n = width + extra;
    if (n % 2 != 0)
        ++n;
    if (title.empty()) {
        line.append(static_cast<std::size_t>(std::max(n, 0)), '*');
    } else if (static_cast<long>(title.size()) + 2 < n) {
        std::string stars(static_cast<std::size_t>(n / 2 - 1), '*');
        line += stars;
        line += ' ';
        line += title;
        line += ' ';
        line += stars;
    } else {
        line = std::string(title);
    }
    if (trailingNewline)
        line += '\n';
    return line;
}

std::string gf_extractPathTag(std::string_view text)
{
    constexpr std::string_view open = "<Path>", close = "</Path>";
    std::size_t b = text.find(open);
    std::size_t e = text.find(close);
    if (b == std::string_view::npos || e == std::string_view::npos || e < b + open.size())
        return {};
    return std::string(text.substr(b + open.size(), e - b - open.size()));
}

void gf_cleanFolder(const fs::path& folder)
{
    gf_logLine(fmt::format("Cleaning folder: {}", folder.string()));
    try {
        fs::path host = gf_hostPath(folder);
        if (fs::exists(host) && fs::is_directory(host)) {
            for (const auto& entry : fs::directory_iterator(host))
                fs::remove(entry.path());
        }
    } catch (const fs::filesystem_error& e) {
        throw UserErrorException(5, fmt::format("Filesystem error: {}", e.what()));
    } catch (const UserErrorException&) {
        throw;
    } catch (const std::exception& e) {
        throw UserErrorException(5, e.what());
    }
}

std::uint64_t gf_countDirEntries(const fs::path& folder)
{
    fs::path host = gf_hostPath(folder);
    if (!fs::exists(host))
        return 0;
    std::uint64_t count = 0;
    for (const auto& entry : fs::directory_iterator(host))
        if (entry.is_regular_file() && !entry.is_symlink())
            ++count;
    return count;
}

std::string gf_xmlEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string gf_attributeText(const pugi::xml_node& element, const char* attributeName)
{
    if (!element)
        return {};
    pugi::xml_attribute a = element.attribute(attributeName);
    return a ? std::string(a.value()) : std::string();
}

std::int32_t gf_waitForTaskSlot()
{
    for (;;) {
        std::int32_t running = g_runningTasks.load();
        if (running < g_maxRunningTasks.load())
            return running;
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::microseconds(10));
    }
}

void gf_taskFinished() { g_runningTasks.fetch_sub(1); }

bool gf_isLoopbackHost(std::string_view host)
{
    if (host == "localhost" || host == "::1")
        return true;
    // 127.0.0.0/8 in dotted decimal form only.
    if (host.rfind("127.", 0) != 0)
        return false;
    int parts = 0;
    size_t pos = 0;
    while (pos <= host.size()) {
        size_t dot = host.find('.', pos);
        if (dot == std::string_view::npos)
            dot = host.size();
        std::string_view part = host.substr(pos, dot - pos);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(std::string(part)) > 255)
            return false;
        ++parts;
        pos = dot + 1;
    }
    return parts == 4;
}
