/*
 * Parses, prints and holds program versions. The text constructor tries the dotted form first and
 * JSON second, and its two number helpers throw on bad values, which the constructor catches and
 * logs.
 */
#include "core/version.h"

#include "core/log.h"

#include <charconv>
#include <regex>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

// The constexpr constructor makes this constant-initialized, so it is ready before dynamic
// initializers run.
const VersionData g_programVersion{11, 2, 0};

namespace {
// A member of the JSON form; a number outside the 32-bit range is an error, not a wrapped value.
std::int32_t lf_member(const nlohmann::json& j, const char* name)
{
    const nlohmann::json& v = j.at(name);
    // Unsigned is tested first because is_number_integer is also true for unsigned values. The
    // float bounds are exclusive as the conversion truncates: 2147483647.9 still becomes
    // 2147483647.
    const bool inRange = v.is_number_unsigned() ? v.get<std::uint64_t>() <= 2147483647u
                         : v.is_number_integer() ? v.get<std::int64_t>() >= -2147483648LL && v.get<std::int64_t>() <= 2147483647LL
                         : v.is_number_float()   ? v.get<double>() > -2147483649.0 && v.get<double>() < 2147483648.0
                                                 : true;  // other kinds raise the type error below
    if (!inRange)
        throw std::out_of_range(fmt::format("version member \"{}\" is out of range", name));
    return v.get<std::int32_t>();
}

std::int32_t lf_toInt(const std::string& digits)
{
    std::int32_t v = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // from_chars reports overflow, such as "3000000000", through ec; the pointer test demands that
    // the whole text was used.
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
        // Members missing from the object keep their 0, so {"major":11} gives 11.0.0.
        if (j.is_object()) {
            if (j.contains("major"))
                major = lf_member(j, "major");
            if (j.contains("minor"))
                minor = lf_member(j, "minor");
            if (j.contains("patch"))
                patch = lf_member(j, "patch");
        }
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("{} exception: {}", "VersionData", e.what()));
    }
}

std::string VersionData::toString() const { return fmt::format("{}.{}.{}", major, minor, patch); }
