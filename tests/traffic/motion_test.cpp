// Motion of live aircraft between their samples: segment timing, the pose along the track, stops,
// invented samples when the data ends, curves and the freeze of a livery respawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <functional>
#include <vector>

#include "core/geodesy.h"
#include "core/settings.h"
#include "motionfixture.h"
#include "simlink/simlink.h"
#include "traffic/tables.h"

using motionfixture::towards;
using trafficfixture::sample;

namespace {

constexpr int32_t kNow = 10000;
constexpr double kMetre = 1 / 1852.0;  // nm

}  // namespace

class SegmentTest : public MotionTest {
protected:
    // Steps the aircraft along its stream and checks, whenever a sample of the track falls due, that
    // the pose stands on it; every tick in between goes to the check of the way. Returns the number
    // of samples reached.
    size_t followTrack(uint32_t hexid, const std::vector<PosSample>& track,
                       const std::function<void(const LiveAc&)>& onTheWay, int limit) {
        size_t reached = 0;
        for (int i = 0; i < limit && reached < track.size(); ++i) {
            const LiveAc* ac = gf_findLiveAc(hexid);
            if (!ac || ac->stream.empty())
                break;
            const PosSample& front = ac->stream.front();
            const PosSample& next = track[reached];
            if (g_tickCount.load() >= front.playOutTick && front.lat == next.lat && front.lon == next.lon) {
                EXPECT_NEAR(ac->pose.latitude, next.lat, 1e-9) << "sample " << reached;
                EXPECT_NEAR(ac->pose.longitude, next.lon, 1e-9) << "sample " << reached;
                ++reached;
            }
            onTheWay(*ac);
            step(1);
        }
        return reached;
    }
};

TEST_F(SegmentTest, DurationFollowsDistanceAndSpeedWithinTheLimits) {
    struct Case {
        const char* name;
        double nm, gsFront, gsNext;
        int32_t dataTicks, waitCount, expected;
        bool ground = false;
    } cases[] = {
        {"0.1 nm at 180 kt", 0.1, 180, 180, 200, 0, 200},
        {"0.001 nm: at least 25 ticks", 0.001, 180, 180, 25, 0, 25},
        {"data 1500 ticks ahead, 200 computed: limit A", 0.1, 180, 180, 1500, 0, 500},
        {"data 100 ticks ahead, 2000 computed: limit B", 1.0, 180, 180, 100, 0, 1100},
        {"while invented samples are flown: no limits", 1.0, 180, 180, 100, 3, 2000},
        {"both speeds 0: the data's own pace", 0.1, 0, 0, 400, 0, 400},
        {"one speed 0: the data's own pace, not half the other", 0.1, 0, 180, 400, 0, 400},
        {"the mean of the two speeds", 0.1, 150, 210, 200, 0, 200},
        // Behind or ahead of the data: toward it by a tenth of the segment.
        {"data 300 ticks ahead, 200 computed: a tenth later", 0.1, 180, 180, 300, 0, 220},
        {"data 100 ticks ahead, 200 computed: a tenth sooner", 0.1, 180, 180, 100, 0, 180},
        // A taxiing aircraft whose data slowed down between two reports at 15 kt.
        {"on the ground never before the data", 0.05, 15, 15, 2000, 0, 2000, true},
        {"on the ground after the data: a tenth sooner", 0.05, 15, 15, 600, 0, 1080, true},
    };
    for (const Case& c : cases) {
        g_liveAcs.clear();
        setTick(kNow);
        const double alt = c.ground ? 0 : 5000;
        const PosSample f = sample(50, 8, alt, c.gsFront, 90, kNow);
        const PosSample n = towards(f, 90, c.nm, alt, c.gsNext, kNow + c.dataTicks);
        LiveAc& ac = mover(0x3C0001, "DLH1", {f, n}, c.ground ? MotionState::taxi : MotionState::flying);
        ac.waitCount = c.waitCount;
        ac.nextPosMain();
        ASSERT_EQ(ac.stream.size(), 1u) << c.name;
        EXPECT_EQ(ac.stream.front().playOutTick, kNow + c.expected) << c.name;
    }
}

