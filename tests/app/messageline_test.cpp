// The message line: messages, errors, their log lines and the 25-second expiry.
#include "appfixture.h"

#include "core/messageline.h"
#include "core/stopstate.h"

#include <thread>

using qlbytest::AppWindowTest;

namespace {

class MessageLineTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        openWindow();
    }
    // What the line shows now: its colour and text.
    std::string shown()
    {
        pump();
        UiScreen s = gf_uiScreen();
        std::vector<UiTextItem> texts = gf_uiTextsIn(s, "message");
        std::string colour = gf_uiPixel(600, 460) == g_redColour     ? "red"
                             : gf_uiPixel(600, 460) == g_greenColour ? "green"
                                                                     : "?";
        return colour + ":" + (texts.empty() ? std::string() : texts.front().text);
    }
    int logCount(const std::string& text) const { return qlbytest::countOf(work->log(), text); }
    void secondsPass(int n)
    {
        for (int i = 0; i < n; ++i)
            gf_tickMessageClock();
    }
};

TEST_F(MessageLineTest, MessagesAndErrors)
{
    EXPECT_EQ(shown(), "green:");
    gf_showMessage("first", true);
    gf_showMessage("quiet", false);
    EXPECT_EQ(shown(), "green:quiet");
    EXPECT_EQ(logCount("first"), 1);
    EXPECT_EQ(logCount("quiet"), 0);

    // An error replaces the message, is logged, and then messages are dropped unlogged.
    gf_showError("151: No P3D install path detected");
    EXPECT_EQ(shown(), "red:151: No P3D install path detected");
    EXPECT_EQ(logCount("Error 151: No P3D install path detected"), 1);
    gf_showMessage("dropped", true);
    gf_clearMessage();
    EXPECT_EQ(shown(), "red:151: No P3D install path detected");
    EXPECT_EQ(logCount("dropped"), 0);
    // A new error replaces the old one; clearing the error brings back an empty green line.
    gf_showError("second error");
    EXPECT_EQ(shown(), "red:second error");
    gf_clearErrorLine();
    EXPECT_EQ(shown(), "green:");
    gf_showMessage("after", false);
    EXPECT_EQ(shown(), "green:after");

    // An empty text with log set clears the message and writes nothing.
    std::string before = work->log();
    gf_showMessage("", true);
    EXPECT_EQ(shown(), "green:");
    EXPECT_EQ(work->log(), before);
}

TEST_F(MessageLineTest, NothingIsLoggedOnceAStopIsRequested)
{
    gf_requestStop(ExitReason::ReaderError, 15);
    gf_showMessage("while stopping", true);
    gf_showError("error while stopping");
    EXPECT_EQ(shown(), "red:error while stopping");
    EXPECT_EQ(logCount("stopping"), 0);
}

TEST_F(MessageLineTest, AMessageExpiresAfter25ClockSeconds)
{
    // Shown at clock 0: counts as second 1, gone when the clock reaches 26.
    gf_showMessage("early", false);
    secondsPass(25);
    EXPECT_EQ(shown(), "green:early");
    secondsPass(1);
    EXPECT_EQ(shown(), "green:");

    // A message that replaces another 24 seconds later starts its own 25 seconds.
    gf_showMessage("one", false);  // clock 26
    secondsPass(24);
    gf_showMessage("two", false);  // clock 50
    secondsPass(24);
    EXPECT_EQ(shown(), "green:two");
    secondsPass(1);
    EXPECT_EQ(shown(), "green:");

    // An error does not expire.
    gf_showError("stays");
    secondsPass(100);
    EXPECT_EQ(shown(), "red:stays");
}

TEST_F(MessageLineTest, CallsFromManyThreadsLeaveOneWholeText)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                gf_showMessage(std::string(40, static_cast<char>('a' + t)), false);
                gf_tickMessageClock();
            }
        });
    for (int i = 0; i < 50; ++i)
        pump();
    for (std::thread& th : threads)
        th.join();
    std::string text = shown().substr(6);
    EXPECT_TRUE(text.empty() || text == std::string(40, text.front())) << text;
}

}  // namespace
