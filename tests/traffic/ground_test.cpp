// Ground phases of live aircraft: leaving the stand, pushback, taxi turns, the parking search, the
// drive onto a stand, the arrival and giving way to static aircraft.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/geodesy.h"
#include "core/settings.h"
#include "motionfixture.h"
#include "scenery/parkairport.h"
#include "traffic/staticparking.h"
#include "traffic/standlearning.h"
#include "traffic/tables.h"

using motionfixture::lalo;
using motionfixture::towards;
using trafficfixture::sample;

namespace {

// A start well above zero leaves room for samples that lie before the current tick. The expected
// times below work out at 100 ticks a second.
constexpr int32_t kNow = 10000;
constexpr double kMetre = 1 / 1852.0;  // nm

double lf_headingDeg(const LiveAc& ac) { return ac.pose.heading * RAD2DEG; }

}  // namespace

// A Lufthansa A320 (half span 17.9 m, 4 kt to and from stands) parked on stand A12 (radius 20 m,
// nose east), whose data starts to move.
class StandTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        addStand("A12", 50, 8, 90, 20);
    }
    // Puts the aircraft on stand 1 with its nose east and gives it one data sample 80 m away in
    // the given direction. That bearing decides whether it pulls out or is pushed back;
    // leavingStand makes the next step act on it.
    LiveAc& parkedWithDataTo(double bearingDeg) {
        PosSample at = sample(50, 8, 0, 0, 90, kNow);
        at.stationary = true;
        LiveAc& ac = mover(0x3C0001, "DLH1", {at, towards(at, bearingDeg, 80 * kMetre, 0, 5, kNow + 3000)},
                           MotionState::parked);
        ac.pose.heading = 90 * DEG2RAD;
        ac.standId = 1;
        ac.standLat = 50;
        ac.standLon = 8;
        ac.standHeading = 90 * DEG2RAD;
        ac.leavingStand = true;
        return ac;
    }
};

// The nose points to 90 degrees, so data at 80 is ahead and data at 200, 110 degrees off the nose,
// is behind. The path follows the stand's axis, not the data's bearing. At 4 kt, or 2.058 m/s, the
// 35.8 m ahead take 1740 ticks. The push covers 2.5 x 20 = 50 m, and its first sample is the
// midpoint, 25 m or 1215 ticks away.
TEST_F(StandTest, DataAheadPullsOutAndDataBehindPushesBack) {
    struct Case {
        double dataBearing;
        MotionState state;
        double endBearing, endMetres;  // from the stand
        int32_t endTicks;
        size_t samples;
    } cases[] = {
        {80, MotionState::taxi, 90, 35.8, 1740, 1},           // one wing span ahead
        {200, MotionState::pushing_back, 270, 25, 1215, 3},   // 2.5 stand radii behind, via the midpoint
    };
    for (const Case& c : cases) {
        g_liveAcs.clear();
        // Stepping advances the global tick, so each case puts it back to the time its samples are
        // based on.
        setTick(kNow);
        trafficfixture::clearSimQueues();
        LiveAc& ac = parkedWithDataTo(c.dataBearing);
        step(1);
        EXPECT_EQ(ac.motionState, c.state) << c.dataBearing;
        EXPECT_EQ(ac.leavingStand, c.state == MotionState::pushing_back);  // until the push ends
        ASSERT_EQ(ac.stream.size(), c.samples) << c.dataBearing;
        const PosSample& next = ac.stream.front();
        EXPECT_NEAR(gf_distanceNm(Lalo{50, 8}, lalo(next)), c.endMetres * kMetre, 0.05 * kMetre) << c.dataBearing;
        EXPECT_NEAR(gf_initialBearing(Lalo{50, 8}, lalo(next)) * RAD2DEG, c.endBearing, 0.01) << c.dataBearing;
        EXPECT_EQ(next.playOutTick, kNow + c.endTicks) << c.dataBearing;
        EXPECT_EQ(lastLights(ac.objectid), (std::vector<uint32_t>{1, 1, 0, 1, 0, 1, 0}));
    }
    EXPECT_TRUE(log.contains("A12     : DLH1     pulling out"));
}