TEST_F(SegmentTest, PoseReachesEachSampleAtItsTickAcrossTheDateLine) {
    // 2 nm legs at 240 kt (3000 ticks each), eastbound across 180 degrees, with two turns.
    std::vector<PosSample> track{sample(10, 179.95, 5000, 240, 80, kNow)};
    for (const double bearing : {80.0, 80.0, 100.0, 100.0, 60.0})
        track.push_back(towards(track.back(), bearing, 2, 5000, 240, track.back().playOutTick + 3000));
    ASSERT_LT(track.back().lon, 0.0);  // across the date line
    mover(0x3C0001, "DLH1", track, MotionState::flying);
    double maxStep = 0;
    Lalo last{10, 179.95};
    const size_t reached = followTrack(
        0x3C0001, track,
        [&](const LiveAc& ac) {
            EXPECT_LE(std::abs(ac.pose.longitude), 180.0);
            maxStep = std::max(maxStep, gf_distanceNm(last, Lalo{ac.pose.latitude, ac.pose.longitude}));
            last = Lalo{ac.pose.latitude, ac.pose.longitude};
        },
        20000);
    EXPECT_EQ(reached, track.size());
    EXPECT_LT(maxStep, 0.001);  // a tick at 240 kt is 0.00067 nm: never the long way round the earth
}

TEST_F(SegmentTest, StopInTheTrackHoldsThePoseUntilTheDataMovesOn) {
    // Taxiing north at 10 kt, a stop of 15 s at B (a second sample at the same position), then on.
    const PosSample a = sample(50, 8, 0, 10, 0, kNow);
    const PosSample b = towards(a, 0, 0.05, 0, 10, kNow + 1800);
    PosSample stop = b;
    stop.gs = 0;
    stop.playOutTick = b.playOutTick + 1500;
    const PosSample c = towards(b, 0, 0.05, 0, 10, stop.playOutTick + 1800);
    LiveAc& ac = mover(0x3C0001, "DLH1", {a, b, stop, c}, MotionState::taxi);
    step(1800);
    EXPECT_NEAR(ac.pose.latitude, b.lat, 1e-9);
    step(1);
    ASSERT_TRUE(ac.stream.front().stationary);  // the repeated position marks the stop
    EXPECT_EQ(ac.stream.front().playOutTick, stop.playOutTick);
    step(1498);
    EXPECT_NEAR(ac.pose.latitude, b.lat, 1e-9);
    EXPECT_NEAR(ac.pose.longitude, b.lon, 1e-9);
    step(2);  // moving again at the data's pace (not the mean of 0 and 10 kt): there when the data says
    EXPECT_GT(ac.pose.latitude, b.lat);
    ASSERT_EQ(ac.stream.front().playOutTick, c.playOutTick);
    step(c.playOutTick - g_tickCount.load());
    EXPECT_NEAR(ac.pose.latitude, c.lat, 1e-9);
}

TEST_F(SegmentTest, NearlyRepeatedStopPositionsHoldForTheDataTime) {
    // Taxiing north at 20 kt, a sample every 2 s; at B a stop of 30 s whose reports scatter by a
    // metre or so around B (within 1.5e-4 degrees, never equal); then on at 10 kt, 40 m beyond B.
    const PosSample a = sample(50, 8, 0, 20, 0, kNow);
    LiveAc& ac = mover(0x3C0001, "DLH1", {a}, MotionState::taxi);
    std::vector<PosSample> data;
    PosSample p = a;
    for (int i = 0; i < 5; ++i)
        data.push_back(p = towards(p, 0, 20.0 * 2 / 3600, 0, 20, p.playOutTick + 200));
    const PosSample b = data.back();
    const int32_t stopEnd = b.playOutTick + 3000;
    for (int i = 1; i <= 5; ++i) {
        PosSample s = b;
        s.lat += (i % 2 ? 1 : -1) * 1e-5;
        s.lon += 1.2e-5 * i;
        s.gs = 0;
        s.playOutTick = b.playOutTick + 600 * i;
        data.push_back(s);
    }
    const PosSample on = towards(b, 0, 40 * kMetre, 0, 10, stopEnd + 800);
    data.push_back(on);
    data.push_back(towards(on, 0, 10.0 * 2 / 3600, 0, 10, on.playOutTick + 200));
    for (PosSample s : data)  // all received well before they are due
        ac.decodeExisting(s);

    step(b.playOutTick + 10 - kNow);
    EXPECT_LT(gf_distanceNm(motionfixture::lalo(ac.pose), motionfixture::lalo(b)), 1 * kMetre);
    step(stopEnd - 20 - g_tickCount.load());  // still there near the end of the stop
    EXPECT_LT(gf_distanceNm(motionfixture::lalo(ac.pose), motionfixture::lalo(b)), 1 * kMetre);
    EXPECT_DOUBLE_EQ(ac.latStep, 0);
    step(on.playOutTick - g_tickCount.load());  // then on toward the next sample
    EXPECT_GT(gf_distanceNm(motionfixture::lalo(ac.pose), motionfixture::lalo(b)), 10 * kMetre);
}

