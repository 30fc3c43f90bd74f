// The airports database and the closest-airport rule.
#include "common/datakey.h"
#include "common/workfolder.h"
#include "core/datafileskey.h"
#include "core/geodesy.h"
#include "core/usererror.h"
#include "scenery/airports.h"
#include "tools/lib/encdata.h"
#include "tools/lib/rtserver/rtserver.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

constexpr double c_lat = 50.0, c_lon = 7.0;  // the user's position in the closest-airport cases

// An airport nm nautical miles north of the user's position.
Airport lf_north(const char* code, double nm)
{
    // One nautical mile is taken as one minute of latitude, so 3 nm gives 50.05 degrees and -3 nm
    // gives 49.95, which is south of the user. The longitude stays the same, so the difference in
    // latitude alone sets the distance.
    return Airport{code, "", c_lat + nm / 60.0, c_lon, 100};
}

// Each tuple holds a stand's id, latitude and longitude. Seven decimals resolve about a
// centimetre, fine enough for the 150 m stand used below.
std::string lf_parkingFile(const std::vector<std::tuple<const char*, double, double>>& stands)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<parkpositions>\n";
    for (const auto& [id, lat, lon] : stands)
        xml += fmt::format("  <parkpos id=\"{}\" latitude=\"{:.7f}\" longitude=\"{:.7f}\"/>\n", id, lat, lon);
    return xml + "</parkpositions>\n";
}

// The airport list is global and outlives a test, so it is reset on both sides of each one.
// Without that, airports from one test could satisfy or spoil the next.
class Airports : public ::testing::Test {
protected:
    void SetUp() override { gf_resetAirports(); }
    void TearDown() override { gf_resetAirports(); }

    qlbytest::WorkFolder work;
};

}  // namespace

TEST_F(Airports, ElementsAreReadSkippedAndSorted)
{
    // Nine elements go in and three come out. EDDL, EDDK and the airport without a code are kept,
    // and sorting turns that order round. EDDF lacks its altitude, four others carry unusable
    // numbers, and the runway is not an airport element.
    gf_readAirportsText(R"(<airports>
        <airport code="EDDL" iata="DUS" lat="51.289501" lon="6.76678" alt="147"/>
        <airport code="EDDK" lat=" 50.8659abc" lon="7.1427" alt="302"/>
        <airport code="EDDF" lat="50.0333" lon="8.5706"/>
        <airport code="EDDM" lat="48.35" lon="11.78" alt="no number"/>
        <airport code="EDDH" lat="1e999" lon="10" alt="53"/>
        <airport code="EDDV" lat="52.46" lon="-nan" alt="183"/>
        <airport code="EDDW" lat="53.05" lon="8.79" alt="inf"/>
        <runway code="EDDS" lat="48" lon="9" alt="1"/>
        <airport lat="1" lon="2" alt="3"/>
      </airports>)",
                        "input/airports.xml");
    // This must be an ASSERT, because the checks below index the list up to 2.
    ASSERT_EQ(g_airports.size(), 3u);
    // A missing code is no error: it is read as an empty string, which sorts before every other
    // code.
    EXPECT_EQ(g_airports[0].code, "");
    EXPECT_EQ(g_airports[1].code, "EDDK");
    EXPECT_DOUBLE_EQ(g_airports[1].lat, 50.8659);  // trailing letters ignored
    EXPECT_EQ(g_airports[2].code, "EDDL");
    EXPECT_DOUBLE_EQ(g_airports[2].alt, 147);
    EXPECT_EQ(g_airports[0].airportDisplayName(), "?");
    EXPECT_EQ(g_airports[1].airportDisplayName(), "EDDK");
    EXPECT_EQ(g_airports[2].airportDisplayName(), "EDDL (DUS)");
    const std::string log = work.log();
    EXPECT_THAT(log, HasSubstr("Missing lat/lon/alt for airport 'EDDF'"));
    EXPECT_THAT(log, HasSubstr("Error parsing coordinates for airport 'EDDM': "));
    EXPECT_THAT(log, HasSubstr("Error parsing coordinates for airport 'EDDH': "));
    EXPECT_THAT(log, HasSubstr("Error parsing coordinates for airport 'EDDV': '-nan' is no number"));
    EXPECT_THAT(log, HasSubstr("Error parsing coordinates for airport 'EDDW': 'inf' is out of range"));
    EXPECT_THAT(log, HasSubstr("3 airports read"));
}

