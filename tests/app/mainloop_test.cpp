// The main loop: the 10 ms grid, the duties of the second and the periodic duties by the second
// counter, the phases while the flight does not run, and the collision rules near the user.
#include "app/controllerfixture.h"
#include "app/controllertasks.h"
#include "app/mainloop.h"
#include "app/runflags.h"
#include "common/manualclock.h"
#include "core/geodesy.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/timetexts.h"
#include "liveries/uncreatable.h"
#include "realtraffic/trafficreader.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

#include <cmath>
#include <functional>
#include <thread>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using qlbytest::ManualClock;

namespace {

// Radians per degree, as the headings and bearings in these tests are in radians: 90 * DEG is
// about 1.571.
constexpr double DEG = std::numbers::pi / 180;
// Converts nautical miles for gf_destinationPoint, which takes its distance in feet: 0.01 nm is
// about 61 ft.
constexpr double FT_PER_NM = 6076.11549;
const Lalo EDDL{51.2895, 6.7668};

// A live aircraft that holds its pose: one stationary sample far in the future.
LiveAc lf_live(const std::string& callsign, std::uint32_t hexid, std::uint32_t objectId, const Lalo& pos)
{
    LiveAc ac;
    ac.callsign = callsign;
    ac.hexid = hexid;
    ac.objectid = objectId;
    // Active is the state the removal tests start from; they recognise a removal by the change to
    // removingfromsim.
    ac.spawnState = SpawnState::active;
    ac.touchedDown = true;
    ac.motionState = MotionState::taxi;
    ac.pose.latitude = pos.lat;
    ac.pose.longitude = pos.lon;
    ac.halfSpan = 0.01;
    PosSample hold{};
    hold.lat = pos.lat;
    hold.lon = pos.lon;
    hold.stationary = true;
    // About 1.07 billion ticks, some 124 days at 10 ms each, so no test ever reaches this sample's
    // time.
    hold.playOutTick = 1 << 30;
    ac.stream.push_back(hold);
    return ac;
}

// The parked counterpart has a fixed stand instead of a stream of samples. Callers end its
// callsign with an asterisk, which the live aircraft do not have.
StaticAc lf_static(const std::string& callsign, std::uint32_t hexid, std::uint32_t objectId, const Lalo& pos)
{
    StaticAc ac;
    ac.callsign = callsign;
    ac.hexid = hexid;
    ac.objectid = objectId;
    ac.spawnState = SpawnState::active;
    ac.standLat = pos.lat;
    ac.standLon = pos.lon;
    ac.halfSpan = 0.01;
    return ac;
}

// Drives the loop's work without waiting: second() raises the flag for a simulator second and
// calls lf_tick(), which counts g_secondCount up and runs the duties due at that count.
// secondsUntil() repeats this, so a test can stop just before a duty, check that nothing has
// happened, and then step onto it. Only the grid test runs lf_mainLoop itself, on a thread with a
// manual clock.
class MainLoopTest : public qlbytest::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        g_flightRunning = true;
        // Off the tick's 100-tick refresh of the user's data, which the tests place themselves.
        g_tickCount = 1;
        // Several tests place aircraft close to or at the user's position, and these rules could
        // remove them; the collision test turns the ground rule on itself.
        COLLISION_USER_GND.value = false;
        COLLISION_USER_AIR.value = false;
        AUTO_RANGE.value = false;
    }
    // The on-ground flag is kept apart from the snapshot, so both are set here. All other snapshot
    // fields are zero.
    static void placeUser(const Lalo& pos, bool onGround = true)
    {
        UserAcData user{};
        user.latitude = pos.lat;
        user.longitude = pos.lon;
        gf_setUserAcSnapshot(user);
        g_userOnGround = onGround;
    }
    // One simulator second: the tick that takes the second's reply.
    static bool second()
    {
        // Must be set before the tick: a plain lf_tick() does not run the duties of a second.
        g_simSecondTick = true;
        return lf_tick();
    }
    // Runs seconds up to and including `last`; before each one, `before` may prepare it.
    static void secondsUntil(int last, const std::function<void(int)>& before = {})
    {
        // Continues from the current count, so calls can be chained: after secondsUntil(14),
        // secondsUntil(15) runs exactly one second. The hook for second s runs while the counter
        // still stands at s - 1.
        for (int s = g_secondCount.load() + 1; s <= last; ++s) {
            if (before)
                before(s);
            // A failed ASSERT leaves only this helper; the calling test goes on with its next
            // line.
            ASSERT_TRUE(second()) << "at second " << s;
            ASSERT_EQ(g_secondCount.load(), s);
        }
    }
};

