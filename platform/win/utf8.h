#pragma once
// UTF-8, the program's text encoding everywhere inside (Windows' wide texts become it on reading).
#include <string>
#include <string_view>
#include <vector>

// Appends code point cp (at most 0x10FFFF) in UTF-8.
inline void gf_appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Whether text is strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Fills
// out with the code points when given; error says what is wrong and where.
bool gf_decodeUtf8(std::string_view text, std::vector<char32_t>* out, std::string* error);
