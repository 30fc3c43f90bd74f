/*
 * Reads text files of several encodings into vectors of lines, and writes files by replacing them
 * whole. For reading, the first bytes of a file decide its charset, and that picks the route:
 * UTF-16 is decoded here to UTF-8, while the other charsets are read line by line through
 * WinTextIfstream and lose at most a byte order mark. Writing fills a temporary file next to the
 * target and renames it into place only after every step succeeded, so a failed write leaves the
 * old content.
 */
#include "core/textfiles.h"

#include "core/log.h"
#include "core/messageline.h"
#include "platform/win/paths.h"
#include "platform/win/textmode.h"
#include "platform/win/utf8.h"

#include <array>
#include <cerrno>
#include <climits>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

// The Windows error code for an errno value where one corresponds.
long lf_win32Error(int err)
{
    switch (err) {
    case ENOENT: return 2;   // ERROR_FILE_NOT_FOUND
    case ENOTDIR: return 3;  // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
    case EISDIR: return 5;   // ERROR_ACCESS_DENIED
    case EMFILE: return 4;   // ERROR_TOO_MANY_OPEN_FILES
    // An errno without an entry is returned unchanged, so the number in the log is then the errno
    // itself.
    default: return err;
    }
}

constexpr long ERROR_NO_UNICODE_TRANSLATION = 1113;

// Carries the numeric code next to the text. Because it derives from std::runtime_error, a handler
// for it has to stand before the one for the base class, as in gf_readTextFileAs.
struct Utf16Error : std::runtime_error {
    Utf16Error(long c, const std::string& what) : std::runtime_error(what), code(c) {}
    long code;
};

// One line of UTF-16 units to UTF-8; unpaired surrogates are an error.
std::string lf_utf16ToUtf8(const std::u16string& units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The bounds test comes first, so a high surrogate at the end of the line is reported
            // without reading past it.
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                throw Utf16Error(ERROR_NO_UNICODE_TRANSLATION, "unpaired high surrogate");
            char32_t lo = units[++i];
            // Each surrogate holds ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600, one character of four UTF-8 bytes.
            gf_appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            throw Utf16Error(ERROR_NO_UNICODE_TRANSLATION, "unpaired low surrogate");
        } else {
            gf_appendUtf8(out, u);
        }
    }
    return out;
}

// Reads the whole file as UTF-16 (byte order from the BOM, big-endian without one), appending
// its lines split at LF; a CR before the LF stays. A cut-off file is an error.
void lf_readUtf16Lines(std::istream& in, std::vector<std::string>& lines)
{
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("read error");
    std::size_t pos = 0;
    bool littleEndian = false;
    if (bytes.size() >= 2) {
        auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            littleEndian = true;
            pos = 2;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            pos = 2;
        }
    }
    std::u16string line;
    // True while units have been read since the last LF. It makes a last line without LF count,
    // yet adds no empty line after a final LF: "a LF b" gives two lines, "a LF" gives one.
    bool pending = false;
    // Stops while fewer than two bytes remain, so an odd last byte is left for the check after the
    // loop.
    for (; pos + 1 < bytes.size(); pos += 2) {
        auto a = static_cast<unsigned char>(bytes[pos]), b = static_cast<unsigned char>(bytes[pos + 1]);
        // The unit is put together from single bytes, so the result depends on the file's byte
        // order and not on the machine's. The bytes 0A 00 are an LF in little-endian and U+0A00 in
        // big-endian.
        char16_t unit = littleEndian ? static_cast<char16_t>(a | (b << 8)) : static_cast<char16_t>((a << 8) | b);
        if (unit == u'\n') {
            lines.push_back(lf_utf16ToUtf8(line));
            line.clear();
            pending = false;
        } else {
            if (line.size() >= static_cast<std::size_t>(INT_MAX))
                throw std::overflow_error("line too long");
            line += unit;
            pending = true;
        }
    }
    if (pending)
        lines.push_back(lf_utf16ToUtf8(line));
    // A file of five bytes with a byte order mark ends the loop at pos 4, and 4 < 5 lands here.
    // Lines found before stay in the vector although the caller gets an error.
    if (pos < bytes.size())
        throw std::runtime_error("the file ends in the middle of a UTF-16 character");
}

