// The option commands of the options band.
#include "app/commands.h"

#include "app/controllertasks.h"
#include "app/editinput.h"
#include "app/runflags.h"
#include "app/windowsources.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/range.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "liveries/liveryindex.h"
#include "realtraffic/trafficreader.h"
#include "simlink/simlink.h"
#include "traffic/autorange.h"
#include "traffic/merge.h"
#include "traffic/parkingdriver.h"
#include "traffic/tables.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace {

// Turns a WM_COMMAND of the options band into a changed setting and its consequences. The command
// handler tries the buttons, then the check boxes, then the combo boxes. The last two store and
// save the new value first and then call the matching effect function, so an effect can rely on
// the setting being up to date. Effects that walk the traffic tables or clear the livery indexes
// are queued for the controller thread, while messages, repaints and the enabling of controls
// happen directly in the calling thread.
void lf_repaintOptions()
{
    gf_invalidateBand(g_optionsBandRect);
}

// Nav lights of the parked aircraft follow NAV_LIGHTS_WHILE_PARKED (controller thread).
void lf_setParkedNavLights(bool on)
{
    // The event carries the wanted state, 1 for lit and 0 for dark, not a toggle, so repeating it
    // for an aircraft already in that state changes nothing.
    std::uint32_t data = on ? 1 : 0;
    // One lock spans both loops, so neither table can change under the iteration or between the
    // two passes.
    std::lock_guard tables(g_trafficTablesMutex);
    for (const StaticAc& ac : g_staticAcs)
        if (ac.spawnState == SpawnState::active)
            gf_queueClientEvent(ClientEvent{ac.objectid, EVENT_NAV_LIGHTS_SET, data});
    // Live aircraft also move, so being active is not enough here: one that is taxiing or flying
    // keeps its lights as they are.
    for (const LiveAc& ac : g_liveAcs)
        if (ac.spawnState == SpawnState::active && ac.motionState == MotionState::parked)
            gf_queueClientEvent(ClientEvent{ac.objectid, EVENT_NAV_LIGHTS_SET, data});
}

