// The end of a run: closing down, restart countdown and the reset before a restart.
#include "app/exit.h"

#include "app/controllertasks.h"
#include "app/mainloop.h"
#include "app/runflags.h"
#include "app/service.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/range.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/timetexts.h"
#include "liveries/uncreatable.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "scenery/addonscan.h"
#include "scenery/parkairport.h"
#include "simlink/flightplan.h"
#include "simlink/simlink.h"
#include "traffic/parkingdriver.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"
#include "traffic/tick.h"
#include "traffic/userstand.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include <fmt/format.h>

using namespace std::chrono_literals;

namespace {

// The readers end within their request time-outs; a reader that is still running after this is
// reported and keeps the run from restarting.
constexpr std::chrono::milliseconds READER_STOP_TIMEOUT = 60s;

bool lf_restartReason(ExitReason reason)
{
    return reason == ExitReason::NewSettings || reason == ExitReason::SimConnectError || reason == ExitReason::ReaderError;
}

// The closing down runs while the stop is requested, when the message line no longer logs: its
// texts that belong in the log are written there directly.
void lf_showAndLog(const std::string& text)
{
    gf_showMessage(text, false);
    gf_logLine(text);
}

// Sleeps in slices, running the window's queued tasks; false when the window was closed first.
bool lf_sleepUnlessClosed(std::chrono::milliseconds duration)
{
    return gf_sleepRunningTasksUnless(duration, [] { return g_closeRequested.load(); });
}

void lf_stopSimClient()
{
    if (!g_simClientThread.joinable())
        return;
    g_simClientThread.request_stop();
    g_simClientThread.join();
}

void lf_stopReaders()
{
    gf_requestRtReadersStop();
    gf_awaitRtReadersStopped(READER_STOP_TIMEOUT);
    if (!g_weatherReader.GUID.empty())
        g_trafficReader.deauthenticate();
}

// SYSTEM ERROR: the window stays with the error until the user closes it. The run's threads have
// ended, so a new request may replace the stop: an install path typed into the window (NEW
// SETTINGS) restarts the run.
ExitReason lf_waitForUser()
{
    g_stopRequested = false;
    while (!g_closeRequested.load() && g_exitReason.load() == ExitReason::SystemError) {
        gf_runControllerTasks();
        gf_sleepFor(500ms);
    }
    g_stopRequested = true;
    if (g_closeRequested.load())
        lf_showAndLog(fmt::format("User closed {}", g_shortTitle));
    return g_closeRequested.load() ? ExitReason::SystemError : g_exitReason.load();
}

void lf_keepOrZeroTimeShift()
{
    if (!KEEP_SIM_TIME_PAR.value) {
        SIM_TIME.value = false;
        SIM_TIME.save();
        lf_zeroTimeShift();
    } else if (SIM_TIME.value) {
        lf_zeroTimeShift();
    }
}

// Reasons 3, 5 and 6; false when the user closed the window during the countdown or the reset.
bool lf_prepareRestart()
{
    // The error that ended the run stays on the error line through the countdown and the reset.
    const std::string cause = gf_exitCause();
    gf_clearErrorLine();
    gf_clearMessage();
    if (cause.empty()) {
        lf_showAndLog("Prepare for a restart ...");
    } else {
        gf_logLine("Prepare for a restart ...");
        gf_showRestartCause(cause);
    }
    // SCAN_LIVERIES and SCAN_AIRPORTS stay: each scan switches itself off once it has run to its
    // end, and a scan asked for but not yet run (or stopped) is still wanted by the next run.
    lf_restartCountdown();
    gf_runControllerTasks();
    if (g_closeRequested.load())
        return false;
    // The reset clears the close flag; a click during it still ends the program.
    const std::int32_t clicks = g_closeClicks.load();
    lf_resetForRestart();
    if (!cause.empty())
        gf_showRestartCause(cause);
    return g_closeClicks.load() == clicks && !g_closeRequested.load();
}

void lf_closeRun()
{
    gf_runControllerTasks();
    ExitReason reason = g_exitReason.load();
    if (reason == ExitReason::SimConnectError) {
        // Its last dispatches tell whether the simulator was closing (SIM WAS CLOSED instead).
        lf_stopSimClient();
        reason = g_exitReason.load();
    }
    gf_logLine(fmt::format("Exiting: {}", gf_exitReasonText(reason)));
    gf_setManagerReady(false);
    lf_stopSimClient();
    {
        // A user-stand check the simulator link raised at its end (or at a new flight) runs before
        // the park airport is given up.
        std::lock_guard tables(g_trafficTablesMutex);
        gf_followUserStand();
    }
    lf_stopReaders();
    if (reason == ExitReason::SystemError)
        reason = lf_waitForUser();
    {
        std::lock_guard tables(g_trafficTablesMutex);
        if (gf_parkAirportCopy())
            gf_clearStaticParking();
        g_keptLiveries.clear();
    }
    gf_removeFlightPlanFolder();
    DESTINATION.setAndSave(std::string());
    DESTINATION.showValue();  // the next start-up shows no destination of its own
    BLOCK_CALLSIGN.setAndSave(std::string());
    BLOCK_CALLSIGN.showValue();
    g_timeShifted = false;
    lf_keepOrZeroTimeShift();
    {
        std::lock_guard tables(g_trafficTablesMutex);
        g_ghostCallsigns.clear();
    }
    gf_logMatchSummary();
    gf_logUnmatched();
    if (lf_restartReason(reason)) {
        g_restarting = true;
        if (!lf_prepareRestart())
            g_restarting = false;
    } else {
        g_restarting = false;
        if (reason == ExitReason::NewFlight) {
            lf_showAndLog(fmt::format("New flight detected, {} will close, please restart manually ...", g_shortTitle));
            lf_sleepUnlessClosed(10s);
        }
    }
    if (g_restarting.load())
        gf_postRestart();
    else
        gf_postEnd();
}

}  // namespace