// A request made at second 0 waits for second 15, which starts the phase and the collecting of
// ids, and is completed at 30. The checks at 14 and 29 make sure that neither step comes early and
// that the request stays up in between.
TEST_F(MainLoopTest, ReparkPhasesRunAtFifteenAndThirty)
{
    g_reparkRequested = true;
    secondsUntil(14);
    EXPECT_FALSE(g_reparkPhase.load());
    secondsUntil(15);
    EXPECT_TRUE(g_reparkPhase.load());
    EXPECT_TRUE(g_staticParkingBusy.load());
    EXPECT_TRUE(g_trafficReader.collectIds.load());
    gf_showError("an error the re-park clears");
    secondsUntil(29);
    EXPECT_TRUE(g_reparkRequested.load());
    secondsUntil(30);
    EXPECT_FALSE(g_reparkRequested.load());
    EXPECT_FALSE(g_reparkPhase.load());
    EXPECT_EQ(errorText(), "");
}

TEST_F(MainLoopTest, UnmatchedAircraftAreReportedThenMatchedAgain)
{
    LOG.value = true;
    g_unmatchedAcTexts = {"XYZ A320 D-AXYZ"};
    secondsUntil(1199);
    EXPECT_EQ(log().find("No match found for:"), std::string::npos);
    secondsUntil(1200);
    EXPECT_EQ(logLineCount("XYZ A320 D-AXYZ"), 1) << "the 20-minute report";
    secondsUntil(1229);
    EXPECT_EQ(g_unmatchedAcTexts.size(), 1u);
    // 1230 is the first multiple of 30 after the report at 1200. The list is emptied there once;
    // the later 30-second duties at 1260 and 1290 leave the new entry alone.
    secondsUntil(1230);
    EXPECT_TRUE(g_unmatchedAcTexts.empty()) << "the next 30-second duty after the report";
    g_unmatchedAcTexts = {"XYZ A320 D-AXYZ"};
    secondsUntil(1290);
    EXPECT_EQ(g_unmatchedAcTexts.size(), 1u) << "kept until the next report";
    g_unmatchedAcTexts.clear();
}

// The window counts down whole minutes: 20 - 1 = 19 at second 60, and 1 from second 1140 on. At
// 1200 it starts again at 20 and the re-park is requested in the same second.
TEST_F(MainLoopTest, MinuteAndTwentyMinuteDuties)
{
    g_parkFileLoaded = true;
    INITIAL_LOAD_ONLY.value = false;
    secondsUntil(60);
    EXPECT_EQ(g_mainWindow.g_windowReparkMinutes.load(), 19);
    secondsUntil(1199);
    EXPECT_EQ(g_mainWindow.g_windowReparkMinutes.load(), 1);
    EXPECT_FALSE(g_reparkRequested.load());
    secondsUntil(1200);
    EXPECT_EQ(g_mainWindow.g_windowReparkMinutes.load(), 20);
    EXPECT_TRUE(g_reparkRequested.load()) << "the 20-minute re-park";
}

