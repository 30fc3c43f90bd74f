// The end of a run: the sequence of every exit reason, the countdown, the reset before a restart,
// and the stop requests of the readers and the simulator link.
#include "app/controllerfixture.h"
#include "app/exit.h"
#include "app/runflags.h"
#include "common/manualclock.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/parameters.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "realtraffic/trafficreader.h"
#include "simlink/simlink.h"
#include "traffic/tables.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using qlbytest::ManualClock;

namespace {

// Shared global state (stop flags, window values, tables, message line) is put into a known
// condition, a stop is requested, and lf_closingDown takes the run to its end; the tests then
// check the flags, the log and the elapsed time. Where the closing must be watched or interrupted,
// it runs on a second thread. A ManualClock in its default mode lets the closing's sleeps move the
// time by themselves, while in manual mode the time stands still until the test calls advance().
class ExitTest : public qlbytest::ControllerTest {
protected:
    // The base set-up runs first, then both flags take the values of a run in progress. Starting
    // with g_controllerRunning at true makes the two predicates below prove that the closing
    // itself ended the run.
    void SetUp() override
    {
        ControllerTest::SetUp();
        g_controllerRunning = true;
        g_restartPending = false;
    }
    // The window-side view of how the run ended.
    static bool restartPosted() { return g_restartPending.load() && !g_controllerRunning.load(); }
    // Differs from restartPosted() only in g_restartPending; while the run goes on, both are
    // false.
    static bool endPosted() { return !g_restartPending.load() && !g_controllerRunning.load(); }
    // A fresh run for the next case of a table.
    void fresh()
    {
        // The framework calls SetUp before the test body and TearDown after it, so this order
        // keeps the pairs balanced.
        TearDown();
        SetUp();
    }
};

// Separates what a restart must carry over (the two pending scans) from what it must reset. Nobody
// advances the clock here, so the whole countdown passes within the call.
TEST_F(ExitTest, RestartReasonsCountDownResetAndRestart)
{
    struct Case {
        ExitReason reason;
        int countdown;
        const char* text;
    } cases[] = {
        {ExitReason::NewSettings, 3, "NEW SETTINGS"},
        {ExitReason::SimConnectError, 9, "SIMCONNECT ERROR"},
        {ExitReason::ReaderError, 15, "READER ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fresh();
        ManualClock clock;
        // Scans asked for while the run was connected: the next run performs them.
        SCAN_LIVERIES.value = true;
        SCAN_LIVERIES.save();
        SCAN_AIRPORTS.value = true;
        SCAN_AIRPORTS.save();
        // These values differ from their start state on purpose; a value left at its default would
        // pass the reset checks without any reset.
        g_mainWindow.g_windowQnh = 1013;
        g_mainWindow.g_simConnected = true;
        g_mainWindow.g_trafficLamp = LAMP_RECEIVING;
        g_mainWindow.g_windowSimName = std::string("Lockheed Martin Prepar3D v5 (5.3.17.28160)");
        g_secondCount = 600;
        g_liveAcs.emplace_back();
        gf_showError("an old error");
        ASSERT_TRUE(gf_requestStop(c.reason, c.countdown));
        const SteadyTime t0 = clock.steadyNow();

        lf_closingDown();

        const std::string log = this->log();
        EXPECT_NE(log.find(fmt::format("Exiting: {}\n", c.text)), std::string::npos);
        EXPECT_NE(log.find("Prepare for a restart ...\n"), std::string::npos);
        EXPECT_NE(log.find(fmt::format("Restarting after {} seconds\n\n\n\n\n\n", c.countdown)), std::string::npos);
        // Exact equality also means that nothing but the countdown sleeps on this clock: 9 for
        // SimConnectError is 9 seconds for the whole sequence.
        EXPECT_EQ(clock.steadyNow() - t0, std::chrono::seconds(c.countdown));
        EXPECT_TRUE(restartPosted());
        EXPECT_TRUE(g_restarting.load());
        EXPECT_TRUE(SCAN_LIVERIES.value);
        EXPECT_TRUE(SCAN_AIRPORTS.value);
        // The reset: stop state, window values and the tables are back at their start.
        EXPECT_FALSE(g_stopRequested.load());
        EXPECT_EQ(g_exitReason.load(), ExitReason::NotYetSet);
        EXPECT_EQ(errorText(), "");
        EXPECT_EQ(g_mainWindow.g_windowQnh.load(), 0);
        EXPECT_FALSE(g_mainWindow.g_simConnected.load());
        EXPECT_EQ(g_mainWindow.g_trafficLamp.load(), LAMP_STOPPED);
        EXPECT_TRUE(g_mainWindow.g_windowSimName.empty());
        EXPECT_EQ(g_secondCount.load(), 0);
        EXPECT_TRUE(g_liveAcs.empty());
        // Loading overwrites the values in memory, so the two checks after it fail if the closing
        // had stored the scans as off.
        gf_loadParameters();
        EXPECT_TRUE(SCAN_LIVERIES.value) << "saved off";
        EXPECT_TRUE(SCAN_AIRPORTS.value) << "saved off";
    }
}

// Neither reason takes the restart branch: no restart notice, no pending restart, and a clock that
// has not moved at all.
TEST_F(ExitTest, OtherReasonsEndTheProgramWithoutCountdown)
{
    for (ExitReason reason : {ExitReason::SimWasClosed, ExitReason::UserClosedSim}) {
        SCOPED_TRACE(std::string(gf_exitReasonText(reason)));
        fresh();
        ManualClock clock;
        const SteadyTime t0 = clock.steadyNow();
        gf_requestStop(reason, 0);
        lf_closingDown();
        EXPECT_NE(log().find(fmt::format("Exiting: {}\n", gf_exitReasonText(reason))), std::string::npos);
        EXPECT_EQ(log().find("Prepare for a restart"), std::string::npos);
        EXPECT_EQ(clock.steadyNow(), t0);
        EXPECT_TRUE(endPosted());
        EXPECT_FALSE(g_restarting.load());
    }
}

TEST_F(ExitTest, NewFlightShowsItsNoticeForTenSecondsThenEnds)
{
    ManualClock clock;
    const SteadyTime t0 = clock.steadyNow();
    // The countdown of 30 passed here has no effect: the notice stands for exactly 10 seconds and
    // no restart follows.
    gf_requestStop(ExitReason::NewFlight, 30);
    lf_closingDown();
    const std::string notice = "New flight detected, QLBY_P3D will close, please restart manually ...";
    EXPECT_EQ(logLineCount(notice), 1);
    EXPECT_EQ(messageText(), notice);
    EXPECT_EQ(clock.steadyNow() - t0, 10s);
    EXPECT_TRUE(endPosted());
}

// The closing blocks until somebody closes the program, so it needs its own thread. Without a
// ManualClock the wait runs in real time.
TEST_F(ExitTest, SystemErrorWaitsForTheUserToClose)
{
    g_exitReason = ExitReason::SystemError;  // as the controller's user-error handler leaves it
    gf_showError("151: No P3D install path detected, type full Install Path above, and press Enter");
    std::thread closing(lf_closingDown);
    // Gives the closing thread time to reach its wait; a run that ended at once would have cleared
    // g_controllerRunning by now.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(g_controllerRunning.load()) << "the run ended without waiting for the user";
    gf_requestClose();
    closing.join();
    EXPECT_EQ(logLineCount("User closed QLBY_P3D"), 1);
    EXPECT_TRUE(endPosted());
    // The user's close ends the wait but does not overwrite the reason.
    EXPECT_EQ(g_exitReason.load(), ExitReason::SystemError);
}

TEST_F(ExitTest, SystemErrorWaitEndsOnNewSettings)
{
    // An install path typed while the error is shown restarts the run, also after an error that
    // had already stopped the run.
    ManualClock clock;
    gf_requestStop(ExitReason::SystemError, 0);
    std::thread closing(lf_closingDown);
    // The closing starts with the stop flag still set and has to clear it before it can wait for a
    // new request. Asking for NewSettings earlier would meet the rule that the first reason stays.
    ASSERT_TRUE(waitFor([] { return !g_stopRequested.load(); }));
    EXPECT_TRUE(gf_requestStop(ExitReason::NewSettings, 3));
    closing.join();
    EXPECT_EQ(log().find("User closed"), std::string::npos);
    EXPECT_NE(log().find("Restarting after 3 seconds"), std::string::npos);
    EXPECT_TRUE(restartPosted());
}

TEST_F(ExitTest, CountdownShowsEverySecondDownToOne)
{
    ManualClock clock(ManualClock::Mode::manual);
    gf_requestStop(ExitReason::NewSettings, 2);
    std::thread closing(lf_closingDown);
    for (const char* expected : {"Restarting after 2 seconds", "Restarting after 1 second"}) {
        // Text and sleeper are awaited together: an advance made after the text appears but before
        // the sleep begins could be lost, and the closing would then sleep on.
        EXPECT_TRUE(waitFor([&] { return messageText() == expected && clock.sleepers() == 1; })) << expected;
        clock.advance(1s);
    }
    // Returns only if no further sleep follows the text for one second, since nobody moves the
    // clock any more.
    closing.join();
    EXPECT_TRUE(restartPosted());
}

// A cause given with the stop request moves the countdown from the message line to the error line.
// It outlives the reset there, but gives way to the next message, unlike an error set by
// gf_showError.
TEST_F(ExitTest, TheErrorThatEndedTheRunStaysUntilAMessageReplacesIt)
{
    const std::string cause = "Authentication at the RT server failed: Couldn't connect to server";
    ManualClock clock(ManualClock::Mode::manual);
    gf_showMessage("Waiting for authentication at RT server ...", true);
    ASSERT_TRUE(gf_requestStop(ExitReason::ReaderError, 3, cause));
    std::thread closing(lf_closingDown);
    for (const char* left : {"3 seconds", "2 seconds", "1 second"}) {
        const std::string expected = fmt::format("{} - Restarting after {}", cause, left);
        EXPECT_TRUE(waitFor([&] { return errorText() == expected && clock.sleepers() == 1; })) << expected;
        // The waiting message shown before the stop must be gone, or two lines would compete.
        EXPECT_EQ(messageText(), "");
        clock.advance(1s);
    }
    closing.join();
    EXPECT_TRUE(restartPosted());
    // Through the reset, into the next run's start.
    EXPECT_EQ(errorText(), cause);
    EXPECT_EQ(logLineCount("Prepare for a restart ..."), 1);
    EXPECT_EQ(log().find(fmt::format("Error {}", cause)), std::string::npos) << "logged once, where it happened";
    // Clearing the message line is not the same as showing a message: the cause stays until a new
    // text arrives.
    gf_clearMessage();
    EXPECT_EQ(errorText(), cause);
    gf_showMessage("Waiting for Prepar3Dv5 ...", true);
    EXPECT_EQ(errorText(), "");
    EXPECT_EQ(messageText(), "Waiting for Prepar3Dv5 ...");

    // A new error replaces it too; an error shown during a run is no cause and keeps messages out.
    gf_showRestartCause(cause);
    gf_showError("151: No P3D install path detected, type full Install Path above, and press Enter");
    gf_showMessage("a message", false);
    EXPECT_EQ(errorText(), "151: No P3D install path detected, type full Install Path above, and press Enter");
    EXPECT_EQ(messageText(), "");
}

TEST_F(ExitTest, CloseDuringTheCountdownEndsTheProgram)
{
    ManualClock clock(ManualClock::Mode::manual);
    gf_requestStop(ExitReason::ReaderError, 15);
    // A marker: the reset sets this value to 0, so 1013 at the end shows that the reset comes
    // after the countdown and is skipped when the program ends.
    g_mainWindow.g_windowQnh = 1013;
    std::thread closing(lf_closingDown);
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(1s);
    EXPECT_TRUE(waitFor([&] { return messageText() == "Restarting after 14 seconds" && clock.sleepers() == 1; }));
    gf_requestClose();
    // A tenth of a second is enough, so a close is noticed long before the running second is over;
    // otherwise the join would hang.
    clock.advance(100ms);
    closing.join();
    EXPECT_TRUE(endPosted());
    EXPECT_FALSE(g_restarting.load());
    EXPECT_EQ(g_mainWindow.g_windowQnh.load(), 1013) << "no reset for a run that does not restart";
}

// The shift of 2 hours stays only in the first row. With both settings on, SIM_TIME stays on but
// the hours go to 0; with keep off, both are reset. The destination and the blocked callsign are
// cleared in every row.
TEST_F(ExitTest, TimeShiftSurvivesOnlyWithKeepOnAndSimTimeOff)
{
    struct Case {
        bool keep, simTime;
        int hoursAfter;
        bool simTimeAfter;
    } cases[] = {
        {true, false, 2, false},
        {false, false, 0, false},
        {false, true, 0, false},
        {true, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("keep {} simTime {}", c.keep, c.simTime));
        fresh();
        ManualClock clock;
        KEEP_SIM_TIME_PAR.value = c.keep;
        SIM_TIME.value = c.simTime;
        TIME_SHIFT_HOURS.value = 2;
        // Puts 2 into the file as well, so that the load after the closing shows whether the reset
        // value was saved too.
        TIME_SHIFT_HOURS.save();
        DESTINATION.setAndSave("EDDL");
        BLOCK_CALLSIGN.setAndSave("DLH1");
        gf_requestStop(ExitReason::NewSettings, 0);
        lf_closingDown();
        EXPECT_EQ(TIME_SHIFT_HOURS.value, c.hoursAfter);
        EXPECT_EQ(SIM_TIME.value, c.simTimeAfter);
        EXPECT_TRUE(DESTINATION.value.empty());
        EXPECT_TRUE(BLOCK_CALLSIGN.value.empty());
        // What the next run loads from parameters.xml.
        gf_loadParameters();
        EXPECT_EQ(TIME_SHIFT_HOURS.value, c.hoursAfter);
        EXPECT_TRUE(DESTINATION.value.empty());
    }
}

// Three later failures would each set another reason and countdown, but reason and countdown stay
// together as the first request set them. The disconnect is not even logged.
TEST_F(ExitTest, FirstStopRequestKeepsItsReason)
{
    gf_requestStop(ExitReason::ReaderError, 15);
    gf_threadFailed("Weather Reader", false);
    gf_requestStop(ExitReason::SimConnectError, 9);
    gf_simDisconnected();
    EXPECT_EQ(g_exitReason.load(), ExitReason::ReaderError);
    EXPECT_EQ(g_restartCountdown.load(), 15);
    EXPECT_EQ(log().find("no longer connected"), std::string::npos);
}

// The exception to the first-reason rule: a pending SimConnectError would restart after 9 seconds,
// but once the simulator is gone the program has to end, so reason, countdown and cause are all
// replaced.
TEST_F(ExitTest, TheSimulatorsEndReplacesARequestErrorBeforeIt)
{
    gf_requestStop(ExitReason::SimConnectError, 9, "SimConnect request error");
    gf_simDisconnected();
    EXPECT_EQ(g_exitReason.load(), ExitReason::SimWasClosed);
    EXPECT_EQ(g_restartCountdown.load(), 0);
    EXPECT_EQ(gf_exitCause(), "");
    EXPECT_NE(log().find("Flight Simulator no longer connected"), std::string::npos);
}

// Only the requests are checked; no closing runs. The second argument of gf_threadFailed decides
// between a restart after 15 seconds (true) and a SystemError without countdown (false).
TEST_F(ExitTest, ReaderAndSimulatorFailuresRequestTheirStops)
{
    struct Case {
        std::function<void()> fail;
        ExitReason reason;
        int countdown;
        const char* logged;
    } cases[] = {
        {[] { gf_threadFailed("Traffic Reader", true); }, ExitReason::ReaderError, 15, "The Traffic Reader has stopped with an error"},
        {[] { gf_threadFailed("Weather Reader", false); }, ExitReason::SystemError, 0, "The Weather Reader has stopped with an error"},
        {[] { gf_simDisconnected(); }, ExitReason::SimWasClosed, 0, "Flight Simulator no longer connected, QLBY_P3D will stop ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        // Needed before each failure, because a stop left from the previous case would keep its
        // own reason.
        fresh();
        c.fail();
        EXPECT_TRUE(g_stopRequested.load());
        EXPECT_EQ(g_exitReason.load(), c.reason);
        EXPECT_EQ(g_restartCountdown.load(), c.countdown);
        EXPECT_NE(log().find(c.logged), std::string::npos);
    }
}

}  // namespace
