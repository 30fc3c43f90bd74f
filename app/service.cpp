// The service start of a run: simulator link, simulator wait, login, readers, first traffic.
#include "app/service.h"

#include "app/controller.h"
#include "app/editinput.h"
#include "app/mainloop.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/range.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/timetexts.h"
#include "liveries/liveryindex.h"
#include "platform/simconnect/simconnect.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "simlink/simlink.h"
#include "traffic/autorange.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>

#include <gsl/gsl>

using namespace std::chrono_literals;

// Brings a run from nothing to its main loop, on the controller thread. lf_runService starts the
// simulator link, waits for the flight and the user aircraft, logs in, and then starts the weather
// reader and after it the traffic reader. The waits poll shared state in short sleeps and break
// off once lf_stopSeen reports a stop. Some of them are only a grace period, after which the start
// goes on without the data; a traffic reader that does not receive requests the end of the run
// instead.
std::jthread g_simClientThread;

namespace {

void lf_startSimClientThread()
{
    // The old thread is joined first because the assignment below constructs the new thread before
    // it replaces the old one, so both would run side by side for a while.
    if (g_simClientThread.joinable()) {
        g_simClientThread.request_stop();
        g_simClientThread.join();
    }
    g_simClientThread = std::jthread(lf_simClientThread);
}

// Request 108: the user aircraft's on-ground flag once per simulator second.
void lf_requestUserOnGround()
{
    bool failed;
    {
        // The lock covers only the handle test and the call; it is released before the failure is
        // logged. A null handle counts as a failed request.
        std::lock_guard lock(g_simConnectMutex);
        failed = !g_hSimConnect || FAILED(SimConnect_RequestDataOnSimObject(g_hSimConnect, REQUEST_USER_ON_GROUND,
                                                                             DEFINE_USER_ON_GROUND, SIM_OBJECT_ID_USER,
                                                                             SIM_PERIOD_SECOND));
    }
    if (failed) {
        gf_logAlert("SimConnect request ac gnd/air fails");
        gf_simConnectRequestError();
    }
}

bool lf_userPositionKnown()
{
    const UserAcData& user = g_userAcSnapshot;
    return gf_positionKnown(user.latitude, user.longitude);
}

void lf_waitForLogin()
{
    // Ten rounds of 300 ms, about 3 s at most. Without a GUID by then the start simply goes on.
    for (int i = 0; i < 10 && g_weatherReader.GUID.empty() && !lf_stopSeen(); ++i)
        lf_controllerSleep(300ms);
}

void lf_waitForFirstQnh()
{
    // A QNH of 0 means that none has arrived yet; after about 3 s the start goes on without it.
    // lf_finishReread gets a turn in each round because the main loop is not running yet.
    for (int i = 0; i < 10 && g_mainWindow.g_windowQnh.load() == 0 && !lf_stopSeen(); ++i) {
        lf_controllerSleep(300ms);
        lf_finishReread();
    }
}

}  // namespace

void gf_enableTimeShiftControls(bool professional)
{
    for (const ParameterControl* control : std::initializer_list<const ParameterControl*>{
             &TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS, &SIM_TIME, &KEEP_SIM_TIME_PAR})
        gf_uiEnable(control->hwnd, professional);
    // Only the loss of the time shift is recorded here. For a professional account the flag keeps
    // its value.
    if (!professional) {
        g_mainWindow.g_windowTimeShiftAvailable = false;
        gf_invalidateBand(g_statusBandRect);
    }
    // The time-shift labels of the options band are painted by the account type.
    gf_invalidateBand(g_optionsBandRect);
}

bool lf_waitForSimulator()
{
    // Both conditions must hold in the same round: a running flight does not count while the link
    // reports an error.
    while (!(g_flightRunning.load() && !g_simConnectError.load()) && !lf_stopSeen())
        lf_controllerSleep(100ms);
    if (lf_stopSeen())
        return false;
    lf_requestUserOnGround();
    // Each round fetches the user aircraft's data anew, as the position test reads the snapshot
    // and would otherwise keep seeing the old one.
    while (!(g_userOnGroundKnown.load() && lf_userPositionKnown()) && !lf_stopSeen()) {
        gf_setUserAcSnapshot(gf_requestUserAcData());
        lf_controllerSleep(500ms);
    }
    if (lf_stopSeen())
        return false;
    gf_requestUserAcTitleModel();
    return true;
}

