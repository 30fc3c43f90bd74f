// The outgoing queues and the frame flush; failed calls and the position buffer swap.
#include "simlinktest.h"

#include <cmath>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using qlbytest::callsStartingWith;
using qlbytest::SimLinkTest;
using qlbytest::takeAcMessages;

namespace {

// Only the place and the altitude vary between the tests; the remaining values are fixed and are
// not checked.
AiPositionData pose(double lat, double lon, double altitude)
{
    return AiPositionData{lat, lon, -0.05, 0.1, 1.2, altitude, 5, 150};
}

}  // namespace

// One frame empties all queues. Events go out in the order in which they were queued, and light
// states are spread into one event per light. Position writes do not appear in the transcript, so
// they are checked on the objects themselves.
TEST_F(SimLinkTest, FrameSendsPositionsEventsAndRemovalsInOrder)
{
    connect();
    receiveUserData();
    std::uint32_t id = createOurs("DLH4AB", 0x3C6444);
    std::uint32_t userId = g_userObjectId.load();
    // Drops the calls made while connecting and creating, so that the list below can be complete
    // and not just contain the expected calls.
    world->clearTranscript();

    // A flaps event is wrapped in two releases of AI control, one before and one after it; the
    // light events go out without any. The value 8192 is half of the full range, hence the 50
    // percent below.
    gf_queueClientEvent(ClientEvent{id, EVENT_FLAPS_SET, 8192});
    // The order of the fields is that of the events below: nav, beacon, landing, taxi, strobes,
    // logo, cabin.
    gf_queueLightStates(id, LightStates{1, 1, 0, 0, 1, 1, 0});
    // Queued after the light states, which switch the cabin light off. The later event wins, so
    // the cabin light is on in the final check.
    gf_queueCabinLights(id, 1);
    g_positionFill->push_back(PositionWrite{pose(51.30, 6.80, 2500), id});
    g_positionFill->push_back(PositionWrite{pose(10, 10, 10), userId});  // never written
    // A frame reads the flush buffer only. Without the swap the two positions would stay in the
    // fill buffer and not be sent.
    gf_swapPositionBuffers();
    // The user's own aircraft must not be removed: the request leaves a log line, and no
    // AIRemoveObject appears in the transcript.
    gf_queueRemoval(userId);
    frames(1);

    EXPECT_THAT(world->transcript(),
                ElementsAre(fmt::format("AIReleaseControl|{}|103", id),
                            fmt::format("TransmitClientEvent|{}|FLAPS_SET|8192|301|0", id),
                            fmt::format("AIReleaseControl|{}|103", id),
                            fmt::format("TransmitClientEvent|{}|NAV_LIGHTS_SET|1|301|0", id),
                            fmt::format("TransmitClientEvent|{}|BEACON_LIGHTS_SET|1|301|0", id),
                            fmt::format("TransmitClientEvent|{}|LANDING_LIGHTS_SET|0|301|0", id),
                            fmt::format("TransmitClientEvent|{}|TAXI_LIGHTS_SET|0|301|0", id),
                            fmt::format("TransmitClientEvent|{}|STROBES_SET|1|301|0", id),
                            fmt::format("TransmitClientEvent|{}|LOGO_LIGHTS_SET|1|301|0", id),
                            fmt::format("TransmitClientEvent|{}|CABIN_LIGHTS_SET|0|301|0", id),
                            fmt::format("TransmitClientEvent|{}|CABIN_LIGHTS_SET|1|301|0", id)));
    auto o = world->object(id);
    EXPECT_DOUBLE_EQ(o->latitude, 51.30);
    EXPECT_DOUBLE_EQ(o->altitudeFt, 2500);
    EXPECT_NEAR(o->flapsPercent, 50, 0.01);
    EXPECT_EQ(o->lights, SIM_LIGHT_NAV | SIM_LIGHT_BEACON | SIM_LIGHT_STROBE | SIM_LIGHT_LOGO | SIM_LIGHT_CABIN);
    EXPECT_EQ(world->object(userId)->positionWrites, 0u);
    EXPECT_THAT(work.log(), HasSubstr(fmt::format("===> SimConnect call to remove ac with objectid {}\r\n", userId)));
    EXPECT_TRUE(g_simEvents.empty() && g_simRemovals.empty() && g_positionFlush->empty());

    // A failed FLAPS_SET gets no second release; the run goes on.
    world->clearTranscript();
    // The first release has already gone out when the event fails, so the transcript holds that
    // one call and nothing after it.
    world->failNextCalls("TransmitClientEvent");
    gf_queueClientEvent(ClientEvent{id, EVENT_FLAPS_SET, 16383});
    frames(1);
    EXPECT_THAT(world->transcript(), ElementsAre(fmt::format("AIReleaseControl|{}|103", id)));
    EXPECT_EQ(qlbytest::messageLine(), "SimConnect TransmitClientEvent: 218 fails");
    EXPECT_THAT(work.log(), HasSubstr("SimConnect TransmitClientEvent: 218 fails\r\n"));
    EXPECT_FALSE(g_stopRequested.load());

    // A removal goes out at the next frame; the simulator reports it at the one after.
    gf_queueRemoval(id);
    frames(1);
    EXPECT_THAT(callsStartingWith(*world, "AIRemoveObject"), ElementsAre(fmt::format("AIRemoveObject|{}|105", id)));
    frames(1);
    EXPECT_FALSE(world->object(id).has_value());
    // The message comes from the simulator's report and not from queueing the removal, so it is
    // there only after the second frame.
    auto messages = takeAcMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, ACMSG_OBJECT_REMOVED);
    EXPECT_EQ(messages[0].objectId, id);
}

