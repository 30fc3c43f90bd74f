#pragma once
// What every fuzz target shares: a scratch folder that stands in for the user's machine, an
// instant clock, file helpers and the oracle reports.
//
// A target defines LLVMFuzzerInitialize, which calls qlbyfuzz::setUp once, and
// LLVMFuzzerTestOneInput, which runs one input through the program's own entry point and checks
// what came out. A broken oracle prints "QLBY-FUZZ ORACLE <target>: <what>" and aborts, so that
// libFuzzer keeps the input as a reproducer (in the gcc builds the corpus replay fails).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qlbyfuzz {

// Once per process: a fresh scratch folder ($QLBY_FUZZ_SCRATCH, else below /dev/shm or the
// system's temporary folder) becomes the working folder; below it the Windows root
// (QLBY_WINDOWS_ROOT), the application data folder (APPDATA) and the program data folder with
// parameters.xml, which is loaded with every default. The log goes to $QLBY_FUZZ_LOG, else
// nowhere. Every sleep of the program returns at once and moves the clock by its length.
// The folder is removed when the process ends normally.
void setUp(std::string_view target);
const std::filesystem::path& scratch();
// Sets the wall time of the instant clock (seconds since 1970).
void setWallSeconds(std::int64_t seconds);

// Reports a broken oracle and aborts.
[[noreturn]] void fail(std::string_view what);
inline void check(bool ok, std::string_view what)
{
    if (!ok)
        fail(what);
}
// For a catch (...) block: reports the exception in flight as one the reader must not raise.
[[noreturn]] void unexpectedException(std::string_view where);

std::string_view bytes(const std::uint8_t* data, std::size_t size);
// Writes the bytes exactly (binary), creating the parent folders.
void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);
// Removes the folder's content (not the folder).
void emptyFolder(const std::filesystem::path& folder);
// The input split before each "--8<--" that begins a line (the separator and the line ends
// around it are dropped) into n parts; missing ones are empty, the last takes the rest.
std::vector<std::string_view> splitParts(std::string_view input, std::size_t n);

// The aircraft database of the project's data/dbase.xml, read once (types, airlines,
// registrations for the readers that look them up).
void loadShippedDbase();
// The project's source folder.
std::filesystem::path sourceDir();

}  // namespace qlbyfuzz
