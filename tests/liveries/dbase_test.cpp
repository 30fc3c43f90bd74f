// The aircraft database: sections, categories, wing spans, fixes, registrations and their keys.
#include "common/datakey.h"
#include "common/workfolder.h"
#include "core/datafiles.h"
#include "core/usererror.h"
#include "liveries/dbase.h"
#include "tools/lib/encdata.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <map>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

// A database with every required section; sections given in `with` replace or add to them
// (an empty text drops the section).
std::string lf_dbase(const std::map<std::string, std::string>& with = {})
{
    // Every type here except C172 stands in exactly one category set. C172 stands in none, which
    // makes it the Light type of the tests.
    std::map<std::string, std::string> sections = {
        {"aircrafts", R"(<aircraft types="A320,B744,C172,GLF5,EC35,F16,A388"/>)"},
        {"high_performance", R"(<hpf types="F16"/>)"},
        {"heavy", R"(<hvy types="B744,A388"/>)"},
        {"large", R"(<lar types="A320"/>)"},
        {"buzjet", R"(<bzj types="GLF5"/>)"},
        {"rotorcraft", R"(<rot types="EC35"/>)"},
        {"cargo_types", R"(<cargo_type types="B744"/>)"},
        {"ICAO_airlines", R"(<ICAO codes="DLH,BAW"/><ICAO codes="GEC"/>)"},
        {"cargo_operators", R"(<ICAO codes="GEC"/>)"},
        {"simaddonsP3D", R"(<simaddonP3D arpts="LOWI,EGLC"/>)"},
    };
    // A given body replaces the whole section and is not merged with the default, so a test has to
    // repeat the default codes it still needs.
    for (const auto& [name, body] : with)
        sections[name] = body;
    // The map yields the sections sorted by name, capitals first, so ICAO_airlines leads the
    // document whatever order a test gives them in.
    std::string doc;
    for (const auto& [name, body] : sections)
        if (!body.empty())
            doc += "<" + name + ">" + body + "</" + name + ">\n";
    // Sections are top-level elements of the document, as the reader looks for them.
    return "<?xml version=\"1.0\"?>\n" + doc;
}

// The database lives in global tables, which are cleared on both sides of each test. The working
// folder is a member and so exists before SetUp runs; its log is where the tests look for skipped
// entries.
class Dbase : public ::testing::Test {
protected:
    void SetUp() override { gf_clearDbase(); }
    void TearDown() override { gf_clearDbase(); }
    // The text comes straight from the argument. The file name only stands for its source, as in
    // the message of error 60.
    void read(const std::string& xml) { gf_readDbaseText(xml, "input/dbase.xml"); }

    qlbytest::WorkFolder work;
};

}  // namespace

TEST_F(Dbase, CategoriesFollowTheSetOrder)
{
    read(lf_dbase({{"large", R"(<lar types="A320,B744"/>)"}}));
    // Light is what remains: C172 is a known type without a category, XXXX is no known type at
    // all, and both end there.
    const std::pair<const char*, AcCategory> cases[] = {
        {"B744", AcCategory::Large},  // large and heavy: Large
        {"A388", AcCategory::Heavy},     {"A320", AcCategory::Large},      {"GLF5", AcCategory::Buzjets},
        {"EC35", AcCategory::Rotorcraft}, {"F16", AcCategory::HighPerf},   {"C172", AcCategory::Light},
        {"XXXX", AcCategory::Light},     {"", AcCategory::Light},
    };
    for (auto [type, category] : cases)
        EXPECT_EQ(gf_typeCategory(type), category) << type;
    // With the empty code in the Large set, a plain look-up would answer Large. The empty type has
    // to be turned away before the sets are asked.
    g_largeTypes.insert("");
    EXPECT_EQ(gf_typeCategory(""), AcCategory::Light);  // whatever the sets hold
    EXPECT_TRUE(gf_isKnownType("A320"));
    EXPECT_FALSE(gf_isKnownType("A321"));
    EXPECT_TRUE(gf_isKnownAirline("GEC"));
    EXPECT_FALSE(gf_isKnownAirline("dlh"));  // codes are case-sensitive
    EXPECT_EQ(g_simaddonAirports, (CodeSet{"EGLC", "LOWI"}));
}

