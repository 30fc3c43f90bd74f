// Similar types of the aircraft database against the installed liveries.
#include "common/testsupport.h"
#include "common/workfolder.h"
#include "liveries/dbase.h"
#include "liveries/liveryindex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

// The tables under test are globals, so every test starts and ends with the database and the
// livery indexes cleared. Without that, groups or liveries of one test would show up in the next.
class SimilarTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        gf_clearDbase();
        gf_clearLiveryIndexes();
    }
    void TearDown() override
    {
        gf_clearDbase();
        gf_clearLiveryIndexes();
    }
    // One installed passenger livery of airline and type.
    static void install(const std::string& airline, const std::string& type)
    {
        auto& liveries = g_liveryIndex[airline][type];
        liveries.push_back({airline + " " + type, false});
        // The type map holds views, so it takes the title from the element stored in the index,
        // which owns the characters. A view of a temporary string would dangle.
        g_typeMaps[0][type].push_back(liveries.back().title);
    }

    qlbytest::WorkFolder work;
};

}  // namespace

TEST_F(SimilarTypes, TheFirstSortedLineOfAnInstalledGroupWins)
{
    g_similarTypeGroups = {{"A", "B", "C"}, {"B", "D"}, {"E"}};
    install("DLH", "A");
    install("BAW", "D");
    gf_buildSimilarTypes();
    // B's line from the first group (B,A) sorts before its line from the second (B,D).
    EXPECT_THAT(g_installedSimilarTypes.at("B"), ElementsAre("A"));
    EXPECT_THAT(g_installedSimilarTypes.at("C"), ElementsAre("A"));
    EXPECT_FALSE(g_installedSimilarTypes.contains("A"));  // no other member installed
    EXPECT_FALSE(g_installedSimilarTypes.contains("E"));  // one-type group
    // The count is of types with an entry, here B and C, not of candidate lines, of which B alone
    // has two. D gets none, because B, the only other member of its group, is not installed.
    EXPECT_THAT(work.log(), HasSubstr("2 similar model definitions"));
}

// DLH lacks only B738 and is offered its two other types for it. BAW has only B738, so that is its
// one alternative for A320.
TEST_F(SimilarTypes, AnAirlineGetsAlternativesOnlyForTypesItLacks)
{
    g_similarTypeGroups = {{"A320", "A321", "B738"}};
    install("DLH", "A320");
    install("DLH", "A321");
    install("BAW", "B738");
    gf_buildSimilarTypes();
    const auto& dlh = g_airlineSimilarTypes.at("DLH");
    EXPECT_FALSE(dlh.contains("A320"));  // it has A320 itself
    EXPECT_THAT(dlh.at("B738"), ElementsAre("A320", "A321"));
    EXPECT_FALSE(g_airlineSimilarTypes.at("BAW").contains("B738"));
    EXPECT_THAT(g_airlineSimilarTypes.at("BAW").at("A320"), ElementsAre("B738"));

    // Two alternatives have two possible orders. With even shuffles, the chance that 50 calls show
    // only one of them is 2 in 2^50.
    std::set<std::vector<std::string>> orders;
    for (int i = 0; i < 50; ++i)
        orders.insert(gf_similarTypes("DLH", "B738"));
    EXPECT_EQ(orders.size(), 2u);  // a shuffled copy
    EXPECT_THAT(gf_similarTypes("DLH", "B738"), UnorderedElementsAre("A320", "A321"));
    // A type the airline has and an airline without liveries both give an empty list, not an
    // error.
    EXPECT_TRUE(gf_similarTypes("DLH", "A320").empty());
    EXPECT_TRUE(gf_similarTypes("AFR", "B738").empty());
}

TEST_F(SimilarTypes, ARebuildKeepsWhatWasThere)
{
    g_similarTypeGroups = {{"A320", "B738"}};
    install("DLH", "A320");
    gf_buildSimilarTypes();
    // DLH now has both types, so a build from empty tables would give it no alternatives for B738.
    // The entry checked at the end can therefore only stem from the first build.
    install("DLH", "B738");
    install("BAW", "B738");
    gf_buildSimilarTypes();
    EXPECT_THAT(g_installedSimilarTypes.at("B738"), ElementsAre("A320"));
    EXPECT_THAT(g_installedSimilarTypes.at("A320"), ElementsAre("B738"));  // added by the rebuild
    EXPECT_THAT(g_airlineSimilarTypes.at("DLH").at("B738"), ElementsAre("A320"));  // kept from the first build
}

TEST_F(SimilarTypes, EveryShippedFamilyStandsInWholeForEachOfItsTypes)
{
    gf_readDbaseText(qlbytest::readFile(std::filesystem::path(QLBY_SOURCE_DIR) / "data/dbase.xml"), "input/dbase.xml");
    // Without groups the loops below would check nothing and the test would pass.
    ASSERT_GT(g_similarTypeGroups.size(), 30u);
    // One airline holding every type makes each group fully installed, so the list of each type
    // must be the rest of its group.
    for (const auto& group : g_similarTypeGroups)
        for (const std::string& type : group)
            install("ZZZ", type);
    gf_buildSimilarTypes();
    // A type in two groups would keep only the group whose line sorts first.
    for (const auto& group : g_similarTypeGroups)
        for (const std::string& type : group) {
            // In a group of A320, B737 and B738, the others of B737 are A320 and B738. Their order
            // is not compared.
            std::vector<std::string> others;
            std::copy_if(group.begin(), group.end(), std::back_inserter(others),
                         [&](const std::string& t) { return t != type; });
            EXPECT_THAT(g_installedSimilarTypes.at(type), UnorderedElementsAreArray(others)) << type;
        }
}
