#pragma once
// Text files of any encoding (ANSI, UTF-8 with or without BOM, UTF-16 LE/BE), the plain line
// reader and two writers. Paths are program paths (mapped through gf_hostPath inside). Written
// files get CR LF line ends and replace the old file only once complete.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

enum class Charset : int {
    ANSI = 0,
    Unicode = 1,             // UTF-16 LE, BOM FF FE
    Unicode_big_endian = 2,  // UTF-16 BE, BOM FE FF
    UTF8_with_BOM = 3,
    UTF8_without_BOM = 4,
    none_found = 5,
};

// From the first (at most 1027) bytes; none_found when the file cannot be read or holds fewer
// than 2 bytes (an open failure is logged).
Charset gf_detectCharset(const std::filesystem::path& path);
// The enumerator's name; std::out_of_range for other values.
const std::string& gf_charsetName(Charset charset);
// Appends the file's lines (UTF-16 converted to UTF-8; 8-bit text unchanged). False when the file
// cannot be opened or a UTF-16 file is invalid or cut off (shown on the message line).
// std::runtime_error "file {} has unknown charset: none_found" for none_found.
bool gf_readTextFileAs(Charset charset, const std::filesystem::path& path, std::vector<std::string>& lines);
// gf_detectCharset, then gf_readTextFileAs; false for none_found; other errors logged.
bool gf_readExtTextFileToStringVector(const std::filesystem::path& path, std::vector<std::string>& lines);

// Reads lines ending in '\n' until the stream fails, appending each without its '\n'.
void gf_readAllLines(std::istream& in, std::vector<std::string>& lines);

// A file read whole as plain lines (text mode, no encoding probe).
class TextFile {
public:
    std::filesystem::path path;
    std::vector<std::string> lines;
    // Clears lines, reads the file (none when it cannot be opened) and returns them.
    const std::vector<std::string>& readLines(std::size_t expectedLines);
};

// Replaces the file with the text (plus one line end when asked). False when it cannot be written.
bool gf_writeTextFile(std::string_view text, const std::filesystem::path& path, bool addLineEnd);
// Replaces the file with the lines, each followed by a line end. False when it cannot be written.
bool gf_writeLinesToFile(const std::vector<std::string>& lines, const std::filesystem::path& path);
// Replaces the file with the bytes write puts out (no line-end conversion). False when it cannot
// be written.
bool gf_replaceFileBinary(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write);
