// The service start: the waits for the simulator and the user aircraft, the RealTraffic login and
// readers, the first traffic, and a run through the main loop to its end, against SimWorld and the
// stand-in server.
#include "app/controllerfixture.h"
#include "app/exit.h"
#include "app/service.h"
#include "common/manualclock.h"
#include "common/programview.h"
#include "core/mainwindow.h"
#include "core/parameters.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/timetexts.h"
#include "platform/simconnect/simworld.h"
#include "realtraffic/licensefile.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "simlink/simlink.h"
#include "tools/lib/rtserver/rtserver.h"
#include "traffic/tables.h"

#include <algorithm>
#include <future>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using qlbytest::ManualClock;

namespace {

// Runs the steps of the service start against a simulated simulator and a local server, then
// checks the global flags, the log and the requests that both recorded. A wait that the test has
// to influence runs on a second thread, while ManualClock lets timeouts pass without real waiting.
// The fixture owns the shared state: its TearDown asks for the end, joins the simulator client
// thread and only then resets the link. The last test runs service and closing down together, once
// per account type.
int lf_requestCount(const SimWorld& world, std::string_view prefix)
{
    return static_cast<int>(qlbytest::callsStartingWith(world, prefix).size());
}

class ServiceTest : public qlbytest::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        AUTO_RANGE.value = false;
        gf_initSimLink(5);
    }
    void TearDown() override
    {
        gf_requestClose();
        // A test may never have started the thread or may have joined it already, and join() on
        // such a thread throws. The join comes before the link is reset, so that no client thread
        // runs during the reset.
        if (g_simClientThread.joinable()) {
            g_simClientThread.request_stop();
            g_simClientThread.join();
        }
        gf_resetSimLink();
        gf_setRtServerBase("");
        ControllerTest::TearDown();
    }
    static void startSimClient() { g_simClientThread = std::jthread(lf_simClientThread); }
};

TEST_F(ServiceTest, WaitForTheFlightEndsOnTheCloseBox)
{
    SimScenario scenario;
    scenario.flightRunning = false;  // the simulator's start screen
    SimWorld world(scenario);
    world.start();
    startSimClient();
    auto waiting = std::async(std::launch::async, lf_waitForSimulator);
    EXPECT_EQ(waiting.wait_for(500ms), std::future_status::timeout);
    EXPECT_EQ(lf_requestCount(world, "RequestDataOnSimObject|"), 0) << "no requests before a flight runs";
    const auto t0 = std::chrono::steady_clock::now();
    gf_requestClose();
    EXPECT_FALSE(waiting.get());
    // Far less than a long sleep would take: the wait has to react to the request itself.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 400ms);
}

