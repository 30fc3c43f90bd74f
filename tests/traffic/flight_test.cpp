// Flight phases of live aircraft: take-off roll, rotation and initial climb, vertical rates and
// pitch of the airborne segments, climb and approach configurations, flare and landing roll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/geodesy.h"
#include "core/settings.h"
#include "motionfixture.h"
#include "realtraffic/weatherreader.h"
#include "scenery/airports.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/acmessages.h"
#include "traffic/tables.h"

using motionfixture::lalo;
using motionfixture::towards;
using trafficfixture::sample;

namespace {

// Drives live aircraft through take-off, climb, approach, flare and landing by feeding them
// samples and stepping the tick. Some tests call a single phase method on a two-sample stream and
// check the rates it sets; others play out a whole track and check the order of states and
// commands. There is no simulator, so the tests set the height above ground themselves and, for
// the landing, post the touchdown report. Commands are read back from the event queue, which keeps
// growing until it is cleared. A tick is a hundredth of a second, so ft/min divided by 6000 gives
// ft per tick.
constexpr int32_t kNow = 10000;

// The sample always flies east, track 90. The vertical speed is in ft/min and independent of the
// altitudes, so a test can let the two disagree.
PosSample lf_air(double lat, double lon, double alt, double gs, double vs, int32_t tick) {
    PosSample s = sample(lat, lon, alt, gs, 90, tick);
    s.vs = vs;
    return s;
}

// How often the object got exactly these seven light values.
int lf_lightSets(uint32_t objectId, const std::vector<uint32_t>& lights) {
    const std::vector<ClientEvent> events = trafficfixture::queuedEvents();
    int count = 0;
    // Written as i + 7 <= size because size() - 7 would wrap round to a huge number with fewer
    // than seven events. A set counts only if its seven events stand next to each other, beginning
    // with the nav lights.
    for (size_t i = 0; i + 7 <= events.size(); ++i) {
        if (events[i].objectId != objectId || events[i].eventId != EVENT_NAV_LIGHTS_SET)
            continue;
        bool same = true;
        for (size_t k = 0; k < 7; ++k)
            same = same && events[i + k].objectId == objectId && events[i + k].data == lights[k];
        count += same;
    }
    return count;
}

}  // namespace

class FlightTest : public MotionTest {
protected:
    // An aircraft in the air whose next sample has that vertical speed and lies t ticks ahead.
    LiveAc& climbing(double vs, int32_t t, const std::string& type = "A320", double agl = 5000,
                     double frontVs = 0) {
        // Each call replaces the aircraft of the call before, so a reference returned earlier must
        // not be used after the next call, and events of the old aircraft can't be counted for the
        // new one.
        g_liveAcs.clear();
        trafficfixture::clearSimQueues();
        setTick(kNow);
        LiveAc& ac = mover(0x3C0001, "DLH1",
                           {lf_air(50, 8, 5000, 200, frontVs, kNow), lf_air(50, 8.1, 5000, 200, vs, kNow + t)},
                           MotionState::flying, type);
        ac.agl = agl;
        return ac;
    }
};

// The rate is the mean of the two vertical speeds, less 6 ft/min for each hPa of QNH above 1013:
// (-700 - 900) / 2 - 7 * 6 = -842, and with 1005 it is -1100 + 48 = -1052. A mean of -300 is
// steepened to -601, while at 80 ft above ground the -842 is eased to -600.
TEST_F(FlightTest, DescentRateFromTheSamplesAndTheQnh) {
    struct Case {
        double frontVs, nextVs;
        int32_t qnh;
        double agl, expected;
    } cases[] = {
        {-700, -900, 1020, 3000, -842}, {-700, -900, 1020, 80, -600}, {-300, -300, 1013, 3000, -601},
        {-1000, -1200, 1005, 3000, -1052},
    };
    for (const Case& c : cases) {
        LiveAc& ac = climbing(c.nextVs, 1000, "A320", c.agl, c.frontVs);
        g_qnh = c.qnh;
        EXPECT_DOUBLE_EQ(ac.descentRate(), c.expected) << c.frontVs << " " << c.qnh << " " << c.agl;
    }
}

