#pragma once
// The data-file key: the 32-byte secret-stream key of the enciphered data files. It is
// configuration, never part of the program: QLBY_DATA_KEY holds it as 64 hex digits, or
// QLBY_DATA_KEY_FILE names a file whose first line holds them. The bytes are wiped when the
// key goes out of scope.
#include <array>
#include <filesystem>
#include <string_view>

class DataKey {
public:
    DataKey() = default;
    DataKey(const DataKey& other) = default;
    DataKey& operator=(const DataKey& other) = default;
    ~DataKey();
    std::array<unsigned char, 32> bytes{};
};

// 64 hex digits (either case; blanks, tabs, CR and LF around them ignored) to a key.
// std::runtime_error "data-file key must be 64 hex digits" otherwise (the text is never shown).
DataKey gf_parseDataKey(std::string_view hexText);
// The key from the first line of a key file; std::runtime_error when it cannot be read or parsed.
DataKey gf_readDataKeyFile(const std::filesystem::path& path);
// The configured key: QLBY_DATA_KEY, else the file named by QLBY_DATA_KEY_FILE.
// std::runtime_error "no data-file key configured (QLBY_DATA_KEY or QLBY_DATA_KEY_FILE)" when
// neither is set.
DataKey gf_dataKey();
