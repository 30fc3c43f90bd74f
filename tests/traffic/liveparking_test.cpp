// Parking of live aircraft: the search of a stand for a taxiing aircraft, what new samples mean for
// a parked one, stand conflicts between live aircraft, and the parking limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "motionfixture.h"
#include "records/stand.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "trafficfixture.h"
#include "traffic/liveparking.h"
#include "traffic/standsearch.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

using motionfixture::towards;
using trafficfixture::sample;

namespace {

// Checks how live aircraft get, keep and lose stands, by filling the global tables, calling one
// parking function and reading back spawn state, motion state, stream and log. The fixtures build
// on each other: two close stands serve the conflict tests, a budget and parking times are added
// for the limits, and a separate fixture on the motion base has one stand with an aircraft beside
// it. Removal shows as SpawnState::removingfromsim, with the entry still in g_liveAcs, so tests
// can go on addressing aircraft by index. Tests that loop over cases call SetUp again or clear the
// list, because each case needs tables without earlier aircraft.
class StandConflictTest : public TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        for (int32_t number : {1, 2}) {
            Stand stand(number == 1 ? "A1" : "A2", {}, 50 + number * 0.0003, 8, 0, 30, false, false, false);
            stand.number = number;
            g_stands.push_back(stand);
        }
        g_stands[0].neighbours = {2};
    }
    // Adds an active A320-sized aircraft and ties it to the stand by number alone; its sample
    // stays at 50 N 8 E whichever stand is given. Several aircraft may thus share one stand. Hex
    // and object ids derive from the list size, so they differ as long as the list only grows.
    LiveAc& occupant(const std::string& callsign, int32_t standNumber, MotionState state = MotionState::parked) {
        LiveAc& ac = addLive(0x3C0001 + static_cast<uint32_t>(g_liveAcs.size()), callsign, SpawnState::active,
                             sample(50, 8, 0, 0, 0, 0));
        ac.objectid = 60 + static_cast<uint32_t>(g_liveAcs.size());
        ac.standId = standNumber;
        ac.motionState = state;
        return ac;
    }
};

}  // namespace

TEST_F(StandConflictTest, NewcomerClaimsAStandFromAWeakerOccupant) {
    struct Case {
        const char* occupant;
        const char* newcomer;
        bool confirmed;
        bool mayTake;
        bool removed;
    };
    const Case cases[] = {
        {"DLH1", "DLH1", true, true, true},      // the same aircraft again
        {"DLH1", "DLH1_", false, false, false},  // the newcomer is the occupant's ghost
        {"DLH1_", "DLH1", true, true, true},     // the occupant is the newcomer's ghost
        {"DLH1_", "BAW2", true, true, true},     // a ghost gives way to a real callsign
        {"DLH1", "BAW2_", false, false, false},  // a ghost does not push a real one off
        {"DLH1", "BAW2", true, false, false},    // the occupant's data keep it there
        {"DLH1", "BAW2", false, true, true},
    };
    for (const Case& c : cases) {
        // Starts each case from fresh tables, otherwise the previous case's occupant would still
        // be tied to stand 1 and could decide the result.
        SetUp();
        LiveAc& ac = occupant(c.occupant, 1);
        ac.standConfirmed = c.confirmed;
        // The answer and the removal are checked separately: a granted claim must also mark the
        // parked occupant for removal, and a refused one must leave it alone.
        EXPECT_EQ(gf_claimStandFromLive(1, c.newcomer), c.mayTake) << c.occupant << " " << c.newcomer;
        EXPECT_EQ(ac.spawnState == SpawnState::removingfromsim, c.removed) << c.occupant << " " << c.newcomer;
    }
    // An aircraft that has the stand's number but is taxiing does not block the claim, and it is
    // not removed either. Only the motion state differs from the parked cases above.
    SetUp();
    occupant("DLH1", 1, MotionState::taxi);
    EXPECT_TRUE(gf_claimStandFromLive(1, "BAW2"));
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::active);
}

TEST_F(StandConflictTest, ParkingAircraftClearsItsStandAndCloseNeighbours) {
    occupant("ON1", 1);
    occupant("NEXT2", 2, MotionState::pushing_back);
    // The newcomer has stand number 0, so it is no occupant of either stand and cannot be taken
    // for one of the aircraft to clear.
    LiveAc& parking = occupant("BAW9", 0, MotionState::parking);
    gf_clearStandOfLive(1, parking);
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::removingfromsim);
    // Stand 2 lies about 33 m away, within 1.1 x the two A320 half spans.
    gf_clearAdjacentLive(2, parking, g_stands[0]);
    // Pushing back does not exempt an aircraft: NEXT2 goes although it is already leaving stand 2.
    EXPECT_EQ(g_liveAcs[1].spawnState, SpawnState::removingfromsim);
    // The line starts with the stand that is cleared, padded to eight characters, and ends with
    // the stand being parked on.
    EXPECT_TRUE(log.contains("A2      : NEXT2    removed by parking BAW9 at adjacent and possibly colliding stand A1"));
}

