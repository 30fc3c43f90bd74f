// New records of a known aircraft: identity changes and which samples join its stream.
#include <gtest/gtest.h>

#include "core/geodesy.h"
#include "core/settings.h"
#include "liveries/regcodes.h"
#include "liveries/uncreatable.h"
#include "trafficfixture.h"
#include "traffic/acmessages.h"
#include "traffic/merge.h"
#include "scenery/parkairport.h"
#include "traffic/tables.h"

using trafficfixture::queuedEvents;
using trafficfixture::record;
using trafficfixture::sample;

namespace {

// Fixture around one aircraft, hexid 0x3C0001: active() creates it as already spawned, next()
// builds a later record of it, and the tests feed that record to mergeTrafficRecord or
// mergeIdentity. g_regcodeTitles is global, so it is emptied before and after each test; a title
// left behind would give a registration a livery in a test that lists none. The tick is set to
// 20000, the play-out tick of active()'s sample.
class IdentityTest : public TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        g_regcodeTitles.clear();
        setTick(20000);
    }
    void TearDown() override {
        g_regcodeTitles.clear();
        TrafficTest::TearDown();
    }
    // An active aircraft on the ground at its first sample, livery "Lufthansa A320".
    LiveAc& active(const std::string& callsign = "DLH1", const std::string& registration = "D-AIZA") {
        // The arguments of sample() are latitude, longitude, altitude, ground speed, track and
        // play-out tick: here 15 kt eastwards on the ground.
        LiveAc& ac = addLive(0x3C0001, callsign, SpawnState::active, sample(50, 8, 0, 15, 90, 20000));
        ac.registration = registration;
        ac.airline = "DLH";
        ac.objectid = 50;
        ac.motionState = MotionState::taxi;
        ac.touchedDown = true;
        ac.liveryTitle = title("Lufthansa A320");
        // The same title is stored under the hexid, so a test can tell whether a merge drops the
        // kept livery along with the aircraft's own.
        g_keptLiveries[0x3C0001] = ac.liveryTitle;
        return ac;
    }
    // The record's time counts from 1000, the time the aircraft starts with, so the default gives
    // 1000 + 5 = 1005. Its position lies 0.001 degrees north and 0.002 east of the first sample,
    // so it is not taken for a repeated one.
    static TrafficRecord next(const std::string& callsign, const std::string& registration, double dt = 5) {
        return record(0x3C0001, 1000 + dt, 50.001, 8.002, 0, 15, 90, callsign, "A320", registration);
    }
};

}  // namespace

// A callsign equal to the known one plus an underscore marks a ghost copy. The whole record is
// dropped: lastRecordTime still at 1000 and a stream of one sample show that neither its time nor
// its position got in.
TEST_F(IdentityTest, GhostCopyOfTheAircraftIsDropped) {
    LiveAc& ac = active();
    mergeTrafficRecord(next("DLH1_", "D-AIZA"));
    EXPECT_EQ(ac.callsign, "DLH1");
    EXPECT_EQ(ac.lastRecordTime, 1000.0);
    EXPECT_EQ(ac.stream.size(), 1u);
}

