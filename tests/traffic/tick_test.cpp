// The 10 ms step: its order, the pacing of requests to the simulator and the position hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/settings.h"
#include "platform/simconnect/simworld.h"
#include "realtraffic/weatherreader.h"
#include "simlink/simlink.h"
#include "trafficfixture.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"
#include "traffic/tick.h"
#include "traffic/standlearning.h"

using trafficfixture::queuedCreations;
using trafficfixture::queuedRemovals;
using trafficfixture::record;
using trafficfixture::sample;

namespace {

class TickTest : public WorldTest {
protected:
    // Pacing depends only on the queues, so a callsign and a hexid are enough and the rest keeps
    // its defaults.
    static CreationRequest request(const std::string& callsign, uint32_t hexid) {
        CreationRequest r;
        r.callsign = callsign;
        r.hexid = hexid;
        return r;
    }
};

}  // namespace

TEST_F(TickTest, EveryPeriodicDutyRunsAtTickZero) {
    // Zero is a multiple of every interval, so all duties fall due in the same tick. Even then
    // only one removal is sent, and 42 stays for a later tick.
    setTick(0);
    g_removeQueue = {41, 42};
    g_liveCreationQueue = {request("DLH1", 0x3C0001)};
    // The counts below must cover this one tick, not what the set-up already requested.
    world->clearTranscript();
    ticks(1);
    EXPECT_EQ(queuedRemovals(), std::vector<uint32_t>{41});
    ASSERT_EQ(queuedCreations().size(), 1u);
    EXPECT_EQ(count(fmt::format("RequestDataOnSimObjectType|101|404|{}|2", g_rangeMetres.load())), 1);
    EXPECT_EQ(count("RequestDataOnSimObject|109|403|0|"), 1);
    EXPECT_EQ(g_tickCount.load(), 1);
}

// Removals go out at ticks 10, 20 and 30. Creations go out at 50, 100 and 150 for the live queue,
// and the static one follows at 200, once no live request is left.
TEST_F(TickTest, RemovalsEveryTenTicksCreationsEveryFiftyLiveFirst) {
    setTick(1);
    g_removeQueue = {41, 42, 43};
    g_liveCreationQueue = {request("L1", 0x3C0001), request("L2", 0x3C0002), request("L3", 0x3C0003)};
    g_staticCreationQueue = {request("S1*", 1)};
    std::vector<std::pair<int32_t, std::string>> created;
    for (int i = 0; i < 250; ++i) {
        // Taken before ticks(1) moves the counter on, so it names the tick in which the request
        // was sent.
        const int32_t t = g_tickCount.load();
        ticks(1);
        const auto creations = queuedCreations();
        if (creations.size() > created.size())
            created.emplace_back(t, creations.back().callsign);
        // Ticks 10 and 20 have passed by now, and the third removal is not due before 30.
        if (t == 25) {
            EXPECT_EQ(queuedRemovals(), (std::vector<uint32_t>{41, 42}));
        }
    }
    EXPECT_EQ(queuedRemovals(), (std::vector<uint32_t>{41, 42, 43}));
    const std::vector<std::pair<int32_t, std::string>> expected{{50, "L1"}, {100, "L2"}, {150, "L3"}, {200, "S1*"}};
    EXPECT_EQ(created, expected);
}

// Five records need three ticks, as 2 + 2 + 1. Taking them from the end makes the last one,
// 0x3C0005, the first aircraft in the table.
TEST_F(TickTest, AtMostTwoHandedOverRecordsAreMergedPerTickFromTheEnd) {
    setTick(7);
    {
        // The hand-over list is shared between threads. The block ends before ticks(1), so the
        // tick finds the mutex free.
        std::lock_guard lock(g_trafficMutex);
        for (uint32_t i = 0; i < 5; ++i) {
            TrafficRecord r = record(0x3C0001 + i, 100, 50 + i * 0.1, 8, 0, 12, 90, "DLH" + std::to_string(i));
            r.pos.playOutTick = 100000;  // not due: the new aircraft wait in their buffer
            g_trafficHandover.push_back(std::move(r));
        }
    }
    ticks(1);
    ASSERT_EQ(g_liveAcs.size(), 2u);
    EXPECT_EQ(g_liveAcs[0].hexid, 0x3C0005u);
    EXPECT_EQ(g_liveAcs[1].hexid, 0x3C0004u);
    ticks(1);
    EXPECT_EQ(g_liveAcs.size(), 4u);
    ticks(1);
    EXPECT_EQ(g_liveAcs.size(), 5u);
    EXPECT_TRUE(g_trafficHandover.empty());
}

