// A real AI-model package of the field samples (SimObjects\Airplanes with aircraft.cfg files of
// many makers and an add-on.xml): scanned manually and through the automatic discovery.
#include "core/folders.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/liverydata.h"
#include "liveries/liveryfixture.h"
#include "liveries/liveryindex.h"
#include "liveries/liveryscan.h"
#include "liveries/regcodes.h"
#include "platform/win/paths.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <fmt/format.h>
#include <set>

using namespace qlbytest;
using ::testing::HasSubstr;

namespace {

class RealAircraft : public LiveryTest {
protected:
    void SetUp() override
    {
        real = realdataDir();
        if (real.empty())
            GTEST_SKIP() << "the field samples are not on this machine";
        LiveryTest::SetUp();
        gf_clearDbase();
        // The ICAO designators of the package's types; BA46, TRI, "atp" and "Concorde" are not.
        g_largeTypes = {"A20N", "A21N", "A318", "A319", "A320", "A321", "B732", "B734", "B752", "BA11", "E170",
                        "E190", "SF34", "B461", "B462", "B463", "ATP", "T134"};
        g_heavyTypes = {"A332", "A333", "A359", "A35K", "A388", "B703", "B741", "B742", "B744", "B748", "B762",
                        "B763", "B772", "B77W", "B788", "B789", "B78X", "DC10", "L101", "VC10"};
        g_knownTypes.insert(g_largeTypes.begin(), g_largeTypes.end());
        g_knownTypes.insert(g_heavyTypes.begin(), g_heavyTypes.end());
        g_typeFixes = {{"A350", "A359"}};
        g_dbaseRecords["G-XWBA"] = DbaseRecord{"BAW", "A35K", "", false};
        g_icaoAirlines = {"BAW", "CFE", "TCX", "MYT", "GSS", "BCC", "AWC", "AUH", "AIH", "ZZZ"};
        SCAN_LIVERIES.value = true;
        LIG_PRIORITIZE.value = false;
        for (StringParameter* folder : g_lfolders)
            folder->value = std::string();
    }
    void TearDown() override
    {
        if (!real.empty())
            LiveryTest::TearDown();
        gf_setWindowsRoot({});
        ::unsetenv("APPDATA");
    }
    std::set<std::string> lines(const std::filesystem::path& rel) const
    {
        std::set<std::string> out;
        std::string text = readFile(root() / rel);
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            out.insert(text.substr(start, end - start));
        return out;
    }
    std::filesystem::path real;
};

}  // namespace

TEST_F(RealAircraft, ManualScanAndReports)
{
    const std::string folder = (real / "aircraft").string();
    LIG_AUTOMATIC.value = false;
    lfolder0.value = folder;
    gf_scanLiveries();
    const std::string airplanes = folder + "\\Simobjects\\Airplanes\\";

    // Every livery comes back from LiveriesScanned.xml into the index, each title once.
    const size_t count = g_mainWindow.g_liveryCount.load();
    EXPECT_GT(count, 200u);
    EXPECT_TRUE(logHas(fmt::format("{} liveries found in {}", count, folder)));
    std::set<std::string> titles;
    for (const auto& [airline, types] : g_liveryIndex)
        for (const auto& [type, list] : types)
            for (const IndexedLivery& l : list) {
                EXPECT_TRUE(titles.insert(l.title).second) << l.title;
                EXPECT_TRUE(g_knownTypes.contains(type)) << type;
            }
    EXPECT_EQ(titles.size(), count);

    // Files named Aircraft.cfg, CR LF files, folders whose case differs from the cfg (Model.RR for
    // model=RR, BAE146.air for sim=bae146) and the fixed A350 all give liveries; the A350's
    // registration, known to the database, makes it an A35K of BAW.
    EXPECT_TRUE(g_liveryIndex["BAW"].contains("B789"));
    EXPECT_TRUE(g_liveryIndex["BAW"].contains("L101"));
    EXPECT_TRUE(g_liveryIndex["BAW"].contains("A35K"));
    EXPECT_EQ(lines(g_airlineModelConversionsPath),
              std::set<std::string>{fmt::format("{:80} G-XWBA model A359 => A35K", "BAvMM_A35K_BAW")});
    EXPECT_TRUE(g_matchMaps[1].contains("GSS"));  // the Jetlift 747-8F is a cargo livery
    EXPECT_FALSE(g_liveryIndex["BAW"].contains("B461"));  // its atc_model BA46 is no ICAO type

    EXPECT_EQ(lines(g_fixesPath),
              std::set<std::string>{"Model fix: A350 found in " + airplanes + "A35K\\aircraft.cfg changed into A359"});
    EXPECT_EQ(lines(g_invalidAircraftCodesPath),
              (std::set<std::string>{"BA46             in " + airplanes + "B461\\aircraft.cfg",
                                     "BA46             in " + airplanes + "B462\\Aircraft.cfg",
                                     "BA46             in " + airplanes + "B463\\Aircraft.cfg",
                                     "Concorde         in " + airplanes + "CONC\\aircraft.CFG",
                                     "TRI              in " + airplanes + "TRID\\aircraft.cfg",
                                     "atp              in " + airplanes + "ATP\\Aircraft.cfg"}));
    EXPECT_EQ(lines(g_inlineRegcodesPath),
              (std::set<std::string>{"G-MLJL 'TFS A330-200 Mytravel' => already in use by 'TFS A330-200 Airtours'",
                                     "G-MLJL 'TFS A330-200 Thomas Cook' => already in use by 'TFS A330-200 Airtours'"}));
    std::set<std::string> incomplete = lines(g_incompleFltsimSectionsPath);
    EXPECT_TRUE(incomplete.contains(airplanes + "B742\\model.PW or related path does not exist: [fltsim.8]"));
    EXPECT_TRUE(incomplete.contains("'" + airplanes + "VC10' '[fltsim.0]' has no airline and regcode not in dbase"));
    EXPECT_TRUE(logHas("Category Light: No livery found"));
}

TEST_F(RealAircraft, AutomaticDiscoveryThroughAddOnXml)
{
    gf_setWindowsRoot(root() / "windows");
    ::setenv("APPDATA", "C:\\Users\\pilot\\AppData\\Roaming", 1);
    writeFile(root() / "windows/c/Users/pilot/AppData/Roaming/Lockheed Martin/Prepar3D v5/add-ons.cfg",
              "[Package.0]\nPATH=" + (real / "aircraft").string() + "\nACTIVE=true\nREQUIRED=false\n");
    LIG_AUTOMATIC.value = true;
    gf_scanLiveries();
    EXPECT_TRUE(logHas("      Simobjects found:SimObjects\\Airplanes"));
    EXPECT_TRUE(logHas("1 AI add-on package found"));
    EXPECT_THAT(log(), HasSubstr(" liveries found in " + (real / "aircraft").string() + "\\SimObjects\\Airplanes"));
    EXPECT_TRUE(g_liveryIndex["BAW"].contains("B789"));
}
