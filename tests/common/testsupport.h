#pragma once
// Small helpers shared by the tests of every module.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qlbytest {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view rel) const { return m_path / std::filesystem::path(rel); }

private:
    std::filesystem::path m_path;
};

// Writes bytes exactly as given (binary), creating parent folders.
void writeFile(const std::filesystem::path& path, std::string_view bytes);
// Reads a whole file as bytes; empty when it cannot be opened.
std::string readFile(const std::filesystem::path& path);
// The folder of real samples from the field; empty path when it is not on this machine.
std::filesystem::path realdataDir();
// The lines of a text, without their CR LF or LF.
std::vector<std::string> splitLines(std::string_view text);
// How often part occurs in text (occurrences that do not overlap).
int countOf(std::string_view text, std::string_view part);

// Polls every 2 ms (real time) until check() holds or the limit passes; answers the last check.
template <class F>
bool waitFor(F&& check, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (check())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace qlbytest
