// The program as a whole process: one instance only, the headless screen dump, the close on a
// signal, and the real window under Xvfb checked on a screenshot.
#include "common/childprocess.h"
#include "common/testsupport.h"
#include "common/xvfb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cctype>
#include <memory>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts the built program as a child process in a temporary folder and judges it from outside: by
// exit code, log files, the screen dump it writes and, for the real window, a screenshot.
// ProgramFolder supplies the directories and environment, and a test may change that environment
// before it starts the child. The child draws in its own time, so both tests wait for painted()
// before they read any result. Both end the running program with a signal and expect exit code 0.
const fs::path g_program = fs::path(QLBY_BINARY_DIR) / "QLBY_P3D";

// A program folder with docs/, a Windows root, a lock folder of its own, and the environment of
// a run without outside servers.
struct ProgramFolder {
    // Must stay the first member: program and dump are built from it, and members are initialised
    // in the order of their declaration.
    qlbytest::TempDir dir;
    fs::path program = dir / "program";
    fs::path dump = dir / "screen.txt";
    std::map<std::string, std::string> env;
    ProgramFolder()
    {
        fs::create_directories(program / "docs");
        fs::create_directories(dir / "run");
        // Filled in the constructor body, when dir exists and writeLeakSuppressions() can write
        // into it. The headless UI and the empty DISPLAY are the defaults here; the Xvfb test
        // overwrites both entries.
        env = {{"QLBY_WINDOWS_ROOT", (dir / "windows").string()},
               {"XDG_RUNTIME_DIR", (dir / "run").string()},
               {"APPDATA", ""},
               {"QLBY_DOWNLOAD_SERVER", ""},
               {"QLBY_UI", "headless"},
               {"QLBY_UI_DUMP", dump.string()},
               {"DISPLAY", ""},
               // X11 and font libraries keep caches for the process's lifetime.
               {"LSAN_OPTIONS", "suppressions=" + writeLeakSuppressions().string()}};
    }
    // Writes one "leak:" pattern per library and returns the path for LSAN_OPTIONS. In a build
    // with LeakSanitizer a reported leak changes the exit code, and the tests compare that code
    // with 0.
    fs::path writeLeakSuppressions()
    {
        fs::path p = dir / "lsan.supp";
        qlbytest::writeFile(p, "leak:libX11\nleak:libfontconfig\nleak:libfltk\nleak:libxcb\nleak:libXft\n");
        return p;
    }
    std::string file(const std::string& name) const { return qlbytest::readFile(program / name); }
    // The dump must begin with the paint record. An empty text gives npos, which is not 0, so it
    // counts as not painted yet.
    bool painted() const { return qlbytest::readFile(dump).find("paint\t") == 0; }
};

TEST(Program, OneInstanceRunsAndClosesOnASignal)
{
    if (!fs::exists(g_program))
        GTEST_SKIP() << "QLBY_P3D is not built";
    ProgramFolder f;
    // Both logs must be there before the process starts, because the start moves them along: the
    // text of Log.txt ends up in Log0.txt and that of Log0.txt in Log00.txt.
    qlbytest::writeFile(f.program / "Log.txt", "old log\r\n");
    qlbytest::writeFile(f.program / "Log0.txt", "older log\r\n");
    qlbytest::ChildProcess first(g_program, {}, f.program, f.env, f.dir / "first.out");
    ASSERT_TRUE(qlbytest::waitFor([&] { return f.painted(); }, 20s)) << qlbytest::readFile(f.dir / "first.out");
    // The first instance rotated the logs and drew its window.
    EXPECT_EQ(f.file("Log0.txt"), "old log\r\n");
    EXPECT_EQ(f.file("Log00.txt"), "older log\r\n");
    std::string dump = qlbytest::readFile(f.dump);
    EXPECT_NE(dump.find("text\ttitle\t390\t7\t#32CD32\tQLBY_P3D\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("text\tstatus\t5\t91\t#FF0000\t# liveries: ...\n"), std::string::npos) << dump;
    // Matched only up to the rectangle (x 758, y 369, 90 wide, 20 high); what follows the last tab
    // is left open.
    EXPECT_NE(dump.find("control\t32858\tbutton\t758\t369\t90\t20\t"), std::string::npos) << dump;

    // A second start ends at once with -1 and leaves the logs alone.
    std::string log = f.file("Log.txt");
    // Same folder and same environment as the first process, which is still running, so the two
    // meet at the same lock folder.
    qlbytest::ChildProcess second(g_program, {}, f.program, f.env, f.dir / "second.out");
    // An exit status keeps only the low 8 bits, so -1 arrives as 255.
    EXPECT_EQ(second.wait(20s), 255);
    EXPECT_EQ(f.file("Log0.txt"), "old log\r\n");
    EXPECT_EQ(f.file("Log00.txt"), "older log\r\n");
    // Compares only the beginning, since the first process still runs and may append lines. A
    // rotation or truncation by the second one would change this prefix.
    EXPECT_EQ(f.file("Log.txt").substr(0, log.size()), log);

    // SIGINT is the close box: the run ends and the program quits.
    first.signal(SIGINT);
    EXPECT_EQ(first.wait(60s), 0) << qlbytest::readFile(f.dir / "first.out");
    log = f.file("Log.txt");
    EXPECT_NE(log.find("Exiting: "), std::string::npos) << log;
    // The position was stored in the program data folder's parameters.xml.
    fs::path parameters = f.dir / "windows/c/Users";
    bool found = false;
    // Searches the whole tree, so the test need not know which folders lie between Users and
    // parameters.xml.
    for (const auto& e : fs::recursive_directory_iterator(parameters))
        if (e.path().filename() == "parameters.xml")
            found = qlbytest::readFile(e.path()).find("\"MAIN_WINDOW_X\" value=\"400\"") != std::string::npos;
    EXPECT_TRUE(found);
}

// ---- the real window under Xvfb ----

struct Rgb {
    // Plain ints rather than bytes, so that Image::at can return -1 for a point outside the image,
    // which equals no real colour.
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
// Lets GoogleTest print a colour when a comparison fails. It is found through the namespace of Rgb
// and so has to stay beside it.
std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

struct Image {
    int width = 0, height = 0;
    std::string rgb;
    Rgb at(int x, int y) const
    {
        // Rows follow each other without padding, three bytes per pixel: in an image 4 wide, (1,
        // 2) gives (2 * 4 + 1) * 3 = 27. A negative coordinate wraps to a huge value here, but the
        // check below returns before the index is used.
        std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        if (x < 0 || y < 0 || x >= width || y >= height || i + 2 >= rgb.size())
            return Rgb{-1, -1, -1};
        // Without the cast through unsigned char, a byte of 255 would read as -1 where char is
        // signed.
        auto u = [&](std::size_t k) { return static_cast<int>(static_cast<unsigned char>(rgb[k])); };
        return Rgb{u(i), u(i + 1), u(i + 2)};
    }
};

// A binary PPM (P6, 8 bits) as ImageMagick writes it.
std::optional<Image> lf_readPpm(const fs::path& path)
{
    std::string bytes = qlbytest::readFile(path);
    std::size_t pos = 0;
    // Returns the next header word and leaves pos on the whitespace behind it. Comments run to the
    // end of their line, and several may follow each other. At the end of the data the word is
    // empty, which fails the header checks.
    auto lt_token = [&]() -> std::string {
        for (;;) {
            while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos])))
                ++pos;
            if (pos < bytes.size() && bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
                continue;
            }
            break;
        }
        std::size_t start = pos;
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        return bytes.substr(start, pos - start);
    };
    if (lt_token() != "P6")
        return std::nullopt;
    Image image;
    image.width = std::atoi(lt_token().c_str());
    image.height = std::atoi(lt_token().c_str());
    if (lt_token() != "255" || image.width <= 0 || image.height <= 0)
        return std::nullopt;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would
    // swallow pixels whose value happens to be a whitespace code, such as 10 or 32.
    image.rgb = bytes.substr(pos + 1);
    return image;
}

