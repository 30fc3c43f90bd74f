/*
 * Encrypts bytes with libsodium's XChaCha20-Poly1305 secret stream, in memory or from file to
 * file. The output is the random stream header, then the sealed chunks back to back. No lengths
 * are stored, so a reader must split at the same g_encChunkPlainSize plus the per-chunk overhead.
 */
#include "tools/lib/encdata.h"

#include <fmt/format.h>
#include <fmt/std.h>
#include <sodium.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

std::string gf_encipherBytes(std::span<const unsigned char, 32> key, std::string_view plaintext,
                             bool finalTag)
{
    static_assert(crypto_secretstream_xchacha20poly1305_KEYBYTES == 32);
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    crypto_secretstream_xchacha20poly1305_state state;
    std::string out(crypto_secretstream_xchacha20poly1305_HEADERBYTES, '\0');
    crypto_secretstream_xchacha20poly1305_init_push(
        &state, reinterpret_cast<unsigned char*>(out.data()), key.data());

    const auto* src = reinterpret_cast<const unsigned char*>(plaintext.data());
    std::size_t left = plaintext.size();
    // The body runs once even for empty input, which gives the 24-byte header plus one 17-byte
    // chunk, 41 bytes in all.
    do {
        const std::size_t n = std::min(left, g_encChunkPlainSize);
        left -= n;
        // Only the last chunk can carry the final tag; with finalTag false the stream has no end
        // mark, so a reader cannot tell it from a truncated one.
        const unsigned char tag =
            (left == 0 && finalTag) ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0;
        const std::size_t at = out.size();
        out.resize(at + n + crypto_secretstream_xchacha20poly1305_ABYTES);
        unsigned long long written = 0;
        crypto_secretstream_xchacha20poly1305_push(
            &state, reinterpret_cast<unsigned char*>(out.data() + at), &written, src, n, nullptr, 0, tag);
        out.resize(at + static_cast<std::size_t>(written));
        src += n;
    } while (left > 0);
    sodium_memzero(&state, sizeof state);
    return out;
}

void gf_encipherFile(std::span<const unsigned char, 32> key, const std::filesystem::path& inPath,
                     const std::filesystem::path& outPath)
{
    std::ifstream in(inPath, std::ios::binary);
    if (!in)
        throw std::runtime_error(fmt::format("cannot open {}", inPath));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw std::runtime_error(fmt::format("cannot read {}", inPath));

    const std::string enc = gf_encipherBytes(key, text.str());
    if (outPath.has_parent_path())
        std::filesystem::create_directories(outPath.parent_path());
    auto tmp = outPath;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(enc.data(), static_cast<std::streamsize>(enc.size()));
        // Closing flushes the buffer, so a write that fails late still shows in the check below.
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            throw std::runtime_error(fmt::format("cannot write {}", tmp));
        }
    }
    // The temporary file is in the target's directory, so outPath never holds a half-written
    // result.
    std::filesystem::rename(tmp, outPath);
}
