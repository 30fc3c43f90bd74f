// AI flight-plan files and their folder.
#include "simlinktest.h"

#include "core/folders.h"
#include "simlink/flightplan.h"

using ::testing::HasSubstr;
using ::testing::Not;
using qlbytest::readFile;
using qlbytest::SimLinkTest;

namespace {

// Spells out the whole expected file, including the CRLF line ends. The arguments go in unchanged,
// so a caller that expects escaped text has to pass it already escaped.
std::string planText(const char* rules, const char* origin, const char* destination)
{
    return fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                       "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\r\n"
                       "<FlightPlan.FlightPlan>\r\n"
                       "<FPType>{}</FPType>\r\n"
                       "<DepartureID>{}</DepartureID>\r\n"
                       "<DestinationID>{}</DestinationID>\r\n"
                       "</FlightPlan.FlightPlan>\r\n"
                       "</SimBase.Document>\r\n",
                       rules, origin, destination);
}

}  // namespace

// Covers the life of the folder: created below the program data folder, filled with one file per
// object id, then removed with whatever it still holds.
TEST(FlightPlanFiles, WrittenByteForByteAndRemovedWithTheFolder)
{
    qlbytest::WorkFolder work;
    gf_createFlightPlanFolder();
    EXPECT_EQ(g_flightPlanFolder, g_programDataFolder / "orig_dest");
    ASSERT_TRUE(std::filesystem::is_directory(g_flightPlanFolder));
    // The name is built from the object id alone and has no folder, so callers join it to
    // g_flightPlanFolder themselves.
    EXPECT_EQ(gf_flightPlanFileName(123), std::filesystem::path("123.pln"));

    const std::filesystem::path path = g_flightPlanFolder / gf_flightPlanFileName(123);
    ASSERT_TRUE(gf_writeFlightPlanFile(path, AcCategory::Heavy, "EDDF", "KJFK"));
    EXPECT_EQ(readFile(path), planText("IFR", "EDDF", "KJFK"));
    // The same object id again: only the second text remains.
    ASSERT_TRUE(gf_writeFlightPlanFile(path, AcCategory::Light, "EDLN", "EDKB"));
    EXPECT_EQ(readFile(path), planText("VFR", "EDLN", "EDKB"));

    // Only Large, Heavy and Buzjets fly by IFR. The rules text goes into the FPType element of the
    // file.
    const std::pair<AcCategory, const char*> rules[] = {
        {AcCategory::Light, "VFR"},   {AcCategory::Buzjets, "IFR"},  {AcCategory::Large, "IFR"},
        {AcCategory::Heavy, "IFR"},   {AcCategory::HighPerf, "VFR"}, {AcCategory::Rotorcraft, "VFR"},
    };
    for (auto [category, text] : rules)
        EXPECT_EQ(gf_flightRules(category), text) << gf_categoryName(category);

    // Route texts from the outside world cannot break the document.
    const std::filesystem::path odd = g_flightPlanFolder / gf_flightPlanFileName(7);
    // The two texts contain all five characters that XML reserves. Each must be replaced exactly
    // once: if the ampersand were handled after the others, those of the new entities would be
    // escaped a second time.
    ASSERT_TRUE(gf_writeFlightPlanFile(odd, AcCategory::Large, "A&B</DepartureID>", "\"X'<"));
    EXPECT_EQ(readFile(odd), planText("IFR", "A&amp;B&lt;/DepartureID&gt;", "&quot;X&apos;&lt;"));

    // A file that cannot be opened: false and nothing written.
    EXPECT_FALSE(gf_writeFlightPlanFile(g_flightPlanFolder / "missing" / "8.pln", AcCategory::Large, "EDDF", "KJFK"));
    EXPECT_FALSE(std::filesystem::exists(g_flightPlanFolder / "missing"));

    // Files 123.pln and 7.pln are still inside, so a removal that works on empty folders only
    // would fail here. The parent folder must survive.
    gf_removeFlightPlanFolder();
    EXPECT_FALSE(std::filesystem::exists(g_flightPlanFolder));
    EXPECT_TRUE(std::filesystem::is_directory(g_programDataFolder));
    gf_removeFlightPlanFolder();  // nothing there: nothing happens
    EXPECT_THAT(work.log(), Not(HasSubstr("gf_removeFlightPlanFolder")));
}

TEST(FlightPlanFiles, FolderCreatedWithTheProgramDataFolder)
{
    qlbytest::WorkFolder work;
    // Set after WorkFolder and before the call, because the flight plan folder is derived from
    // this path at the moment of creation. Neither "fresh" nor "QLBY_P3D" exists yet, so three
    // levels have to be made.
    g_programDataFolder = work.path() / "fresh" / "QLBY_P3D";
    gf_createFlightPlanFolder();
    EXPECT_TRUE(std::filesystem::is_directory(work.path() / "fresh" / "QLBY_P3D" / "orig_dest"));
    gf_createFlightPlanFolder();  // already there
    EXPECT_TRUE(std::filesystem::is_directory(g_flightPlanFolder));
}

// The counterpart to the byte comparison: a reader of the format has to get the original texts
// back.
TEST_F(SimLinkTest, SimulatorLoadsTheWrittenFlightPlan)
{
    connect();
    receiveUserData();
    std::uint32_t id = createOurs("DLH400", 0x3C4B26);
    gf_createFlightPlanFolder();
    const std::filesystem::path path = g_flightPlanFolder / gf_flightPlanFileName(id);
    // The ampersand is escaped in the file and must be a plain one again once the simulator has
    // read it.
    ASSERT_TRUE(gf_writeFlightPlanFile(path, AcCategory::Heavy, "EDDF", "K&JFK"));
    {
        std::lock_guard lock(g_simConnectMutex);
        // Success means only that the request was sent. Whether the plan could be loaded shows
        // after delivery, so the mutex is released first and the results are read after
        // waitDelivered.
        ASSERT_TRUE(SUCCEEDED(
            SimConnect_AISetAircraftFlightPlan(g_hSimConnect, id, path.string().c_str(), REQUEST_FLIGHT_PLAN)));
    }
    ASSERT_TRUE(world->waitDelivered());
    auto o = world->object(id);
    EXPECT_EQ(o->flightRules, "IFR");
    EXPECT_EQ(o->departure, "EDDF");
    EXPECT_EQ(o->destination, "K&JFK");
    // Has to stand before the second request, because the log keeps growing and that one does
    // produce this text.
    EXPECT_THAT(work.log(), Not(HasSubstr("load flight plan failed")));

    // A plan the simulator cannot load is reported by exception 23.
    {
        std::lock_guard lock(g_simConnectMutex);
        SimConnect_AISetAircraftFlightPlan(g_hSimConnect, id, (g_flightPlanFolder / "none.pln").string().c_str(),
                                           REQUEST_FLIGHT_PLAN);
    }
    ASSERT_TRUE(world->waitDelivered());
    EXPECT_THAT(work.log(), HasSubstr("===> SimConnect exception: load flight plan failed\r\n"));
    gf_removeFlightPlanFolder();
}