namespace {

constexpr double kMetre = 1 / 1852.0;  // nm
constexpr int64_t kMinute = 600000000;  // steady-clock units of 100 ns

// Adds the parking budget and the two mode switches to the stand fixture. SetUp puts both switches
// off, so a test must set a mode after SetUp, never before it.
class ParkingLimitTest : public StandConflictTest {
protected:
    void SetUp() override {
        StandConflictTest::SetUp();
        RT_PARKTRAFFIC_ONLY.value = false;
        INITIAL_LOAD_ONLY.value = false;
        // Ten is the number the budget test fills exactly with live aircraft, so that the static
        // ones decide whether the limit is exceeded.
        g_parkBudget = 10;
    }
    void TearDown() override {
        // The budget and the switch are globals that outlive the fixture, so they are put back
        // before the base class cleans up.
        g_parkBudget = 0;
        INITIAL_LOAD_ONLY.value = false;
        StandConflictTest::TearDown();
    }
    // A live aircraft parked on stand 1 since that many minutes.
    LiveAc& parkedFor(const std::string& callsign, int64_t minutes, const std::string& type = "A320") {
        LiveAc& ac = occupant(callsign, 1);
        ac.type = type;
        // The category has to follow the type, since the time limits tested below are longer for a
        // B744 than for an A320.
        ac.category = type == "B744" ? AcCategory::Heavy : AcCategory::Large;
        // Dating the start back by the wanted minutes gives a long parking time without waiting:
        // 300 minutes is now minus 300 x 600000000 units.
        ac.parkedAtTicks = gf_steadyTicks100ns() - minutes * kMinute;
        return ac;
    }
};

}  // namespace

TEST_F(ParkingLimitTest, OverTheBudgetTheLongestParkedLiveAndTheEarliestStaticAircraftGo) {
    // LIVE3 has 300 minutes and the others 10 to 19, so exactly one live aircraft is the longest
    // parked and its index is known.
    for (int i = 0; i < 10; ++i)
        parkedFor("LIVE" + std::to_string(i), i == 3 ? 300 : 10 + i);
    // Now Monday half-hour 2: parked since Sunday half-hour 46 is 4 half-hours, since Monday 1 one.
    g_dayHalfHourNow = gf_makeWeekSlot(2, 1);
    StaticAc& monday = addStatic(1, "STA1*", SpawnState::active, 2);
    monday.parkedSince = gf_makeWeekSlot(1, 1);
    monday.objectid = 91;
    StaticAc& sunday = addStatic(2, "STA2*", SpawnState::active, 2);
    // Sunday is day 7 and Monday day 1, so the larger day number is the earlier time here.
    // Comparing day numbers alone would pick the wrong aircraft; the age has to be counted
    // backwards from now across the week's end.
    sunday.parkedSince = gf_makeWeekSlot(46, 7);
    sunday.objectid = 92;

    // Each mode is tried by itself, with the other switched off. The checks follow after both
    // calls, so they hold for the pair and do not tell which call removed the static aircraft.
    RT_PARKTRAFFIC_ONLY.value = true;
    gf_enforceMaxPark(true);
    RT_PARKTRAFFIC_ONLY.value = false;
    INITIAL_LOAD_ONLY.value = true;
    gf_enforceMaxPark(true);
    EXPECT_EQ(g_liveAcs[3].spawnState, SpawnState::active);  // neither removes live aircraft
    EXPECT_EQ(sunday.spawnState, SpawnState::removingfromsim);  // the statics count over the budget
    EXPECT_EQ(monday.spawnState, SpawnState::active);
    EXPECT_TRUE(log.contains("A2      : STA2* static max park exceeded, removed"));

    INITIAL_LOAD_ONLY.value = false;
    gf_enforceMaxPark(false);  // 10 parked within a budget of 10; one static aircraft still counts
    EXPECT_EQ(g_liveAcs[3].spawnState, SpawnState::active);
    // Tables and switches are the same as for the call before; only the argument differs, and now
    // LIVE3 has to go.
    gf_enforceMaxPark(true);
    EXPECT_EQ(g_liveAcs[3].spawnState, SpawnState::removingfromsim);
    EXPECT_TRUE(log.contains("A1      : LIVE3 live max park exceeded, removed"));
    // Going over the limit by one costs one aircraft: the nine other live ones must still be
    // active.
    for (size_t i = 0; i < g_liveAcs.size(); ++i)
        EXPECT_EQ(g_liveAcs[i].spawnState == SpawnState::active, i != 3) << i;
    EXPECT_EQ(monday.spawnState, SpawnState::active);  // the earliest one is already being removed
}