TEST_F(SegmentTest, AirborneStopIsSkippedExceptByAHoveringRotorcraft) {
    struct Case {
        const char* type;
        bool keepsStop;
    } cases[] = {{"A320", false}, {"EC35", true}};
    for (const Case& c : cases) {
        g_liveAcs.clear();
        setTick(kNow);
        const PosSample f = sample(50, 8, 1500, 100, 90, kNow);
        PosSample hover = towards(f, 90, 0.1, 1500, 0, kNow + 400);
        hover.stationary = true;
        const PosSample on = towards(hover, 90, 0.5, 1500, 100, kNow + 2400);
        LiveAc& ac = mover(0x3C0001, "HEL1", {f, hover, on}, MotionState::flying, c.type);
        ac.nextPosMain();
        ASSERT_FALSE(ac.stream.empty());
        EXPECT_EQ(ac.stream.front().stationary, c.keepsStop) << c.type;
        EXPECT_EQ(ac.stream.size(), c.keepsStop ? 2u : 1u) << c.type;
    }
}

TEST_F(SegmentTest, SpotTurnsAndCurvesTurnAtTheirOwnRate) {
    // A Large aircraft (0.07 degrees per tick) on a segment of 2000 ticks at 10 kt unless stated.
    struct Case {
        double angle;
        int32_t ticks;
        double rateFactor;  // of the turn step
        int32_t limits;
    } cases[] = {
        {90, 2000, 2.7137, 2000}, {120, 2000, 2.0367, 2000}, {60, 500, 1.0183, 1000},
        {30, 2000, 0.42184, 1000}, {20, 2000, 0.28123, 1000}, {10, 50, 1.64, 1000},
    };
    for (const Case& c : cases) {
        g_liveAcs.clear();
        setTick(kNow);
        const PosSample f = sample(50, 8, 0, 10, 0, kNow);
        const PosSample n = towards(f, 0, c.ticks * 10 / 360000.0, 0, 10, kNow + c.ticks);
        LiveAc& ac = mover(0x3C0001, "DLH1", {f, n}, MotionState::taxi);
        ac.spotTurning = true;
        ac.spotTurnAngle = c.angle;
        ac.timeGroundSegment();
        EXPECT_NEAR(ac.turnRate / ac.turnStep, c.rateFactor, 1e-3) << c.angle;
        EXPECT_EQ(ac.segmentLimitA, c.limits) << c.angle;
        EXPECT_EQ(ac.segmentLimitB, c.limits) << c.angle;
        EXPECT_EQ(ac.stream[1].playOutTick, kNow + c.ticks) << c.angle;
    }
}

TEST_F(SegmentTest, CurvePointsRunFromTheOriginToTheEndPoint) {
    TaxiCurve curve;
    EXPECT_FALSE(curve.pointAt(0.5));  // not in use
    curve.setOrigin(50, 8);
    curve.tStart = 0;
    curve.tEnd = 1;
    curve.ctrlNorth = 100;
    curve.ctrlEast = 0;
    curve.endNorth = 100;
    curve.endEast = 100;
    const auto start = curve.pointAt(0);
    ASSERT_TRUE(start);
    EXPECT_DOUBLE_EQ(start->lat, 50);
    EXPECT_DOUBLE_EQ(start->lon, 8);
    EXPECT_NEAR(start->heading, 0, 1e-12);  // toward the control point
    const auto end = curve.pointAt(1);
    ASSERT_TRUE(end);
    EXPECT_NEAR(gf_distanceNm(Lalo{end->lat, end->lon}, Lalo{50, 8}), std::sqrt(2.0) * 100 * kMetre, 0.2 * kMetre);
    EXPECT_NEAR(end->heading, 90 * DEG2RAD, 1e-12);
    EXPECT_FALSE(curve.pointAt(1.01));
    EXPECT_FALSE(curve.pointAt(-0.01));
}

class DataEndTest : public MotionTest {};

