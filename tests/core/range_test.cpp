// Applying the traffic range, the rounding tables and the simulator version.
#include "core/range.h"
#include "core/settings.h"

#include <gtest/gtest.h>

namespace {

// Sets the traffic range and reads it back from the RANGE setting and the globals in nautical
// miles and metres, then covers the rounding of free values to the offered choices and the
// simulator version. The setting is held to 2..100 while the globals keep the requested distance,
// so 150 leaves RANGE at 100 and the metres at 150 * 1852 + 10000 = 287800. The settings are
// globals, so values left by one test are still there for the next.
TEST(Range, SetRangeClampsTheSettingButNotTheRadius)
{
    gf_setRange(7);
    EXPECT_EQ(RANGE.value, 7);
    EXPECT_EQ(g_rangeNm, 7.0);
    EXPECT_EQ(g_rangeMetres, 22964);
    gf_setRange(150);
    EXPECT_EQ(RANGE.value, 100);
    EXPECT_EQ(g_rangeNm, 150.0);
    EXPECT_EQ(g_rangeMetres, 287800);
    gf_setRange(1);
    EXPECT_EQ(RANGE.value, 2);
    gf_setRange(40);
    EXPECT_EQ(g_rangeMetres, 84080);
}

TEST(Range, RoundingTables)
{
    const std::vector<std::pair<int, int>> ranges{
        {-5, 2}, {2, 2}, {3, 3}, {6, 6}, {7, 8}, {8, 8}, {9, 10}, {10, 10}, {11, 12}, {13, 14}, {15, 16}, {16, 16},
        {17, 18}, {18, 18}, {19, 20}, {22, 20}, {23, 25}, {27, 25}, {28, 30}, {33, 35}, {37, 35}, {38, 40}, {44, 40},
        {45, 50}, {56, 50}, {57, 65}, {72, 65}, {73, 80}, {89, 80}, {90, 100}, {99, 100}, {100, 100}, {500, 100}};
    for (auto [nm, want] : ranges) {
        EXPECT_EQ(gf_snapRangeNm(nm), want) << nm;
        // A rounded value must be one of the setting's choices, otherwise the drop-down would have
        // nothing to select.
        EXPECT_GE(RANGE.indexOf(gf_snapRangeNm(nm)), 0) << nm;
    }
    const std::vector<std::pair<int, int>> heights{
        {0, 2000}, {2999, 2000}, {3000, 4000}, {4999, 4000}, {5000, 6000}, {7000, 8000}, {9000, 10000}, {11000, 12000},
        {13000, 14000}, {15000, 16000}, {16999, 16000}, {17000, 18000}, {26999, 18000}, {27000, 36000}, {46999, 36000},
        {47000, 48000}, {49000, 48000}};
    for (auto [ft, want] : heights) {
        EXPECT_EQ(gf_snapHeightFt(ft), want) << ft;
        EXPECT_GE(AIRP_HEIGHT.indexOf(gf_snapHeightFt(ft)), 0) << ft;
    }
}

TEST(Range, SimulatorMajorVersion)
{
    struct Case {
        const char* path;
        int setting;
        // A version found in the folder name beats the setting; the setting decides only for paths
        // without one, such as C:\Sim.
        const char* want;
    } cases[] = {{"C:\\Prepar3D v5", 6, "5"}, {"D:\\P3D V6\\", 5, "6"}, {"C:\\v6\\v5", 6, "5"}, {"C:\\Sim", 5, "5"}, {"", 6, "6"}};
    for (const Case& c : cases) {
        SIM_INSTALL_PATH.value = std::string(c.path);
        P3D_VERSION.value = c.setting;
        EXPECT_EQ(gf_simMajorVersion(), c.want) << c.path;
    }
    SIM_INSTALL_PATH.value = std::string();
    P3D_VERSION.value = 5;
}

}  // namespace