TEST_F(MainLoopTest, TwinCheckEverySixtyOneSecondsButNotOnFifteenSecondDuties)
{
    // The two share the callsign apart from the asterisk, while hexid, object id and position
    // differ, so it is the callsign that makes them twins.
    auto lt_twins = [](const std::string& cs, std::uint32_t base) {
        g_liveAcs.push_back(lf_live(cs, 0x400000 + base, 100 + base, EDDL));
        g_staticAcs.push_back(lf_static(cs + "*", base, 200 + base, Lalo{EDDL.lat + 0.01, EDDL.lon}));
    };
    auto lt_staticState = [](const std::string& cs) {
        for (const StaticAc& ac : g_staticAcs)
            if (ac.callsign == cs)
                return ac.spawnState;
        // Returned for a callsign that is not in the table; it equals neither expected state, so a
        // missing aircraft fails the check.
        return SpawnState::buffer;
    };
    lt_twins("DLH1", 1);
    secondsUntil(60);
    EXPECT_EQ(lt_staticState("DLH1*"), SpawnState::active);
    secondsUntil(61);
    EXPECT_EQ(lt_staticState("DLH1*"), SpawnState::removingfromsim);
    // 915 is a multiple of 61 and of 15: the 15-second duties run instead.
    secondsUntil(915, [&](int s) {
        if (s == 915)
            lt_twins("KLM2", 2);
    });
    EXPECT_EQ(lt_staticState("KLM2*"), SpawnState::active);
    secondsUntil(976);
    EXPECT_EQ(lt_staticState("KLM2*"), SpawnState::removingfromsim);
}

TEST_F(MainLoopTest, StaticParkingDriverEverySixteenSecondsOutsideFifteenSecondDuties)
{
    // The driver keeps the park airports sorted by distance from the user.
    auto lt_unsorted = [](double northOffset) {
        // The far airport stands first on purpose, about 1.7 degrees from the user against 0.01
        // for the near one, so NEAR at the front proves that the driver has sorted.
        g_parkAirports = {ParkAirport{"FAR", "", 53.0, 6.7, 0}, ParkAirport{"NEAR", "", 51.3, 6.7, 0}};
        placeUser(Lalo{51.29 + northOffset, 6.76});
    };
    auto lt_first = [] { return g_parkAirports.front().icao; };
    secondsUntil(15, [&](int s) {
        if (s == 15)
            lt_unsorted(0);
    });
    EXPECT_EQ(lt_first(), "FAR");
    secondsUntil(16, [&](int) { placeUser(Lalo{51.29, 6.76}); });
    EXPECT_EQ(lt_first(), "NEAR");
    // 240 is a multiple of 16 and of 15.
    secondsUntil(240, [&](int s) {
        if (s == 240)
            lt_unsorted(0.001);
    });
    EXPECT_EQ(lt_first(), "FAR");
    secondsUntil(256, [&](int) { placeUser(Lalo{51.291, 6.76}); });
    EXPECT_EQ(lt_first(), "NEAR");
}

TEST_F(MainLoopTest, MessageShownAtSecondTenIsClearedAtThirtyFive)
{
    secondsUntil(10);
    gf_showMessage("a message", false);
    secondsUntil(34);
    EXPECT_EQ(messageText(), "a message");
    // The message lasts through second 34, 25 seconds after it was shown. The error set next stays
    // for 65 seconds more, as the clearing does not apply to errors.
    secondsUntil(35);
    EXPECT_EQ(messageText(), "");
    gf_showError("an error");
    secondsUntil(100);
    EXPECT_EQ(errorText(), "an error");
}

TEST_F(MainLoopTest, DailyResetOfTheCounter)
{
    // The last second of a day, 24 * 3600 - 1. The counter goes to 0 and never shows 86400, which
    // is why the test calls second() directly: secondsUntil() expects a count that rises.
    g_secondCount = 86399;
    ASSERT_TRUE(second());
    EXPECT_EQ(g_secondCount.load(), 0);
    ASSERT_TRUE(second());
    EXPECT_EQ(g_secondCount.load(), 1);
}

