// The FLTK backend on an X server of its own: what the real widgets deliver to the window
// procedure (Enter in an edit box, a check box click, a combo selection, a button, the close box).
#include "common/testsupport.h"
#include "common/xvfb.h"
#include "platform/ui/uistate.h"

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

// X11 and its font libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11\nleak:libxcb\nleak:libfontconfig\nleak:libXft\nleak:libfltk\n";
}

namespace {

std::vector<UiMsg> g_received;
int g_enters = 0;
UiWndProc g_previous = nullptr;
std::string g_label = "painted";
// Runs once inside the next paint, after the label is drawn.
std::function<void()> g_duringPaint;

UiResult lf_proc(UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam)
{
    if (message == WM_PAINT) {
        UiCanvas* c = gf_uiBeginPaint(window);
        if (c) {
            gf_uiFillRect(*c, UiRect{0, 0, 200, 100}, UiBrush{gf_rgb(50, 205, 50)});
            gf_uiTextOut(*c, 5, 5, g_label);
            if (auto hook = std::exchange(g_duringPaint, nullptr))
                hook();
            gf_uiEndPaint(window, c);
        }
        return 0;
    }
    if (message != WM_CTLCOLOREDIT && message != WM_CTLCOLORSTATIC)
        g_received.push_back(UiMsg{window, message, wParam, lParam});
    return 0;
}

UiResult lf_editProc(UiHwnd w, unsigned m, UiWParam wp, UiLParam lp)
{
    if (m == WM_CHAR && wp == 13) {
        ++g_enters;
        return 0;
    }
    return gf_uiCallWndProc(g_previous, w, m, wp, lp);
}

void lf_key(Fl_Window* window, int keysym, const char* text)
{
    static char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%s", text);
    Fl::e_keysym = keysym;
    Fl::e_text = buffer;
    Fl::e_length = static_cast<int>(std::strlen(buffer));
    Fl::handle(FL_KEYBOARD, window);
}

TEST(UiFltk, TheRealWidgetsDeliverWhatTheUserDoes)
{
    if (!qlbytest::XvfbServer::available())
        GTEST_SKIP() << "Xvfb is missing";
    qlbytest::TempDir dir;
    qlbytest::XvfbServer x(dir.path());
    ASSERT_FALSE(x.display().empty());
    setenv("DISPLAY", x.display().c_str(), 1);
    gf_uiReset();
    ASSERT_EQ(gf_uiChooseBackend(UiBackend::fltk), UiBackend::fltk);
    ASSERT_TRUE(gf_uiRegisterClass(UiWindowClass{"FltkTest", lf_proc, UiBrush{gf_rgb(0, 0, 0)}}));
    UiHwnd window = gf_uiCreateWindow("FltkTest", "FltkTest", 50, 60, 300, 228);
    ASSERT_TRUE(window);
    UiHwnd edit = gf_uiCreateControl(window, UiControlKind::edit, 10, "", 10, 110, 100, 16);
    UiHwnd check = gf_uiCreateControl(window, UiControlKind::checkbox, 11, "", 120, 110, 12, 12);
    UiHwnd combo = gf_uiCreateControl(window, UiControlKind::combo, 12, "", 140, 110, 50, 100);
    UiHwnd button = gf_uiCreateControl(window, UiControlKind::button, 13, "Go", 200, 110, 60, 20);
    g_previous = gf_uiSubclass(edit, lf_editProc);
    gf_uiComboAdd(combo, "2");
    gf_uiComboAdd(combo, "3");
    gf_uiComboAdd(combo, "4/5");
    ASSERT_TRUE(gf_uiShowWindow(window));
    ASSERT_TRUE(gf_uiUpdateWindow(window));
    // The X server maps the window and asks for its first paint in its own time.
    EXPECT_TRUE(qlbytest::waitFor(
        [] {
            gf_uiPumpPending();
            return gf_uiScreen().paintCount >= 1;
        },
        std::chrono::seconds(20)));
    ASSERT_NE(gf_uiFindText(gf_uiScreen(), "painted"), nullptr);

    // A change invalidated while a paint is under way (as another thread would) is painted after it.
    g_duringPaint = [window] {
        g_label = "changed during the paint";
        gf_uiInvalidateRect(window, nullptr, false);
    };
    gf_uiInvalidateRect(window, nullptr, false);
    EXPECT_TRUE(qlbytest::waitFor(
        [] {
            gf_uiPumpPending();
            return gf_uiFindText(gf_uiScreen(), "changed during the paint") != nullptr;
        },
        std::chrono::seconds(5)));
    EXPECT_FALSE(g_duringPaint);

    UiState& s = gf_uiState();
    auto* win = static_cast<Fl_Window*>(s.window->view);
    auto* input = static_cast<Fl_Input*>(gf_uiModel(edit)->view);
    auto* box = static_cast<Fl_Check_Button*>(gf_uiModel(check)->view);
    auto* choice = static_cast<Fl_Choice*>(gf_uiModel(combo)->view);
    auto* push = static_cast<Fl_Button*>(gf_uiModel(button)->view);
    EXPECT_EQ(choice->size() - 1, 3);
    EXPECT_STREQ(choice->text(2), "4/5");  // a slash is no submenu

    // Keys typed into the focused box edit its text; Enter reaches the box's procedure chain.
    Fl::focus(input);
    lf_key(win, 'a', "a");
    lf_key(win, 'b', "b");
    EXPECT_EQ(gf_uiGetText(edit), "ab");
    lf_key(win, FL_Enter, "\r");
    EXPECT_EQ(g_enters, 1);
    EXPECT_EQ(gf_uiGetText(edit), "ab");
    // Text set by the program shows in the widget.
    gf_uiSetText(edit, "set");
    EXPECT_STREQ(input->value(), "set");

    // A click toggles nothing by itself: the program sets the check mark.
    g_received.clear();
    box->value(1);
    box->do_callback();
    EXPECT_EQ(box->value(), 0);
    EXPECT_FALSE(gf_uiIsChecked(check));
    gf_uiSetCheck(check, true);
    EXPECT_EQ(box->value(), 1);
    choice->value(2);
    choice->do_callback();
    push->do_callback();
    ASSERT_EQ(g_received.size(), 3u);
    EXPECT_EQ(g_received[0].wParam, gf_makeWParam(11, BN_CLICKED));
    EXPECT_EQ(g_received[1].wParam, gf_makeWParam(12, CBN_SELCHANGE));
    EXPECT_EQ(gf_uiComboGetSel(combo), 2);
    EXPECT_EQ(g_received[2].wParam, gf_makeWParam(13, BN_CLICKED));
    gf_uiEnable(button, false);
    EXPECT_FALSE(push->active());

    // The close box arrives as WM_CLOSE.
    win->do_callback();
    UiMsg msg;
    ASSERT_TRUE(gf_uiGetMessage(msg));
    EXPECT_EQ(msg.message, WM_CLOSE);
    UiRect r;
    ASSERT_TRUE(gf_uiGetWindowRect(window, r));
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_TRUE(gf_uiSetTopmost(window, true));

    gf_uiReset();
    fl_close_display();
    unsetenv("DISPLAY");
    gf_uiChooseBackend(UiBackend::headless);
}

}  // namespace
