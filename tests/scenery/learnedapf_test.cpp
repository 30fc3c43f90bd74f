// Learned parking files: where they lie, the settings they carry, the merge into the stand table,
// handmade and damaged files, and their part in the read of the park airport's file.
#include "common/apfbuilder.h"
#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/range.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "scenery/apfread.h"
#include "scenery/learnedapf.h"
#include "scenery/parkairport.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

// Reference point in degrees for the park airport and for the archived stand P1. The tests place
// further stands as small offsets from it; 0.001 degrees of latitude is about 111 m.
constexpr double LAT = 51.47, LON = -0.45;

// GoogleTest builds a new fixture object for each test, so the stand table, the handmade mark and
// the follow-up start fresh. The settings and the park airport are globals that outlive a test,
// which is why SetUp and TearDown put them back by hand.
class LearnedApf : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // The airport and its ICAO code are set under one lock so that they change together.
            // The inner block releases the mutex before the plain settings are touched.
            std::lock_guard lock(g_parkAirportMutex);
            g_parkAirport = Airport{"EGLL", "", LAT, LON, 0};
            g_parkAirportIcao = "EGLL";
        }
        g_apfHandmade = false;
        PARK_FAKE.value = false;
        AUTO_RANGE.value = false;
        RANGE.value = 40;
    }
    void TearDown() override
    {
        // The globals are cleared again so that tests of other fixtures in the same process don't
        // start with EGLL as park airport or with the handmade mark set.
        gf_clearParkAirport();
        g_apfHandmade = false;
    }
    // A learned file with the meta block, its airport name and the given parameters.
    static qlbytest::ApfBuilder learned(const qlbytest::XmlAttributes& parameters = {})
    {
        // Extra parameters are appended after airport_name and publisher. A caller that adds a
        // second airport_name therefore puts it behind this one, which StandsAndEntriesAreMerged
        // relies on.
        qlbytest::ApfBuilder apf;
        apf.param("airport_name", "London Heathrow").param("publisher", "ACME");
        for (const auto& [name, value] : parameters)
            apf.param(name, value);
        return apf;
    }
    // The stand table of an archived file: P1 with one real entry on Tuesday at 12 and 13.
    static std::vector<Stand> fileStands()
    {
        // The one entry the learned entries are compared with. Half-hours are a bit set, bit n for
        // half-hour n, so 0b11 shifted by 12 sets bits 12 and 13. Source 1 and real 1 differ from
        // the source 0 and real 0 expected of some learned entries, so the two origins can be told
        // apart after a merge.
        StandOption o;
        o.reg = "G-ABCD";
        o.airline = "BAW";
        o.type = "A319";
        o.day = 2;
        o.halfHours = 0b11u << 12;
        o.index = 1;
        o.source = 1;
        o.real = 1;
        // The radius is passed in metres, while the stand keeps it in nautical miles: 20 m is
        // expected back as 20.0 / 1852. P1 carries the entry, P2 has none.
        return {Stand("P1", {o}, LAT, LON, 0, 20, false, false, false), Stand("P2", {}, LAT + 0.001, LON, 0, 20, false, false, false)};
    }
    // Writes the file into the work folder and reads it back by its bare name, so the name has to
    // resolve against that folder. The table, the handmade mark and the follow-up are handed over
    // by reference and keep their state from one call to the next; a test that merges repeatedly
    // resets what it needs unchanged.
    bool merge(const qlbytest::ApfBuilder& file)
    {
        file.write(work / "learned.xml");
        return lf_readLearned("learned.xml", archived, stands, handmade, followUp);
    }

    qlbytest::WorkFolder work;
    // The airport name here is what the learned file's name is compared with for the warning about
    // differing names.
    ApfInfo archived{"London Heathrow", "ACME", 83};
    std::vector<Stand> stands = fileStands();
    bool handmade = false;
    LearnedFollowUp followUp;
};

}  // namespace