TEST_F(ParkingLimitTest, ParkedWithoutDataForTooLongIsRemovedWhenListed) {
    // The cases lie on both sides of the limits: a B744 without data stays at 100 minutes and goes
    // at 181, an A320 stays at 89 and goes at 91. With confirmed data 500 minutes do no harm, and
    // the aircraft is listed with 0.
    struct Case {
        const char* callsign;
        const char* type;
        bool confirmed;
        int64_t minutes;
        int32_t listedMinutes;  // -1: removed
    } cases[] = {
        {"HVY100", "B744", false, 100, 100}, {"HVY181", "B744", false, 181, -1}, {"MED89", "A320", false, 89, 89},
        {"MED91", "A320", false, 91, -1},    {"DATA500", "A320", true, 500, 0},
    };
    for (const bool initialLoadOnly : {false, true}) {
        SetUp();
        // Must come after SetUp, which switches the mode off again.
        INITIAL_LOAD_ONLY.value = initialLoadOnly;
        for (const Case& c : cases) {
            parkedFor(c.callsign, c.minutes, c.type).standConfirmed = c.confirmed;
        }
        // One call does both jobs: it fills g_liveParkedList and marks the overdue aircraft for
        // removal, so list and spawn states are checked together.
        gf_listLiveParked();
        std::vector<std::pair<std::string, int32_t>> listed;
        for (const LiveParked& p : g_liveParkedList) {
            EXPECT_EQ(p.standNumber, 1);
            listed.emplace_back(p.callsign, p.minutesParked);
        }
        // The order is part of the check: ascending by minutes, not the order in which the
        // aircraft were added, where HVY100 came first.
        std::vector<std::pair<std::string, int32_t>> expected = {{"DATA500", 0}, {"MED89", 89}, {"HVY100", 100}};
        // With initial load only nothing is removed for its parking time, so MED91 and HVY181 stay
        // in the list with their real minutes.
        if (initialLoadOnly)
            expected = {{"DATA500", 0}, {"MED89", 89}, {"MED91", 91}, {"HVY100", 100}, {"HVY181", 181}};
        EXPECT_EQ(listed, expected) << initialLoadOnly;
        for (const LiveAc& ac : g_liveAcs) {
            const bool removed = !initialLoadOnly && (ac.callsign == "HVY181" || ac.callsign == "MED91");
            EXPECT_EQ(ac.spawnState == SpawnState::removingfromsim, removed) << ac.callsign;
        }
    }
    // The global list still holds the five entries of the second pass.
    g_liveParkedList.clear();
}

TEST_F(ParkingLimitTest, LongestParkedLiveAircraftAreRemovedFirst) {
    parkedFor("DLH1", 20);
    parkedFor("DLH2", 60);
    parkedFor("DLH3", 40);
    // DLH4 has the stand's number but is taxiing. It must neither be sorted in nor removed, even
    // when more aircraft are asked for than are parked.
    occupant("DLH4", 1, MotionState::taxi);
    const auto longest = gf_sortLiveParkedByTime();
    ASSERT_EQ(longest.size(), 3u);
    EXPECT_EQ(longest[0].first, g_liveAcs[1].hexid);
    // The second member counts seconds. 60 minutes give 3600 plus whatever the test has taken so
    // far, and whole division by 60 hides that remainder.
    EXPECT_EQ(longest[0].second / 60, 60);
    EXPECT_EQ(longest[2].first, g_liveAcs[0].hexid);
    // The two longest are DLH2 with 60 and DLH3 with 40 minutes, so DLH1 with 20 stays.
    gf_removeLongestParkedLive(2);
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::active);
    EXPECT_EQ(g_liveAcs[1].spawnState, SpawnState::removingfromsim);
    EXPECT_EQ(g_liveAcs[2].spawnState, SpawnState::removingfromsim);
    EXPECT_TRUE(log.contains("live parked " + g_liveAcs[1].acText() + " at A1 removed"));
    gf_removeLongestParkedLive(5);  // fewer than asked: all of them
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::removingfromsim);
    EXPECT_EQ(g_liveAcs[3].spawnState, SpawnState::active);
}