// A straight push of 50 m at 4 kt takes 2430 ticks. A turned one runs 25 m to the midpoint and
// then diagonally to a point 17.9 m, half a wing span, beside the straight end: 25 + sqrt(25² +
// 17.9²) = 55.7 m, or 2709 ticks. Turning right leaves the nose at 180 degrees, so the aircraft
// ends up on the north side.
TEST_F(StandTest, PushbackEndsStraightOrTurnedToTheChosenSide) {
    struct Case {
        bool turn, right;
        double sideBearing;  // of the end from the point 50 m behind the stand
        double heading;
        int32_t endTick;
    } cases[] = {
        {false, false, 0, 90, kNow + 2430},
        {true, true, 0, 180, kNow + 2709},
        {true, false, 180, 0, kNow + 2709},
    };
    for (const Case& c : cases) {
        g_liveAcs.clear();
        setTick(kNow);
        trafficfixture::clearSimQueues();
        LiveAc& ac = parkedWithDataTo(270);
        ac.pushbackTurnSet = c.turn;
        ac.pushbackTurnRight = c.right;
        step(1);
        // Moving backwards shows as a negative speed.
        EXPECT_DOUBLE_EQ(ac.tasKt, -4);
        ASSERT_TRUE(stepUntil([&] { return ac.motionState == MotionState::pushed_back; }, 4000));
        // The new state is seen one tick after the last push sample has been played out.
        EXPECT_EQ(g_tickCount.load(), c.endTick + 1) << c.turn << c.right;
        const Lalo behind = gf_destinationPoint(Lalo{50, 8}, 270 * DEG2RAD, 50 * 3.28083989501);
        const double side = gf_distanceNm(behind, lalo(ac.pose));
        if (c.turn) {
            EXPECT_NEAR(side, 17.9 * kMetre, 0.3 * kMetre);
            // std::remainder folds the difference into -180 to 180 degrees, so a bearing of 359.9
            // counts as 0.1 away from 0.
            EXPECT_NEAR(std::remainder(gf_initialBearing(behind, lalo(ac.pose)) * RAD2DEG - c.sideBearing, 360.0), 0, 1);
        } else {
            EXPECT_LT(side, 0.05 * kMetre);
        }
        EXPECT_NEAR(std::abs(std::remainder(lf_headingDeg(ac) - c.heading, 360.0)), 0, 1.5) << c.turn << c.right;
        EXPECT_EQ(ac.pushbackDistance, 900);
        EXPECT_EQ(eventData(ac.objectid, EVENT_ENGINE_AUTO_START).size(), 1u);
        EXPECT_EQ(eventData(ac.objectid, EVENT_FLAPS_SET), std::vector<uint32_t>{3072});
        // The pushed-back aircraft waits for its taxi data where it stopped.
        const Lalo stopped = lalo(ac.pose);
        step(2000);
        EXPECT_TRUE(ac.holding);
        EXPECT_LT(gf_distanceNm(stopped, lalo(ac.pose)), 1e-9);
    }
}

// The drive time is counted from the front sample's tick: 50 m at 4 kt give 2430 ticks. One metre
// would need only 49, but the result is 100, so very short drives are stretched. The case with two
// waits gets a segment limit of 3000 instead of 1000, and the wait count is used up by the call.
TEST_F(StandTest, DriveToStandEndsWithTwoStandSamples) {
    struct Case {
        double metres;
        int32_t waitCount;
        int32_t first;  // ticks after the front's
        int32_t limits;
    } cases[] = {{1, 0, 100, 1000}, {50, 0, 2430, 1000}, {50, 2, 2430, 3000}};
    for (const Case& c : cases) {
        g_liveAcs.clear();
        setTick(kNow);
        const PosSample front = sample(50, 8.001, 0, 8, 270, kNow - 50);
        const PosSample last = towards(sample(50, 8, 0, 8, 270, kNow + 400), 270, c.metres * kMetre, 0, 8, kNow + 400);
        LiveAc& ac = mover(0x3C0001, "DLH1", {front, last}, MotionState::parking);
        ac.waitCount = c.waitCount;
        ac.drive2Stand(50, 8, 90 * DEG2RAD);
        ASSERT_EQ(ac.stream.size(), 4u);
        EXPECT_EQ(ac.stream[1].gs, 4);
        // The aircraft first reaches the stand still moving at 4 kt, already on the stand's
        // heading. The same stop follows 50 ticks later as a stationary sample.
        const PosSample& at = ac.stream[2];
        const PosSample& standing = ac.stream[3];
        EXPECT_EQ(at.playOutTick, front.playOutTick + c.first) << c.metres;
        EXPECT_EQ(standing.playOutTick, front.playOutTick + c.first + 50) << c.metres;
        EXPECT_EQ(at.gs, 4);
        EXPECT_FALSE(at.stationary);
        EXPECT_TRUE(standing.stationary);
        EXPECT_EQ(standing.gs, 0);
        EXPECT_DOUBLE_EQ(at.track, 90);
        EXPECT_DOUBLE_EQ(ac.targetHeading, 90 * DEG2RAD);
        EXPECT_EQ(ac.segmentLimitA, c.limits);
        EXPECT_EQ(ac.waitCount, 0);
    }
}

