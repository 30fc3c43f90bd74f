#pragma once
// Reading the members of the service's JSON answers.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// The integer member "status": 100 when missing (or the answer is no object) and for a number
// that is no whole number in the int range; any other kind of value raises nlohmann's type error.
int gf_rtStatusOf(const nlohmann::json& answer);
// An integer member, def when missing or not an integer.
long long gf_rtIntOr(const nlohmann::json& object, const char* key, long long def);

// Element readers of the aircraft arrays: a JSON number as a double, else 0; a JSON string,
// else the empty text.
inline double gf_rtNumber(const nlohmann::json& v)
{
    return v.is_number() ? v.get<double>() : 0.0;
}
inline const std::string& gf_rtText(const nlohmann::json& v)
{
    static const std::string empty;
    return v.is_string() ? v.get_ref<const std::string&>() : empty;
}
// The leading hexadecimal digits as an unsigned 32-bit number; 0 when there is none or the
// value does not fit.
std::uint32_t gf_rtHexid(const std::string& text);
