// Decryption of the enciphered data files: a 24-byte secret-stream header, then chunks of at
// most 4113 bytes (4096 plaintext bytes + 17); the stream must end with the chunk that carries
// the final tag, and nothing may follow it.
#include "core/datafiles.h"
#include "platform/win/paths.h"

#include <fmt/format.h>
#include <fmt/std.h>
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <system_error>

namespace {

constexpr std::size_t c_headerSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr std::size_t c_chunkSize = 4096 + crypto_secretstream_xchacha20poly1305_ABYTES;
// The file layout depends on these sizes, so a libsodium with other values stops the build instead
// of misreading files.
static_assert(c_headerSize == 24 && c_chunkSize == 4113);

// Reads up to n bytes into buf and returns how many it read (0 at the end of the input).
using ReadFn = std::function<std::size_t(unsigned char* buf, std::size_t n)>;
using WriteFn = std::function<void(const unsigned char* buf, std::size_t n)>;

// Hands each chunk to write as soon as it is verified, before the end of the stream is known to be
// intact, so callers must discard their output when this throws. Chunk borders come from the read
// counts alone: read may return less than asked only at the end of the input. For 5000 plaintext
// bytes the reads give 24, 4113 and 921 bytes (904 + 17).
void lf_decryptStream(const DataKey& key, const ReadFn& read, const WriteFn& write)
{
    // A repeated call returns 1, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    unsigned char header[c_headerSize];
    crypto_secretstream_xchacha20poly1305_state state;
    if (read(header, c_headerSize) != c_headerSize ||
        crypto_secretstream_xchacha20poly1305_init_pull(&state, header, key.bytes.data()) != 0)
        throw std::runtime_error("Invalid header or key");

    // Clears the cipher state and the last plaintext chunk on every way out of the loop, including
    // the exceptions.
    struct Wipe {
        crypto_secretstream_xchacha20poly1305_state* state;
        unsigned char* plain;
        ~Wipe()
        {
            sodium_memzero(state, sizeof *state);
            sodium_memzero(plain, 4096);
        }
    };
    unsigned char chunk[c_chunkSize];
    unsigned char plain[4096];
    Wipe wipe{&state, plain};
    for (;;) {
        const std::size_t n = read(chunk, c_chunkSize);
        // The input stopped exactly at a chunk border without a final tag. A cut inside a chunk
        // shows up as a failed decryption instead.
        if (n == 0)
            throw std::runtime_error("Stream ends before its final chunk");
        unsigned long long plainLen = 0;
        unsigned char tag = 0;
        // The state moves on with each chunk, so a chunk that is altered, repeated, left out or
        // out of order is rejected here.
        if (crypto_secretstream_xchacha20poly1305_pull(&state, plain, &plainLen, &tag, chunk, n, nullptr, 0) != 0)
            throw std::runtime_error("Decryption failed");
        // plainLen is n - 17, hence at most 4096, the size of plain.
        write(plain, static_cast<std::size_t>(plainLen));
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL)
            break;
    }
    unsigned char extra;
    if (read(&extra, 1) != 0)
        throw std::runtime_error("Data after the final chunk");
}

// The returned function keeps a reference to the stream, which must outlive it.
ReadFn lf_fileReader(std::ifstream& in)
{
    return [&in](unsigned char* buf, std::size_t n) -> std::size_t {
        // Reaching the end sets the eof and fail flags but not bad, so a short last chunk is
        // passed on by its count. A further read on that stream yields 0, which the loop takes as
        // the end.
        in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n));
        if (in.bad())
            throw std::runtime_error("Read error");
        return static_cast<std::size_t>(in.gcount());
    };
}

}  // namespace

std::string gf_decryptBytes(const DataKey& key, std::string_view enciphered)
{
    std::size_t pos = 0;
    std::string out;
    try {
        lf_decryptStream(
            key,
            [&](unsigned char* buf, std::size_t n) {
                // Limits the copy to what is left: 30 enciphered bytes are served as 24 for the
                // header, then 6, then 0.
                const std::size_t k = std::min(n, enciphered.size() - pos);
                std::copy_n(enciphered.data() + pos, k, buf);
                pos += k;
                return k;
            },
            [&](const unsigned char* buf, std::size_t n) { out.append(reinterpret_cast<const char*>(buf), n); });
    } catch (...) {
        // Chunks decrypted before the error are already in out, so they are overwritten before the
        // exception goes on.
        gf_wipeText(out);
        throw;
    }
    return out;
}

void gf_streamDecrypt(const DataKey& key, const std::filesystem::path& encPath,
                      const std::filesystem::path& plainPath)
{
    std::ifstream in(gf_hostPath(encPath), std::ios::binary);
    if (!in)
        throw std::runtime_error(fmt::format("Could not open input file: {}", encPath.string()));
    const auto hostPlain = gf_hostPath(plainPath);
    auto tmp = hostPlain;
    tmp += ".part";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error(fmt::format("Could not open output file: {}", plainPath.string()));
    try {
        lf_decryptStream(key, lf_fileReader(in), [&](const unsigned char* buf, std::size_t n) {
            out.write(reinterpret_cast<const char*>(buf), static_cast<std::streamsize>(n));
            if (!out)
                throw std::runtime_error(fmt::format("Could not write output file: {}", plainPath.string()));
        });
        // Closing flushes the buffer, and a full disk may show only then, so the stream is tested
        // once more before the rename.
        out.close();
        if (!out)
            throw std::runtime_error(fmt::format("Could not write output file: {}", plainPath.string()));
        std::filesystem::rename(tmp, hostPlain);
    } catch (...) {
        // The file is closed before it is removed, and the error code keeps a failed removal from
        // replacing the original exception.
        out.close();
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw;
    }
}

std::string gf_streamDecryptToMemory(const DataKey& key, const std::filesystem::path& encPath)
{
    std::ifstream in(gf_hostPath(encPath), std::ios::binary);
    if (!in)
        throw std::runtime_error(fmt::format("Could not open input file: {}", encPath.string()));
    std::string out;
    try {
        lf_decryptStream(key, lf_fileReader(in), [&](const unsigned char* buf, std::size_t n) {
            out.append(reinterpret_cast<const char*>(buf), n);
        });
    } catch (...) {
        gf_wipeText(out);
        throw;
    }
    return out;
}

void gf_wipeText(std::string& text)
{
    // clear alone only resets the length and would leave the characters in memory; sodium_memzero
    // is not optimised away.
    if (!text.empty())
        sodium_memzero(text.data(), text.size());
    text.clear();
}