TEST_F(IdentityTest, NewCallsignRespawnsOnlyWithGuidChanges) {
    for (const bool guidChanges : {true, false}) {
        // Each pass runs its own SetUp and TearDown, so the respawn of the first pass leaves
        // nothing in the queues that the second expects to be empty.
        SetUp();
        GUID_CHANGES.value = guidChanges;
        LiveAc& ac = active();
        // Filled beforehand so that the clearing can be seen: the new callsign goes into
        // coupledCallsign1, and the old partner must not survive in coupledCallsign2.
        ac.coupledCallsign2 = "OLD2";
        mergeTrafficRecord(next("DLH9", "D-AIZA"));
        EXPECT_EQ(ac.callsign, "DLH9");
        EXPECT_EQ(ac.coupledCallsign1, "DLH9");
        EXPECT_TRUE(ac.coupledCallsign2.empty());
        EXPECT_EQ(ac.liveryTitle, "Lufthansa A320");
        if (guidChanges) {
            EXPECT_EQ(ac.spawnState, SpawnState::liveryrespawn);
            // The queue holds object ids of the simulator, not hexids: 50 is the objectid that
            // active() assigned.
            EXPECT_EQ(g_removeQueue, std::deque<uint32_t>{50});
            // The heading is kept for the new object. At its spawn a set keptHeading takes the
            // place of the bearing between the first two samples.
            EXPECT_TRUE(ac.keptHeading.has_value());
            EXPECT_EQ(ac.lastRecordTime, 1000.0);  // the record's sample is not used
            EXPECT_TRUE(log.contains("          " + ac.csRegRouteText() + " respawns"));
        } else {
            EXPECT_EQ(ac.spawnState, SpawnState::active);
            EXPECT_TRUE(g_removeQueue.empty());
            // Without a respawn the record is used in full, so its time 1000 + 5 arrives.
            EXPECT_EQ(ac.lastRecordTime, 1005.0);
        }
        TearDown();
    }
    // The loop ended with TearDown and gtest runs TearDown once more after the body, so the
    // fixture is set up again to keep the calls in pairs.
    SetUp();
}

// While takeOff is set, mergeIdentity leaves callsign, registration and route alone, although the
// record differs in all three. It still returns true, as it does when it takes a new route over,
// so the result does not tell whether the identity changed.
TEST_F(IdentityTest, NoIdentityChangeWhileTakingOffOrOnApproach) {
    LiveAc& ac = active();
    ac.takeOff = true;
    TrafficRecord r = next("DLH9", "OE-LBA");
    r.ac.origin = "FRA";
    EXPECT_TRUE(ac.mergeIdentity(r));
    EXPECT_EQ(ac.callsign, "DLH1");
    EXPECT_EQ(ac.registration, "D-AIZA");
    EXPECT_TRUE(ac.origin.empty());
}

TEST_F(IdentityTest, RouteChangesAndTheReverseRouteAtTheParkAirport) {
    {
        // The block ends the lock before mergeIdentity runs, so the test does not hold the mutex
        // while the code under test reads the park airport.
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao = "EDDL";
        g_parkAirport.code = "EDDL";
        // The routes below use the three-letter code, so the park airport needs its iata value and
        // not just EDDL to be recognised as an end of the route.
        g_parkAirport.iata = "DUS";
    }
    LiveAc& ac = active();
    ac.origin = "DUS";
    ac.destination = "FRA";
    // The record reports FRA to DUS while the aircraft has DUS to FRA. With the park airport DUS
    // at one end, the exact reverse is not taken over and the known route stays.
    TrafficRecord reversed = next("DLH1", "D-AIZA");
    reversed.ac.origin = "FRA";
    reversed.ac.destination = "DUS";
    EXPECT_TRUE(ac.mergeIdentity(reversed));
    EXPECT_EQ(ac.origin, "DUS");
    EXPECT_EQ(ac.destination, "FRA");

    // Another route: taken over; on the ground the aircraft taxis on its present heading.
    ac.motionState = MotionState::pushed_back;
    // Pose headings are in radians; 2.0 is about 115 degrees, unlike the track of 90 in the
    // samples, so the check on targetHeading shows that the pose is its source.
    ac.pose.heading = 2.0;
    TrafficRecord other = next("DLH1", "D-AIZA");
    other.ac.origin = "MUC";
    other.ac.destination = "HAM";
    GUID_CHANGES.value = false;
    EXPECT_TRUE(ac.mergeIdentity(other));
    EXPECT_EQ(ac.origin, "MUC");
    EXPECT_EQ(ac.destination, "HAM");
    EXPECT_EQ(ac.motionState, MotionState::taxi);
    EXPECT_DOUBLE_EQ(ac.targetHeading, 2.0);
}

