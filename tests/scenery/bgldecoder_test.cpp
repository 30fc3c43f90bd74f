// The BGL airport decoder on written BGL files and on the real KTST samples: the header and
// section checks, the decoding of names, altitudes, parking items and helipads with their limits,
// the loop bounds, the linking to archived files, and the generated parking file.
#include "scenery/scanfixture.h"

#include "core/folders.h"
#include "core/helpers.h"
#include "liveries/dbase.h"
#include "platform/win/paths.h"
#include "scenery/addonscan.h"
#include "scenery/apffile.h"
#include "scenery/bgldecoder.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

using namespace qlbytest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace fs = std::filesystem;

namespace {

// Every ordered comparison with NaN is false, so a limit written as "reject when too small or too
// large" would let it pass. The limit tests feed it in as radius, heading and width for that
// reason.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

class BglDecoder : public ScanTest {
protected:
    // Writes and decodes one file of the test drive; answers the generated file's content (from
    // airports/my_thirdparty, or airports/my_ORBX with orbx).
    ApfContent generate(const BglFile& file, const std::string& name = "scenery\\TEST.bgl", bool orbx = false,
                        const std::string& icao = "TEST")
    {
        // The BGL's own name plays no part in the result: the generated file is named after the
        // airport's ident, so a caller with another ident must pass it as icao. A file left by an
        // earlier call would be read as this one's result, which is why loops expecting no file
        // clear the folder or the file first.
        const std::string path = writeBgl(winPath(name), file);
        EXPECT_EQ(decode(path), "");
        return readApfContent((orbx ? g_myOrbxFolder : g_myThirdpartyFolder) / (icao + ".xml"));
    }
    // Answers a copy of the stand's attributes. For an unknown id the test is marked failed and an
    // empty map comes back, so an at() on it then throws std::out_of_range and ends the test.
    static std::map<std::string, std::string> stand(const ApfContent& c, const std::string& id)
    {
        for (const auto& s : c.stands)
            if (s.at("id") == id)
                return s;
        // The fatal gtest macros contain a plain return and cannot be used in a function that
        // answers a value, so the failure is recorded as a non-fatal one.
        ADD_FAILURE() << "no stand " << id;
        return {};
    }
};

}  // namespace

TEST_F(BglDecoder, RealKtstSamplesGiveTheirThreeStandsAndTwoScanLogLines)
{
    const fs::path bgl = realdataDir() / "bgl";
    if (!fs::exists(bgl))
        GTEST_SKIP() << "no real samples on this machine";
    struct Case {
        const char* file;
        const char* helipadHeading;
    };
    // The two samples differ only in the helipad's heading. A heading of 0 is written out as
    // 360.0, as for g10 in the parking test, while the v6 file holds 358.995, which rounds to
    // 359.0 at one decimal.
    for (const Case& c : {Case{"KTST_TestAirport_v5.BGL", "360.0"}, Case{"KTST_TestAirport_v6.bgl", "359.0"}}) {
        SCOPED_TRACE(c.file);
        {
            // Both samples add to one shared log, so without clearing it the second pass would
            // also see the first one's lines. The inner block releases the mutex before the
            // decoder runs and logs.
            std::lock_guard lock(g_scanLogMutex);
            g_scanLog.clear();
        }
        const std::string path = (bgl / c.file).string();
        ASSERT_TRUE(lf_hasAirportSection(path));
        EXPECT_EQ(decode(path), "");
        const ApfContent apf = readApfContent(g_myThirdpartyFolder / "KTST.xml");
        ASSERT_TRUE(apf.loaded);
        EXPECT_EQ(apf.parameters.at("airport_name"), "Testfield Regional");
        EXPECT_EQ(apf.parameters.at("altitude"), "654");
        EXPECT_EQ(apf.parameters.at("publisher"), "unknown");
        // KTST.xml of the first sample still exists during the second pass. The path, which
        // differs between the samples, shows that the file was written anew and not just left
        // over.
        EXPECT_EQ(apf.parameters.at("BGLpath"), path);
        EXPECT_EQ(apf.parameters.at("num_parkpos"), "3");
        using A = std::map<std::string, std::string>;
        // Whole maps are compared in order, so an extra or missing attribute fails as well.
        // Helipads carry "heli" in place of "cargo", and they are sorted in among the parking
        // positions by id instead of being appended.
        EXPECT_THAT(apf.stands,
                    ElementsAre(A{{"id", "g1"}, {"latitude", "41.353200"}, {"longitude", "-89.150800"}, {"heading", "90.0"},
                                  {"radius", "20.0"}, {"cargo", "false"}, {"ramp", "false"}},
                                A{{"id", "helipad1"}, {"latitude", "41.353867"}, {"longitude", "-89.151083"},
                                  {"heading", c.helipadHeading}, {"radius", "9.1"}, {"heli", "true"}, {"ramp", "false"}},
                                A{{"id", "r2"}, {"latitude", "41.353200"}, {"longitude", "-89.150800"}, {"heading", "270.0"},
                                  {"radius", "15.0"}, {"cargo", "false"}, {"ramp", "true"}}));
        EXPECT_THAT(scanLog(), ElementsAre("===> KTST has 3 parkpos while archived one has 0",
                                           "Generated KTST.xml: 3 positions, of which 1 helipad"));
        EXPECT_TRUE(g_scanFoundAirports.load());
    }
}

