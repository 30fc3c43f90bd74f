// The SimClient thread: waiting for the simulator, registrations, the simulator check, the end.
#include "simlinktest.h"

#include "core/settings.h"
#include "platform/ui/ui.h"

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using qlbytest::countOf;
using qlbytest::SimLinkTest;
using qlbytest::waitFor;
using qlbytest::simHandle;

// Follows one link from waiting through connecting to a requested stop. The simulator is started
// after the link, so the first attempts to open have to fail and be repeated.
TEST_F(SimLinkTest, WaitsForTheSimulatorThenConnects)
{
    startLink();
    // No simulator: the waiting message once, with two empty log lines, and open is retried.
    ASSERT_TRUE(waitFor([&] { return qlbytest::messageLine() == "Waiting for Prepar3Dv5 ..."; }));
    // Leaves time for further attempts to open. The count of waiting messages below then shows
    // that the repeats log nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(simHandle(), nullptr);
    EXPECT_TRUE(g_simNotYetConnected.load());
    EXPECT_THAT(work.log(), HasSubstr("Waiting for Prepar3Dv5 ...\r\n\r\n\r\n"));

    startWorld();
    ASSERT_TRUE(waitFor([] { return qlbytest::simHandle() != nullptr; }));
    // A handle just says that the connection is open. The name and the running flight arrive as
    // messages, so their delivery is awaited before they are checked.
    ASSERT_TRUE(world->waitDelivered());
    EXPECT_FALSE(g_simNotYetConnected.load());
    EXPECT_TRUE(g_mainWindow.g_simConnected.load());
    EXPECT_EQ(std::string(g_mainWindow.g_windowSimName), "Lockheed Martin Prepar3D v5 (5.3.17.28160)");
    EXPECT_THAT(work.log(), HasSubstr("Lockheed Martin Prepar3D v5 (5.3.17.28160) connected\r\n"));
    EXPECT_EQ(qlbytest::messageLine(), "");  // accepted: the waiting message is cleared
    EXPECT_EQ(countOf(work.log(), "Waiting for Prepar3Dv5"), 1);
    EXPECT_TRUE(g_flightRunning.load());  // the "Sim" subscription reports the running flight

    // A stop request ends the dispatch loop and closes the connection once.
    auto t0 = std::chrono::steady_clock::now();
    stopLink();
    // The limit shows that the dispatch loop notices the stop request promptly.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    EXPECT_EQ(simHandle(), nullptr);
    EXPECT_FALSE(g_mainWindow.g_simConnected.load());
    EXPECT_EQ(countOf(work.log(), "SimConnect closed ok\r\n"), 1);
    EXPECT_EQ(world->connectionCount(), 0u);
    // A stop on request is no reason of its own; the link leaves the exit reason as it found it.
    EXPECT_EQ(g_exitReason.load(), ExitReason::NotYetSet);
}

// No simulator is started here. The close request has to break the wait between two attempts to
// open, and the version wanted shows in the message.
TEST_F(SimLinkTest, WaitingEndsWithTheWindow)
{
    P3D_VERSION.value = 6;
    startLink(6);
    ASSERT_TRUE(waitFor([&] { return qlbytest::messageLine() == "Waiting for Prepar3Dv6 ..."; }));
    gf_requestClose();
    auto t0 = std::chrono::steady_clock::now();
    // Joined directly, so that the close request alone has to end the thread.
    client.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    // The connection was never opened, so there is none to close and the log must not claim it.
    EXPECT_THAT(work.log(), Not(HasSubstr("SimConnect closed")));
}

