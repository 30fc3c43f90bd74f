// Creation of the option controls and the Enter key of their edit boxes.
#include "app/controls.h"

#include "app/editinput.h"
#include "app/windowsources.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/settingchanges.h"

namespace {

// Creates the option controls and gives the edit boxes their Enter key. Each edit box gets a
// window procedure that acts on Enter alone and hands other messages to the procedure that was
// there before, so typing and painting work as usual. On Enter the old message is cleared, the
// text is processed for that setting, and the follow-up depends on which setting it is.
constexpr UiWParam ENTER = 13;

bool lf_isEnter(unsigned message, UiWParam wParam)
{
    // WM_CHAR delivers the translated character, so 13 is the carriage return. The same number in
    // other messages means something else, which is why both parts are tested.
    return message == WM_CHAR && wParam == ENTER;
}

// One procedure entry per edit box, each calling the common procedure with its own setting.
template <IntEditParameter* Setting>
UiResult lf_intEntry(UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam)
{
    // A window procedure has no parameter for a setting. The template argument gives each box a
    // function of its own, with the setting fixed at compile time.
    return lf_intEditProc(*Setting, window, message, wParam, lParam);
}

template <StringEditParameter* Setting>
UiResult lf_stringEntry(UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam)
{
    return lf_stringEditProc(*Setting, window, message, wParam, lParam);
}

}  // namespace

UiResult lf_intEditProc(IntEditParameter& setting, UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam)
{
    if (!lf_isEnter(message, wParam))
        return gf_uiCallWndProc(setting.previousWndProc, window, message, wParam, lParam);
    gf_clearMessage();
    if (&setting == &parking_percentage) {
        // The input is processed first, so a new percentage is accepted even without a park file;
        // only the change flag depends on one.
        if (lf_processTbInt(setting) && gf_windowParkFileLoaded())
            g_learnedParamsChanged = true;
    } else if (lf_processTbInt(setting)) {
        // The shift is rebuilt from all three boxes whichever was edited: 0 days, 2 hours and 15
        // minutes give 135 minutes.
        lf_setTimeShift(TIME_SHIFT_DAYS.value * 1440 + TIME_SHIFT_HOURS.value * 60 + TIME_SHIFT_MINS.value, false);
    }
    // Enter ends here and does not reach the edit control, which has no use for it in a single
    // line.
    return 0;
}

UiResult lf_stringEditProc(StringEditParameter& setting, UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam)
{
    if (!lf_isEnter(message, wParam))
        return gf_uiCallWndProc(setting.previousWndProc, window, message, wParam, lParam);
    gf_clearMessage();
    if (&setting == &BLOCK_CALLSIGN)
        lf_enterBlockCallsign();
    else if (&setting == &DESTINATION)
        lf_enterDestination();
    else if (&setting == &ALL_INSTALL_PATH)
        lf_enterInstallPath(lf_getTextFromId(ALL_INSTALL_PATH.controlId));
    return 0;
}

UiResult lf_maxFitEditProc(UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam)
{
    if (!lf_isEnter(message, wParam))
        return gf_uiCallWndProc(MAX_FIT_FL.previousWndProc, window, message, wParam, lParam);
    gf_clearMessage();
    // The reverse order of the percentage box: without a loaded park file the typed text is not
    // processed at all.
    if (gf_windowParkFileLoaded() && lf_processTbFloat(MAX_FIT_FL))
        lf_announceReparking();
    return 0;
}

void lf_createCombobox(ChoiceParameter& setting, UiHwnd window, int x, int width, int height)
{
    // The control sits 5 units above its row, so a row at 100 gives y = 95. The height of a
    // Windows combo box includes its opened list, which is why the callers pass values far larger
    // than one line.
    setting.hwnd = gf_uiCreateControl(window, UiControlKind::combo, setting.controlId, "", x, setting.rowY - 5, width, height);
}

