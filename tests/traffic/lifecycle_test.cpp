// From a buffered aircraft to its creation request and activation.
#include <gtest/gtest.h>

#include <cmath>

#include "core/geodesy.h"
#include "core/settings.h"
#include "liveries/uncreatable.h"
#include "simlink/simlink.h"
#include "trafficfixture.h"
#include "traffic/ghosts.h"
#include "traffic/tables.h"

using trafficfixture::queuedEvents;
using trafficfixture::sample;

namespace {

constexpr double kLat = 50.0;
constexpr double kLon = 8.0;
// One nautical mile is one minute of latitude, so distances to the north can be written as nm *
// kNmLat.
constexpr double kNmLat = 1.0 / 60;  // one nm of latitude in degrees

// A buffered aircraft with two taxi samples due at tick `due`, and a kept livery.
class SpawnTest : public TrafficTest {
protected:
    // With the default due tick of 1000 against the current 10000, the first sample is long
    // overdue and the wait for it plays no part. The default of 20 nm keeps the aircraft clear of
    // the holds near the user. A test of either rule passes its own values.
    LiveAc& buffered(uint32_t hexid, const std::string& callsign, double alt = 0, double gs = 12, int32_t due = 1000,
                     double distanceNm = 20) {
        const double lat = kLat + distanceNm * kNmLat;
        LiveAc& ac = addLive(hexid, callsign, SpawnState::buffer, sample(lat, kLon, alt, gs, 90, due));
        // The second sample lies due east and 200 ticks later. It is needed because a
        // single-sample aircraft is deleted, and it gives the bearing for the first heading.
        ac.stream.push_back(sample(lat, kLon + 0.001, alt, gs, 90, due + 200));
        // With a kept livery the spawn does not depend on livery matching; tests of the matching
        // clear g_keptLiveries.
        g_keptLiveries[hexid] = title("Kept " + callsign);
        return ac;
    }
    // The user flies at 10000 ft over the point from which the aircraft distances are counted.
    // g_userOnGround is separate from the snapshot, so a test that puts the user on the ground has
    // to change both.
    void SetUp() override {
        TrafficTest::SetUp();
        UserAcData user{};
        user.latitude = kLat;
        user.longitude = kLon;
        user.altitude = 10000;
        user.altAboveGround = 9000;
        gf_setUserAcSnapshot(user);
        g_userOnGround = false;
        setTick(10000);
    }
};

}  // namespace

TEST_F(SpawnTest, WaitsUntilTheFirstSampleIsNearlyDue) {
    struct Case {
        double alt, gs;
        int32_t lead;  // ticks before the play-out tick at which the decision starts
    };
    // A taxiing aircraft is decided 300 ticks ahead, an airborne one and one standing still 100
    // ticks ahead.
    for (const Case c : {Case{0, 12, 300}, Case{3000, 250, 100}, Case{0, 0, 100}}) {
        SetUp();
        // The sample is due one tick beyond the lead. For the taxi case it is 10301: at tick 10000
        // there are 301 left and the aircraft waits, at 10001 exactly 300 and it spawns.
        LiveAc& ac = buffered(0x3C0001, "DLH1", c.alt, c.gs, 10000 + c.lead + 1);
        ac.updateLiveAc();
        EXPECT_EQ(ac.spawnState, SpawnState::buffer) << c.lead;
        setTick(10001);
        ac.updateLiveAc();
        EXPECT_EQ(ac.spawnState, SpawnState::adding2sim) << c.lead;
        EXPECT_EQ(g_spawnList, std::vector<uint32_t>{0x3C0001});
    }
}

TEST_F(SpawnTest, SingleSampleIsDeletedAndMixedTrackLosesItsFront) {
    LiveAc& single = addLive(0x3C0001, "DLH1", SpawnState::buffer, sample(kLat + 0.3, kLon, 0, 12, 90, 10000));
    // A result of true from updateLiveAc means that the aircraft is to be deleted.
    EXPECT_TRUE(single.updateLiveAc());

    SetUp();
    LiveAc& takeOff = buffered(0x3C0002, "DLH2");
    // Two ground samples are now followed by one in the air. Each update drops one sample from the
    // front and leaves the aircraft in the buffer, so the stream goes from 3 to 2 to 1 until the
    // ground part is gone.
    takeOff.stream.push_back(sample(kLat + 0.3, kLon + 0.01, 500, 150, 90, 1400));
    takeOff.updateLiveAc();
    EXPECT_EQ(takeOff.stream.size(), 2u);
    EXPECT_EQ(takeOff.spawnState, SpawnState::buffer);
    takeOff.updateLiveAc();
    EXPECT_EQ(takeOff.stream.size(), 1u);  // all air now, but a single sample
    EXPECT_TRUE(takeOff.deleteFlag || takeOff.spawnState == SpawnState::buffer);
}