TEST_F(MainLoopTest, FlightNotRunningAndResumed)
{
    g_flightRunning = false;
    gf_setManagerReady(true);
    // These 250 plain ticks must write the notice only once and take the manager's ready state
    // back.
    for (int i = 0; i < 250; ++i)
        ASSERT_TRUE(lf_tick());
    EXPECT_FALSE(managerReady());
    g_flightRunning = true;
    ASSERT_TRUE(lf_tick());
    EXPECT_EQ(log().find("Flight resumed"), std::string::npos) << "resumed only with the next second";
    ASSERT_TRUE(second());
    ASSERT_TRUE(second());
    const std::string text = log();
    // Counts the text wherever it stands in a line, so whatever precedes it does not matter.
    auto lt_count = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(lt_count(" Flight not running\n"), 1);
    EXPECT_EQ(lt_count(" Flight resumed\n"), 1);
    // The resume sets the ready state again; the test does not do it.
    EXPECT_TRUE(managerReady());
}

// With the flight running, a plain tick still returns true after the close request and only the
// second's tick returns false. Without a running flight no second is needed.
TEST_F(MainLoopTest, AStopIsSeenAtTheNextSecondWhileTheFlightRuns)
{
    gf_requestClose();
    EXPECT_TRUE(lf_tick());
    EXPECT_FALSE(second());
    g_flightRunning = false;
    EXPECT_FALSE(lf_tick()) << "at once while the flight does not run";
}

TEST_F(MainLoopTest, IdentityCheckTakesOneHexidPerSecond)
{
    g_liveAcs.push_back(lf_live("DLH1", 0x3C0001, 101, EDDL));
    // The list is worked off from the front. A hexid without an aircraft uses up its second too,
    // so the aircraft behind it is looked up one second later.
    g_identityCheckList = {0x3C0099, 0x3C0001};  // the first has left the table
    ASSERT_TRUE(second());
    EXPECT_EQ(g_identityCheckList, std::vector<std::uint32_t>{0x3C0001});
    EXPECT_FALSE(g_liveAcs.front().coupledLookedUp);
    ASSERT_TRUE(second());
    EXPECT_TRUE(g_identityCheckList.empty());
    EXPECT_TRUE(g_liveAcs.front().coupledLookedUp);
}

// The offset is in minutes and applies only to a simulator behind real time: 7200 s back gives
// 7200 / 60 = 120, while 7200 s ahead gives 0.
TEST_F(MainLoopTest, SimulatorClockJumpSetsTheTimeShift)
{
    ManualClock clock;
    g_rtProfessional = true;
    SIM_TIME.value = true;
    const std::int64_t now = gf_systemSeconds();
    g_simUtcSeconds = now + 7200;  // simulator two hours ahead: no shift
    ASSERT_TRUE(second());
    EXPECT_EQ(g_trafficReader.toffset.load(), 0);
    g_simUtcSeconds = now - 7200;  // two hours back
    ASSERT_TRUE(second());
    EXPECT_EQ(g_trafficReader.toffset.load(), 120);
    g_simUtcSeconds = now - 7200 + 20;  // a step of less than 30 s is no jump
    // Five minutes pass while the simulator's time has moved by 20 s. The offset still stays at
    // 120, because the step of the simulator's time decides and not its distance from the real
    // time.
    clock.advance(5min);
    ASSERT_TRUE(second());
    EXPECT_EQ(g_trafficReader.toffset.load(), 120);
}

// Both requests are served in the same second, and each takes its own flag down. The flush also
// turns INITIAL_LOAD_ONLY on, the setting that the re-park test has to turn off.
TEST_F(MainLoopTest, FlushStaticAndBlockRequests)
{
    g_staticAcs.push_back(lf_static("AFR1*", 5, 205, EDDL));
    g_liveAcs.push_back(lf_live("DLH1", 0x3C0001, 101, EDDL));
    g_liveAcs.push_back(lf_live("DLH2", 0x3C0002, 102, EDDL));
    INITIAL_LOAD_ONLY.value = false;
    g_flushStaticRequested = true;
    // Differs from the other live callsign only in its last character, so a comparison of the
    // first letters alone would remove both.
    BLOCK_CALLSIGN.value = std::string("DLH2");
    g_blockRequested = true;
    ASSERT_TRUE(second());
    EXPECT_FALSE(g_flushStaticRequested.load());
    EXPECT_TRUE(INITIAL_LOAD_ONLY.value);
    EXPECT_FALSE(g_blockRequested.load());
    // Accepts both outcomes of a flush: an aircraft already gone from the table, or one still in
    // it on its way out.
    for (const StaticAc& ac : g_staticAcs)
        EXPECT_NE(ac.spawnState, SpawnState::active);
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::active);
    EXPECT_EQ(g_liveAcs[1].spawnState, SpawnState::removingfromsim);
}

