// The automatic traffic range from the user aircraft's situation.
#include "core/range.h"
#include "core/settings.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/autorange.h"

#include <gtest/gtest.h>

namespace {

// Checks which traffic range gf_autoRange picks for a given situation of the user aircraft. A
// Situation puts the ground flag, the user aircraft snapshot and the park airport list into the
// globals that gf_autoRange works from, and its destructor puts blank values back, so one table
// row leaves nothing behind for the next.
struct Situation {
    Situation(bool onGround, double altitude, std::vector<double> parkAirportNm)
    {
        g_userOnGround = onGround;
        UserAcData user{};
        user.latitude = 50.0;
        user.longitude = 8.0;
        user.altitude = altitude;
        gf_setUserAcSnapshot(user);
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirports.clear();
        // One degree of latitude is 60 nm, so 10.4 nm puts the airport at 50 + 10.4 / 60 = 50.1733
        // degrees, due north of the user.
        for (double nm : parkAirportNm)
            g_parkAirports.push_back(ParkAirport{"EDDF", "", 50.0 + nm / 60.0, 8.0, nm});
    }
    ~Situation()
    {
        g_userOnGround = false;
        gf_setUserAcSnapshot(UserAcData{});
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirports.clear();
    }
};

TEST(AutoRange, FollowsHeightGroundAndTheNearestParkAirport)
{
    struct Case {
        const char* name;
        bool onGround;
        double altitude;
        std::vector<double> parks;
        int range;
    } cases[] = {
        {"on the ground", true, 40000, {100}, 10},
        {"above AR_ABOVE_HEIGHT", false, 48001, {}, 100},
        {"between the heights", false, 30000, {3}, 40},
        {"10.4 nm from the park airport", false, 5000, {10.4}, 14},
        {"6.9 nm", false, 5000, {6.9}, 10},
        {"37 nm", false, 5000, {37}, 40},
        {"only the first park airport counts", false, 5000, {20, 2}, 25},
        {"no park airport", false, 5000, {}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects 65, so a gf_autoRange that left the range alone would fail each of them.
        gf_setRange(65);
        Situation s(c.onGround, c.altitude, c.parks);
        gf_autoRange();
        EXPECT_EQ(RANGE.value, c.range);
        EXPECT_EQ(g_rangeNm, c.range);
    }
    // The range is global and the Situation destructor doesn't touch it, so it is set to a fixed
    // value for whatever runs next.
    gf_setRange(40);
}

}  // namespace
