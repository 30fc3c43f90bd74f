// Finding and reading the park airport's parking file: the finder's order, redirects and the
// download server, gf_readApf's texts and errors, and the stands' numbers and neighbours.
#include "common/apfbuilder.h"
#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/geodesy.h"
#include "core/mainwindow.h"
#include "core/settingchanges.h"
#include "core/settings.h"
#include "scenery/apffind.h"
#include "scenery/apfread.h"
#include "scenery/parkairport.h"
#include "scenery/trafficweek.h"
#include "tools/lib/rtserver/rtserver.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

// The park airport's position, and the origin from which the test stands are laid out.
constexpr double LAT = 51.47, LON = -0.45;
// One minute of latitude is one nautical mile, so a metre is 1/1852 of a minute and a minute 1/60
// of a degree. 100 m north is thus about 0.0009 degrees.
constexpr double DEG_PER_METRE = 1.0 / 1852.0 / 60.0;  // of latitude

class ApfRead : public ::testing::Test {
protected:
    // Removes a download server set in the caller's environment, so that only a test that calls
    // serve() has one. The park airport must be set because gf_readApf refuses to read without it.
    void SetUp() override
    {
        ::unsetenv("QLBY_DOWNLOAD_SERVER");
        setParkAirport("EGLL");
        g_apfHandmade = false;
        PARK_FAKE.value = false;
    }
    void TearDown() override
    {
        ::unsetenv("QLBY_DOWNLOAD_SERVER");
        gf_clearParkAirport();
        g_apfHandmade = false;
    }
    static void setParkAirport(const std::string& icao)
    {
        // Airport and ICAO code belong together, so both are replaced under one lock and another
        // thread that takes it cannot see a mixed pair.
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirport = Airport{icao, "", LAT, LON, 0};
        g_parkAirportIcao = icao;
    }
    void serve()
    {
        // Files under work/served answer requests below /downloads/. Tests may write them after
        // serve(), as long as they exist before the request.
        server.setDownloadFolder("/downloads/", work / "served");
        server.start();
        ::setenv("QLBY_DOWNLOAD_SERVER", (server.baseUrl() + "/downloads/").c_str(), 1);
    }
    // A valid parking file with the given stands (id, metres north of LAT, radius in metres).
    static qlbytest::ApfBuilder file(const std::vector<std::tuple<std::string, double, double>>& stands)
    {
        qlbytest::ApfBuilder apf;
        // The altitude is needed in each file that is meant to load: gf_readApf stops with an
        // error where the parameter is missing.
        apf.param("airport_name", "London Heathrow").param("publisher", "ACME").param("altitude", "83");
        for (const auto& [id, north, radius] : stands)
            apf.stand(id, LAT + north * DEG_PER_METRE, LON, {{"heading", "90.0"}, {"radius", fmt::format("{}", radius)}});
        return apf;
    }
    std::string read(const std::string& path)
    {
        // Clears what an earlier read left, so that the checks see this read alone. followUp is
        // deliberately not cleared by hand here: its completed mark must be set anew by
        // gf_readApf, also to false after a read that succeeded before.
        stands.clear();
        info = ApfInfo{};
        quality = 0;
        return gf_readApf(path, info, quality, stands, followUp);
    }

    // Declared before the server, so it is destroyed after it, and the served folder outlives the
    // server that reads from it.
    qlbytest::WorkFolder work;
    RtServer server;
    std::vector<Stand> stands;
    ApfInfo info;
    int64_t quality = 0;
    ApfReadFollowUp followUp;
};

}  // namespace

