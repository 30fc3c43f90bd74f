// The window layer's headless backend: painting and its clipping, controls, the edit procedure
// chain, notifications, forwarding from other threads, the message loop and the dump.
#include "common/testsupport.h"
#include "platform/ui/uidriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace {

// What the test window's procedure paints and receives.
struct TestWindow {
    // The tests change these fields between paints. WM_PAINT reads them afresh each time, so a new
    // value reaches the screen only where the next paint may draw.
    std::string topText = "top";
    std::string bottomText = "bottom";
    UiColour bottomFill = gf_rgb(0, 255, 0);
    std::vector<UiMsg> received;
};
// The window procedure is a plain function with no context argument, so it reaches the current
// test's data through this pointer. It dereferences it unchecked, so the pointer must be set
// before a window is created and stay valid until that window is gone.
TestWindow* g_test = nullptr;

UiResult lf_testProc(UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam)
{
    // Paints and colour queries stay out of the record, so the tests can compare exact counts and
    // positions of the remaining messages.
    if (message != WM_PAINT && message != WM_CTLCOLOREDIT && message != WM_CTLCOLORSTATIC)
        g_test->received.push_back(UiMsg{window, message, wParam, lParam});
    switch (message) {
    case WM_PAINT: {
        UiCanvas* c = gf_uiBeginPaint(window);
        gf_uiFillRect(*c, UiRect{0, 0, 100, 50}, UiBrush{gf_rgb(0, 0, 255)});
        gf_uiFillRect(*c, UiRect{0, 50, 100, 100}, UiBrush{g_test->bottomFill});
        // The line shares row 50 with the top edge of the lower fill, so it has to be drawn after
        // that fill or it would be covered.
        gf_uiLine(*c, UiPen{gf_rgb(255, 255, 255), 1}, 0, 50, 60, 50);
        gf_uiSetTransparentBackground(*c, true);
        gf_uiSetTextColour(*c, gf_rgb(255, 255, 0));
        gf_uiTextOut(*c, 5, 10, g_test->topText);
        gf_uiTextOut(*c, 5, 60, g_test->bottomText);
        gf_uiEndPaint(window, c);
        return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        // For the colour messages wParam carries the address of a structure. The answer is written
        // into it, and the return value stays 0.
        auto* colours = reinterpret_cast<UiControlColours*>(wParam);
        colours->opaque = true;
        colours->textBackground = gf_rgb(153, 204, 255);
        return 0;
    }
    case WM_DESTROY:
        // The 7 comes back as the wParam of the WM_QUIT that ends the message loop.
        gf_uiPostQuitMessage(7);
        return 0;
    default:
        return gf_uiDefWindowProc(window, message, wParam, lParam);
    }
}

class UiWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layer's state outlives a single test, so each one starts from a reset, then picks
        // the backend, registers the class and creates the window.
        gf_uiReset();
        gf_uiChooseBackend(UiBackend::headless);
        gf_uiSetDumpPath({});
        g_test = &state;
        ASSERT_TRUE(gf_uiRegisterClass(UiWindowClass{"TestClass", lf_testProc, UiBrush{gf_rgb(0, 0, 0)}}));
        window = gf_uiCreateWindow("TestClass", "Test", 10, 20, 100, 100 + 28);
        ASSERT_TRUE(window);
        // Bands name areas of the window. The text drawn at y 10 is reported under "top", the one
        // at y 60 under "bottom".
        gf_uiSetBands({{"top", UiRect{0, 0, 100, 50}}, {"bottom", UiRect{0, 50, 100, 100}}});
        ASSERT_TRUE(gf_uiShowWindow(window));
        // Showing and updating produce the first paint, so every test of this fixture starts with
        // a paint count of 1.
        ASSERT_TRUE(gf_uiUpdateWindow(window));
    }
    void TearDown() override
    {
        // The reset comes before the pointer is cleared, because the window procedure must not run
        // with a null g_test.
        gf_uiReset();
        g_test = nullptr;
    }
    TestWindow state;
    UiHwnd window;
};