TEST_F(Dbase, ListPiecesAreTrimmedAndEmptyPiecesKept)
{
    // The list splits into " A320 ", "B738" and two empty pieces. Trimming gives A320, and the two
    // empty pieces become one entry of the set.
    read(lf_dbase({{"aircrafts", R"(<aircraft types=" A320 ,B738,,"/>)"}}));
    EXPECT_EQ(g_knownTypes, (CodeSet{"", "A320", "B738"}));
    // The empty code is in the set just compared, yet it does not count as a known type.
    EXPECT_FALSE(gf_isKnownType(""));
}

TEST_F(Dbase, RequiredSectionsWithoutCodesAreError61)
{
    // A section counts as empty when its attributes are empty or missing, when the section itself
    // is absent, or when it holds only elements of another name. The message names the expected
    // element and attribute in each case.
    const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
        {{{"aircrafts", R"(<aircraft types=""/><aircraft/>)"}},
         "61: In XML file section [aircrafts], element [aircraft], attribute [types] is empty."},
        {{{"rotorcraft", ""}}, "61: In XML file section [rotorcraft], element [rot], attribute [types] is empty."},
        {{{"ICAO_airlines", R"(<airline codes="DLH"/>)"}},
         "61: In XML file section [ICAO_airlines], element [ICAO], attribute [codes] is empty."},
        {{{"simaddonsP3D", R"(<simaddonP3D arpts=""/>)"}},
         "61: In XML file section [simaddonsP3D], element [simaddonP3D], attribute [arpts] is empty."},
    };
    for (const auto& [with, message] : cases) {
        SCOPED_TRACE(message);
        // Codes left by an earlier case could otherwise fill the section that this case leaves
        // without any.
        gf_clearDbase();
        try {
            read(lf_dbase(with));
            // Reached only when the read did not throw, so a database that is wrongly accepted
            // fails the test instead of passing unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const UserErrorException& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    try {
        // The aircrafts element is never closed, so the document is not well-formed and fails as
        // error 60 before any section is checked. Only the fixed start of the message is compared.
        read("<aircrafts><aircraft types=\"A320\"/>");
        ADD_FAILURE() << "accepted";
    } catch (const UserErrorException& e) {
        EXPECT_THAT(e.what(), HasSubstr("60: 'input/dbase.xml' not read because of "));
    }
}

