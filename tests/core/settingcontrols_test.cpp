// Settings shown in their controls of the (headless) main window.
#include "common/logcapture.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "platform/ui/uidriver.h"

#include <gtest/gtest.h>

namespace {

// Creates setting controls on a headless window and reads them back through the UI layer, so no
// desktop is needed. The fixture registers a window class whose procedure counts WM_PAINT in
// g_paints, publishes the window as the main window and clears the count once the first paints are
// done. The tests then change a parameter's value, call its show method and compare the control's
// text, check mark or selection, and the number of repaints.
int g_paints = 0;

UiResult lf_proc(UiHwnd w, unsigned m, UiWParam wp, UiLParam lp)
{
    if (m == WM_PAINT)
        ++g_paints;
    return gf_uiDefWindowProc(w, m, wp, lp);
}
UiResult lf_editProc(UiHwnd w, unsigned m, UiWParam wp, UiLParam lp) { return gf_uiDefWindowProc(w, m, wp, lp); }

class SettingControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        gf_uiReset();
        gf_uiChooseBackend(UiBackend::headless);
        ASSERT_TRUE(gf_uiRegisterClass(UiWindowClass{"SettingsTest", lf_proc, UiBrush{gf_rgb(0, 0, 0)}}));
        window = gf_uiCreateWindow("SettingsTest", "Test", 0, 0, 880, 516);
        ASSERT_TRUE(window);
        g_mainWindow.hwndMain.store(window);
        gf_uiShowWindow(window);
        // Paints caused by creating and showing the window are handled here, before the count is
        // cleared, so repaints() reports only what the test itself triggers.
        gf_uiPumpPending();
        g_paints = 0;
    }
    void TearDown() override
    {
        // g_mainWindow outlives the fixture, so the handle is withdrawn before the reset and no
        // later test finds a stale window.
        g_mainWindow.hwndMain.store(UiHwnd{});
        gf_uiReset();
    }
    // Paints of the window since the set-up (a shown value invalidates the options band).
    int repaints()
    {
        gf_uiPumpPending();
        return g_paints;
    }
    UiHwnd window;
};

TEST_F(SettingControls, CreatedControlsShowTheirValues)
{
    UiCreateData creation;
    CheckboxParameter box("TEST_BOX", true, 40001, 147);
    box.createCheckbox(window, &creation, 100);
    ASSERT_TRUE(box.hwnd);
    EXPECT_EQ(gf_uiControl(40001), box.hwnd);
    EXPECT_TRUE(gf_uiIsChecked(box.hwnd)) << "checked before any load";
    EXPECT_TRUE(gf_uiIsEnabled(box.hwnd));
    box.value = false;
    box.showCheck();
    EXPECT_FALSE(gf_uiIsChecked(box.hwnd));

    IntEditParameter edit("TEST_EDIT", 30, 0, 100, 40002, 371);
    edit.createEdit(window, &creation, 10, 34, lf_editProc);
    EXPECT_FALSE(gf_uiIsEnabled(edit.hwnd)) << "edit boxes start disabled";
    EXPECT_NE(edit.previousWndProc, nullptr);
    edit.enable();
    EXPECT_TRUE(gf_uiIsEnabled(edit.hwnd));
    edit.value = 42;
    edit.showValue();
    EXPECT_EQ(gf_uiGetText(edit.hwnd), "42");
    // Nothing was pumped since SetUp, so all values shown so far end up in a single paint.
    EXPECT_EQ(repaints(), 1);

    FloatEditParameter hours("TEST_HOURS", 24.0f, 0.5f, 24.0f, 40003, 371);
    hours.createEdit(window, &creation, 50, 34, lf_editProc);
    hours.value = 0.5f;
    hours.showValue();
    EXPECT_EQ(gf_uiGetText(hours.hwnd), "0.5");

    ParameterButton button("Re-read", 40004, 341);
    button.createButton(window, &creation, 758, 90);
    EXPECT_EQ(gf_uiGetText(button.hwnd), "Re-read");
    EXPECT_FALSE(gf_uiIsEnabled(button.hwnd));
}

TEST_F(SettingControls, ComboSelectsOnlyAChoiceAndMissingControlsAreLogged)
{
    ChoiceParameter range("TEST_RANGE", 40, {2, 10, 40, 100}, 40010, 231);
    range.fillCombobox();  // no control yet: nothing happens
    range.hwnd = gf_uiCreateControl(window, UiControlKind::combo, 40010, "", 0, 231, 50, 200);
    range.fillCombobox();
    EXPECT_EQ(gf_uiComboCount(range.hwnd), 4);
    EXPECT_EQ(gf_uiComboItemText(range.hwnd, 3), "100");
    EXPECT_EQ(gf_uiComboGetSel(range.hwnd), 2);
    // 7 is not among the choices, so the selection at index 2 has to be cleared instead of staying
    // on 40.
    range.value = 7;
    range.fillCombobox();
    EXPECT_EQ(gf_uiComboGetSel(range.hwnd), -1);

    qlbytest::LogCapture log;
    // No control is created for ID 40011, so the lookup fails, is logged and leaves the window
    // without a repaint.
    StringEditParameter missing("TEST_TEXT", "", 40011, 259);
    missing.value = std::string("EDDF");
    gf_showStringParameter(missing);
    EXPECT_EQ(log.body(), std::vector<std::string>{"GetDlgItem failed for ID 40011"});
    EXPECT_EQ(repaints(), 0);
}

}  // namespace
