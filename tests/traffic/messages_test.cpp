// Messages from the simulator link: creation, lights and activation, ground data, removal.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/testsupport.h"
#include "core/geodesy.h"
#include "core/settings.h"
#include "liveries/uncreatable.h"
#include "simlink/flightplan.h"
#include "simlink/simlink.h"
#include "trafficfixture.h"
#include "traffic/acmessages.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

using trafficfixture::queuedEvents;
using trafficfixture::sample;

namespace {

// Each test posts a message with gf_postAcMessage and then calls drain, because nothing happens to
// the aircraft until gf_handleAcMessages takes the message from its queue. Flight plans go to a
// temporary folder of the test's own, where they can be found by name as the object id followed by
// .pln.
class MessagesTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        g_flightPlanFolder = plans.path();
    }
    // What a and b hold depends on the code: a creation message has the height above ground in b,
    // ground data have the ground's altitude in a and the height above it in b, and the static
    // centre of gravity comes as feet in a and radians in b.
    static AcMessage message(int32_t code, uint32_t objectId, uint32_t hexid, double a = 0, double b = 0) {
        AcMessage m;
        m.code = code;
        m.objectId = objectId;
        m.hexid = hexid;
        m.a = a;
        m.b = b;
        return m;
    }
    // One call counts as one tick for a newly created aircraft, so the number of calls decides how
    // far its lights and activation have come. The call that takes the creation message is the
    // first of them.
    static void drain(int times = 1) {
        for (int i = 0; i < times; ++i)
            gf_handleAcMessages();
    }
    qlbytest::TempDir plans;
};

}  // namespace

TEST_F(MessagesTest, CreatedLiveAircraftGetsPlanCgLightsAndIsActivatedAfter200Ticks) {
    LiveAc& ac = addLive(0x3C0001, "DLH1", SpawnState::adding2sim, sample(50, 8, 0, 12, 90, 0), "B744");
    // The plan needs a route; an aircraft without origin and destination gets none, as a later
    // test shows.
    ac.origin = "EDDF";
    ac.destination = "KJFK";
    gf_postAcMessage(message(ACMSG_LIVE_CREATED, 7, 0x3C0001, 0, 12.5));
    drain();
    EXPECT_EQ(ac.objectid, 7u);
    EXPECT_DOUBLE_EQ(ac.agl, 12.5);
    EXPECT_TRUE(ac.touchedDown);  // created on the ground
    EXPECT_TRUE(ac.planWritten);
    const std::string plan = qlbytest::readFile(plans / "7.pln");
    EXPECT_NE(plan.find("<FPType>IFR</FPType>"), std::string::npos);
    EXPECT_NE(plan.find("<DepartureID>EDDF</DepartureID>"), std::string::npos);
    EXPECT_EQ(count("AISetAircraftFlightPlan|7|"), 1);
    EXPECT_EQ(count("RequestDataOnSimObject|102|405|7|1"), 1);

    drain(48);  // 49 ticks since the creation message
    EXPECT_EQ(count("TransmitClientEvent|7|"), 0);
    // This is the 50th call, counting the one that took the message, and the first light event
    // goes out here. The second has followed by the 100th call.
    drain(1);
    EXPECT_EQ(count("TransmitClientEvent|7|"), 1);
    drain(50);
    EXPECT_EQ(count("TransmitClientEvent|7|"), 2);
    drain(100);  // the tick before the 200th after the one that took the creation message
    EXPECT_EQ(ac.spawnState, SpawnState::adding2sim);
    drain(1);  // 200 ticks after it
    EXPECT_EQ(ac.spawnState, SpawnState::active);
    EXPECT_TRUE(g_lightsQueue.empty());
    // Activation itself transmits no further event, so the count stays at the two sent during the
    // wait.
    EXPECT_EQ(count("TransmitClientEvent|7|"), 2);
}

TEST_F(MessagesTest, CreationCancelledWhileWithTheSimulatorIsRemovedRightAfterIt) {
    LiveAc& ac = addLive(0x3C0001, "DLH1", SpawnState::adding2sim, sample(50, 8, 3000, 200, 90, 0));
    ac.removeAircraftFromSim();  // its request was sent already
    // The simulator has not yet given an object id, so the removal can only be noted in the flag
    // and has to wait for the creation message.
    ASSERT_TRUE(ac.cancelFlag);
    gf_postAcMessage(message(ACMSG_LIVE_CREATED, 9, 0x3C0001));
    // One call to take the message and 200 more: the moment at which an aircraft that was not
    // cancelled would become active. This one must be leaving by then, with its new id 9 queued
    // for removal.
    drain(201);
    EXPECT_EQ(ac.spawnState, SpawnState::removingfromsim);
    EXPECT_FALSE(ac.cancelFlag);
    EXPECT_EQ(g_removeQueue, std::deque<uint32_t>{9});
}