// The publisher picks the folder and the ICAO code the file name. A publisher that can't serve as
// a single folder name, such as one with a separator, a colon or a line break, ends up under
// "unknown", while an unusable ICAO code gives an empty path and so no file at all.
TEST_F(LearnedApf, ThePathFollowsThePublisher)
{
    struct Case {
        const char* icao;
        const char* publisher;
        const char* path;
    };
    // The two built-in publishers are matched with their case: "stock" has a folder of its own,
    // "Stock" is a third-party name. A space is kept, as in "Fly Tampa". An empty publisher and
    // the literal "unknown" share one folder.
    const Case cases[] = {
        {"EGLL", "stock", "airports/learned/stock/EGLL.xml"},
        {"EGLL", "simaddon", "airports/learned/simaddon/EGLL.xml"},
        {"EGLL", "ACME", "airports/learned/thirdparty/ACME/EGLL.xml"},
        {"EGLL", "Fly Tampa", "airports/learned/thirdparty/Fly Tampa/EGLL.xml"},
        {"EGLL", "Stock", "airports/learned/thirdparty/Stock/EGLL.xml"},
        {"EGLL", "unknown", "airports/learned/thirdparty/unknown/EGLL.xml"},
        {"EGLL", "", "airports/learned/thirdparty/unknown/EGLL.xml"},
        {"EGLL", "..", "airports/learned/thirdparty/unknown/EGLL.xml"},
        {"EGLL", "../../../x", "airports/learned/thirdparty/unknown/EGLL.xml"},
        {"EGLL", "a/b", "airports/learned/thirdparty/unknown/EGLL.xml"},
        {"EGLL", "a\\b", "airports/learned/thirdparty/unknown/EGLL.xml"},
        {"EGLL", "C:", "airports/learned/thirdparty/unknown/EGLL.xml"},
        {"EGLL", "line\nbreak", "airports/learned/thirdparty/unknown/EGLL.xml"},
        {"", "stock", ""},
        {"../EGLL", "stock", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.icao, c.publisher));
        // generic_string writes forward slashes on any platform, so the expected texts hold for
        // Windows paths as well.
        EXPECT_EQ(lf_learnedApfPath(c.icao, c.publisher).generic_string(), c.path);
    }
}