// Has to run before the start-up enables or fills the controls, since those steps work on the
// handles made here. The numbers passed are the horizontal position and, for edit boxes, buttons
// and combo boxes, the width; the row is not passed, so equal positions such as 217 or 748 form a
// column.
void lf_createControls(UiHwnd window, const UiCreateData* cs)
{
    ALL_INSTALL_PATH.createEdit(window, cs, 111, 1200, lf_stringEntry<&ALL_INSTALL_PATH>);
    SCAN_LIVERIES.createCheckbox(window, cs, 5);
    LIG_AUTOMATIC.createCheckbox(window, cs, 217);
    LIG_PRIORITIZE.createCheckbox(window, cs, 450);
    SUPPRESS_STUB.createCheckbox(window, cs, 536);
    LOG.createCheckbox(window, cs, 652);
    ALWAYS_ON_TOP.createCheckbox(window, cs, 748);
    SCAN_AIRPORTS.createCheckbox(window, cs, 5);
    AFG_AUTOMATIC.createCheckbox(window, cs, 217);
    NAV_LIGHTS_WHILE_PARKED.createCheckbox(window, cs, 652);
    LEARN_SOFT.createCheckbox(window, cs, 748);
    lf_createCombobox(MATCHING_DEPTH, window, 217, 40, 120);
    LIGHT_AIRCRAFT.createCheckbox(window, cs, 323);
    HELICOPTERS.createCheckbox(window, cs, 430);
    HIGH_PERF_AIRCRAFT.createCheckbox(window, cs, 536);
    GUID_CHANGES.createCheckbox(window, cs, 748);
    lf_createCombobox(RANGE, window, 217, 50, 200);
    AUTO_RANGE.createCheckbox(window, cs, 323);
    lf_createCombobox(AR_ABOVE_HEIGHT, window, 455, 70, 230);
    TIME_SHIFT_DAYS.createEdit(window, cs, 748, 30, lf_intEntry<&TIME_SHIFT_DAYS>);
    COLLISION_USER_GND.createCheckbox(window, cs, 217);
    COLLISION_USER_AIR.createCheckbox(window, cs, 323);
    COLLISION_LIVE_PARKED_GND.createCheckbox(window, cs, 430);
    SIM_TIME.createCheckbox(window, cs, 652);
    TIME_SHIFT_HOURS.createEdit(window, cs, 748, 30, lf_intEntry<&TIME_SHIFT_HOURS>);
    BLOCK_CALLSIGN.createEdit(window, cs, 217, 100, lf_stringEntry<&BLOCK_CALLSIGN>);
    unblockButton.createButton(window, cs, 323, 70);
    KEEP_SIM_TIME_PAR.createCheckbox(window, cs, 652);
    TIME_SHIFT_MINS.createEdit(window, cs, 748, 30, lf_intEntry<&TIME_SHIFT_MINS>);
    lf_createCombobox(MAX_PARK_SEL, window, 323, 55, 144);
    lf_createCombobox(MAX_LIVE_SEL, window, 536, 55, 144);
    DESTINATION.createEdit(window, cs, 217, 50, lf_stringEntry<&DESTINATION>);
    lf_createCombobox(AIRP_RANGE, window, 353, 45, 144);
    lf_createCombobox(AIRP_HEIGHT, window, 566, 70, 230);
    STRAIGHT_PBS_ONLY.createCheckbox(window, cs, 652);
    PARK_FAKE.createCheckbox(window, cs, 5);
    WEEK.createCheckbox(window, cs, 71);
    PARK_SOFT.createCheckbox(window, cs, 151);
    parking_percentage.createEdit(window, cs, 323, 34, lf_intEntry<&parking_percentage>);
    INITIAL_LOAD_ONLY.createCheckbox(window, cs, 430);
    // MAX_FIT_FL has a procedure of its own because it is a floating-point setting and fits
    // neither the integer nor the string entry.
    MAX_FIT_FL.createEdit(window, cs, 566, 34, lf_maxFitEditProc);
    RT_PARKTRAFFIC_ONLY.createCheckbox(window, cs, 642);
    rereadButton.createButton(window, cs, 758, 90);
    flushStaticButton.createButton(window, cs, 758, 90);
    // Asks for one repaint of the whole band, background included, after the last control exists.
    gf_uiInvalidateRect(window, &g_optionsBandRect, true);
}
