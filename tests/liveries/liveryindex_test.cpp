// The livery indexes built from LiveriesScanned.xml: index, match maps, type maps, category
// reports and the random category types.
#include "core/folders.h"
#include "core/helpers.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/liverydata.h"
#include "liveries/liveryfixture.h"
#include "liveries/liveryindex.h"
#include "liveries/regcodes.h"
#include "liveries/uncreatable.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fmt/format.h>
#include <set>

using namespace qlbytest;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

class LiveryIndex : public LiveryTest {
protected:
    // Sends the liveries through the real writer and then empties the list, so that processing has
    // to take them from the file. An empty list would write no file at all.
    void writeScanned(std::initializer_list<LiveryData> liveries)
    {
        g_scannedLiveries = liveries;
        lf_writeLiveriesScanned();
        g_scannedLiveries.clear();
    }
    // Copies the titles into sorted strings, so a check of a type map does not depend on the order
    // in which its titles were added.
    static std::vector<std::string> sorted(const TitleViews& views)
    {
        std::vector<std::string> out(views.begin(), views.end());
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(LiveryIndex, ProcessingBuildsEveryIndexOnce)
{
    // DLH A320 b is written before DLH A320 a, so the order checked below has to come from
    // sorting. BCS has only a cargo livery, which must keep it out of the passenger map.
    writeScanned({LiveryData("DLH", "A320", "DLH A320 b", "D-AIAB", 0, false),
                  LiveryData("DLH", "A320", "DLH A320 a", "", 0, false),
                  LiveryData("DLH", "A320", "DLH A320 freighter", "", 0, true),
                  LiveryData("BCS", "B738", "BCS cargo", "", 0, true),
                  LiveryData("RYR", "B738", "RYR one", "EI-DAA", 0, false),
                  LiveryData("PVT", "C172", "Cessna", "", 0, false)});
    // Switched on beforehand, so that the test can see processing turn it off: none of the six
    // liveries is a rotorcraft.
    HELICOPTERS.value = true;
    lf_processScannedLiveries();
    EXPECT_EQ(g_mainWindow.g_liveryCount.load(), 6u);
    EXPECT_TRUE(g_liveriesProcessed);
    EXPECT_TRUE(g_scannedLiveries.empty());

    ASSERT_TRUE(g_liveryIndex.contains("DLH"));
    std::vector<std::string> dlh;
    for (const IndexedLivery& l : g_liveryIndex["DLH"]["A320"])
        dlh.push_back(l.title);
    EXPECT_THAT(dlh, ElementsAre("DLH A320 a", "DLH A320 b", "DLH A320 freighter"));
    // Slot 0 of the match and type maps holds passenger liveries, slot 1 cargo ones. The index
    // itself keeps both kinds in one list.
    EXPECT_THAT(g_matchMaps[0]["DLH"]["A320"], ElementsAre("DLH A320 a", "DLH A320 b"));
    EXPECT_THAT(g_matchMaps[1]["DLH"]["A320"], ElementsAre("DLH A320 freighter"));
    EXPECT_TRUE(g_matchMaps[1].contains("BCS"));
    EXPECT_FALSE(g_matchMaps[0].contains("BCS"));
    EXPECT_EQ(sorted(g_typeMaps[0]["B738"]), std::vector<std::string>{"RYR one"});
    EXPECT_EQ(sorted(g_typeMaps[1]["B738"]), std::vector<std::string>{"BCS cargo"});
    // Every view points into the index, which owns the only copy of a title.
    EXPECT_EQ(g_matchMaps[0]["RYR"]["B738"].front().data(), g_liveryIndex["RYR"]["B738"].front().title.data());
    // Only D-AIAB and EI-DAA are given; the liveries with an empty atcid add nothing.
    EXPECT_EQ(g_regcodeTitles.size(), 2u);

    // The passenger models are A320, B738 and C172, the cargo models A320 and B738. Large counts
    // two DLH liveries and one of RYR for passengers, and one each of DLH and BCS for cargo.
    for (const char* line :
         {"2 registration codes", "4 airlines, 3 pax aircraft models and 2 cargo aircraft models",
          "Category Light: 1 pax liverie", "  C172", "Category Buzjets: No livery found",
          "Category Large: 3 pax liveries and 2 cargo liveries", "  A320,B738", "Category Heavy: No livery found",
          "Category HighPerf: No livery found", "Category Rotorcraft: No livery found",
          "HELICOPTERS temporarily switched off because you do not have Helicopters installed"})
        EXPECT_TRUE(logHas(line)) << line;
    EXPECT_FALSE(HELICOPTERS.value);
    // The change also reaches the parameters file, not just the setting in memory.
    EXPECT_THAT(work->parameters(), ::testing::HasSubstr("name=\"HELICOPTERS\" value=\"false\""));
    EXPECT_THAT(g_lightTypeList, ElementsAre("C172"));
    EXPECT_EQ(gf_randomLightType(), "C172");
    // Without a rotorcraft the draw gives an empty text, so callers have to expect one.
    EXPECT_EQ(gf_randomRotorcraftType(), "");

    // The title look-up is exact.
    EXPECT_EQ(gf_findIndexedTitle("RYR one"), "RYR one");
    EXPECT_TRUE(gf_findIndexedTitle("ryr one").empty());
    EXPECT_TRUE(gf_airlineTypeInstalled("BCS", "B738"));
    EXPECT_FALSE(gf_airlineTypeInstalled("BCS", "A320"));

    // A second run of the process keeps the indexes.
    std::filesystem::remove(root() / g_liveriesScannedXmlPath);
    lf_processScannedLiveries();
    EXPECT_TRUE(logHas("Processing scanned liveries skipped; already done in previous start-up"));
    EXPECT_TRUE(g_liveryIndex.contains("DLH"));

    // The maps hold views into the index, so they have to be emptied along with it.
    gf_clearLiveryIndexes();
    EXPECT_TRUE(g_liveryIndex.empty() && g_matchMaps[0].empty() && g_typeMaps[1].empty() && g_regcodeTitles.empty());
}

TEST_F(LiveryIndex, TypeListLinesOfTwentyAndRandomDraws)
{
    std::vector<std::string> types;
    for (int i = 0; i < 45; ++i)
        types.push_back(fmt::format("L{:02}", i));
    // With the first flag set, the types also land in g_lightTypeList, from which
    // gf_randomLightType draws.
    lf_logTypeList(true, false, false, types);
    std::string first = "  L00";
    for (int i = 1; i < 20; ++i)
        first += fmt::format(",L{:02}", i);
    EXPECT_TRUE(logHas(first));
    // 45 types make two lines of twenty and a last one of five, which starts at L40.
    EXPECT_TRUE(logHas("  L40,L41,L42,L43,L44"));
    EXPECT_EQ(g_lightTypeList.size(), 45u);

    // A fixed seed makes the draws repeatable. With 400 draws from 45 types each is expected about
    // nine times, so more than 30 different ones is a loose bound.
    g_rng.seed(7);
    std::set<std::string> drawn;
    for (int i = 0; i < 400; ++i)
        drawn.insert(gf_randomLightType());
    EXPECT_GT(drawn.size(), 30u);
    // Checks that the draw reaches the end of the list, which an upper limit set too low would cut
    // off.
    EXPECT_TRUE(drawn.contains("L44") || drawn.contains("L43"));
}

TEST_F(LiveryIndex, MissingFileLeavesProcessingUndone)
{
    EXPECT_THROW(lf_processScannedLiveries(), std::runtime_error);
    // The flag may be set only after a successful run; otherwise the next start would skip
    // processing and work with empty indexes.
    EXPECT_FALSE(g_liveriesProcessed);
}