TEST_F(SpawnTest, LiveLimitReplacesTheFarthestActiveAircraft) {
    // A limit of zero leaves no place to free, so the newcomer is deleted at once.
    MAX_LIVE_SEL.value = 0;
    EXPECT_TRUE(buffered(0x3C0001, "DLH1").updateLiveAc());

    SetUp();
    MAX_LIVE_SEL.value = 10;
    for (uint32_t i = 0; i < 10; ++i) {
        LiveAc& active = addLive(0x400000 + i, "ACT" + std::to_string(i), SpawnState::active,
                                 sample(kLat, kLon, 0, 0, 0, 0));
        active.objectid = 10 + i;
        // The samples of all ten lie at the user's position and only the poses are spread out, so
        // the farthest one can be found only by its pose.
        active.pose.latitude = kLat + (10 + i) * kNmLat;  // 10 .. 19 nm
        active.pose.longitude = kLon;
    }
    // The farthest active aircraft is at 19 nm. At 19.05 nm the newcomer gains nothing, so it is
    // deleted and no active aircraft has to go.
    LiveAc& far = buffered(0x3C0001, "FAR1", 0, 12, 1000, 19.05);  // not 0.1 nm nearer than the farthest
    EXPECT_TRUE(far.updateLiveAc());
    // One already marked for deletion (blocked by the simulator) takes no place of another.
    LiveAc& blocked = buffered(0x3C0003, "BLK1", 0, 12, 1000, 5);
    blocked.deleteFlag = true;
    EXPECT_TRUE(blocked.updateLiveAc());
    EXPECT_EQ(blocked.spawnState, SpawnState::buffer);
    EXPECT_TRUE(g_removeQueue.empty());
    LiveAc& near = buffered(0x3C0002, "NEAR1", 0, 12, 1000, 5);
    near.updateLiveAc();
    EXPECT_EQ(near.spawnState, SpawnState::adding2sim);
    // Index 9 is the one at 10 + 9 = 19 nm, with object id 19. The newcomer at 5 nm is nearer by
    // far more than 0.1 nm and takes its place.
    EXPECT_EQ(g_liveAcs[9].spawnState, SpawnState::removingfromsim);
    EXPECT_EQ(g_removeQueue, std::deque<uint32_t>{19});
}

TEST_F(SpawnTest, IdentityRulesBeforeTheLivery) {
    // BLOCK_CALLSIGN: deleted before any livery is matched.
    BLOCK_CALLSIGN.value = "DLH1";
    LiveAc& blocked = buffered(0x3C0001, "DLH1");
    // Without a kept livery this aircraft would have to be matched. g_unmatchedAcTexts staying
    // empty shows that the block comes before that step.
    g_keptLiveries.clear();
    EXPECT_TRUE(blocked.updateLiveAc());
    EXPECT_TRUE(g_unmatchedAcTexts.empty());
    // Reset so that the block does not reach the aircraft that follow in the same test.
    BLOCK_CALLSIGN.value = "";

    // Database identity: airline from the operator, type and cargo from the record, callsign from
    // the registration when the reported one is not valid.
    LiveAc& known = buffered(0x3C0002, "@@@@@@@@");
    known.registration = "D-AIBA";
    known.airline.clear();
    known.updateLiveAc();
    EXPECT_EQ(known.spawnState, SpawnState::adding2sim);
    EXPECT_EQ(known.airline, "DLH");
    EXPECT_EQ(known.type, "A320");
    EXPECT_EQ(known.callsign, "D-AIBA");

    // Airline from the callsign, else "PVT".
    LiveAc& fromCallsign = buffered(0x3C0003, "ewg7a");
    fromCallsign.airline.clear();
    fromCallsign.registration = "D-EXYZ";
    fromCallsign.updateLiveAc();
    EXPECT_EQ(fromCallsign.airline, "EWG");
    LiveAc& privateAc = buffered(0x3C0004, "DEXYZ");
    privateAc.airline.clear();
    privateAc.updateLiveAc();
    EXPECT_EQ(privateAc.airline, "PVT");

    // No valid callsign and no database record: deleted.
    LiveAc& anonymous = buffered(0x3C0005, "");
    anonymous.registration = "X-UNKNOWN";
    EXPECT_TRUE(anonymous.updateLiveAc());
}