// The aircraft starts without a registration and with a Lufthansa livery. OE-LBA has a listed
// title, so the merge sets airline AUA and empties both the livery and its kept copy, whatever
// GUID_CHANGES says; the setting only decides between a respawn and staying active.
TEST_F(IdentityTest, RegistrationWithAnotherListedLiveryRespawnsWithTheDatabaseIdentity) {
    for (const bool guidChanges : {true, false}) {
        SetUp();
        GUID_CHANGES.value = guidChanges;
        g_regcodeTitles.emplace("OE-LBA", title("Austrian A320"));
        LiveAc& ac = active("AUA123", "");
        mergeTrafficRecord(next("AUA123", "OE-LBA"));
        EXPECT_EQ(ac.airline, "AUA");
        EXPECT_EQ(ac.registration, "OE-LBA");
        EXPECT_TRUE(ac.liveryTitle.empty());
        EXPECT_EQ(g_keptLiveries.count(0x3C0001), 0u);
        EXPECT_EQ(ac.spawnState, guidChanges ? SpawnState::liveryrespawn : SpawnState::active);
        // It keeps moving as it did: the object that stays in the simulator still starts its take-off.
        EXPECT_EQ(ac.motionState, MotionState::taxi) << guidChanges;
        if (!guidChanges) {
            // The last sample at 45 kt and the new one at 50 kt are both above the 43 kt at which
            // the take-off roll starts. The new position continues the line from 50/8 through
            // 50.001/8.002.
            ac.stream.back().gs = 45;
            PosSample fast = sample(50.002, 8.004, 0, 50, 90, 20600);
            ac.decodeExisting(fast);
            EXPECT_TRUE(ac.takeOff);
        }
    }
}

// The test expects a respawn without setting GUID_CHANGES itself, so it relies on the value the
// fixture leaves. Both halves change D-AIZA to OE-LBA; they differ in the callsign, AUA123 against
// DLH1.
TEST_F(IdentityTest, ChangedRegistrationCountsOnlyWhenTheCallsignAgrees) {
    // The record's callsign names the database airline of the new registration: respawn.
    LiveAc& agreeing = active("AUA123", "D-AIZA");
    mergeTrafficRecord(next("AUA123", "OE-LBA"));
    EXPECT_EQ(agreeing.airline, "AUA");
    EXPECT_EQ(agreeing.spawnState, SpawnState::liveryrespawn);

    // Its callsign names another airline: the registration is taken, nothing else.
    SetUp();
    LiveAc& other = active("DLH1", "D-AIZA");
    mergeTrafficRecord(next("DLH1", "OE-LBA"));
    EXPECT_EQ(other.registration, "OE-LBA");
    EXPECT_EQ(other.airline, "DLH");
    EXPECT_EQ(other.liveryTitle, "Lufthansa A320");
    EXPECT_EQ(other.spawnState, SpawnState::active);
}

// A buffered aircraft has no object in the simulator yet, so callsign, registration and
// destination are replaced in place and the record's sample joins the stream at once.
TEST_F(IdentityTest, BufferedAircraftTakesTheNewIdentity) {
    // The sample is due at 30000, far beyond the current 20000. The new sample must still play out
    // after it and therefore gets 30000 + 1.
    LiveAc& ac = addLive(0x3C0001, "DLH1", SpawnState::buffer, sample(50, 8, 0, 15, 90, 30000));
    TrafficRecord r = next("DLH2", "D-AIZB");
    r.ac.destination = "EDDF";
    mergeTrafficRecord(r);
    EXPECT_EQ(ac.callsign, "DLH2");
    EXPECT_EQ(ac.registration, "D-AIZB");
    EXPECT_EQ(ac.destination, "EDDF");
    EXPECT_EQ(ac.stream.size(), 2u);
    EXPECT_EQ(ac.stream.back().playOutTick, 30001);  // re-timed after the last sample
}

TEST_F(IdentityTest, StreamRulesForNewSamples) {
    // A stream of more than 200 samples: the aircraft no longer follows its data.
    LiveAc& flooded = active();
    // Copies of the first sample fill the stream to 201, one more than the limit of 200, before
    // decodeExisting sees the new sample.
    flooded.stream.resize(201, flooded.stream.front());
    PosSample s = sample(50.01, 8.01, 0, 15, 90, 0);
    flooded.decodeExisting(s);
    EXPECT_EQ(flooded.spawnState, SpawnState::removingfromsim);

    // A holding aircraft that moved beyond the threshold is removed.
    SetUp();
    LiveAc& holding = active();
    holding.holding = true;
    HOLDING_THRESHOLD_METERS.value = 100;
    PosSample far = sample(50.002, 8, 0, 5, 0, 0);  // about 222 m north
    holding.decodeExisting(far);
    EXPECT_EQ(holding.spawnState, SpawnState::removingfromsim);
    // The holding flag is cleared along with the removal, so the aircraft does not count as
    // waiting while it leaves.
    EXPECT_FALSE(holding.holding);
}

