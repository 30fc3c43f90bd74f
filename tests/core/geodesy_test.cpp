// Great-circle distance, initial bearing and destination point.
#include "core/geodesy.h"

#include <gtest/gtest.h>

namespace {

constexpr double PI = 3.141592653589793;
constexpr double FEET_PER_NM = 1852.0 / 0.3048;

TEST(Geodesy, Distances)
{
    EXPECT_EQ(gf_distanceNm({50.0, 8.5}, {50.0, 8.5}), 0.0);
    EXPECT_NEAR(gf_distanceNm({10.0, 20.0}, {11.0, 20.0}), 60.0, 1e-9);
    EXPECT_NEAR(gf_distanceNm({0.0, 179.5}, {0.0, -179.5}), 60.0, 1e-9);  // across the date line
    EXPECT_NEAR(gf_distanceNm({90.0, 0.0}, {-90.0, 0.0}), 180 * 60.0, 1e-6);
    // EDDF - EGLL, about 654 km.
    EXPECT_NEAR(gf_distanceNm({50.0333, 8.5706}, {51.4775, -0.4614}), 654.0 / 1.852, 1.0);
}

TEST(Geodesy, InitialBearings)
{
    EXPECT_NEAR(gf_initialBearing({0, 0}, {0, 1}), PI / 2, 1e-12);
    EXPECT_NEAR(gf_initialBearing({0, 0}, {1, 0}), 0.0, 1e-12);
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
    Lalo same = gf_destinationPoint({47.25, 190.0}, 1.0, 0.0);
    EXPECT_NEAR(same.lat, 47.25, 1e-12);
    EXPECT_NEAR(same.lon, -170.0, 1e-9);
    const Lalo start{51.47, -0.46};
    for (double bearing : {0.3, 2.0, 4.5}) {
        Lalo p = gf_destinationPoint(start, bearing, 25000.0);
        EXPECT_NEAR(gf_distanceNm(start, p), 25000.0 / FEET_PER_NM, 1e-6);
        EXPECT_NEAR(gf_initialBearing(start, p), bearing, 1e-6);
    }
}

}  // namespace