TEST_F(MessagesTest, CreationMessagesForUnknownAircraftOrLowObjectIdsChangeNothing) {
    LiveAc& ac = addLive(0x3C0001, "DLH1", SpawnState::adding2sim, sample(50, 8, 3000, 200, 90, 0));
    // The hexid matches here, so it is the object id alone that makes these three messages be
    // ignored. The message after the loop is the reverse, a usable id with a hexid that no
    // aircraft has.
    for (uint32_t objectId : {0u, 1u, 2u})
        gf_postAcMessage(message(ACMSG_LIVE_CREATED, objectId, 0x3C0001));
    gf_postAcMessage(message(ACMSG_LIVE_CREATED, 11, 0x3C0999));
    drain();
    EXPECT_EQ(ac.objectid, 0u);
    EXPECT_TRUE(g_lightsQueue.empty());
    // Without a route: no flight plan and no line about it.
    gf_postAcMessage(message(ACMSG_LIVE_CREATED, 12, 0x3C0001));
    drain();
    EXPECT_FALSE(ac.planWritten);
    EXPECT_FALSE(std::filesystem::exists(plans / "12.pln"));
    EXPECT_FALSE(log.contains("===> " + ac.csRegAimoText() + " creating a flight plan failed"));
}

TEST_F(MessagesTest, GroundDataStartsTheLandingRollOnce) {
    // A second aircraft flares behind the one that touches down.
    addLive(0x3C0002, "DLH2", SpawnState::active, sample(50, 7.9, 300, 140, 90, 0));
    addLive(0x3C0001, "DLH1", SpawnState::active, sample(50, 8, 500, 140, 90, 0));
    LiveAc& second = *gf_findLiveAc(0x3C0002);
    second.objectid = 16;
    second.approach = true;
    // Stage 1 on approach is enough for gf_flareInProgress to count this aircraft, which is why
    // the answer stays true after the other one has touched down.
    second.flareStage = 1;
    LiveAc& ac = *gf_findLiveAc(0x3C0001);
    ac.objectid = 15;
    ac.approach = true;
    ac.flareStage = 2;
    ac.staticCgFt = 9;
    ac.staticPitch = 0.01;
    ac.pose.pitch = -0.05;
    ac.pose.heading = 1.5;
    // Ground data find their aircraft by object id 15; the 1 in the hexid field belongs to no
    // aircraft here.
    gf_postAcMessage(message(ACMSG_GROUND_DATA, 15, 1, 100, 0));
    drain();
    EXPECT_TRUE(ac.touchedDown);
    EXPECT_TRUE(ac.landingRoll);
    EXPECT_TRUE(ac.landed);
    EXPECT_FALSE(ac.flaring());
    EXPECT_TRUE(gf_flareInProgress());  // the second one still flares, until it is removed
    second.removeAircraftFromSim();
    EXPECT_FALSE(gf_flareInProgress());
    EXPECT_DOUBLE_EQ(ac.touchdownHeading, 1.5);
    // The ground at 100 plus the static centre of gravity of 9 gives 109.
    EXPECT_DOUBLE_EQ(ac.pose.altitude, 109);
    // The pitch goes from -0.05 to the static 0.01 in equal steps, so each tick adds 0.06 /
    // derotationTicks.
    EXPECT_DOUBLE_EQ(ac.pitchRate, (0.01 - -0.05) / ac.derotationTicks);
    EXPECT_EQ(g_identityCheckList, std::vector<uint32_t>{0x3C0001});
    const auto events = queuedEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].eventId, EVENT_SPOILERS_SET);
    EXPECT_EQ(events[0].data, 16383u);
    // The call is expected in the transcript only if the scenario records data settings there.
    EXPECT_EQ(count("SetDataOnSimObject|401|15"), world->scenario().transcriptSetData ? 1 : 0);
    // Later ground data only follow the ground.
    gf_postAcMessage(message(ACMSG_GROUND_DATA, 15, 1, 103, 4));
    drain();
    // The ground at 103 plus 9 gives 112. The list of identity checks still has one entry, so the
    // landing roll was not started a second time.
    EXPECT_DOUBLE_EQ(ac.pose.altitude, 112);
    EXPECT_DOUBLE_EQ(ac.agl, 4);
    EXPECT_EQ(g_identityCheckList.size(), 1u);
}

