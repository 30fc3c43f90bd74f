// Text files of any encoding through gf_readExtTextFileToStringVector (the entry of every
// configuration-file reader) and the plain line reader TextFile::readLines.
// Oracles: nothing is raised; a read that succeeds loses and invents nothing: its lines, joined
// by line feeds and encoded as the file was, give back the file's text (without its byte-order
// mark, its CR before LF in 8-bit text and its final line feed); UTF-16 lines are valid UTF-8.
#include <cstdint>

#include <fmt/format.h>

#include "core/textfiles.h"
#include "support/fuzzsupport.h"

namespace {

std::string lf_join(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

// The text without its final line feed: one byte, or one UTF-16 unit in the byte order given.
std::string lf_dropFinalLineFeed(std::string text, std::size_t unit, bool littleEndian = false)
{
    const std::string lf = unit == 1 ? std::string("\n") : littleEndian ? std::string("\n\0", 2) : std::string("\0\n", 2);
    if (text.size() >= unit && text.compare(text.size() - unit, unit, lf) == 0)
        text.resize(text.size() - unit);
    return text;
}

// UTF-8 to UTF-16 in the byte order asked for; false for text that is not valid UTF-8.
bool lf_utf16(std::string_view utf8, bool littleEndian, std::string& out)
{
    auto lt_unit = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > utf8.size())
            return false;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(utf8[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (t & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c >= 0x10000) {
            lt_unit(0xD800 + ((c - 0x10000) >> 10));
            lt_unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            lt_unit(c);
        }
        i += n;
    }
    return true;
}

std::string lf_textMode(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            out += bytes[i];
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("textfiles");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file = qlbyfuzz::bytes(data, size);
    qlbyfuzz::writeFile("text.cfg", file);
    Charset charset = Charset::none_found;
    std::vector<std::string> lines;
    bool ok = false;
    try {
        charset = gf_detectCharset("text.cfg");
        ok = gf_readExtTextFileToStringVector("text.cfg", lines);
    } catch (...) {
        qlbyfuzz::unexpectedException("gf_readExtTextFileToStringVector");
    }
    qlbyfuzz::check(ok == (charset != Charset::none_found) || charset == Charset::Unicode ||
                        charset == Charset::Unicode_big_endian,
                    fmt::format("read {} as {}", ok, static_cast<int>(charset)));
    qlbyfuzz::check(charset != Charset::none_found || size < 2, "no charset for a readable file");

    if (ok && (charset == Charset::Unicode || charset == Charset::Unicode_big_endian)) {
        const bool le = charset == Charset::Unicode;
        std::string encoded;
        qlbyfuzz::check(lf_utf16(lf_join(lines), le, encoded), "a UTF-16 line that is no valid UTF-8");
        qlbyfuzz::check(encoded == lf_dropFinalLineFeed(std::string(file.substr(2)), 2, le),
                        "the UTF-16 lines do not give back the file");
    } else if (ok) {
        std::string text = lf_textMode(file);
        if (charset == Charset::UTF8_with_BOM)
            text.erase(0, 3);
        qlbyfuzz::check(lf_join(lines) == lf_dropFinalLineFeed(text, 1), "the 8-bit lines do not give back the file");
    }

    TextFile plain;
    plain.path = "text.cfg";
    std::string text = lf_textMode(file);
    qlbyfuzz::check(lf_join(plain.readLines(1)) == lf_dropFinalLineFeed(text, 1),
                    "TextFile lines do not give back the file");
    return 0;
}