// The frame handler must not wait for the mutex. When it is taken, the frame is skipped and the
// queues stay as they are.
TEST_F(SimLinkTest, BusyMutexKeepsEverythingForTheNextFrame)
{
    connect();
    receiveUserData();
    std::uint32_t id = createOurs("BAW12", 0x400123);
    world->clearTranscript();

    gf_queueClientEvent(ClientEvent{id, EVENT_GEAR_SET, 0});
    queueCreation(request("BAW13", 0x400124));
    g_positionFill->push_back(PositionWrite{pose(51.31, 6.81, 3000), id});
    gf_swapPositionBuffers();
    {
        // The test itself holds the mutex while two frames run. A handler that waited for it would
        // keep these frames from finishing.
        std::lock_guard busy(g_simConnectMutex);
        frames(2);
    }
    EXPECT_THAT(world->transcript(), IsEmpty());
    EXPECT_EQ(world->object(id)->positionWrites, 0u);

    // The next tick's positions replace the ones not yet sent.
    g_positionFill->push_back(PositionWrite{pose(51.32, 6.82, 3100), id});
    gf_swapPositionBuffers();
    frames(1);
    EXPECT_THAT(world->transcript(), ElementsAre(fmt::format("TransmitClientEvent|{}|GEAR_SET|0|301|0", id),
                                                 "AICreateNonATCAircraft|Test Airliner Blue|BAW13|104"));
    auto o = world->object(id);
    EXPECT_EQ(o->positionWrites, 1u);
    EXPECT_DOUBLE_EQ(o->latitude, 51.32);
    EXPECT_FALSE(o->gearDown);
}

// Here the call itself fails, which means that the connection can no longer be relied on. This
// ends the run, while a refusal that the simulator reports later costs only the one aircraft.
TEST_F(SimLinkTest, FailedCreationCallEndsTheRunAndLaterFramesDiscard)
{
    connect();
    receiveUserData();
    std::uint32_t id = createOurs("AFR1", 0x390001);
    world->clearTranscript();
    world->failNextCalls("AICreateNonATCAircraft");
    queueCreation(request("AFR2", 0x390002));
    frames(1);
    // The log shows the hexid in decimal: 0x390002 is 57 * 65536 + 2 = 3735554.
    EXPECT_THAT(work.log(), HasSubstr("===> ! Simcon call to create ac in sim failed, hexid:3735554, liv: 'Test "
                                      "Airliner Blue', callsign: AFR2)\r\n"));
    EXPECT_THAT(work.log(), HasSubstr("SimConnect request error\r\n"));
    EXPECT_TRUE(g_simConnectError.load());
    EXPECT_EQ(g_exitReason.load(), ExitReason::SimConnectError);
    EXPECT_EQ(g_restartCountdown.load(), 9);
    // A creation that was not sent must not wait for an object that will not come.
    EXPECT_TRUE(g_pendingCreations.empty());

    // One entry of each kind is queued after the failure. The frames must empty the queues without
    // sending, or they would go on growing until the restart.
    gf_queueClientEvent(ClientEvent{id, EVENT_GEAR_SET, 0});
    gf_queueRemoval(id);
    queueCreation(request("AFR3", 0x390003));
    g_positionFill->push_back(PositionWrite{pose(52, 7, 4000), id});
    gf_swapPositionBuffers();
    frames(2);
    gf_requestUserAcData();  // not sent any more
    ASSERT_TRUE(world->waitDelivered());
    EXPECT_THAT(world->transcript(), IsEmpty());
    EXPECT_TRUE(g_simEvents.empty() && g_simCreations.empty() && g_simRemovals.empty());
    EXPECT_TRUE(g_positionBuffers[0].empty() && g_positionBuffers[1].empty());
    EXPECT_EQ(world->object(id)->positionWrites, 0u);
}

