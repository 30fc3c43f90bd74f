// A real AI-model package of the field samples (SimObjects\Airplanes with aircraft.cfg files of
// many makers and an add-on.xml): scanned manually and through the automatic discovery, against
// the aircraft database the program ships.
#include "core/folders.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/liverydata.h"
#include "liveries/liveryfixture.h"
#include "liveries/liveryindex.h"
#include "liveries/liveryscan.h"
#include "liveries/matcher.h"
#include "liveries/regcodes.h"
#include "platform/win/paths.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <set>

using namespace qlbytest;
using ::testing::HasSubstr;

namespace {

// Runs the scan on a real package of aircraft folders with the database the program ships, first
// by a manual folder, then together with a second folder, and finally through the automatic
// discovery. The package is read where it lies, while the XML and the reports go below root().
// Where the samples are missing, the tests are skipped. After a scan the tests compare the index
// built from the XML with the count, the log and the report lines, which lines() reads as a set so
// that their order does not matter.
class RealAircraft : public LiveryTest {
protected:
    void SetUp() override
    {
        // Set before the skip, because TearDown uses it to tell whether the base set-up has run.
        real = realdataDir();
        if (real.empty())
            GTEST_SKIP() << "the field samples are not on this machine";
        LiveryTest::SetUp();
        // Needed before the scan: the database corrects types by registration.
        loadShippedDbase();
        SCAN_LIVERIES.value = true;
        LIG_PRIORITIZE.value = false;
        for (StringParameter* folder : g_lfolders)
            folder->value = std::string();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skip in SetUp. The base part is then left out, as
        // its counterpart was not run, while the two resets below do no harm.
        if (!real.empty())
            LiveryTest::TearDown();
        gf_setWindowsRoot({});
        ::unsetenv("APPDATA");
    }
    // Returns the lines of a report without their CR LF. Equal lines fall together, and text after
    // the last CR LF is not included.
    std::set<std::string> lines(const std::filesystem::path& rel) const
    {
        std::set<std::string> out;
        std::string text = readFile(root() / rel);
        size_t start = 0;
        // For "a\r\nb\r\n" the ends are found at 1 and 4 and the next starts are 3 and 6, where
        // the search finds nothing more.
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            out.insert(text.substr(start, end - start));
        return out;
    }
    // Folder of the samples; empty when they are not on this machine.
    std::filesystem::path real;
};

}  // namespace

