// The livery matcher: its six steps, depth limits, cargo fallbacks, special and failed liveries,
// random choices with a seeded generator, and the static variant.
#include "core/helpers.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/liverydata.h"
#include "liveries/liveryfixture.h"
#include "liveries/liveryindex.h"
#include "liveries/matcher.h"
#include "liveries/regcodes.h"
#include "liveries/uncreatable.h"

#include <gmock/gmock.h>

#include <fmt/format.h>
#include <set>

using namespace qlbytest;
using ::testing::ElementsAre;

namespace {

// Checks which installed livery an aircraft gets, at which of the six steps, and how the depth
// setting, cargo flag, failed titles and special liveries change the choice. The fixtures fill the
// scanned list, build the index and maps from it in the order the matcher needs and then clear the
// list, so the matches rest on the built tables. aircraft() makes the request; its two text
// callbacks keep views of the airline and type, so the strings passed in must outlive it. Live
// matches raise a step counter, which the tests compare before and after, while static matches
// leave the counters alone.
LiveryMatch aircraft(std::string_view airline, std::string_view type, std::string_view reg = {},
                        bool cargo = false)
{
    LiveryMatch ac;
    ac.airline = airline;
    ac.type = type;
    ac.registration = reg;
    ac.category = gf_typeCategory(type);
    ac.cargo = cargo;
    ac.acText = [airline, type] { return fmt::format("AC {} {}", airline, type); };
    ac.csRegAimoText = [airline, type] { return fmt::format("CS {} {}", airline, type); };
    return ac;
}

// Fixture with ten liveries, picked so that each step has a candidate and each fallback can also
// be made to fail.
class Matcher : public LiveryTest {
protected:
    void SetUp() override
    {
        LiveryTest::SetUp();
        // The values are airline, type, title, registration, priority and cargo flag. Two DLH A320
        // passenger liveries leave a random choice, and the lone cargo livery of BCS has no
        // passenger counterpart.
        g_scannedLiveries = {
            LiveryData("DLH", "A320", "DLH A320 one", "", 0, false),
            LiveryData("DLH", "A320", "DLH A320 two", "", 0, false),
            LiveryData("DLH", "A320", "DLH A320 freighter", "", 0, true),
            LiveryData("EWG", "A20N", "EWG A20N", "", 0, false),
            LiveryData("RYR", "B738", "RYR B738 FSLTL_x", "EI-DAA", 0, false),
            LiveryData("BCS", "B738", "BCS B738 cargo", "", 0, true),
            LiveryData("ZZZ", "B738", "ZZZ B738", "", 0, false),
            LiveryData("ZZZ", "B744", "ZZZ B744", "", 0, false),
            LiveryData("PVT", "C172", "Cessna private", "", 0, false),
            LiveryData("KLM", "R44", "KLM R44", "", 0, false),
        };
        // Sorted before the index is built, and the maps follow the index; install() below keeps
        // the same order.
        g_scannedLiveries.sort();
        lf_buildLiveryIndex();
        lf_buildMatchMaps();
        lf_addInlineRegcodes();
        lf_buildTypeMaps();
        g_scannedLiveries.clear();
        // Set by hand after the type maps, replacing what these lists held, so that step 6 has
        // exactly one Light and one rotorcraft type to draw from.
        g_lightTypeList = {"C172"};
        g_rotorcraftTypeList = {"R44"};
        g_airlineSimilarTypes["DLH"]["A20N"] = {"A320"};
        g_airlineSimilarTypes["DLH"]["B744"] = {"A320"};  // another category: never taken live
        g_dbaseRecords["D-AOPR"] = DbaseRecord{"EWG", "A20N", "XYZ", false};
        // The full depth; tests of the limits lower it for each case.
        MATCHING_DEPTH.value = 4;
        // A fixed seed makes the random choices the same in each run.
        g_rng.seed(12345);
    }

    // Index of the step counter raised by one live match, 0 when none was.
    int liveStep(LiveryMatch& ac)
    {
        // A copy, since the counters keep rising from match to match and just the change tells the
        // step. If element 2 has grown, the result is 3.
        auto before = g_matchStepCounts;
        gf_matchLiveLivery(ac);
        for (int i = 0; i < 6; ++i)
            if (g_matchStepCounts[i] != before[i])
                return i + 1;
        return 0;
    }
};

// The aircraft database the program ships, with a given set of installed liveries.
class ShippedFamilies : public LiveryTest {
protected:
    void install(const LiveryList& liveries)
    {
        // Clears the state of the previous call, so one test can install several sets in turn.
        resetLiveryState();
        loadShippedDbase();
        g_scannedLiveries = liveries;
        g_scannedLiveries.sort();
        lf_buildLiveryIndex();
        lf_buildMatchMaps();
        lf_buildTypeMaps();
        // Comes after the type maps, so the installed types are known when the families of similar
        // types are built.
        gf_buildSimilarTypes();
        g_scannedLiveries.clear();
    }
};

}  // namespace