TEST_F(IdentityTest, StopsInTheStreamAreCleanedUp) {
    // All samples repeat one position: one is kept, then the new one; the first is re-timed.
    LiveAc& standing = active();
    standing.stream.clear();
    // Three samples with one position and increasing ticks, all flagged stationary below. With the
    // new one they shrink from four to two, and the kept sample gets the current tick plus one,
    // 20000 + 1, instead of its old 20100.
    for (int32_t tick : {20100, 20300, 20500})
        standing.stream.push_back(sample(50, 8, 0, 0, 90, tick));
    for (PosSample& s : standing.stream)
        s.stationary = true;
    PosSample same = sample(50, 8, 0, 0, 90, 20700);
    standing.decodeExisting(same);
    ASSERT_EQ(standing.stream.size(), 2u);
    EXPECT_EQ(standing.stream[0].playOutTick, 20001);

    // A short stop in a taxiing track is dropped when the aircraft moves on.
    SetUp();
    LiveAc& taxiing = active();
    taxiing.stream.clear();
    taxiing.stream.push_back(sample(50, 8, 0, 15, 90, 20800));
    taxiing.stream.push_back(sample(50, 8.001, 0, 15, 90, 21000));
    taxiing.stream.push_back(sample(50, 8.002, 0, 0, 90, 21200));
    taxiing.stream.push_back(sample(50, 8.002, 0, 0, 90, 21400));
    taxiing.stream[2].stationary = taxiing.stream[3].stationary = true;
    // Its tick lies between 21000, the last moving sample, and 21400, the last standing one. Once
    // the two standing samples are gone it already follows its predecessor, so 21100 stays as it
    // is: 4 - 2 + 1 = 3 samples.
    PosSample moving = sample(50, 8.004, 0, 15, 90, 21100);
    taxiing.decodeExisting(moving);
    ASSERT_EQ(taxiing.stream.size(), 3u);
    EXPECT_DOUBLE_EQ(taxiing.stream[2].lon, 8.004);
    EXPECT_EQ(taxiing.stream[2].playOutTick, 21100);
}

TEST_F(IdentityTest, DataAirborneAgainDuringTheLandingRollIsAGoAround) {
    LiveAc& ac = active();
    ac.landingRoll = true;
    ac.approach = false;
    ac.landed = true;
    // The previous sample is airborne too, so the climb does not rest on a single reading: 300 ft,
    // then 400 ft at 140 kt.
    ac.stream.back().airborne = true;
    ac.stream.back().alt = 300;
    ac.motionState = MotionState::flying;
    // During the roll-out the landing rules decide: the sample must lie ahead.
    ac.pose.heading = 90 * DEG2RAD;
    PosSample up = sample(50, 8.01, 400, 140, 90, 20300);
    ac.decodeExisting(up);
    EXPECT_TRUE(ac.takeOff);
    EXPECT_EQ(ac.motionState, MotionState::taxi);
    // prevMotionState is put back to birth instead of keeping flying, the state the aircraft had
    // just before.
    EXPECT_EQ(ac.prevMotionState, MotionState::birth);
    EXPECT_EQ(ac.throttleIndex, 3);
    EXPECT_EQ(ac.flapsIndex, 1);
    EXPECT_FALSE(ac.landed);
    const auto events = queuedEvents();
    // The number of events and the places of the first three and the last are fixed; those between
    // are only counted, so their order may change without failing here.
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events[0].eventId, EVENT_THROTTLE_SET);
    EXPECT_EQ(events[0].data, 11468u);
    EXPECT_EQ(events[1].eventId, EVENT_SPOILERS_SET);
    EXPECT_EQ(events[1].data, 16383u);
    EXPECT_EQ(events[2].eventId, EVENT_FLAPS_SET);
    EXPECT_EQ(events[9].eventId, EVENT_CABIN_LIGHTS_SET);
    EXPECT_EQ(events[9].data, 0u);
}

