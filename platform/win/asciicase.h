#pragma once
// Letter case as Windows folds it in names, keys and titles: ASCII letters only, other bytes
// (UTF-8 and ANSI alike) unchanged.
#include <string>
#include <string_view>

constexpr char gf_asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char gf_asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string gf_asciiLowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = gf_asciiLower(c);
    return out;
}

inline std::string gf_asciiUppered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = gf_asciiUpper(c);
    return out;
}

constexpr bool gf_startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (gf_asciiLower(text[i]) != gf_asciiLower(prefix[i]))
            return false;
    return true;
}

constexpr bool gf_equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && gf_startsWithNoCase(a, b);
}
