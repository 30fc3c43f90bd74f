/*
 * Gives tests temporary folders, byte-exact file access and simple text searches. Files are opened
 * in binary mode, so line ends survive a round trip.
 */
#include "common/testsupport.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace qlbytest {

TempDir::TempDir()
{
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (;;) {
        auto name = "qlbytest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                    std::to_string(rd());
        m_path = std::filesystem::temp_directory_path() / name;
        // create_directory answers false for a folder that already exists; the loop then tries a
        // new name, so two tests don't share one.
        if (std::filesystem::create_directory(m_path))
            break;
    }
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    // A bare file name has no parent, and there is no folder to create for it.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::filesystem::path realdataDir()
{
    std::filesystem::path dir = QLBY_REALDATA_DIR;
    if (const char* env = std::getenv("QLBY_REALDATA"))
        dir = env;
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path{};
}

// A final line end adds no empty line, but blank lines inside count: "a\r\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos)
            nl = text.size();
        std::string_view line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.emplace_back(line);
        start = nl + 1;
    }
    return out;
}

int countOf(std::string_view text, std::string_view part)
{
    int n = 0;
    // Resuming behind the match finds "aa" twice in "aaaa". The part must not be empty, or the
    // search would stay in place.
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

}  // namespace qlbytest