// The distance limit lies between 1.5 and 2.5 m. A passenger aircraft that parks on a cargo stand
// clears the stand's cargo mark, which raises an alert and counts as a stand change; a freighter
// leaves the mark alone. If another aircraft holds the stand, the arriving one never becomes
// parked and is removed from the sim instead.
TEST_F(StandTest, ArrivalParksOnlyOnAFreeStandWithinTwoMetres) {
    setParkAirport("EDDL", 50, 8, 150);
    struct Case {
        const char* name;
        double metres;
        bool standHeld, cargoStand, freighter;
        MotionState state;
        bool cargoMarkKept;
    } cases[] = {
        {"2.5 m short", 2.5, false, false, false, MotionState::taxi, false},
        {"1.5 m short", 1.5, false, false, false, MotionState::parked, false},
        {"passenger aircraft on a cargo stand", 1.5, false, true, false, MotionState::parked, false},
        {"freighter on a cargo stand", 1.5, false, true, true, MotionState::parked, true},
        {"stand held by another", 0, true, false, false, MotionState::parking, false},
    };
    for (const Case& c : cases) {
        g_liveAcs.clear();
        setTick(kNow);
        g_removeQueue.clear();
        g_identityCheckList.clear();
        g_standChangeCount = 0;
        // All cases share one hexid, so an entry left here could keep a later case from being
        // learned.
        g_learnedAircraft.clear();
        trafficfixture::clearSimQueues();
        Stand& stand = g_stands[0];
        stand.liveReserved = c.standHeld;
        stand.cargo = c.cargoStand;
        // The sample lies west of a stand that faces east, so the aircraft is short of the stand
        // and not past it.
        const PosSample at = towards(sample(50, 8, 0, 4, 90, kNow), 270, c.metres * kMetre, 0, 4, kNow);
        LiveAc& ac = mover(0x3C0001, "DLH1", {at}, MotionState::parking);
        ac.standId = 1;
        ac.standLat = 50;
        ac.standLon = 8;
        ac.standHeading = 90 * DEG2RAD;
        ac.cargo = c.freighter;
        const std::string cargoAlert = "===> EDDL stand: A12, cargo attribute set to false, " + ac.acText() + " parked here";
        // The log keeps its lines from case to case, so the test counts identical alerts before
        // and after the step and compares the difference.
        auto lt_alerts = [&] {
            const std::vector<std::string> lines = log.body();
            return std::count(lines.begin(), lines.end(), cargoAlert);
        };
        const auto alertsBefore = lt_alerts();
        step(1);
        EXPECT_EQ(ac.motionState, c.state) << c.name;
        if (c.standHeld) {
            EXPECT_EQ(ac.spawnState, SpawnState::removingfromsim) << c.name;
            EXPECT_EQ(g_removeQueue, std::deque<uint32_t>{ac.objectid}) << c.name;  // queued once
            // The reservation belongs to the other aircraft, so removing this one must not release
            // it.
            EXPECT_TRUE(stand.liveReserved) << c.name;
            continue;
        }
        EXPECT_EQ(ac.spawnState, SpawnState::active) << c.name;
        const bool parked = c.state == MotionState::parked;
        EXPECT_EQ(eventData(ac.objectid, EVENT_ENGINE_AUTO_SHUTDOWN).size(), parked ? 1u : 0u) << c.name;
        EXPECT_EQ(g_identityCheckList.size(), parked ? 1u : 0u) << c.name;
        EXPECT_EQ(stand.cargo, c.cargoStand && c.cargoMarkKept) << c.name;
        const bool cleared = c.cargoStand && !c.cargoMarkKept;
        // A parked aircraft whose cargo flag is the stand's (as assigned) is learned there too.
        const bool learned = parked && ac.standCargo == ac.cargo;
        // Clearing the cargo mark and learning the stand count separately, so one arrival can add
        // two changes.
        EXPECT_EQ(g_standChangeCount, (cleared ? 1 : 0) + (learned ? 1 : 0)) << c.name;
        EXPECT_EQ(!g_learnedAircraft.empty(), learned) << c.name;
        EXPECT_EQ(lt_alerts() - alertsBefore, cleared ? 1 : 0) << c.name;
        if (parked) {
            EXPECT_EQ(ac.parkedSince, g_dayHalfHourNow.load());
            // A week is 604800 s, which at 100 ticks a second makes 60480000 ticks.
            EXPECT_EQ(ac.stream.back().playOutTick, kNow + 60480000);  // stays a week
            EXPECT_TRUE(log.contains("A12     : DLH1     arrived at stand"));
        }
    }
}