TEST_F(MessagesTest, StaticCentreOfGravityWithinItsLimits) {
    struct Case {
        double cg, pitchDeg;
        double wantCg, wantPitchDeg;
    };
    // The first two pairs are refused: the centre of gravity keeps the 7 set below and the pitch
    // ends at 0.7 degrees. The last two are taken over as they came, so 35 ft is still accepted
    // while 40 ft with 3 degrees is not.
    for (const Case c : {Case{0.5, -2, 7, 0.7}, Case{40, 3, 7, 0.7}, Case{12, 1, 12, 1}, Case{35, -0.5, 35, -0.5}}) {
        SetUp();
        LiveAc& ac = addLive(0x3C0001, "DLH1", SpawnState::adding2sim, sample(50, 8, 0, 0, 90, 0));
        ac.objectid = 16;
        ac.staticCgFt = 7;
        gf_postAcMessage(message(ACMSG_STATIC_CG, 16, 0, c.cg, c.pitchDeg * DEG2RAD));
        drain();
        EXPECT_DOUBLE_EQ(ac.staticCgFt, c.wantCg);
        EXPECT_NEAR(ac.staticPitch, c.wantPitchDeg * DEG2RAD, 1e-12);
        TearDown();
    }
    // googletest calls TearDown once more after the body, so the world torn down by the last case
    // has to be set up again.
    SetUp();
}

TEST_F(MessagesTest, BlockedCallsignRemovesBufferedAndActiveAircraftOnly) {
    LOG.value = false;  // these lines are written whatever LOG says
    LiveAc& buffered = addLive(0x3C0001, "BLK1", SpawnState::buffer, sample(50, 8, 0, 0, 90, 0));
    LiveAc& active = addLive(0x3C0002, "BLK2", SpawnState::active, sample(50, 8, 0, 0, 90, 0));
    active.objectid = 17;
    LiveAc& adding = addLive(0x3C0003, "BLK3", SpawnState::adding2sim, sample(50, 8, 0, 0, 90, 0));
    for (uint32_t hexid : {0x3C0001u, 0x3C0002u, 0x3C0003u})
        gf_postAcMessage(message(ACMSG_CALLSIGN_BLOCKED, 0, hexid));
    drain();
    EXPECT_TRUE(buffered.deleteFlag);
    EXPECT_TRUE(log.contains(buffered.acText() + " will be removed from buffer while blocked"));
    EXPECT_EQ(active.spawnState, SpawnState::removingfromsim);
    EXPECT_TRUE(log.contains(active.acText() + " removed from simulator immediately while blocked"));
    // An aircraft whose creation is still with the simulator is left alone: it is neither marked
    // for deletion nor put into removal.
    EXPECT_EQ(adding.spawnState, SpawnState::adding2sim);
    EXPECT_FALSE(adding.deleteFlag);
}

TEST_F(MessagesTest, FailedCreationForgetsTheLiveryAndTheAircraft) {
    addLive(0x3C0001, "DLH1", SpawnState::adding2sim, sample(50, 8, 0, 0, 90, 0)).liveryTitle = title("Broken A320");
    addLive(0x3C0002, "DLH2", SpawnState::active, sample(50, 8, 0, 0, 90, 0));
    addStatic(5, "DLH5*", SpawnState::adding2sim).liveryTitle = title("Broken Static");
    gf_postAcMessage(message(ACMSG_CREATION_FAILED, 0, 0x3C0001));
    // A static aircraft is named by its own number in the hexid field, here 5.
    gf_postAcMessage(message(ACMSG_CREATION_FAILED, 0, 5));
    drain();
    ASSERT_EQ(g_liveAcs.size(), 1u);
    EXPECT_EQ(g_liveAcs[0].hexid, 0x3C0002u);
    EXPECT_TRUE(g_staticAcs.empty());
    EXPECT_TRUE(gf_isFailedLivery("Broken A320"));
    EXPECT_TRUE(gf_isFailedLivery("Broken Static"));
}