// One file after another is merged and the global settings are read after each. A parameter
// missing from a file can change a setting too, so the order of the merges matters for the
// expected values.
TEST_F(LearnedApf, SettingsOfTheLearnedFile)
{
    struct MaxLive {
        const char* value;
        int32_t choice;
    };
    // The rows sit on both sides of each border. From 10 to 500 the border is the middle between
    // two choices: 17 gives 10 and 18 gives 25 (middle 17.5), 299 gives 100 and 300 gives 500.
    // Below that, just 0 gives 0, as 1 already gives 10. A negative number gives 500 and a missing
    // parameter -1.
    const MaxLive buckets[] = {{"0", 0},    {"1", 10},    {"17", 10},   {"18", 25},  {"37", 25},  {"38", 50},  {"62", 50},
                               {"63", 75},  {"87", 75},   {"88", 100},  {"299", 100}, {"300", 500}, {"-5", 500}, {nullptr, -1}};
    for (const MaxLive& b : buckets) {
        SCOPED_TRACE(b.value ? b.value : "absent");
        // A new builder for each row, because parameters add up in a builder and a repeated name
        // would not replace the earlier one.
        qlbytest::ApfBuilder file = learned();
        if (b.value)
            file.param("MAX_LIVE", b.value);
        merge(file);
        EXPECT_EQ(MAX_LIVE_SEL.value.load(), b.choice);
    }
    // The log shows the choice and not the number from the file: 18 and 37 are the rows that lead
    // to 25.
    EXPECT_THAT(work.log(), HasSubstr("          MAX_LIVE                : 25"));

    struct MaxFit {
        const char* value;
        int32_t halfHours;
        float hours;
        const char* log;
    };
    // The half-hour count is limited to 0..47 and the hours follow from it as (n + 1) / 2: 7 gives
    // 4.0, 60 becomes 47 and gives 24.0, -3 becomes 0 and gives 0.5.
    const MaxFit fits[] = {{"7", 7, 4.0f, "MAX_FIT                 : 7 (max number of half hours, is 4 hrs decimal)"},
                           {"60", 47, 24.0f, "MAX_FIT                 : 47 (max number of half hours, is 24 hrs decimal)"},
                           {"-3", 0, 0.5f, "MAX_FIT                 : 0 (max number of half hours, is 0.5 hrs decimal)"}};
    for (const MaxFit& f : fits) {
        SCOPED_TRACE(f.value);
        merge(learned({{"MAX_FIT", f.value}}));
        EXPECT_EQ(MAX_FIT.value.load(), f.halfHours);
        EXPECT_FLOAT_EQ(MAX_FIT_FL.value.load(), f.hours);
        EXPECT_THAT(work.log(), HasSubstr(f.log));
    }

    // "true", "Yes" and "1" switch on; "nope" shows that an unknown word counts as off.
    for (const auto& [text, on] : std::vector<std::pair<const char*, bool>>{{"true", true}, {"false", false}, {"nope", false}, {"Yes", true}, {"1", true}}) {
        merge(learned({{"WEEK", text}}));
        EXPECT_EQ(WEEK.value.load(), on) << text;
    }

    // A value other than the default, so that the 30 below can't be a leftover.
    parking_percentage.value = 55;
    merge(learned());
    EXPECT_EQ(parking_percentage.value.load(), 30) << "absent: 30";
    // The percentage is taken as it stands, even above 100, whereas a LATERAL_RANGE of 43 comes
    // out as 40 in both the setting and the log.
    merge(learned({{"parking_percentage", "150"}, {"LATERAL_RANGE", "43"}, {"PARK_SOFT", "false"}, {"LEARN_SOFT", "false"}}));
    EXPECT_EQ(parking_percentage.value.load(), 150) << "not limited to its range";
    EXPECT_EQ(RANGE.value.load(), 40);
    EXPECT_THAT(work.log(), HasSubstr("          LATERAL_RANGE           : 40"));
    EXPECT_FALSE(PARK_SOFT.value.load());
    EXPECT_FALSE(LEARN_SOFT.value.load());
    // None of the files so far had AUTO_RANGE, so nothing has asked for an automatic range yet.
    EXPECT_FALSE(followUp.autoRangeDue);

    // AUTO_RANGE on keeps RANGE as the manual range and asks for the automatic one; off returns
    // to the manual range.
    merge(learned({{"LATERAL_RANGE", "25"}, {"AUTO_RANGE", "true"}}));
    EXPECT_TRUE(AUTO_RANGE.value.load());
    EXPECT_EQ(g_manualRange.load(), 25);
    EXPECT_TRUE(followUp.autoRangeDue);
    // Stands in for a range computed automatically. It differs from 25, so the 25 expected below
    // has to come from g_manualRange.
    RANGE.value = 10;
    // The flag is still set from the merge before and would hide whether the next one sets it.
    followUp = {};
    // The file has no LATERAL_RANGE on purpose: switching AUTO_RANGE off has to bring the manual
    // range back by itself.
    merge(learned({{"AUTO_RANGE", "false"}}));
    EXPECT_FALSE(followUp.autoRangeDue);
    EXPECT_EQ(RANGE.value.load(), 25);
    EXPECT_THAT(work.parameters(), Not(HasSubstr("\"WEEK\" value=\"true\""))) << "nothing is saved";
}

