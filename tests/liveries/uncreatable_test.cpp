// Liveries the simulator could not create, kept liveries, the unmatched list and the summary.
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/usererror.h"
#include "liveries/liveryfixture.h"
#include "liveries/matcher.h"
#include "liveries/uncreatable.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

using namespace qlbytest;
using ::testing::ElementsAre;

using Uncreatable = LiveryTest;

// Two failures plus the seventeen of the loop make 19. g_failedLiveries counts each failure, even
// with a repeated title, while g_failedAcTexts holds a type and airline pair once.
TEST_F(Uncreatable, TheTwentiethFailureStopsTheRun)
{
    gf_recordUncreatableLivery("DLH1", "Same title", "A320", "DLH");
    gf_recordUncreatableLivery("DLH2", "Same title", "A320", "DLH");
    for (int i = 3; i <= 19; ++i)
        gf_recordUncreatableLivery(fmt::format("X{}", i), fmt::format("Title {}", i), "B738", "RYR");
    EXPECT_EQ(g_failedLiveries.size(), 19u);
    EXPECT_THAT(g_failedAcTexts, ElementsAre("A320 DLH", "B738 RYR"));
    EXPECT_TRUE(logHas("DLH2 'Same title' could not be created by your Sim!"));
    EXPECT_EQ(log().find("Error 81"), std::string::npos);

    // Caught by hand because EXPECT_THROW cannot check the message text.
    try {
        gf_recordUncreatableLivery("X20", "Title 20", "B744", "BAW");
        FAIL() << "no exception at the twentieth failure";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "81: There are too many liveries that could not be created by P3D!, see Log.txt");
    }
    EXPECT_TRUE(logHas("===> Error 81, There are too many liveries that could not be created by P3D!"));
    EXPECT_THROW(gf_recordUncreatableLivery("X21", "Title 21", "B744", "BAW"), UserErrorException);

    // While the run stops nothing is recorded.
    gf_requestStop(ExitReason::NewSettings, 2);
    gf_recordUncreatableLivery("X22", "Title 22", "B744", "BAW");
    // 21 is the 19 from above plus X20 and X21: a failure is recorded before its exception is
    // thrown. X22 neither throws nor counts.
    EXPECT_EQ(g_failedLiveries.size(), 21u);
}

TEST_F(Uncreatable, KeptLiveriesDropFailedTitles)
{
    // Static strings outlive the test body, so whatever g_keptLiveries holds of them stays valid
    // until the fixture is torn down.
    static const std::string titleA = "Kept A";
    static const std::string titleB = "Kept B";
    g_keptLiveries[0x3C4A5B] = titleA;
    g_keptLiveries[0x3C4A5C] = titleB;
    EXPECT_EQ(gf_keptLiveryOf(0x3C4A5B), "Kept A");
    EXPECT_TRUE(gf_keptLiveryOf(0x111111).empty());
    g_failedLiveries = {"Kept B"};
    // The lookup has a side effect: when the kept title is among the failed ones it answers with
    // an empty title and erases the entry.
    EXPECT_TRUE(gf_keptLiveryOf(0x3C4A5C).empty());
    EXPECT_FALSE(g_keptLiveries.contains(0x3C4A5C));
}

TEST_F(Uncreatable, UnmatchedListAndSummary)
{
    g_unmatchedAcTexts = {"DLH A320 D-AIAB", "RYR B738 EI-DAA"};
    LOG.value = false;
    gf_logUnmatched();
    EXPECT_EQ(log().find("No match found for:"), std::string::npos);
    LOG.value = true;
    gf_logUnmatched();
    std::vector<std::string> lines = logLines();
    // The heading is located first because the lines around it are checked by position: a blank
    // line before it, the texts in order, a blank line after.
    auto at = std::find(lines.begin(), lines.end(), "No match found for:");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at - 1), "");
    EXPECT_EQ(*(at + 1), "DLH A320 D-AIAB");
    EXPECT_EQ(*(at + 2), "RYR B738 EI-DAA");
    EXPECT_EQ(*(at + 3), "");
    gf_clearUnmatched();
    EXPECT_TRUE(g_unmatchedAcTexts.empty());

    // No live match counted: no summary, even with failed liveries.
    g_failedAcTexts = {"A320 DLH"};
    gf_logMatchSummary();
    EXPECT_EQ(log().find("livery matching summary"), std::string::npos);

    // Index 0 is step 1, so the summary shows "1: 3" and "6: 2". Steps without a match are listed
    // as well, as "2: 0" shows.
    g_matchStepCounts = {3, 0, 1, 0, 0, 2};
    LOG.value = false;  // the summary does not depend on LOG
    gf_logMatchSummary();
    // Two runs of 31 stars around a text of 38 characters make 100, the width of the closing line.
    const std::string banner = std::string(31, '*') + " live traffic livery matching summary " + std::string(31, '*');
    for (const std::string& line : {banner, std::string("Matches at step: "), std::string("  1: 3"),
                                    std::string("  2: 0"), std::string("  6: 2"),
                                    std::string("Could not be created by P3D:"), std::string("  A320 DLH"),
                                    std::string(100, '*')})
        EXPECT_TRUE(logHas(line)) << line;
}
