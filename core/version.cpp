#include "core/version.h"

#include "core/log.h"

#include <charconv>
#include <regex>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

const VersionData g_programVersion{11, 2, 0};

namespace {
std::int32_t lf_toInt(const std::string& digits)
{
    std::int32_t v = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || ptr != digits.data() + digits.size())
        throw std::runtime_error("parse error in version string");
    return v;
}
}  // namespace

VersionData::VersionData(std::string_view text)
{
    if (text.empty())
        return;
    try {
        static const std::regex pattern("(\\d+).(\\d+).(\\d+)");
        std::string s(text);
        std::smatch m;
        if (std::regex_match(s, m, pattern)) {
            major = lf_toInt(m[1].str());
            minor = lf_toInt(m[2].str());
            patch = lf_toInt(m[3].str());
            return;
        }
        nlohmann::json j = nlohmann::json::parse(s);
        if (j.is_object()) {
            if (j.contains("major"))
                major = j["major"].get<std::int32_t>();
            if (j.contains("minor"))
                minor = j["minor"].get<std::int32_t>();
            if (j.contains("patch"))
                patch = j["patch"].get<std::int32_t>();
        }
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("{} exception: {}", "VersionData", e.what()));
    }
}

std::string VersionData::toString() const { return fmt::format("{}.{}.{}", major, minor, patch); }