TEST_F(UiWindowTest, APaintReplacesOnlyWhatLiesInTheInvalidatedArea)
{
    // This is a copy of the screen's state; it has to be fetched again after a pump to see a later
    // paint.
    UiScreen s = gf_uiScreen();
    EXPECT_EQ(s.paintCount, 1);
    ASSERT_EQ(s.texts.size(), 2u);
    EXPECT_EQ(s.texts[0].band, "top");
    EXPECT_EQ(s.texts[1].text, "bottom");
    EXPECT_EQ(gf_uiPixel(50, 20), gf_rgb(0, 0, 255));
    EXPECT_EQ(gf_uiPixel(59, 50), gf_rgb(255, 255, 255));  // the line
    EXPECT_EQ(gf_uiPixel(60, 50), gf_rgb(0, 255, 0));      // its end point is excluded

    // Both texts change, but only the bottom band is invalidated: the top keeps the old text.
    state.topText = "top2";
    state.bottomText = "bottom2";
    state.bottomFill = gf_rgb(255, 0, 0);
    UiRect bottom{0, 50, 100, 100};
    // The procedure still draws both fills and both texts on the next paint. Clipping to rows 50
    // to 99 discards "top2" and the upper fill, so the earlier records there survive.
    ASSERT_TRUE(gf_uiInvalidateRect(window, &bottom, true));
    ASSERT_TRUE(gf_uiPumpPending());
    s = gf_uiScreen();
    EXPECT_EQ(s.paintCount, 2);
    ASSERT_NE(gf_uiFindText(s, "top"), nullptr);
    EXPECT_EQ(gf_uiFindText(s, "top2"), nullptr);
    ASSERT_NE(gf_uiFindText(s, "bottom2"), nullptr);
    // The search compares whole texts: "bottom2" is on screen, and a substring match would wrongly
    // find "bottom" in it.
    EXPECT_EQ(gf_uiFindText(s, "bottom"), nullptr);
    EXPECT_EQ(gf_uiPixel(50, 20), gf_rgb(0, 0, 255));
    EXPECT_EQ(gf_uiPixel(50, 70), gf_rgb(255, 0, 0));
    // The fills on screen: the top one as before, the bottom one in its new colour.
    ASSERT_EQ(s.fills.size(), 2u);
    // There are still two fills after two paints, because the repainted one replaces its
    // predecessor instead of being appended.
    EXPECT_EQ(s.fills[0].rect, (UiRect{0, 0, 100, 50}));
    EXPECT_EQ(s.fills[1].colour, gf_rgb(255, 0, 0));

    // Nothing invalid: pumping does not paint.
    ASSERT_TRUE(gf_uiPumpPending());
    EXPECT_EQ(gf_uiScreen().paintCount, 2);
}