// Compares the complete list of calls after connecting, with their arguments and in their order.
TEST_F(SimLinkTest, RegistersEverythingInItsOrder)
{
    connect();
    // The order within a data definition is part of its meaning: SimConnect delivers the values
    // packed in the order they were added, and the receiving structure has to match. Definition
    // 402 is eight FLOAT64 values, 64 bytes; 403 is eight FLOAT64 followed by four INT64, 96
    // bytes. Moving a line shifts the values behind it. The client events 207 to 223 are all
    // mapped, and all but 221 join notification group 301.
    const std::string registrations[] = {
        "Open|QLBY_P3D",
        "SubscribeToSystemEvent|201|Sim",
        "SubscribeToSystemEvent|202|ObjectAdded",
        "SubscribeToSystemEvent|203|ObjectRemoved",
        "SubscribeToSystemEvent|205|PositionChanged",
        "SubscribeToSystemEvent|206|FlightLoaded",
        "SubscribeToSystemEvent|204|Frame",
        "AddToDataDefinition|407|TITLE||STRINGV",
        "AddToDataDefinition|408|ATC MODEL||STRING32",
        "AddToDataDefinition|409|SIM ON GROUND|Bool|INT64",
        "AddToDataDefinition|402|Plane Latitude|degree|FLOAT64",
        "AddToDataDefinition|402|Plane Longitude|degree|FLOAT64",
        "AddToDataDefinition|402|Plane Pitch degrees|radians|FLOAT64",
        "AddToDataDefinition|402|Plane Bank degrees|radians|FLOAT64",
        "AddToDataDefinition|402|Plane Heading degrees true|radians|FLOAT64",
        "AddToDataDefinition|402|Plane Altitude|feet|FLOAT64",
        "AddToDataDefinition|402|Vertical Speed|feet per second|FLOAT64",
        "AddToDataDefinition|402|Airspeed True|knots|FLOAT64",
        "AddToDataDefinition|403|Plane Latitude|degree|FLOAT64",
        "AddToDataDefinition|403|Plane Longitude|degree|FLOAT64",
        "AddToDataDefinition|403|Plane Pitch degrees|radians|FLOAT64",
        "AddToDataDefinition|403|Plane Bank degrees|radians|FLOAT64",
        "AddToDataDefinition|403|Plane Heading degrees true|radians|FLOAT64",
        "AddToDataDefinition|403|Plane Altitude|feet|FLOAT64",
        "AddToDataDefinition|403|Plane Alt Above Ground|feet|FLOAT64",
        "AddToDataDefinition|403|Ground Velocity|knots|FLOAT64",
        "AddToDataDefinition|403|ZULU TIME|Seconds|INT64",
        "AddToDataDefinition|403|ZULU DAY OF YEAR|Number|INT64",
        "AddToDataDefinition|403|ZULU YEAR|Number|INT64",
        "AddToDataDefinition|403|LIGHT STATES|Mask|INT64",
        "AddToDataDefinition|405|Static CG to Ground|feet|FLOAT64",
        "AddToDataDefinition|405|Static Pitch|radians|FLOAT64",
        "AddToDataDefinition|406|Light On States|Mask|INT64",
        "AddToDataDefinition|404|Plane Alt Above Ground|feet|FLOAT64",
        "AddToDataDefinition|404|Ground Altitude|feet|FLOAT64",
        "AddToDataDefinition|404|SIM ON GROUND|Bool|INT64",
        "AddToDataDefinition|404|ATC ID||STRING32",
        "AddToDataDefinition|401|SPOILERS HANDLE POSITION|percent|FLOAT64",
        "AddToDataDefinition|401|GENERAL ENG THROTTLE LEVER POSITION:1|percent|FLOAT64",
        "AddToDataDefinition|401|GENERAL ENG THROTTLE LEVER POSITION:2|percent|FLOAT64",
        "MapClientEventToSimEvent|220|GEAR_SET",
        "MapClientEventToSimEvent|221|ENGINE_AUTO_START",
        "MapClientEventToSimEvent|222|ENGINE_AUTO_SHUTDOWN",
        "MapClientEventToSimEvent|223|THROTTLE_SET",
        "MapClientEventToSimEvent|218|FLAPS_SET",
        "MapClientEventToSimEvent|219|SPOILERS_SET",
        "MapClientEventToSimEvent|208|NAV_LIGHTS_SET",
        "MapClientEventToSimEvent|207|BEACON_LIGHTS_SET",
        "MapClientEventToSimEvent|211|LANDING_LIGHTS_SET",
        "MapClientEventToSimEvent|209|TAXI_LIGHTS_SET",
        "MapClientEventToSimEvent|210|STROBES_SET",
        "MapClientEventToSimEvent|213|LOGO_LIGHTS_SET",
        "MapClientEventToSimEvent|212|CABIN_LIGHTS_SET",
        "MapClientEventToSimEvent|214|ALL_LIGHTS_TOGGLE",
        "MapClientEventToSimEvent|215|FREEZE_LATITUDE_LONGITUDE_SET",
        "MapClientEventToSimEvent|216|FREEZE_ALTITUDE_SET",
        "MapClientEventToSimEvent|217|FREEZE_ATTITUDE_SET",
        "AddClientEventToNotificationGroup|301|208|1",
        "AddClientEventToNotificationGroup|301|207|1",
        "AddClientEventToNotificationGroup|301|211|1",
        "AddClientEventToNotificationGroup|301|209|1",
        "AddClientEventToNotificationGroup|301|210|1",
        "AddClientEventToNotificationGroup|301|213|1",
        "AddClientEventToNotificationGroup|301|212|1",
        "AddClientEventToNotificationGroup|301|214|1",
        "AddClientEventToNotificationGroup|301|218|1",
        "AddClientEventToNotificationGroup|301|219|1",
        "AddClientEventToNotificationGroup|301|220|1",
        "AddClientEventToNotificationGroup|301|222|1",
        "AddClientEventToNotificationGroup|301|223|1",
        "AddClientEventToNotificationGroup|301|215|1",
        "AddClientEventToNotificationGroup|301|216|1",
        "AddClientEventToNotificationGroup|301|217|1",
        "SetNotificationGroupPriority|301|1",
    };
    // The match covers the number of calls too, so an added registration fails here until it is
    // entered in the list.
    EXPECT_THAT(world->transcript(), ElementsAreArray(registrations));
    // Every registration was accepted by the simulator: no exception came back.
    EXPECT_THAT(work.log(), Not(HasSubstr("EXCEPTION")));
}

