// A live and a static aircraft from the tick through the simulator link into SimWorld and out again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "common/childprocess.h"
#include "common/testsupport.h"
#include "liveries/uncreatable.h"
#include "platform/simconnect/simworld.h"
#include "simlink/flightplan.h"
#include "simlink/simlink.h"
#include "trafficfixture.h"
#include "traffic/acmessages.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

using trafficfixture::sample;

namespace {

// Runs aircraft through their whole life with the real client thread between the traffic tables
// and a SimWorld. SetUp starts the world before the link and waits for the connection, since
// creations need an open handle. Each step runs one manager tick and then one simulator frame, so
// what a tick sends is answered in time for a later tick. The tests watch the record on one side
// and the simulated object on the other. TearDown ends the thread before the world it talks to.
class CreationTest : public TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        SimScenario scenario;
        // With no frame rate of its own the world advances only by stepFrames, which keeps ticks
        // and frames in step and lets the test count ticks exactly.
        scenario.frameRate = 0;
        scenario.titles = {SimInstalledTitle{"Test Airbus A320", 9.0, 0.5}};
        scenario.userLatitude = 50;
        scenario.userLongitude = 8;
        world = std::make_unique<SimWorld>(scenario);
        world->start();
        // Plan files go to a folder of this test's own, so the checks for them can't meet files
        // from elsewhere.
        g_flightPlanFolder = plans.path();
        gf_initSimLink(5);
        client = std::jthread(lf_simClientThread);
        ASSERT_TRUE(qlbytest::waitFor(
            [] {
                // The client thread writes the handle, so it is read under its mutex.
                std::lock_guard lock(g_simConnectMutex);
                return g_hSimConnect != nullptr;
            },
            std::chrono::seconds(10)))
            << "the simulator link did not connect";
        // The live aircraft's samples are due at ticks 1100 and 1300, so the clock starts shortly
        // before the first of them.
        setTick(1000);
    }
    void TearDown() override {
        client.request_stop();
        // The thread must have ended before the world stops and before the base class tears down
        // its state, or it could still be using either.
        client.join();
        world->stop();
        TrafficTest::TearDown();
    }
    // One tick of the manager, then one simulator frame, delivered.
    void step() {
        ticks(1);
        world->stepFrames(1);
        world->waitDelivered();
    }
    int toggles(uint32_t objectId) const {
        int n = 0;
        // rfind with position 0 matches only at the start of a line, and the bar after the id
        // keeps object 1 from matching the lines of object 12.
        for (const std::string& line : world->transcript())
            n += line.rfind(fmt::format("TransmitClientEvent|{}|ALL_LIGHTS_TOGGLE|", objectId), 0) == 0;
        return n;
    }

    qlbytest::TempDir plans;
    std::unique_ptr<SimWorld> world;
    // Declared last, so destroyed first: a jthread still running then is asked to stop and joined
    // while the world still exists.
    std::jthread client;
};

}  // namespace