TEST_F(Airports, ReadOncePerProcessFromTheEncipheredFile)
{
    // key refers into env, so env has to live until the last encipherment in this test.
    const qlbytest::KeyEnvironment env;
    const DataKey& key = env.key;

    // Each pair is the plain text to encipher and the message expected. The empty text has to come
    // first, since it stands for a missing file and the later rounds leave an airports.enc behind.
    const std::pair<std::string, std::string> failures[] = {
        {"", "88: input/airports.xml not loaded: "},  // no file: the decryption failed
        {"<airports><airport", "88: input/airports.xml not loaded: "},
        {"<places/>", "88: Missing <airports> root in: input/airports.xml"},
    };
    for (const auto& [xml, message] : failures) {
        SCOPED_TRACE(message);
        if (!xml.empty())
            qlbytest::writeFile(work / "input/airports.enc", gf_encipherBytes(key.bytes, xml));
        try {
            gf_readAirports();
            // Reached only if nothing was thrown. ADD_FAILURE does not leave the test, so the
            // check for leftover plain text still runs.
            ADD_FAILURE() << "accepted";
        } catch (const UserErrorException& e) {
            EXPECT_THAT(e.what(), HasSubstr(message));
        }
        // The deciphered text must not stay on disk, after a failed read just as after a good one.
        EXPECT_FALSE(fs::exists(work / "input/airports.xml"));
    }

    qlbytest::writeFile(work / "input/airports.enc",
                        gf_encipherBytes(key.bytes, R"(<airports><airport code="EDDL" lat="51.29" lon="6.77" alt="147"/></airports>)"));
    // Succeeds after three failures, so a failed read is not remembered as done.
    EXPECT_TRUE(gf_readAirports());
    EXPECT_FALSE(fs::exists(work / "input/airports.xml"));
    // With the file gone a real read would throw as in the first failure case, so the next call
    // can only succeed from memory.
    fs::remove(work / "input/airports.enc");
    EXPECT_TRUE(gf_readAirports());  // a second call does not read again
    EXPECT_EQ(g_airports.size(), 1u);
}

TEST_F(Airports, TheShippedAirportsRead)
{
    const std::string xml = qlbytest::readFile(fs::path(QLBY_SOURCE_DIR) / "data/airports.xml");
    ASSERT_FALSE(xml.empty());
    gf_readAirportsText(xml, "input/airports.xml");
    EXPECT_GT(g_airports.size(), 5000u);
    EXPECT_TRUE(std::is_sorted(g_airports.begin(), g_airports.end(),
                               [](const Airport& a, const Airport& b) { return a.code < b.code; }));
    const auto eddl = gf_closestAirport(51.2895, 6.7668);
    ASSERT_TRUE(eddl);
    EXPECT_EQ(eddl->get().airportDisplayName(), "EDDL (DUS)");
    EXPECT_THAT(work.log(), Not(HasSubstr("Error parsing")));

    // Returns a pointer into g_airports, or null for an unknown code. It stays valid only while
    // the list is unchanged.
    const auto lt_find = [](std::string_view code) -> const Airport* {
        for (const Airport& a : g_airports)
            if (a.code == code)
                return &a;
        return nullptr;
    };
    // Airports opened or renamed in the last years, at their current places.
    const std::pair<const char*, const char*> current[] = {
        {"LTFM", "LTFM (IST)"}, {"OTHH", "OTHH (DOH)"}, {"ZBAD", "ZBAD (PKX)"}, {"FAOR", "FAOR (JNB)"},
        {"SPJC", "SPJC (LIM)"}, {"VGHS", "VGHS (DAC)"}, {"EDDB", "EDDB (BER)"}, {"LTBA", "LTBA (ISL)"}};
    for (const auto& [code, shown] : current) {
        const Airport* a = lt_find(code);
        ASSERT_TRUE(a) << code;
        EXPECT_EQ(a->airportDisplayName(), shown);
    }
    // These codes are no longer in use, so here a null result is the pass.
    for (const char* gone : {"FAJS", "SPIM", "VGZR", "EDDT", "EDDI"})
        EXPECT_FALSE(lt_find(gone)) << gone;
    const auto qingdao = gf_closestAirport(36.361953, 120.088171);  // the airport opened in 2021
    ASSERT_TRUE(qingdao);
    EXPECT_EQ(qingdao->get().code, "ZSQD");

    // Berlin Tegel closed in 2020: no airport in use lies within 5 nm of it, the nearest is BER.
    const Lalo tegel{52.5597, 13.2877};
    EXPECT_FALSE(gf_closestAirport(tegel.lat, tegel.lon));
    // The search is done by hand because gf_closestAirport gives nothing beyond 5 nm. front()
    // needs a non-empty list, which the airports found above guarantee.
    const Airport* nearest = &g_airports.front();
    for (const Airport& a : g_airports)
        if (gf_distanceNm(tegel, {a.lat, a.lon}) < gf_distanceNm(tegel, {nearest->lat, nearest->lon}))
            nearest = &a;
    EXPECT_EQ(nearest->code, "EDDB");
}