// Runs a fresh link against simulators of different name and version. Each case ends either
// connected, with the name shown, or refused, with an error line and the connection closed.
TEST_F(SimLinkTest, SimulatorCheck)
{
    // A window with the install-path box, disabled, as the program creates it.
    gf_uiReset();
    gf_uiChooseBackend(UiBackend::headless);
    ASSERT_TRUE(gf_uiRegisterClass(UiWindowClass{"SimCheck", gf_uiDefWindowProc, UiBrush{gf_rgb(0, 0, 0)}}));
    UiHwnd window = gf_uiCreateWindow("SimCheck", "QLBY_P3D", 0, 0, 880, 516);
    ASSERT_TRUE(window);
    // The link reaches the box through the parameter's handle, so the test puts its own control
    // there. Whether the box is enabled afterwards is part of the expected result.
    ALL_INSTALL_PATH.hwnd = gf_uiCreateControl(window, UiControlKind::edit, ALL_INSTALL_PATH.controlId, "", 111,
                                               ALL_INSTALL_PATH.rowY, 1200, 16);
    ASSERT_TRUE(ALL_INSTALL_PATH.hwnd);

    struct Case {
        const char* simulator;
        std::array<std::uint32_t, 4> version;
        int wanted;
        const char* installPath;
        const char* shown;  // simulator text; empty for an MSFS refusal
        bool accepted;
    };
    // The first case shows that the trademark signs are left out of the name. A v6 is refused when
    // 5 is wanted and the path ends in v5. A v5 is accepted although 6 is wanted, with a path that
    // ends in V5, so the version wanted doesn't decide by itself. Kitty-Hawk gets the refusal for
    // MSFS, which names no version.
    const Case cases[] = {
        {"Lockheed Martin® Prepar3D® v5", {5, 3, 17, 28160}, 5, "", "Lockheed Martin Prepar3D v5 (5.3.17.28160)", true},
        {"Lockheed Martin Prepar3D v6", {6, 1, 11, 31671}, 6, "C:\\P3D", "Lockheed Martin Prepar3D v6 (6.1.11.31671)", true},
        {"Lockheed Martin Prepar3D v6", {6, 1, 11, 31671}, 5, "C:\\Prepar3D v5", "Lockheed Martin Prepar3D v6 (6.1.11.31671)",
         false},
        {"Lockheed Martin Prepar3D v5", {5, 3, 17, 28160}, 6, "D:\\Sims\\P3D V5", "Lockheed Martin Prepar3D v5 (5.3.17.28160)",
         true},
        {"Kitty-Hawk™", {11, 0, 0, 0}, 5, "", "", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.simulator);
        P3D_VERSION.value = k.wanted;
        SIM_INSTALL_PATH.value = std::string(k.installPath);
        // Disabled anew for each case, as a refusal before may have enabled it.
        gf_uiEnable(ALL_INSTALL_PATH.hwnd, false);
        SimScenario s = qlbytest::steppedScenario();
        s.simulatorName = k.simulator;
        s.version = k.version;
        // The simulator runs before the link starts, so the link finds it without the waiting
        // phase.
        startWorld(s);
        startLink(k.wanted);
        // The window thread is this one: pump while the link works.
        bool done = waitFor([&] {
            gf_uiPumpPending();
            return k.accepted ? g_mainWindow.g_windowSimName.empty() == false && world->waitDelivered(std::chrono::milliseconds(0))
                              : !client.joinable() || !qlbytest::errorLine().empty();
        });
        ASSERT_TRUE(done);
        if (k.accepted) {
            EXPECT_EQ(std::string(g_mainWindow.g_windowSimName), k.shown);
            EXPECT_EQ(qlbytest::errorLine(), "");
            EXPECT_NE(simHandle(), nullptr) << work.log();
            EXPECT_FALSE(gf_uiIsEnabled(ALL_INSTALL_PATH.hwnd));
        } else {
            // The thread shows the error, closes the connection and ends; no exit reason.
            ASSERT_TRUE(waitFor([&] {
                gf_uiPumpPending();
                return simHandle() == nullptr && world->connectionCount() == 0;
            }));
            // An empty text in the table selects the MSFS message. Otherwise the message quotes
            // the name together with the version, such as 'Lockheed Martin Prepar3D v6
            // (6.1.11.31671)'.
            std::string expected = *k.shown ? fmt::format("78: wrong P3D version '{}' connects ... ?)", k.shown)
                                            : "78: KittyHawk, (MSFS) not being P3D connects ... ?";
            EXPECT_EQ(qlbytest::errorLine(), expected);
            EXPECT_THAT(work.log(), HasSubstr("Error " + expected + "\r\n"));
            // A wrong Prepar3D version enables the install path for editing. With MSFS the box
            // stays disabled.
            EXPECT_EQ(gf_uiIsEnabled(ALL_INSTALL_PATH.hwnd), *k.shown != '\0');
            EXPECT_FALSE(g_stopRequested.load());
            EXPECT_EQ(g_exitReason.load(), ExitReason::NotYetSet);
        }
        // The link is stopped before the simulator it talks to is destroyed, and its state is
        // reset once the thread is gone.
        stopLink();
        world.reset();
        gf_resetSimLink();
        gf_clearErrorLine();
        // The wait for an accepted case looks for a name that isn't empty. A name left from the
        // case before would end that wait too early.
        g_mainWindow.g_windowSimName = std::string();
    }
    // The parameter is a global and would keep a handle to a control that the reset destroys.
    ALL_INSTALL_PATH.hwnd = UiHwnd{};
    gf_uiReset();
}

