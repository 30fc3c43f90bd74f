// The demo's add-on scenery: the airport scan of the laid-out Prepar3D installation generates the
// parking file of the demo airport from its BGL file, with every stand of data/runways.json, and
// the park airport's file lookup finds and reads it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/folders.h"
#include "core/geodesy.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "platform/win/paths.h"
#include "scenery/addonscan.h"
#include "scenery/apffind.h"
#include "scenery/apfread.h"
#include "scenery/parkairport.h"
#include "tools/lib/bgl/bglwriter.h"
#include "tools/lib/e2e/demolayout.h"

namespace fs = std::filesystem;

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
    gf_layoutDemo(airport, gf_readFleet(source + "/data/demo-fleet.json"), lo);
    EXPECT_THAT(qlbytest::readFile(lo.windowsRoot / "c/Users/pilot/AppData/Roaming/QLBY_P3D/parameters.xml"),
                ::testing::HasSubstr(R"(name="SCAN_AIRPORTS" value="true")"));

    // The start-up of the first run, as far as the scan needs it.
    gf_setWindowsRoot(lo.windowsRoot);
    for (const fs::path& folder : {g_myOrbxFolder, g_myThirdpartyFolder, g_outputInfoFolder})
        fs::create_directories(folder);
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
    for (pugi::xml_node p : doc.child("parkpositions").children("parkpos"))
        stands[p.attribute("id").value()] = p;
    ASSERT_EQ(stands.size(), airport.stands.size());
    for (std::size_t i = 0; i < airport.stands.size(); ++i) {
        const LayoutStand& s = airport.stands[i];
        SCOPED_TRACE(s.name);
        ASSERT_EQ(stands.count(s.name), 1u);
        const pugi::xml_node p = stands[s.name];
        EXPECT_EQ(p.attribute("latitude").value(), fmt::format("{:.6f}", s.position.lat));
        EXPECT_EQ(p.attribute("longitude").value(), fmt::format("{:.6f}", s.position.lon));
        EXPECT_EQ(p.attribute("heading").value(), fmt::format("{:.1f}", s.headingDeg == 0 ? 360.0 : s.headingDeg));
        EXPECT_EQ(p.attribute("radius").value(), fmt::format("{:.1f}", gf_layoutStandRadiusM(airport, i)));
        EXPECT_STREQ(p.attribute("ramp").value(), "false");
        EXPECT_STREQ(p.attribute("cargo").value(), "false");
    }

    // The park airport's file lookup reads it: every stand, the airport's name and altitude.
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirport = Airport{"EGLL", "LHR", airport.reference.lat, airport.reference.lon, airport.elevationFt};
        g_parkAirportIcao = "EGLL";
    }
    std::vector<Stand> table;
    ApfInfo info;
    int64_t quality = 0;
    ApfReadFollowUp followUp;
    EXPECT_EQ(gf_readApf(gf_findApf("EGLL"), info, quality, table, followUp), "");
    EXPECT_EQ(table.size(), airport.stands.size());
    EXPECT_EQ(info.airport_name, airport.name);
    EXPECT_EQ(info.altitude, static_cast<int32_t>(std::lround(airport.elevationFt)));
    gf_clearParkAirport();
    gf_clearDbase();
    g_stockAirportsPath.clear();
    gf_setWindowsRoot({});
}
