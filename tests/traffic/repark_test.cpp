// The re-park: static aircraft whose time is over or whose flight shows live go, those that belong
// there stay, a newer arrival displaces an older one, a departing aircraft is shown again under
// its outbound callsign, and a surplus over the budget goes, the aircraft parked longest first.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "core/settings.h"
#include "realtraffic/trafficreader.h"
#include "staticfixture.h"
#include "traffic/merge.h"
#include "traffic/parkcalc.h"
#include "traffic/parkingdriver.h"
#include "traffic/repark.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

using staticfixture::at;
using staticfixture::entry;

namespace {

class ReparkTest : public StaticParkingTest {
protected:
    void SetUp() override {
        StaticParkingTest::SetUp();
        CUSTOM_PARKING_PERCENTAGE.value = 100;
    }
    // A schedule static aircraft with its coupled callsigns and registration.
    StaticAc& scheduled(int32_t stand, const std::string& callsign1, const std::string& callsign2,
                        const std::string& registration, WeekSlot since, const std::string& type = "A320") {
        StaticAc& ac = staticOn(stand, callsign1 + "*", SpawnState::active, 1, since, type);
        ac.coupledCallsign1 = callsign1;
        ac.coupledCallsign2 = callsign2;
        ac.registration = registration;
        return ac;
    }
    static void seeLive(const std::string& callsign, uint32_t hexid = 0) {
        std::lock_guard lock(g_trafficReader.seenMutex);
        g_trafficReader.seenCallsigns.insert(callsign);
        if (hexid)
            g_trafficReader.seenHexids.insert(hexid);
    }
    static SpawnState stateOf(const std::string& callsign) {
        for (const StaticAc& ac : g_staticAcs)
            if (ac.callsign == callsign)
                return ac.spawnState;
        return SpawnState::buffer;
    }
};

WeekSlot lf_wed(uint32_t halfHour) { return gf_makeWeekSlot(halfHour, 3); }

}  // namespace

TEST_F(ReparkTest, ScheduleAircraftStayWhileTheirScheduleHoldsThemAndYieldToLaterArrivals) {
    for (int i = 1; i <= 6; ++i)
        addStand(fmt::format("S{}", i), at(300.0 * i, 0));
    g_stands[1].options = {entry("DLH", "A320", "D-AIXX", "DLH1", 3, {20})};
    g_stands[2].options = {entry("BAW", "B744", "G-BYGA", "BAW3", 3, {20})};
    g_stands[3].options = {entry("BAW", "B744", "G-BYGB", "BAW4", 3, {19})};
    g_stands[4].options = {entry("AFR", "A320", "F-HAAA", "AFR1", 3, {15})};
    link();
    g_dayHalfHourNow = lf_wed(20);
    scheduled(1, "BAW1", "BAW2", "G-EUUA", lf_wed(18));     // its outbound flight BAW2 flies
    StaticAc& chosenAgain = scheduled(2, "", "", "D-AIZA", lf_wed(18));  // chosen again under its callsign
    chosenAgain.callsign = "DLH1*";
    chosenAgain.airline = "DLH";
    scheduled(3, "KLM1", "", "PH-AAA", lf_wed(18));         // a B744 arrived after it
    scheduled(4, "KLM2", "", "PH-AAB", lf_wed(20));         // a B744 arrived before it
    scheduled(5, "AFR1", "", "F-HAAA", lf_wed(16));         // its schedule still holds it
    scheduled(6, "SAS1", "", "SE-AAA", lf_wed(10));         // nothing holds it any more
    seeLive("BAW2");

    gf_adjustParking(false);

    EXPECT_TRUE(logged("Parking adjustments: 3 to be removed, 1 to be added")) << logText();
    EXPECT_EQ(stateOf("BAW1*"), SpawnState::removingfromsim);
    EXPECT_EQ(stateOf("DLH1*"), SpawnState::active);
    EXPECT_EQ(stateOf("KLM1*"), SpawnState::removingfromsim);
    EXPECT_EQ(stateOf("KLM2*"), SpawnState::active);
    EXPECT_EQ(stateOf("AFR1*"), SpawnState::active);
    EXPECT_EQ(stateOf("SAS1*"), SpawnState::removingfromsim);
    ASSERT_EQ(g_staticStack.size(), 1u);
    EXPECT_EQ(g_staticStack[0].callsign, "BAW3");
    EXPECT_EQ(g_staticStack[0].standNumber, 3);
    EXPECT_EQ(g_keptStatics.size(), 3u);
    EXPECT_EQ(g_removeQueue.size(), 3u) << "each removal once";
    EXPECT_TRUE(g_staticRemovals.empty());
    EXPECT_TRUE(g_staticParkingBusy.load()) << "until the placement has emptied the stack";
}