// The simulator goes away while a flight is running. The link has to notice by itself, record the
// reason and end its thread without a stop request from the test.
TEST_F(SimLinkTest, SimulatorClosedMidRunEndsTheRun)
{
    connect();
    ASSERT_TRUE(g_flightRunning.load());
    world->stop();
    ASSERT_TRUE(waitFor([&] { return !client.joinable() || g_stopRequested.load(); }));
    // No stop is requested before the join, so it returns just because the link ended itself.
    client.join();
    EXPECT_EQ(g_exitReason.load(), ExitReason::SimWasClosed);
    // The closed simulator ends the run and starts no countdown to a restart.
    EXPECT_EQ(g_restartCountdown.load(), 0);
    EXPECT_FALSE(g_flightRunning.load());
    EXPECT_EQ(simHandle(), nullptr);
    EXPECT_FALSE(g_mainWindow.g_simConnected.load());
    // The loss is noticed through the failing dispatch call, whose name appears in the error line.
    EXPECT_THAT(qlbytest::errorLine(), HasSubstr("CallDispatch"));
    EXPECT_THAT(work.log(), HasSubstr("Flight Simulator no longer connected, QLBY_P3D will stop ...\r\n"));
}

TEST_F(SimLinkTest, AFailedCloseIsOnlyLogged)
{
    connect();
    // The simulator refuses the next Close call. The link still has to drop its handle and finish;
    // the failure shows in the log and not in the exit reason.
    world->failNextCalls("Close");
    stopLink();
    EXPECT_THAT(work.log(), HasSubstr("===> Closing SimConnect failed?!\r\n"));
    EXPECT_EQ(simHandle(), nullptr);
    EXPECT_EQ(g_exitReason.load(), ExitReason::NotYetSet);
}

// Puts something into the queues, buffers and flags first, so that each check after the reset
// compares with a state that was really changed.
TEST_F(SimLinkTest, ResetBeforeRestartRestoresTheStartState)
{
    connect();
    receiveUserData();
    gf_queueClientEvent(ClientEvent{12, EVENT_GEAR_SET, 1});
    gf_queueRemoval(12);
    // The entry goes into the fill buffer and the swap makes that the flush buffer. Afterwards one
    // buffer holds an entry and both pointers are exchanged, and the reset has to mend both.
    g_positionFill->push_back(PositionWrite{{}, 12});
    gf_swapPositionBuffers();
    g_simConnectError = true;
    // The thread uses the same queues and buffers, so it has to be gone before they are reset.
    stopLink();
    // Changed between stop and reset to show that the reset takes over the version now set, as a
    // restart with another simulator needs.
    P3D_VERSION.value = 6;
    gf_resetSimLink();
    EXPECT_EQ(g_simVersionWanted.load(), 6);
    EXPECT_EQ(g_userObjectId.load(), 2u);
    EXPECT_FALSE(g_simConnectError.load());
    EXPECT_FALSE(g_flightRunning.load());
    EXPECT_TRUE(g_simNotYetConnected.load());
    EXPECT_EQ(g_positionFill, &g_positionBuffers[0]);
    EXPECT_EQ(g_positionFlush, &g_positionBuffers[1]);
    EXPECT_TRUE(g_positionBuffers[0].empty() && g_positionBuffers[1].empty());
    EXPECT_TRUE(g_simEvents.empty() && g_simRemovals.empty() && g_simCreations.empty());
    // The user aircraft data was filled by receiveUserData above; a latitude of zero shows that it
    // was cleared as well.
    EXPECT_EQ(gf_requestUserAcData().latitude, 0.0);
}