TEST_F(RealAircraft, ManualScanAndReports)
{
    const std::string folder = (real / "aircraft").string();
    LIG_AUTOMATIC.value = false;
    lfolder0.value = folder;
    gf_scanLiveries();
    // The reports of the manual scan show this spelling, whereas the automatic scan shows the
    // SimObjects spelling from add-on.xml.
    const std::string airplanes = folder + "\\Simobjects\\Airplanes\\";

    // Every livery comes back from LiveriesScanned.xml into the index, each title once.
    const size_t count = g_mainWindow.g_liveryCount.load();
    // A lower bound, so that the comparisons of counts below cannot pass on an empty scan.
    EXPECT_GT(count, 200u);
    EXPECT_TRUE(logHas(fmt::format("{} liveries found in {}", count, folder)));
    std::set<std::string> titles;
    for (const auto& [airline, types] : g_liveryIndex)
        for (const auto& [type, list] : types)
            for (const IndexedLivery& l : list) {
                // insert reports false for a title already present, so a duplicate anywhere in the
                // index fails here and names the title.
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
    // The type of this livery changes twice: the code A350 in its file is first fixed to A359, and
    // the database then turns A359 into A35K. This report shows the second change, the fixes
    // report below the first.
    EXPECT_EQ(lines(g_airlineModelConversionsPath),
              std::set<std::string>{fmt::format("{:80} G-XWBA model A359 => A35K", "BAvMM_A35K_BAW")});
    EXPECT_TRUE(g_matchMaps[1].contains("GSS"));  // the Jetlift 747-8F is a cargo livery
    EXPECT_FALSE(g_liveryIndex["BAW"].contains("B461"));  // its atc_model BA46 is no ICAO type

    EXPECT_EQ(lines(g_fixesPath),
              std::set<std::string>{"Model fix: A350 found in " + airplanes + "A35K\\aircraft.cfg changed into A359"});
    // Codes appear with the letter case of the file, as in "atp" and "Concorde". The comparison is
    // exact, so a further rejected code would fail the test.
    EXPECT_EQ(lines(g_invalidAircraftCodesPath),
              (std::set<std::string>{"BA46             in " + airplanes + "B461\\aircraft.cfg",
                                     "BA46             in " + airplanes + "B462\\Aircraft.cfg",
                                     "BA46             in " + airplanes + "B463\\Aircraft.cfg",
                                     "Concorde         in " + airplanes + "CONC\\aircraft.CFG",
                                     "TRI              in " + airplanes + "TRID\\aircraft.cfg",
                                     "atp              in " + airplanes + "ATP\\Aircraft.cfg"}));
    // The first livery with a registration keeps it; each later one is reported together with the
    // title that holds it.
    EXPECT_EQ(lines(g_inlineRegcodesPath),
              (std::set<std::string>{"G-MLJL 'TFS A330-200 Mytravel' => already in use by 'TFS A330-200 Airtours'",
                                     "G-MLJL 'TFS A330-200 Thomas Cook' => already in use by 'TFS A330-200 Airtours'"}));
    // Just two typical lines are looked for here: a model folder that does not exist, and a
    // section without an airline whose registration the database does not know.
    std::set<std::string> incomplete = lines(g_incompleFltsimSectionsPath);
    EXPECT_TRUE(incomplete.contains(airplanes + "B742\\model.PW or related path does not exist: [fltsim.8]"));
    EXPECT_TRUE(incomplete.contains("'" + airplanes + "VC10' '[fltsim.0]' has no airline and regcode not in dbase"));
    EXPECT_TRUE(logHas("Category Light: No livery found"));
    // Every airline code of the package is known, so no livery falls back to a private one.
    EXPECT_FALSE(std::filesystem::exists(root() / g_invalidAirlineCodesPath)) << readFile(root() / g_invalidAirlineCodesPath);
}

TEST_F(RealAircraft, LiveriesOfTodaysAirlinesAreKnownAndMatchedByRegistration)
{
    // The package and a second folder with liveries of airlines founded after 2015.
    writeAircraft(root() / "addon/SimObjects/Airplanes/A320",
                  "[General]\natc_model=A320\n" + fltsim(0, "Current easyJet Europe A320", "EJU", "OE-IVA") +
                      fltsim(1, "Current Wizz Air UK A320", "WUK", "G-WUKA"),
                  {"model.m", "texture.t", "plane.air"});
    writeAircraft(root() / "addon/SimObjects/Airplanes/B738",
                  "[General]\natc_model=B738\n" + fltsim(0, "Current Malta Air B738", "MAY", "9H-QAA"),
                  {"model.m", "texture.t", "plane.air"});
    LIG_AUTOMATIC.value = false;
    // The package takes the first folder parameter and the added folder the second, so both go
    // through one scan.
    lfolder0.value = (real / "aircraft").string();
    lfolder1.value = root().string() + "\\addon";
    gf_scanLiveries();

    EXPECT_FALSE(std::filesystem::exists(root() / g_invalidAirlineCodesPath)) << readFile(root() / g_invalidAirlineCodesPath);
    // The three airline codes are accepted as they stand, and their liveries are indexed under
    // them.
    EXPECT_TRUE(g_liveryIndex["EJU"].contains("A320"));
    EXPECT_TRUE(g_liveryIndex["WUK"].contains("A320"));
    EXPECT_TRUE(g_liveryIndex["MAY"].contains("B738"));

    MATCHING_DEPTH.value = 4;
    // Filled in by hand with a registration that one of the added liveries carries.
    LiveryMatch ac;
    ac.airline = "EJU";
    ac.type = "A320";
    ac.registration = "OE-IVA";
    ac.category = gf_typeCategory("A320");
    ac.acText = [] { return std::string("EJU A320"); };
    // Both texts are used for log lines, so one function serves for both.
    ac.csRegAimoText = ac.acText;
    const auto before = g_matchStepCounts;
    gf_matchLiveLivery(ac);
    EXPECT_EQ(std::string(ac.title), "Current easyJet Europe A320");
    // Airline and type would fit this livery too; the counter shows that the registration decided.
    EXPECT_EQ(g_matchStepCounts[0], before[0] + 1);  // step 1: the registration
}

TEST_F(RealAircraft, AutomaticDiscoveryThroughAddOnXml)
{
    // Set after the fixture's SetUp and before the scan, which looks for add-ons.cfg below this
    // root.
    gf_setWindowsRoot(root() / "windows");
    ::setenv("APPDATA", "C:\\Users\\pilot\\AppData\\Roaming", 1);
    // PATH names the real package folder, which lies outside the redirected Windows tree, so just
    // the list of packages is made up.
    writeFile(root() / "windows/c/Users/pilot/AppData/Roaming/Lockheed Martin/Prepar3D v5/add-ons.cfg",
              "[Package.0]\nPATH=" + (real / "aircraft").string() + "\nACTIVE=true\nREQUIRED=false\n");
    LIG_AUTOMATIC.value = true;
    gf_scanLiveries();
    // The path is logged as add-on.xml has it, relative. The folder scanned, two checks below, is
    // that path joined to the package folder.
    EXPECT_TRUE(logHas("      Simobjects found:SimObjects\\Airplanes"));
    EXPECT_TRUE(logHas("1 AI add-on package found"));
    EXPECT_THAT(log(), HasSubstr(" liveries found in " + (real / "aircraft").string() + "\\SimObjects\\Airplanes"));
    // A livery in the index shows that the discovered folder went through the same scan and XML as
    // a manual one.
    EXPECT_TRUE(g_liveryIndex["BAW"].contains("B789"));
}