TEST_F(BglDecoder, HeaderAndSectionChecks)
{
    struct Case {
        const char* name;
        // Damage is done at two stages: change edits the model before it is turned into bytes, cut
        // edits the finished bytes. Either may be empty, and calling an empty std::function would
        // throw, hence the tests in the loop.
        std::function<void(BglFile&)> change;
        std::function<void(std::string&)> cut;
        // The quick section check and the decoder are judged apart because they may disagree: a
        // header size of 60 passes the check but yields no file, while a section count of 1000
        // fails the check and the airport is still decoded.
        bool airportSection;
        bool generated;
    };
    // The file header takes 56 bytes and each section header 20. Byte 56 is therefore the low byte
    // of the first section's type, 3 for airports, and a file cut to 56 bytes has no section
    // header left. A count of 1000 claims headers up to byte 56 + 20000, far past the end of a
    // one-gate file.
    const std::vector<Case> cases{
        {"a plain file", {}, {}, true, true},
        {"trailing bytes", [](BglFile& f) { f.trailing = std::string("\x01\x02\x03", 3); }, {}, true, true},
        {"header size 60", [](BglFile& f) { f.headerSize = 60; }, {}, true, false},
        {"20-byte subsection entries", [](BglFile& f) { f.sectionFlags |= 0x10000; }, {}, true, false},
        {"no section", [](BglFile& f) { f.sectionCount = 0; }, {}, false, false},
        {"section headers beyond the file", [](BglFile& f) { f.sectionCount = 1000; }, {}, false, true},
        {"no airport section", {}, [](std::string& b) { b[56] = 0x22; }, false, false},
        {"56 bytes", {}, [](std::string& b) { b.resize(56); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the previous case would otherwise count as generated by this one.
        fs::remove(g_myThirdpartyFolder / "TEST.xml");
        BglFile file = bglAirport("TEST", "Test", {bglGate(1)});
        if (c.change)
            c.change(file);
        std::string bytes = gf_bglBytes(file);
        if (c.cut)
            c.cut(bytes);
        const std::string path = winPath("h\\TEST.bgl");
        writeFile(gf_hostPath(path), bytes);
        EXPECT_EQ(lf_hasAirportSection(path), c.airportSection);
        // A refused file is not an error: the answer stays empty in all cases, also in those that
        // generate nothing, and the log must hold no exception afterwards.
        EXPECT_EQ(decode(path), "");
        EXPECT_EQ(fs::exists(g_myThirdpartyFolder / "TEST.xml"), c.generated);
    }
    EXPECT_THAT(log(), Not(HasSubstr("Exception")));
    // A file too short for the header's size word is a failure of the file.
    const std::string tiny = winPath("h\\tiny.bgl");
    // Four bytes are exactly one word, index 0. The header size is word 1, so reading it is the
    // first access past the end, as the message says.
    writeFile(gf_hostPath(tiny), "\x01\x02\x92\x19");
    EXPECT_THAT(decode(tiny), HasSubstr("beyond"));
    EXPECT_THAT(log(), HasSubstr("===> Exception in lf_processBGLfile: word 1 lies beyond the 1 words of the file"));
    // In contrast to a file that is too short, a missing one is passed over without an error text.
    EXPECT_FALSE(lf_hasAirportSection(winPath("h\\missing.bgl")));
    EXPECT_EQ(decode(winPath("h\\missing.bgl")), "");
}

TEST_F(BglDecoder, AltitudeNameAndIdent)
{
    struct Case {
        int32_t altitudeMm;
        std::string name;
        std::string ident;
        std::string wantAltitude;  // empty: no file
        std::string wantName;
    };
    const std::string sixty(60, 'N');
    // Altitudes come in millimetres and leave in whole feet: -3000 mm is -9.84 ft and gives -10,
    // 3048000 mm is exactly 10000 ft. The 10171 ft and -23 ft of the next two are out of range and
    // become 0, but the airport is kept. Names are cut to 44 characters, turned from Windows-1252
    // into UTF-8 (FC becomes C3 BC, 96 becomes E2 80 93) and lose their control characters. Only a
    // bad ident prevents the file.
    const std::vector<Case> cases{
        {-3000, "Low", "TEST", "-10", "Low"},
        {3048000, "High", "TEST", "10000", "High"},
        {3100000, "Too high", "TEST", "0", "Too high"},
        {-7000, "Too low", "TEST", "0", "Too low"},
        {0, sixty, "TEST", "0", sixty.substr(0, 44)},
        {0, "Z\xFCrich \x96 Kloten\x01\x7F", "TEST", "0", "Z\xC3\xBCrich \xE2\x80\x93 Kloten"},
        {0, "Ab", "TEST", "0", "Ab"},
        {0, "", "TEST", "0", ""},
        {0, "Three", "TES", "", ""},
        {0, "Blank", "TE T", "", ""},
        {0, "Digits", "K2O9", "0", "Digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.ident);
        // The ident decides the file name and changes between cases, so the whole folder is
        // emptied. The is_empty check below relies on that.
        for (const fs::directory_entry& e : fs::directory_iterator(g_myThirdpartyFolder))
            fs::remove(e.path());
        BglFile file = bglAirport(c.ident, c.name, {bglGate(1)});
        file.airports[0].altitudeMm = c.altitudeMm;
        // For the two refused idents no file name is expected; TEST merely gives generate
        // something to look for, and the empty folder proves that nothing was written under
        // another name either.
        const std::string icao = c.ident == "TES" || c.ident == "TE T" ? "TEST" : c.ident;
        const ApfContent apf = generate(file, "a\\TEST.bgl", false, icao);
        ASSERT_EQ(apf.loaded, !c.wantAltitude.empty());
        if (!apf.loaded) {
            EXPECT_TRUE(fs::is_empty(g_myThirdpartyFolder));
            continue;
        }
        EXPECT_EQ(apf.parameters.at("altitude"), c.wantAltitude);
        EXPECT_EQ(apf.parameters.at("airport_name"), c.wantName);
    }
    // Two different name records leave the airport without a name.
    BglFile two = bglAirport("TEST", "One", {bglGate(1)});
    // Subrecord 0 is the airport's name, so the second name record lands directly behind it and
    // ahead of the parking list.
    two.airports[0].subrecords.insert(two.airports[0].subrecords.begin() + 1, gf_bglName("Two"));
    EXPECT_EQ(generate(two).parameters.at("airport_name"), "");
}

TEST_F(BglDecoder, IdentsAndNamePrefixes)
{
    bool valid = false;
    EXPECT_EQ(lf_decodeIdentifierOrRegionCode(gf_bglIdent("EGLL"), valid), "EGLL");
    EXPECT_TRUE(valid);
    EXPECT_EQ(lf_decodeIdentifierOrRegionCode(gf_bglIdent("K2O9"), valid), "K2O9");
    EXPECT_TRUE(valid);
    // The ident lies above the low 5 bits: the word shifted right by 5 is 1253119, in base 38 the
    // digits 22, 31, 30, 31. With A at 12 these read K, T, S, T.
    EXPECT_EQ(lf_decodeIdentifierOrRegionCode(0x0263DFE1, valid), "KTST");  // the real sample's word
    // A fifth character is still decoded and returned, but valid turns false. Callers must look at
    // the flag and not only at the text.
    EXPECT_EQ(lf_decodeIdentifierOrRegionCode(gf_bglIdent("EGLLX"), valid), "EGLLX");
    EXPECT_FALSE(valid);
    // Only the 5 bits below the ident are set, which leaves an ident value of 0.
    EXPECT_EQ(lf_decodeIdentifierOrRegionCode(0x1F, valid), "");
    EXPECT_FALSE(valid);
    // From 12 on the prefix is the character with code index + 53: 12 gives 65 (A), 37 gives 90
    // (Z). The rule runs on past Z, so 38 gives 91, the bracket, and 44 gives 97 (a). Index 11 has
    // no prefix.
    const std::vector<std::pair<uint32_t, std::string>> prefixes{
        {0, ""},   {1, "r"},   {2, "p"},  {3, "np"},  {4, "ep"}, {5, "sep"}, {6, "sp"}, {7, "swp"},
        {8, "wp"}, {9, "nwp"}, {10, "g"}, {11, ""},   {12, "A"}, {37, "Z"},  {38, "["}, {44, "a"}};
    for (const auto& [index, prefix] : prefixes)
        EXPECT_EQ(lf_parkingNamePrefix(index), prefix) << index;
}

TEST_F(BglDecoder, ParkingItemsTheirLimitsNamesAndOrder)
{
    // Equal names are told apart by a letter suffix, a to j. Twelve gates numbered 12 thus give
    // g12 and ten suffixed ones; the twelfth is dropped with a warning.
    std::vector<BglParking> items;
    for (int i = 0; i < 12; ++i)
        items.push_back(bglGate(12, 30.0 * i));  // g12, g12a .. g12j, then one too many
    const auto lt_item = [](uint32_t nameIndex, uint32_t number, uint32_t type, float radius, float heading, double north) {
        BglParking p = bglGate(number, north, radius, heading);
        p.nameIndex = nameIndex;
        p.type = type;
        return p;
    };
    items.push_back(lt_item(10, 10, 8, 20, 0, 400));     // g10: heading 0
    // It is written as 1.0, the same text as the radius of the rejected r5. The limit must
    // therefore be tested on the raw value and not on the rounded one; both bounds, 1 and 200, are
    // themselves excluded.
    items.push_back(lt_item(10, 2, 5, 1.01f, 45, 430));  // g2: cargo ramp, just above 1 m
    items.push_back(lt_item(12, 1, 1, 199.9f, 180, 460));  // A1
    items.push_back(lt_item(44, 1, 11, 30, 270, 490));     // a1: no ramp
    // Items of type 0 and 12 are dropped silently: they have no line in the expected scan log,
    // unlike the items with a bad radius, heading or position.
    items.push_back(lt_item(1, 3, 0, 20, 0, 520));         // type 0
    items.push_back(lt_item(1, 4, 12, 20, 0, 550));        // type 12
    items.push_back(lt_item(1, 5, 1, 1, 0, 580));          // radius 1
    items.push_back(lt_item(1, 6, 1, 200, 0, 610));        // radius 200
    items.push_back(lt_item(1, 7, 1, NaN, 0, 640));        // radius NaN
    items.push_back(lt_item(1, 8, 1, 20, NaN, 670));       // heading NaN
    BglParking nowhere = lt_item(1, 9, 1, 20, 0, 0);
    nowhere.lat = nowhere.lon = 0;
    items.push_back(nowhere);
    BglParking codes = lt_item(2, 20, 3, 25, 10, 700);
    codes.airlineCodes = {"BAW", "DLH", "EZY"};
    items.push_back(codes);  // p20, after an item whose airline codes it steps over
    // The three airline codes make p20 longer than the other items. This last item is found only
    // if the decoder moves on by the real length, codes included.
    items.push_back(lt_item(3, 21, 4, 25, 10, 730));

    // Both forms of the parking list must give the same stands and the same log. 25 items go in
    // and 8 are dropped: one duplicate, two types, three radii, one heading and one position,
    // which leaves 17.
    for (const BglForm form : {BglForm::current, BglForm::old}) {
        SCOPED_TRACE(form == BglForm::current ? "0x00AB" : "0x003C");
        {
            std::lock_guard lock(g_scanLogMutex);
            g_scanLog.clear();
        }
        const ApfContent apf = generate(bglAirport("TEST", "Test", items, {}, form), "p\\TEST.bgl");
        ASSERT_TRUE(apf.loaded);
        // Ids are ordered as text, not by number: g10 and g12 with its suffixes come before g2,
        // and A1 before a1.
        EXPECT_THAT(apf.standIds(), ElementsAre("A1", "a1", "g10", "g12", "g12a", "g12b", "g12c", "g12d", "g12e", "g12f",
                                                "g12g", "g12h", "g12i", "g12j", "g2", "np21", "p20"));
        EXPECT_EQ(stand(apf, "g10").at("heading"), "360.0");
        EXPECT_EQ(stand(apf, "g2").at("cargo"), "true");
        EXPECT_EQ(stand(apf, "g2").at("ramp"), "true");
        EXPECT_EQ(stand(apf, "g2").at("radius"), "1.0");
        EXPECT_EQ(stand(apf, "A1").at("radius"), "199.9");
        EXPECT_EQ(stand(apf, "a1").at("ramp"), "false");
        EXPECT_EQ(stand(apf, "g12").at("ramp"), "false");
        EXPECT_EQ(stand(apf, "p20").at("heading"), "10.0");
        const std::string path = winPath("p\\TEST.bgl");
        // The skip lines follow the order of the items in the list; the stand count and the
        // generated file are reported only after the whole airport is read.
        EXPECT_THAT(scanLog(), ElementsAre("===> Warning: more than 10 duplicate IDs g12 in " + path,
                                           "Skipped position with radius 1.0 m in " + path,
                                           "Skipped position with radius 200.0 m in " + path,
                                           "Skipped position with radius NAN m in " + path,
                                           "Skipped position r8 with heading nan in " + path,
                                           "LatLon 0.000000,0.000000 invalid (skipped)",
                                           "===> TEST has 17 parkpos while archived one has 0",
                                           "Generated TEST.xml: 17 positions"));
    }
}

TEST_F(BglDecoder, HelipadsTheirLimitsAndDuplicates)
{
    const auto lt_pad = [](double lat, double lon, float width, float heading) {
        BglHelipad h;
        h.lat = lat;
        h.lon = lon;
        h.widthM = width;
        h.headingDeg = heading;
        return h;
    };
    // The second pad differs from the first only in width and still counts as a duplicate, so it
    // is the position that is compared. Numbers are given to kept pads alone: five of the seven
    // are dropped, and the last one becomes helipad2. The radius is half the width, 20 m giving
    // 10.0.
    BglFile file = bglAirport("TEST", "Heli", {bglGate(1)},
                              {lt_pad(47.1, 8.1, 20, 0), lt_pad(47.1, 8.1, 30, 0), lt_pad(47.2, 8.2, 0, 0),
                               lt_pad(47.2, 8.2, NaN, 0), lt_pad(47.3, 8.3, 10, NaN), lt_pad(0, 0, 10, 0),
                               lt_pad(47.4, 8.4, 12, 123.4f)});
    // A helipad after the parking list is not read.
    file.airports[0].subrecords.push_back(gf_bglHelipad(lt_pad(47.5, 8.5, 12, 0)));
    // The second airport has the first one's helipad: the duplicate test is per airport.
    BglFile second = bglAirport("TWO2", "Second", {}, {lt_pad(47.1, 8.1, 20, 0)});
    // One BGL may hold several airports, and each gets its own generated file and its own log
    // lines.
    file.airports.push_back(second.airports[0]);

    const ApfContent apf = generate(file, "heli\\TEST.bgl");
    ASSERT_TRUE(apf.loaded);
    EXPECT_THAT(apf.standIds(), ElementsAre("g1", "helipad1", "helipad2"));
    EXPECT_EQ(stand(apf, "helipad1").at("radius"), "10.0");
    EXPECT_EQ(stand(apf, "helipad1").at("heading"), "360.0");
    EXPECT_EQ(stand(apf, "helipad2").at("heading"), "123.4");
    EXPECT_EQ(stand(apf, "helipad2").at("latitude"), "47.400000");
    const std::string path = winPath("heli\\TEST.bgl");
    EXPECT_THAT(scanLog(), ElementsAre("double helipad Heli (skipped) 47.100000,8.100000",
                                       "Skipped helipad with width 0.0 m in " + path,
                                       "Skipped helipad with width NAN m in " + path,
                                       "Skipped helipad with heading nan in " + path,
                                       "lat/lon helipad incorrect (skipped): 0.000000,0.000000",
                                       "===> TEST has 3 parkpos while archived one has 0",
                                       "Generated TEST.xml: 3 positions, of which 2 helipads",
                                       "===> TWO2 has 1 parkpos while archived one has 0",
                                       "Generated TWO2.xml: 1 position, of which 1 helipad"));
    EXPECT_THAT(readApfContent(g_myThirdpartyFolder / "TWO2.xml").standIds(), ElementsAre("helipad1"));
}

TEST_F(BglDecoder, BrokenSizesAndTheLoopBoundKeepWhatWasFound)
{
    BglHelipad pad;
    pad.lat = 47.1;
    pad.lon = 8.1;
    struct Case {
        const char* name;
        std::function<void(BglAirport&)> change;
        // What stands ahead of the damage is still written out, so helipad1 survives where g1,
        // behind it, is lost. In the last case name, helipad, 4997 fillers and parking list make
        // exactly 5000 subrecords, and the list in the 5000th place is still read.
        std::vector<std::string> wantStands;
        std::string wantLog;
        bool alert;
    };
    // The offsets in the messages count 4-byte words. The airport record starts at byte 92, word
    // 23. Its own 60 bytes are 15 words and the name "Sizes" takes 3 (6 bytes of head, 5 letters,
    // 1 of padding), which puts the helipad at word 41. That is 9 words long, so the next
    // subrecord starts at word 50. Another name length or another order of subrecords shifts these
    // numbers.
    const std::vector<Case> cases{
        {"airport size 0", [](BglAirport& a) { a.size = 0; }, {}, "Warning: decodeSizeAtBoundary returned 0 at o2 = 23", true},
        {"helipad size 0", [](BglAirport& a) { a.subrecords[1].size = 0; }, {"helipad1"},
         "Warning: decodeSizeAtBoundary returned 0 at o3 = 41", true},
        {"filler size 0",
         [](BglAirport& a) {
             a.subrecords.insert(a.subrecords.begin() + 2, gf_bglFiller(0x0099));
             a.subrecords[2].size = 0;
         },
         {"helipad1"}, "Warning: decodeSizeAtBoundary returned 0 at o3 = 50", false},
        {"record beyond the file",
         [](BglAirport& a) {
             a.subrecords.pop_back();
             // With the parking list gone the file ends at word 50, while the record claims 4000
             // bytes. The loop therefore has to stop at the end of the buffer and not at the end
             // of the record.
             a.size = 4000;
         },
         {"helipad1"}, "Error: o3=50 exceeded data buffer size (50), aborting.", false},
        {"5001 subrecords",
         [](BglAirport& a) { a.subrecords.insert(a.subrecords.begin() + 2, 5000, gf_bglFiller(0x0099)); },
         {"helipad1"}, "Error: Maximum loop iterations reached \xE2\x80\x94 possible corrupt SIA or malformed input.", false},
        {"5000 subrecords", [](BglAirport& a) { a.subrecords.insert(a.subrecords.begin() + 2, 4997, gf_bglFiller(0x0099)); },
         {"g1", "helipad1"}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(g_myThirdpartyFolder / "TEST.xml");
        BglFile file = bglAirport("TEST", "Sizes", {bglGate(1)}, {pad});
        c.change(file.airports[0]);
        // The log keeps growing over the cases, so only the lines added from here on are searched.
        const std::size_t before = logLines().size();
        const ApfContent apf = generate(file, "sizes\\TEST.bgl");
        EXPECT_EQ(apf.standIds(), c.wantStands);
        const std::vector<std::string> lines = logLines();
        const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
        if (!c.wantLog.empty()) {
            EXPECT_THAT(added, Contains((c.alert ? "===>    " : "   ") + c.wantLog));
        }
    }
    // A parking list whose items run past the file abandons the file; its slot is given back.
    BglFile cut = bglAirport("TEST", "Cut", {bglGate(1)});
    std::string& list = cut.airports[0].subrecords.back().body;
    // The list's body opens with the item count, low byte first: FF 7F makes it 0x7FFF, or 32767
    // items, where one is present.
    list[0] = '\xFF';
    list[1] = '\x7F';
    const std::string path = writeBgl(winPath("sizes\\CUT.bgl"), cut);
    EXPECT_THAT(decode(path), HasSubstr("beyond"));
    EXPECT_THAT(log(), HasSubstr("===> Exception in lf_processBGLfile: word "));
}

TEST_F(BglDecoder, LinkingToArchivedFiles)
{
    g_simaddonAirports = {"EGLL"};
    g_publishers = {{"Alpha Sceneries", "ASX"}, {"Slash/Works"}};
    // Each archive entry is a four-character ident followed by the number of archived stands:
    // LOWW40 means 40 stands at LOWW. The publisher is recognised in the path by its name or its
    // short form, without regard to case.
    g_thirdParties = {{"Alpha Sceneries", {"EGKK412", "LOWW40"}}, {"Slash/Works", {"EDDM7"}}};
    std::vector<BglParking> many;
    for (int i = 1; i <= 52; ++i)
        many.push_back(bglGate(static_cast<uint32_t>(i), 40.0 * i));
    struct Case {
        const char* name;
        std::string path;
        std::string icao;
        int stands;
        std::string redirect;  // expected redirect file (folder/ICAO.txt) and its line
        std::string redirectLine;
        std::string generated;  // expected generated file, empty: none
        std::vector<std::string> lines;
    };
    // An archived airport gets a redirect. For a third party a generated file is added only when
    // the scenery has more stands than the archive: 52 against 40 gives both files, 40 against 40
    // the redirect alone. An airport that is not archived counts as having 0 stands, so KBOS
    // without stands leaves nothing behind.
    const std::vector<Case> cases{
        {"orbx and archived", "orbx\\EGLL\\scenery\\EGLL.bgl", "EGLL", 3, "airports/my_ORBX/EGLL.txt",
         "archive/simaddon/EGLL.xml", "", {"from filename => publisher simaddon", "simaddon airport EGLL linked to archive/simaddon/EGLL.xml"}},
        {"orbx, not archived", "Orbx\\LSZH\\LSZH.bgl", "LSZH", 3, "", "", "airports/my_ORBX/LSZH.xml",
         {"from filename => publisher simaddon", "LSZH does not exist as simaddon", "Generated LSZH.xml: 3 positions"}},
        {"more stands than archived", "asx-LOWW\\scenery\\LOWW.BGL", "LOWW", 52, "airports/my_thirdparty/LOWW.txt",
         "archive/thirdparty/Alpha%20Sceneries/LOWW.xml", "airports/my_thirdparty/LOWW.xml",
         {"thirdparty airport LOWW linked to archive/thirdparty/Alpha%20Sceneries/LOWW.xml",
          "===> LOWW has 52 parkpos while archived one has 40", "Generated LOWW.xml: 52 positions"}},
        {"as many as archived", "asx-LOWW\\scenery\\LOWW.BGL", "LOWW", 40, "airports/my_thirdparty/LOWW.txt",
         "archive/thirdparty/Alpha%20Sceneries/LOWW.xml", "", {"thirdparty airport LOWW linked to archive/thirdparty/Alpha%20Sceneries/LOWW.xml"}},
        {"publisher name as one segment", "slash/works\\EDDM.bgl", "EDDM", 3, "airports/my_thirdparty/EDDM.txt",
         "archive/thirdparty/Slash%2FWorks/EDDM.xml", "", {"thirdparty airport EDDM linked to archive/thirdparty/Slash%2FWorks/EDDM.xml"}},
        {"not in the archive", "ASX\\LFPG.bgl", "LFPG", 3, "", "", "airports/my_thirdparty/LFPG.xml",
         {"thirdparty Alpha Sceneries LFPG does not exist", "===> LFPG has 3 parkpos while archived one has 0",
          "Generated LFPG.xml: 3 positions"}},
        {"unknown publisher", "misc\\KJFK.bgl", "KJFK", 3, "", "", "airports/my_thirdparty/KJFK.xml",
         {"===> KJFK has 3 parkpos while archived one has 0", "Generated KJFK.xml: 3 positions"}},
        {"unknown without stands", "misc\\KBOS.bgl", "KBOS", 0, "", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& folder : {g_myOrbxFolder, g_myThirdpartyFolder})
            for (const fs::directory_entry& e : fs::directory_iterator(folder))
                fs::remove(e.path());
        {
            std::lock_guard lock(g_scanLogMutex);
            g_scanLog.clear();
        }
        // The flag is set by a find but not cleared by the next decode, so an earlier case would
        // hide a missing or wrong result here.
        g_scanFoundAirports = false;
        const std::string path = writeBgl(
            winPath(c.path), bglAirport(c.icao, "Linked", std::vector<BglParking>(many.begin(), many.begin() + c.stands)));
        EXPECT_EQ(decode(path), "");
        std::vector<std::string> files;
        for (const fs::path& folder : {g_myOrbxFolder, g_myThirdpartyFolder})
            for (const fs::directory_entry& e : fs::directory_iterator(folder))
                files.push_back((folder / e.path().filename()).generic_string());
        std::vector<std::string> want;
        if (!c.redirect.empty())
            want.push_back(c.redirect);
        if (!c.generated.empty())
            want.push_back(c.generated);
        // Directory iteration has no defined order, so both lists are sorted before they are
        // compared.
        std::sort(files.begin(), files.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(files, want);
        if (!c.redirect.empty()) {
            EXPECT_EQ(readFile(c.redirect), c.redirectLine + "\r\n");
        }
        if (!c.generated.empty()) {
            const ApfContent apf = readApfContent(c.generated);
            // The BGL path is recorded only for an unknown publisher. The name is compared as a
            // std::string because two char pointers would be compared by address.
            EXPECT_EQ(apf.parameters.count("BGLpath"), c.name == std::string("unknown publisher") ? 1u : 0u);
            // "rbx" matches both spellings of the folder, orbx and Orbx.
            EXPECT_EQ(apf.parameters.at("publisher"), c.path.find("rbx") != std::string::npos ? "simaddon"
                                                      : c.path.find("misc") != std::string::npos ? "unknown"
                                                                                                : "Alpha Sceneries");
        }
        EXPECT_EQ(scanLog(), c.lines);
        EXPECT_EQ(g_scanFoundAirports.load(), !want.empty());
    }

    // A redirect that cannot be written: an alert, and the airport counts as not linked.
    for (const fs::directory_entry& e : fs::directory_iterator(g_myOrbxFolder))
        fs::remove(e.path());
    // A directory of that name makes writing the file fail, and the entry inside it keeps the
    // directory from being removed or replaced as an empty one could be.
    fs::create_directories(g_myOrbxFolder / "EGLL.txt" / "in the way");
    const std::string path = writeBgl(winPath("ORBX\\EGLL.bgl"), bglAirport("EGLL", "Blocked", {bglGate(1)}));
    EXPECT_EQ(decode(path), "");
    EXPECT_THAT(log(), HasSubstr("===> could not write the redirect airports/my_ORBX/EGLL.txt to archive/simaddon/EGLL.xml"));
    EXPECT_TRUE(readApfContent(g_myOrbxFolder / "EGLL.xml").loaded);
    // The scan log is not cleared before this part: the last case of the table leaves it empty. A
    // case added at the end that links an airport would make this check fail.
    EXPECT_THAT(scanLog(), Not(Contains(HasSubstr("linked"))));
}

TEST_F(BglDecoder, ArchiveSegmentsAreEncodedWhole)
{
    EXPECT_EQ(lf_urlSegment("Drzewiecki Design"), "Drzewiecki%20Design");
    EXPECT_EQ(lf_urlSegment("A/B?c#d%e&f"), "A%2FB%3Fc%23d%25e%26f");
    EXPECT_EQ(lf_urlSegment("Sim-wings_2.0~"), "Sim-wings_2.0~");
    // Alone, "." and ".." are steps in a path and not names, so here even the dots are encoded,
    // while the dot in "2.0" stays as it is.
    EXPECT_EQ(lf_urlSegment(".."), "%2E%2E");
    EXPECT_EQ(lf_urlSegment("."), "%2E");
    EXPECT_EQ(lf_urlSegment("\xC3\xA9"), "%C3%A9");
}

TEST_F(BglDecoder, TwoTasksOfOneAirportLeaveOneWholeFile)
{
    std::vector<BglParking> first, second;
    for (uint32_t i = 1; i <= 300; ++i) {
        first.push_back(bglGate(i, 40.0 * i));
        // The numbers 1001 to 1300 share no id with the first list, so a file mixed from both
        // tasks can be told from a whole one.
        second.push_back(bglGate(i + 1000, 40.0 * i));
    }
    const std::string a = writeBgl(winPath("same\\v5\\SAME.bgl"), bglAirport("SAME", "First", first));
    const std::string b = writeBgl(winPath("same\\v6\\SAME.bgl"), bglAirport("SAME", "Second", second));
    for (int round = 0; round < 10; ++round) {
        // Each call of lf_processBGLfile gives back one running task, so the counter is raised by
        // two before the threads start. The check for 0 after the loop finds a slot lost or
        // returned twice.
        g_runningTasks += 2;
        std::thread one([&] { lf_processBGLfile(a); });
        std::thread two([&] { lf_processBGLfile(b); });
        one.join();
        two.join();
        const ApfContent apf = readApfContent(g_myThirdpartyFolder / "SAME.xml");
        ASSERT_TRUE(apf.loaded) << round;
        ASSERT_EQ(apf.stands.size(), 300u);
        // Either thread may finish last, so both results are accepted, but the name, the count of
        // 300 and the first id must belong together.
        const bool isFirst = apf.parameters.at("airport_name") == "First";
        EXPECT_EQ(apf.stands.front().at("id"), isFirst ? "g1" : "g1001");
    }
    EXPECT_EQ(g_runningTasks.load(), 0);
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(g_myThirdpartyFolder))
        left.push_back(e.path().filename().string());
    // Temporary files left over from writing would show up here beside the finished one.
    EXPECT_THAT(left, ElementsAre("SAME.xml"));
}

TEST_F(BglDecoder, FileWordsAreLittleEndianWithTheLastOneFilled)
{
    // Six bytes make one full word and a half one: 05 06 is filled up with two zero bytes to
    // 0x00000605, so the last bytes of an odd-sized file are kept.
    std::istringstream in(std::string("\x01\x02\x03\x04\x05\x06", 6));
    EXPECT_THAT(lf_readFileAsWords(in), ElementsAre(0x04030201u, 0x00000605u));
    std::istringstream empty;
    EXPECT_THAT(lf_readFileAsWords(empty), IsEmpty());
}