TEST(Program, TheRealWindowShowsItsBandColours)
{
    if (!fs::exists(g_program))
        GTEST_SKIP() << "QLBY_P3D is not built";
    if (!qlbytest::XvfbServer::available() || !fs::exists("/usr/bin/import"))
        GTEST_SKIP() << "Xvfb or ImageMagick's import is missing";
    ProgramFolder f;
    qlbytest::XvfbServer x(f.dir.path());
    ASSERT_FALSE(x.display().empty()) << qlbytest::readFile(f.dir / "xvfb.out");
    f.env["QLBY_UI"] = "fltk";
    f.env["DISPLAY"] = x.display();
    qlbytest::ChildProcess program(g_program, {}, f.program, f.env, f.dir / "program.out");
    ASSERT_TRUE(qlbytest::waitFor([&] { return f.painted(); }, 30s)) << qlbytest::readFile(f.dir / "program.out");
    // The start-up stops with error 899 (the folder has no key file): wait until that is on screen.
    ASSERT_TRUE(qlbytest::waitFor([&] { return qlbytest::readFile(f.dump).find("\tmessage\t") != std::string::npos &&
                                               qlbytest::readFile(f.dump).find("899: ") != std::string::npos; },
                                  30s))
        << qlbytest::readFile(f.dump) << "\nLog.txt:\n" << f.file("Log.txt") << "\nprogram.out:\n"
        << qlbytest::readFile(f.dir / "program.out");
    // The dump comes from the program and not from the X server, so the pause gives the server
    // time to show what was drawn.
    std::this_thread::sleep_for(500ms);

    fs::path shot = f.dir / "shot.ppm";
    // The depth of 8 gives the maximum value 255 that lf_readPpm insists on.
    qlbytest::ChildProcess import("/usr/bin/import", {"-display", x.display(), "-window", "root", "-depth", "8", shot.string()}, f.dir.path(),
                                  {}, f.dir / "import.out");
    ASSERT_EQ(import.wait(60s), 0) << qlbytest::readFile(f.dir / "import.out");
    std::optional<Image> image = lf_readPpm(shot);
    ASSERT_TRUE(image);
    // Without a window manager the client area sits at the stored position (400, 20).
    struct Point {
        int x, y;
        Rgb colour;
        const char* what;
    };
    const Rgb black{0, 0, 0}, red{255, 0, 0}, white{255, 255, 255}, options{153, 204, 255};
    // Points are client coordinates: the simulator lamp at (410, 100) is read at screen pixel
    // (810, 120). Row 168 is sampled twice, on a separator at x 100 and past its end at x 700.
    for (const Point& p : std::vector<Point>{{300, 15, black, "title band"},
                                             {300, 50, black, "status band"},
                                             {410, 100, red, "simulator lamp"},
                                             {440, 100, black, "RealTraffic lamp"},
                                             {100, 28, white, "line under the title"},
                                             {620, 245, options, "options band"},
                                             {700, 168, options, "options band right of the short separators"},
                                             {100, 168, black, "separator"},
                                             {300, 420, black, "statistics band"},
                                             {800, 470, red, "message line with the error"}})
        EXPECT_EQ(image->at(400 + p.x, 20 + p.y), p.colour) << p.what;

    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(60s), 0) << qlbytest::readFile(f.dir / "program.out");
}

}  // namespace
