// The airport parking file: the writer in both modes, the readers of one stand and one entry,
// the half-hour lists and the quality-factor texts.
#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/geodesy.h"
#include "core/meta.h"
#include "core/settings.h"
#include "core/timetexts.h"
#include "core/version.h"
#include "liveries/dbase.h"
#include "scenery/apffile.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Multiplies metres into nautical miles, the unit in which Stand::radius is held. The Stand
// constructor takes its radius in metres instead, so only a direct assignment to the field needs
// this factor.
constexpr double NM_PER_METRE = 1.0 / 1852.0;

// Builds one schedule entry with both callsigns left empty for the caller to fill in. Bit n of
// hours stands for half hour n of the day, and real = 0 makes an entry that the learned file marks
// soft="true".
StandOption lf_option(const char* reg, const char* airline, const char* type, int day, uint64_t hours, int index, int real = 1)
{
    StandOption o;
    o.reg = reg;
    o.airline = airline;
    o.type = type;
    o.day = day;
    o.halfHours = hours;
    o.index = index;
    o.real = real;
    return o;
}

class ApfFile : public ::testing::Test {
protected:
    // The tests share global state, so it is set here to one known registration and a file that is
    // not handmade. The record's third text, CLH, is what the reader gives back as the airline of
    // D-AIBA, not the first one, DLH.
    void SetUp() override
    {
        gf_clearDbase();
        g_dbaseRecords["D-AIBA"] = DbaseRecord{"DLH", "A320", "CLH", false};
        g_apfHandmade = false;
    }
    // The record table and the handmade mark outlive the fixture and would otherwise leak into the
    // next test of the same process.
    void TearDown() override
    {
        gf_clearDbase();
        g_apfHandmade = false;
    }
    // The stands of a file text read back through lf_readParkpos.
    static std::vector<Stand> readBack(const std::string& xml)
    {
        pugi::xml_document doc;
        // This is an EXPECT because the ASSERT macros return without a value and cannot stand in a
        // function that returns a vector. After a failed parse the test is marked failed and the
        // loop runs over whatever was parsed.
        EXPECT_TRUE(doc.load_string(xml.c_str()));
        std::vector<Stand> stands;
        // Only the first parkpositions block is walked. The reader appends to stands and may leave
        // a parkpos out, so the result can be shorter than the list in the text.
        for (pugi::xml_node p : doc.child("parkpositions").children("parkpos"))
            lf_readParkpos(p, p.attribute("id").value(), 1, stands);
        return stands;
    }

    // As a member it is built before SetUp and destroyed after TearDown, anew for each test. The
    // bare file names given to the writer end up inside it, which is why the tests read them back
    // through work.
    qlbytest::WorkFolder work;
};

