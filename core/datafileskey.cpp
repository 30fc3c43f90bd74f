/*
 * Turns 64 hex digits from the environment or from a file into the key for the data files.
 * gf_dataKey chooses the source, and both sources go through gf_parseDataKey. The key is not
 * cached: each call reads its source again, and a DataKey clears its bytes when it is destroyed.
 */
#include "core/datafileskey.h"

#include "core/helpers.h"

#include <fmt/format.h>
#include <fmt/std.h>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

DataKey::~DataKey()
{
    sodium_memzero(bytes.data(), bytes.size());
}

DataKey gf_parseDataKey(std::string_view hexText)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = hexText.find_first_not_of(blanks);
    if (first != std::string_view::npos) {
        hexText.remove_prefix(first);
        // For "ab\n" the last non-blank is at 1, so 3 - 1 - 1 = 1 character goes.
        hexText.remove_suffix(hexText.size() - hexText.find_last_not_of(blanks) - 1);
    } else {
        hexText = {};
    }
    DataKey key;
    if (hexText.size() != key.bytes.size() * 2)
        throw std::runtime_error("data-file key must be 64 hex digits");
    for (std::size_t i = 0; i < key.bytes.size(); ++i) {
        const int hi = gf_hexDigitValue(hexText[2 * i]);
        const int lo = gf_hexDigitValue(hexText[2 * i + 1]);
        if (hi < 0 || lo < 0)
            throw std::runtime_error("data-file key must be 64 hex digits");
        // The digits a7 give 10 * 16 + 7 = 167.
        key.bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return key;
}

DataKey gf_readDataKeyFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(fmt::format("cannot open the data-file key file {}", path));
    std::string line;
    // Only the first line counts; the text is zeroed after parsing.
    std::getline(in, line);
    DataKey key = gf_parseDataKey(line);
    sodium_memzero(line.data(), line.size());
    return key;
}

DataKey gf_dataKey()
{
    // An empty variable counts as unset, but a malformed key throws and does not fall back to the
    // file.
    if (const char* hex = std::getenv("QLBY_DATA_KEY"); hex && *hex)
        return gf_parseDataKey(hex);
    if (const char* file = std::getenv("QLBY_DATA_KEY_FILE"); file && *file)
        return gf_readDataKeyFile(file);
    throw std::runtime_error("no data-file key configured (QLBY_DATA_KEY or QLBY_DATA_KEY_FILE)");
}