TEST_F(ApfRead, TheFinderTakesTheFirstHit)
{
    const std::string tp = "airports/my_thirdparty/", orbx = "airports/my_ORBX/";
    // files pairs a path with its content. The parking files are left empty, since the finder goes
    // by their presence and does not read them.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string found;
    };
    // The order is my_thirdparty's .txt, then its .xml, then the same two in my_ORBX. A redirect
    // wins without a check of its target: neither X.xml nor Y.xml is ever created here.
    const Case cases[] = {
        {"a my_thirdparty redirect first",
         {{tp + "EGLL.txt", "airports/my_ORBX/X.xml"}, {tp + "EGLL.xml", ""}, {orbx + "EGLL.txt", "archive/stock/Y.xml"}, {orbx + "EGLL.xml", ""}},
         "airports/my_ORBX/X.xml"},
        {"a my_thirdparty file before a my_ORBX redirect", {{tp + "EGLL.xml", ""}, {orbx + "EGLL.txt", "archive/stock/Y.xml"}}, tp + "EGLL.xml"},
        {"a my_ORBX redirect before its file", {{orbx + "EGLL.txt", "archive/stock/Y.xml\r\n"}, {orbx + "EGLL.xml", ""}}, "archive/stock/Y.xml"},
        {"a redirect without .xml is passed over", {{tp + "EGLL.txt", "archive/stock/Y\r\n"}, {orbx + "EGLL.xml", ""}}, orbx + "EGLL.xml"},
        {"nothing anywhere", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file left from the case before could be found first and hide the result of this one.
        fs::remove_all(work / "airports");
        for (const auto& [name, text] : c.files)
            qlbytest::writeFile(work / name, text);
        EXPECT_EQ(gf_findApf("EGLL"), c.found);
        EXPECT_EQ(gf_apfExists("EGLL"), !c.found.empty());
    }
}