// Builds an airport whose five stands each lead the writer down a different path: rounding,
// helipad, manual stand, changed stand and stand with a schedule. The tests address the stands by
// position, so their order must stay.
AirportFile lf_sampleFile()
{
    AirportFile f;
    f.ICAO = "EGLL";
    f.airport_name = "London Heathrow";
    f.publisher = "unknown";
    f.BGLpath = "C:\\Scenery\\EGLL.bgl";
    f.altitude = 83;
    // The values are chosen to show the rounding: the heading 359.96 is written as 360.0 and does
    // not wrap to 0.0, the radius 30.04 becomes 30.0 and the latitude becomes 51.123457. The three
    // flags at the end are cargo, ramp and heli, in that order.
    Stand full("A1", {}, 51.123456789, -0.5, 359.96 * DEG2RAD, 30.04, false, true, false);
    // Cargo is set as well as heli. The writer then puts heli="true" in the place of the cargo
    // attribute, so the cargo flag does not survive a round trip.
    Stand heli("H1", {}, 51.2, -0.4, 0, 12, true, false, true);
    Stand manual("M1", {}, 51.3, -0.3, 90 * DEG2RAD, 40, true, false, false);
    // The manual mark makes the learned file carry this stand in full, while an unchanged stand
    // such as A1 is reduced to its id.
    manual.manual = true;
    Stand enlarged("E1", {}, 51.4, -0.2, 0, 20, false, false, false);
    // The stand starts with 20 m and is enlarged to 25 m. With the two change marks the learned
    // file holds just radius and cargo, and cargo is written even though its value is false.
    enlarged.radius = 25 * NM_PER_METRE;
    enlarged.radiusChanged = true;
    enlarged.cargoChanged = true;
    Stand plain("P1", {}, 51.5, -0.1, 0, 20, false, false, false);
    // 0b111 << 14 sets bits 14, 15 and 16, written as hh="14,15,16". Registration, airline and
    // type agree with the record made in SetUp, and the learned file then leaves out airl and
    // type.
    StandOption known = lf_option("D-AIBA", "CLH", "A320", 1, 0b111 << 14, 1);
    known.callsign = "DLH4AB";
    // With real = 0 and a registration that has no record, this entry is written with airl, type
    // and soft="true". Its two callsigns are joined as cs="A:B".
    StandOption soft = lf_option("G-ABCD", "BAW", "A319", 7, 1, 2, 0);
    soft.callsign = "A";
    soft.callsign2 = "B";
    // Index 0 marks an entry that is set aside, and the writer drops it in the learned file and in
    // the handmade one.
    StandOption setAside = lf_option("G-GONE", "BAW", "A319", 2, 1, 0);
    // Bit 47 is the last half hour of a day of 48. The shift needs a 64-bit operand, since
    // shifting a 32-bit 1 by 47 places is undefined.
    StandOption onlySecond = lf_option("", "EZY", "A320", 3, uint64_t{1} << 47, 3);
    onlySecond.callsign2 = "EZY12";
    StandOption fake = lf_option("REGFAKE1", "ZZZ", "B738", 3, 1, 4, 0);
    fake.callsign = "FAKE1";
    // The fake mark keeps the entry out of the file, even where the writer test switches PARK_FAKE
    // on.
    fake.fake = true;
    plain.options = {known, soft, setAside, onlySecond, fake};
    f.stands = {full, heli, manual, enlarged, plain};
    return f;
}

}  // namespace

