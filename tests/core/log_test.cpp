// The log: rotation, header, prefixes, CR LF, the stop rule and concurrent writers.
#include "common/logcapture.h"
#include "common/manualclock.h"
#include "common/testsupport.h"
#include "core/log.h"
#include "core/stopstate.h"

#include <gtest/gtest.h>

#include <thread>

using qlbytest::readFile;
using qlbytest::TempDir;
using qlbytest::writeFile;

namespace {

// Follows log files from opening to closing and checks the exact bytes and the order of lines.
// Opening shifts the older files back by one name and writes a header, after which the line
// functions add their own prefixes. The log and the stop state are global to the process, so tests
// close or reset them before relying on them. The clock is set by hand to make the header
// predictable.
TEST(Log, RotatesTwoOlderLogsAndStartsWithTheHeader)
{
    TempDir dir;
    qlbytest::ManualClock clock(qlbytest::ManualClock::Mode::autoAdvance, 1767616496);  // Mon Jan 05 12:34:56 2026
    gf_openLogAt(dir / "Log.txt");
    EXPECT_FALSE(std::filesystem::exists(dir / "Log0.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Log00.txt"));
    EXPECT_EQ(readFile(dir / "Log.txt"), "Mon Jan 05 12:34:56 2026 (utc) QLBY_P3D version 11.2.0 for Prepar3D v5/v6\r\n");
    gf_logLine("first run");

    // Opened again without a close: Log.txt moves to Log0.txt, and the next open moves that on to
    // Log00.txt.
    gf_openLogAt(dir / "Log.txt");
    gf_logLine("second run");
    gf_openLogAt(dir / "Log.txt");
    gf_closeLog();
    EXPECT_NE(readFile(dir / "Log00.txt").find("first run"), std::string::npos);
    EXPECT_NE(readFile(dir / "Log0.txt").find("second run"), std::string::npos);
    // The third run wrote only its header, which does not contain the word.
    EXPECT_EQ(readFile(dir / "Log.txt").find("run"), std::string::npos);
}

TEST(Log, PrefixesLineEndsAndTheClosedLog)
{
    gf_closeLog();
    // With no log open the line is dropped, not kept for later.
    gf_logLine("before the log is open");
    gf_resetStopState();
    qlbytest::LogCapture log;
    gf_logLine("plain");
    gf_logAlert("");
    gf_logAlert("warning");
    gf_logIndented("continued");
    gf_logUnlessStopping("while running");
    gf_requestStop(ExitReason::ReaderError, 15);
    gf_logUnlessStopping("while stopping");
    gf_logLine("still written");
    // Cleared first, so that only g_closeRequested can hold back the next conditional line.
    gf_resetStopState();
    g_closeRequested = true;
    gf_logUnlessStopping("while closing");
    gf_resetStopState();

    EXPECT_EQ(log.body(), (std::vector<std::string>{"plain", "===> ", "===> warning", "          continued",
                                                    "while running", "still written"}));
    // The body holds lines without their ends, so CR LF has to be checked in the raw bytes.
    std::string bytes = log.bytes();
    EXPECT_EQ(bytes.find("before"), std::string::npos);
    EXPECT_NE(bytes.find("plain\r\n===> \r\n"), std::string::npos);
}

TEST(Log, OpenFailureIsAnError)
{
    TempDir dir;
    EXPECT_THROW(
        {
            try {
                gf_openLogAt(dir / "no/such/folder/Log.txt");
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "Failed to write file " + (dir / "no/such/folder/Log.txt").string());
                throw;
            }
        },
        std::runtime_error);
    EXPECT_FALSE(gf_logIsOpen());
}

TEST(Log, LinesOfConcurrentWritersNeverMix)
{
    qlbytest::LogCapture log;
    // Long lines make a write done in several pieces likely to show as a mixture.
    const std::string a(300, 'a'), b(300, 'b');
    std::thread t1([&] {
        for (int i = 0; i < 200; ++i)
            gf_logLine(a);
    });
    std::thread t2([&] {
        for (int i = 0; i < 200; ++i)
            gf_logAlert(b);
    });
    t1.join();
    t2.join();
    auto body = log.body();
    // Checked before the loop, which would pass just as well if lines were lost.
    ASSERT_EQ(body.size(), 400u);
    for (const std::string& line : body)
        EXPECT_TRUE(line == a || line == "===> " + b);
}

}  // namespace