TEST_F(ApfRead, RedirectLinesAndTheirPaths)
{
    struct Case {
        std::string line;
        const char* path;  // nullptr: refused or passed over
        bool alert;
    };
    // What follows the first .xml is cut off, and the rest must lie below airports or archive with
    // a slash or backslash directly after the name, so airportsX fails. A parent folder step, a
    // colon or a control character is refused even there. A line without .xml is passed over with
    // no alert, which tells it from a refusal.
    const Case cases[] = {
        {"archive/stock/EGLL.xml   \t", "archive/stock/EGLL.xml", false},
        {"archive/stock/EGLL.xml.bak", "archive/stock/EGLL.xml", false},
        {"airports\\my_ORBX\\EGLL.xml", "airports\\my_ORBX\\EGLL.xml", false},
        {"archive/thirdparty/Fly Tampa/EGLL.xml", "archive/thirdparty/Fly Tampa/EGLL.xml", false},
        {"archive/stock/EGLL", nullptr, false},
        {".xml", nullptr, true},
        {"x.xml.bak", nullptr, true},
        {"../../secret.xml", nullptr, true},
        {"airports/../../secret.xml", nullptr, true},
        {"archive/../../secret.xml", nullptr, true},
        {"airports\\..\\secret.xml", nullptr, true},
        {"C:\\Users\\pilot\\EGLL.xml", nullptr, true},
        {"/etc/EGLL.xml", nullptr, true},
        {"\\\\server\\share\\EGLL.xml", nullptr, true},
        {"airportsX/EGLL.xml", nullptr, true},
        {"archive/stock/E\x01GL.xml", nullptr, true},
        {"archive:stock/EGLL.xml", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The second line shows that only the first one counts, and the carriage return that it is
        // not taken into the path.
        qlbytest::writeFile(work / "airports/my_thirdparty/EGLL.txt", c.line + "\r\nsecond line\r\n");
        const int alerts = qlbytest::countOf(work.log(), "refused");
        // A preset text makes it visible that a refused or passed over line leaves the output
        // argument alone.
        std::string path = "unchanged";
        EXPECT_EQ(lf_readApfRedirect("airports/my_thirdparty/EGLL.txt", path), c.path != nullptr);
        EXPECT_EQ(path, c.path ? c.path : "unchanged");
        EXPECT_EQ(qlbytest::countOf(work.log(), "refused") - alerts, c.alert ? 1 : 0);
    }
    std::string path;
    EXPECT_FALSE(lf_readApfRedirect("airports/my_thirdparty/NONE.txt", path));
    qlbytest::writeFile(work / "airports/my_thirdparty/EMPTY.txt", "");
    EXPECT_FALSE(lf_readApfRedirect("airports/my_thirdparty/EMPTY.txt", path));
    // An existing escape such as %20 stays as it is and is not encoded twice, while the percent
    // sign of %zz, which is no escape, becomes %25. The two bytes of the accented letter are
    // encoded one by one, and slashes stay.
    EXPECT_EQ(gf_percentEncodePath("archive/thirdparty/Fly Tampa%20X/%zz\x7f\xc3\xa9.xml"),
              "archive/thirdparty/Fly%20Tampa%20X/%25zz%7F%C3%A9.xml");
}

TEST_F(ApfRead, FilesOnTheDownloadServer)
{
    serve();
    // The server keeps the files under P3D/, but the finder's paths leave that part out; it is
    // added when the address is built.
    file({{"S1", 0, 20}}).write(work / "served/P3D/archive/stock/EGLL.xml");
    file({{"T1", 0, 20}, {"T2", 100, 20}}).write(work / "served/P3D/archive/thirdparty/Fly Tampa/EGLL.xml");
    // The user's own EGLL.xml in the working folder survives the question for the stock file.
    qlbytest::writeFile(work / "EGLL.xml", "mine");
    EXPECT_TRUE(gf_apfExists("EGLL"));
    EXPECT_EQ(gf_findApf("EGLL"), "archive/stock/EGLL.xml");
    EXPECT_EQ(qlbytest::readFile(work / "EGLL.xml"), "mine");
    EXPECT_FALSE(gf_apfExists("EGLX"));
    EXPECT_EQ(gf_findApf("EGLX"), "");

    // A redirect to another server path is downloaded, percent-encoded, to airports/park_airport.xml.
    qlbytest::writeFile(work / "airports/my_thirdparty/EGLL.txt", "archive/thirdparty/Fly Tampa/EGLL.xml\r\n");
    // The redirect comes before the stock file that the server also has. The target has two stands
    // and the stock file one, so the count below shows which of them was read.
    const std::string path = gf_findApf("EGLL");
    EXPECT_EQ(read(path), "");
    EXPECT_EQ(stands.size(), 2u);
    EXPECT_TRUE(fs::exists(work / "airports/park_airport.xml"));
    const std::vector<RtRequest> downloads = server.requests("download");
    // Stops the test here if no request arrived, because back() on an empty vector is undefined.
    ASSERT_FALSE(downloads.empty());
    // The server records the path decoded, so the blank shows as a blank although it was sent as
    // an escape.
    EXPECT_EQ(downloads.back().path, "/downloads/P3D/archive/thirdparty/Fly Tampa/EGLL.xml");
    EXPECT_THAT(work.log(), HasSubstr("Airport file read from 'archive/thirdparty/Fly Tampa/EGLL.xml' for London Heathrow"));

    const std::string missing = read("archive/stock/NONE.xml");
    EXPECT_EQ(missing, fmt::format("failed to download: '{}/downloads/P3D/archive/stock/NONE.xml'", server.baseUrl()));
    EXPECT_THAT(work.log(), HasSubstr(missing));
}

TEST_F(ApfRead, TextsAndErrors)
{
    file({{"A1", 0, 20}}).write(work / "airports/my_thirdparty/GOOD.xml");
    file({{"A1", 0, 20}}).dropMeta("date").write(work / "airports/my_thirdparty/NODATE.xml");
    qlbytest::ApfBuilder noAltitude;
    noAltitude.param("airport_name", "X").stand("A1", LAT, LON);
    noAltitude.write(work / "airports/my_thirdparty/NOALT.xml");
    // The second A2 ends the read. A1 and the first A2 are already in the table and A3 is not
    // reached, hence two stands.
    file({{"A1", 0, 20}, {"A2", 100, 20}, {"A2", 200, 20}, {"A3", 300, 20}}).write(work / "airports/my_thirdparty/TWICE.xml");
    qlbytest::writeFile(work / "airports/my_thirdparty/BROKEN.xml", "<meta><info");

    struct Case {
        std::string path;
        std::string result;
        std::size_t stands;
    };
    // The texts are compared whole, including the numbers 65 and 94, which are part of the
    // messages. In the last case the refused path is shown percent-encoded, so its colon appears
    // as %3A.
    const Case cases[] = {
        {"", "gf_readApf: xml is empty", 0},
        {"airports/my_thirdparty/GOOD.xml", "", 1},
        {"airports/my_thirdparty/NONE.xml", "airports/my_thirdparty/NONE.xml: could not load file: airports/my_thirdparty/NONE.xml", 0},
        {"airports/my_thirdparty/BROKEN.xml", "airports/my_thirdparty/BROKEN.xml: could not load file: airports/my_thirdparty/BROKEN.xml", 0},
        {"airports/my_thirdparty/NODATE.xml", "airports/my_thirdparty/NODATE.xml: refused to load (its meta block has no date)", 0},
        {"airports/my_thirdparty/NOALT.xml", "gf_readApf: 65: Parameter altitude not found", 0},
        {"airports/my_thirdparty/TWICE.xml", "gf_readApf: 94: Parking position A2 appears more than once?", 2},
        {"airports/../GOOD.xml", "gf_readApf: refused path 'airports/../GOOD.xml'", 0},
        {"C:/x/GOOD.xml", "gf_readApf: refused path 'C%3A/x/GOOD.xml'", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(read(c.path), c.result);
        EXPECT_EQ(stands.size(), c.stands) << "what was read before an error stays";
        // In these cases completed goes along with an empty result. That does not hold in general:
        // a file without usable stands completes and still returns a text.
        EXPECT_EQ(followUp.completed, c.result.empty());
    }
    // The same file was read without error above, so the missing park airport is the only reason
    // for this refusal.
    gf_clearParkAirport();
    EXPECT_EQ(read("airports/my_thirdparty/GOOD.xml"), "gf_readApf: no park airport set");
}

TEST_F(ApfRead, AFileReadWithoutLearnedFile)
{
    // The three starting values differ from those expected after the read, so the checks prove
    // that gf_readApf sets them: 55 becomes 30, the changed mark is cleared and week 9 becomes
    // 202420.
    parking_percentage.value = 55;
    g_parkingOptionsChanged = true;
    g_rtTrafficWeek = 9;
    // A1, A2 and A3 lie 35 m and then 37 m apart, just inside and just outside the limit for
    // neighbours with radii of 20 m. Z shares A1's position and has no radius.
    file({{"A1", 0, 20}, {"A2", 35, 20}, {"A3", 72, 20}, {"Z", 0, 0}})
        .param("RT_traffic_week", "202420")
        .write(work / "airports/my_thirdparty/EGLL.xml");
    EXPECT_EQ(read("airports/my_thirdparty/EGLL.xml"), "");
    EXPECT_TRUE(followUp.completed);
    EXPECT_EQ(info.airport_name, "London Heathrow");
    EXPECT_EQ(info.publisher, "ACME");
    EXPECT_EQ(info.altitude, 83);
    // The altitude of the file is also carried into the global park airport, which SetUp had
    // created with 0.
    EXPECT_EQ(gf_parkAirportCopy()->alt, 83);
    EXPECT_EQ(quality, -1) << "no Qf_real, no Qf_soft: both halves -1";
    EXPECT_EQ(g_rtTrafficWeek.load(), 202420);
    EXPECT_FALSE(g_parkingOptionsChanged.load());
    EXPECT_EQ(parking_percentage.value.load(), 30);
    EXPECT_THAT(work.parameters(), Not(HasSubstr("parking_percentage"))) << "a run value, never saved";
    ASSERT_EQ(stands.size(), 4u);
    // Numbers follow the order in the file and start at 1, so stand number n is found at stands[n
    // - 1].
    for (std::size_t i = 0; i < stands.size(); ++i)
        EXPECT_EQ(stands[i].number, static_cast<int32_t>(i + 1));
    // 20 m + 20 m against 1.1 x 35 m = 38.5 m: neighbours; against 1.1 x 37 m = 40.7 m: not.
    EXPECT_EQ(stands[0].neighbours, (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(stands[1].neighbours, (std::vector<int32_t>{1}));
    EXPECT_EQ(stands[2].neighbours, (std::vector<int32_t>{}));
    // Even a radius of 0 makes a neighbour at the same place: 20 m + 0 m is more than 1.1 x 0 m.
    // Against A2 the 20 m fall short of 38.5 m.
    EXPECT_EQ(stands[3].neighbours, (std::vector<int32_t>{1}));
    EXPECT_EQ(g_mainWindow.g_windowStandCount.load(), 4u);
    EXPECT_EQ(g_mainWindow.g_windowParkPublisher.get(), "ACME");
    EXPECT_EQ(g_mainWindow.g_windowParkQuality.get(), "  ");
    EXPECT_FALSE(g_mainWindow.g_windowParkHandmade.load());
    const std::string log = work.log();
    for (const char* line : {"          parking_percentage      : 30%",
                             "Airport file read from 'airports/my_thirdparty/EGLL.xml' for London Heathrow",
                             "          publisher               : ACME", "          altitude                : 83 ft",
                             "          num_parkpos             : 4", "          quality factor          :   ",
                             "          RT traffic week         : 202420"})
        EXPECT_THAT(log, HasSubstr(line));

    // Stands all at 0,0: no stand, yet the read ran to its end.
    qlbytest::ApfBuilder zero;
    // A negative altitude is a valid value. The -1 for Qf_real is given explicitly here and reads
    // the same as a parameter that is absent.
    zero.param("altitude", "-20").param("Qf_real", "-1").param("Qf_soft", "20").stand("Z", 0, 0);
    zero.write(work / "airports/my_thirdparty/ZERO.xml");
    // The returned text alone does not mean that the read broke off. A caller has to look at
    // completed to tell an airport without stands from a failed read.
    EXPECT_EQ(read("airports/my_thirdparty/ZERO.xml"), "no stands found");
    EXPECT_TRUE(followUp.completed);
    EXPECT_EQ(lf_qualityFactorText(quality), "-1/20");
    EXPECT_EQ(g_mainWindow.g_windowStandCount.load(), 0u);
    EXPECT_THAT(work.log(), HasSubstr("          altitude                : -20 ft"));
}

TEST_F(ApfRead, ALargeTableIsBoundedAndItsNeighboursFoundBySweep)
{
    qlbytest::ApfBuilder big;
    big.param("altitude", "0");
    // Lays the stands out in columns of 80, 60 m apart northwards. With radii of 25 m no two are
    // neighbours, since 50 m is less than 1.1 x 60 m = 66 m.
    for (std::size_t i = 0; i < MAX_APF_STANDS + 3; ++i)
        big.stand(fmt::format("S{}", i), LAT + static_cast<double>(i % 80) * 60 * DEG_PER_METRE,
                  LON + static_cast<double>(i / 80) * 0.001, {{"radius", "25"}});
    big.write(work / "airports/my_thirdparty/EGLL.xml");
    // Cutting the table at its bound is logged but is not an error, so the result stays empty.
    EXPECT_EQ(read("airports/my_thirdparty/EGLL.xml"), "");
    EXPECT_EQ(stands.size(), MAX_APF_STANDS);
    EXPECT_EQ(qlbytest::countOf(work.log(), "more than 4000 parking positions, the rest is skipped"), 1);

    // The sweep finds what the test of every pair finds: mixed radii, one huge stand, equal
    // positions, a negative radius.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> metres(0, 600), radius(5, 45);
    std::vector<Stand> table;
    // The factor 1.6 is about 1 / cos(51.47 degrees) and makes up for the shorter degree of
    // longitude at this latitude, so the stands spread over a square of roughly 600 m.
    for (int i = 0; i < 300; ++i)
        table.emplace_back(fmt::format("R{}", i), std::vector<StandOption>{}, LAT + metres(rng) * DEG_PER_METRE,
                           LON + metres(rng) * DEG_PER_METRE * 1.6, 0, radius(rng), false, false, false);
    // The field is in nautical miles, unlike the constructor's metres. The farthest pair is about
    // 850 m apart, so this stand is a neighbour of each other one, and a search limited to typical
    // radii would miss it.
    table[10].radius = 2;  // 3700 m
    table[11].latitude = table[12].latitude;
    table[11].longitude = table[12].longitude;
    // About -18.5 m. Such a stand has a neighbour only where the other radius outweighs both this
    // deficit and 1.1 times the distance.
    table[13].radius = -0.01;
    // Must run before the comparison, because the expected lists are built from the numbers it
    // assigns.
    gf_numberAndLinkStands(table);
    for (const Stand& a : table) {
        std::vector<int32_t> expected;
        // Tests each stand against the whole table with the same strict comparison. The table is
        // in number order, so expected is ascending, and the equality check also requires the
        // sweep to deliver its neighbours sorted and without duplicates.
        for (const Stand& b : table)
            if (b.number != a.number &&
                a.radius + b.radius > 1.1 * gf_distanceNm(Lalo{a.latitude, a.longitude}, Lalo{b.latitude, b.longitude}))
                expected.push_back(b.number);
        EXPECT_EQ(a.neighbours, expected) << a.name;
    }
}