TEST_F(ApfFile, TheWriterInBothModes)
{
    // The learned file stores these settings as parameters, so each gets a fixed value before the
    // expected text is compared. The parameter names mostly match the variables, but RANGE is
    // written as LATERAL_RANGE and MAX_LIVE_SEL as MAX_LIVE.
    RANGE.value = 25;
    AUTO_RANGE.value = false;
    WEEK.value = true;
    PARK_FAKE.value = true;
    PARK_SOFT.value = false;
    parking_percentage.value = 45;
    INITIAL_LOAD_ONLY.value = true;
    MAX_FIT.value = 7;
    RT_PARKTRAFFIC_ONLY.value = false;
    MAX_LIVE_SEL.value = 100;
    LEARN_SOFT.value = false;
    const std::string meta = fmt::format("<?xml version=\"1.0\"?>\n<meta>\n"
                                         "\t<info name=\"author\" value=\"QLBY_P3D\" />\n"
                                         "\t<info name=\"version\" value=\"{}\" />\n"
                                         "\t<info name=\"date\" value=\"{}\" />\n"
                                         "\t<info name=\"copyright\" value=\"{}\" />\n"
                                         "\t<info name=\"P3D\" value=\"v5/v6\" />\n"
                                         "</meta>\n",
                                         g_programVersion.toString(), gf_dateText(), META_COPYRIGHT.defaultValue);
    AirportFile file = lf_sampleFile();

    // The full mode describes the stands without their schedules: P1 has five entries and is still
    // written as a single closed element. The settings are missing too, while altitude and BGLpath
    // are present.
    ASSERT_TRUE(gf_writeApf(file, "full.xml", APF_FULL));
    EXPECT_EQ(qlbytest::readFile(work / "full.xml"),
              meta + "<parameters>\n"
                     "\t<parameter name=\"airport_name\" value=\"London Heathrow\" />\n"
                     "\t<parameter name=\"publisher\" value=\"unknown\" />\n"
                     "\t<parameter name=\"altitude\" value=\"83\" />\n"
                     "\t<parameter name=\"num_parkpos\" value=\"5\" />\n"
                     "\t<parameter name=\"BGLpath\" value=\"C:\\Scenery\\EGLL.bgl\" />\n"
                     "</parameters>\n"
                     "<parkpositions>\n"
                     "\t<parkpos id=\"A1\" latitude=\"51.123457\" longitude=\"-0.500000\" heading=\"360.0\" radius=\"30.0\" cargo=\"false\" ramp=\"true\" />\n"
                     "\t<parkpos id=\"H1\" latitude=\"51.200000\" longitude=\"-0.400000\" heading=\"0.0\" radius=\"12.0\" heli=\"true\" ramp=\"false\" />\n"
                     "\t<parkpos id=\"M1\" latitude=\"51.300000\" longitude=\"-0.300000\" heading=\"90.0\" radius=\"40.0\" cargo=\"true\" ramp=\"false\" manual=\"true\" />\n"
                     "\t<parkpos id=\"E1\" latitude=\"51.400000\" longitude=\"-0.200000\" heading=\"0.0\" radius=\"25.0\" cargo=\"false\" ramp=\"false\" />\n"
                     "\t<parkpos id=\"P1\" latitude=\"51.500000\" longitude=\"-0.100000\" heading=\"0.0\" radius=\"20.0\" cargo=\"false\" ramp=\"false\" />\n"
                     "</parkpositions>\n");
    EXPECT_THAT(work.log(), HasSubstr("'full.xml' saved"));

    file.publisher = "Unknown";  // only the exact text "unknown" writes BGLpath
    // The learned mode writes only what differs from the parking file: a bare id for A1 and H1,
    // the changed values for E1 and the schedule for P1. The altitude is left out, and num_parkpos
    // still counts all five stands.
    ASSERT_TRUE(gf_writeApf(file, "learned.xml", APF_LEARNED));
    EXPECT_EQ(qlbytest::readFile(work / "learned.xml"),
              meta + "<parameters>\n"
                     "\t<parameter name=\"airport_name\" value=\"London Heathrow\" />\n"
                     "\t<parameter name=\"publisher\" value=\"Unknown\" />\n"
                     "\t<parameter name=\"num_parkpos\" value=\"5\" />\n"
                     "\t<parameter name=\"LATERAL_RANGE\" value=\"25\" />\n"
                     "\t<parameter name=\"AUTO_RANGE\" value=\"false\" />\n"
                     "\t<parameter name=\"WEEK\" value=\"true\" />\n"
                     "\t<parameter name=\"PARK_FAKE\" value=\"true\" />\n"
                     "\t<parameter name=\"PARK_SOFT\" value=\"false\" />\n"
                     "\t<parameter name=\"parking_percentage\" value=\"45\" />\n"
                     "\t<parameter name=\"INITIAL_LOAD_ONLY\" value=\"true\" />\n"
                     "\t<parameter name=\"MAX_FIT\" value=\"7\" />\n"
                     "\t<parameter name=\"RT_PARKTRAFFIC_ONLY\" value=\"false\" />\n"
                     "\t<parameter name=\"MAX_LIVE\" value=\"100\" />\n"
                     "\t<parameter name=\"LEARN_SOFT\" value=\"false\" />\n"
                     "</parameters>\n"
                     "<parkpositions>\n"
                     "\t<parkpos id=\"A1\" />\n"
                     "\t<parkpos id=\"H1\" />\n"
                     "\t<parkpos id=\"M1\" latitude=\"51.300000\" longitude=\"-0.300000\" heading=\"90.0\" radius=\"40.0\" cargo=\"true\" ramp=\"false\" manual=\"true\" />\n"
                     "\t<parkpos id=\"E1\" radius_change=\"true\" radius=\"25.0\" cargo_change=\"true\" cargo=\"false\" />\n"
                     "\t<parkpos id=\"P1\">\n"
                     "\t\t<opt reg=\"D-AIBA\" day=\"1\" hh=\"14,15,16\" cs=\"DLH4AB\" />\n"
                     "\t\t<opt reg=\"G-ABCD\" airl=\"BAW\" type=\"A319\" soft=\"true\" day=\"7\" hh=\"0\" cs=\"A:B\" />\n"
                     "\t\t<opt reg=\"\" airl=\"EZY\" type=\"A320\" day=\"3\" hh=\"47\" />\n"
                     "\t</parkpos>\n"
                     "</parkpositions>\n");

    // A handmade file: its marks and quality factors, every stand in full with all its entries.
    g_apfHandmade = true;
    // These two values appear as parameters only now that the file is handmade; the learned text
    // above has neither of them.
    file.Qf_real = 62;
    file.Qf_soft = 30;
    ASSERT_TRUE(gf_writeApf(file, "handmade.xml", APF_LEARNED));
    const std::string handmade = qlbytest::readFile(work / "handmade.xml");
    // The expected piece runs on into the start of LATERAL_RANGE, which pins the order: the
    // handmade additions come first and the settings follow directly after the quality factors.
    EXPECT_THAT(handmade, HasSubstr("\t<parameter name=\"publisher\" value=\"Unknown\" />\n"
                                    "\t<parameter name=\"handmade\" value=\"true\" />\n"
                                    "\t<parameter name=\"altitude\" value=\"83\" />\n"
                                    "\t<parameter name=\"num_parkpos\" value=\"5\" />\n"
                                    "\t<parameter name=\"Qf_real\" value=\"62\" />\n"
                                    "\t<parameter name=\"Qf_soft\" value=\"30\" />\n"
                                    "\t<parameter name=\"LATERAL_RANGE\""));
    EXPECT_THAT(handmade, HasSubstr("<parkpos id=\"E1\" latitude=\"51.400000\" longitude=\"-0.200000\" heading=\"0.0\" radius=\"25.0\" "
                                    "cargo=\"false\" ramp=\"false\" />"));
    EXPECT_THAT(handmade, Not(HasSubstr("REGFAKE")));

    // A save that cannot replace its target (here a folder of that name) fails with an alert and
    // leaves the target as it was.
    qlbytest::writeFile(work / "taken.xml/inside", "old");
    EXPECT_FALSE(gf_writeApf(file, "taken.xml", APF_LEARNED));
    EXPECT_EQ(qlbytest::readFile(work / "taken.xml/inside"), "old");
    EXPECT_THAT(work.log(), HasSubstr("===> could not save to 'taken.xml'"));
}