// Runs the consequences of a click, with the new state in on. Settings are told apart by their
// address, so box must be the global object itself; a copy would match no branch.
void lf_checkboxEffect(CheckboxParameter& box, bool on)
{
    // The opposite state clears the message line, so a warning does not outlive the setting it was
    // about. Some settings warn when switched off and others when switched on, hence the !on or on
    // in the calls.
    auto lt_showOrClear = [](bool show, std::string_view text, bool log = false) {
        if (show)
            gf_showMessage(text, log);
        else
            gf_clearMessage();
    };
    if (&box == &LIG_AUTOMATIC) {
        lt_showOrClear(!on, "The liveries defined by your lfolder parameters will be scanned");
    } else if (&box == &LIG_PRIORITIZE) {
        lt_showOrClear(on, "Liveries, for airl+model, in lower lfolders that are already available will be skipped");
    } else if (&box == &COLLISION_LIVE_PARKED_GND) {
        lt_showOrClear(!on, "Be aware, no collision avoidance with live aircraft vs parked static on the ground");
    } else if (&box == &COLLISION_USER_GND) {
        lt_showOrClear(!on, "Be aware, no collision avoidance with user aircraft on the ground");
    } else if (&box == &COLLISION_USER_AIR) {
        lt_showOrClear(!on, "Be aware, no collision avoidance with user aircraft in the air");
    } else if (&box == &INITIAL_LOAD_ONLY) {
        lt_showOrClear(on, "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes");
        lf_repaintOptions();
        if (gf_windowParkFileLoaded())
            gf_parkingOptionChanged(true);
    } else if (&box == &ALWAYS_ON_TOP) {
        lt_showOrClear(on, fmt::format("{}'s window will remain visible", g_shortTitle));
        gf_uiSetTopmost(g_mainWindow.hwndMain.load(), on);
    } else if (&box == &SUPPRESS_STUB) {
        lt_showOrClear(on, "Exclude FSLTL-liveries titles ending with _STUB from scan");
    } else if (&box == &GUID_CHANGES) {
        lt_showOrClear(!on, "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc!");
    } else if (&box == &RT_PARKTRAFFIC_ONLY) {
        gf_applyParkTrafficOnly();
        gf_parkingOptionChanged(true);
        // Set before the reparking is announced, so that the new state is in place by the time the
        // announcement is acted on.
        g_reparkParkTrafficOnly = on;
        lf_announceReparking();
        gf_invalidateBand(g_statsBandRect);
    } else if (&box == &SIM_TIME) {
        gf_applySimTime();
    } else if (&box == &AUTO_RANGE) {
        gf_parkingOptionChanged(true);
        // The two combo boxes exclude each other: a manual range can be picked only while
        // AUTO_RANGE is off, the height only while it is on. lf_enableControlsAfterStartUp sets up
        // the same pairing.
        gf_uiEnable(RANGE.hwnd, !on);
        gf_uiEnable(AR_ABOVE_HEIGHT.hwnd, on);
        if (on) {
            // Remembers the manual choice for the way back. With 40 selected, 40 is kept here and
            // returns when AUTO_RANGE is switched off, whatever RANGE.value holds by then.
            g_manualRange = RANGE.value.load();
            // The automatic range reads the park-airport list of the controller thread.
            gf_queueControllerTask("gf_autoRange", [] { gf_autoRange(); });
        } else {
            int manual = g_manualRange.load();
            RANGE.value = manual;
            // The range in use and the combo box are both brought back to the remembered value;
            // setting RANGE.value alone would do neither.
            gf_setRange(manual);
            RANGE.showValue();
            gf_clearMessage();
        }
    } else if (&box == &SCAN_LIVERIES) {
        // Before the simulator is connected the run can be restarted at once, and the new run does
        // the scan because the setting is already saved. After that the running traffic is left
        // alone and the saved setting waits for the next start.
        if (on && g_simNotYetConnected.load()) {
            gf_queueControllerTask("gf_clearLiveryIndexes", [] {
                gf_clearLiveryIndexes();
                g_liveriesProcessed = false;
            });
            gf_showMessage("Your liveries will be scanned", true);
            gf_requestStop(ExitReason::NewSettings, 2);
        } else if (on) {
            gf_showMessage(fmt::format("Your liveries will be scanned at the next start of {}, recommended after you "
                                       "have add/removed AI aircraft models/liveries",
                                       g_shortTitle),
                           false);
        } else {
            gf_clearMessage();
        }
        lf_repaintOptions();
    } else if (&box == &SCAN_AIRPORTS) {
        // Same choice as for SCAN_LIVERIES, but without indexes to clear first.
        if (on && g_simNotYetConnected.load()) {
            gf_showMessage("Your airports will be scanned", true);
            gf_requestStop(ExitReason::NewSettings, 2);
        } else if (on) {
            gf_showMessage(fmt::format("Your airports will be scanned at the next start of {}, recommended after you "
                                       "have add/removed airports",
                                       g_shortTitle),
                           false);
        } else {
            gf_clearMessage();
        }
        lf_repaintOptions();
    } else if (&box == &AFG_AUTOMATIC) {
        if (!on)
            gf_showMessage("The airports defined by your afolder parameters will be scanned", true);
    } else if (&box == &PARK_SOFT || &box == &PARK_FAKE || &box == &WEEK) {
        lf_announceReparking();
    } else if (&box == &NAV_LIGHTS_WHILE_PARKED) {
        // The state is captured by value because this function has returned by the time the
        // controller thread runs the task.
        gf_queueControllerTask("NAV_LIGHTS_WHILE_PARKED", [on] { lf_setParkedNavLights(on); });
    } else if (&box == &LEARN_SOFT) {
        if (gf_windowParkFileLoaded())
            gf_parkingOptionChanged(true);
    }
    // KEEP_SIM_TIME_PAR, STRAIGHT_PBS_ONLY, LOG, LIGHT_AIRCRAFT, HELICOPTERS, HIGH_PERF_AIRCRAFT:
    // read where they are used.
}

void lf_comboEffect(ChoiceParameter& combo)
{
    if (&combo == &MAX_PARK_SEL) {
        lf_announceReparking(false);
    } else if (&combo == &RANGE) {
        // g_manualRange is not updated here; it is taken from RANGE.value when AUTO_RANGE is
        // switched on and at the end of lf_startUp.
        gf_setRange(RANGE.value);
        gf_parkingOptionChanged(true);
    } else if (&combo == &MAX_LIVE_SEL) {
        // Without a loaded park file the new maximum takes effect directly. With one, the change
        // is reported as a parking option and g_maxLive is not written here.
        if (!gf_windowParkFileLoaded())
            g_maxLive = MAX_LIVE_SEL.value.load();
        else
            gf_parkingOptionChanged(true);
        // The task takes the tables mutex itself, so gf_limitLiveCount runs with it held. It is
        // queued in both cases above.
        gf_queueControllerTask("gf_limitLiveCount", [] {
            std::lock_guard tables(g_trafficTablesMutex);
            gf_limitLiveCount();
        });
    }
}

// In the order the commands ask them.
const std::array<ChoiceParameter*, 7> g_comboboxes{&MATCHING_DEPTH, &MAX_PARK_SEL, &RANGE, &AIRP_RANGE,
                                                   &AR_ABOVE_HEIGHT, &AIRP_HEIGHT, &MAX_LIVE_SEL};

}  // namespace