// One file holds accepted and refused stands and entries side by side. A refused one is logged or
// dropped without stopping the read, so the stands behind it are still merged and the result is
// true.
TEST_F(LearnedApf, StandsAndEntriesAreMerged)
{
    qlbytest::ApfBuilder file = learned();
    file.param("airport_name", "Heathrow");  // the first airport_name counts
    // The four entries meet P1's archived one on day 2 at 12 and 13. The first shares half-hour 12
    // and is dropped whole, with its 10 and 11. The second (14, 15) shares none and is added. The
    // third repeats 12 but is soft, the fourth has day -2; both are added. That makes four with
    // the archived entry.
    file.standAttributes({{"id", "P1"}, {"radius_change", "true"}, {"radius", "30"}})
        .opt({{"reg", "G-ABCD"}, {"airl", "BAW"}, {"type", "A319"}, {"day", "2"}, {"hh", "10,11,12"}, {"cs", "BAW1"}})
        .opt({{"reg", "G-ABCD"}, {"airl", "BAW"}, {"type", "A319"}, {"day", "2"}, {"hh", "14,15"}})
        .opt({{"reg", "G-ABCD"}, {"airl", "BAW"}, {"type", "A319"}, {"day", "2"}, {"hh", "12"}, {"soft", "true"}})
        .opt({{"reg", "G-ABCD"}, {"airl", "BAW"}, {"type", "A319"}, {"day", "-2"}, {"hh", "12"}});
    // An attribute of a known stand counts when its own _change mark is there: cargo has one and
    // is taken, the radius of 99 has none and is not.
    file.standAttributes({{"id", "P2"}, {"radius", "99"}, {"cargo_change", "true"}, {"cargo", "true"}});
    file.standAttributes({{"id", "Q9"}});
    // Of the manual stands just M2 gets into the table. M1 lies 0.00005 degrees from 0/0 and is
    // refused for its attributes, P2 is refused because the archived table already has that id,
    // and M3 because it comes without a radius.
    file.stand("M1", 0.00005, 0.00005, {{"radius", "20"}, {"manual", "true"}});
    file.stand("M2", 0, 0.0002, {{"radius", "20"}, {"manual", "true"}, {"heading", "180"}})
        .opt({{"reg", "N1"}, {"airl", "AAL"}, {"type", "B738"}, {"day", "5"}, {"hh", "3"}});
    file.stand("P2", LAT, LON, {{"radius", "20"}, {"manual", "true"}});
    file.stand("M3", LAT, LON, {{"manual", "true"}});
    EXPECT_TRUE(merge(file));

    EXPECT_FALSE(handmade);
    // P1 and P2 from the archive plus M2. Accepted manual stands are appended, so the archived
    // ones keep their places.
    ASSERT_EQ(stands.size(), 3u);
    const Stand& p1 = stands[0];
    EXPECT_DOUBLE_EQ(p1.radius, 30.0 / 1852);
    EXPECT_TRUE(p1.radiusChanged);
    ASSERT_EQ(p1.options.size(), 4u) << "an entry sharing a half-hour is dropped";
    EXPECT_EQ(p1.options[0].halfHours, 0b11u << 12) << "the dropped entry's half-hours are not added";
    EXPECT_EQ(p1.options[1].halfHours, 0b11u << 14);
    // Numbering goes on from the archived entry's 1, and the dropped entry uses up no number.
    EXPECT_EQ(p1.options[1].index, 2);
    EXPECT_EQ(p1.options[1].source, 0);
    EXPECT_EQ(p1.options[2].real, 0);
    EXPECT_EQ(p1.options[2].index, 3);
    EXPECT_EQ(p1.options[3].day, -2) << "a learned day is read signed";
    const Stand& p2 = stands[1];
    EXPECT_DOUBLE_EQ(p2.radius, 20.0 / 1852) << "a radius without radius_change is ignored";
    EXPECT_TRUE(p2.cargo);
    EXPECT_TRUE(p2.cargoChanged);
    const Stand& m2 = stands[2];
    EXPECT_EQ(m2.name, "M2");
    EXPECT_TRUE(m2.manual);
    ASSERT_EQ(m2.options.size(), 1u);
    EXPECT_EQ(m2.options[0].source, 0);

    const std::string log = work.log();
    EXPECT_THAT(log, HasSubstr("Read from learned airport file: 'learned.xml'"));
    // No warning here although "Heathrow" stands in the file, because the first name equals the
    // archived one. The renamed file further down has "Heathrow" as its first name and does bring
    // the warning.
    EXPECT_THAT(log, Not(HasSubstr("differs from archived file airport name")));
    EXPECT_THAT(log, HasSubstr("learned stand Q9 in learned.xml not found?"));
    EXPECT_THAT(log, HasSubstr("===> manually created standid M1 misses correct attributes in learned.xml"));
    EXPECT_THAT(log, HasSubstr("===> manually created standid P2 already exists in learned.xml"));
    EXPECT_THAT(log, HasSubstr("===> manually created standid M3 misses correct attributes in learned.xml"));

    qlbytest::ApfBuilder renamed;
    renamed.param("airport_name", "Heathrow");
    merge(renamed);
    EXPECT_THAT(work.log(), HasSubstr("Warning: learned file airport name: 'Heathrow' differs from archived file airport name: "
                                      "'London Heathrow'"));
}