void lf_zeroTimeShift()
{
    for (IntEditParameter* p : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS}) {
        p->value = std::clamp(0, p->minimum, p->maximum);
        p->save();
    }
}

void lf_restartCountdown()
{
    const std::int32_t n = g_restartCountdown.load();
    if (n <= 0)
        return;
    gf_logLine(fmt::format("Restarting after {} seconds\n\n\n\n\n", n));
    const std::string cause = gf_exitCause();
    for (std::int32_t i = n; i >= 1; --i) {
        const std::string text = fmt::format("Restarting after {} second{}", i, gf_pluralSuffix(i));
        if (cause.empty())
            gf_showMessage(text, false);
        else
            gf_showRestartCause(fmt::format("{} - {}", cause, text));
        if (!lf_sleepUnlessClosed(1s))
            return;
    }
}

void lf_resetForRestart()
{
    gf_resetRtReaders();
    gf_resetSimLink();
    gf_resetTrafficManager();

    MainWindow& w = g_mainWindow;
    gf_clearErrorLine();
    gf_clearMessage();
    for (SharedText* text : {&w.g_windowParkQuality, &w.g_windowUserStand, &w.g_windowParkAirportName,
                             &w.g_windowParkPublisher, &w.g_windowSimName, &w.g_rtAccountText, &w.g_windowUserAcTitle})
        *text = std::string();
    w.g_windowMessageClock = 0;
    w.g_windowRtLampBlank = true;
    w.g_rtAuthenticated = false;
    w.g_windowParkFileRead = false;
    w.g_simConnected = false;
    w.g_windowFlightRunning = false;
    w.g_windowUserSpanKnown = true;
    w.g_windowParkHandmade = false;
    w.g_windowParkLearned = false;
    w.g_windowTimeShiftAvailable = true;
    w.g_windowQnh = 0;
    w.g_parkBudget = 0;
    g_parkBudget = 0;
    w.g_staticParkedHours = -1.0f;
    w.g_liveParkedHours = -1.0f;
    w.g_windowSoftOnly = false;
    w.g_windowUpdateCount = 0;
    w.g_liveActiveCount = 0;
    w.g_liveParkedCount = 0;
    w.g_staticCount = 0;
    w.g_windowStandCount = 0;
    w.g_trafficLamp = LAMP_STOPPED;
    w.g_weatherLamp = LAMP_STOPPED;

    gf_resetStopState();
    g_simSecondTick = false;
    gf_setUserAcSnapshot(UserAcData{});
    g_notRunningLogged = false;
    g_rtProfessional = false;
    g_reparkRequested = false;
    g_secondCount = 0;
    g_reparkPhase = false;
    g_blockRequested = false;
    g_unmatchedReportDue = false;
    g_simNotYetConnected = true;
    g_stockAirportsPath.clear();
    {
        std::lock_guard lock(g_simConnectMutex);
        g_userHalfSpan.reset();
    }
    gf_setRange(RANGE.value);
    for (const UiRect* band : {&g_titleBandRect, &g_statusBandRect, &g_optionsBandRect, &g_statsBandRect, &g_messageBandRect})
        gf_invalidateBand(*band);
}

void lf_closingDown()
{
    try {
        lf_closeRun();
    } catch (const std::exception& e) {
        lf_showAndLog(fmt::format("{} exception {}", "lf_closingDown", e.what()));
        gf_postEnd();
    }
}