TEST_F(SpawnTest, UnmatchedLiveryDeletesAndRemembersTheAircraft) {
    LiveAc& first = buffered(0x3C0001, "XYZ1");
    g_keptLiveries.clear();
    first.airline = "XYZ";
    first.registration = "D-AXYZ";
    EXPECT_TRUE(first.updateLiveAc());
    // The remembered text consists of airline, type and registration. Callsign and hexid are not
    // part of it, which is why the second aircraft below is recognised although both differ.
    EXPECT_EQ(g_unmatchedAcTexts.count("XYZ A320 D-AXYZ"), 1u);
    // This also ends the life of the aircraft behind `first`, so that reference must not be used
    // from here on.
    g_liveAcs.clear();
    // The same airline, type and registration is deleted again, whatever its kept livery.
    LiveAc& again = buffered(0x3C0002, "XYZ2");
    again.airline = "XYZ";
    again.registration = "D-AXYZ";
    EXPECT_TRUE(again.updateLiveAc());
    EXPECT_TRUE(g_spawnList.empty());
}

// A ghost carries the callsign of another aircraft plus an underscore. Spawning the real one
// removes an active ghost and remembers its callsign; the underscore alone does not stop an
// aircraft, as the last case shows.
TEST_F(SpawnTest, GhostsAreNeverSpawnedAndSpawningRemovesThem) {
    LiveAc& ghost = addLive(0x3C0009, "ABC123_", SpawnState::active, sample(kLat, kLon, 0, 0, 0, 0));
    ghost.objectid = 33;
    LiveAc& real = buffered(0x3C0001, "ABC123");
    real.updateLiveAc();
    EXPECT_EQ(real.spawnState, SpawnState::adding2sim);
    // The ghost is already in the simulator, so it goes through the removal of its object instead
    // of simply being deleted.
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::removingfromsim);
    EXPECT_EQ(g_ghostCallsigns, std::vector<std::string>{"ABC123_"});
    EXPECT_TRUE(log.contains("          ABC123_  is a ghost and will be removed, continue with ABC123"));
    // A later buffered ghost is deleted by the ghost list.
    LiveAc& later = buffered(0x3C0002, "ABC123_");
    EXPECT_TRUE(later.updateLiveAc());

    // A buffered ghost of a live aircraft is deleted; alone it spawns like any other.
    SetUp();
    addLive(0x3C0003, "XYZ9", SpawnState::active, sample(kLat, kLon, 0, 0, 0, 0)).objectid = 34;
    EXPECT_TRUE(buffered(0x3C0004, "XYZ9_").updateLiveAc());
    // Starting over takes away both the live XYZ9 and what was remembered of ghosts, so nothing
    // speaks against XYZ9_ any more.
    SetUp();
    LiveAc& lonely = buffered(0x3C0005, "XYZ9_");
    lonely.updateLiveAc();
    EXPECT_EQ(lonely.spawnState, SpawnState::adding2sim);
}