namespace {

// Stand A12 (radius 20 m, nose east) at 50 N 8 E and a Lufthansa A320 near it.
class ParkingSearchTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        // The first stand added gets number 1, which the tests expect as standId.
        addStand("A12", 50, 8, 90, 20);
        g_userOnGround = true;
    }
    // A taxiing aircraft whose track ends (stationary) 10 m west of the stand.
    LiveAc& taxiing() {
        // The track runs from 80 m to 10 m west of the stand, 1000 ticks apart, heading 90 like
        // the stand itself.
        const PosSample f = towards(sample(50, 8, 0, 4, 90, 10000), 270, 80 * kMetre, 0, 4, 10000);
        PosSample end = towards(sample(50, 8, 0, 0, 90, 10000), 270, 10 * kMetre, 0, 0, 11000);
        end.stationary = true;
        return mover(0x3C0001, "DLH1", {f, end}, MotionState::taxi);
    }
};

}  // namespace

TEST_F(ParkingSearchTest, TaxiingAircraftTakesAFreeStandOncePerPosition) {
    LiveAc& ac = taxiing();
    ac.try2Park(false);
    EXPECT_EQ(ac.motionState, MotionState::parking);
    EXPECT_EQ(ac.standId, 1);
    // Stands are set up in degrees, but the aircraft keeps its stand heading in radians.
    EXPECT_DOUBLE_EQ(ac.standHeading, 90 * DEG2RAD);
    ASSERT_EQ(ac.stream.size(), 3u);  // its first sample, then the stand twice
    EXPECT_DOUBLE_EQ(ac.stream.back().lat, 50);
    EXPECT_DOUBLE_EQ(ac.stream.back().lon, 8);

    // From the same last sample the search is not made again.
    g_liveAcs.clear();
    LiveAc& again = taxiing();
    // A new aircraft has no earlier try, so the position is set by hand to the end of its stream.
    // The stand is in reach as before, hence staying in taxi can only come from the repeated
    // position.
    again.lastParkTryPos = Lalo{again.stream.back().lat, again.stream.back().lon};
    again.try2Park(true);
    EXPECT_EQ(again.motionState, MotionState::taxi);

    // Neither the user's reserved stand nor the stand the user stands on.
    for (const bool reserved : {true, false}) {
        g_liveAcs.clear();
        // The user's stand name changes between the passes, so a result cached for the old name
        // must not survive.
        gf_clearStandNameCache();
        g_userStand = reserved ? "A12" : "";
        {
            // The user's position is shared under this mutex; the inner block releases it before
            // try2Park runs.
            std::lock_guard lock(g_simConnectMutex);
            g_userAcData.latitude = reserved ? 0 : 50.00001;
            g_userAcData.longitude = reserved ? 0 : 8;
        }
        LiveAc& ac2 = taxiing();
        ac2.try2Park(true);
        EXPECT_EQ(ac2.motionState, MotionState::taxi) << reserved;
        EXPECT_EQ(ac2.standId, 0) << reserved;
    }
    g_userStand.clear();
}