// Each case lets one kind of call fail and checks its text and whether the run ends. A missing
// packet id is the exception: the creation itself has been sent, so the run goes on.
TEST_F(SimLinkTest, FailedCallsAndTheirTexts)
{
    connect();
    receiveUserData();
    std::uint32_t id = createOurs("KLM1", 0x480001);
    struct Case {
        const char* operation;
        std::function<void()> act;
        std::string alert;
        bool endsRun;
    };
    const Case cases[] = {
        {"RequestDataOnSimObject", [] { gf_requestUserAcData(); },
         "===> SimConnect request user ac position fails", true},
        {"RequestDataOnSimObject", [] { gf_requestUserAcTitleModel(); },
         "===> SimConnect request user ac title fails", true},
        {"AIRemoveObject", [&] { gf_queueRemoval(id); frames(1); },
         fmt::format(" !SimConnect call to remove AI ac from sim failed, id {}?", id), true},
        {"GetLastSentPacketID", [&] { queueCreation(request("KLM2", 0x480002)); frames(1); },
         "===> GetLastSentPacketID", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.operation);
        // Both have to be reset for each case. The stop state keeps its first reason, and after an
        // error the link sends no more requests, so the next call would not even be tried.
        gf_resetStopState();
        g_simConnectError = false;
        world->failNextCalls(k.operation);
        k.act();
        ASSERT_TRUE(world->waitDelivered());
        EXPECT_THAT(work.log(), HasSubstr(k.alert));
        EXPECT_EQ(g_simConnectError.load(), k.endsRun);
        EXPECT_EQ(g_exitReason.load(), k.endsRun ? ExitReason::SimConnectError : ExitReason::NotYetSet);
    }
    // The creation whose packet id was not available is kept with packet id 0.
    ASSERT_EQ(g_pendingCreations.size(), 1u);
    EXPECT_EQ(g_pendingCreations[0].packetId, 0u);

    // Once the run has failed, request 109 is not sent again; a stop already requested keeps its reason.
    g_simConnectError = true;
    world->clearTranscript();
    gf_requestUserAcData();
    ASSERT_TRUE(world->waitDelivered());
    EXPECT_THAT(callsStartingWith(*world, "RequestDataOnSimObject|109"), IsEmpty());
    gf_resetStopState();
    // The later request error asks for a stop as well, but finds ReaderError with 15 already set
    // and changes neither the reason nor the countdown.
    gf_requestStop(ExitReason::ReaderError, 15);
    gf_simConnectRequestError();
    EXPECT_EQ(g_exitReason.load(), ExitReason::ReaderError);
    EXPECT_EQ(g_restartCountdown.load(), 15);
}

// Runs without a simulator. What the swap does on a busy mutex depends on the frame rate: up to 50
// it gives up at once, above that it waits.
TEST(SimPositionSwap, ExchangesOrDropsWhenBusy)
{
    // Earlier tests may leave the two pointers either way round, and the address checks below need
    // a known start.
    auto lt_reset = [] {
        std::lock_guard lock(g_simConnectMutex);
        g_positionBuffers[0].clear();
        g_positionBuffers[1].clear();
        g_positionFill = &g_positionBuffers[0];
        g_positionFlush = &g_positionBuffers[1];
    };
    lt_reset();
    g_positionFill->push_back(PositionWrite{pose(1, 1, 1), 11});
    gf_swapPositionBuffers();
    // The swap exchanges the pointers and copies nothing. The new fill buffer must be empty, or
    // old positions would be sent again with the next set.
    EXPECT_EQ(g_positionFill, &g_positionBuffers[1]);
    EXPECT_EQ(g_positionFlush, &g_positionBuffers[0]);
    EXPECT_TRUE(g_positionFill->empty());
    ASSERT_EQ(g_positionFlush->size(), 1u);

    // Busy at 50 frames per second: this tick's positions are dropped, the waiting ones stay.
    g_simFrameRate = 50.0f;
    g_positionFill->push_back(PositionWrite{pose(2, 2, 2), 12});
    {
        // Held by the same thread that calls the swap, so the swap may only try for the mutex and
        // not wait for it.
        std::unique_lock busy(g_simConnectMutex);
        gf_swapPositionBuffers();
    }
    EXPECT_TRUE(g_positionFill->empty());
    ASSERT_EQ(g_positionFlush->size(), 1u);
    // Object 11 from the first swap is still waiting, and the position for 12 is gone.
    EXPECT_EQ((*g_positionFlush)[0].objectId, 11u);

    // Busy above 50: the swap waits for the mutex.
    g_simFrameRate = 60.0f;
    g_positionFill->push_back(PositionWrite{pose(3, 3, 3), 13});
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        std::lock_guard busy(g_simConnectMutex);
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    // Waits until the holder really has the mutex. Otherwise the swap could get it first and
    // return without any wait.
    while (!holding)
        std::this_thread::yield();
    auto t0 = std::chrono::steady_clock::now();
    gf_swapPositionBuffers();
    // The holder sleeps 50 ms, but part of that may have passed before t0 was taken, so 20 ms is
    // asked for and not the full time.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));
    holder.join();
    ASSERT_EQ(g_positionFlush->size(), 1u);
    // After the wait the swap is carried out in full: 13 takes the place of 11, which was not
    // sent.
    EXPECT_EQ((*g_positionFlush)[0].objectId, 13u);

    gf_clearPositionBuffers();
    EXPECT_TRUE(g_positionBuffers[0].empty() && g_positionBuffers[1].empty());
    // The frame rate is global and would otherwise change how the swap behaves in later tests.
    g_simFrameRate = 0.0f;
}