TEST_F(DataEndTest, AirborneAircraftFliesOnSlowingThenIsRemoved) {
    struct Case {
        const char* name;
        double userDistanceNm;  // 0: user position unknown
        size_t invented;
    } cases[] = {{"user position unknown", 0, 8}, {"well inside the range", 20, 8}, {"at the range's edge", 39.6, 0}};
    for (const Case& c : cases) {
        g_liveAcs.clear();
        g_removeQueue.clear();
        setTick(kNow);
        UserAcData user{};
        if (c.userDistanceNm > 0) {
            const Lalo u = gf_destinationPoint(Lalo{10, 20}, 0, c.userDistanceNm * 6076.11549);
            user.latitude = u.lat;
            user.longitude = u.lon;
        }
        gf_setUserAcSnapshot(user);
        LiveAc& ac = mover(0x3C0001, "DLH1", {sample(10, 20, 8000, 200, 90, kNow)}, MotionState::flying);
        ac.pose.heading = 90 * DEG2RAD;
        std::vector<PosSample> invented;
        const bool removed = stepUntil(
            [&] {
                const PosSample& front = ac.stream.front();
                if (invented.empty() ? front.playOutTick != kNow : front.playOutTick != invented.back().playOutTick)
                    invented.push_back(front);
                return ac.spawnState == SpawnState::removingfromsim;
            },
            8000);
        ASSERT_TRUE(removed) << c.name;
        EXPECT_EQ(g_removeQueue, std::deque<uint32_t>{ac.objectid}) << c.name;
        ASSERT_EQ(invented.size(), c.invented) << c.name;
        double gs = 200;
        Lalo from{10, 20};
        for (size_t i = 0; i < invented.size(); ++i) {
            gs *= 0.95;
            EXPECT_NEAR(invented[i].gs, gs, 1e-9) << i;
            // 8 s ahead at the new speed, flown at the mean of the old and the new: 779 ticks.
            EXPECT_EQ(invented[i].playOutTick, kNow + 779 * static_cast<int32_t>(i + 1)) << i;
            EXPECT_NEAR(gf_distanceNm(from, motionfixture::lalo(invented[i])), gs * 8 / 3600, 1e-9) << i;
            EXPECT_NEAR(gf_initialBearing(from, motionfixture::lalo(invented[i])), 90 * DEG2RAD, 1e-3) << i;
            from = motionfixture::lalo(invented[i]);
        }
    }
}

TEST_F(DataEndTest, TaxiingAircraftHoldsForDataWithinItsLimits) {
    MAX_HOLDING_MINUTES.value = 1;
    const PosSample here = sample(50, 8, 0, 12, 90, kNow);
    LiveAc& ac = mover(0x3C0001, "DLH1", {here}, MotionState::taxi);
    step(1);
    EXPECT_TRUE(ac.holding);
    EXPECT_EQ(ac.holdingSince, kNow);
    ASSERT_EQ(ac.stream.size(), 1u);
    EXPECT_TRUE(ac.stream.front().stationary);
    EXPECT_EQ(ac.stream.front().playOutTick, kNow + 300);
    // Held for more than one whole minute: removed at the first hold sample past 12000 ticks.
    ASSERT_TRUE(stepUntil([&] { return ac.spawnState == SpawnState::removingfromsim; }, 13000));
    EXPECT_EQ(g_tickCount.load(), kNow + 12000 + 1);
    EXPECT_NEAR(ac.pose.latitude, 50, 1e-12);
    EXPECT_NEAR(ac.pose.longitude, 8, 1e-12);

    // Another taxiing aircraft within 1.2 x the two half spans: removed at once.
    g_liveAcs.clear();
    LiveAc& first = mover(0x3C0002, "DLH2", {here}, MotionState::taxi);
    LiveAc& other = mover(0x3C0003, "DLH3", {towards(here, 0, 30 * kMetre, 0, 12, kNow + 5000)}, MotionState::taxi);
    other.stream.push_back(towards(here, 0, 100 * kMetre, 0, 12, kNow + 9000));
    step(1);
    EXPECT_EQ(first.spawnState, SpawnState::removingfromsim);
    EXPECT_FALSE(first.holding);
    EXPECT_EQ(other.spawnState, SpawnState::active);
}