// All three aircraft stand about 61 ft from the user and conflict from the first second on. The
// live ones go first, in table order, and the static one has to wait until a second without a live
// removal.
TEST_F(MainLoopTest, OneCollisionRemovalPerSecondNearTheUserOnTheGround)
{
    COLLISION_USER_GND.value = true;
    placeUser(EDDL);
    g_liveAcs.push_back(lf_live("DLH1", 0x3C0001, 101, gf_destinationPoint(EDDL, 0.0, 0.01 * FT_PER_NM)));
    g_liveAcs.push_back(lf_live("DLH2", 0x3C0002, 102, gf_destinationPoint(EDDL, 1.0, 0.01 * FT_PER_NM)));
    g_staticAcs.push_back(lf_static("AFR1*", 5, 205, gf_destinationPoint(EDDL, 2.0, 0.01 * FT_PER_NM)));
    ASSERT_TRUE(second());
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::removingfromsim);
    EXPECT_EQ(g_liveAcs[1].spawnState, SpawnState::active);
    ASSERT_TRUE(second());
    EXPECT_EQ(g_liveAcs[1].spawnState, SpawnState::removingfromsim);
    EXPECT_EQ(g_staticAcs[0].spawnState, SpawnState::active);
    ASSERT_TRUE(second());
    EXPECT_EQ(g_staticAcs[0].spawnState, SpawnState::removingfromsim) << "statics once no live aircraft was removed";
}

TEST_F(MainLoopTest, CollisionGeometry)
{
    // The two distances lie on either side of (0.01 + 0.01) * 1.15 = 0.023 nm: 0.01 nm is a
    // conflict, 0.03 nm is not.
    EXPECT_TRUE(gf_groundConflict(EDDL, 0.01, gf_destinationPoint(EDDL, 0.3, 0.01 * FT_PER_NM), 0.01, 1.15));
    EXPECT_FALSE(gf_groundConflict(EDDL, 0.01, gf_destinationPoint(EDDL, 0.3, 0.03 * FT_PER_NM), 0.01, 1.15));

    // The user at 300 ft above ground heading north; an aircraft on the ground 0.5 nm ahead,
    // beside the extended heading line.
    const CollisionUser approach{EDDL, 0.0, 450, 300};
    // Goes half a mile ahead along the user's heading of 0 and then at a right angle to the east,
    // so `feet` is the distance from the extended heading line.
    auto lt_beside = [&](double feet) {
        const Lalo ahead = gf_destinationPoint(EDDL, 0.0, 0.5 * FT_PER_NM);
        return gf_destinationPoint(ahead, 90 * DEG, feet);
    };
    struct Case {
        const char* name;
        Lalo pos;
        double heading;
        bool runway, traffic;
    } cases[] = {
        {"40 ft beside, crossing", lt_beside(40), 90 * DEG, true, false},
        {"60 ft beside, crossing", lt_beside(60), 90 * DEG, false, false},
        {"60 ft beside, along the line", lt_beside(60), 0.0, false, true},
    };
    // The runway rule looks at the distance from the line, with its limit between 40 and 60 ft.
    // For the traffic rule the heading decides: at the same 60 ft, only the aircraft moving along
    // the line conflicts. Its altitude of 150 ft is the ground level here, 450 - 300.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gf_runwayConflict(approach, c.pos, true), c.runway);
        EXPECT_EQ(gf_trafficConflict(approach, c.pos, 150, c.heading), c.traffic);
    }
    EXPECT_FALSE(gf_runwayConflict(approach, lt_beside(40), false)) << "only touched-down aircraft";
    const CollisionUser high{EDDL, 0.0, 950, 600};
    EXPECT_FALSE(gf_runwayConflict(high, lt_beside(40), true)) << "only below 500 ft";

    // An airborne aircraft 3 nm away, 500 ft below, whose track passes the user at a distance.
    const CollisionUser cruise{EDDL, 0.0, 5000, 4800};
    const double bearing = 40 * DEG;
    const Lalo pos = gf_destinationPoint(EDDL, bearing, 3 * FT_PER_NM);
    // The heading straight back to the user is bearing + pi; turning it by asin(feet / distance)
    // makes the track miss the user by `feet`. For 600 ft at 3 nm (18228 ft) that is about 1.9
    // degrees. The limit lies between the 600 and 800 ft tried below.
    auto lt_passingAt = [&](double feet) { return bearing + std::numbers::pi + std::asin(feet / (3 * FT_PER_NM)); };
    EXPECT_TRUE(gf_trafficConflict(cruise, pos, 4500, lt_passingAt(600)));
    EXPECT_FALSE(gf_trafficConflict(cruise, pos, 4500, lt_passingAt(800)));
    EXPECT_FALSE(gf_trafficConflict(cruise, pos, 3900, lt_passingAt(600))) << "1100 ft below";
}