// Three kinds of file that don't take the normal merge: a handmade one replaces the table, one
// with an incomplete meta block is refused with nothing applied, and one that isn't readable XML
// is copied aside and refused.
TEST_F(LearnedApf, HandmadeDamagedAndRefusedFiles)
{
    qlbytest::ApfBuilder handmadeFile = learned({{"handmade", "false"}});
    // The repeated H1 ends the reading of stands, so H1 and H2 stay and H3 behind it is not
    // reached. The archived table also had two stands, which is why the name is checked along with
    // the size.
    handmadeFile.stand("H1", LAT, LON, {{"radius", "20"}}).stand("H2", LAT + 0.001, LON).stand("H1", LAT, LON + 0.001).stand("H3", LAT, LON);
    merge(handmadeFile);
    EXPECT_TRUE(handmade) << "the mark's presence counts, not its value";
    ASSERT_EQ(stands.size(), 2u) << "the stands before the repeated id";
    EXPECT_EQ(stands[0].name, "H1");
    EXPECT_EQ(stands[0].options.size(), 0u);
    EXPECT_THAT(work.log(), HasSubstr("lf_readLearned: 94: Parking position H1 appears more than once?"));

    // The handmade file replaced the table, so the archived stands are put back before the next
    // file.
    stands = fileStands();
    handmade = false;
    // The file asks for a radius of 50 m and a MAX_FIT of 3. Neither may show up afterwards, since
    // the meta block is checked before settings or stands are applied.
    EXPECT_FALSE(merge(learned({{"MAX_FIT", "3"}}).dropMeta("version").standAttributes({{"id", "P1"}, {"radius_change", "true"}, {"radius", "50"}})));
    EXPECT_DOUBLE_EQ(stands[0].radius, 20.0 / 1852) << "no merge without a whole meta block";
    EXPECT_NE(MAX_FIT.value.load(), 3);

    // A copy from an earlier failure is already there, to show that the new copy overwrites it.
    qlbytest::writeFile(work / "airports/learned/stock/EGLL0.xml", "older copy");
    qlbytest::writeFile(work / "airports/learned/stock/EGLL.xml", "<meta><info name=");
    EXPECT_FALSE(lf_readLearned("airports/learned/stock/EGLL.xml", archived, stands, handmade, followUp));
    EXPECT_EQ(qlbytest::readFile(work / "airports/learned/stock/EGLL0.xml"), "<meta><info name=");
    // The damaged file is copied and not moved, so it remains in its place.
    EXPECT_EQ(qlbytest::readFile(work / "airports/learned/stock/EGLL.xml"), "<meta><info name=");
    EXPECT_THAT(work.log(), HasSubstr("airports/learned/stock/EGLL.xml found, but could not be loaded, saved as *.0.xml: "));
    EXPECT_EQ(stands.size(), 2u);
}