TEST_F(SpawnTest, HoldNearTheUserInTheAir) {
    // The user flies at 10000 ft; an airborne newcomer 5 nm north, 1000 ft higher.
    auto newcomer = [&](uint32_t hexid, double track) -> LiveAc& {
        // Due at 10050, which is within the 100 ticks of lead for an airborne aircraft at tick
        // 10000, so the decision is made at once. The samples then come nearer by 1 nm each.
        LiveAc& ac = addLive(hexid, "HLD" + std::to_string(hexid & 0xF), SpawnState::buffer,
                             sample(kLat + 5 * kNmLat, kLon, 11000, 250, track, 10050));
        ac.stream.push_back(sample(kLat + 4 * kNmLat, kLon, 11000, 250, track, 10250));
        ac.stream.push_back(sample(kLat + 3 * kNmLat, kLon, 11000, 250, track, 10450));
        g_keptLiveries[hexid] = title("Kept");
        return ac;
    };
    // Heading 5.67 degrees off the user: its path passes about 3000 ft from the user.
    LiveAc& towards = newcomer(0x3C0001, 180 - 5.67);
    towards.updateLiveAc();
    EXPECT_TRUE(towards.userHold);
    // A held aircraft loses its front sample, 3 - 1 = 2, so it moves on along its track while
    // waiting and does not appear later at an outdated position.
    EXPECT_EQ(towards.stream.size(), 2u);
    EXPECT_EQ(towards.spawnState, SpawnState::buffer);
    // A newcomer crossing east well clear of the user is not held (its track, not north, counts).
    LiveAc& crossing = newcomer(0x3C0002, 90);
    crossing.updateLiveAc();
    EXPECT_FALSE(crossing.userHold);
    EXPECT_EQ(crossing.spawnState, SpawnState::adding2sim);
    // Held once, the hold lasts while the user flies.
    towards.stream.front().track = 90;
    setTick(10200);
    towards.updateLiveAc();
    EXPECT_EQ(towards.stream.size(), 1u);
    // Switching the setting off ends even a hold that has already begun.
    COLLISION_USER_AIR.value = false;
    EXPECT_FALSE(towards.holdForUser());
}

TEST_F(SpawnTest, HoldNearTheUserOnTheGround) {
    g_userOnGround = true;
    // The snapshot is copied, changed and set again as a whole, so the position from SetUp stays.
    UserAcData user = g_userAcSnapshot;
    user.altitude = 0;
    user.groundSpeed = 0;
    gf_setUserAcSnapshot(user);
    // 100 m from the user: its front sample is dropped.
    LiveAc& close = buffered(0x3C0001, "GND1", 0, 12, 10000, 100.0 / 1852);
    close.stream.push_back(sample(kLat, kLon + 0.01, 0, 12, 90, 10400));
    close.updateLiveAc();
    // One of three samples is dropped. Unlike in the air, userHold stays false, so the next update
    // decides afresh.
    EXPECT_EQ(close.stream.size(), 2u);
    EXPECT_FALSE(close.userHold);
    // The aircraft has not moved away; switching the setting off is enough to let it spawn.
    COLLISION_USER_GND.value = false;
    close.updateLiveAc();
    EXPECT_EQ(close.spawnState, SpawnState::adding2sim);
    // A held aircraft stays held while it rolls faster than 8 kt on the ground.
    LiveAc& held = buffered(0x3C0002, "GND2", 0, 12, 10000, 2);
    // The setting is still off from the step above, yet the existing hold goes on at 12 kt. It
    // ends once the front sample is at 5 kt, below the limit of 8.
    held.userHold = true;
    EXPECT_TRUE(held.holdForUser());
    held.stream.front().gs = 5;
    held.stream.push_back(sample(kLat, kLon + 0.02, 0, 5, 90, 10600));
    EXPECT_FALSE(held.holdForUser());
}

TEST_F(SpawnTest, FirstPoseFromTheFirstSample) {
    struct Case {
        double alt, vs, pitchDeg;
    };
    // Vertical speed is limited to between -1500 and 2400 before it is turned into pitch. A climb
    // of 3000 gives -3 - 2400 / 600 * 2.2 = -11.8 degrees, a descent of -4000 gives -3 + 1500 /
    // 600 * 2.2 = 2.5. The ground case has a fixed pitch of 0.6. A climb makes the value smaller.
    for (const Case c : {Case{5000, 3000, -3 - 2400.0 / 600 * 2.2}, Case{5000, -4000, -3 + 1500.0 / 600 * 2.2},
                         Case{0, 0, 0.6}}) {
        SetUp();
        LiveAc& ac = buffered(0x3C0001, "POS1", c.alt, c.alt > 0 ? 250 : 12, 10000);
        ac.stream.front().vs = c.vs;
        ac.updateLiveAc();
        ASSERT_EQ(ac.spawnState, SpawnState::adding2sim);
        EXPECT_NEAR(ac.pose.pitch, c.pitchDeg * DEG2RAD, 1e-12);
        EXPECT_EQ(ac.motionState, c.alt > 0 ? MotionState::flying : MotionState::taxi);
        // Heading: the bearing to the second sample, due east.
        EXPECT_NEAR(ac.pose.heading, 90 * DEG2RAD, 0.01);
        // Samples give vertical speed per minute and the pose per second, so 3000 becomes 50. The
        // limits used for the pitch do not apply to it.
        EXPECT_DOUBLE_EQ(ac.pose.verticalSpeed, c.vs / 60);
        EXPECT_EQ(g_identityCheckList, std::vector<uint32_t>{0x3C0001});
    }
    SetUp();
    LiveAc& kept = buffered(0x3C0002, "POS2");
    // In radians, far from the 1.57 of the eastward bearing, so the check shows that a kept
    // heading wins over the samples.
    kept.keptHeading = 4.0;
    kept.updateLiveAc();
    EXPECT_DOUBLE_EQ(kept.pose.heading, 4.0);
}