TEST_F(ApfFile, StandsAndEntriesReadBack)
{
    AirportFile file = lf_sampleFile();
    g_apfHandmade = true;  // every stand in full with its entries
    ASSERT_TRUE(gf_writeApf(file, "EGLL.xml", APF_LEARNED));
    // The mark was needed only for writing. It is taken back so that the stands are read with the
    // same global state as in the other tests.
    g_apfHandmade = false;
    const std::vector<Stand> stands = readBack(qlbytest::readFile(work / "EGLL.xml"));
    ASSERT_EQ(stands.size(), 5u);
    const Stand& a1 = stands[0];
    // The file holds the rounded 360.0, and the reader keeps it as a full circle instead of
    // folding it to 0. The sample's 359.96 is lost.
    EXPECT_NEAR(a1.heading * RAD2DEG, 360.0, 1e-9);
    EXPECT_NEAR(a1.radius * 1852, 30.0, 1e-9);
    EXPECT_NEAR(a1.latitude, 51.123457, 1e-12);
    EXPECT_TRUE(a1.ramp);
    // The reader of one stand assigns no number. Numbers come later from gf_numberAndLinkStands,
    // once the whole table is known.
    EXPECT_EQ(a1.number, 0);
    EXPECT_TRUE(stands[1].heli);
    // The sample had cargo set here, but the file has only the heli attribute for this stand, and
    // a missing cargo attribute reads as false.
    EXPECT_FALSE(stands[1].cargo);
    EXPECT_TRUE(stands[2].cargo);
    EXPECT_FALSE(stands[2].manual) << "the manual mark is the learned reader's";

    const std::vector<StandOption>& read = stands[4].options;
    ASSERT_EQ(read.size(), 3u) << "no entry set aside, no fake entry";
    EXPECT_EQ(read[0].airline, "CLH") << "the database's operator";
    EXPECT_EQ(read[0].type, "A320");
    EXPECT_EQ(read[0].halfHours, 0b111u << 14);
    // The file carries no index, so the reader counts the entries it has read, starting at 1. It
    // must not give 0, which would mark an entry as set aside.
    EXPECT_EQ(read[0].index, 1);
    EXPECT_EQ(read[0].source, 1);
    EXPECT_EQ(read[0].real, 1);
    EXPECT_EQ(read[1].callsign, "A");
    EXPECT_EQ(read[1].callsign2, "B");
    EXPECT_EQ(read[1].real, 0);
    EXPECT_EQ(read[1].day, 7);
    EXPECT_EQ(read[2].callsign, "") << "an empty callsign writes no cs, also with a second callsign";
    EXPECT_EQ(read[2].callsign2, "");
    EXPECT_EQ(read[2].index, 3);

    // Z is dropped because latitude and longitude are both 0, while Y with only one zero is kept.
    // N and X have a value that is not finite, which leaves Y and W.
    const std::vector<Stand> odd = readBack(R"(<parkpositions>
        <parkpos id="Z" latitude="0" longitude="0" radius="20"/>
        <parkpos id="Y" latitude="0" longitude="0.5"/>
        <parkpos id="N" latitude="nan" longitude="1"/>
        <parkpos id="X" latitude="1" longitude="1" radius="inf"/>
        <parkpos id="W" latitude="1" longitude="2">
          <opt reg="D-AIBA" airl="XXX" type="B744" cs="A:B:C" day="-3"/>
          <opt reg="" airl="BAW" type="A319" day="4000000000" hh="1,,2"/>
        </parkpos>
      </parkpositions>)");
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[0].name, "Y");
    EXPECT_EQ(odd[0].radius, 0);
    const std::vector<StandOption>& w = odd[1].options;
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].airline, "CLH") << "a known registration overrides airl and type";
    EXPECT_EQ(w[0].type, "A320");
    EXPECT_EQ(w[0].callsign, "A");
    // The text is split at the first colon only, so "A:B:C" gives "A" and "B:C".
    EXPECT_EQ(w[0].callsign2, "B:C");
    EXPECT_EQ(w[0].day, 0) << "read as unsigned";
    EXPECT_EQ(w[1].airline, "BAW");
    // 4000000000 fits an unsigned 32-bit number but not the signed day field, so it is capped at
    // 2147483647 and does not turn negative.
    EXPECT_EQ(w[1].day, 2147483647);
    // The empty part between the two commas is skipped and the hours around it count: bits 1 and 2
    // give 0b110.
    EXPECT_EQ(w[1].halfHours, 0b110u);
    EXPECT_THAT(work.log(), HasSubstr("===> parking position N skipped: a position, heading or radius is no number"));
    EXPECT_THAT(work.log(), HasSubstr("===> parking position X skipped"));
}