TEST_F(UiWindowTest, InvalidUtf8IsNotDrawn)
{
    UiCanvas* c = gf_uiBeginPaint(window);
    ASSERT_NE(c, nullptr);
    std::string error;
    // Each entry breaks UTF-8 in a different way: a cut-off sequence, an overlong form, a
    // surrogate, a value beyond U+10FFFF and a stray continuation byte after a valid letter.
    for (std::string_view bad : {"\xC3", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\x80"}) {
        // Without this, the message from the previous round would satisfy the check below.
        error.clear();
        EXPECT_FALSE(gf_uiTextOut(*c, 5, 5, bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(gf_uiTextOut(*c, 5, 5, "Z\xC3\xBCrich \xE2\x9C\x88"));
    gf_uiEndPaint(window, c);
    EXPECT_TRUE(gf_uiSetText(gf_uiCreateControl(window, UiControlKind::edit, 5, "", 0, 0, 10, 10), "ok"));
    // Control texts pass the same test as drawn ones; the box is looked up by its id here.
    EXPECT_FALSE(gf_uiSetText(gf_uiControl(5), "\xFF"));
}

TEST_F(UiWindowTest, EditBoxesRunTheirProcedureChain)
{
    UiHwnd edit = gf_uiCreateControl(window, UiControlKind::edit, 100, "", 0, 0, 50, 16);
    ASSERT_TRUE(edit);
    // A backspace removes a whole character, not a byte: after a, b and é, two of them leave "a",
    // and c makes "ac". Removing single bytes would give "abc".
    ASSERT_TRUE(gf_uiTypeText(100, "ab\xC3\xA9\b\bc"));
    EXPECT_EQ(gf_uiGetText(edit), "ac");
    // The layer's own procedure beeps on Enter and inserts nothing.
    ASSERT_TRUE(gf_uiPressEnter(100));
    EXPECT_EQ(gf_uiGetText(edit), "ac");
    EXPECT_EQ(gf_uiScreen().beepCount, 1);

    // A subclass procedure that takes Enter and passes everything else on.
    static UiWndProc s_previous = nullptr;
    static int s_enters = 0;
    // A static keeps its value if the test is repeated in the same process.
    s_enters = 0;
    s_previous = gf_uiSubclass(edit, [](UiHwnd w, unsigned m, UiWParam wp, UiLParam lp) -> UiResult {
        if (m == WM_CHAR && wp == 13) {
            ++s_enters;
            return 0;
        }
        // Passing the message on is what inserts the "d". Enter stops above, so the layer's own
        // procedure never sees it and the beep count stays at 1.
        return gf_uiCallWndProc(s_previous, w, m, wp, lp);
    });
    ASSERT_NE(s_previous, nullptr);
    ASSERT_TRUE(gf_uiTypeText(100, "d\r"));
    EXPECT_EQ(gf_uiGetText(edit), "acd");
    EXPECT_EQ(s_enters, 1);
    EXPECT_EQ(gf_uiScreen().beepCount, 1);
    EXPECT_TRUE(gf_uiFindControlState(gf_uiScreen(), 100)->subclassed);
    // Text longer than asked for is cut at whole UTF-16 units.
    ASSERT_TRUE(gf_uiSetText(edit, "x\xF0\x9F\x9B\xA9y"));
    // The x takes one UTF-16 unit and the next character two. A limit of 2 would split that pair,
    // so only "x" is returned; a limit of 3 fits both.
    EXPECT_EQ(gf_uiGetText(edit, 2), "x");
    EXPECT_EQ(gf_uiGetText(edit, 3), "x\xF0\x9F\x9B\xA9");

    // A disabled box takes no keys.
    ASSERT_TRUE(gf_uiEnable(edit, false));
    EXPECT_FALSE(gf_uiTypeText(100, "z"));
    EXPECT_EQ(gf_uiGetText(edit), "x\xF0\x9F\x9B\xA9y");
    // Only the edit box accepts a subclass procedure here; a button yields null.
    EXPECT_EQ(gf_uiSubclass(gf_uiCreateControl(window, UiControlKind::button, 101, "B", 0, 0, 5, 5), s_previous), nullptr);
}

TEST_F(UiWindowTest, ClicksAndSelectionsNotifyTheParent)
{
    UiHwnd check = gf_uiCreateControl(window, UiControlKind::checkbox, 200, "", 0, 0, 12, 12);
    UiHwnd combo = gf_uiCreateControl(window, UiControlKind::combo, 201, "", 0, 0, 40, 120);
    UiHwnd button = gf_uiCreateControl(window, UiControlKind::button, 202, "Go", 0, 0, 70, 20);
    ASSERT_TRUE(check && combo && button);
    EXPECT_EQ(gf_uiComboAdd(combo, "10"), 0);
    EXPECT_EQ(gf_uiComboAdd(combo, "20"), 1);
    EXPECT_EQ(gf_uiComboGetSel(combo), -1);
    EXPECT_FALSE(gf_uiComboSetSel(combo, 2));
    EXPECT_TRUE(gf_uiComboSetSel(combo, 0));
    // Drops what creation and setup delivered, so the four messages counted below come from the
    // actions that follow.
    state.received.clear();

    ASSERT_TRUE(gf_uiClick(200));
    EXPECT_FALSE(gf_uiIsChecked(check));  // a plain check box does not toggle itself
    ASSERT_TRUE(gf_uiSelectComboEntry(201, 1));
    ASSERT_TRUE(gf_uiDropDown(201));
    ASSERT_TRUE(gf_uiClick(202));
    ASSERT_TRUE(gf_uiEnable(button, false));
    // A disabled button and an entry index past the end are both refused, and neither sends a
    // notification.
    EXPECT_FALSE(gf_uiClick(202));
    EXPECT_FALSE(gf_uiSelectComboEntry(201, 5));

    ASSERT_EQ(state.received.size(), 4u);
    // A notification packs the control id into the low word of wParam and the code into the high
    // word; lParam holds the control's handle.
    auto expectCommand = [&](const UiMsg& m, unsigned id, unsigned code, UiHwnd from) {
        EXPECT_EQ(m.message, WM_COMMAND);
        EXPECT_EQ(gf_loWord(m.wParam), id);
        EXPECT_EQ(gf_hiWord(m.wParam), code);
        EXPECT_EQ(static_cast<std::uint32_t>(m.lParam), from.value);
    };
    expectCommand(state.received[0], 200, BN_CLICKED, check);
    expectCommand(state.received[1], 201, CBN_SELCHANGE, combo);
    expectCommand(state.received[2], 201, CBN_DROPDOWN, combo);
    expectCommand(state.received[3], 202, BN_CLICKED, button);
    EXPECT_EQ(gf_uiComboGetSel(combo), 1);
    EXPECT_EQ(gf_uiComboItemText(combo, 1), "20");
    EXPECT_EQ(gf_uiComboItemText(combo, 2), std::nullopt);

    // The window procedure chose the colours of the edit and check boxes.
    UiScreen s = gf_uiScreen();
    EXPECT_EQ(gf_uiFindControlState(s, 200)->colours.textBackground, gf_rgb(153, 204, 255));
    EXPECT_TRUE(gf_uiFindControlState(s, 200)->colours.opaque);
    EXPECT_FALSE(gf_uiFindControlState(s, 202)->colours.opaque);
}

TEST_F(UiWindowTest, CallsFromOtherThreadsWaitForTheWindowThread)
{
    UiHwnd edit = gf_uiCreateControl(window, UiControlKind::edit, 300, "", 0, 0, 50, 16);
    std::atomic<bool> done{false};
    // Not atomic: it is written by the other thread and read only after the join.
    std::optional<std::string> seen;
    std::thread other([&] {
        EXPECT_EQ(gf_uiControl(300), edit);
        EXPECT_TRUE(gf_uiSetText(edit, "from other"));
        seen = gf_uiGetText(edit);
        EXPECT_TRUE(gf_uiInvalidateRect(window, nullptr, true));
        EXPECT_TRUE(gf_uiPostMessage(window, WM_APP + 1, 0, 0));
        done = true;
    });
    // The other thread cannot finish before the window thread serves it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done.load());
    // The window thread must keep pumping here. Joining straight away would deadlock, as each
    // thread would wait for the other.
    while (!done.load())
        gf_uiPumpPending();
    other.join();
    EXPECT_EQ(seen, "from other");
    // The flag may be set before the posted message and the invalidated area are handled, so one
    // more pump finishes them.
    gf_uiPumpPending();
    ASSERT_FALSE(state.received.empty());
    EXPECT_EQ(state.received.back().message, WM_APP + 1);
    EXPECT_EQ(gf_uiScreen().paintCount, 2);
}

TEST_F(UiWindowTest, TheEndOfTheLoopReleasesWaitingCallers)
{
    gf_uiCreateControl(window, UiControlKind::edit, 301, "", 0, 0, 50, 16);
    std::atomic<int> answers{0};
    std::thread waiter([&] {
        // Served or released, it never hangs.
        gf_uiSetText(gf_uiControl(301), "x");
        ++answers;
    });
    ASSERT_TRUE(gf_uiPostMessage(window, WM_CLOSE));  // default: destroy, WM_DESTROY posts quit 7
    UiMsg msg;
    // The loop ends when WM_QUIT is fetched; the message is still filled in, so its exit code can
    // be read afterwards.
    while (gf_uiGetMessage(msg))
        gf_uiDispatchMessage(msg);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    waiter.join();
    EXPECT_EQ(answers.load(), 1);
    // Without a window every call answers at once.
    std::thread late([] {
        EXPECT_FALSE(gf_uiControl(301));
        EXPECT_FALSE(gf_uiSetText(UiHwnd{5}, "x"));
        EXPECT_FALSE(gf_uiPostMessage(UiHwnd{1}, WM_APP + 1));
        EXPECT_EQ(gf_uiGetText(UiHwnd{5}), std::nullopt);
    });
    late.join();
}

TEST_F(UiWindowTest, SigtermArrivesAsWmClose)
{
    // The default action would end the process, so reaching the next line already shows that the
    // signal is handled. It then arrives as a queued message.
    std::raise(SIGTERM);
    UiMsg msg;
    ASSERT_TRUE(gf_uiGetMessage(msg));
    EXPECT_EQ(msg.message, WM_CLOSE);
    EXPECT_EQ(msg.window, window);
}

TEST_F(UiWindowTest, TheDumpIsRewrittenAfterEachPaint)
{
    qlbytest::TempDir dir;
    std::string path = (dir / "screen.txt").string();
    // Set after the fixture's first paint, so the dump read below reports paint 2.
    gf_uiSetDumpPath(path);
    UiHwnd edit = gf_uiCreateControl(window, UiControlKind::edit, 400, "", 3, 4, 50, 16);
    // Tabs separate the fields of a dump line, so the one in this text comes out as a space.
    gf_uiSetText(edit, "typed\ttext");
    UiHwnd combo = gf_uiCreateControl(window, UiControlKind::combo, 401, "", 3, 30, 40, 100);
    gf_uiComboAdd(combo, "2");
    gf_uiComboAdd(combo, "3");
    gf_uiComboSetSel(combo, 1);
    gf_uiInvalidateRect(window, nullptr, true);
    gf_uiPumpPending();
    std::string dump = qlbytest::readFile(path);
    EXPECT_NE(dump.find("paint\t2\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("fill\tbottom\t0\t50\t100\t100\t#00FF00\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("text\ttop\t5\t10\t#FFFF00\ttop\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("control\t400\tedit\t3\t4\t50\t16\tenabled=1\tchecked=0\tselection=-1\ttext=typed text\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("control\t401\tcombo\t3\t30\t40\t100\tenabled=1\tchecked=0\tselection=1\ttext=\titems=2,3\n"),
              std::string::npos)
        << dump;
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(UiWindowClass, RegistrationAndCreationRules)
{
    // This test doesn't use the fixture, so it resets the layer and selects the backend itself.
    gf_uiReset();
    gf_uiChooseBackend(UiBackend::headless);
    EXPECT_FALSE(gf_uiRegisterClass(UiWindowClass{"", lf_testProc, {}}));
    EXPECT_FALSE(gf_uiRegisterClass(UiWindowClass{"C", nullptr, {}}));
    EXPECT_TRUE(gf_uiRegisterClass(UiWindowClass{"C", lf_testProc, {}}));
    // A class name can be registered only once; an empty name and a null procedure are refused as
    // well.
    EXPECT_FALSE(gf_uiRegisterClass(UiWindowClass{"C", lf_testProc, {}}));
    EXPECT_FALSE(gf_uiCreateWindow("unknown", "t", 0, 0, 10, 40));
    TestWindow state;
    // WM_CREATE is delivered while the window is being created, so the pointer has to be in place
    // first.
    g_test = &state;
    UiHwnd w = gf_uiCreateWindow("C", "t", -5, 7, 10, 40);
    ASSERT_TRUE(w);
    // Only one window can exist at a time.
    EXPECT_FALSE(gf_uiCreateWindow("C", "second", 0, 0, 10, 40));
    ASSERT_FALSE(state.received.empty());
    EXPECT_EQ(state.received.front().message, WM_CREATE);
    UiRect r;
    ASSERT_TRUE(gf_uiGetWindowRect(w, r));
    // The rectangle holds edges, not sizes: -5 + 10 gives right 5, and 7 + 40 gives bottom 47.
    EXPECT_EQ(r, (UiRect{-5, 7, 5, 47}));
    gf_uiMinimise(true);
    ASSERT_TRUE(gf_uiGetWindowRect(w, r));
    EXPECT_EQ(r.left, -32000);
    // The window goes while the local state it reports to is still alive.
    gf_uiReset();
    g_test = nullptr;
}

}  // namespace