TEST_F(Airports, ClosestAirportInCodeOrder)
{
    struct Case {
        const char* what;
        std::vector<Airport> airports;
        const char* expected;  // nullptr: none
    };
    // The lists bypass the reader and its sorting, so they must be written in code order. No stand
    // files exist here, so distance to the airport alone decides.
    const Case cases[] = {
        {"equal distances keep the earlier code", {lf_north("AAAA", 3), lf_north("BBBB", -3)}, "AAAA"},
        {"nearest wins without stands", {lf_north("AAAA", 4), lf_north("BBBB", 1), lf_north("CCCC", 2)}, "BBBB"},
        {"nothing within 5 nm", {lf_north("AAAA", 5.5), lf_north("BBBB", -6)}, nullptr},
        {"just inside 5 nm", {lf_north("AAAA", 4.999)}, "AAAA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_airports = c.airports;
        const auto found = gf_closestAirport(c_lat, c_lon);
        // A null expectation has to be split off, as it cannot be compared with a string.
        if (!c.expected)
            EXPECT_FALSE(found);
        else
            EXPECT_EQ(found ? found->get().code : "(none)", c.expected);
    }
    // A 4 nm, B 1 nm, C 2 nm: the neighbour is the displaced A, not the second-closest C.
    EXPECT_THAT(work.log(), HasSubstr("Airport BBBB is closest, neighbour is AAAA"));
    // The log covers all four cases. Where AAAA wins it displaced no earlier airport, so it has no
    // neighbour to report.
    EXPECT_THAT(work.log(), Not(HasSubstr("Airport AAAA is closest, neighbour is")));
}

TEST_F(Airports, NeighbourWithACloserStandWins)
{
    // AAAA has to come first: BBBB then displaces it and makes it the neighbour whose stands are
    // compared.
    g_airports = {lf_north("AAAA", 4), lf_north("BBBB", 1)};
    // A's nearest stand lies 150 m from the user, B's 1 nm away.
    qlbytest::writeFile(work / "airports/my_thirdparty/AAAA.xml",
                        lf_parkingFile({{"A1", c_lat + 150.0 / 1852 / 60, c_lon}, {"A2", c_lat + 0.1, c_lon}}));
    // B7 is 1 nm or 1852 m away and loses to A1 at 150 m. A2, 0.1 degrees or 6 nm off, shows that
    // the nearest stand of a file counts, not just any.
    qlbytest::writeFile(work / "airports/my_ORBX/BBBB.xml", lf_parkingFile({{"B7", c_lat + 1.0 / 60, c_lon}}));
    const auto found = gf_closestAirport(c_lat, c_lon);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->get().code, "AAAA");
    EXPECT_THAT(work.log(), HasSubstr("Airport BBBB is closest, but stand A1 at neighbouring airport AAAA is "
                                      "closer at 150 meters ..."));

    // A distance of 100 means no stand was found, and the name passed in is then left alone. The
    // three calls cover no file, a file without stands and broken XML.
    std::string stand = "unchanged";
    EXPECT_DOUBLE_EQ(gf_readDestApfForClosestStand(lf_north("CCCC", 0), c_lat, c_lon, stand), 100);
    qlbytest::writeFile(work / "airports/my_thirdparty/DDDD.xml", "<parkpositions/>");
    EXPECT_DOUBLE_EQ(gf_readDestApfForClosestStand(lf_north("DDDD", 0), c_lat, c_lon, stand), 100);
    qlbytest::writeFile(work / "airports/my_thirdparty/EEEE.xml", "<parkpositions><parkpos");
    EXPECT_DOUBLE_EQ(gf_readDestApfForClosestStand(lf_north("EEEE", 0), c_lat, c_lon, stand), 100);
    EXPECT_EQ(stand, "unchanged");
}

TEST_F(Airports, StandsOfAStockFileOnTheServer)
{
    RtServer server;
    server.setDownloadFolder("/downloads/", work / "served");
    // The variable set next holds for the whole process and is unset at the end. The checks
    // between are EXPECTs, which do not return early; a failing ASSERT would skip the unset.
    server.start();
    ::setenv("QLBY_DOWNLOAD_SERVER", (server.baseUrl() + "/downloads/").c_str(), 1);
    qlbytest::writeFile(work / "served/P3D/archive/stock/SSSS.xml", lf_parkingFile({{"S1", c_lat + 0.5 / 60, c_lon}}));
    // A redirect in the user's folder naming a server path.
    qlbytest::writeFile(work / "airports/my_thirdparty/RRRR.txt", "archive/stock/SSSS.xml  \r\nignored\r\n");

    std::string stand;
    // S1 lies 0.5/60 degrees north, which is 0.5 nm. The tolerance of 0.0001 nm is about 19 cm.
    EXPECT_NEAR(gf_readDestApfForClosestStand(lf_north("SSSS", 0), c_lat, c_lon, stand), 0.5, 1e-4);
    EXPECT_EQ(stand, "S1");
    // RRRR has only a text file, whose first line leads to the same stand file. The trailing
    // blanks, the carriage return and the second line must not end up in the path, which also
    // omits the P3D folder.
    EXPECT_NEAR(gf_readDestApfForClosestStand(lf_north("RRRR", 0), c_lat, c_lon, stand), 0.5, 1e-4);
    // Neither a fixed name nor the server's file name may remain in the work folder after the
    // download.
    EXPECT_FALSE(fs::exists(work / "airport.xml"));
    EXPECT_FALSE(fs::exists(work / "SSSS.xml"));
    // MISS exists neither locally nor on the server, and a failed download counts as no stand
    // rather than as an error.
    EXPECT_DOUBLE_EQ(gf_readDestApfForClosestStand(lf_north("MISS", 0), c_lat, c_lon, stand), 100);
    ::unsetenv("QLBY_DOWNLOAD_SERVER");
}