TEST_F(CreationTest, LiveAircraftIsCreatedActivatedMovedAndRemoved) {
    LiveAc& buffered = addLive(0x3C0001, "DLH123", SpawnState::buffer, sample(50.1, 8, 4000, 220, 90, 1100));
    buffered.stream.push_back(sample(50.1, 8.01, 4000, 220, 90, 1300));
    buffered.origin = "EDDF";
    buffered.destination = "EDDL";
    // Ties the aircraft to the one title the scenario has installed, so the creation can't depend
    // on livery matching.
    g_keptLiveries[0x3C0001] = title("Test Airbus A320");
    int32_t createdAt = -1;
    int32_t activeAt = -1;
    uint32_t objectId = 0;
    int togglesAt50 = -1, togglesAt100 = -1;
    for (int i = 0; i < 2000 && activeAt < 0; ++i) {
        step();
        // Looked up afresh after each step, because the tick works on the table and may erase the
        // record; a null here means it was lost before it became active.
        LiveAc* ac = gf_findLiveAc(0x3C0001);
        ASSERT_NE(ac, nullptr);
        if (createdAt < 0 && ac->objectid != 0) {
            createdAt = g_tickCount.load() - 1;
            objectId = ac->objectid;
        }
        if (createdAt >= 0) {
            // The -1 cancels out, so this is the number of ticks since the one that showed the
            // object id, counted from 0. 48 is therefore the 49th tick, with no toggle yet, 49 the
            // 50th with the first toggle, and 99 the 100th with the second.
            const int32_t since = g_tickCount.load() - 1 - createdAt;
            if (since == 48) {
                EXPECT_EQ(toggles(objectId), 0);
            }
            if (since == 49)
                togglesAt50 = toggles(objectId);
            if (since == 99)
                togglesAt100 = toggles(objectId);
            if (ac->spawnState == SpawnState::active)
                activeAt = g_tickCount.load() - 1;
        }
    }
    ASSERT_GE(createdAt, 0) << "the simulator never reported the object";
    ASSERT_GE(activeAt, 0);
    EXPECT_EQ(activeAt - createdAt, 200);
    EXPECT_EQ(togglesAt50, 1);
    EXPECT_EQ(togglesAt100, 2);

    // The object is ours: frozen, with its flight plan, engines running and written every tick.
    for (int i = 0; i < 5; ++i)
        step();
    const auto object = world->object(objectId);
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->atcId, "DLH123");
    EXPECT_EQ(object->title, "Test Airbus A320");
    EXPECT_FALSE(object->aiControlled);
    EXPECT_TRUE(object->frozenLatLon);
    EXPECT_EQ(object->departure, "EDDF");
    EXPECT_EQ(object->destination, "EDDL");
    EXPECT_TRUE(object->enginesRunning);
    EXPECT_GE(object->positionWrites, 4u);
    // Both samples lie on latitude 50.1, so the object must keep it however far east it has moved.
    EXPECT_NEAR(object->latitude, 50.1, 1e-9);
    EXPECT_TRUE(std::filesystem::exists(plans / fmt::format("{}.pln", objectId)));

    // Removal: queued, sent within ten ticks, reported removed, erased with its flight plan.
    gf_findLiveAc(0x3C0001)->removeAircraftFromSim();
    // 25 steps cover the wait of up to ten ticks plus the frames and ticks in which the
    // simulator's report comes back and is handled.
    for (int i = 0; i < 25 && gf_findLiveAc(0x3C0001); ++i)
        step();
    EXPECT_EQ(gf_findLiveAc(0x3C0001), nullptr);
    EXPECT_FALSE(world->object(objectId).has_value());
    EXPECT_FALSE(std::filesystem::exists(plans / fmt::format("{}.pln", objectId)));
}

TEST_F(CreationTest, StaticAircraftIsParkedAfterItsCreation) {
    // The record is placed in adding2sim and its request queued by hand, so the test starts where
    // the decision to create it has already been made.
    StaticAc& parked = addStatic(17, "DLH17*", SpawnState::adding2sim);
    parked.liveryTitle = title("Test Airbus A320");
    CreationRequest request;
    request.initPos = SimInitPosition{50.01, 8.01, 0, 0, 0, 90, 1, 0};
    request.callsign = "DLH17*";
    request.title = parked.liveryTitle;
    // For a static aircraft this field holds the number that gf_findStaticAc looks it up by, not a
    // transponder address; it ties the new object to the record.
    request.hexid = 17;
    g_staticCreationQueue.push_back(request);
    bool active = false;
    for (int i = 0; i < 1000 && !active; ++i) {
        step();
        active = gf_findStaticAc(17)->spawnState == SpawnState::active;
    }
    ASSERT_TRUE(active);
    // Commands sent on becoming active need further frames to reach the object before its engines
    // and throttle are checked.
    for (int i = 0; i < 3; ++i)
        step();
    const auto object = world->objectByAtcId("DLH17*");
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(gf_findStaticAc(17)->objectid, object->id);
    EXPECT_FALSE(object->enginesRunning);
    EXPECT_EQ(object->throttlePercent[0], 0.0);
}