TEST_F(ApfFile, ASchedulePastItsBoundIsCut)
{
    std::string xml = "<parkpositions><parkpos id=\"BIG\" latitude=\"1\" longitude=\"1\">";
    // Five entries beyond the bound show that the surplus is dropped with a single alert, not one
    // for each entry.
    for (std::size_t i = 0; i < MAX_STAND_OPTIONS + 5; ++i)
        xml += "<opt reg=\"R\" day=\"1\" hh=\"1\"/>";
    xml += "</parkpos></parkpositions>";
    const std::vector<Stand> stands = readBack(xml);
    ASSERT_EQ(stands.size(), 1u);
    EXPECT_EQ(stands[0].options.size(), MAX_STAND_OPTIONS);
    EXPECT_EQ(qlbytest::countOf(work.log(), "parking position BIG: more than 1024 schedule entries, the rest is skipped"), 1);
}

TEST_F(ApfFile, HalfHourLists)
{
    struct Case {
        const char* text;
        uint64_t set;
        int alerts;
    };
    // A wholly empty text is an empty list without an alert, but an empty part alerts, so "1,2,"
    // gives one. Digits followed by other characters count up to the first of those, as in "7a",
    // whereas a leading space is refused. A bad part costs only itself: "3,,5" keeps 3 and 5.
    const Case cases[] = {
        {"", 0, 0},
        {"14,15,16", 0b111u << 14, 0},
        {"3,,5", (1u << 3) | (1u << 5), 1},
        {"47", uint64_t{1} << 47, 0},
        {"48", 0, 1},
        {"-1", 0, 1},
        {"-0", 1, 0},
        {"7a", 1u << 7, 0},
        {"1,2,", 0b110, 1},
        {" 4", 0, 1},
        {"99999999999999999999", 0, 1},
        {"x", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The log grows over the whole loop, so the alerts of one case are the difference between
        // the counts before and after it.
        const int before = qlbytest::countOf(work.log(), "invalid hour");
        EXPECT_EQ(gf_hours2bitset(c.text), c.set);
        EXPECT_EQ(qlbytest::countOf(work.log(), "invalid hour") - before, c.alerts);
    }
    EXPECT_THAT(work.log(), HasSubstr("===> gf_hours2bitset invalid hour '' in 3,,5"));
    EXPECT_EQ(gf_bitset2hours(0), "");
    EXPECT_EQ(gf_bitset2hours((uint64_t{1} << 47) | 0b1001), "0,3,47");
    EXPECT_EQ(gf_bitset2hours(~uint64_t{0}), gf_bitset2hours((uint64_t{1} << 48) - 1)) << "bits above 47 are no hours";
}

TEST_F(ApfFile, QualityFactorTexts)
{
    struct Case {
        int32_t real, soft;
        const char* text;
    };
    // The pairs 44/-1 and 45/0 sit on either side of a switch: from 45 the real factor is shown
    // alone, below it both are shown. Single digits are padded to two places, and -1 in both
    // halves gives two blanks.
    const Case cases[] = {
        {50, 10, "50"}, {7, 3, " 7/ 3"}, {-1, -1, "  "}, {-1, 20, "-1/20"}, {44, -1, "44/-1"}, {45, 0, "45"}, {0, 100, " 0/100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int64_t packed = gf_packQualityFactor(c.real, c.soft);
        EXPECT_EQ(gf_qualityFactorReal(packed), c.real);
        EXPECT_EQ(gf_qualityFactorSoft(packed), c.soft);
        EXPECT_EQ(lf_qualityFactorText(packed), c.text);
    }
    // The soft factor is the upper half and the real one the lower: 20 is 0x14 and -1 is
    // 0xFFFFFFFF. Widening the -1 with its sign would fill the upper half with ones and wipe out
    // the 20.
    EXPECT_EQ(gf_packQualityFactor(-1, 20), int64_t{0x00000014FFFFFFFF}) << "the halves are not sign-extended";
    EXPECT_EQ(gf_packQualityFactor(-1, -1), -1);
}

TEST_F(ApfFile, ParameterGetters)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<meta/><parameters>
        <parameter name="a" value="yes"/><parameter name="a" value="no"/>
        <parameter name="n" value="-7x"/><parameter name="big" value="99999999999"/><parameter name="small" value="-99999999999"/>
        <parameter name="bare"/></parameters><parameters><parameter name="later" value="T"/></parameters>)"));
    EXPECT_EQ(lf_apfBoolParameter(doc, "a"), true) << "the first match";
    EXPECT_EQ(lf_apfBoolParameter(doc, "later"), true) << "a second parameters block is searched too";
    // A parameter without a value still exists and reads as false, 0 or an empty text. Only an
    // absent parameter gives nullopt, so a caller can tell the two apart.
    EXPECT_EQ(lf_apfBoolParameter(doc, "bare"), false);
    EXPECT_EQ(lf_apfBoolParameter(doc, "missing"), std::nullopt);
    // The number is read up to the first character that is not a digit, so "-7x" gives -7.
    EXPECT_EQ(lf_apfIntParameter(doc, "n"), -7);
    EXPECT_EQ(lf_apfIntParameter(doc, "big"), 2147483647);
    // Values out of range are capped at the limits of a 32-bit int. The lower limit is written as
    // a subtraction because 2147483648 itself does not fit in an int.
    EXPECT_EQ(lf_apfIntParameter(doc, "small"), -2147483647 - 1);
    EXPECT_EQ(lf_apfIntParameter(doc, "bare"), 0);
    EXPECT_EQ(lf_apfStringParameter(doc, "bare"), "");
    EXPECT_EQ(lf_apfStringParameter(doc, "nothing"), std::nullopt);
}
