// The whole shell on the headless window: the window thread starts the controller, runs follow
// each other through WM_APP+1 and the program ends through WM_APP+2, against SimWorld and the
// stand-in server.
#include "app/appfixture.h"
#include "app/controllerfixture.h"
#include "app/entry.h"
#include "core/mainwindow.h"
#include "app/runflags.h"
#include "core/parameters.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "liveries/dbase.h"
#include "liveries/liveryscan.h"
#include "app/controller.h"
#include "platform/simconnect/simworld.h"
#include "platform/ui/uidriver.h"
#include "realtraffic/rtconfig.h"
#include "simlink/simlink.h"
#include "tools/lib/rtserver/rtserver.h"
#include "traffic/tables.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class ShellTest : public qlbytest::ControllerTest {
protected:
    void SetUp() override
    {
        // The base comes first because prepareRun writes into the working folder and the Windows
        // root that it sets up.
        ControllerTest::SetUp();
        gf_uiReset();
        gf_uiChooseBackend(UiBackend::headless);
        gf_uiSetDumpPath({});
        prepareRun();
        m_server.setScenario(gf_parseRtScenario(R"({
          "rrl": 100, "wrrl": 100,
          "flights": [{"hexid": "3c6444", "callsign": "DLH4AB", "type": "A320",
                       "points": [{"t": -600, "lat": 51.35, "lon": 6.8, "alt": 9000, "gs": 280, "track": 0}]}],
          "stations": [{"icao": "EDDL", "lat": 51.28, "lon": 6.77, "qnh": 1021}]
        })"));
        m_server.start();
        gf_setRtServerBase(m_server.baseUrl());
        m_world.start();
    }
    void TearDown() override
    {
        // The thread is still joinable when a test leaves the program running on purpose, as the
        // restart tests do, or when a failed ASSERT cut it short. It has to be joined here, since
        // destroying a joinable std::thread ends the process.
        if (m_window.joinable()) {
            gf_uiClickCloseBox();
            waitFor([this] { return m_ended.load(); }, 30s);
            m_window.join();
        }
        // The detached controller posts WM_APP+2 as its last act and then only returns.
        waitFor([] { return !g_controllerRunning.load(); });
        // A detached thread cannot be joined, so this short pause leaves it time to return before
        // the simulator and the server are stopped.
        std::this_thread::sleep_for(50ms);
        m_world.stop();
        m_server.stop();
        gf_setRtServerBase("");
        gf_uiReset();
        ControllerTest::TearDown();
    }
    void startProgram()
    {
        m_window = std::thread([this] {
            m_exitCode = gf_runMainWindow();
            gf_uiReset();  // on the window thread, which owns the window
            // Set last, so whoever sees true also finds the exit code stored and the window reset.
            m_ended = true;
        });
    }
    // Joins only once m_ended was seen, so a hanging program gives false after the timeout instead
    // of blocking the test, and the thread is left to TearDown. Call it no more after it returned
    // true: a second join on the same thread would throw.
    bool programEnded(std::chrono::milliseconds timeout)
    {
        if (!waitFor([this] { return m_ended.load(); }, timeout))
            return false;
        m_window.join();
        return true;
    }
    // True as soon as both flags hold, no matter which run set them. A test that expects a second
    // run must therefore first see the manager become not ready.
    static bool inMainLoop(std::chrono::milliseconds timeout = 30s)
    {
        return waitFor([] { return managerReady() && g_controllerRunning.load(); }, timeout);
    }
    // log() has its carriage returns removed, so a text passed with "\n" matches the end of a
    // line.
    int count(const std::string& what) const { return qlbytest::countOf(log(), what); }

    SimWorld m_world;
    RtServer m_server;
    std::thread m_window;
    std::atomic<bool> m_ended{false};
    // Starts at a value other than the expected 0, so an exit code that was never stored cannot
    // pass for success.
    std::atomic<int> m_exitCode{-99};
};

TEST_F(ShellTest, ARunFromTheWindowToTheCloseBox)
{
    startProgram();
    ASSERT_TRUE(inMainLoop()) << log();
    EXPECT_TRUE(g_mainWindow.g_simConnected.load());
    EXPECT_TRUE(g_mainWindow.g_rtAuthenticated.load());
    EXPECT_EQ(m_server.requests("auth").size(), 1u);
    EXPECT_TRUE(fs::exists(workFolder() / "output" / "LiveriesScanned.xml")) << "the start-up's livery scan";
    // prepareRun switched this on, so false shows that the start-up's scan has used up the
    // request.
    EXPECT_FALSE(SCAN_LIVERIES.value);

    ASSERT_TRUE(gf_uiClickCloseBox());
    ASSERT_TRUE(programEnded(10s));
    EXPECT_EQ(m_exitCode.load(), 0);
    EXPECT_EQ(count("Exiting: USER CLOSED SIM\n"), 1);
    EXPECT_EQ(m_server.requests("deauth").size(), 1u);
    EXPECT_EQ(m_world.connectionCount(), 0u);
    EXPECT_EQ(qlbytest::savedValue("MAIN_WINDOW_X"), std::string("400"));
}