// Each case lists the full event sequence in its order. The flying aircraft gets its throttle and
// flaps indices without an event for either, the rotorcraft gets no spoiler and no flaps event,
// and the parked one is shut down with just logo and cabin lights on.
TEST_F(SpawnTest, ActivationSetsEngineLightsThrottleAndFlapsForTheSituation) {
    struct Case {
        double alt;
        MotionState state;
        AcCategory category;
        std::vector<std::pair<uint32_t, uint32_t>> events;  // event, data
        int32_t throttle, flaps;
    };
    const Case cases[] = {
        {5000, MotionState::flying, AcCategory::Large,
         {{EVENT_ENGINE_AUTO_START, 0}, {EVENT_SPOILERS_SET, 0}, {EVENT_NAV_LIGHTS_SET, 1}, {EVENT_BEACON_LIGHTS_SET, 1},
          {EVENT_LANDING_LIGHTS_SET, 1}, {EVENT_TAXI_LIGHTS_SET, 0}, {EVENT_STROBES_SET, 1}, {EVENT_LOGO_LIGHTS_SET, 1},
          {EVENT_CABIN_LIGHTS_SET, 1}},
         5, 4},
        {0, MotionState::taxi, AcCategory::Rotorcraft,
         {{EVENT_ENGINE_AUTO_START, 0}, {EVENT_NAV_LIGHTS_SET, 1}, {EVENT_BEACON_LIGHTS_SET, 1},
          {EVENT_LANDING_LIGHTS_SET, 0}, {EVENT_TAXI_LIGHTS_SET, 1}, {EVENT_STROBES_SET, 0}, {EVENT_LOGO_LIGHTS_SET, 1},
          {EVENT_CABIN_LIGHTS_SET, 1}, {EVENT_THROTTLE_SET, 16383}},
         4, 4},
        {0, MotionState::parked, AcCategory::Large,
         {{EVENT_SPOILERS_SET, 0}, {EVENT_ENGINE_AUTO_SHUTDOWN, 0}, {EVENT_NAV_LIGHTS_SET, 0}, {EVENT_BEACON_LIGHTS_SET, 0},
          {EVENT_LANDING_LIGHTS_SET, 0}, {EVENT_TAXI_LIGHTS_SET, 0}, {EVENT_STROBES_SET, 0}, {EVENT_LOGO_LIGHTS_SET, 1},
          {EVENT_CABIN_LIGHTS_SET, 1}, {EVENT_THROTTLE_SET, 0}, {EVENT_FLAPS_SET, 0}},
         0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        LiveAc& ac = addLive(0x3C0001, "ACT1", SpawnState::adding2sim, sample(kLat, kLon, c.alt, 100, 90, 0));
        ac.objectid = 21;
        ac.motionState = c.state;
        ac.category = c.category;
        ac.agl = 4000;
        ac.activateLiveAc();
        EXPECT_EQ(ac.spawnState, SpawnState::active);
        const auto events = queuedEvents();
        // A fatal check, because the loop below uses the same index for the expected list and
        // would read past its end if more events had been queued.
        ASSERT_EQ(events.size(), c.events.size()) << gf_motionStateName(c.state);
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].eventId, c.events[i].first) << i;
            EXPECT_EQ(events[i].data, c.events[i].second) << i;
            EXPECT_EQ(events[i].objectId, 21u);
        }
        EXPECT_EQ(ac.throttleIndex, c.throttle);
        EXPECT_EQ(ac.flapsIndex, c.flaps);
    }
}

