// Static parking at the park airport: the budget, the calculation from the stands' schedules with
// the creation of its aircraft in the simulator, and the placement rules of one choice.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "common/apfbuilder.h"
#include "common/testsupport.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "platform/simconnect/simworld.h"
#include "scenery/parkairport.h"
#include "simlink/flightplan.h"
#include "simlink/simlink.h"
#include "staticfixture.h"
#include "traffic/parkcalc.h"
#include "traffic/parkingdriver.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

using staticfixture::at;
using staticfixture::entry;

namespace {

// The aircraft is the same in every choice, G-EUUA of BAW, so a case differs only in stand,
// callsigns and parking time. With stays false the second callsign is shown, if there is one.
StaticChoice lf_choice(int32_t stand, const std::string& callsign, const std::string& callsign2 = "", bool stays = true,
                       int32_t halfHours = 0) {
    return StaticChoice{0, 1, stand, halfHours, "BAW", "A320", callsign, callsign2, "G-EUUA", stays};
}

}  // namespace

// The budget is the rounded share of the stands, capped by MAX_PARK_SEL. The percentage shown to
// the user is worked out from the rounded budget, so it can differ from the setting.
TEST_F(StaticParkingTest, BudgetIsTheShareOfTheStands) {
    // 40 % of 3 stands is 1.2, so 1 aircraft and 33 % shown; 50 % is 1.5, so 2 and 67 %. 10 % of a
    // single stand still gives 1. 30 % of 200 is 60, cut to 50, which is 25 %. A custom 0 gives no
    // aircraft and shows 0, while a cap of 0 gives none but still shows the 30 % of the setting.
    struct Case {
        int stands, percentage, custom, maxPark;
        int64_t budget;
        int shownPercent;
    } cases[] = {
        {1, 10, -1, 500, 1, 100},  {3, 40, -1, 500, 1, 33}, {3, 50, -1, 500, 2, 67}, {10, 30, -1, 500, 3, 30},
        {200, 30, -1, 50, 50, 25}, {10, 30, 0, 500, 0, 0},   {10, 30, 70, 500, 7, 70}, {10, 30, -1, 0, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} stands at {} % (custom {}), MAX_PARK_SEL {}", c.stands, c.percentage, c.custom, c.maxPark));
        // Only the number of stands counts here, so default stands are enough.
        g_stands.assign(static_cast<size_t>(c.stands), Stand{});
        parking_percentage.value = c.percentage;
        CUSTOM_PARKING_PERCENTAGE.value = c.custom;
        MAX_PARK_SEL.value = c.maxPark;
        // This call must come first: it also stores the results that the next three checks read.
        EXPECT_EQ(parkBudget(), c.budget);
        EXPECT_EQ(g_parkBudget, c.budget);
        EXPECT_EQ(g_mainWindow.g_parkBudget.load(), c.budget);
        EXPECT_EQ(g_mainWindow.g_parkBudgetPercent.load(), c.shownPercent);
    }
}