TEST_F(ShellTest, ASimConnectErrorRestartsTheRunThroughTheWindow)
{
    DESTINATION.setAndSave("EDDL");
    // The "?" keeps a missing control apart from an empty box, which is what the end of this test
    // expects.
    auto lt_destinationBox = [] { return gf_uiGetText(gf_uiControl(DESTINATION.controlId)).value_or("?"); };
    startProgram();
    ASSERT_TRUE(inMainLoop()) << log();
    EXPECT_EQ(lt_destinationBox(), "EDDL");
    // Taken before the failure is set up, so the measured time includes the whole countdown of 9
    // seconds.
    const auto t0 = std::chrono::steady_clock::now();
    m_world.failNextCalls("RequestDataOnSimObjectType");  // the tick's request of the aircraft nearby
    ASSERT_TRUE(waitFor([this] { return count("Exiting: SIMCONNECT ERROR\n") == 1; }, 10s)) << log();
    // Without this wait the next inMainLoop could be satisfied by the flags of the first run and
    // return at once.
    ASSERT_TRUE(waitFor([] { return !managerReady(); }, 10s));
    // The longer limit has to cover the countdown of 9 seconds and a complete second start-up.
    ASSERT_TRUE(inMainLoop(40s)) << log();
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 9s) << "after the countdown";
    EXPECT_EQ(count("Restarting after 9 seconds\n\n\n\n\n\n"), 1);
    EXPECT_EQ(count("Waiting for Prepar3Dv5 ...\n"), 2) << "a second run";
    EXPECT_EQ(count("No download server configured"), 1) << "no update check in a restart";
    EXPECT_FALSE(m_ended.load());
    // Two sign-ins against one sign-off: the first run gave its session back, the second still
    // holds its own.
    EXPECT_EQ(m_server.requests("auth").size(), 2u);
    EXPECT_EQ(m_server.requests("deauth").size(), 1u);
    // The end of the first run emptied the destination; its box agrees.
    EXPECT_TRUE(DESTINATION.value.empty());
    EXPECT_EQ(lt_destinationBox(), "");
}

TEST_F(ShellTest, TheSimulatorClosedEndsTheProgramWithoutCountdown)
{
    startProgram();
    ASSERT_TRUE(inMainLoop()) << log();
    m_world.stop();
    ASSERT_TRUE(programEnded(10s)) << log();
    EXPECT_EQ(count("Flight Simulator no longer connected, QLBY_P3D will stop ..."), 1);
    EXPECT_EQ(count("Exiting: SIM WAS CLOSED\n"), 1);
    EXPECT_EQ(count("Restarting after"), 0);
}

TEST_F(ShellTest, ARequestFailingAsTheSimulatorClosesEndsTheProgramWithoutCountdown)
{
    startProgram();
    ASSERT_TRUE(inMainLoop()) << log();
    // The tick's request fails first, then the simulator's end reaches the link.
    gf_simConnectRequestError();
    // Follows the error directly, so the end of the simulator arrives while the error is still
    // being dealt with. The reason logged must then be the closed simulator, since SIMCONNECT
    // ERROR would lead to a countdown and a restart as in the test further up.
    m_world.stop();
    ASSERT_TRUE(programEnded(20s)) << log();
    EXPECT_EQ(count("Flight Simulator no longer connected, QLBY_P3D will stop ..."), 1);
    EXPECT_EQ(count("Exiting: SIM WAS CLOSED\n"), 1);
    EXPECT_EQ(count("Exiting: SIMCONNECT ERROR"), 0);
    EXPECT_EQ(count("Restarting after"), 0);
}

TEST_F(ShellTest, ANewFlightEndsTheProgramAfterItsNotice)
{
    startProgram();
    ASSERT_TRUE(inMainLoop()) << log();
    const auto t0 = std::chrono::steady_clock::now();
    m_world.loadFlight("C:\\Users\\pilot\\Documents\\Prepar3D v5 Files\\other.fxml");
    // The limit must lie well above the 10 seconds for which the notice stays, which are checked
    // next.
    ASSERT_TRUE(programEnded(20s)) << log();
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 10s);
    EXPECT_EQ(count("Exiting: NEW FLIGHT\n"), 1);
    EXPECT_EQ(count("New flight detected, QLBY_P3D will close, please restart manually ...\n"), 1);
}

TEST_F(ShellTest, AnInstallPathTypedAfterErrorOneFiftyOneRestartsTheRun)
{
    // Liveries scanned before; no install path, no registry entry and no livery folders.
    lf_createWorkFolders();
    // exchange sets the flag and returns its old value, so the database is read only if nothing in
    // this process has loaded it yet.
    if (!g_dbaseLoaded.exchange(true))
        gf_readDbase();
    gf_scanLiveries();
    // Emptied only after the scan, which works on the folder and the installation that prepareRun
    // entered. From here on the start-up has no path left to use and must report error 151.
    lfolder0.setAndSave("");
    SIM_INSTALL_PATH.setAndSave("");
    startProgram();
    ASSERT_TRUE(waitFor([] { return errorText().starts_with("151: No P3D install path detected"); }, 20s)) << log();
    // Leaves a program that would wrongly end after the error enough time to do so before m_ended
    // is checked.
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(m_ended.load()) << "the window stays with the error";
    // The "\r" at the end is the Enter key, so this call both fills the box and submits it.
    ASSERT_TRUE(gf_uiTypeText(ALL_INSTALL_PATH.controlId, "C:\\P3D\r"));
    ASSERT_TRUE(inMainLoop(40s)) << log();
    EXPECT_EQ(count("Exiting: SYSTEM ERROR\n"), 1);
    EXPECT_EQ(count("Restarting after 3 seconds"), 1);
    EXPECT_EQ(count("User closed"), 0);
    EXPECT_EQ(qlbytest::savedValue("SIM_INSTALL_PATH"), std::string("C:\\P3D"));
}

}  // namespace