// Negative pitch is nose up. Level flight is at -3 degrees and 600 ft/min adds 2.2, giving -5.2;
// at 3000 ft/min strict proportion would add 11, but the pitch stops at -11.8.
TEST_F(FlightTest, PitchFollowsTheVerticalSpeedWithinTheCategoryRate) {
    struct Case {
        double vs;
        double targetDeg;
    } cases[] = {{3000, -11.8}, {-4000, 2.5}, {600, -5.2}, {0, -3}, {-1000, -3 + 500.0 / 600 * 2.2}};
    for (const Case& c : cases) {
        LiveAc& ac = climbing(c.vs, 100000);
        ac.startAirSegment();
        // The pitch starts at 0 and the segment is long enough to stay within the category rate,
        // so rate times length is the target itself.
        EXPECT_NEAR(ac.pitchRate * 100000 * RAD2DEG, c.targetDeg, 1e-9) << c.vs;
    }
    // A short segment: the Large category's 0.0075 degrees per tick.
    LiveAc& ac = climbing(3000, 25);
    // Reaching -11.8 degrees in 25 ticks would take 0.472 degrees per tick, so the category limit
    // decides.
    ac.startAirSegment();
    EXPECT_NEAR(ac.pitchRate * RAD2DEG, -0.0075, 1e-12);
}

// The cabin lights tell the two configurations apart: 0 for approach, 1 for climb. The A320
// changes over between 2040 and 2060 ft, the C172 somewhere between 600 and 2040 ft, so 2040 ft
// gives a different result for each type.
TEST_F(FlightTest, ApproachConfigurationBelowTheCategoryHeight) {
    struct Case {
        const char* type;
        double agl;
        uint32_t cabin;  // climb configuration: cabin lights on
    } cases[] = {{"A320", 2040, 0}, {"C172", 2040, 1}, {"C172", 600, 0}, {"A320", 2060, 1}, {"C172", 2060, 1}};
    for (const Case& c : cases) {
        LiveAc& ac = climbing(0, 2000, c.type, c.agl);
        ac.startAirSegment();
        EXPECT_EQ(eventData(ac.objectid, EVENT_CABIN_LIGHTS_SET).back(), c.cabin) << c.type << " " << c.agl;
    }
}