// The static callsign drops trailing underscores and ends in exactly one star: BAW1__ and BAW1*
// both become BAW1*. An empty second callsign falls back to the first, and a lone underscore
// leaves just the star.
TEST_F(StaticParkingTest, CallsignOfAStaticAircraft) {
    struct Case {
        StaticChoice choice;
        const char* callsign;
    } cases[] = {
        {lf_choice(1, "BAW1__", "BAW2", true), "BAW1*"}, {lf_choice(1, "BAW1", "BAW2", false), "BAW2*"},
        {lf_choice(1, "BAW1", "", false), "BAW1*"},      {lf_choice(1, "BAW1*"), "BAW1*"},
        {lf_choice(1, "BAW1", "BAW2_", false), "BAW2*"}, {lf_choice(1, "_"), "*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lf_detcs(c.choice), c.callsign) << c.choice.callsign << ":" << c.choice.callsign2;
}

// Each case puts one occupant on or near the stands and then offers BAW1 for A1. The later part
// follows choices that are postponed, refused after too many delays, or impossible from the start.
TEST_F(StaticParkingTest, AChoiceIsPlacedOnlyOnAStandWithoutNeighbourInTheWay) {
    addStand("A1", at(0, 0), 30, 90);
    addStand("A2", at(40, 0), 30);   // overlaps A1
    addStand("A3", at(400, 0), 30);  // alone
    link();
    // A1 and A2 are 40 m apart with radii of 30 m each, so they overlap, while A3 is 400 m away.
    // The cases with an occupant next door mean nothing unless this link exists, hence the ASSERT.
    ASSERT_EQ(g_stands[0].neighbours, std::vector<int32_t>{2});

    // A taxiing aircraft does not block the stand, but a parked or parking one does, on the stand
    // itself or on a neighbour. The same registration flying live blocks the choice wherever that
    // aircraft is.
    struct Case {
        const char* name;
        std::function<void()> occupy;
        const char* line;  // empty: placed
    } cases[] = {
        {"a free stand", [] {}, ""},
        {"a live aircraft taxiing across it", [this] { liveOn(1, "KLM7", MotionState::taxi); }, ""},
        {"the aircraft itself flying live", [this] { liveOn(3, "BAW9", MotionState::taxi).registration = "G-EUUA"; },
         "A1      : no static parking for BAW1, G-EUUA is live as BAW9"},
        {"a live aircraft being removed with its registration",
         [this] {
             // This differs from the case before only in the spawn state: a live aircraft on its
             // way out no longer claims its registration, although its record is still in the
             // table.
             LiveAc& ac = liveOn(3, "BAW9", MotionState::taxi);
             ac.registration = "G-EUUA";
             ac.spawnState = SpawnState::removingfromsim;
         },
         ""},
        {"a live aircraft parked on it", [this] { liveOn(1, "KLM7", MotionState::parked); },
         "A1      : no static parking for BAW1, live aircraft KLM7 standing here"},
        {"a live aircraft parking next to it", [this] { liveOn(2, "KLM7", MotionState::parking); },
         "A1      : no static parking for BAW1, live aircraft KLM7 is adjacent at A2, possibly colliding"},
        {"a static aircraft being created next to it", [this] { staticOn(2, "DLH5*", SpawnState::adding2sim, 1, 0); },
         "A1      : no static parking for BAW1, static aircraft DLH5* is adjacent at A2, possibly colliding"},
        {"an active static aircraft on it", [this] { staticOn(1, "DLH5*", SpawnState::active, 0, 0); },
         "A1      : no static parking for BAW1, static aircraft DLH5* is adjacent at A1, possibly colliding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, G-EUUA or an aircraft placed by an earlier case would block the next one.
        g_liveAcs.clear();
        g_staticAcs.clear();
        g_staticCreationQueue.clear();
        c.occupy();
        // Counted after occupy(), which may itself add a static aircraft.
        const size_t statics = g_staticAcs.size();
        g_staticStack = {lf_choice(1, "BAW1", "BAW2")};
        placeNextStatic();
        // The choice is used up whether it was placed or refused.
        EXPECT_TRUE(g_staticStack.empty());
        if (*c.line) {
            // The log keeps growing over the cases, so this check works only because no two cases
            // expect the same line.
            EXPECT_TRUE(logged(c.line));
            EXPECT_TRUE(g_staticCreationQueue.empty());
            EXPECT_EQ(g_staticAcs.size(), statics);
            continue;
        }
        ASSERT_EQ(g_staticAcs.size(), statics + 1);
        const StaticAc& ac = g_staticAcs.back();
        EXPECT_EQ(ac.callsign, "BAW1*");
        EXPECT_EQ(ac.coupledCallsign1, "BAW1");
        EXPECT_EQ(ac.coupledCallsign2, "BAW2");
        EXPECT_EQ(ac.spawnState, SpawnState::adding2sim);
        EXPECT_EQ(ac.liveryTitle, "Test A320 British Airways");
        ASSERT_EQ(g_staticCreationQueue.size(), 1u);
        // The request carries the hexid of the new record, which ties the two together.
        const CreationRequest& r = g_staticCreationQueue.front();
        EXPECT_EQ(r.callsign, "BAW1*");
        EXPECT_EQ(r.hexid, ac.hexid);
        // The stand stores its heading in radians, but the request wants degrees, so the 90 given
        // to addStand() must come back here.
        EXPECT_DOUBLE_EQ(r.initPos.heading, 90);
        EXPECT_EQ(r.initPos.onGround, 1u);
        EXPECT_EQ(r.initPos.altitude, 0);
        EXPECT_DOUBLE_EQ(r.initPos.latitude, g_stands[0].latitude);
    }

    // A static aircraft being removed only delays the choice (a departure shown again on its stand).
    g_liveAcs.clear();
    g_staticAcs.clear();
    g_staticCreationQueue.clear();
    staticOn(1, "BAW1*", SpawnState::removingfromsim, 1, 0);
    // Choices are taken from the back. BAW1 finds its stand still occupied and moves to the front,
    // so the next call places KLM9 and the one after that returns to BAW1.
    g_staticStack = {lf_choice(3, "KLM9"), lf_choice(1, "BAW1", "BAW2", false)};
    placeNextStatic();
    ASSERT_EQ(g_staticStack.size(), 2u);
    EXPECT_EQ(g_staticStack.front().callsign, "BAW1") << "waits at the front for a later slot";
    EXPECT_EQ(g_staticStack.front().deferrals, 1);
    placeNextStatic();
    EXPECT_EQ(g_staticCreationQueue.back().callsign, "KLM9*");
    // The old BAW1* was added first, so it is at the beginning, ahead of the newly placed KLM9*.
    g_staticAcs.erase(g_staticAcs.begin());  // the simulator reported the old one removed
    placeNextStatic();
    EXPECT_TRUE(g_staticStack.empty());
    EXPECT_EQ(g_staticCreationQueue.back().callsign, "BAW2*") << "shown under its outbound callsign";
    // ... but not for ever.
    g_staticAcs.clear();
    staticOn(3, "X*", SpawnState::removingfromsim, 1, 0);
    g_staticStack = {lf_choice(3, "KLM9")};
    // At the limit, an aircraft under removal counts as an ordinary obstacle and the choice is
    // dropped instead of being postponed again.
    g_staticStack.back().deferrals = kMaxPlacementDeferrals;
    placeNextStatic();
    EXPECT_TRUE(g_staticStack.empty());
    EXPECT_TRUE(logged("A3      : no static parking for KLM9, static aircraft X* is adjacent at A3, possibly colliding"));

    // A stand that is not there, an aircraft without livery.
    g_staticStack = {lf_choice(9, "BAW1")};
    placeNextStatic();
    EXPECT_TRUE(logged("===> stand with id sid==? not found"));
    // Stands are numbered from 1 and there are three of them, so both 9 and 0 lead nowhere. The
    // choice is reported in the log rather than causing a failure.
    g_staticStack = {lf_choice(0, "BAW1")};
    placeNextStatic();
    EXPECT_TRUE(logged("===> stand with id sid==0? not found"));
    const size_t before = g_staticAcs.size();
    // The livery list of the fixture has a B744 for BAW only, so this aircraft finds no match.
    StaticChoice noLivery = lf_choice(2, "AFR1");
    noLivery.airline = "AFR";
    noLivery.type = "B744";
    noLivery.registration = "F-GAAA";
    g_staticStack = {noLivery};
    placeNextStatic();
    // The count is compared before and after because a failed match must leave no half-made record
    // behind.
    EXPECT_EQ(g_staticAcs.size(), before) << "removed again";
    EXPECT_TRUE(logged("no livery match"));
}

// The running number serves as the hexid of a static aircraft and, when a choice has no callsign,
// as part of the callsign made for it.
TEST_F(StaticParkingTest, NumberCallsignAndParkedSinceOfAPlacedAircraft) {
    addStand("A1", at(0, 0));
    addStand("A2", at(400, 0));
    link();
    // One step below the highest number, so two placements show both 9999 and the return to 0.
    g_staticNumber = 9998;
    g_dayHalfHourNow = gf_makeWeekSlot(1, 1);  // Monday, half-hour 1
    StaticChoice first = lf_choice(1, "");
    // Three half-hours before Monday 1 is -2, which must wrap over the start of the week to Sunday
    // 46.
    first.halfHoursParked = 3;
    first.kind = 0;
    first.ptHexid = 0x406F75;
    // The last element is placed first, so this order makes first the holder of number 9999.
    g_staticStack = {lf_choice(2, ""), first};
    placeNextStatic();
    placeNextStatic();
    ASSERT_EQ(g_staticAcs.size(), 2u);
    EXPECT_EQ(g_staticAcs[0].hexid, 9999u);
    EXPECT_EQ(g_staticAcs[0].callsign, "BAW9999*") << "airline, number and a star";
    EXPECT_EQ(g_staticAcs[0].parkedSince, gf_makeWeekSlot(46, 7)) << "Sunday 46";
    EXPECT_EQ(g_staticAcs[0].kind, 0);
    EXPECT_EQ(g_staticAcs[0].ptHexid, 0x406F75u);
    EXPECT_EQ(g_staticAcs[1].hexid, 0u) << "after 9999 comes 0";
    EXPECT_EQ(g_staticAcs[1].callsign, "BAW0*");
    EXPECT_EQ(g_staticAcs[1].parkedSince, gf_makeWeekSlot(1, 1));
}

// The distance must exceed the sum of both half wingspans by a tenth. The check looks at one given
// stand number, and what stands there decides the answer.
TEST_F(StaticParkingTest, ALiveAircraftIsNotPlacedNextToAParkedOneItWouldTouch) {
    // Half spans of 20 m and 18 m: a neighbour 40 m away is too close (1.1 x 38 m = 41.8 m), 45 m not.
    g_halfWingspans["B77W"] = 20.0 / 1852;
    g_halfWingspans["A321"] = 18.0 / 1852;
    g_knownTypes.insert({"B77W", "A321"});
    Stand& candidate = addStand("C1", at(0, 0));
    addStand("C2", at(40, 0));
    addStand("C3", at(0, 45));
    link();
    AcData identity;
    identity.callsign = "BAW12";
    identity.type = "A321";
    // The stand check takes a record, so the newcomer is built from an identity alone and never
    // enters the live table.
    const AcRecord newcomer(identity);
    liveOn(2, "DLH1", MotionState::parked, "B77W");
    liveOn(3, "DLH2", MotionState::pushing_back, "B77W");
    EXPECT_TRUE(lt_neighbourTooClose(candidate, newcomer, 2));
    EXPECT_FALSE(lt_neighbourTooClose(candidate, newcomer, 3));
    // The occupant is changed one property at a time, so each result has a single cause: first its
    // state, then, parked again, its callsign.
    g_liveAcs[0].motionState = MotionState::taxi;
    EXPECT_FALSE(lt_neighbourTooClose(candidate, newcomer, 2)) << "only a parked or pushing-back occupant counts";
    g_liveAcs[0].motionState = MotionState::parked;
    g_liveAcs[0].callsign = "BAW12";
    EXPECT_FALSE(lt_neighbourTooClose(candidate, newcomer, 2)) << "the same callsign";
    // A number without a stand means no obstacle, not an error.
    EXPECT_FALSE(lt_neighbourTooClose(candidate, newcomer, 7)) << "nobody there";
}

namespace {

// The calculation in a running simulator: the static aircraft are created by the simulator link.
class StaticParkingWorldTest : public StaticParkingTest {
protected:
    void SetUp() override {
        StaticParkingTest::SetUp();
        SimScenario scenario;
        // No frames run by themselves; step() advances them, which keeps the test repeatable.
        scenario.frameRate = 0;
        // These titles equal those in the fixture's livery list, so the matched liveries can be
        // created in the simulated world.
        scenario.titles = {SimInstalledTitle{"Test A320 British Airways", 9.0, 0.5},
                           SimInstalledTitle{"Test A320 Lufthansa", 9.0, 0.5},
                           SimInstalledTitle{"Test A320 KLM", 9.0, 0.5}};
        scenario.userLatitude = staticfixture::kEgll.lat;
        scenario.userLongitude = staticfixture::kEgll.lon;
        world = std::make_unique<SimWorld>(scenario);
        world->start();
        g_flightPlanFolder = plans.path();
        gf_initSimLink(5);
        // The world has to be running before the client thread tries to connect to it.
        client = std::jthread(lf_simClientThread);
        ASSERT_TRUE(qlbytest::waitFor(
            [] {
                // The client thread sets the handle, so it is read under the mutex that guards it.
                std::lock_guard lock(g_simConnectMutex);
                return g_hSimConnect != nullptr;
            },
            std::chrono::seconds(10)));
        // A multiple of 50, so the first creation is due at once.
        setTick(1000);
    }
    // The client thread is stopped and joined while the world still runs, and the tables are
    // cleared only after both are gone.
    void TearDown() override {
        client.request_stop();
        client.join();
        world->stop();
        StaticParkingTest::TearDown();
    }
    // One tick may send requests, the frame lets the world act on them, and the wait makes the
    // answers arrive before the next tick.
    void step() {
        ticks(1);
        world->stepFrames(1);
        world->waitDelivered();
    }
    qlbytest::TempDir plans;
    std::unique_ptr<SimWorld> world;
    std::jthread client;
};

}  // namespace

TEST_F(StaticParkingWorldTest, TheCalculationChoosesFromTheSchedulesOfNowAndTheAircraftAreCreatedOneBy50Ticks) {
    // Wednesday, half-hour 20 (10:00 to 10:30): A1 holds BAW1 now, A2 DLH2 since two half-hours, A3 a
    // soft entry now, A4 an aircraft of Thursday. 75 % of 4 stands: 3.
    qlbytest::ApfBuilder apf;
    apf.param("airport_name", "Heathrow").param("publisher", "ACME").param("altitude", "83");
    // The entries added after a stand belong to that stand, until the next call.
    auto lt_stand = [&](const char* id, const Lalo& p, int heading) {
        apf.stand(id, p.lat, p.lon, {{"heading", std::to_string(heading)}, {"radius", "30"}});
    };
    lt_stand("A1", at(0, 0), 90);
    apf.opt({{"reg", "G-EUUA"}, {"airl", "BAW"}, {"type", "A320"}, {"day", "3"}, {"hh", "19,20,21"}, {"cs", "BAW1"}});
    lt_stand("A2", at(200, 0), 180);
    // The colon separates the inbound from the outbound callsign. The last listed half-hour is 18,
    // two before now, and this is what makes the parking time 2.
    apf.opt({{"reg", "D-AIZA"}, {"airl", "DLH"}, {"type", "A320"}, {"day", "3"}, {"hh", "17,18"}, {"cs", "DLH2:DLH3"}});
    lt_stand("A3", at(400, 0), 270);
    apf.opt({{"reg", "PH-AAA"}, {"airl", "KLM"}, {"type", "A320"}, {"day", "3"}, {"hh", "20"}, {"soft", "true"}, {"cs", "KLM4"}});
    lt_stand("A4", at(600, 0), 0);
    apf.opt({{"reg", "G-EUUB"}, {"airl", "BAW"}, {"type", "A320"}, {"day", "4"}, {"hh", "20"}, {"cs", "BAW5"}});
    apf.write(work->path() / "airports/my_thirdparty/EGLL.xml");
    // Takes the place of the 30 % from the fixture, which would allow only one aircraft on four
    // stands.
    CUSTOM_PARKING_PERCENTAGE.value = 75;
    g_dayHalfHourNow = gf_makeWeekSlot(20, 3);
    ASSERT_EQ(lf_readParkedFile(), "");
    calculateStaticParking();

    EXPECT_TRUE(logged(" (utc) It is day 3 (Wed), 10.5 hours"));
    // Without a server, the calculation waits for parked traffic until the shortened timeout and
    // then goes on with the schedules alone.
    EXPECT_TRUE(logged("ParkedTraffic receiving timed out after 100 ms"));
    EXPECT_TRUE(logged("0 parking positions from PT"));
    EXPECT_TRUE(logged("2 real positions found, Max fit=24 hours, day 3, hh:20 or 10.5 hrs, fit: 24.5 hour"));
    EXPECT_TRUE(logged("1 soft position found, Max fit=24 hours, day 3, hh:20 or 10.5 hrs, fit: 0.5 hour"));
    EXPECT_TRUE(logged("3 positions (75% vs wanted 30%, with Max fit=24 hours)"));
    // Windows count half-hours back from now, and the logged fit includes the current one: (48 +
    // 1) / 2 = 24.5 hours for real entries and (0 + 1) / 2 = 0.5 for soft ones. Two real positions
    // leave one of the three places for a soft entry.
    EXPECT_EQ(g_maxWindowReal, 48);
    EXPECT_EQ(g_maxWindowSoft, 0);
    EXPECT_TRUE(g_mainWindow.g_windowSoftOnly.load()) << "the soft pass found positions";
    ASSERT_EQ(g_staticStack.size(), 3u);
    EXPECT_EQ(g_staticStack.front().callsign, "DLH2") << "the longest parked first, placed last";
    EXPECT_EQ(g_staticStack.front().halfHoursParked, 2);
    EXPECT_TRUE(g_staticParkingBusy.load());
    EXPECT_TRUE(g_stands[0].staticChosen && g_stands[1].staticChosen && g_stands[2].staticChosen);
    EXPECT_FALSE(g_stands[3].staticChosen);

    // One creation every 50 ticks, with the static callsign as tail, the stand's heading, on the ground.
    std::map<std::string, int32_t> sentAt;  // the tick at which the request went to the simulator link
    // Stops once all three were sent and the last aircraft exists; the limit of 400 ticks keeps a
    // failure from hanging the test.
    for (int i = 0; i < 400 && !(sentAt.size() == 3 && world->objectByAtcId("DLH3*")); ++i) {
        // Requests carry no send time. A callsign that was queued before the step and is missing
        // after it was sent in that tick.
        std::set<std::string> queued;
        for (const CreationRequest& r : g_staticCreationQueue)
            queued.insert(r.callsign);
        // Read before step(), which advances the counter.
        const int32_t tick = g_tickCount.load();
        step();
        for (const std::string& callsign : queued)
            if (std::none_of(g_staticCreationQueue.begin(), g_staticCreationQueue.end(),
                             [&](const CreationRequest& r) { return r.callsign == callsign; }))
                sentAt[callsign] = tick;
    }
    ASSERT_EQ(sentAt.size(), 3u) << logText();
    std::vector<int32_t> sent;
    for (const auto& [tail, tick] : sentAt) {
        EXPECT_EQ(tick % 50, 0) << tail;
        EXPECT_TRUE(world->objectByAtcId(tail).has_value()) << tail;
        sent.push_back(tick);
    }
    // The map is ordered by callsign, so the ticks are sorted before the gaps are measured.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent[1] - sent[0], 50);
    EXPECT_EQ(sent[2] - sent[1], 50);
    EXPECT_GT(sentAt["DLH3*"], sentAt["BAW1*"]) << "the most recent arrivals first";
    // DLH2 left its stand at half-hour 18 by the schedule: if it is still there, it is about to
    // leave under its second callsign.
    const auto dlh = world->objectByAtcId("DLH3*");
    // The world reports headings in radians, hence the conversion and the small tolerance.
    EXPECT_NEAR(dlh->heading * RAD2DEG, 180, 1e-6);
    EXPECT_TRUE(dlh->onGround);
    EXPECT_EQ(dlh->title, "Test A320 Lufthansa");
    EXPECT_NEAR(world->objectByAtcId("BAW1*")->heading * RAD2DEG, 90, 1e-6);
    const StaticAc* parked = nullptr;
    for (const StaticAc& ac : g_staticAcs)
        if (ac.callsign == "DLH3*")
            parked = &ac;
    ASSERT_NE(parked, nullptr);
    // Half-hour 20 less the two half-hours parked.
    EXPECT_EQ(parked->parkedSince, gf_makeWeekSlot(18, 3));
    EXPECT_EQ(parked->kind, 1);
    EXPECT_TRUE(g_staticStack.empty());
}