TEST_F(ServiceTest, UserDataAreAskedForUntilThePositionIsKnown)
{
    SimScenario scenario;
    // Latitude 0 with longitude 0 counts as a position not yet known, so the wait goes on until
    // moveUser() supplies a real one.
    scenario.userLatitude = 0;
    scenario.userLongitude = 0;
    SimWorld world(scenario);
    world.start();
    startSimClient();
    auto waiting = std::async(std::launch::async, lf_waitForSimulator);
    EXPECT_EQ(waiting.wait_for(1600ms), std::future_status::timeout);
    EXPECT_EQ(lf_requestCount(world, "RequestDataOnSimObject|108|409|0|4"), 1) << "on-ground flag once per second";
    // In 1600 ms, requests every 500 ms fall at about 0, 500, 1000 and 1500 ms; asking for three
    // leaves room for one that is late.
    EXPECT_GE(lf_requestCount(world, "RequestDataOnSimObject|109|"), 3) << "user data every 500 ms";
    world.moveUser(51.2895, 6.7668);
    ASSERT_EQ(waiting.wait_for(3s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    EXPECT_NEAR(g_userAcSnapshot.latitude, 51.2895, 1e-6);
    EXPECT_TRUE(g_userOnGroundKnown.load());
    EXPECT_EQ(lf_requestCount(world, "RequestDataOnSimObject|106|"), 1) << "the title once";
}

TEST_F(ServiceTest, NoTrafficWithinFifteenSecondsIsOnlyLogged)
{
    ManualClock clock;
    g_trafficReader.lastDataTime = 0;
    const SteadyTime t0 = clock.steadyNow();
    lf_waitForFirstTraffic();
    // Exact equality works because time here is the clock's own: the wait runs on this thread, and
    // its sleeps alone move the clock on.
    EXPECT_EQ(clock.steadyNow() - t0, 15s);
    EXPECT_EQ(logLineCount("No traffic in this region?"), 1);
    EXPECT_FALSE(g_stopRequested.load());
}

TEST_F(ServiceTest, AReaderThatNeverReceivesEndsTheRunWithReaderError)
{
    {
        ManualClock clock;
        g_trafficReader.receiving = false;
        lf_waitForReceiving();
        EXPECT_EQ(logLineCount("TrafficReader receiving timed out after 10 seconds?"), 1);
        EXPECT_EQ(g_exitReason.load(), ExitReason::ReaderError);
        EXPECT_EQ(g_restartCountdown.load(), 15);
    }
    // The first half has requested a stop. Without this reset the final check of g_stopRequested
    // would see that old request.
    gf_resetStopState();
    ManualClock clock(ManualClock::Mode::manual);
    std::thread waiting(lf_waitForReceiving);
    // One 100 ms step: the wait wakes and sleeps again.
    auto lt_step = [&] {
        // The count is read before the clock moves. The step is over only when the thread has
        // slept again, so the next advance cannot come while it is between two sleeps.
        const std::int64_t sleeps = clock.sleepCount();
        clock.advance(100ms);
        return waitFor([&] { return clock.sleepCount() > sleeps && clock.sleepers() == 1; }, 5s);
    };
    bool stepped = clock.waitForSleepers(1);
    // 30 steps of 100 ms make 3 s, well inside the 10 s limit. A failed step only ends the loop:
    // the thread must still be joined, since destroying a joinable std::thread terminates the
    // program. That is why stepped is checked after the join.
    for (int i = 0; i < 30 && stepped; ++i)
        stepped = lt_step();
    g_trafficReader.receiving = true;  // after 3 s
    clock.advance(100ms);
    waiting.join();
    EXPECT_TRUE(stepped);
    EXPECT_FALSE(g_stopRequested.load());
    g_trafficReader.receiving = false;
}

TEST_F(ServiceTest, AFailedLoginChangesNoSavedSetting)
{
    // These values differ from what a standard account is left with (false and an offset of 0), so
    // a reset made by mistake would show.
    KEEP_SIM_TIME_PAR.value = true;
    KEEP_SIM_TIME_PAR.save();
    TIME_SHIFT_HOURS.value = 2;
    TIME_SHIFT_HOURS.save();
    g_trafficReader.toffset = 120;
    std::string unreachable;
    {
        // The server lives only long enough to hand out an address. After this block nothing
        // listens there, and the login fails on connecting.
        RtServer server;
        server.start();
        unreachable = server.baseUrl();
    }
    gf_setRtServerBase(unreachable);
    writeRtLicense("test-key");
    gf_findRtLicense();
    SimWorld world;
    world.start();
    lf_runService();
    // lf_closingDown is not called in this test, so the readers and the client thread that the
    // service started are stopped by hand.
    gf_requestRtReadersStop();
    ASSERT_TRUE(gf_awaitRtReadersStopped(5s));
    g_simClientThread.request_stop();
    g_simClientThread.join();

    EXPECT_EQ(g_exitReason.load(), ExitReason::ReaderError);
    EXPECT_EQ(gf_exitCause(), "Authentication at the RT server failed: Couldn't connect to server");
    EXPECT_FALSE(g_mainWindow.g_rtAuthenticated.load());
    // The account is not known: nothing of the time shift changes.
    EXPECT_EQ(g_trafficReader.toffset.load(), 120);
    EXPECT_TRUE(g_mainWindow.g_windowTimeShiftAvailable.load());
    EXPECT_EQ(log().find("Time shift = 0"), std::string::npos) << log();
    // Reads the stored parameters back over the values in memory, so the two checks below speak of
    // what was saved.
    gf_loadParameters();
    EXPECT_TRUE(KEEP_SIM_TIME_PAR.value);
    EXPECT_EQ(TIME_SHIFT_HOURS.value, 2);
}

// A whole run: the service with a professional and with a standard account, the main loop, then
// the close box and the closing down.
TEST_F(ServiceTest, RunFromTheSimulatorToTheMainLoopAndItsEnd)
{
    struct Case {
        int accountType;
        bool professional;
    } cases[] = {{2, true}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.professional ? "professional" : "standard");
        // The framework has already called SetUp once. This pair gives each case a fresh state,
        // and the framework's own TearDown matches the last SetUp.
        TearDown();
        SetUp();
        KEEP_SIM_TIME_PAR.value = true;
        KEEP_SIM_TIME_PAR.save();
        TIME_SHIFT_HOURS.value = 2;
        TIME_SHIFT_HOURS.save();
        g_trafficReader.toffset = 120;
        RtServer server;
        // Doubled braces are literal ones for fmt; the single {} takes the account type.
        server.setScenario(gf_parseRtScenario(fmt::format(R"({{
          "rrl": 100, "wrrl": 100, "account": {{"type": {}}},
          "flights": [{{"hexid": "3c6444", "callsign": "DLH4AB", "type": "A320",
                       "points": [{{"t": -9000, "lat": 51.35, "lon": 6.8, "alt": 9000, "gs": 280, "track": 0}}]}}],
          "stations": [{{"icao": "EDDL", "lat": 51.28, "lon": 6.77, "qnh": 1021}}]
        }})",
                                                          c.accountType)));
        server.start();
        gf_setRtServerBase(server.baseUrl());
        writeRtLicense("test-key");
        gf_findRtLicense();
        SimWorld world;
        world.start();

        std::thread run([] {
            lf_runService();
            lf_closingDown();
        });
        const bool mainLoop = waitFor([] { return managerReady(); }, 20s);
        // When the main loop is not reached, the run is ended and joined before the assertion
        // leaves the function with a joinable thread.
        if (!mainLoop) {
            gf_requestClose();
            run.join();
        }
        ASSERT_TRUE(mainLoop) << log();
        EXPECT_TRUE(g_mainWindow.g_rtAuthenticated.load());
        EXPECT_EQ(g_mainWindow.g_windowQnh.load(), 1021);
        EXPECT_TRUE(g_trafficReader.receiving.load());
        EXPECT_FALSE(g_mainWindow.g_windowRtLampBlank.load());
        EXPECT_EQ(g_mainWindow.g_windowTimeShiftAvailable.load(), c.professional);
        EXPECT_EQ(g_rtProfessional.load(), c.professional);
        EXPECT_EQ(g_trafficReader.toffset.load(), c.professional ? 120 : 0) << "a standard account has no time shift";
        EXPECT_EQ(KEEP_SIM_TIME_PAR.value, c.professional);
        gf_requestClose();
        run.join();

        EXPECT_EQ(logLineCount("Exiting: USER CLOSED SIM"), 1);
        EXPECT_EQ(server.requests("auth").size(), 1u);
        EXPECT_EQ(server.requests("deauth").size(), 1u);
        EXPECT_FALSE(server.requests("history").empty());
        EXPECT_FALSE(server.requests("weather").empty());
        EXPECT_FALSE(g_simClientThread.joinable()) << "joined by the closing down";
        EXPECT_EQ(world.connectionCount(), 0u);
        gf_loadParameters();
        EXPECT_EQ(KEEP_SIM_TIME_PAR.value, c.professional) << "saved";
        // The server ends with this pass of the loop, so its address must not stay in use.
        gf_setRtServerBase("");
    }
}

}  // namespace