TEST_F(ParkingSearchTest, SamplesOfAParkedAircraftKeepItThereOrStartItsDeparture) {
    // Replaces the whole list with one aircraft on stand 1, so references from an earlier call are
    // dead afterwards. The explicit return type matters: without it the lambda would return a
    // copy, and checks on the list entry would see nothing.
    auto lt_parked = [this](MotionState state, MotionState before) -> LiveAc& {
        g_liveAcs.clear();
        LiveAc& ac = mover(0x3C0001, "DLH1", {sample(50, 8, 0, 0, 90, 10000)}, state);
        // The previous state decides how far off a parked aircraft may be: after parking, 150 m
        // still counts as at the stand, while one that was parked before leaves at 90 m.
        ac.prevMotionState = before;
        ac.standId = 1;
        ac.standLat = 50;
        ac.standLon = 8;
        ac.standHeading = 90 * DEG2RAD;
        return ac;
    };
    auto lt_at = [](double metres) { return towards(sample(50, 8, 0, 0, 90, 20000), 270, metres * kMetre, 0, 3, 20000); };

    // Jitter within 3 m is refused; three steps of 3 m and more, half a span (9 m) in all, leave.
    LiveAc& ac = lt_parked(MotionState::parked, MotionState::parked);
    // From 1.5 m on, each sample is 3.1 m farther. At 7.7 m only two such steps are made and the
    // total is below 9 m; at 10.8 m both conditions are met and the sample is accepted.
    const double steps[] = {1, 2.5, 1.5, 4.6, 7.7, 10.8};
    const bool accepted[] = {false, false, false, false, false, true};
    for (size_t i = 0; i < std::size(steps); ++i) {
        PosSample n = lt_at(steps[i]);
        EXPECT_EQ(ac.checkAtStand(n), accepted[i]) << steps[i];
        // Refused samples count as well: they do not move the aircraft, but they prove that data
        // still arrive for it.
        EXPECT_TRUE(ac.standConfirmed);
    }
    EXPECT_TRUE(ac.leavingStand);
    // Leaving is only flagged here; checkAtStand does not change the motion state of a parked
    // aircraft.
    EXPECT_EQ(ac.motionState, MotionState::parked);

    struct Case {
        const char* name;
        MotionState state, before;
        double metres;
        bool accepted;
        MotionState after;
        bool leaving, removed;
    } cases[] = {
        {"parking, 90 m off: taxis on", MotionState::parking, MotionState::taxi, 90, true, MotionState::taxi, false,
         false},
        {"parked after parking, 150 m off: at the stand", MotionState::parked, MotionState::parking, 150, false,
         MotionState::parked, false, false},
        {"parked after parking, 180 m off: leaving", MotionState::parked, MotionState::parking, 180, true,
         MotionState::parked, true, false},
        {"parked, 90 m off: leaving", MotionState::parked, MotionState::parked, 90, true, MotionState::parked, true,
         false},
        {"parked, 210 m off: removed", MotionState::parked, MotionState::parking, 210, false, MotionState::parked,
         false, true},
    };
    // Here a single sample decides, unlike the small steps above. After parking, the outcome
    // changes between 150 and 180 m from held to leaving, and between 180 and 210 m to removal,
    // where the sample is refused too.
    for (const Case& c : cases) {
        LiveAc& one = lt_parked(c.state, c.before);
        PosSample n = lt_at(c.metres);
        EXPECT_EQ(one.checkAtStand(n), c.accepted) << c.name;
        EXPECT_EQ(one.motionState, c.after) << c.name;
        EXPECT_EQ(one.leavingStand, c.leaving) << c.name;
        EXPECT_EQ(one.spawnState == SpawnState::removingfromsim, c.removed) << c.name;
        if (c.accepted) {
            // An accepted sample starts movement, so it must not be marked stationary any more.
            EXPECT_FALSE(n.stationary) << c.name;
        }
    }
}

TEST_F(ParkingSearchTest, AircraftBornOnAStandHoldsItAndIsLearnedThere) {
    setParkAirport("EDDL", 50, 8, 150);
    g_dayHalfHourNow = gf_makeWeekSlot(20, 3);
    // Made with track 0 and 8 m west of the stand, so that the later position and the heading of
    // 90 degrees can only come from the stand.
    PosSample first = towards(sample(50, 8, 0, 0, 0, 10000), 270, 8 * kMetre, 0, 0, 10000);
    first.stationary = true;
    PosSample second = first;
    second.playOutTick = 10500;
    LiveAc& ac = addLive(0x3C0001, "DLH1", SpawnState::buffer, first);
    ac.stream.push_back(second);
    ac.liveryTitle = title("Lufthansa A320");
    ac.spawnLiveAc();
    EXPECT_EQ(ac.spawnState, SpawnState::adding2sim);
    EXPECT_EQ(ac.motionState, MotionState::parked);
    EXPECT_EQ(ac.standId, 1);
    EXPECT_TRUE(g_stands[0].liveReserved);
    EXPECT_EQ(ac.parkedSince, gf_makeWeekSlot(20, 3));
    // The two waiting samples are replaced by a single one on the stand.
    ASSERT_EQ(ac.stream.size(), 1u);
    EXPECT_DOUBLE_EQ(ac.stream.front().lon, 8);  // put onto the stand, nose along it
    EXPECT_DOUBLE_EQ(ac.pose.heading, 90 * DEG2RAD);
    ASSERT_EQ(g_stands[0].options.size(), 1u);
    EXPECT_EQ(g_stands[0].options[0].reg, "DLH1");
    EXPECT_EQ(g_stands[0].options[0].day, 3);
    // One bit per half-hour of the day: slot 20 sets bit 20. A day has 48 of them, hence the
    // 64-bit constant.
    EXPECT_EQ(g_stands[0].options[0].halfHours, uint64_t{1} << 20);
    EXPECT_EQ(g_learnedAircraft, (std::vector<std::pair<uint32_t, int32_t>>{{0x3C0001, 20}}));
}