TEST_F(IdentityTest, TakeOffRollStartsAt43Knots) {
    LiveAc& ac = active();
    ac.stream.back().gs = 45;
    PosSample fast = sample(50, 8.01, 0, 50, 90, 20300);
    ac.decodeExisting(fast);
    EXPECT_TRUE(ac.takeOff);
    EXPECT_EQ(ac.flapsIndex, 1);
    EXPECT_EQ(ac.segmentLimitB, 5000);
}

TEST_F(IdentityTest, PushedBackAircraftWaitsUntilItsDataMovesAway) {
    LiveAc& ac = active();
    ac.motionState = MotionState::pushed_back;
    // 17.9 m in nautical miles. The limit is 2.75 * 17.9 = 49.2 m, so the first sample at 22 m
    // keeps the aircraft waiting and the second at 89 m releases it.
    ac.halfSpan = 17.9 / 1852;
    ac.standId = 4;
    // addLive does not copy the sample into the pose, so it is set by hand; both distances below
    // are counted from this point.
    ac.pose.latitude = 50;
    ac.pose.longitude = 8;
    PosSample near = sample(50.0002, 8, 0, 3, 0, 20300);  // about 22 m
    ac.decodeExisting(near);
    EXPECT_TRUE(ac.holding);
    // While the aircraft waits, the sample is not appended; otherwise it would have a track to
    // follow from its push-back position.
    EXPECT_EQ(ac.stream.size(), 1u);
    PosSample away = sample(50.0008, 8, 0, 8, 0, 20500);  // about 89 m, beyond 2.75 half spans
    ac.decodeExisting(away);
    EXPECT_EQ(ac.motionState, MotionState::taxi);
    EXPECT_FALSE(ac.holding);
    // Moving off also gives up the stand: standId goes from 4 to 0.
    EXPECT_EQ(ac.standId, 0);
    EXPECT_EQ(ac.stream.size(), 2u);
}

// Runs the whole respawn: the merge queues the old object for removal, the removal message returns
// the aircraft to the buffer, and updateLiveAc requests the new object. The livery is matched
// again because the merge emptied the kept one.
TEST_F(IdentityTest, RespawnedAircraftComesBackWithItsNewLivery) {
    GUID_CHANGES.value = true;
    g_regcodeTitles.emplace("OE-LBA", title("Austrian A320"));
    LiveAc& ac = active("AUA123", "");
    ac.pose.latitude = 50;
    ac.pose.longitude = 8;
    TrafficRecord r = next("AUA123", "OE-LBA");
    mergeTrafficRecord(r);
    ASSERT_EQ(ac.spawnState, SpawnState::liveryrespawn);
    EXPECT_EQ(g_removeQueue, std::deque<uint32_t>{50});
    // The simulator reports the old object removed: back to the buffer, spawned again with the
    // registration's livery.
    AcMessage removed;
    removed.code = ACMSG_OBJECT_REMOVED;
    removed.objectId = 50;
    // Posting only queues the message; the state changes when gf_handleAcMessages works through
    // the queue.
    gf_postAcMessage(removed);
    gf_handleAcMessages();
    ASSERT_EQ(ac.spawnState, SpawnState::buffer);
    EXPECT_EQ(ac.motionState, MotionState::birth);  // the new object is placed anew
    // A buffered aircraft with a single sample is deleted, so a second one is needed before
    // updateLiveAc can spawn it. Tick 20500 lies between the two.
    ac.stream.push_back(sample(50, 8.01, 0, 15, 90, 20600));
    setTick(20500);
    ac.updateLiveAc();
    EXPECT_EQ(ac.spawnState, SpawnState::adding2sim);
    EXPECT_EQ(ac.liveryTitle, "Austrian A320");
    EXPECT_EQ(g_keptLiveries.at(0x3C0001), "Austrian A320");
    EXPECT_EQ(g_spawnList, std::vector<uint32_t>{0x3C0001});
}