TEST_F(SpawnTest, ActiveAircraftHoldsItsPoseAndIsWrittenEveryTick) {
    // The first sample is due at 20000 and the tick is 10000, so there is nothing to play out yet.
    // The pose stays as set, but it is still written to g_positionFill.
    LiveAc& ac = addLive(0x3C0001, "ACT1", SpawnState::active, sample(kLat, kLon, 3000, 200, 90, 20000));
    ac.stream.push_back(sample(kLat, kLon + 0.01, 3000, 200, 90, 20200));
    ac.objectid = 25;
    ac.pose.latitude = kLat;
    ac.pose.longitude = kLon;
    ac.pose.altitude = 3000;
    EXPECT_FALSE(ac.updateLiveAc());
    ASSERT_EQ(g_positionFill->size(), 1u);
    EXPECT_EQ(g_positionFill->front().objectId, 25u);
    EXPECT_DOUBLE_EQ(g_positionFill->front().pos.altitude, 3000);

    // Without an object id, or with an empty stream, it is removed with an alert.
    LiveAc& orphan = addLive(0x3C0002, "ORP1", SpawnState::active, sample(kLat, kLon, 3000, 200, 90, 20000));
    orphan.updateLiveAc();
    EXPECT_EQ(orphan.spawnState, SpawnState::removingfromsim);
    // The hexid is logged in decimal: 0x3C0002 is 3932162. The registration is empty because
    // addLive sets none.
    EXPECT_TRUE(log.contains("===> updateLiveAc objectid=0? hexid: 3932162,cs:ORP1, reg:, aimo:ORP A320 sz:1"));
    LiveAc& empty = addLive(0x3C0003, "EMP1", SpawnState::active, sample(kLat, kLon, 3000, 200, 90, 20000));
    empty.objectid = 26;
    empty.stream.clear();
    empty.updateLiveAc();
    EXPECT_EQ(empty.spawnState, SpawnState::removingfromsim);
    // Only the second aircraft is queued. The first has no object id, so there is no object to ask
    // the simulator to remove.
    EXPECT_EQ(g_removeQueue, std::deque<uint32_t>{26});
}

TEST_F(SpawnTest, FailingUpdateIsReportedOnceAndTheAircraftRemovedWhenItFailsAgain) {
    LiveAc& ac = addLive(0x3C0001, "BAD1", SpawnState::active, sample(kLat, kLon, 3000, 200, 90, 20000));
    ac.objectid = 27;
    ac.motionState = MotionState::flying;
    // A latitude that is not a number cannot be repaired by a later tick, so both updates below
    // fail in the same way.
    ac.pose.latitude = std::nan("");
    LiveAc& next = addLive(0x3C0002, "GOOD1", SpawnState::active, sample(kLat, kLon, 3000, 200, 90, 20000));
    next.objectid = 28;
    EXPECT_FALSE(g_liveAcs[0].updateLiveAc());
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::active);  // one failing tick costs one tick
    // A failure in one aircraft must not stop the rest: this one is updated after the broken one
    // and its position is written.
    EXPECT_FALSE(g_liveAcs[1].updateLiveAc());
    EXPECT_EQ(g_positionFill->size(), 1u);  // the next aircraft is written, the broken pose is not
    EXPECT_FALSE(g_liveAcs[0].updateLiveAc());
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::removingfromsim);
    // The second failure in a row ends it, and its object 27 is queued for removal like that of
    // another aircraft.
    EXPECT_EQ(g_removeQueue, std::deque<uint32_t>{27});
    int reports = 0;
    // rfind with position 0 matches only at the start of a line, and each match adds 1. Two
    // updates failed, but the report must appear once. The longitude and altitude are 0 in the
    // text because the pose was not filled from the sample.
    for (const std::string& line : log.body())
        reports += line.rfind("===> updateLiveAc: pose not finite, lalo:nan,0.000000, alt:0 ft " +
                                  g_liveAcs[0].acText() + ", sz:1, fs:flying, st:active",
                              0) == 0;
    EXPECT_EQ(reports, 1);
}