TEST_F(ReparkTest, ADepartingAircraftIsShownAgainUnderItsOutboundCallsign) {
    addStand("S1", at(0, 0), 30, 135);
    g_stands[0].options = {entry("BAW", "A320", "G-DEPA", "BAW101", 3, {20, 21, 22, 23}, false, "BAW102")};
    link();
    g_dayHalfHourNow = lf_wed(23);  // 11:30, the entry's last half-hour
    scheduled(1, "BAW101", "BAW102", "G-DEPA", lf_wed(20));

    gf_adjustParking(false);

    EXPECT_TRUE(logged("Parking adjustments: 1 to be removed, 1 to be added"));
    EXPECT_EQ(stateOf("BAW101*"), SpawnState::removingfromsim);
    ASSERT_EQ(g_staticStack.size(), 1u);
    const StaticChoice& again = g_staticStack[0];
    EXPECT_EQ(again.callsign, "BAW101");
    EXPECT_EQ(again.callsign2, "BAW102");
    EXPECT_FALSE(again.stays);
    EXPECT_EQ(again.halfHoursParked, 3) << "the half-hours it stood so far";

    placeNextStatic();  // the old one is still being removed: later
    ASSERT_EQ(g_staticStack.size(), 1u);
    g_staticAcs.clear();  // the simulator reported it removed
    placeNextStatic();
    ASSERT_EQ(g_staticAcs.size(), 1u);
    EXPECT_EQ(g_staticAcs[0].callsign, "BAW102*");
    EXPECT_EQ(g_staticAcs[0].parkedSince, lf_wed(20));
    EXPECT_EQ(g_staticCreationQueue.back().callsign, "BAW102*");

    // An entry that goes on into the next half-hour (of the next day at 47) does not depart.
    g_staticAcs.clear();
    g_staticStack.clear();
    g_stands[0].options = {entry("BAW", "A320", "G-DEPA", "BAW101", 3, {46, 47}, false, "BAW102"),
                           entry("BAW", "A320", "G-DEPA", "BAW101", 4, {0}, false, "BAW102")};
    link();
    g_dayHalfHourNow = lf_wed(47);
    scheduled(1, "BAW101", "BAW102", "G-DEPA", lf_wed(46));
    gf_adjustParking(false);
    EXPECT_EQ(stateOf("BAW101*"), SpawnState::active);
    EXPECT_TRUE(g_staticStack.empty());
}

