// The aircraft.cfg reader: line tests, section numbers, types, sections and their report entries.
#include "liveries/cfgreader.h"
#include "liveries/dbase.h"
#include "liveries/liveryfixture.h"
#include "liveries/regcodes.h"

#include <gmock/gmock.h>

#include <chrono>
#include <fmt/format.h>
#include <map>

using namespace qlbytest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// Copies the report list in its own iteration order, so tests using ElementsAre also check the
// order of the entries, while UnorderedElementsAre leaves it open.
std::vector<std::string> items(const ScanReportList& list)
{
    return {list.items.begin(), list.items.end()};
}

// Splits at newline only, so a carriage return stays in its line and blank lines are kept. For
// example, "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(std::string_view text)
{
    std::vector<std::string> out;
    size_t start = 0;
    // After a final newline start equals text.size(); the search then finds nothing and the inner
    // check stops an extra empty line from being added. Empty text takes the same way out and
    // gives an empty vector.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            if (start < text.size())
                out.emplace_back(text.substr(start));
            break;
        }
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> titles(const LiveryList& liveries)
{
    std::vector<std::string> out;
    for (const LiveryData& l : liveries)
        out.push_back(l.title);
    return out;
}

}  // namespace

// The table fixes what counts as a key: case and surrounding blanks are ignored, the whole key
// must match, and the value runs from the first equals sign, so TITLE=a=b gives a=b. A carriage
// return is trimmed at the end of a line but spoils the match inside the value.
TEST(CfgLineTests, KeyValueForms)
{
    struct Case {
        std::string line;
        std::string key;
        std::string value;  // empty: no match
    } cases[] = {
        {"title=Airbus A320 Lufthansa", "title", "Airbus A320 Lufthansa"},
        {"  Title =  My Plane \t\r", "title", "My Plane"},
        {"TITLE=a=b", "title", "a=b"},
        {"ui_title=Not a title", "title", ""},
        {"title=", "title", ""},
        {"title =   ", "title", ""},
        {"titles=x", "title", ""},
        {"atc_id_color=0xffffffff", "atc_id", ""},
        {"atc_id = D-ABCD ", "atc_id", "D-ABCD"},
        {"//atc_id=D-ABCD", "atc_id", ""},
        {"title=two\rlines", "title", ""},
        {"atc_parking_types=GATE,RAMP", "atc_parking_types", "GATE,RAMP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lf_keyValue(c.line, c.key), c.value) << c.line;

    // The preset text shows that a failed match leaves the output argument untouched; an empty
    // string here could not tell the two apart.
    std::string value = "kept";
    EXPECT_FALSE(lf_matchTitle("title=", value));
    EXPECT_EQ(value, "kept");
    // The operands run from left to right: the empty model must fail first, then the second call
    // writes x, which the next line checks.
    EXPECT_TRUE(lf_matchModel("model=", value) == false && lf_matchModel("model=x", value));
    EXPECT_EQ(value, "x");
    // True is expected for the commented-out key, not for a plain atc_id line with blanks around
    // the equals sign.
    EXPECT_TRUE(lf_hasAtcIdKey("//atc_id=X"));
    EXPECT_FALSE(lf_hasAtcIdKey("atc_id = X"));
}

TEST(CfgLineTests, HugeAndBinaryLinesStayLinear)
{
    // A line of several megabytes, as in a binary file renamed aircraft.cfg, must not recurse.
    std::string huge = "title=" + std::string(4'000'000, 'a') + " ";
    // Since 251 is prime, i * 131 % 251 runs through all values 0 to 250 and repeats, giving the
    // same binary data on each run. The byte after '[' (91) is 222 and not 'f', so the data has no
    // "[fltsim." and the section number expected below is empty.
    std::string binary(4'000'000, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 131 % 251);
    auto start = std::chrono::steady_clock::now();
    // Exactly the 4,000,000 letters remain, because the blank at the end of the line is trimmed.
    EXPECT_EQ(lf_keyValue(huge, "title").size(), 4'000'000u);
    EXPECT_EQ(lf_fltSimNumber(binary), binary.find("[fltsim.") == std::string::npos ? "" : "10000");
    EXPECT_EQ(lf_keyValue(binary, "model"), "");
    // The limit covers all the calls since start together. Work that grew with the square of the
    // line length would need about 16 trillion steps and miss it by far.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The number comes back as text without a range check, so even 2147483648 passes through. A
// damaged header gives "10000" when written all in lower or all in upper case, but mixed case
// [FltSim.x] gives nothing. A line starting with // is skipped only if no blanks come before the
// slashes.
TEST(CfgLineTests, SectionNumbers)
{
    struct Case {
        std::string line;
        std::string number;
    } cases[] = {
        {"[fltsim.0]", "0"},
        {"  [FltSim.3]  ", "3"},
        {"[fltsim.3] // old livery", "10000"},
        {"   // [fltsim.3]", "10000"},
        {"//[fltsim.3]", ""},
        {"[FLTSIM.x]", "10000"},
        {"[FltSim.x]", ""},
        {"[fltsim.]", "10000"},
        {"[General]", ""},
        {"[fltsim.2147483648]", "2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lf_fltSimNumber(c.line), c.number) << c.line;
}

class CfgReader : public LiveryTest {
protected:
    // Joined with a backslash by hand because the expected report entries contain the path in
    // exactly this form.
    std::string folderText(std::string_view name) const { return root().string() + "\\" + std::string(name); }
    std::string cfgText(std::string_view name) const { return folderText(name) + "\\aircraft.cfg"; }

    // Writes the folder, then reads its aircraft.cfg like a scan task (type given).
    LiveryList readFolder(std::string_view name, std::string_view text, std::string_view type,
                          std::initializer_list<std::string_view> entries = {"model.m", "texture.t", "plane.air"})
    {
        // The files must exist before the sections are read, since a section whose model or
        // texture path is missing is rejected.
        writeAircraft(root() / std::string(name), text, entries);
        return lf_splitFltSimSections(3, lines(text), std::string(type), cfgText(name), folderText(name));
    }
};

TEST_F(CfgReader, SectionNumberChecks)
{
    // A file without any fltsim section still passes the check; it is only noted in its own list.
    EXPECT_TRUE(lf_checkFltSimNumbers(lines("[General]\natc_model=B738\n"), "a.cfg"));
    EXPECT_THAT(items(g_noFltsimFiles), ElementsAre("a.cfg"));

    // The header followed by // x reads as 10000, which is still within the limit, so b.cfg
    // passes. In c.cfg one number above it, 20001, is enough to fail the whole file.
    EXPECT_TRUE(lf_checkFltSimNumbers(lines("[fltsim.0]\n[fltsim.2] // x\n[fltsim.10000]\n"), "b.cfg"));
    EXPECT_FALSE(lf_checkFltSimNumbers(lines("[fltsim.0]\n[fltsim.20001]\n"), "c.cfg"));
    EXPECT_THAT(items(g_invalidCfgFiles),
                ElementsAre("c.cfg contains a [fltsim.x] section with a number < 0 or > 10000"));

    // 2147483648 is one more than a signed 32-bit integer can hold. The file fails with a log line
    // only, so the report list still has just the c.cfg entry.
    EXPECT_FALSE(lf_checkFltSimNumbers(lines("[fltsim.2147483648]\n"), "d.cfg"));
    EXPECT_TRUE(logHas("===> fltsim num [fltsim.2147483648] incorrect"));
    EXPECT_EQ(g_invalidCfgFiles.size(), 1u);
}

TEST_F(CfgReader, AtcModelAndIvaoFolderTypes)
{
    // The key is found below [General] and also, in the next check, without any header. B737F is
    // replaced by B738 and reported as a fix, while an unknown type gives an empty result and a
    // commented-out key counts as missing.
    EXPECT_EQ(lf_readAtcModel("x.cfg", lines("[fltsim.0]\n[General]\natc_model = B738\n")), "B738");
    EXPECT_EQ(lf_readAtcModel("f.cfg", lines("atc_model=B737F")), "B738");
    EXPECT_EQ(lf_readAtcModel("u.cfg", lines("atc_model=XX99")), "");
    EXPECT_EQ(lf_readAtcModel("m.cfg", lines("//atc_model=B738")), "");
    EXPECT_THAT(items(g_typeFixLines), ElementsAre("Model fix: B737F found in f.cfg changed into B738"));
    EXPECT_THAT(items(g_invalidAircraftCodes), ElementsAre("XX99             in u.cfg"));
    EXPECT_THAT(items(g_invalidCfgFiles), ElementsAre("Line atc_model= is missing in [General] section of m.cfg"));
    // Removes the XX99 entry so that the exact list at the end of this test holds only what the
    // path cases add.
    g_invalidAircraftCodes.clear();

    struct Case {
        std::string path;
        std::string type;
    } cases[] = {
        {"C:\\AI\\IVAO_MTL\\IVAO_B738w\\aircraft.cfg", "B738"},
        {"C:\\AI\\ivao_mtl\\IVAO_GLID_KA6\\Aircraft.CFG", ""},  // GLID is not a known type here
        {"C:\\AI\\IVAO_MTL\\IVAO_B744F\\aircraft.cfg", "B744"},
        {"C:\\AI\\IVAO_MTL\\IVAO_B737F\\aircraft.cfg", "B738"},
        {"C:\\AI\\ivao_x-csl\\IVAO_B738\\aircraft.cfg", ""},
        {"C:\\AI\\IVAO_MTL\\IVAO_B7-38\\aircraft.cfg", ""},
        {"C:\\AI\\IVAO_MTL\\IVAO_B738\\sim.cfg", ""},
    };
    // A type is taken only from an aircraft.cfg below IVAO_MTL, in any letter case. Two kinds of
    // failure are told apart in the list: an unknown type such as GLID is named with its path,
    // while a path that does not fit the pattern is entered alone after two blanks.
    for (const Case& c : cases)
        EXPECT_EQ(lf_ivaoModelFromPath(c.path), c.type) << c.path;
    EXPECT_THAT(items(g_invalidAircraftCodes),
                ElementsAre("GLID             in C:\\AI\\ivao_mtl\\IVAO_GLID_KA6\\Aircraft.CFG",
                            "  C:\\AI\\ivao_x-csl\\IVAO_B738\\aircraft.cfg", "  C:\\AI\\IVAO_MTL\\IVAO_B7-38\\aircraft.cfg",
                            "  C:\\AI\\IVAO_MTL\\IVAO_B738\\sim.cfg"));
}

TEST_F(CfgReader, SectionsAreCutAtOtherHeadersAndSorted)
{
    std::string text = fltsim(0, "Zulu DLH", "DLH") + "[General]\natc_model=A320\ntitle=not a livery\n" +
                       fltsim(1, "Alpha EWG", "EWGX") + "[fltsim.2]\ntitle=Mike DLH\nsim=plane\nmodel=m\ntexture=t\n" +
                       "atc_parking_codes=DLHC,EWG\n  [other]\ntitle=ignored\n";
    // The titles under [General] and the indented [other] must not reach a livery, as each header
    // ends the section before it.
    LiveryList found = readFolder("A320", text, "A320");
    // The order is by airline, then title: both DLH liveries come before EWG, although Alpha would
    // be first by title alone. DLHC,EWG counts as DLH here.
    EXPECT_THAT(titles(found), ElementsAre("Mike DLH", "Zulu DLH", "Alpha EWG"));
    for (const LiveryData& l : found) {
        EXPECT_EQ(l.priority, 3);
        EXPECT_EQ(l.type, "A320");
    }
    EXPECT_EQ(found.back().airl, "EWG");
    EXPECT_THAT(items(g_incompleteSections), IsEmpty());
}

TEST_F(CfgReader, AirlineRules)
{
    const std::string f = folderText("X");
    const std::string cfg = cfgText("X");
    // RFO drops silently; XYZ is reported and the section becomes private; a Heavy type without
    // airline or registration gives nothing.
    std::string text = fltsim(0, "Ferry", "RFO") + fltsim(1, "Unknown airline", "XYZ") + fltsim(2, "No codes", "") +
                       fltsim(3, "Known reg", "", "D-AIAB") + fltsim(4, "Zulu", "ZZZ", "D-XXXX") +
                       fltsim(5, "Private D-EFGH", "") + fltsim(6, "Cargo one", "DLH", "", "Cargo , ramp");
    // The records must be in place before the folder is read, because registrations are looked up
    // during the reading.
    g_dbaseRecords["D-AIAB"] = DbaseRecord{"EWG", "A320", "", false};
    g_dbaseRecords["EFGH"] = DbaseRecord{"PVT", "C172", "", false};
    LiveryList found = readFolder("X", text, "A320");
    std::map<std::string, LiveryData> byTitle;
    for (const LiveryData& l : found)
        byTitle[l.title] = l;
    // Uses count because operator[] would insert an empty livery for a missing title. For the same
    // reason the airline of a title is checked before any empty or false field, which a missing
    // livery would also satisfy.
    EXPECT_EQ(byTitle.count("Ferry"), 0u);
    EXPECT_EQ(byTitle["Unknown airline"].airl, "PVT");
    EXPECT_EQ(byTitle["No codes"].airl, "PVT");
    EXPECT_EQ(byTitle["Known reg"].airl, "EWG");
    EXPECT_EQ(byTitle["Known reg"].atcid, "D-AIAB");
    EXPECT_EQ(byTitle["Zulu"].airl, "ZZZ");
    EXPECT_EQ(byTitle["Zulu"].atcid, "");
    // The registration comes from the title here, and is stored as the database key EFGH without
    // the D- prefix.
    EXPECT_EQ(byTitle["Private D-EFGH"].atcid, "EFGH");
    EXPECT_TRUE(byTitle["Cargo one"].cargo);
    EXPECT_FALSE(byTitle["No codes"].cargo);
    EXPECT_THAT(items(g_invalidAirlineCodes), ElementsAre("XYZ          in " + cfg + " [fltsim.1]"));
    // The entry is also written when the database supplies the airline afterwards: [fltsim.3] is
    // listed although it ends up as EWG.
    EXPECT_THAT(items(g_incompleteSections),
                UnorderedElementsAre(cfg + " [fltsim.1] icao_airline is missing, or it has invalid info ",
                                     cfg + " [fltsim.2] icao_airline is missing, or it has invalid info ",
                                     cfg + " [fltsim.3] icao_airline is missing, or it has invalid info ",
                                     cfg + " [fltsim.5] icao_airline is missing, or it has invalid info "));

    lf_clearScanLists();
    // With type B744 each section leaves two entries, one for the missing airline and one for the
    // registration that is absent or unknown. The A320 section without codes above became PVT
    // instead.
    LiveryList heavy = readFolder("H", fltsim(0, "Heavy none", "") + fltsim(1, "Heavy reg", "", "N999ZZ"), "B744");
    EXPECT_THAT(heavy, IsEmpty());
    const std::string h = folderText("H");
    EXPECT_THAT(items(g_incompleteSections),
                UnorderedElementsAre(cfgText("H") + " [fltsim.0] icao_airline is missing, or it has invalid info ",
                                     "'" + h + "' '[fltsim.0]' has no airline and no regcode info",
                                     cfgText("H") + " [fltsim.1] icao_airline is missing, or it has invalid info ",
                                     "'" + h + "' '[fltsim.1]' has no airline and regcode not in dbase"));
}

TEST_F(CfgReader, AtcIdRulesAndDuplicateKeys)
{
    struct Case {
        std::string atcId;
        std::string stored;
        bool reported;
    } cases[] = {
        {"D-ABCD;x", "D-ABCD", false},
        {"D-ABCD,D-ABCE", "", false},
        {"N1234*", "", true},
        {"ABCDEFGHIJKLM", "", true},
        {"D-ABCD,", "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        lf_clearScanLists();
        // Each case gets its own folder and title, since a title that is already taken would be
        // rejected.
        std::string name = "T" + std::to_string(n++);
        LiveryList found = readFolder(name, fltsim(0, "Livery " + name, "DLH", c.atcId), "A320");
        // A bad registration costs only the registration, never the livery. The assertion stops
        // the test here because front() on an empty list is undefined.
        ASSERT_EQ(found.size(), 1u) << c.atcId;
        EXPECT_EQ(found.front().atcid, c.stored) << c.atcId;
        EXPECT_EQ(g_incompleteSections.size(), c.reported ? 1u : 0u) << c.atcId;
    }
    // Each round clears the lists first, so only the entry of the last case, T4, is left.
    EXPECT_THAT(items(g_incompleteSections), ElementsAre("invalid atc_id=D-ABCD, in: Livery T4"));

    lf_clearScanLists();
    const std::string f = folderText("D");
    // A commented atc_id after texture= leaves Three valid, but directly below the real key in
    // [fltsim.2] it counts as a second one. [fltsim.0] is also reported without airline, although
    // DLH stands below its second title.
    std::string text = "[fltsim.0]\ntitle=One\ntitle=Two\natc_parking_codes=DLH\nsim=plane\nmodel=m\ntexture=t\n"
                       "[fltsim.1]\ntitle=Three\natc_parking_codes=DLH\natc_id=D-AAAA\nsim=plane\nmodel=m\ntexture=t\n"
                       "//atc_id=D-BBBB\n\n"
                       "[fltsim.2]\ntitle=Four\natc_parking_codes=DLH\natc_id=D-AAAB\n//atc_id=D-BBBB\nsim=plane\n"
                       "model=m\nmodel=other\ntexture=t\n"
                       "[fltsim.3]\ntitle=Five\natc_parking_codes=DLH\natc_parking_codes=EWG\nsim=plane\nmodel=m\n"
                       "texture=t\n";
    LiveryList found = readFolder("D", text, "A320");
    EXPECT_THAT(titles(found), ElementsAre("Three"));
    EXPECT_THAT(items(g_incompleteSections),
                UnorderedElementsAre(f + " [fltsim.0] has more than one title key",
                                     cfgText("D") + " [fltsim.0] icao_airline is missing, or it has invalid info ",
                                     f + ", [fltsim.2], has more than one atc_id key",
                                     f + " [fltsim.3] has more than one atc_parking_codes key"));
}

TEST_F(CfgReader, PathsTitlesAndTakenTitles)
{
    // model= and texture= empty name the folders model and texture; a missing texture folder
    // rejects the section.
    std::string text = fltsim(0, "Plain folders", "DLH", "", "", "", "") + fltsim(1, "No texture", "DLH", "", "", "m", "x") +
                       "[fltsim.2]\natc_parking_codes=DLH\nsim=plane\nmodel=m\ntexture=t\n" +
                       fltsim(3, "Dropped title", "DLH") + fltsim(4, "Plain folders", "DLH");
    // A title in this list is dropped without a report entry, so [fltsim.3] appears in neither
    // expected list.
    g_dontUseTitles = {"Dropped title"};
    LiveryList found = readFolder("P", text, "A320", {"model", "texture", "model.m", "texture.t", "PLANE.AIR"});
    EXPECT_THAT(titles(found), ElementsAre("Plain folders"));
    const std::string f = folderText("P");
    // The entry for [fltsim.1] names the model path although the texture folder is what is
    // missing; one message covers both.
    EXPECT_THAT(items(g_incompleteSections),
                UnorderedElementsAre(f + "\\model.m or related path does not exist: [fltsim.1]",
                                     f + " [fltsim.2] misses title",
                                     f + " [fltsim.4] title 'Plain folders' already exists"));

    // The same title in a later folder loses against the earlier one.
    LiveryList later = readFolder("Q", fltsim(0, "Plain folders", "EWG"), "A320");
    // The different airline, EWG instead of DLH, does not save the second livery, as the title
    // alone decides.
    EXPECT_THAT(later, IsEmpty());
}

TEST_F(CfgReader, FileSystemErrorsAbandonTheFile)
{
    writeAircraft(root() / "L", "", {"texture.t", "plane.air"});
    // The link points to its own name in the same folder, so resolving it fails with an error.
    // model.m is left out of the files written above because the link could not be created over
    // it.
    std::filesystem::create_symlink("model.m", root() / "L" / "model.m");  // a loop: ELOOP, not "missing"
    std::vector<std::string> section = lines(fltsim(0, "Loop", "DLH"));
    // Calls the section function directly to show that it logs the error and still passes the
    // exception on to its caller.
    EXPECT_THROW(lf_procesFltSimSection(1, section, "A320", cfgText("L"), folderText("L")), std::filesystem::filesystem_error);
    EXPECT_NE(log().find("Exception in lf_procesFltSimSection: "), std::string::npos);
}

TEST_F(CfgReader, IvaoSections)
{
    g_dbaseRecords["D-ABYZ"] = DbaseRecord{"DLH", "B738", "", true};
    const std::string f = folderText("IVAO_B738");
    std::string text = fltsim(0, "B738 DLH Lufthansa", "") + fltsim(1, "b738  KLM", "") + fltsim(2, "B738XYZ", "") +
                       fltsim(3, "Boeing DLH", "", "D-ABYZ") + fltsim(4, "Boeing unknown", "", "D-QQQQ") +
                       fltsim(5, "Boeing none", "") + fltsim(6, "B738 ZZZ", "", "D-ZZZZ", "CARGO");
    writeAircraft(root() / "IVAO_B738", text, {"model.m", "texture.t", "plane.air"});
    // The airline is read after the type at the start of the title, ignoring case and extra
    // blanks; other titles fall back on the registration. B738XYZ yields the unknown code XYZ and
    // is dropped with an airline entry only.
    LiveryList found = lf_splitIvaoFltSimSections(2, lines(text), "B738", f + "\\aircraft.cfg", f);
    std::vector<std::string> got;
    for (const LiveryData& l : found)
        got.push_back(fmt::format("{}|{}|{}|{}", l.title, l.airl, l.atcid, l.cargo));
    // File order is kept here, with KLM between two DLH liveries. The last section stays non-cargo
    // despite its CARGO argument.
    EXPECT_THAT(got, ElementsAre("B738 DLH Lufthansa|DLH||false", "b738  KLM|KLM||false", "Boeing DLH|DLH|D-ABYZ|false",
                                 "B738 ZZZ|ZZZ||false"));
    EXPECT_THAT(items(g_invalidAirlineCodes), ElementsAre("XYZ          in " + f + "\\aircraft.cfg [fltsim.2]"));
    EXPECT_THAT(items(g_incompleteSections),
                UnorderedElementsAre(f + " [fltsim.4] misses airlinecode in title: Boeing unknown, and regcode unknown D-QQQQ",
                                     f + " [fltsim.5] misses airlinecode in title: Boeing none, and no regcode"));
}