TEST_F(FlightTest, ClimbConfigurationFollowsHeightAndVerticalSpeed) {
    struct Case {
        const char* name;
        const char* type;
        double agl, frontVs;
        int32_t throttle, flaps;
        std::vector<uint32_t> throttleSet, flapsSet, gearSet;
    } cases[] = {
        {"descending at climb throttle", "A320", 3000, -300, 3, 1, {8191}, {0}, {0}},
        {"climbing at full throttle", "A320", 3000, 500, 4, 0, {11468}, {}, {0}},
        {"level below 2400 ft: flaps 1", "A320", 2200, 0, 2, 0, {}, {3072}, {}},
        {"level at 2200 ft keeps flaps 1", "A320", 2200, 0, 2, 1, {}, {}, {}},
        {"level below 2000 ft: flaps 2", "C172", 1500, 0, 2, 1, {}, {10240}, {}},
        {"climbing below 2000 ft: flaps stay", "C172", 1500, 200, 2, 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        LiveAc& ac = climbing(0, 2000, c.type, c.agl, c.frontVs);
        // Commands go out only on a change, so the starting indexes decide whether an event is
        // expected. The level rows begin with throttle index 2 already set and thus expect an
        // empty throttle list.
        ac.throttleIndex = c.throttle;
        ac.flapsIndex = c.flaps;
        // 3000 is the limit an approach sets. Together with the flags below it makes the aircraft
        // look as if it were still in other phases, so the checks show that climbConfig clears
        // them all and lowers the limit to 2900.
        ac.segmentLimitA = 3000;
        ac.takeOff = true;
        ac.approach = true;
        ac.flareStage = 2;  // a flare that climbs away
        ac.climbConfig();
        EXPECT_EQ(eventData(ac.objectid, EVENT_THROTTLE_SET), c.throttleSet) << c.name;
        EXPECT_EQ(eventData(ac.objectid, EVENT_FLAPS_SET), c.flapsSet) << c.name;
        EXPECT_EQ(eventData(ac.objectid, EVENT_GEAR_SET), c.gearSet) << c.name;
        EXPECT_EQ(eventData(ac.objectid, EVENT_CABIN_LIGHTS_SET), std::vector<uint32_t>{1}) << c.name;
        EXPECT_FALSE(ac.takeOff || ac.approach) << c.name;
        EXPECT_EQ(ac.flareStage, 0) << c.name;
        EXPECT_EQ(ac.segmentLimitA, 2900) << c.name;
    }
}

TEST_F(FlightTest, LightsAboveTenThousandFeetAreSetOncePerClimb) {
    // A Heavy climbing from 9000 to 13500 ft and down again, 2 nm legs at 250 kt.
    std::vector<PosSample> track{lf_air(50, 8, 9000, 250, 1500, kNow)};
    // 2 nm at 250 kt take 28.8 s, which is 2880 ticks, so the play-out times agree with the ground
    // speed.
    for (const double alt : {10500.0, 12000.0, 13500.0, 12000.0, 10500.0, 9000.0, 8000.0})
        track.push_back(towards(track.back(), 90, 2, alt, 250, track.back().playOutTick + 2880));
    // The vertical speed follows the direction of each leg, as lf_air's value isn't carried along
    // the track by altitude alone.
    for (size_t i = 1; i < track.size(); ++i)
        track[i].vs = track[i].alt > track[i - 1].alt ? 1500 : -1500;
    LiveAc& ac = mover(0x3C0001, "BAW1", track, MotionState::flying, "B744");
    // Seven legs and a few ticks more, so that the start of the last descent below 10000 ft is
    // surely played.
    step(7 * 2880 + 10);
    const std::vector<uint32_t> high{1, 1, 0, 0, 0, 0, 1}, low{1, 1, 1, 1, 1, 1, 1};
    // Several legs begin above 10000 ft; sending the lights at each of them would give more than
    // one set.
    EXPECT_EQ(lf_lightSets(ac.objectid, high), 1);
    EXPECT_EQ(lf_lightSets(ac.objectid, low), 2);  // below 10000 ft at the start and again on the way down
    EXPECT_EQ(eventData(ac.objectid, EVENT_THROTTLE_SET).front(), 11468u);
}

TEST_F(FlightTest, ApproachNearTheParkAirportAndTheMissedApproach) {
    setParkAirport("EDDL", 50, 8.2, 150);
    struct Case {
        // A degree of longitude shrinks with the cosine of the latitude: 7 nm at 50 degrees are 7
        // / 60 / 0.643 = 0.18 degrees.
        double lon;  // 7 nm or 15 nm west of the airport
        bool near;
    } cases[] = {{8.2 - 7 / 60.0 / std::cos(50 * DEG2RAD), true}, {8.2 - 15 / 60.0 / std::cos(50 * DEG2RAD), false}};
    for (const Case& c : cases) {
        g_liveAcs.clear();
        // Beginning the approach enters the aircraft in this list, and the check below expects
        // exactly one entry.
        g_identityCheckList.clear();
        trafficfixture::clearSimQueues();
        LiveAc& ac = mover(0x3C0001, "DLH1",
                           {lf_air(50, c.lon, 1650, 140, -700, kNow), lf_air(50, c.lon + 0.01, 1600, 140, -700, kNow + 300)},
                           MotionState::flying);
        ac.agl = 1500;
        // A stand assigned before the approach has to be dropped when the approach begins, which
        // the check for 0 below shows.
        ac.standId = 3;
        ac.startAirSegment();
        EXPECT_EQ(ac.approach, c.near);
        if (!c.near) {
            EXPECT_TRUE(eventData(ac.objectid, EVENT_FLAPS_SET).empty());
            continue;
        }
        EXPECT_EQ(eventData(ac.objectid, EVENT_THROTTLE_SET), std::vector<uint32_t>{4914});
        EXPECT_EQ(eventData(ac.objectid, EVENT_FLAPS_SET), std::vector<uint32_t>{16383});
        EXPECT_EQ(eventData(ac.objectid, EVENT_GEAR_SET), std::vector<uint32_t>{1});
        EXPECT_EQ(ac.standId, 0);
        EXPECT_EQ(ac.segmentLimitA, 3000);
        EXPECT_EQ(ac.segmentLimitB, 3000);
        EXPECT_EQ(g_identityCheckList, std::vector<uint32_t>{0x3C0001});
        // Climbing at 1200 ft/min on the approach: full throttle, gear up and flaps 0, once.
        for (int segment = 0; segment < 2; ++segment) {
            // Only the front sample is made to climb; the next one still has -700, so the climb
            // out is recognised from the front. The second round shows that the commands aren't
            // repeated.
            ac.stream.front().vs = 1200;
            ac.startAirSegment();
        }
        EXPECT_FALSE(ac.approach);
        EXPECT_TRUE(ac.climbOutDone);
        // The queue isn't cleared after the approach, so each list holds the approach command
        // first and the one of the climb out second.
        EXPECT_EQ(eventData(ac.objectid, EVENT_THROTTLE_SET), (std::vector<uint32_t>{4914, 16383}));
        EXPECT_EQ(eventData(ac.objectid, EVENT_GEAR_SET), (std::vector<uint32_t>{1, 0}));
        EXPECT_EQ(eventData(ac.objectid, EVENT_FLAPS_SET), (std::vector<uint32_t>{16383, 0}));
    }
}

TEST_F(FlightTest, GroundSamplesOfAnAircraftInTheAir) {
    // The aircraft flies (it has not touched down) while its front and next samples are ground ones.
    struct Case {
        const char* name;
        bool approach;
        double thirdAlt, thirdVs;
        size_t size;  // of the stream afterwards
        double nextVs, vsFpm, climbStep;
    } cases[] = {
        // 480 ft up to the airborne sample in the 960 ticks to it
        {"airborne data behind: skipped to it", false, 500, 1500, 3, 1500, 1500, 0.5},
        {"no airborne data yet: climbing at 601 ft/min", false, 0, 200, 4, 601, 601, 601 / 6000.0},
        {"landing data: the descent rate", true, 500, -900, 4, -800, -800, -800 / 6000.0},
    };
    for (const Case& c : cases) {
        g_liveAcs.clear();
        trafficfixture::clearSimQueues();
        setTick(kNow);
        const PosSample f = lf_air(50, 8, 0, 150, c.approach ? -700 : 0, kNow);
        // 0.2 nm at 150 kt take 4.8 s, hence 480 ticks from sample to sample.
        PosSample n = towards(f, 90, 0.2, 0, 150, kNow + 480);
        n.vs = c.thirdVs;
        PosSample third = towards(n, 90, 0.2, c.thirdAlt, 150, kNow + 960);
        third.vs = c.thirdVs;
        PosSample fourth = towards(third, 90, 0.2, c.thirdAlt + 100, 150, kNow + 1440);
        fourth.vs = c.thirdVs;
        LiveAc& ac = mover(0x3C0001, "DLH1", {f, n, third, fourth}, MotionState::flying);
        // This flag marks the aircraft as still airborne, although its front and next samples are
        // ground ones.
        ac.touchedDown = false;
        ac.pose.altitude = 20;
        ac.agl = 300;
        ac.approach = c.approach;
        // The chosen rate also goes into the next sample, so stream[1].vs and vsFpm must agree. In
        // the landing row it is the mean of -700 and -900, -800 ft/min, or 0.133 ft down per tick.
        ac.verticalOverGround();
        ASSERT_EQ(ac.stream.size(), c.size) << c.name;
        EXPECT_DOUBLE_EQ(ac.stream[1].vs, c.nextVs) << c.name;
        EXPECT_DOUBLE_EQ(ac.vsFpm, c.vsFpm) << c.name;
        EXPECT_EQ(ac.stream[1].playOutTick, c.size == 3 ? kNow + 960 : kNow + 480) << c.name;
        EXPECT_NEAR(ac.climbStep, c.climbStep, 1e-12) << c.name;
        EXPECT_EQ(eventData(ac.objectid, EVENT_GEAR_SET), std::vector<uint32_t>{1}) << c.name;
        if (c.size == 3) {
            // The segment runs to the airborne sample it skipped to, on its timing.
            const int32_t t = ac.stream[1].playOutTick - kNow;
            EXPECT_NEAR(ac.pose.latitude + ac.latStep * t, ac.stream[1].lat, 1e-9) << c.name;
            EXPECT_NEAR(ac.pose.longitude + ac.lonStep * t, ac.stream[1].lon, 1e-9) << c.name;
        }
    }
}

TEST_F(FlightTest, LevelLowFlightAwayFromTheParkAirportStaysLevel) {
    // A Cessna at 1000 ft over ground at 100 ft, 100 kt east, a sample every 2 s; no park airport.
    std::vector<PosSample> track{lf_air(50, 8, 1000, 100, 0, kNow)};
    for (int i = 0; i < 30; ++i)
        track.push_back(towards(track.back(), 90, 100.0 * 2 / 3600, 1000, 100, track.back().playOutTick + 200));
    LiveAc& ac = mover(0x3C0001, "GBOYL", track, MotionState::flying, "C172");
    double highest = 0, lowest = 2000;
    // The track has 30 legs and only 29 are played, so the end of the data plays no part.
    for (int i = 0; i < 29 * 200; ++i) {
        ac.agl = ac.pose.altitude - 100;  // the simulator's height above ground
        step(1);
        highest = std::max(highest, ac.pose.altitude);
        lowest = std::min(lowest, ac.pose.altitude);
    }
    EXPECT_LT(highest - 1000, 1.0);
    EXPECT_LT(1000 - lowest, 1.0);

    // Data 300 ft below the pose low down: the descent keeps within the category's rate.
    LiveAc& low = climbing(0, 100, "C172", 800);
    // Coming down from 5000 to 4700 ft within the 100 ticks would need 3 ft per tick, so the
    // category's limit takes over.
    low.stream[1].alt = 4700;
    low.startAirSegment();
    EXPECT_DOUBLE_EQ(low.climbStep, -low.climbStepMax);
}

// A touchdown sample has altitude 0, so the ground height must come from the airport nearby: from
// 2400 ft down to 150 ft in 1000 ticks is -2.25 ft per tick, and to the airport at 2000 ft only
// -0.4. Where no airport is known, the descent is 601 ft/min.
TEST_F(FlightTest, LandingDescentAimsAtTheAirfieldItLandsOn) {
    // The park airport at 150 ft; another airport at 2000 ft 60 nm east of it.
    setParkAirport("EDDL", 50, 8.2, 150);
    g_airports = {Airport{"EDDL", "DUS", 50, 8.2, 150}, Airport{"EDLX", "", 50, 9.75, 2000}};
    struct Case {
        const char* name;
        double lon;  // of the touchdown sample
        double climbStep;
    } cases[] = {
        {"at the park airport", 8.21, (150 - 2400) / 1000.0},
        {"at the other airport", 9.76, (2000 - 2400) / 1000.0},
        {"no airfield known there", 9.0, -601 / 6000.0},
    };
    for (const Case& c : cases) {
        g_liveAcs.clear();
        trafficfixture::clearSimQueues();
        PosSample touchdown = sample(50, c.lon, 0, 140, 90, kNow + 1000);
        LiveAc& ac = mover(0x3C0001, "DLH1", {lf_air(50, c.lon - 0.05, 2400, 150, -800, kNow), touchdown},
                           MotionState::flying);
        ac.agl = 1500;
        ac.startAirSegment();
        EXPECT_NEAR(ac.climbStep, c.climbStep, 1e-12) << c.name;
    }
    // The airport list is global, so the two made-up airports must not stay for other tests.
    gf_resetAirports();
}

TEST_F(FlightTest, FlareStagesFollowTheStaticCentreOfGravity) {
    LiveAc& ac = climbing(-700, 2000, "A320", 41, -700);
    ac.approach = true;
    // Stages depend on the height left above this resting height: agl 40, 30, 20 and 13 are 30,
    // 20, 10 and 3 ft over it.
    ac.staticCgFt = 10;
    ac.throttleIndex = 1;
    struct Step {
        double agl;
        int32_t stage;
        double climbStep, frontVs;
    } steps[] = {{41, 0, 0, -700},       {40, 1, -0.1, -601},    {31, 1, -0.1, -601},   {30, 2, -0.075, -450},
                 {21, 2, -0.075, -450},  {20, 3, -0.05, -300},   {14, 3, -0.05, -300},  {13, 4, -0.025, -150}};
    // The rows run in pairs, one foot before a stage begins and the foot at which it does. Both
    // the step and the front sample's speed change with the stage, for example -0.075 ft per tick
    // and -450 ft/min in stage 2.
    for (const Step& s : steps) {
        ac.agl = s.agl;
        ac.flareStep();
        EXPECT_EQ(ac.flareStage, s.stage) << s.agl;
        EXPECT_DOUBLE_EQ(ac.climbStep, s.climbStep) << s.agl;
        EXPECT_DOUBLE_EQ(ac.stream.front().vs, s.frontVs) << s.agl;
    }
    EXPECT_TRUE(gf_flareInProgress());
    EXPECT_EQ(eventData(ac.objectid, EVENT_THROTTLE_SET), std::vector<uint32_t>{0});  // idle at stage 3

    // With a park airport the first stage measures from its elevation.
    LiveAc& high = climbing(-700, 2000, "A320", 100, -700);
    setParkAirport("EDDL", 50, 8.2, 500);
    high.approach = true;
    high.staticCgFt = 10;
    // agl stays at 100, so only the height over the park airport can start the flare: 541 - 500 =
    // 41 ft is one too many, 540 - 500 = 40 ft is enough.
    high.pose.altitude = 541;
    high.flareStep();
    EXPECT_EQ(high.flareStage, 0);
    high.pose.altitude = 540;
    high.flareStep();
    EXPECT_EQ(high.flareStage, 1);
    EXPECT_DOUBLE_EQ(high.heightAboveRunway, 40);
}

TEST_F(FlightTest, TakeOffRollRotationAndInitialClimb) {
    // Runway east; roll from 10 kt, rotation after the last ground sample at 150 kt.
    std::vector<PosSample> track{sample(50, 8, 0, 10, 90, kNow)};
    auto lt_next = [&](double gs, double alt, double vs) {
        const PosSample& last = track.back();
        // The distance is the mean of the two speeds over 5 s, so position, speed and the 500
        // ticks agree; from 10 to 21 kt that is 15.5 * 5 / 3600 = 0.0215 nm.
        PosSample s = towards(last, 90, (last.gs + gs) / 2 * 5 / 3600, alt, gs, last.playOutTick + 500);
        s.vs = vs;
        track.push_back(s);
    };
    for (const double gs : {21.0, 28.0, 60.0, 100.0, 130.0, 150.0})
        lt_next(gs, 0, 0);
    // 300 ft in each 5 s is 3600 ft/min, the vertical speed given to these samples.
    for (int i = 1; i <= 8; ++i)
        lt_next(150 + 5 * i, 300.0 * i, 3600);
    LiveAc& ac = mover(0x3C0001, "DLH1", track, MotionState::taxi);
    ac.throttleIndex = 0;
    ac.startTakeOff();
    // Drops what startTakeOff itself sent, so the throttle list below holds only the commands of
    // the roll.
    trafficfixture::clearSimQueues();

    ASSERT_TRUE(stepUntil([&] { return ac.motionState == MotionState::take_off; }, 5000));
    EXPECT_FALSE(ac.touchedDown);
    EXPECT_EQ(eventData(ac.objectid, EVENT_THROTTLE_SET), (std::vector<uint32_t>{4914, 8191, 16383}));
    // The tick that changed the state to take_off has already counted the first tick of the
    // rotation.
    EXPECT_EQ(ac.takeOffCountdown, ac.rotationTicks - 1);

    // Rotation, then a tenth, a fifth and half of the climb rate, then the gear comes up.
    struct Phase {
        int32_t from, to;
        double share;
    } phases[] = {{1, 198, 0}, {201, 297, 0.1}, {301, 397, 0.2}, {401, 497, 0.5}, {500, 700, 1}};
    int32_t gearUp = 0;
    for (int32_t j = 1; j <= 700; ++j) {
        // The runway is at altitude 0 here, so the altitude serves as the height above ground that
        // a simulator would report.
        ac.agl = ac.pose.altitude;
        const double before = ac.pose.altitude;
        step(1);
        if (gearUp == 0 && !eventData(ac.objectid, EVENT_GEAR_SET).empty() &&
            eventData(ac.objectid, EVENT_GEAR_SET).back() == 0)
            gearUp = j;
        // The phase table leaves out a few ticks around each change of share, such as 298 to 300,
        // so the check doesn't depend on the exact tick of the change.
        for (const Phase& p : phases) {
            if (j >= p.from && j <= p.to && ac.motionState == MotionState::take_off) {
                EXPECT_NEAR(ac.pose.altitude - before, p.share * ac.climbStep, 1e-9) << j;
            }
        }
        // The countdown stood at rotationTicks - 1 before the first step here, so this step is the
        // one that ends the rotation. The pitch may be off by one tick's change.
        if (j == ac.rotationTicks - 1) {
            EXPECT_NEAR(ac.pose.pitch, ac.rotationPitch, std::abs(ac.pitchRate) + 1e-12);
        }
    }
    // The rotation ended at step rotationTicks - 1, and 300 more give rotationTicks + 299.
    EXPECT_EQ(gearUp, ac.rotationTicks + 299);  // 300 ticks after the rotation ended

    // Flying from 800 ft above ground with the climb pitch reached: climb throttle.
    ASSERT_TRUE(stepUntil(
        [&] {
            ac.agl = ac.pose.altitude;
            return ac.motionState == MotionState::flying;
        },
        20000));
    EXPECT_GE(ac.pose.altitude, 800);
    // Nose up is negative, so a pitch at or below climbPitch means that the climb attitude has
    // been reached.
    EXPECT_LE(ac.pose.pitch, ac.climbPitch);
    EXPECT_EQ(eventData(ac.objectid, EVENT_THROTTLE_SET).back(), 11468u);
}

TEST_F(FlightTest, ApproachFlareTouchdownAndLandingRoll) {
    // Runway east from the park airport at 147 ft; a 3 degree path from 4 nm out at 140 kt.
    constexpr double kElevation = 147;
    setParkAirport("EDDL", 51.28, 6.77, kElevation);
    const PosSample threshold = sample(51.28, 6.77, 0, 130, 90, 0);
    std::vector<PosSample> track;
    for (int i = 8; i >= 1; --i) {
        // A 3 degree path climbs about 318 ft per nm, so the first sample, 4 nm out, is at 147 + 4
        // * 318 = 1419 ft. Points are laid out westwards from the threshold, which is why the
        // track is set to 90 afterwards.
        PosSample s = towards(threshold, 270, 0.5 * i, kElevation + 0.5 * i * 318, 140, 0);
        s.track = 90;
        s.vs = -740;
        track.push_back(s);
    }
    auto lt_onGround = [&](const PosSample& from, double bearing, double nm, double gs) {
        // Ground samples have altitude 0 whatever the runway's elevation, and their play-out tick
        // stays 0 until the loop below fills it in.
        PosSample s = towards(from, bearing, nm, 0, gs, 0);
        track.push_back(s);
    };
    track.push_back(threshold);
    lt_onGround(threshold, 90, 0.5, 100);
    lt_onGround(track.back(), 90, 0.5, 70);
    lt_onGround(track.back(), 90, 0.3, 40);
    lt_onGround(track.back(), 90, 0.05, 20);
    // From here the track turns north, off the runway, which is what ends the landing roll.
    lt_onGround(track.back(), 0, 0.05, 15);
    lt_onGround(track.back(), 0, 0.1, 15);
    lt_onGround(track.back(), 0, 0.1, 15);
    track.front().playOutTick = kNow;
    for (size_t i = 1; i < track.size(); ++i) {
        const double nm = gf_distanceNm(lalo(track[i - 1]), lalo(track[i]));
        // An hour has 360000 ticks, so 0.5 nm at a mean of 140 kt takes about 1285 ticks. Times
        // are summed from sample to sample, so the first one must be set before the loop.
        track[i].playOutTick = track[i - 1].playOutTick + static_cast<int32_t>(nm * 360000 / ((track[i - 1].gs + track[i].gs) / 2));
    }
    LiveAc& ac = mover(0x3C0001, "DLH1", track, MotionState::flying);
    ac.staticCgFt = 8;
    ac.staticPitch = 0.7 * DEG2RAD;
    ac.pose.heading = 90 * DEG2RAD;

    std::vector<int32_t> stages{0};
    double flarePitch = 0;
    bool flared = false, touchdown = false, derotated = false;
    // Called by stepUntil as its stop condition, but it also plays the simulator and records the
    // course of the landing, so its side effects matter as much as its result.
    auto lt_simulator = [&] {
        // The simulator's height above ground and its report of the touchdown.
        ac.agl = ac.pose.altitude - kElevation;
        // The touchdown is reported when the height reaches the resting height of 8 ft. Handling
        // the message at once sets touchedDown, which keeps the report from being sent again.
        if (!ac.touchedDown && ac.agl <= ac.staticCgFt) {
            AcMessage ground;
            ground.objectId = ac.objectid;
            ground.hexid = 1;
            ground.code = ACMSG_GROUND_DATA;
            ground.a = kElevation;
            ground.b = ac.agl;
            gf_postAcMessage(ground);
            gf_handleAcMessages();
            touchdown = true;
        }
        if (ac.flareStage != stages.back())
            stages.push_back(ac.flareStage);
        flared = flared || gf_flareInProgress();
        // Keeps the most nose-up pitch of the flare, the smallest value as nose up is negative; it
        // may not go beyond 4 degrees.
        if (ac.flareStage > 0 && !ac.touchedDown)
            flarePitch = std::min(flarePitch, ac.pose.pitch);
        // Latched, because the pitch has to equal staticPitch only at some moment after the
        // touchdown and not still when the track ends.
        derotated = derotated || (touchdown && !ac.derotating && ac.pose.pitch == ac.staticPitch);
        return ac.holding;  // the data has ended: it waits where the track stopped
    };
    ASSERT_TRUE(stepUntil(lt_simulator, 40000));

    EXPECT_EQ(eventData(ac.objectid, EVENT_FLAPS_SET).front(), 16383u);  // approach: flaps 3 ...
    EXPECT_EQ(eventData(ac.objectid, EVENT_GEAR_SET).front(), 1u);       // ... and the gear down
    EXPECT_EQ(stages, (std::vector<int32_t>{0, 1, 2, 3, 4, 0}));         // the stages, then derotated
    EXPECT_TRUE(flared);
    EXPECT_FALSE(gf_flareInProgress());  // ended by the touchdown
    EXPECT_GE(flarePitch, -4 * DEG2RAD - 1e-12);
    EXPECT_TRUE(touchdown);
    EXPECT_TRUE(derotated);
    EXPECT_EQ(ac.motionState, MotionState::taxi);
    // Landing roll: spoilers out at the touchdown, in again with flaps 1 below 90 kt; off the runway
    // flaps 0, idle and the taxi lights.
    const std::vector<uint32_t> spoilers = eventData(ac.objectid, EVENT_SPOILERS_SET);
    ASSERT_GE(spoilers.size(), 2u);
    EXPECT_EQ(spoilers.front(), 16383u);
    EXPECT_EQ(spoilers.back(), 0u);
    const std::vector<uint32_t> flaps = eventData(ac.objectid, EVENT_FLAPS_SET);
    // The full list shows that each flap setting was sent once: the approach setting, then 3072 as
    // the roll slows down, then 0 off the runway.
    EXPECT_EQ(flaps, (std::vector<uint32_t>{16383, 3072, 0}));
    EXPECT_FALSE(ac.landingRoll);
    EXPECT_EQ(lastLights(ac.objectid), (std::vector<uint32_t>{1, 1, 0, 1, 0, 1, 1}));
    EXPECT_EQ(ac.throttleIndex, 0);
}