std::optional<std::pair<int, std::string>> lf_comboSelection(UiHwnd window, unsigned controlId, UiWParam wParam)
{
    // The high word of wParam is the notification and the low word the control id. For control 7 a
    // selection change arrives as 0x00010007, since CBN_SELCHANGE is 1; opening or closing the
    // list gives another high word and is ignored.
    if (gf_hiWord(wParam) != CBN_SELCHANGE || gf_loWord(wParam) != controlId)
        return std::nullopt;
    UiHwnd combo = gf_uiFindControl(window, static_cast<std::uint16_t>(controlId));
    if (!combo)
        return std::nullopt;
    int index = gf_uiComboGetSel(combo);
    // An index of -1 means that no entry is selected.
    if (index == -1)
        return std::nullopt;
    std::optional<std::string> text = gf_uiComboItemText(combo, index);
    if (!text)
        return std::nullopt;
    return std::pair<int, std::string>{index, *text};
}

bool lf_handleButtons(UiHwnd, unsigned controlId)
{
    if (controlId == unblockButton.controlId) {
        // An empty callsign still counts as handled, so the caller neither tries the other
        // controls nor repaints.
        if (BLOCK_CALLSIGN.value.empty())
            gf_showMessage("Nothing to block or unblock...", false);
        else
            lf_unblockCallsign();
        return true;
    }
    if (controlId == rereadButton.controlId) {
        // Only leaves a request behind. Disabling both controls keeps the user from asking again
        // or changing the destination while it is pending.
        g_rereadRequested = true;
        gf_uiEnable(rereadButton.hwnd, false);
        gf_uiEnable(DESTINATION.hwnd, false);
        return true;
    }
    if (controlId == flushStaticButton.controlId) {
        gf_showMessage("All static parked aircraft will be removed ...", false);
        g_flushStaticRequested = true;
        gf_uiEnable(flushStaticButton.hwnd, false);
        return true;
    }
    return false;
}

bool lf_handleCheckboxes(UiHwnd, unsigned controlId)
{
    auto it = std::find_if(g_checkboxParameters.begin(), g_checkboxParameters.end(),
                           [&](const CheckboxParameter* box) { return box->controlId == controlId; });
    if (it == g_checkboxParameters.end())
        return false;
    CheckboxParameter& box = **it;
    // The control does not change its own mark: the current one is read, inverted and written
    // back. An unchecked box therefore gives on = true.
    bool on = !gf_uiIsChecked(box.hwnd);
    gf_uiSetCheck(box.hwnd, on);
    box.value = on;
    // Saved before the effect runs, because an effect may request a stop for new settings and the
    // next run has to find this value stored.
    box.save();
    lf_checkboxEffect(box, on);
    return true;
}

bool lf_handleComboboxes(UiHwnd window, UiWParam wParam)
{
    for (ChoiceParameter* combo : g_comboboxes) {
        std::optional<std::pair<int, std::string>> selection = lf_comboSelection(window, combo->controlId, wParam);
        if (!selection)
            continue;
        auto index = static_cast<std::size_t>(selection->first);
        // An entry beyond the known choices is not applied. The false result makes
        // lf_HandleWMCOMMAND repaint the band and report the command as not handled.
        if (index >= combo->choices.size())
            return false;
        // The limits of the setting win over the list: with a maximum of 100, picking 200 stores
        // 100, and showValue below then displays the stored value, not the picked one.
        combo->value = std::clamp(combo->choices[index], combo->minimum, combo->maximum);
        combo->save();
        combo->showValue();
        lf_comboEffect(*combo);
        return true;
    }
    return false;
}

bool lf_HandleWMCOMMAND(UiHwnd window, UiWParam wParam)
{
    try {
        unsigned id = gf_loWord(wParam);
        // The order matters through short-circuiting: the first handler that returns true ends the
        // search. The combo boxes get the whole wParam because they also need the notification in
        // its high word.
        if (lf_handleButtons(window, id) || lf_handleCheckboxes(window, id) || lf_handleComboboxes(window, wParam))
            return true;
    } catch (const std::exception& e) {
        // An exception must not leave the window procedure, so it is logged and the command then
        // ends like an unhandled one.
        gf_logAlert(fmt::format("{} exception {}", "lf_HandleWMCOMMAND", e.what()));
    }
    lf_repaintOptions();
    return false;
}

// Used both for a click on SIM_TIME and at start-up. While the simulator's time is followed, the
// three shift boxes are disabled; otherwise the shift starts again from zero and they can be
// edited.
void gf_applySimTime()
{
    if (SIM_TIME.value) {
        g_lastSimTime = 0;
        for (const IntEditParameter* box : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
            gf_uiEnable(box->hwnd, false);
    } else {
        // Without a shift in use the traffic is in the right time already: nothing is re-created.
        const bool shifted = g_trafficReader.toffset.load() != 0;
        // shifted was read before these two calls because they reset the offset it depends on. The
        // second argument is true when the offset was already 0, the case in which nothing has to
        // be re-created.
        lf_storeTimeShift(0);
        lf_setTimeShift(0, !shifted);
        g_lastSimTime = g_simUtcSeconds.load();
        for (const IntEditParameter* box : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
            gf_uiEnable(box->hwnd, true);
    }
}