TEST_F(MainLoopTest, TicksOnTheTenMillisecondGridAndCatchUpAfterALateWake)
{
    ManualClock clock(ManualClock::Mode::manual);
    const std::int32_t first = g_tickCount.load();
    std::thread loop(lf_mainLoop);
    // Waiting for the sleeper as well makes sure that the loop has finished all ticks due, so one
    // tick too many would show. The 2 s limit is real time.
    auto lt_ticksThenSleep = [&](int ticks) {
        return waitFor([&] { return g_tickCount.load() - first == ticks && clock.sleepers() == 1; }, 2s);
    };
    // The first tick comes at once when the loop starts, before the clock has moved.
    EXPECT_TRUE(lt_ticksThenSleep(1));
    clock.advance(9ms);
    EXPECT_TRUE(lt_ticksThenSleep(1)) << "not before the 10 ms deadline";
    clock.advance(1ms);
    EXPECT_TRUE(lt_ticksThenSleep(2));
    // Woken 25 ms late (at 35 ms): the ticks due at 20 and 30 ms run at once, then the loop sleeps
    // to its grid again (40 ms).
    clock.advance(25ms);
    EXPECT_TRUE(lt_ticksThenSleep(4));
    // From 35 to 39 ms, still short of the grid. The next millisecond reaches 40 ms and brings the
    // fifth tick; a loop that counted 10 ms from its late wake would sleep until 45 ms.
    clock.advance(4ms);
    EXPECT_TRUE(lt_ticksThenSleep(4));
    clock.advance(1ms);
    EXPECT_TRUE(lt_ticksThenSleep(5));
    // Nobody raises the flag for a simulator second here, so the stop would not be seen while the
    // flight runs. With the flight off, the tick after the next advance sees it and the join
    // returns.
    g_flightRunning = false;
    gf_requestClose();
    clock.advance(10ms);
    loop.join();
}

}  // namespace

// A usable text consists of digits only and gives a multiple of 15 from 15 to 1200; everything
// else falls back to 1200. So 40 is refused as no multiple, 1215 (81 * 15) as too long, "60s" and
// " 60" for the extra character, and the last text because it does not fit into 32 bits.
TEST(ReparkPeriod, TheEnvironmentTextShortensThePeriodOnlyToAWholeMultipleOf15)
{
    const std::pair<const char*, std::int32_t> cases[] = {
        {nullptr, 1200}, {"", 1200},   {"60", 60},    {"15", 15},    {"1200", 1200}, {"0", 1200},
        {"14", 1200},    {"40", 1200}, {"1215", 1200}, {"-60", 1200}, {"60s", 1200},  {" 60", 1200},
        {"99999999999", 1200}};
    for (const auto& [text, period] : cases)
        EXPECT_EQ(gf_reparkPeriodS(text), period) << (text ? text : "(unset)");
}