TEST_F(DataEndTest, ParkedAircraftStaysOnItsStandForAWeek) {
    Stand& stand = addStand("A1", 50, 8, 90, 20);
    stand.liveReserved = true;
    PosSample here = sample(50, 8, 0, 0, 90, kNow);
    here.stationary = true;
    LiveAc& ac = mover(0x3C0001, "DLH1", {here}, MotionState::parked);
    ac.standId = stand.number;
    ac.standConfirmed = true;
    step(1);
    ASSERT_EQ(ac.stream.size(), 1u);
    EXPECT_EQ(ac.stream.front().playOutTick, kNow + 60480000);
    EXPECT_TRUE(ac.stream.front().stationary);
    EXPECT_FALSE(ac.standConfirmed);
    EXPECT_FALSE(stand.liveReserved);
    EXPECT_EQ(ac.spawnState, SpawnState::active);
    setTick(kNow + 60480000);
    step(1);
    EXPECT_EQ(ac.spawnState, SpawnState::removingfromsim);
}

TEST_F(DataEndTest, LiveryRespawnFreezesThePose) {
    // In flight, halfway along a segment: the frozen sample is the pose itself.
    const PosSample f = sample(50, 8, 5000, 200, 90, kNow);
    LiveAc& ac = mover(0x3C0001, "DLH1", {f, towards(f, 90, 1, 5000, 200, kNow + 1800)}, MotionState::flying);
    ac.pose.bank = 0.1;
    step(900);
    const AiPositionData pose = ac.pose;
    ac.liveryRespawn();
    EXPECT_EQ(ac.spawnState, SpawnState::liveryrespawn);
    EXPECT_EQ(g_removeQueue, std::deque<uint32_t>{ac.objectid});
    ASSERT_EQ(ac.stream.size(), 2u);
    EXPECT_DOUBLE_EQ(ac.stream.front().lat, pose.latitude);
    EXPECT_DOUBLE_EQ(ac.stream.front().lon, pose.longitude);
    EXPECT_DOUBLE_EQ(ac.stream.front().alt, pose.altitude);
    EXPECT_EQ(ac.stream.front().bank, std::optional<double>(pose.bank));
    EXPECT_EQ(ac.stream.front().playOutTick, g_tickCount.load() + 1);
    EXPECT_EQ(ac.keptHeading, std::optional<double>(pose.heading));

    // Parked: only the front sample stays, standing, along the pose's heading.
    g_liveAcs.clear();
    PosSample parked = sample(50, 8, 0, 0, 0, kNow);
    LiveAc& standing = mover(0x3C0002, "DLH2", {parked, towards(parked, 0, 0.1, 0, 10, kNow + 90000)}, MotionState::parked);
    standing.pose.heading = 1.0;
    standing.objectid = 0;
    standing.liveryRespawn();
    ASSERT_EQ(standing.stream.size(), 2u);
    EXPECT_TRUE(standing.stream[0].stationary);
    EXPECT_TRUE(standing.stream[1].stationary);
    EXPECT_DOUBLE_EQ(standing.stream[1].track, 1.0 * RAD2DEG);
    EXPECT_TRUE(log.contains("===> liveryRespawn removing act " + standing.acText() + " with objectid=0 ?"));
}

TEST_F(DataEndTest, FailingGroundStepIsReportedAlongItsWayUp) {
    // Four samples in a line, the next one 10 nm away at a crawl: more ticks than 32 bits hold.
    const PosSample f = sample(50, 8, 0, 0.001, 0, kNow);
    const PosSample n = towards(f, 0, 10, 0, 0.001, kNow + 1000);
    LiveAc& ac = mover(0x3C0001, "DLH1", {f, n, towards(n, 0, 1, 0, 0.001, kNow + 2000),
                                          towards(n, 0, 2, 0, 0.001, kNow + 3000)},
                       MotionState::taxi);
    const LiveAc& next = mover(0x3C0002, "DLH2", {sample(51, 8, 0, 10, 0, kNow + 500), sample(51.01, 8, 0, 10, 0, kNow + 900)},
          MotionState::taxi);
    step(1);
    const std::string tail = ac.acText() + ", sz:4";
    const std::vector<std::string> lines = log.body();
    const std::vector<std::string> expected{"nextPosGround: narrowing_error, " + tail,
                                            "===> nextPosMain: narrowing_error " + tail + ", fs:taxi, st:active",
                                            "===> updateLiveAc: narrowing_error " + tail + ", fs:taxi, st:active"};
    auto first = std::search(lines.begin(), lines.end(), expected.begin(), expected.end());
    EXPECT_NE(first, lines.end());
    EXPECT_EQ(g_liveAcs.size(), 2u);  // the tick goes on with the next aircraft
    ASSERT_EQ(g_positionFlush->size(), 1u);  // written at the next frame
    EXPECT_EQ(g_positionFlush->front().objectId, next.objectid);
}
