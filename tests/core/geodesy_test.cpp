// Great-circle distance, initial bearing and destination point.
#include "core/geodesy.h"

#include <gtest/gtest.h>

namespace {

// Checks the spherical distance, bearing and destination functions against values known from
// geometry, then against each other. Positions are latitude and longitude in degrees, bearings are
// radians, distances come back in nautical miles, but the destination function takes feet.
// FEET_PER_NM bridges the last two.
constexpr double PI = 3.141592653589793;
constexpr double FEET_PER_NM = 1852.0 / 0.3048;

TEST(Geodesy, Distances)
{
    EXPECT_EQ(gf_distanceNm({50.0, 8.5}, {50.0, 8.5}), 0.0);
    EXPECT_NEAR(gf_distanceNm({10.0, 20.0}, {11.0, 20.0}), 60.0, 1e-9);
    EXPECT_NEAR(gf_distanceNm({0.0, 179.5}, {0.0, -179.5}), 60.0, 1e-9);  // across the date line
    // Pole to pole is half the circle: 180 degrees at 60 nm each, 10800 nm.
    EXPECT_NEAR(gf_distanceNm({90.0, 0.0}, {-90.0, 0.0}), 180 * 60.0, 1e-6);
    // EDDF - EGLL, about 654 km.
    EXPECT_NEAR(gf_distanceNm({50.0333, 8.5706}, {51.4775, -0.4614}), 654.0 / 1.852, 1.0);
}

TEST(Geodesy, AntipodesAreHalfTheCircleAway)
{
    // Rounding carries the haversine term of many exact antipodes just past 1.
    const Lalo points[] = {{50.996605084177617, -31.486015696901546}, {51.4775, -0.4614}, {0.0, 0.0},
                           {-33.9425, 151.175}, {89.99, 10.0}, {12.345678, 179.999}};
    for (const Lalo& a : points) {
        // Stays within 180 degrees either way: 151.175 becomes -28.825, and 0 takes the other
        // branch to 180.
        const Lalo b{-a.lat, a.lon > 0 ? a.lon - 180 : a.lon + 180};
        EXPECT_NEAR(gf_distanceNm(a, b), 180 * 60.0, 1e-6) << a.lat << "," << a.lon;
        EXPECT_NEAR(gf_distanceNm(b, a), 180 * 60.0, 1e-6) << a.lat << "," << a.lon;
    }
}

TEST(Geodesy, InitialBearings)
{
    EXPECT_NEAR(gf_initialBearing({0, 0}, {0, 1}), PI / 2, 1e-12);
    EXPECT_NEAR(gf_initialBearing({0, 0}, {1, 0}), 0.0, 1e-12);
    // West must come back as three quarters of a turn, not as a negative quarter.
    EXPECT_NEAR(gf_initialBearing({0, 0}, {0, -1}), 3 * PI / 2, 1e-12);
    EXPECT_NEAR(gf_initialBearing({0, 0}, {-1, 0}), PI, 1e-12);
    EXPECT_NEAR(gf_initialBearing({0, 179.5}, {0, -179.5}), PI / 2, 1e-12);  // east across the date line
    for (double lon : {-1.0, -0.001, 0.001})
        EXPECT_GE(gf_initialBearing({10, 0}, {9.9, lon}), 0.0);
}

TEST(Geodesy, DestinationPoints)
{
    Lalo east = gf_destinationPoint({0, 179.5}, PI / 2, 60 * FEET_PER_NM);
    EXPECT_NEAR(east.lat, 0.0, 1e-9);
    EXPECT_NEAR(east.lon, -179.5, 1e-9);
    // Even with no distance to travel the longitude is normalised, 190 to -170.
    Lalo same = gf_destinationPoint({47.25, 190.0}, 1.0, 0.0);
    EXPECT_NEAR(same.lat, 47.25, 1e-12);
    EXPECT_NEAR(same.lon, -170.0, 1e-9);
    const Lalo start{51.47, -0.46};
    // Round trip: distance and bearing measured back to the computed point must give the inputs.
    for (double bearing : {0.3, 2.0, 4.5}) {
        Lalo p = gf_destinationPoint(start, bearing, 25000.0);
        EXPECT_NEAR(gf_distanceNm(start, p), 25000.0 / FEET_PER_NM, 1e-6);
        EXPECT_NEAR(gf_initialBearing(start, p), bearing, 1e-6);
    }
}

}  // namespace