TEST_F(ShippedFamilies, AnotherAirlinesTypeDoesNotCutAFleetOffItsFamily)
{
    const LiveryData ryanair("RYR", "B738", "Ryanair B738", "", 0, false);
    const LiveryData united("UAL", "B39M", "United B39M", "", 0, false);
    // The second set adds a type of another airline. It must not change the result for Ryanair,
    // which has a B738 but not the wanted B38M.
    for (const LiveryList& installed : {LiveryList{ryanair}, LiveryList{ryanair, united}}) {
        SCOPED_TRACE(installed.size() == 1 ? "Ryanair B738 only" : "and a United B39M");
        install(installed);
        MATCHING_DEPTH.value = 4;
        // Neither installed livery has a registration, so step 1 cannot answer, and step 2 has no
        // B38M of RYR.
        LiveryMatch ac = aircraft("RYR", "B38M", "EI-IFA");
        const auto before = g_matchStepCounts;
        gf_matchLiveLivery(ac);
        EXPECT_EQ(std::string(ac.title), "Ryanair B738");
        EXPECT_EQ(g_matchStepCounts[2], before[2] + 1);  // step 3: a similar type of the airline
    }
}

TEST_F(Matcher, LiveSteps)
{
    // One row is one request at one depth. The titles form a set because a step may choose at
    // random among equal liveries. The depth is not a plain cut-off: PVT reaches step 4 at depth 2
    // and the rotorcraft reaches step 6 at depth 3, while KLM needs depth 4 for step 4 with a
    // B738. In the first row the registration outweighs airline and type, so a DLH aircraft gets
    // the RYR livery.
    struct Case {
        const char* airline;
        const char* type;
        const char* reg;
        bool cargo;
        int depth;
        std::set<std::string> titles;  // empty: no livery
        int step;
    } cases[] = {
        {"DLH", "B738", "EI-DAA", false, 1, {"RYR B738 FSLTL_x"}, 1},
        {"DLH", "A320", "D-UNKNOWN", false, 1, {}, 0},
        {"DLH", "A320", "", false, 2, {"DLH A320 one", "DLH A320 two"}, 2},
        {"DLH", "A320", "", true, 2, {"DLH A320 freighter"}, 2},
        {"EWG", "A20N", "", true, 2, {"EWG A20N"}, 2},  // cargo falls back to the pax map
        {"ABC", "A20N", "D-AOPR", false, 2, {"EWG A20N"}, 2},  // the database airline of an operated aircraft
        {"DLH", "A20N", "", false, 2, {}, 0},
        {"DLH", "A20N", "", false, 3, {"DLH A320 one", "DLH A320 two"}, 3},
        {"PVT", "B738", "", false, 2, {"ZZZ B738"}, 4},
        {"KLM", "B738", "", false, 3, {}, 0},  // Large: no fallback below step 3 at depth 3
        {"KLM", "B738", "", false, 4, {"ZZZ B738"}, 4},
        {"DLH", "B744", "", false, 3, {}, 0},  // the similar A320 is not Heavy
        {"KLM", "B744", "", false, 4, {"ZZZ B744"}, 4},
        {"", "B77W", "", false, 4, {}, 0},  // Heavy: never type-only
        {"ABC", "C172", "", false, 4, {"Cessna private"}, 5},
        {"ABC", "C172", "", true, 4, {}, 0},  // cargo: no pax fallback at steps 5 and 6
        {"ABC", "PA28", "", false, 4, {"Cessna private"}, 6},  // a random installed Light type
        {"ABC", "EC35", "", false, 3, {"KLM R44"}, 6},
        {"BCS", "B738", "", false, 2, {}, 0},  // a pax aircraft never gets a cargo livery
    };
    for (const Case& c : cases) {
        MATCHING_DEPTH.value = c.depth;
        LiveryMatch ac = aircraft(c.airline, c.type, c.reg, c.cargo);
        // Title and step are both checked, since the same livery could be reached by a different
        // step.
        int step = liveStep(ac);
        std::string where = fmt::format("{} {} {} depth {}", c.airline, c.type, c.reg, c.depth);
        if (c.titles.empty()) {
            EXPECT_TRUE(ac.title.empty()) << where << " got " << ac.title;
        } else {
            EXPECT_TRUE(c.titles.contains(std::string(ac.title))) << where << " got " << ac.title;
        }
        EXPECT_EQ(step, c.step) << where;
    }
    // The number between the equal signs is the step that gave the livery.
    EXPECT_TRUE(logHas("          AC DLH B738 =1= RYR B738 FSLTL_x"));
}

