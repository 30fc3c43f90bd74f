/*
 * Gives each fuzz target a private world: a scratch folder for its files, a clock whose sleeps
 * cost no time, and helpers that feed input and report failures. A target calls setUp once before
 * its first input; it redirects the program's folders, log and clock, then loads the parameters.
 * For each input, raw bytes become text, are split or written to fixture files, and results are
 * read back. A failed check ends in fail, which aborts the process, so code after it can rely on
 * the check.
 */
#include "support/fuzzsupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <typeinfo>
#include <unistd.h>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/parameters.h"
#include "liveries/dbase.h"

namespace fs = std::filesystem;

namespace qlbyfuzz {

namespace {

std::string g_target = "fuzz";
// Empty until setUp has run, which is how a second call knows to do nothing.
fs::path g_scratch;

// Every sleep returns at once and moves steady and wall time by its length.
struct InstantClock {
    std::mutex mutex;
    SteadyTime steady = SteadyTime(std::chrono::hours(1000));
    SystemTime wall = SystemTime(std::chrono::seconds(1767225600));  // 2026-01-01
};
InstantClock g_clock;

void lf_installInstantClock()
{
    ClockFunctions c;
    c.steadyNow = [] {
        std::lock_guard lock(g_clock.mutex);
        return g_clock.steady;
    };
    // A deadline already reached changes nothing, so steady time never runs backwards. One 5 s
    // ahead moves both times by 5 s and returns at once.
    c.sleepUntil = [](SteadyTime deadline) {
        std::lock_guard lock(g_clock.mutex);
        if (deadline > g_clock.steady) {
            g_clock.wall += std::chrono::duration_cast<SystemTime::duration>(deadline - g_clock.steady);
            g_clock.steady = deadline;
        }
    };
    c.systemNow = [] {
        std::lock_guard lock(g_clock.mutex);
        return g_clock.wall;
    };
    gf_setClock(std::move(c));
}

fs::path lf_scratchBase()
{
    if (const char* s = std::getenv("QLBY_FUZZ_SCRATCH"); s && *s)
        return s;
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

void lf_removeScratch()
{
    gf_closeLog();
    std::error_code ec;
    // The working folder lies inside the scratch folder, so the process leaves it before the
    // removal.
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(g_scratch, ec);
}

}  // namespace

void setUp(std::string_view target)
{
    if (!g_scratch.empty())
        return;
    g_target = std::string(target);
    const fs::path base = lf_scratchBase();
    fs::create_directories(base);
    g_scratch = base / fmt::format("qlbyfuzz-{}-{}", target, ::getpid());
    std::error_code ec;
    // A process that aborted skips its exit handlers and leaves its folder behind; a later one
    // with the same process id must not start on those files.
    fs::remove_all(g_scratch, ec);
    fs::create_directories(g_scratch / "work");
    fs::create_directories(g_scratch / "windows" / "c");
    fs::create_directories(g_scratch / "appdata" / "QLBY_P3D");
    std::atexit(lf_removeScratch);
    setenv("QLBY_WINDOWS_ROOT", (g_scratch / "windows").c_str(), 1);
    setenv("APPDATA", (g_scratch / "appdata").c_str(), 1);
    fs::current_path(g_scratch / "work");
    g_programDataFolder = g_scratch / "appdata" / "QLBY_P3D";
    g_parametersXmlPath = (g_programDataFolder / "parameters.xml").string();
    const char* log = std::getenv("QLBY_FUZZ_LOG");
    gf_openLogAt(log && *log ? fs::path(log) : fs::path("/dev/null"));
    lf_installInstantClock();
    // Comes last, since it needs the parameters path, working folder, log and clock set above.
    gf_loadParameters();
}

const fs::path& scratch() { return g_scratch; }

// Moves wall time only; steady time and pending deadlines keep their values.
void setWallSeconds(std::int64_t seconds)
{
    std::lock_guard lock(g_clock.mutex);
    g_clock.wall = SystemTime(std::chrono::seconds(seconds));
}

void fail(std::string_view what)
{
    std::fprintf(stderr, "\nQLBY-FUZZ ORACLE %s: %.*s\n", g_target.c_str(), static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

// Call it only inside a catch block: the bare throw raises the current exception again to learn
// its type, and without one the process terminates.
void unexpectedException(std::string_view where)
{
    try {
        throw;
    } catch (const std::exception& e) {
        fail(fmt::format("{} raised {} (not a documented error): {}", where, typeid(e).name(), e.what()));
    } catch (...) {
        fail(fmt::format("{} raised an exception that is no std::exception", where));
    }
}

// The view owns nothing and is valid only as long as data. With size 0 the pointer is not used, so
// it may be null.
std::string_view bytes(const std::uint8_t* data, std::size_t size)
{
    return size ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view();
}

void writeFile(const fs::path& path, std::string_view bytes)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        fail(fmt::format("cannot write the fixture file {}", path.string()));
}

// A file that is missing or cannot be opened reads as an empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void emptyFolder(const fs::path& folder)
{
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        fs::remove_all(e.path(), ec);
}

// Returns exactly n views into input, with missing parts empty. Separators after the first n - 1
// cuts stay in the last part. With n = 2, "a\r\n--8<--\nb" is cut at 3; the line end before it is
// dropped, giving "a", and the next part starts at 10, giving "b".
std::vector<std::string_view> splitParts(std::string_view input, std::size_t n)
{
    static constexpr std::string_view separator = "--8<--";
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (parts.size() + 1 < n) {
        std::size_t at = input.find(separator, start);
        // Only a whole line counts.
        while (at != std::string_view::npos && at != 0 && input[at - 1] != '\n')
            at = input.find(separator, at + 1);
        if (at == std::string_view::npos)
            break;
        std::size_t end = at;
        // Comparing with start keeps an empty part, as between two adjacent separator lines, from
        // reaching back into the previous one.
        if (end > start && input[end - 1] == '\n')
            --end;
        if (end > start && input[end - 1] == '\r')
            --end;
        parts.push_back(input.substr(start, end - start));
        start = at + separator.size();
        if (start < input.size() && input[start] == '\r')
            ++start;
        if (start < input.size() && input[start] == '\n')
            ++start;
    }
    parts.push_back(input.substr(std::min(start, input.size())));
    parts.resize(n);
    return parts;
}

fs::path sourceDir() { return QLBY_SOURCE_DIR; }

void loadShippedDbase()
{
    static bool loaded = false;
    if (loaded)
        return;
    const std::string xml = readFile(sourceDir() / "data" / "dbase.xml");
    gf_readDbaseText(xml, "data/dbase.xml");
    // Set only after the read, so one that throws is tried again on the next call.
    loaded = true;
}

}  // namespace qlbyfuzz
