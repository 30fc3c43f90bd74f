/*
 * Checks text and decodes it in one pass, stopping at the first fault. Code points are appended to
 * out as they are found, so after a failure it still holds those that came before.
 */
#include "platform/win/utf8.h"

bool gf_decodeUtf8(std::string_view text, std::vector<char32_t>* out, std::string* error)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto b0 = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        int extra = 0;
        if (b0 < 0x80) {
            // C0 and C1 could only start overlong forms, and F5 upwards only values above
            // U+10FFFF, so neither range is accepted as a lead byte.
            cp = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            cp = b0 & 0x1F;
            extra = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            cp = b0 & 0x0F;
            extra = 2;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            cp = b0 & 0x07;
            extra = 3;
        } else {
            if (error)
                *error = "invalid UTF-8 lead byte at offset " + std::to_string(i);
            return false;
        }
        // Tested before the continuation bytes are read, which keeps the index inside text: three
        // bytes starting at offset 4 need a size of at least 7.
        if (extra > 0 && i + static_cast<std::size_t>(extra) >= text.size()) {
            if (error)
                *error = "truncated UTF-8 sequence at offset " + std::to_string(i);
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                if (error)
                    *error = "invalid UTF-8 continuation byte at offset " + std::to_string(i + static_cast<std::size_t>(k));
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            if (error)
                *error = "invalid UTF-8 code point at offset " + std::to_string(i);
            return false;
        }
        if (out)
            out->push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}
