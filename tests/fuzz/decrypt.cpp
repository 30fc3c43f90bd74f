// The enciphered data files (input/*.enc) through the three decryptions the readers use: in
// memory, file to file, file to memory, and gf_decryptDataFile with the configured key.
// Oracles: a failure is a runtime error and nothing else; all ways agree on success and on the
// plaintext; a failed file decryption leaves neither the plaintext nor its temporary file; only
// an enciphered file of our own (one of the seeds that decrypts) ever decrypts.
#include <cstdint>
#include <set>

#include <fmt/format.h>

#include "core/datafiles.h"
#include "support/fuzzsupport.h"

namespace {

DataKey g_key;
std::set<std::string> g_authentic;

// The plaintext, or nothing after a runtime error.
template <class F>
std::optional<std::string> lf_try(F&& decrypt, const char* where)
{
    try {
        return decrypt();
    } catch (const std::runtime_error&) {
        return std::nullopt;
    } catch (...) {
        qlbyfuzz::unexpectedException(where);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("decrypt");
    const auto keyFile = qlbyfuzz::sourceDir() / "data" / "test-data.key";
    setenv("QLBY_DATA_KEY_FILE", keyFile.c_str(), 1);
    unsetenv("QLBY_DATA_KEY");
    g_key = gf_readDataKeyFile(keyFile);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(qlbyfuzz::sourceDir() / "tests/fuzz/corpus/decrypt", ec)) {
        const std::string bytes = qlbyfuzz::readFile(e.path());
        try {
            gf_decryptBytes(g_key, bytes);
            g_authentic.insert(bytes);
        } catch (const std::runtime_error&) {
        }
    }
    std::filesystem::create_directories("input");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view enciphered = qlbyfuzz::bytes(data, size);
    qlbyfuzz::writeFile("input/data.enc", enciphered);
    std::error_code ec;
    std::filesystem::remove("input/data.xml", ec);

    const auto memory = lf_try([&] { return gf_decryptBytes(g_key, enciphered); }, "gf_decryptBytes");
    const auto fileToFile = lf_try(
        [&] {
            gf_streamDecrypt(g_key, "input/data.enc", "input/data.xml");
            return qlbyfuzz::readFile("input/data.xml");
        },
        "gf_streamDecrypt");
    const bool plainLeft = std::filesystem::exists("input/data.xml");
    const bool partLeft = std::filesystem::exists("input/data.xml.part");
    std::filesystem::remove("input/data.xml", ec);
    const auto fileToMemory =
        lf_try([&] { return gf_streamDecryptToMemory(g_key, "input/data.enc"); }, "gf_streamDecryptToMemory");
    bool configured = false;
    try {
        configured = gf_decryptDataFile("input/data.enc", "input/data.xml");
    } catch (...) {
        qlbyfuzz::unexpectedException("gf_decryptDataFile");
    }
    const bool configuredLeft = std::filesystem::exists("input/data.xml");

    qlbyfuzz::check(memory == fileToFile && memory == fileToMemory && memory.has_value() == configured,
                    "the decryptions disagree");
    qlbyfuzz::check(!partLeft, "a temporary plaintext was left behind");
    qlbyfuzz::check(plainLeft == memory.has_value() && configuredLeft == configured,
                    "a failed decryption left a plaintext, or a successful one none");
    if (memory)
        qlbyfuzz::check(g_authentic.count(std::string(enciphered)) == 1,
                        fmt::format("a file that is not ours decrypted to {} bytes", memory->size()));
    return 0;
}