fs::path lf_tempBeside(const fs::path& host)
{
    fs::path temp = host;
    // The temporary file shares the target's directory, so the rename stays within one file
    // system. The process id and a random number keep simultaneous writers from using the same
    // name.
    temp += fmt::format(".tmp{}-{}", ::getpid(), std::random_device{}());
    return temp;
}

// Writes through a temporary file beside the target (a Stream opened on it), then renames it over
// the target.
template <class Stream, class Writer>
bool lf_replaceFileWith(const fs::path& path, Writer&& write)
{
    fs::path host = gf_hostPath(path);
    fs::path temp = lf_tempBeside(host);
    bool ok;
    {
        // The inner block ends the stream's life before the rename, so all data has been handed
        // over by then.
        Stream out(temp);
        if (!out.is_open())
            return false;
        write(out);
        out.flush();
        // Buffered data may fail to reach the disk as late as the flush or the close, for instance
        // when it is full, so the state is tested after both.
        ok = bool(out);
        out.close();
        ok = ok && bool(out);
    }
    std::error_code ec;
    if (ok)
        fs::rename(temp, host, ec);
    if (!ok || ec) {
        // Reached when writing or renaming failed. The target is still the old file; the outcome
        // of this removal is ignored, since the answer is false either way.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

template <class Writer>
bool lf_replaceFile(const fs::path& path, Writer&& write)
{
    return lf_replaceFileWith<WinTextOfstream>(path, std::forward<Writer>(write));
}

struct BinaryOfstream : std::ofstream {
    explicit BinaryOfstream(const fs::path& path) : std::ofstream(path, std::ios::binary | std::ios::trunc) {}
};

}  // namespace

bool gf_replaceFileBinary(const fs::path& path, const std::function<void(std::ostream&)>& write)
{
    return lf_replaceFileWith<BinaryOfstream>(path, write);
}

Charset gf_detectCharset(const fs::path& path)
{
    std::ifstream in(gf_hostPath(path), std::ios::binary);
    if (!in.is_open()) {
        gf_logLine(fmt::format("Cannot open file {} for character encoding. Win32 error: {}", path.string(), lf_win32Error(errno)));
        return Charset::none_found;
    }
    std::array<unsigned char, 1027> buf{};
    in.read(reinterpret_cast<char*>(buf.data()), buf.size());
    // A file shorter than the buffer sets the end and fail bits, which is normal here, so only
    // bad() counts as an error and gcount() tells how much arrived.
    if (in.bad())
        return Charset::none_found;
    std::size_t n = static_cast<std::size_t>(in.gcount());
    // Empty and one-byte files end here, and gf_readExtTextFileToStringVector answers false for
    // them.
    if (n < 2)
        return Charset::none_found;
    if (n > 2 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF)
        return Charset::UTF8_with_BOM;
    if (buf[0] == 0xFF && buf[1] == 0xFE)
        return Charset::Unicode;
    if (buf[0] == 0xFE && buf[1] == 0xFF)
        return Charset::Unicode_big_endian;
    // Without a byte order mark, the sampled bytes must form UTF-8 sequences: the lead byte gives
    // the length, and the rest must lie in 80 to BF. C3 A9 passes as one character, while E9 20 61
    // fails at 20 and means ANSI. Plain ASCII passes and is reported as UTF8_without_BOM.
    for (std::size_t i = 0; i < n;) {
        unsigned char b = buf[i];
        std::size_t len;
        if (b < 0x80)
            len = 1;
        else if ((b & 0xE0) == 0xC0)
            len = 2;
        else if ((b & 0xF0) == 0xE0)
            len = 3;
        else if ((b & 0xF8) == 0xF0)
            len = 4;
        else
            return Charset::ANSI;
        if (i + len > n)
            return Charset::ANSI;
        for (std::size_t k = 1; k < len; ++k)
            if (buf[i + k] < 0x80 || buf[i + k] > 0xBF)
                return Charset::ANSI;
        i += len;
    }
    return Charset::UTF8_without_BOM;
}

const std::string& gf_charsetName(Charset charset)
{
    // Indexed by the enumerator's number, so the order here must follow Charset, and a new charset
    // needs its name at the same place.
    static const std::array<std::string, 6> names{"ANSI", "Unicode", "Unicode_big_endian", "UTF8_with_BOM",
                                                  "UTF8_without_BOM", "none_found"};
    auto i = static_cast<int>(charset);
    if (i < 0 || i >= static_cast<int>(names.size()))
        throw std::out_of_range(fmt::format("no charset {}", i));
    return names[static_cast<std::size_t>(i)];
}

// Appends without clearing. A last line without a line end counts, and a final line end adds no
// empty line.
void gf_readAllLines(std::istream& in, std::vector<std::string>& lines)
{
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
}

bool gf_readTextFileAs(Charset charset, const fs::path& path, std::vector<std::string>& lines)
{
    switch (charset) {
    case Charset::Unicode:
    case Charset::Unicode_big_endian: {
        std::ifstream in(gf_hostPath(path), std::ios::binary);
        if (!in.is_open())
            return false;
        try {
            lf_readUtf16Lines(in, lines);
            return true;
        } catch (const Utf16Error& e) {
            gf_showMessage(fmt::format("conversion from error from utf16 to utf8, code: {}", e.code), true);
        } catch (const std::runtime_error& e) {
            gf_showMessage(fmt::format("conversion from error from utf16 to utf8: {}", e.what()), true);
        }
        return false;
    }
    case Charset::UTF8_with_BOM:
    case Charset::ANSI:
    case Charset::UTF8_without_BOM: {
        WinTextIfstream in(path);
        if (!in.is_open())
            return false;
        // The vector may already hold lines from earlier reads; this index finds the first line of
        // this file, the only one that can carry the byte order mark.
        std::size_t first = lines.size();
        gf_readAllLines(in, lines);
        if (charset == Charset::UTF8_with_BOM && lines.size() > first && lines[first].rfind("\xEF\xBB\xBF", 0) == 0)
            lines[first].erase(0, 3);
        return true;
    }
    case Charset::none_found:
        break;
    }
    // Callers must sort out none_found beforehand, as gf_readExtTextFileToStringVector does, or
    // they get this exception.
    throw std::runtime_error(fmt::format("file {} has unknown charset: {}", path.string(), gf_charsetName(charset)));
}

bool gf_readExtTextFileToStringVector(const fs::path& path, std::vector<std::string>& lines)
{
    try {
        Charset charset = gf_detectCharset(path);
        if (charset == Charset::none_found)
            return false;
        return gf_readTextFileAs(charset, path, lines);
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("gf_readExtTextFileToStringVector {}", e.what()));
        return true;
    }
}

// The returned reference shows the object's own vector, which the next call clears and refills. A
// file that cannot be opened gives an empty vector, just like an empty file. expectedLines only
// reserves room and limits nothing.
const std::vector<std::string>& TextFile::readLines(std::size_t expectedLines)
{
    lines.clear();
    WinTextIfstream in(path);
    if (!in.is_open())
        return lines;
    lines.reserve(expectedLines);
    gf_readAllLines(in, lines);
    return lines;
}

// Answers true only once the new file has taken the target's place.
bool gf_writeTextFile(std::string_view text, const fs::path& path, bool addLineEnd)
{
    return lf_replaceFile(path, [&](std::ostream& out) {
        out << text;
        if (addLineEnd)
            out << '\n';
    });
}

// Every line gets a line end, the last one included; an empty vector replaces the target with an
// empty file.
bool gf_writeLinesToFile(const std::vector<std::string>& lines, const fs::path& path)
{
    return lf_replaceFile(path, [&](std::ostream& out) {
        for (const std::string& line : lines)
            out << line << '\n';
    });
}