// The message carries only the object id; the state of the aircraft decides what follows. One in
// liveryrespawn returns to the buffer without an object id, one in removingfromsim is erased along
// with its plan file.
TEST_F(MessagesTest, RemovedObjectEndsTheAircraftOrBringsARespawnBackToItsBuffer) {
    LiveAc& respawn = addLive(0x3C0001, "DLH1", SpawnState::liveryrespawn, sample(50, 8, 0, 0, 90, 0));
    respawn.objectid = 20;
    // These differ from the 5 and 4 expected at the end, so the test sees that the return to the
    // buffer sets both indices anew.
    respawn.throttleIndex = 2;
    respawn.flapsIndex = 1;
    LiveAc& leaving = addLive(0x3C0002, "DLH2", SpawnState::removingfromsim, sample(50, 8, 0, 0, 90, 0));
    leaving.objectid = 21;
    leaving.planWritten = true;
    qlbytest::writeFile(plans / "21.pln", "plan");
    // A plan that cannot be deleted is logged; the drain goes on.
    LiveAc& stuck = addLive(0x3C0003, "DLH3", SpawnState::removingfromsim, sample(50, 8, 0, 0, 90, 0));
    stuck.objectid = 22;
    stuck.planWritten = true;
    // This makes 22.pln a folder with something in it, which a plain file removal cannot delete.
    qlbytest::writeFile(plans / "22.pln" / "inside", "a folder in the way");
    addStatic(6, "DLH6*", SpawnState::removingfromsim).objectid = 23;
    // 22 comes before 21 and 23, so their removal proves that the failed deletion does not stop
    // the drain.
    for (uint32_t objectId : {20u, 22u, 21u, 23u})
        gf_postAcMessage(message(ACMSG_OBJECT_REMOVED, objectId, 0));
    drain();
    // Only the respawn is left: the aircraft with the stuck plan is erased too.
    ASSERT_EQ(g_liveAcs.size(), 1u);
    const LiveAc& back = g_liveAcs[0];
    EXPECT_EQ(back.hexid, 0x3C0001u);
    EXPECT_EQ(back.spawnState, SpawnState::buffer);
    EXPECT_EQ(back.objectid, 0u);
    EXPECT_EQ(back.throttleIndex, 5);
    EXPECT_EQ(back.flapsIndex, 4);
    EXPECT_FALSE(std::filesystem::exists(plans / "21.pln"));
    EXPECT_TRUE(g_staticAcs.empty());
    bool logged = false;
    for (const std::string& line : log.body())
        logged = logged || line.rfind("===> gf_onObjectRemoved: ", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST_F(MessagesTest, CreatedStaticAircraftIsShutDownAtItsStandAfter200Ticks) {
    StaticAc& parked = addStatic(8, "DLH8*", SpawnState::adding2sim);
    gf_postAcMessage(message(ACMSG_STATIC_CREATED, 30, 8));
    // These 200 calls include the one that takes the message, so activation is due only at the
    // next call, the 201st.
    drain(200);
    EXPECT_EQ(parked.spawnState, SpawnState::adding2sim);
    drain(1);
    EXPECT_EQ(parked.spawnState, SpawnState::active);
    EXPECT_EQ(parked.objectid, 30u);
    EXPECT_EQ(parked.throttleIndex, 0);
    const auto events = queuedEvents();
    // Stops the test before the indexing below could read past the end of a shorter list.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].eventId, EVENT_THROTTLE_SET);
    EXPECT_EQ(events[1].eventId, EVENT_FLAPS_SET);
    EXPECT_EQ(events[2].eventId, EVENT_ENGINE_AUTO_SHUTDOWN);
    EXPECT_EQ(events.back().eventId, EVENT_CABIN_LIGHTS_SET);
    // The callsign is padded to eight characters and a space follows, hence four spaces after
    // DLH8*.
    EXPECT_TRUE(log.contains("sid==0? : DLH8*    parked"));
}

TEST_F(MessagesTest, LiveAircraftCreatedOnAStandRemovesTheStaticOneThere) {
    LOG.value = false;
    LiveAc& live = addLive(0x3C0001, "DLH1", SpawnState::adding2sim, sample(50, 8, 0, 0, 90, 0));
    live.motionState = MotionState::parked;
    live.standId = 3;
    StaticAc& other = addStatic(4, "DLH4*", SpawnState::active, 3);
    other.objectid = 40;
    // Stand 3 is the one the live aircraft takes. The choice waiting for it must go, or another
    // static aircraft could be put there, while the one for stand 5 must stay.
    for (int32_t standNumber : {3, 5}) {
        StaticChoice choice;
        choice.standNumber = standNumber;
        g_staticStack.push_back(choice);
    }
    gf_postAcMessage(message(ACMSG_LIVE_CREATED, 41, 0x3C0001));
    // A single call is enough: the stand is cleared when the creation message is taken, not at the
    // activation 200 ticks later.
    drain();
    EXPECT_EQ(g_staticAcs[0].spawnState, SpawnState::removingfromsim);
    ASSERT_EQ(g_staticStack.size(), 1u);
    EXPECT_EQ(g_staticStack[0].standNumber, 5);
    // \x97 is a single byte in the log line, and the space behind it ends the escape.
    EXPECT_TRUE(log.contains("sid==?  : DLH1     parks over static DLH4* \x97 static will be removed"));
}