TEST_F(ReparkTest, TheSurplusOverTheBudgetGoesTheAircraftParkedLongestFirst) {
    // Budget 10: 8 kept static aircraft, 3 live parked, 2 new choices: both choices and the kept
    // static parked longest go.
    for (int i = 0; i < 8; ++i)
        g_keptStatics.push_back(KeptStatic{fmt::format("K{}*", i), "", "", "", "BAW", "A320", 0, i + 1, false});
    g_liveParkedList = {LiveParked{"L1", 0, 20, 5}, LiveParked{"L2", 0, 21, 9}, LiveParked{"L3", 0, 22, 30}};
    g_staticStack = {StaticChoice{}, StaticChoice{}};
    lf_trimToBudget(10);
    EXPECT_TRUE(g_staticStack.empty());
    EXPECT_EQ(g_keptStatics.size(), 7u);
    ASSERT_EQ(g_staticRemovals.size(), 1u);
    EXPECT_EQ(g_staticRemovals[0].callsign, "K7*");
    EXPECT_EQ(g_liveParkedList.size(), 3u);
    g_staticRemovals.clear();

    // Kept aircraft are ordered by how long they stand: on Monday at half-hour 3, one parked since
    // Sunday 40 stood longer than one parked since Monday 2 and is the first to go.
    addStand("S1", at(0, 0));
    addStand("S2", at(300, 0));
    g_stands[0].options = {entry("BAW", "A320", "G-SUNA", "BAW7", 7, {40, 41, 42, 43, 44, 45, 46, 47})};
    g_stands[1].options = {entry("BAW", "A320", "G-MONA", "BAW8", 1, {2, 3})};
    link();
    g_keptStatics.clear();
    g_liveParkedList.clear();
    g_dayHalfHourNow = gf_makeWeekSlot(3, 1);
    scheduled(1, "BAW7", "", "G-SUNA", gf_makeWeekSlot(40, 7));
    scheduled(2, "BAW8", "", "G-MONA", gf_makeWeekSlot(2, 1));
    g_maxWindowReal = 47;
    lf_reviewScheduleStatics(g_dayHalfHourNow.load());
    ASSERT_EQ(g_keptStatics.size(), 2u) << "Sunday's entry holds its aircraft across midnight";
    EXPECT_EQ(g_keptStatics[0].callsign, "BAW8*");
    lf_trimToBudget(1);
    ASSERT_EQ(g_staticRemovals.size(), 1u);
    EXPECT_EQ(g_staticRemovals[0].callsign, "BAW7*");
}

TEST_F(ReparkTest, LiveParkedAircraftOverTheBudgetGo) {
    addStand("S1", at(0, 0));
    addStand("S2", at(300, 0));
    addStand("S3", at(600, 0));
    link();
    CUSTOM_PARKING_PERCENTAGE.value = 34;  // 1 of 3
    for (int32_t stand = 1; stand <= 2; ++stand) {
        LiveAc& ac = liveOn(stand, fmt::format("DLH{}", stand), MotionState::parked);
        ac.standConfirmed = true;
        ac.parkedAtTicks = gf_steadyTicks100ns() - stand * 600000000LL;
    }
    gf_adjustParking(false);
    EXPECT_TRUE(logged("Parking adjustments: 1 more live ac than wanted"));
    EXPECT_EQ(g_liveAcs[1].spawnState, SpawnState::removingfromsim) << "the one parked longest";
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::active);
}

namespace {

class ReparkParkedTrafficTest : public ReparkTest {
protected:
    bool withServer() const override { return true; }
};

}  // namespace

TEST_F(ReparkParkedTrafficTest, SwitchingToParkedTrafficOnlyRemovesTheScheduleAircraft) {
    for (int i = 1; i <= 4; ++i)
        addStand(fmt::format("P{}", i), at(300.0 * i, 0));
    link();
    serveParked({{"400001", "EGLL_1", at(300, 0), "BAW11", "", "A320", 1},
                 {"400003", "EGLL_3", at(900, 0), "BAW33", "", "A320", 0}});
    const WeekSlot now = g_dayHalfHourNow.load();
    StaticAc& own = staticOn(1, "BAW11*", SpawnState::active, 0, now);  // its record is in the answer
    own.ptHexid = 0x400001;
    staticOn(2, "BAW22*", SpawnState::active, 0, now).ptHexid = 0x400002;  // flies now
    scheduled(4, "KLM4", "", "PH-AAD", now);
    seeLive("BAW22", 0x400002);
    RT_PARKTRAFFIC_ONLY.value = true;

    gf_adjustParking(true);

    EXPECT_TRUE(logged("ParkTraffic changes: 2 to be removed, 1 to be added")) << logText();
    EXPECT_TRUE(logged("1 new parking position from PT"));
    EXPECT_EQ(stateOf("BAW11*"), SpawnState::active) << "kept, its choice dropped";
    EXPECT_EQ(stateOf("BAW22*"), SpawnState::removingfromsim);
    EXPECT_EQ(stateOf("KLM4*"), SpawnState::removingfromsim);
    ASSERT_EQ(g_staticStack.size(), 1u);
    EXPECT_EQ(g_staticStack[0].callsign, "BAW33");
    EXPECT_EQ(session->server.requests("parked").size(), 2u) << "the changes ask once more";
}
