// Throttle and flaps commands, and the withdrawal of an aircraft in every spawn state.
#include <gtest/gtest.h>

#include "trafficfixture.h"
#include "traffic/acmessages.h"
#include "records/stand.h"
#include "traffic/tick.h"
#include "traffic/tables.h"

using trafficfixture::queuedEvents;
using trafficfixture::sample;

// Checks the commands and removals of live aircraft against the global queues, without a
// simulator. Throttle and flaps calls are judged by the events they queue. A removal is judged by
// the record's flags and state, by g_liveCreationQueue and g_removeQueue, and by whether the stand
// is still reserved. Records are put into the table directly in the wanted spawn state, and in the
// last test the simulator's answers are posted as messages and handled at once.
static CreationRequest lf_request(const std::string& callsign) {
    CreationRequest request;
    request.callsign = callsign;
    return request;
}

TEST_F(TrafficTest, ThrottleAndFlapsSendOnlyChanges) {
    LiveAc& ac = addLive(0x3C0001, "DLH1", SpawnState::active, sample(51, 7, 0, 0, 0, 0));
    ac.objectid = 12;
    ac.setThrottle(3);
    ac.setThrottle(3);
    ac.setThrottle(5);  // stored, nothing sent
    ac.setThrottle(3);
    ac.gf_setFlaps(0);  // a new record's index is 4: the first 0 is sent
    ac.gf_setFlaps(7);
    const auto events = queuedEvents();
    // The three events are the first 3, the 3 after the 5, and flaps 0. The repeated 3 finds the
    // index unchanged; 5 sends nothing but replaces the stored index, so the next 3 counts as a
    // change again.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].eventId, EVENT_THROTTLE_SET);
    EXPECT_EQ(events[0].data, 11468u);
    EXPECT_EQ(events[0].objectId, 12u);
    EXPECT_EQ(events[1].eventId, EVENT_THROTTLE_SET);
    EXPECT_EQ(events[2].eventId, EVENT_FLAPS_SET);
    EXPECT_EQ(events[2].data, 0u);
    EXPECT_EQ(ac.flapsIndex, 7);
    EXPECT_TRUE(log.contains("===> gf_setFlaps: invalid flaps index"));

    LiveAc& helicopter = addLive(0x3C0002, "HEL1", SpawnState::active, sample(51, 7, 0, 0, 0, 0), "EC35");
    // For this type the call leaves even the stored index at its initial 4, unlike the invalid 7
    // above, which is stored.
    helicopter.gf_setFlaps(1);
    EXPECT_EQ(helicopter.flapsIndex, 4);
    // Reading the events doesn't empty the queue, so the three of the first aircraft are still
    // counted here.
    EXPECT_EQ(queuedEvents().size(), 3u);
}

// The blocks share g_removeQueue without clearing it, so its expected content builds up: empty
// through the first three, {40, 40} after the active aircraft, and still two entries after the one
// without an object id.
TEST_F(TrafficTest, RemovalFollowsTheSpawnState) {
    // Buffered: deleted from the table only.
    LiveAc& buffered = addLive(0x3C0001, "DLH1", SpawnState::buffer, sample(51, 7, 0, 0, 0, 0));
    buffered.removeAircraftFromSim();
    EXPECT_TRUE(buffered.deleteFlag);

    // Queued for creation: the request is taken back, the others keep their order.
    g_liveCreationQueue = {lf_request("A1"), lf_request("DLH2"), lf_request("A3")};
    LiveAc& queued = addLive(0x3C0002, "DLH2", SpawnState::adding2sim, sample(51, 7, 0, 0, 0, 0));
    queued.removeAircraftFromSim();
    EXPECT_TRUE(queued.withdrawnFlag);
    ASSERT_EQ(g_liveCreationQueue.size(), 2u);
    EXPECT_EQ(g_liveCreationQueue[0].callsign, "A1");
    EXPECT_EQ(g_liveCreationQueue[1].callsign, "A3");

    // Already with the simulator: removed once created; a second call changes nothing.
    LiveAc& sent = addLive(0x3C0003, "DLH3", SpawnState::adding2sim, sample(51, 7, 0, 0, 0, 0));
    // The state is adding2sim as in the block above, but DLH3 is not in g_liveCreationQueue. That
    // absence means the request has already gone out, so the record gets cancelFlag instead of
    // withdrawnFlag.
    sent.removeAircraftFromSim();
    EXPECT_TRUE(sent.cancelFlag);
    EXPECT_FALSE(sent.withdrawnFlag);
    sent.removeAircraftFromSim();
    EXPECT_TRUE(g_removeQueue.empty());

    // Active: its object id is queued, again on a second removal.
    LiveAc& active = addLive(0x3C0004, "DLH4", SpawnState::active, sample(51, 7, 0, 0, 0, 0));
    active.objectid = 40;
    active.removeAircraftFromSim();
    EXPECT_EQ(active.spawnState, SpawnState::removingfromsim);
    active.removeAircraftFromSim();
    EXPECT_EQ(g_removeQueue, (std::deque<uint32_t>{40, 40}));

    // Without an object id nothing is sent, and it is logged.
    LiveAc& orphan = addLive(0x3C0005, "DLH5", SpawnState::active, sample(51, 7, 0, 0, 0, 0));
    orphan.removeAircraftFromSim();
    EXPECT_EQ(orphan.spawnState, SpawnState::removingfromsim);
    EXPECT_EQ(g_removeQueue.size(), 2u);
    EXPECT_TRUE(log.contains("===> removeAircraftFromSim removing act " + orphan.acText() + ", with objectid=0 ?"));
}