// With half spans of 17.9 m the limit is 39.4 m between the stand being taken and the neighbouring
// one. The static 30 m away has to go, the one at 60 m may stay. The method handles one neighbour
// per call, so the test calls it for each.
TEST_F(StandTest, ParkingNeighbourMakesWayForAnAircraftTakingTheStand) {
    // Metres become nautical miles, then degrees at 60 nm each. Dividing by the cosine of the
    // latitude allows for meridians lying closer together at 50 degrees north.
    Stand& near = addStand("A13", 50, 8 + 30 * kMetre / 60 / std::cos(50 * DEG2RAD), 90, 20);  // 30 m east
    Stand& far = addStand("A14", 50, 8 + 60 * kMetre / 60 / std::cos(50 * DEG2RAD), 90, 20);   // 60 m east
    StaticAc& close = addStatic(1, "STA1*", SpawnState::active, near.number);
    close.objectid = 31;
    StaticAc& distant = addStatic(2, "STA2*", SpawnState::active, far.number);
    distant.objectid = 32;
    LiveAc& ac = mover(0x3C0001, "DLH1", {sample(50, 8, 0, 4, 90, kNow)}, MotionState::parking);
    for (const Stand& neighbour : {near, far})
        ac.makeWayNextToStand(neighbour.number, g_stands[0]);
    EXPECT_EQ(close.spawnState, SpawnState::removingfromsim);  // 30 m < 1.1 x (17.9 + 17.9) m
    EXPECT_EQ(distant.spawnState, SpawnState::active);
    EXPECT_TRUE(log.contains("A13     : STA1*    makes way for DLH1 parking at excluded stand A12"));
}

class TaxiTest : public MotionTest {};