TEST_F(Matcher, FsltlFlagFailedTitlesAndCounters)
{
    LiveryMatch ac = aircraft("DLH", "B738", "EI-DAA");
    gf_matchLiveLivery(ac);
    EXPECT_TRUE(ac.fsltl);
    ac = aircraft("DLH", "A320");
    // Set beforehand to show that a match with an ordinary title clears the flag, not just that it
    // stays clear.
    ac.fsltl = true;
    gf_matchLiveLivery(ac);
    EXPECT_FALSE(ac.fsltl);
    // One match at step 1 and one at step 2. The two failed matches below must leave these numbers
    // as they are.
    EXPECT_EQ(g_matchStepCounts, (std::array<std::int32_t, 6>{1, 1, 0, 0, 0, 0}));

    // A failed registration title ends the search: no later step may give another livery.
    g_failedLiveries = {"RYR B738 FSLTL_x"};
    // ZZZ has a B738 livery of its own that step 2 would give, so an empty title shows that the
    // search really ended at step 1.
    ac = aircraft("ZZZ", "B738", "EI-DAA");
    ac.fsltl = true;
    gf_matchLiveLivery(ac);
    EXPECT_TRUE(ac.title.empty());
    // Without a new title the flag keeps its earlier value.
    EXPECT_TRUE(ac.fsltl);
    // A failed fallback title is dropped too.
    g_failedLiveries = {"ZZZ B744"};
    ac = aircraft("KLM", "B744");
    gf_matchLiveLivery(ac);
    EXPECT_TRUE(ac.title.empty());
    EXPECT_EQ(g_matchStepCounts, (std::array<std::int32_t, 6>{1, 1, 0, 0, 0, 0}));
}

TEST_F(Matcher, RandomChoiceAvoidsSpecialLiveries)
{
    const std::vector<std::string_view> candidates = {"A", "B", "C", "D"};
    LiveryMatch ac = aircraft("DLH", "A320");
    std::set<std::string> seen;
    // With 200 draws from four titles, each one turns up.
    for (int i = 0; i < 200; ++i) {
        gf_pickTitle(ac, candidates);
        seen.insert(std::string(ac.title));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"A", "B", "C", "D"}));

    // D must come out in all 200 rounds, which a few redraws alone would not give: with three of
    // four titles special, five draws would all miss in about 24 percent of the rounds.
    g_specialLiveries = {"A", "B", "C"};
    for (int i = 0; i < 200; ++i) {
        gf_pickTitle(ac, candidates);
        ASSERT_EQ(ac.title, "D");
    }
    // With nothing but special liveries left, the fifth draw is taken. A second generator with the
    // same seed repeats the numbers, and each one modulo 4 gives the index of a title.
    g_specialLiveries = {"A", "B", "C", "D"};
    std::mt19937 replay(99);
    g_rng.seed(99);
    gf_pickTitle(ac, candidates);
    std::string_view fifth;
    for (int i = 0; i < 5; ++i)
        fifth = candidates[replay() % candidates.size()];
    EXPECT_EQ(ac.title, fifth);

    // One candidate: no draw at all.
    g_rng.seed(5);
    // If the single candidate used no random number, the next value of g_rng equals the first one
    // of a fresh generator with the same seed.
    std::mt19937 untouched(5);
    gf_pickTitle(ac, {"Only"});
    EXPECT_EQ(ac.title, "Only");
    EXPECT_EQ(g_rng(), untouched());
}

TEST_F(Matcher, StaticMatches)
{
    // Here the cargo flag comes from the stand and not from the aircraft. Unlike the live match,
    // DLH B744 accepts the similar A320 of another category.
    struct Case {
        const char* airline;
        const char* type;
        bool standCargo;
        std::string title;  // empty: no livery
    } cases[] = {
        {"DLH", "A320", true, "DLH A320 freighter"},
        {"PVT", "B738", false, "ZZZ B738"},
        {"DLH", "A20N", false, "DLH A320 "},  // step 3 without a category test; either A320 livery
        {"DLH", "B744", false, "DLH A320 "},
        {"", "C172", false, "Cessna private"},
        {"KLM", "B77W", false, ""},
    };
    for (const Case& c : cases) {
        LiveryMatch ac = aircraft(c.airline, c.type);
        bool matched = gf_matchStaticLivery(ac, "A12", c.standCargo);
        EXPECT_EQ(matched, !c.title.empty()) << c.airline << " " << c.type;
        // The title is compared as a beginning, so "DLH A320 " fits more than one livery. An empty
        // expected title fits anything, which is why the return value is checked as well.
        EXPECT_TRUE(std::string(ac.title).starts_with(c.title)) << c.airline << " " << c.type << " got " << ac.title;
        // aircraft() leaves the flag false, so the match itself must have set it from the stand.
        EXPECT_EQ(ac.cargo, c.standCargo);
    }
    EXPECT_EQ(g_matchStepCounts, (std::array<std::int32_t, 6>{}));
    EXPECT_TRUE(logHas("          AC PVT B738 =4= ZZZ B738"));
    // The stand name is padded to eight characters before the colon.
    EXPECT_TRUE(logHas("A12     : CS KLM B77W no livery match ..."));

    // With logging off the failed match writes no line. B7 is a stand name not used earlier, so an
    // older line cannot be found by mistake.
    LOG.value = false;
    LiveryMatch quiet = aircraft("KLM", "B77W");
    EXPECT_FALSE(gf_matchStaticLivery(quiet, "B7", false));
    EXPECT_EQ(log().find("B7      :"), std::string::npos);
}