TEST_F(TrafficTest, RemovalReleasesTheStandUnlessAnotherLiveAircraftHoldsIt) {
    Stand stand("A1", {}, 51, 7, 0, 30, false, false, false);
    // standId refers to a stand by this number, not by its index in g_stands, which is 0 here.
    stand.number = 1;
    stand.liveReserved = true;
    g_stands.push_back(stand);
    LiveAc& first = addLive(0x3C0001, "DLH1", SpawnState::active, sample(51, 7, 0, 0, 0, 0));
    first.objectid = 10;
    first.standId = 1;
    LiveAc& second = addLive(0x3C0002, "DLH2", SpawnState::active, sample(51, 7, 0, 0, 0, 0));
    second.objectid = 11;
    second.standId = 1;
    // The second aircraft still has standId 1, so the reservation must survive this call. The
    // first record stays in the table afterwards, which is why the second is still found at index
    // 1.
    g_liveAcs[0].removeAircraftFromSim();
    EXPECT_TRUE(g_stands[0].liveReserved);
    g_liveAcs[1].removeAircraftFromSim();
    EXPECT_FALSE(g_stands[0].liveReserved);
}

TEST_F(TrafficTest, QueuedCreationIsRemovedByCallsignOnly) {
    std::deque<CreationRequest> queue{lf_request("A"), lf_request("B"), lf_request("C"), lf_request("B")};
    EXPECT_FALSE(removeQueuedCreation(queue, ""));
    EXPECT_FALSE(removeQueuedCreation(queue, "X"));
    // All entries with the callsign go, not just the first: B is queued twice and the queue
    // shrinks from four to two, with A and C in their old order.
    EXPECT_TRUE(removeQueuedCreation(queue, "B"));
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].callsign, "A");
    EXPECT_EQ(queue[1].callsign, "C");
}

TEST_F(TrafficTest, StandHoldIsReleasedWheneverTheHoldingRecordIsErased) {
    enum class Way { withdrawn, creationFailed, removedBySimulator };
    for (const Way way : {Way::withdrawn, Way::creationFailed, Way::removedBySimulator}) {
        // Called by hand in each round, on top of the call gtest makes before the test. The checks
        // below read g_stands[0], so the stand list must be empty again before this round's stand
        // is added.
        SetUp();
        Stand stand("A1", {}, 51, 7, 0, 30, false, false, false);
        stand.number = 1;
        stand.liveReserved = true;
        g_stands.push_back(stand);
        LiveAc& ac = addLive(0x3C0001, "DLH1", SpawnState::adding2sim, sample(51, 7, 0, 0, 0, 0));
        ac.standId = 1;
        ac.objectid = 10;
        AcMessage message;
        message.hexid = 0x3C0001;
        // Both messages carry the hexid and the object id of the record above, so they are matched
        // to it whichever of the two the handler goes by.
        message.objectId = 10;
        switch (way) {
        case Way::withdrawn:
            // This way needs no message: the update pass over the table erases a record with this
            // flag.
            ac.withdrawnFlag = true;
            lf_updateAllLiveAc();
            break;
        case Way::creationFailed:
            message.code = ACMSG_CREATION_FAILED;
            gf_postAcMessage(message);
            gf_handleAcMessages();
            break;
        case Way::removedBySimulator:
            // A removal report belongs to an aircraft whose removal was asked for, so the state is
            // moved on from adding2sim first.
            ac.spawnState = SpawnState::removingfromsim;
            message.code = ACMSG_OBJECT_REMOVED;
            gf_postAcMessage(message);
            gf_handleAcMessages();
            break;
        }
        EXPECT_TRUE(g_liveAcs.empty()) << static_cast<int>(way);
        EXPECT_FALSE(g_stands[0].liveReserved) << static_cast<int>(way);
    }
}
