#pragma once
// Enciphering of the program's data files: libsodium secret stream (XChaCha20-Poly1305), a
// 24-byte header followed by chunks of up to 4096 plaintext bytes (4113 bytes enciphered); the
// last chunk carries the final tag.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::size_t g_encChunkPlainSize = 4096;

// The enciphered form of the plaintext. Without finalTag no chunk carries the final tag (for
// exercising readers on streams that were cut at a chunk boundary).
std::string gf_encipherBytes(std::span<const unsigned char, 32> key, std::string_view plaintext,
                             bool finalTag = true);

// Enciphers the file inPath into outPath (written to a temporary file beside it and renamed).
// Throws std::runtime_error naming the file on any failure.
void gf_encipherFile(std::span<const unsigned char, 32> key, const std::filesystem::path& inPath,
                     const std::filesystem::path& outPath);