TEST_F(TickTest, OneSpawnPerTickBecomesALiveCreationRequest) {
    setTick(3);
    LiveAc& ac = addLive(0x3C0001, "DLH1", SpawnState::adding2sim, sample(50, 8, 2000, 180, 90, 0));
    ac.liveryTitle = title("Airbus A320 Lufthansa");
    ac.pose.latitude = 50;
    ac.pose.longitude = 8;
    ac.pose.altitude = 2000;
    // The pose differs from the sample's heading of 90 degrees, which shows that the request is
    // filled from the pose.
    ac.pose.heading = 1.0;
    ac.pose.pitch = -0.05;
    addLive(0x3C0002, "DLH2", SpawnState::adding2sim, sample(50, 8, 0, 0, 90, 0));
    // Also worked from the end: DLH2 in the first tick, the unknown 0x3C0099 in the second, DLH1
    // in the third. The unknown one still uses up its tick.
    g_spawnList = {0x3C0001, 0x3C0099, 0x3C0002};
    ticks(1);
    ASSERT_EQ(g_liveCreationQueue.size(), 1u);
    EXPECT_EQ(g_liveCreationQueue[0].callsign, "DLH2");
    EXPECT_EQ(g_liveCreationQueue[0].initPos.onGround, 1u);
    ticks(2);  // the unknown hexid is dropped silently
    ASSERT_EQ(g_liveCreationQueue.size(), 2u);
    const CreationRequest& r = g_liveCreationQueue[1];
    EXPECT_EQ(r.callsign, "DLH1");
    EXPECT_EQ(r.title, "Airbus A320 Lufthansa");
    EXPECT_EQ(r.hexid, 0x3C0001u);
    EXPECT_DOUBLE_EQ(r.initPos.altitude, 2000);
    // The pose holds radians and the request degrees, so 1.0 becomes 57.2958.
    EXPECT_DOUBLE_EQ(r.initPos.heading, 57.29577951308232);
    EXPECT_DOUBLE_EQ(r.initPos.pitch, -0.05 * 57.29577951308232);
    EXPECT_EQ(r.initPos.onGround, 0u);
    // Stays 0 although the sample moves at 180.
    EXPECT_EQ(r.initPos.airspeed, 0u);
}

TEST_F(TickTest, FlareShortensTheRequestForAircraftAroundTheUser) {
    const std::string byType = "RequestDataOnSimObjectType|101|";
    setTick(1);
    world->clearTranscript();
    ticks(199);  // ticks 1 .. 199: one request at 100
    EXPECT_EQ(count(byType), 1);
    // An aircraft in the flare, its next sample far ahead.
    LiveAc& ac = addLive(0x3C0001, "DLH1", SpawnState::active, sample(50, 8, 200, 140, 90, 1 << 30));
    // These values put the aircraft into the flare. While it lasts, requests by type rise from one
    // to five per 100 ticks, and the request for the user's own aircraft keeps its pace.
    ac.objectid = 30;
    ac.approach = true;
    ac.flareStage = 1;
    world->clearTranscript();
    ticks(100);  // 200 .. 299
    EXPECT_EQ(count(byType), 5);
    EXPECT_EQ(count("RequestDataOnSimObject|109|"), 1);
    // Its removal ends the flare.
    ac.removeAircraftFromSim();
    world->clearTranscript();
    ticks(100);  // 300 .. 399
    EXPECT_EQ(count(byType), 1);
}

TEST_F(TickTest, AfterASimConnectErrorNothingIsRequestedButTheUserCopyIsRefreshed) {
    {
        std::lock_guard lock(g_simConnectMutex);
        g_userAcData.latitude = 51.5;
        g_userAcData.longitude = 7.5;
    }
    g_simConnectError = true;
    // A request would be due at 300, so its absence is due to the error flag alone.
    setTick(300);
    world->clearTranscript();
    ticks(1);
    // The count matches partial text, so this covers the requests by type as well.
    EXPECT_EQ(count("RequestDataOnSimObject"), 0);
    EXPECT_DOUBLE_EQ(g_userAcSnapshot.latitude, 51.5);
    EXPECT_DOUBLE_EQ(gf_userAcSnapshotCopy().longitude, 7.5);
}