TEST_F(Dbase, WingSpansAndCategoryAverages)
{
    // Spans are given in metres and kept as half spans in nautical miles: 36 m becomes 18 / 1852 =
    // 0.0097192, and 60 m becomes 30 / 1852 = 0.0161987. C999 and the empty type are not among the
    // known types, so their entries are skipped with a log line.
    read(lf_dbase({{"wingspans", R"(<wingspan type="A320" meters="36"/>
                                    <wingspan type="A320" meters="60"/>
                                    <wingspan type="C172" meters="11.0"/>
                                    <wingspan type="C999" meters="11"/>
                                    <wingspan type="" meters="11"/>
                                    <wingspan type="GLF5" meters="abc"/>
                                    <wingspan type="B744" meters="inf9.11"/>
                                    <wingspan type="A388" meters="-nan"/>)"}}));
    EXPECT_NEAR(gf_halfWingspanNm("A320"), 0.0097192, 1e-7);  // the first entry stays
    EXPECT_NEAR(g_maxHalfWingspan, 0.0161987, 1e-7);          // the duplicate still counts here
    EXPECT_NEAR(gf_halfWingspanNm("C172"), 11 * 0.5 / 1852, 1e-12);
    EXPECT_EQ(gf_halfWingspanNm("GLF5"), 0.0);
    EXPECT_EQ(gf_halfWingspanNm("B744"), 0.0);  // inf and nan are no numbers
    EXPECT_EQ(gf_halfWingspanNm("A388"), 0.0);
    // ZZZZ falls into category Light, where C172 is the only type with a span. The average is
    // therefore C172's own half span, 5.5 / 1852 or about 0.00297.
    EXPECT_NEAR(gf_halfWingspanNm("ZZZZ"), 11 * 0.5 / 1852, 1e-12);  // unknown: the Light average
    EXPECT_THAT(work.log(), HasSubstr("===> wingspan model C999 is not valid, skipped"));
    EXPECT_THAT(work.log(), HasSubstr("===> wingspan model  is not valid, skipped"));

    gf_clearDbase();
    // The wingspans section is optional. Without it the averages have no spans to divide by and
    // must stay at 0; a NaN from 0 / 0 would fail the comparison, since it equals nothing.
    read(lf_dbase());
    EXPECT_EQ(g_maxHalfWingspan, 0.0);
    for (double avg : g_categoryHalfWingspans)
        EXPECT_EQ(avg, 0.0);
}

TEST_F(Dbase, FixesCargoFlagsAndRegistrations)
{
    // The second B74F repeats a wrong code, and Q400 is not a known type, so one fix of three
    // remains. Among the records, D-ABCD comes twice with different airlines, which shows which of
    // the two is kept.
    read(lf_dbase({{"fixes", R"(<fx wro="B74F" cor="B744"/><fx wro="B74F" cor="A320"/><fx wro="X" cor="Q400"/>)"},
                   {"dbase", R"(<db reg="D-ABCD" airl="DLH" type="A320" cargo="yes"/>
                                <db reg="D-ABCE" airl="GEC" type="B744" opr="DLH" cargo="True"/>
                                <db reg="D-ABCF" airl="DLH" type="A320" cargo="1"/>
                                <db reg="D-ABCG" airl="DLH" type="A320" cargo="no"/>
                                <db reg="D-ABCH" airl="DLH" type="A320" cargo="0"/>
                                <db reg="D-ABCI" airl="DLH" type="A320"/>
                                <db reg="D-ABCD" airl="BAW" type="B744"/>
                                <db reg="N12345" airl="BAW" type="A320"/>)"}}));
    // Comparing the whole map also proves that the rejected fix for X left no entry behind.
    EXPECT_EQ(g_typeFixes, (std::unordered_map<std::string, std::string>{{"B74F", "B744"}}));
    const std::string log = work.log();
    EXPECT_THAT(log, HasSubstr("===> wrong part of fix: 'B74F', already exists, skipped"));
    EXPECT_THAT(log, HasSubstr("===> wrong fix X -> Q400, the latter is not valid"));
    EXPECT_THAT(log, HasSubstr("===> regcode D-ABCD already exists"));
    // Eight records are given; the repeated D-ABCD is not counted.
    EXPECT_THAT(log, HasSubstr("7 dbase records read"));

    // The values yes, True and 1 set the flag, while no, 0 and a missing attribute leave it off.
    for (auto [reg, cargo] : {std::pair{"D-ABCD", true}, {"D-ABCE", true}, {"D-ABCF", true}, {"D-ABCG", false},
                              {"D-ABCH", false}, {"D-ABCI", false}})
        EXPECT_EQ(g_dbaseRecords.at(reg).cargo, cargo) << reg;
    EXPECT_EQ(gf_dbaseAirline("D-ABCD"), "DLH");  // the first record stays
    EXPECT_EQ(gf_dbaseOperator("D-ABCE"), "DLH");
    // A record without an operator gives an empty text; the airline does not stand in for it.
    EXPECT_EQ(gf_dbaseOperator("D-ABCD"), "");
    EXPECT_EQ(gf_dbaseAirline("DABCE"), "GEC");  // found under D-ABCE
    // An empty registration yields a single empty key, and no record is stored under that.
    EXPECT_FALSE(gf_findDbaseRecord(""));
    EXPECT_TRUE(gf_findDbaseRecord("N12345"));
}

TEST_F(Dbase, RegistrationKeys)
{
    // The keys of DABCD put the hyphen after the second letter, then after the first, and end with
    // the text as given. The other inputs, among them one that has its hyphen already, yield only
    // themselves.
    EXPECT_THAT(gf_regcodeKeys("DABCD"), ElementsAre("DA-BCD", "D-ABCD", "DABCD"));
    EXPECT_THAT(gf_regcodeKeys("N123AB"), ElementsAre("N123AB"));
    EXPECT_THAT(gf_regcodeKeys("D-ABCD"), ElementsAre("D-ABCD"));
    EXPECT_THAT(gf_regcodeKeys("ABCD"), ElementsAre("ABCD"));
    EXPECT_THAT(gf_regcodeKeys(""), ElementsAre(""));

    // Both hyphenated forms of DABCD are present with different airlines, so the answer shows
    // which key is tried first. Once DA-BCD is erased, the look-up moves on to D-ABCD.
    g_dbaseRecords = {{"D-ABCD", {"DLH", "A320", "", false}}, {"DA-BCD", {"BAW", "A320", "", false}}};
    EXPECT_EQ(gf_dbaseAirline("DABCD"), "BAW");  // the first key present wins
    g_dbaseRecords.erase("DA-BCD");
    EXPECT_EQ(gf_dbaseAirline("DABCD"), "DLH");
    EXPECT_EQ(gf_dbaseAirline("N12345"), "");
}

TEST_F(Dbase, ShortRegistrationInAText)
{
    // D-ABCD stands both in the table and in the text searched below, so only its length of six
    // characters keeps it from being found. N1 is found as written, while n1 is not, since case
    // counts.
    g_dbaseRecords = {{"D-ABCD", {"DLH", "A320", "", false}}, {"N1", {"AAL", "B738", "", false}}};
    EXPECT_EQ(gf_dbaseRegcodeInText("American N1 house colours"), "N1");
    EXPECT_FALSE(gf_dbaseRegcodeInText("Lufthansa D-ABCD"));  // longer than 5 characters
    EXPECT_FALSE(gf_dbaseRegcodeInText("N"));
    EXPECT_FALSE(gf_dbaseRegcodeInText("n1"));
}

TEST_F(Dbase, PublishersAndThirdParties)
{
    // The first and third publisher entries are equal, so two of the three remain. The list in
    // arpts is split at the comma and trimmed at the ends, but the blank inside "LOWW 180" stays.
    read(lf_dbase({{"publishers", R"(<pub names="Fly Tampa, FlyTampa"/><pub names="Aerosoft"/>
                                     <pub names="Fly Tampa, FlyTampa"/>)"},
                   {"thirdpartiesP3D", R"(<thirdpartieP3D pub="Fly Tampa" arpts="EKCH250, LOWW 180"/>)"},
                   {"similar_types", R"(<similar types="B738,A320,B737"/><similar types="C172"/>)"}}));
    ASSERT_EQ(g_publishers.size(), 2u);  // duplicates fall away, sorted
    EXPECT_THAT(g_publishers[0], ElementsAre("Aerosoft"));
    EXPECT_THAT(g_publishers[1], ElementsAre("Fly Tampa", "FlyTampa"));
    EXPECT_THAT(work.log(), HasSubstr("   2 publishers"));
    ASSERT_EQ(g_thirdParties.size(), 1u);
    EXPECT_EQ(g_thirdParties[0].pub, "Fly Tampa");
    EXPECT_THAT(g_thirdParties[0].arpts, ElementsAre("EKCH250", "LOWW 180"));
    // Reading keeps the group of one type, although it can never offer an alternative. The types
    // within a group come out sorted, whatever their order in the file.
    ASSERT_EQ(g_similarTypeGroups.size(), 2u);
    EXPECT_THAT(g_similarTypeGroups[0], ElementsAre("A320", "B737", "B738"));
}

TEST_F(Dbase, RandomTypeListAndMissingSimilarTypes)
{
    // The draw is passed in as a function, so the test can fix its result. An empty text means
    // that there was no type to draw and gives an empty list, not a list holding an empty code.
    EXPECT_TRUE(gf_randomTypeList([] { return std::string(); }).empty());
    EXPECT_THAT(gf_randomTypeList([] { return std::string("C172"); }), ElementsAre("C172"));
    // No similar types have been built here; the look-up has to cope with empty tables.
    EXPECT_TRUE(gf_similarTypes("DLH", "A320").empty());
}

TEST_F(Dbase, ReadFromTheEncipheredFileWithoutPlaintextOnDisk)
{
    const qlbytest::KeyEnvironment env;
    // The reference points into env, which therefore has to live until the end of the test.
    const DataKey& key = env.key;
    try {
        gf_readDbase();
        ADD_FAILURE() << "read without a file";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "input/dbase.enc not available");
    }
    const std::string enc = gf_encipherBytes(key.bytes, lf_dbase());
    // Only the last three bytes are missing, yet the read has to end in an error and must not go
    // on with the part that can still be deciphered.
    qlbytest::writeFile(work / "input/dbase.enc", enc.substr(0, enc.size() - 3));
    try {
        gf_readDbase();
        ADD_FAILURE() << "read a damaged file";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "input/dbase.enc stream decrypt failed");
    }
    qlbytest::writeFile(work / "input/dbase.enc", enc);
    gf_readDbase();
    EXPECT_TRUE(gf_isKnownType("A388"));
    // The deciphered text is handed on in memory, so no readable copy may appear beside the
    // enciphered file.
    EXPECT_FALSE(fs::exists(work / "input/dbase.xml"));
}

TEST_F(Dbase, TheShippedDatabaseReads)
{
    const std::string xml = qlbytest::readFile(fs::path(QLBY_SOURCE_DIR) / "data/dbase.xml");
    // Stops here when the file is missing or empty, so that the checks below do not fail one by
    // one for the same reason.
    ASSERT_FALSE(xml.empty());
    read(xml);
    // These are lower bounds and not exact counts, so entries can be added to the database without
    // touching the test.
    EXPECT_GT(g_knownTypes.size(), 300u);
    EXPECT_GT(g_icaoAirlines.size(), 1000u);
    EXPECT_EQ(gf_typeCategory("B738"), AcCategory::Large);
    EXPECT_EQ(gf_typeCategory("A388"), AcCategory::Heavy);
    EXPECT_EQ(gf_typeCategory("C56X"), AcCategory::Buzjets);
    EXPECT_EQ(gf_typeCategory("EC35"), AcCategory::Rotorcraft);
    EXPECT_EQ(gf_typeCategory("EUFI"), AcCategory::HighPerf);
    EXPECT_EQ(gf_typeCategory("C172"), AcCategory::Light);
    // Doubling and multiplying by 1852 turns the stored half span in nautical miles back into the
    // full span in metres.
    EXPECT_NEAR(gf_halfWingspanNm("A388") * 2 * 1852, 79.75, 0.01);
    EXPECT_NEAR(g_maxHalfWingspan * 2 * 1852, 88.4, 0.01);  // An-225
    // Airlines of today, from the current list and our own, besides the long-established ones.
    for (const char* airline : {"DLH", "BAW", "AFR", "KLM", "UAE", "FDX", "EJU", "EZS", "RUK", "WUK", "WMT", "WAZ",
                                "ITY", "HOP", "EDV", "MXY", "AKJ", "MAY", "LDM", "QLK", "SJX"})
        EXPECT_TRUE(gf_isKnownAirline(airline)) << airline;
    EXPECT_TRUE(gf_isKnownType("H47"));
    EXPECT_EQ(g_typeFixes.at("CH47"), "H47");
    EXPECT_NEAR(gf_halfWingspanNm("C25B") * 2 * 1852, 16.26, 0.01);
    EXPECT_NEAR(gf_halfWingspanNm("C25A") * 2 * 1852, 15.2, 0.05);
    // The registration is given without its hyphen, so the look-up goes through the keys DA-IMA,
    // D-AIMA and DAIMA.
    EXPECT_EQ(gf_findDbaseRecord("DAIMA")->type, "A388");
    EXPECT_TRUE(gf_findDbaseRecord("D-ALFA")->cargo);
    // The reader marks skipped and repeated entries with this arrow. Its absence proves that no
    // entry of the shipped file is dropped with such a message.
    EXPECT_THAT(work.log(), Not(HasSubstr("===>")));
}