// A moderate turn is flattened into a curve that passes the middle sample at a distance. A sharp
// one cannot be curved: the aircraft drives right up to the corner and turns on the spot.
TEST_F(TaxiTest, ModerateTurnIsCurvedAndSharpTurnWaitsForItsSpotTurn) {
    // 100 m legs at 15 kt (1296 ticks), turning 30 or 170 degrees at the middle sample.
    struct Case {
        double turn;
        bool curved;
    } cases[] = {{30, true}, {170, false}};
    for (const Case& c : cases) {
        g_liveAcs.clear();
        setTick(kNow);
        const PosSample f = sample(50, 8, 0, 15, 0, kNow);
        const PosSample n = towards(f, 0, 100 * kMetre, 0, 15, kNow + 1296);
        const PosSample p = towards(n, c.turn, 100 * kMetre, 0, 15, kNow + 2592);
        LiveAc& ac = mover(0x3C0001, "DLH1", {f, n, p}, MotionState::taxi);
        step(1);
        EXPECT_EQ(ac.curve.inUse(), c.curved) << c.turn;
        // Starts at 1 nm, far more than the legs' 200 m, so the first step already replaces it.
        double closestToN = 1;
        bool spotTurned = false;
        // Closest distance and spot turn are gathered at every step because neither can be read
        // from the final state. The end is reached when only the last sample is left and its tick
        // has come. That tick is read from the stream and not from the case, so a changed time is
        // followed.
        ASSERT_TRUE(stepUntil(
            [&] {
                closestToN = std::min(closestToN, gf_distanceNm(lalo(ac.pose), lalo(n)));
                spotTurned = spotTurned || ac.spotTurning;
                return ac.stream.size() == 1 && ac.stream.front().lat == p.lat &&
                       g_tickCount.load() >= ac.stream.front().playOutTick;
            },
            6000))
            << c.turn;
        EXPECT_NEAR(gf_distanceNm(lalo(ac.pose), lalo(p)), 0, 0.01 * kMetre) << c.turn;
        if (c.curved) {
            EXPECT_NEAR(lf_headingDeg(ac), c.turn, 1) << c.turn;
            EXPECT_GT(closestToN, 5 * kMetre);  // the corner is cut
            EXPECT_FALSE(spotTurned);
        } else {
            EXPECT_LT(closestToN, 0.01 * kMetre);  // drives to the corner, turns there
            EXPECT_TRUE(spotTurned);
            // The last sample is reached before the heading has come round to 170 degrees, so only
            // a range can be checked here.
            EXPECT_GT(lf_headingDeg(ac), 45) << c.turn;  // on its way round
            EXPECT_LT(lf_headingDeg(ac), 170) << c.turn;
        }
    }
}

// The search needs a loaded parking file, a next sample at 4 rather than 6 kt and a track end 30
// rather than 40 m away. A preceding pushback rules it out unless the aircraft is towed. A wait
// count of 2 overrides both the speed and the distance condition.
TEST_F(TaxiTest, ParkingSearchStartsNearTheEndOfAStoppingTrack) {
    struct Case {
        const char* name;
        bool fileLoaded;
        MotionState before;
        bool towed;
        double nextGs, metresToEnd;
        int32_t waitCount;
        bool searched;
    } cases[] = {
        {"crawling near the end", true, MotionState::taxi, false, 4, 30, 0, true},
        {"no parking file", false, MotionState::taxi, false, 4, 30, 0, false},
        {"just pushed back", true, MotionState::pushed_back, false, 4, 30, 0, false},
        {"towed after a pushback", true, MotionState::pushed_back, true, 4, 30, 0, true},
        {"still rolling", true, MotionState::taxi, false, 6, 30, 0, false},
        {"far from the end", true, MotionState::taxi, false, 4, 40, 0, false},
        {"waiting for data: searched wherever it is", true, MotionState::taxi, false, 6, 40, 2, true},
    };
    for (const Case& c : cases) {
        g_liveAcs.clear();
        setTick(kNow);
        g_parkFileLoaded = c.fileLoaded;
        const PosSample f = sample(50, 8, 0, 6, 0, kNow);
        // The front sample always has 6 kt, so it is this next sample's speed that tells the
        // crawling case from the rolling one.
        const PosSample n = towards(f, 0, 10 * kMetre, 0, c.nextGs, kNow + 200);
        PosSample end = towards(f, 0, c.metresToEnd * kMetre, 0, 0, kNow + 2000);
        end.stationary = true;
        LiveAc& ac = mover(0x3C0001, "DLH1", {f, n, end}, MotionState::taxi);
        ac.prevMotionState = c.before;
        ac.towed = c.towed;
        ac.waitCount = c.waitCount;
        step(1);
        // The search records the position it was made for, the track's end and not the aircraft's
        // own place, so a match proves that it ran.
        EXPECT_EQ(ac.lastParkTryPos.lat == end.lat && ac.lastParkTryPos.lon == end.lon, c.searched) << c.name;
    }
}