TEST_F(TickTest, FailedRequestEndsTheRunWithASimConnectError) {
    // The range request is due at this multiple of 100, so the prepared failure strikes in the
    // very next tick.
    setTick(400);
    world->failNextCalls("RequestDataOnSimObjectType");
    ticks(1);
    EXPECT_TRUE(g_simConnectError.load());
    EXPECT_TRUE(log.contains("===> SimConnect request ac within range fails"));
}

// At a low frame rate the tick must not wait for the mutex and gives up its positions; at a high
// one it waits and delivers them. The test holds the mutex in a second thread and watches whether
// a tick can finish meanwhile.
TEST_F(TickTest, BusySimConnectMutexDropsPositionsAtLowFrameRatesAndWaitsAtHighOnes) {
    LiveAc& ac = addLive(0x3C0001, "DLH1", SpawnState::active, sample(50, 8, 3000, 200, 90, 1 << 30));
    ac.objectid = 30;
    ac.pose.altitude = 3000;
    setTick(501);
    ticks(1);  // the mutex is free: this tick's write is swapped to the flush buffer
    ASSERT_EQ(g_positionFlush->size(), 1u);

    // Signals once the mutex is held and keeps it until released, so the tick cannot start too
    // early.
    auto holdMutex = [](std::promise<void>& locked, std::future<void> release) {
        std::lock_guard lock(g_simConnectMutex);
        locked.set_value();
        release.wait();
    };
    for (const float rate : {30.0f, 60.0f}) {
        g_simFrameRate = rate;
        // Emptied so that whatever is found later comes from this round's tick.
        g_positionFlush->clear();
        std::promise<void> locked, release;
        std::thread holder(holdMutex, std::ref(locked), release.get_future());
        locked.get_future().wait();
        auto tick = std::async(std::launch::async, [this] { ticks(1); });
        // Must be measured before the release below, or the tick could finish in both cases.
        const bool finishedWhileBusy = tick.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
        release.set_value();
        holder.join();
        // The buffers may be read only after the tick has ended, as it writes them from another
        // thread.
        tick.wait();
        if (rate <= 50) {
            EXPECT_TRUE(finishedWhileBusy);
            EXPECT_TRUE(g_positionFlush->empty());  // dropped, nothing swapped in
            EXPECT_TRUE(g_positionFill->empty());
        } else {
            EXPECT_FALSE(finishedWhileBusy);
            EXPECT_EQ(g_positionFlush->size(), 1u);  // waited, then swapped
        }
        // Brings the counter to a number ending in 3, for example 503 to 504 - 4 + 3 = 503, away
        // from the multiples of 10 where other duties are due.
        setTick(g_tickCount.load() + 1 - (g_tickCount.load() + 1) % 10 + 3);
    }
}

// The tables, queues and counters are filled with values unlike their initial ones, so a field the
// reset forgets would show. The pressure returns to 1013, while the tick count runs on.
TEST_F(TickTest, ResetEmptiesTheRunButKeepsTheTickCount) {
    setTick(777);
    addLive(0x3C0001, "DLH1", SpawnState::active, sample(50, 8, 0, 0, 90, 0));
    addStatic(1, "S1*", SpawnState::active);
    g_spawnList = {1};
    g_removeQueue = {5};
    g_liveCreationQueue = {request("L1", 0x3C0002)};
    g_ghostCallsigns = {"X_"};
    g_qnh = 1020;
    g_standChangeCount = 3;
    g_identityCheckList = {0x3C0001};
    {
        std::lock_guard lock(g_trafficMutex);
        g_trafficHandover.push_back(record(0x3C0003, 1, 50, 8, 0, 0, 0));
    }
    gf_resetTrafficManager();
    EXPECT_TRUE(g_identityCheckList.empty());
    EXPECT_TRUE(g_liveAcs.empty());
    EXPECT_TRUE(g_staticAcs.empty());
    EXPECT_TRUE(g_spawnList.empty());
    EXPECT_TRUE(g_removeQueue.empty());
    EXPECT_TRUE(g_liveCreationQueue.empty());
    EXPECT_TRUE(g_ghostCallsigns.empty());
    EXPECT_TRUE(g_trafficHandover.empty());
    EXPECT_EQ(g_qnh.load(), 1013);
    EXPECT_EQ(g_standChangeCount, 0);
    EXPECT_EQ(g_tickCount.load(), 777);
}
