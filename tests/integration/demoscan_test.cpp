// The demo's add-on scenery: the airport scan of the laid-out Prepar3D installation generates the
// parking file of the demo airport from its BGL file, with every stand of data/runways.json, and
// the park airport's file lookup finds and reads it with the demo's learned file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/folders.h"
#include "core/geodesy.h"
#include "core/helpers.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "platform/win/paths.h"
#include "scenery/addonscan.h"
#include "scenery/apffind.h"
#include "scenery/apfread.h"
#include "scenery/learnedapf.h"
#include "scenery/parkairport.h"
#include "tools/lib/bgl/bglwriter.h"
#include "tools/lib/e2e/demolayout.h"

namespace fs = std::filesystem;

// Lays out the demo in a work folder, runs the scan on it and compares the result with the layout
// it was built from. The same airport and fleet objects feed both the layout and the expectations.
TEST(DemoScan, TheDemoSceneryGivesTheParkingFileOfTheAirportsStands)
{
    const std::string source = QLBY_SOURCE_DIR;
    qlbytest::WorkFolder work;
    const AirportLayout airport = gf_readAirportLayout(source + "/data/runways.json", "EGLL");
    DemoLayoutOptions lo;
    lo.programFolder = work.path();
    lo.windowsRoot = work.path() / "windows";
    lo.dataDownloads = std::string(QLBY_BINARY_DIR) + "/data/downloads";
    lo.simScenarioFile = work.path() / "sim.json";
    // Kept for the end of the test, where its liveries decide which aircraft a stand may hold.
    const Fleet fleet = gf_readFleet(source + "/data/demo-fleet.json");
    gf_layoutDemo(airport, fleet, lo);
    // Shows that the laid-out parameters switch the scan on; the test itself sets SCAN_AIRPORTS
    // directly further down.
    EXPECT_THAT(qlbytest::readFile(lo.windowsRoot / "c/Users/pilot/AppData/Roaming/QLBY_P3D/parameters.xml"),
                ::testing::HasSubstr(R"(name="SCAN_AIRPORTS" value="true")"));

    // The start-up of the first run, as far as the scan needs it.
    gf_setWindowsRoot(lo.windowsRoot);
    // These paths are relative, so they land in the work folder, where the generated file is later
    // opened.
    for (const fs::path& folder : {g_myOrbxFolder, g_myThirdpartyFolder, g_outputInfoFolder})
        fs::create_directories(folder);
    // Cleared first so that entries left by another test in this process cannot mix with the
    // file's.
    gf_clearDbase();
    gf_readDbaseText(qlbytest::readFile(source + "/data/dbase.xml"), "dbase.xml");
    SIM_INSTALL_PATH.value = std::string(DEMO_P3D_PATH);
    g_stockAirportsPath = gf_joinWindowsPath(DEMO_P3D_PATH, "Scenery");
    AFG_AUTOMATIC.value = true;
    SCAN_AIRPORTS.value = true;
    gf_scanAddonAirports();

    EXPECT_EQ(gf_findApf("EGLL"), "airports/my_thirdparty/EGLL.xml");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((work.path() / "airports/my_thirdparty/EGLL.xml").c_str()));
    std::map<std::string, pugi::xml_node> stands;
    // Keyed by id, so two positions with the same name collapse into one entry and the count below
    // comes out short.
    for (pugi::xml_node p : doc.child("parkpositions").children("parkpos"))
        stands[p.attribute("id").value()] = p;
    ASSERT_EQ(stands.size(), airport.stands.size());
    for (std::size_t i = 0; i < airport.stands.size(); ++i) {
        const LayoutStand& s = airport.stands[i];
        SCOPED_TRACE(s.name);
        // Checked before the lookup, because operator[] would quietly insert an empty node for a
        // missing name.
        ASSERT_EQ(stands.count(s.name), 1u);
        const pugi::xml_node p = stands[s.name];
        // The attributes are compared as text, so the number of decimals is part of the
        // expectation.
        EXPECT_EQ(p.attribute("latitude").value(), fmt::format("{:.6f}", s.position.lat));
        EXPECT_EQ(p.attribute("longitude").value(), fmt::format("{:.6f}", s.position.lon));
        // A heading of 0 is expected as 360.0, while 90 stays 90.0.
        EXPECT_EQ(p.attribute("heading").value(), fmt::format("{:.1f}", s.headingDeg == 0 ? 360.0 : s.headingDeg));
        EXPECT_EQ(p.attribute("radius").value(), fmt::format("{:.1f}", gf_layoutStandRadiusM(airport, i)));
        // STREQ compares the characters; EXPECT_EQ on two C strings would compare pointers.
        EXPECT_STREQ(p.attribute("ramp").value(), "false");
        EXPECT_STREQ(p.attribute("cargo").value(), "false");
    }

    // The park airport's file lookup reads it: every stand, the airport's name and altitude.
    {
        // The braces end the lock before gf_readApf runs.
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirport = Airport{"EGLL", "LHR", airport.reference.lat, airport.reference.lon, airport.elevationFt};
        g_parkAirportIcao = "EGLL";
    }
    std::vector<Stand> table;
    ApfInfo info;
    int64_t quality = 0;
    ApfReadFollowUp followUp;
    // An empty return value means that the file was read without an error.
    EXPECT_EQ(gf_readApf(gf_findApf("EGLL"), info, quality, table, followUp), "");
    EXPECT_EQ(table.size(), airport.stands.size());
    EXPECT_EQ(info.airport_name, airport.name);
    // The file's altitude is in whole feet, so the layout's elevation is rounded to the nearest:
    // 82.6 would give 83.
    EXPECT_EQ(info.altitude, static_cast<int32_t>(std::lround(airport.elevationFt)));

    // The demo's learned file lies where the program looks for the generated file's learned file,
    // and fills the schedule stands with aircraft that have installed liveries.
    EXPECT_EQ(info.publisher, DEMO_SCENERY_PUBLISHER);
    // The publisher read from the generated file is part of the lookup, so a different one could
    // lead away from the demo's learned file.
    EXPECT_EQ(lf_learnedApfPath("EGLL", info.publisher), gf_demoLearnedFile("EGLL"));
    EXPECT_TRUE(g_mainWindow.g_windowParkLearned.load());
    std::set<std::pair<std::string, std::string>> installed;
    for (const FleetLivery& l : fleet.liveries)
        installed.emplace(l.airline, l.type);
    std::size_t scheduled = 0;
    for (std::size_t i = 0; i < airport.stands.size(); ++i) {
        // Matched by name, so the table need not keep the layout's order. The assertion that
        // follows guards the dereference.
        const auto stand = std::find_if(table.begin(), table.end(), [&](const Stand& s) { return s.name == airport.stands[i].name; });
        ASSERT_NE(stand, table.end());
        SCOPED_TRACE(stand->name);
        if (gf_demoStandUse(airport, i) != DemoStandUse::schedules) {
            // Stands with another use must stay without options and do not count as scheduled.
            EXPECT_TRUE(stand->options.empty());
            continue;
        }
        ++scheduled;
        // Indexed by day 1 to 7, with entry 0 unused; the assertion on o.day keeps the index in
        // range.
        uint64_t covered[8] = {};
        for (const StandOption& o : stand->options) {
            EXPECT_TRUE(installed.count({o.airline, o.type})) << o.airline << " " << o.type;
            EXPECT_FALSE(o.callsign.empty());
            EXPECT_FALSE(o.callsign2.empty());
            ASSERT_TRUE(o.day >= 1 && o.day <= 7);
            // Each bit is one half hour, and no two options may claim the same one on a day: masks
            // 0x3 and 0x6 share bit 1 and would fail.
            EXPECT_EQ(covered[o.day] & o.halfHours, 0u);
            covered[o.day] |= o.halfHours;
        }
        for (int day = 1; day <= 7; ++day)
            EXPECT_EQ(covered[day], (uint64_t{1} << 48) - 1) << "day " << day;
    }
    // Without a lower bound the loop would also pass if no stand had schedules.
    EXPECT_GE(scheduled, 10u);
    // These globals outlive the test, so they are emptied for whichever test runs next in the
    // process.
    gf_clearParkAirport();
    gf_clearDbase();
    g_stockAirportsPath.clear();
    gf_setWindowsRoot({});
}