// Here the whole read runs: archived file, learned file, quality factor and fake traffic. The
// learned file switches PARK_FAKE on, which SetUp had switched off, so its settings have to be in
// force before fake entries are added.
TEST_F(LearnedApf, TheParkFileReadMergesItsLearnedFile)
{
    // A generated my_ORBX file of the publisher simaddon finds its learned file where the save
    // puts it, airports/learned/simaddon.
    qlbytest::ApfBuilder archivedFile;
    archivedFile.param("airport_name", "London Heathrow").param("publisher", "simaddon").param("altitude", "83");
    // Values the computation can't give for these stands, so a factor taken over from the file
    // would be noticed.
    archivedFile.param("Qf_real", "99").param("Qf_soft", "99");
    archivedFile.stand("P1", LAT, LON, {{"radius", "20"}}).stand("P2", LAT + 0.01, LON, {{"radius", "20"}, {"cargo", "true"}});
    archivedFile.write(work / "airports/my_ORBX/EGLL.xml");
    qlbytest::ApfBuilder learnedFile = learned({{"PARK_FAKE", "true"}, {"parking_percentage", "70"}});
    // P1 is named without any _change mark: the stand itself stays as archived and gains one
    // entry, Monday at half-hour 5.
    learnedFile.standAttributes({{"id", "P1"}}).opt({{"reg", "G-ABCD"}, {"airl", "BAW"}, {"type", "A319"}, {"day", "1"}, {"hh", "5"}});
    learnedFile.write(work / "airports/learned/simaddon/EGLL.xml");

    gf_clearDbase();
    // Half spans are kept in nautical miles, hence the division. No cargo type gets a span here,
    // which leaves the cargo stand P2 without a fake entry.
    g_halfWingspans["A320"] = g_halfWingspans["B738"] = 18.0 / 1852;  // the E types that fit a stand of 20 m
    std::vector<Stand> table;
    ApfInfo info;
    int64_t quality = 0;
    ApfReadFollowUp readFollowUp;
    EXPECT_EQ(gf_readApf("airports/my_ORBX/EGLL.xml", info, quality, table, readFollowUp), "");
    EXPECT_THAT(work.log(), HasSubstr("Read from learned airport file: 'airports/learned/simaddon/EGLL.xml'"));
    EXPECT_EQ(parking_percentage.value.load(), 70);
    // One stand with one real entry on one day at one half-hour beside one without entries: 32.
    EXPECT_EQ(quality, 32) << "recomputed, the file's 99 are gone";
    ASSERT_EQ(table.size(), 2u);
    ASSERT_EQ(table[0].options.size(), 2u) << "the learned entry and a fake one";
    EXPECT_TRUE(table[0].options[1].fake);
    EXPECT_EQ(table[0].options[1].callsign, "FAKE1");
    // The fake entry is numbered after the learned one, which has index 1.
    EXPECT_EQ(table[0].options[1].index, 2);
    EXPECT_THAT(table[0].options[1].type, ::testing::AnyOf("A320", "B738"));
    EXPECT_TRUE(table[1].options.empty()) << "no cargo type fits";
    EXPECT_THAT(work.log(), Not(HasSubstr("A handmade airport file overruled the archived file!")));

    qlbytest::ApfBuilder handmadeFile = learned({{"handmade", "true"}});
    handmadeFile.stand("H1", LAT, LON, {{"radius", "20"}});
    handmadeFile.write(work / "airports/learned/simaddon/EGLL.xml");
    // The table is emptied so that the second read starts like the first; H1 alone then shows that
    // the archived P1 and P2 were overruled.
    table.clear();
    EXPECT_EQ(gf_readApf("airports/my_ORBX/EGLL.xml", info, quality, table, readFollowUp), "");
    EXPECT_TRUE(g_apfHandmade);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].name, "H1");
    EXPECT_THAT(work.log(), HasSubstr("A handmade airport file overruled the archived file!"));
    EXPECT_THAT(work.log(), HasSubstr("Airport file read from 'airports/learned/simaddon/EGLL.xml' for London Heathrow"));
    gf_clearDbase();
}
