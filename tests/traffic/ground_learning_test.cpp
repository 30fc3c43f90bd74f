// Learning on which stand a live aircraft stood when its data began or ended near the park airport.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/manualclock.h"
#include "core/geodesy.h"
#include "core/settings.h"
#include "motionfixture.h"
#include "records/stand.h"
#include "scenery/parkairport.h"
#include "traffic/standlearning.h"
#include "traffic/tables.h"

using trafficfixture::sample;

namespace {

constexpr uint32_t kHexid = 0x3C0001;

// Learning needs the LEARN_SOFT setting and a park airport, so SetUp provides both after the base
// fixture is ready. The setting is global and outlives the test, which is why TearDown switches it
// off again.
class StandLearningTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        LEARN_SOFT.value = true;
        setParkAirport("EDDL", 51.28, 6.77, 147);
    }
    void TearDown() override {
        LEARN_SOFT.value = false;
        MotionTest::TearDown();
    }
    qlbytest::ManualClock clock;  // Thursday 1 January 2026, 00:00 UTC
};

}  // namespace

// The first case meets every condition, and each refused case breaks just one of them. The limits
// are only bracketed: 3 nm is near enough and 6 nm is not, 2000 ft is low enough in the air and
// 3000 ft is not.
TEST_F(StandLearningTest, OnlyAStandlessAircraftNearTheParkAirportIsLearned) {
    struct Case {
        const char* name;
        bool learnSoft, allowed, parkAirport;
        double nm;
        bool onGround;
        double agl;
        int32_t standId;
        bool learned;
    } cases[] = {
        {"on the ground 3 nm away", true, true, true, 3, true, 0, 0, true},
        {"LEARN_SOFT off", false, true, true, 3, true, 0, 0, false},
        {"learning not allowed for the parking file", true, false, true, 3, true, 0, 0, false},
        {"no park airport", true, true, false, 3, true, 0, 0, false},
        {"6 nm away", true, true, true, 6, true, 0, 0, false},
        {"in the air at 2000 ft", true, true, true, 3, false, 2000, 0, true},
        {"in the air at 3000 ft", true, true, true, 3, false, 3000, 0, false},
        {"with a stand", true, true, true, 3, true, 0, 4, false},
    };
    for (const Case& c : cases) {
        g_liveAcs.clear();
        // Every case uses the same hexid at the same clock time, so an entry left from an earlier
        // case would block learning as a repeat within the hour.
        g_learnedAircraft.clear();
        LEARN_SOFT.value = c.learnSoft;
        g_softLearningAllowed = c.allowed;
        if (c.parkAirport)
            setParkAirport("EDDL", 51.28, 6.77, 147);
        else
            gf_clearParkAirport();
        // The distance goes in as feet, 6076.11549 to the nautical mile, and the point lies due
        // north of the airport.
        const Lalo at = gf_destinationPoint(Lalo{51.28, 6.77}, 0, c.nm * 6076.11549);
        LiveAc& ac = mover(kHexid, "DLH1", {sample(at.lat, at.lon, 0, 0, 90, 10000)}, MotionState::taxi);
        ac.agl = c.agl;
        ac.standId = c.standId;
        ac.learnStandOfLive(c.onGround);
        // The second value is the half-hour of the day, 0 because the clock stands at midnight.
        const bool learned = g_learnedAircraft == std::vector<std::pair<uint32_t, int32_t>>{{kHexid, 0}};
        EXPECT_EQ(learned, c.learned) << c.name;
    }
}

// Times are compared in half-hour slots. Slots 10 and 12 can be as little as 30 minutes apart, so
// two slots' difference is refused; three guarantee the full hour. The third argument, when true,
// lets slot 14 through although 13 was just marked.
TEST_F(StandLearningTest, AnAircraftIsLearnedAtMostOnceAnHour) {
    auto slot = [](uint32_t halfHour) { return gf_makeWeekSlot(halfHour, 3); };
    EXPECT_TRUE(lf_markLearned(slot(10), kHexid, false));
    EXPECT_FALSE(lf_markLearned(slot(12), kHexid, false));
    // A refusal leaves the stored slot at 10. Had it moved to 12, slot 13 would be refused next.
    EXPECT_EQ(g_learnedAircraft.front().second, 10);
    EXPECT_TRUE(lf_markLearned(slot(13), kHexid, false));
    EXPECT_TRUE(lf_markLearned(slot(14), kHexid, true));
    EXPECT_TRUE(lf_markLearned(slot(47), kHexid, false));
    // From 47 to 1 is two slots when counted round the end of the day, and slot 2 makes it three.
    EXPECT_FALSE(lf_markLearned(slot(1), kHexid, false));  // across midnight, still within the hour
    EXPECT_TRUE(lf_markLearned(slot(2), kHexid, false));
    EXPECT_TRUE(lf_markLearned(slot(2), 0x3C0002, false));
    // Each aircraft keeps one entry, which is updated in place.
    EXPECT_EQ(g_learnedAircraft, (std::vector<std::pair<uint32_t, int32_t>>{{kHexid, 2}, {0x3C0002, 2}}));
}

TEST_F(StandLearningTest, RegistrationIsBookedAroundItsHalfHour) {
    StandOption option;
    option.reg = "D-AIZA";
    option.index = 1;
    option.day = 3;
    option.real = 1;
    // Bit n stands for half-hour n, so bit 47 is 23:30 to midnight. The shift needs a 64-bit
    // operand, as 47 exceeds the width of a 32-bit int.
    option.halfHours = uint64_t{1} << 47;
    EXPECT_TRUE(lf_optionBooksRegistration(option, 3, 0, "D-AIZA"));  // the half-hour before midnight counts
    EXPECT_TRUE(lf_optionBooksRegistration(option, 3, 46, "D-AIZA"));
    EXPECT_FALSE(lf_optionBooksRegistration(option, 3, 45, "D-AIZA"));
    EXPECT_FALSE(lf_optionBooksRegistration(option, 4, 0, "D-AIZA"));
    EXPECT_FALSE(lf_optionBooksRegistration(option, 3, 0, "D-AIZB"));
    option.real = 0;
    EXPECT_FALSE(lf_optionBooksRegistration(option, 3, 0, "D-AIZA"));
    // Restored so that the zero index alone causes the next refusal.
    option.real = 1;
    option.index = 0;
    EXPECT_FALSE(lf_optionBooksRegistration(option, 3, 0, "D-AIZA"));
    // Valid half-hours run from 0 to 47; 48 throws instead of wrapping round to 0.
    EXPECT_THROW(lf_optionBooksRegistration(option, 3, 48, "D-AIZA"), std::out_of_range);
}