void lf_waitForReceiving()
{
    if (g_trafficReader.receiving.load())
        return;
    const SteadyTime t0 = gf_steadyNow();
    while (!lf_stopSeen()) {
        lf_controllerSleep(100ms);
        // Measured on the steady clock, so a change of the system time neither shortens nor
        // stretches the 10 seconds.
        if (gf_steadyNow() - t0 > 10s) {
            gf_logLine("TrafficReader receiving timed out after 10 seconds?");
            gf_requestStop(ExitReason::ReaderError, 15, "No traffic from the RT server within 10 seconds");
            return;
        }
        if (g_trafficReader.receiving.load())
            return;
    }
}

void lf_waitForFirstTraffic()
{
    // The time is rounded to whole seconds and 0 means no data: 0.4 still counts as none, 0.5 as
    // data. gsl::narrow throws if the value does not fit the integer.
    auto lt_noData = [] { return gsl::narrow<std::int64_t>(std::round(g_trafficReader.lastDataTime.load())) == 0; };
    for (int i = 0; i < 150 && lt_noData() && !lf_stopSeen(); ++i)
        lf_controllerSleep(100ms);
    // An empty region is no error: it is only logged and the run continues.
    if (lt_noData() && !lf_stopSeen())
        gf_logLine("No traffic in this region?");
}

void lf_runService()
{
    MainWindow& w = g_mainWindow;
    // The lamps' state may be left from an earlier run, so both are cleared before the new link
    // and login.
    w.g_rtAuthenticated = false;
    gf_invalidateBand(g_statusBandRect);
    w.g_simConnected = false;
    gf_invalidateBand(g_statusBandRect);

    gf_initTrafficManager();
    gf_reserveLiveryIndexes();
    gf_initSimLink(P3D_VERSION.value);
    gf_invalidateBand(g_statusBandRect);
    lf_startSimClientThread();

    if (!lf_waitForSimulator())
        return;
    // This has to follow the wait for the simulator, which ensures a known user position. The
    // range box is locked while the range is automatic.
    if (AUTO_RANGE.value) {
        gf_autoRange();
        gf_uiEnable(RANGE.hwnd, false);
    }
    if (lf_stopSeen())
        return;
    w.g_windowRtLampBlank = false;
    gf_invalidateBand(g_statusBandRect);
    if (lf_stopSeen())
        return;

    gf_setManagerReady(false);
    gf_updateTrafficBox();
    gf_authenticater();
    w.g_trafficLamp = LAMP_WAITING;
    gf_invalidateBand(g_statusBandRect);
    w.g_weatherLamp = LAMP_WAITING;
    gf_invalidateBand(g_statusBandRect);

    // Only a login that answered says what the account is: a failed one leaves the time shift,
    // its controls and KEEP_SIM_TIME_PAR as they are (the run ends anyway).
    const bool authenticated = w.g_rtAuthenticated.load();
    const bool professional = g_rtProfessional.load();
    if (authenticated)
        gf_enableTimeShiftControls(professional);
    // An account without time shift goes back to a shift of 0. KEEP_SIM_TIME_PAR is switched off
    // in the saved setting and in its check box too, so that it does not return at the next start.
    if (authenticated && !professional) {
        lf_setTimeShift(0, true);
        if (KEEP_SIM_TIME_PAR.value) {
            KEEP_SIM_TIME_PAR.value = false;
            KEEP_SIM_TIME_PAR.save();
            KEEP_SIM_TIME_PAR.showCheck();
        }
        w.g_windowTimeShiftAvailable = false;
        gf_invalidateBand(g_statusBandRect);
    }

    lf_waitForLogin();
    gf_startWeatherReaderThread();
    lf_waitForFirstQnh();
    gf_startTrafficReaderThread();
    lf_controllerSleep(300ms);
    {
        const UserAcData user = g_userAcSnapshot;
        g_trafficReader.ownPosition.set(Lalo{user.latitude, user.longitude});
    }
    // This wait and lf_waitForReceiving add up: with neither data nor reception, about 15 s and
    // then 10 s pass before the reader error.
    lf_waitForFirstTraffic();
    g_dayHalfHourNow.exchange(gf_weekSlotNow());
    lf_waitForReceiving();
    lf_mainLoop();
}
