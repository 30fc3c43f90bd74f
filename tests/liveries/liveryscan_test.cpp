// The livery scan: the folder walk and its tasks, the driver with priorities and errors, the
// reports, and the automatic folder discovery.
#include "core/folders.h"
#include "core/helpers.h"
#include "core/folders.h"
#include "core/meta.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/usererror.h"
#include "liveries/cfgreader.h"
#include "liveries/dbase.h"
#include "liveries/liveryfixture.h"
#include "liveries/liveryindex.h"
#include "liveries/liveryscan.h"
#include "liveries/regcodes.h"
#include "platform/win/paths.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <fmt/format.h>

using namespace qlbytest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

// Runs the livery scan on small folder trees written below root() and checks what it leaves in the
// global lists, the log and the report files. Some tests call the walk, the list writer, the
// report writer or the folder discovery directly and read their results at once. The others go
// through gf_scanLiveries, which empties the scan lists before it returns, so they read the XML
// result, the reports and the log instead. The fixture blanks the folder parameters and points
// Windows paths into the test folder, so a test sees just the folders it sets up. Settings are
// globals, so a second scan in one test has to set its switches again.
std::vector<std::string> titlesOf(const LiveryList& list)
{
    std::vector<std::string> out;
    for (const LiveryData& l : list)
        out.push_back(l.title);
    return out;
}

// UTF-16 LE with byte-order mark.
std::string utf16le(std::string_view ascii)
{
    // Each character becomes its byte followed by a zero byte, so "A" gives 41 00 after the mark
    // FF FE. This holds for ASCII input, which is what the caller passes.
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        // A line feed is widened to CR LF. The explicit length 4 is needed because the literal
        // contains zero bytes, at which the constructor without a length would stop.
        if (c == '\n')
            out += std::string("\r\0\n\0", 4);
        else
            out += std::string{c, '\0'};
    }
    return out;
}

// Fixture for a manual scan with no folders set. A test fills in lfolder parameters and changes
// the switches it needs.
class LiveryScan : public LiveryTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the values below are the ones the test starts with.
        LiveryTest::SetUp();
        for (StringParameter* folder : g_lfolders)
            folder->value = std::string();
        LIG_AUTOMATIC.value = false;
        LIG_PRIORITIZE.value = false;
        SCAN_LIVERIES.value = true;
        // Drive letters become lower-case folders below this root: C:\Users is looked up in
        // windows/c/Users. The discovery test writes its files there.
        gf_setWindowsRoot(root() / "windows");
    }
    void TearDown() override
    {
        // Drops the redirect again, as the next test has another root.
        gf_setWindowsRoot({});
        LiveryTest::TearDown();
    }
    // Builds a path with a backslash, the form in which the folder parameters and the log messages
    // hold it. Parts within rel must use backslashes too where the text is compared with the log.
    std::string text(std::string_view rel) const { return root().string() + "\\" + std::string(rel); }
    // An aircraft folder with one livery per title; its atc_model is the type.
    void aircraft(std::string_view rel, std::string_view type, std::initializer_list<std::string_view> titles,
                  std::string_view airline = "DLH", std::string_view cfgName = "aircraft.cfg")
    {
        // The sections are numbered from 0 in the order of the titles, so two titles give
        // [fltsim.0] and [fltsim.1]. The three extra files are what the sections refer to; without
        // them the liveries would count as incomplete.
        std::string cfg = fmt::format("[General]\natc_model={}\n", type);
        int n = 0;
        for (std::string_view title : titles)
            cfg += fltsim(n++, title, airline);
        writeAircraft(root() / std::string(rel), cfg, {"model.m", "texture.t", "plane.air"}, cfgName);
    }
    // Runs f and returns the text of its UserErrorException, or an empty string when f returns
    // normally. A comparison with an expected message therefore also fails when no error is
    // raised. Exceptions of other types pass through.
    std::string userError(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const UserErrorException& e) {
            return e.what();
        }
        return {};
    }
};

}  // namespace

TEST_F(LiveryScan, WalkFindsCfgFilesAndSkipsAirportFolders)
{
    // The first three names must be accepted: letter case does not matter, and sim.cfg counts as
    // well as aircraft.cfg.
    aircraft("tree/A320", "A320", {"Plain"});
    aircraft("tree/B738", "B738", {"Upper case name"}, "DLH", "Aircraft.CFG");
    aircraft("tree/C172", "C172", {"Sim cfg"}, "DLH", "Sim.cfg");
    // Near misses: a further extension or a changed stem must keep a file out of the scan.
    aircraft("tree/old", "A320", {"Backup"}, "DLH", "aircraft.cfg.bak");
    aircraft("tree/old2", "A320", {"Old name"}, "DLH", "aircraft_old.cfg");
    // This folder is met during the walk and its name contains "airports", so what lies below it
    // is skipped.
    aircraft("tree/my airports/A320", "A320", {"Below an airport folder"});
    // Written directly, because aircraft() produces single-byte text. The title must come out as
    // plain text although the file is UTF-16.
    writeFile(root() / "tree/U16/aircraft.cfg",
              utf16le("[General]\natc_model=A20N\n" + fltsim(0, "Wide text", "EWG")));
    // Adds the model, texture and air files to the U16 folder. The cfg name is one the walk does
    // not read, so the wide file stays the only cfg there.
    writeAircraft(root() / "tree/U16", "", {"model.m", "texture.t", "plane.air"}, "ignored.txt");
    aircraft("airports/A320", "A320", {"Directly in an airport folder"});
    aircraft("tree/ANSI", "A320", {"Caf\xE9 livery"});  // Windows-1252, as older packages write it

    // A limit of one running task makes the walk go through several cfg files with the smallest
    // allowance.
    g_maxRunningTasks = 1;
    lf_scanFolder(2, text("tree"));
    // The airport rule does not apply to the path the walk starts from: a folder named directly is
    // scanned even though it lies in "airports".
    lf_scanFolder(1, text("airports\\A320"));
    // The counter is back at 0 on return, so the list can be read without waiting for tasks.
    EXPECT_EQ(g_runningTasks.load(), 0);
    // Sorted before the comparison, so the order in which liveries were added does not matter.
    std::vector<std::string> titles = titlesOf(g_scannedLiveries);
    std::sort(titles.begin(), titles.end());
    EXPECT_THAT(titles, ElementsAre("Caf\xE9 livery", "Directly in an airport folder", "Plain", "Sim cfg",
                                    "Upper case name", "Wide text"));
    // The first argument of lf_scanFolder ends up as the priority of each livery found: 2 for the
    // tree, 1 for the airport folder.
    for (const LiveryData& l : g_scannedLiveries)
        EXPECT_EQ(l.priority, l.title == "Directly in an airport folder" ? 1 : 2);
}

TEST_F(LiveryScan, FailingTasksAndFoldersAreLoggedAndTheWalkGoesOn)
{
    aircraft("tree/A", "A320", {"Good one"});
    aircraft("tree/B", "A320", {"Broken"});
    // The model file is replaced by a link to itself, which cannot be resolved, so looking it up
    // raises a file system error. The plain file has to go first, as a link cannot be created over
    // an existing name.
    fs::remove_all(root() / "tree/B/model.m");
    fs::create_symlink("model.m", root() / "tree/B/model.m");
    aircraft("tree/C", "A320", {"Good two"});
    lf_scanFolder(1, text("tree"));
    // The folders on both sides of the broken one still give their liveries: an exception costs
    // the file it arose in, not the walk.
    EXPECT_THAT(titlesOf(g_scannedLiveries), ElementsAre("Good one", "Good two"));
    EXPECT_THAT(log(), HasSubstr("Exception in lf_searchLiveriesinFile " + text("tree\\B\\aircraft.cfg") + ": "));
    EXPECT_THAT(log(), HasSubstr("===> liveries search aborted, futs "));

    // A start folder that does not exist is logged as an iterator problem and does not throw.
    lf_scanFolder(1, text("missing"));
    EXPECT_THAT(log(), HasSubstr("===> liveries search in folder " + text("missing") +
                                 " aborted because of iterator problem: "));
    // The task counter must also return to 0 after a task that threw.
    EXPECT_EQ(g_runningTasks.load(), 0);
}

TEST_F(LiveryScan, ListWriter)
{
    // An empty list still creates the file, with no bytes in it, and counts as success.
    EXPECT_TRUE(gf_writeListToFile(root() / "empty.txt", {}));
    EXPECT_TRUE(fs::exists(root() / "empty.txt"));
    EXPECT_EQ(readFile(root() / "empty.txt"), "");
    EXPECT_TRUE(gf_writeListToFile(root() / "two.txt", {"a", "b"}));
    // Each entry ends in CR LF, the last one included.
    EXPECT_EQ(readFile(root() / "two.txt"), "a\r\nb\r\n");
    // Parent folders are not created; the failure is reported by the return value.
    EXPECT_FALSE(gf_writeListToFile(root() / "no/such/folder/x.txt", {"a"}));
}

TEST_F(LiveryScan, ManualFoldersGetRisingPriorities)
{
    aircraft("one/A320", "A320", {"DLH from one"});
    aircraft("two/A320", "A320", {"DLH from two"});
    aircraft("two/B738", "B738", {"DLH B738 from two"});
    aircraft("two/B738x", "B738", {"Second folder twice"}, "EWG");
    // The four parameters cover a good folder, a missing one, a second good one and a file in
    // place of a folder. The bad ones are skipped with a message and do not end the scan.
    lfolder1.value = text("one");
    lfolder2.value = text("missing");
    lfolder3.value = text("two");
    lfolder4.value = text("one\\A320\\aircraft.cfg");
    // With this switch on, the folder that comes first wins when two folders have the same airline
    // and type.
    LIG_PRIORITIZE.value = true;
    gf_scanLiveries();

    EXPECT_TRUE(logHas(text("missing") + " does not exist, skipped!"));
    EXPECT_TRUE(logHas(text("one\\A320\\aircraft.cfg") + " is not a folder name, skipped!"));
    EXPECT_TRUE(logHas("1 liverie found in " + text("one")));
    // The counts are taken before the priorities are applied: 1 from the first folder and 3 from
    // the second make 4 in total, although the XML leaves out the second DLH A320.
    EXPECT_TRUE(logHas("3 liveries found in " + text("two")));
    EXPECT_TRUE(logHas("4 in total"));
    EXPECT_TRUE(logHas("++++++++++++++++++++++++ liveries scan manual starts ++++++++++++++++++++++++++++++++"));
    EXPECT_TRUE(logHas("++++++++++++++++++++++++ liveries scan ends ++++++++++++++++++++++++++++++++"));
    std::string xml = readFile(root() / g_liveriesScannedXmlPath);
    EXPECT_THAT(xml, HasSubstr("title=\"DLH from one\""));
    EXPECT_THAT(xml, Not(HasSubstr("title=\"DLH from two\"")));  // A320 of DLH comes from the first folder
    EXPECT_THAT(xml, HasSubstr("title=\"DLH B738 from two\""));
    EXPECT_THAT(xml, HasSubstr("<info name=\"P3D\""));
    // A completed scan switches itself off and saves that, so it is not repeated at the next
    // start.
    EXPECT_FALSE(SCAN_LIVERIES.value);
    EXPECT_THAT(work->parameters(), HasSubstr("name=\"SCAN_LIVERIES\" value=\"false\""));
    EXPECT_TRUE(g_liveriesProcessed);
    // A livery dropped by priority is missing from the index as well; an unknown title gives an
    // empty string.
    EXPECT_EQ(gf_findIndexedTitle("DLH from two"), "");
    EXPECT_TRUE(logHas("No errors"));
    EXPECT_TRUE(logHas("Information:"));
    EXPECT_FALSE(fs::exists(root() / g_outputErrorsFolder));
    // The lists of the scan are empty again.
    EXPECT_TRUE(g_scanTitles.empty() && g_incompleteSections.empty() && g_scannedLiveries.empty());
}

TEST_F(LiveryScan, SameFolderTwiceAndNothingFound)
{
    aircraft("one/A320", "A320", {"Only"});
    // The second pass over the same folder finds titles that are already known and adds nothing,
    // so the total stays 1.
    lfolder0.value = text("one");
    lfolder1.value = text("one");
    gf_scanLiveries();
    EXPECT_TRUE(logHas("No liveries found in " + text("one")));
    EXPECT_TRUE(logHas("1 in total"));

    // The successful scan above changed both flags, so they are put back before the next one.
    SCAN_LIVERIES.value = true;
    g_liveriesProcessed = false;
    // The folder exists but holds nothing, which leads to the "no liveries found" error and not to
    // the "does not exist" message.
    lfolder0.value = text("empty");
    lfolder1.value = std::string();
    fs::create_directories(root() / "empty");
    EXPECT_EQ(userError(gf_scanLiveries), "53: no liveries found");
    // The XML of the first scan is gone after the failed one, so no outdated result is left.
    EXPECT_FALSE(fs::exists(root() / g_liveriesScannedXmlPath));
    // A failed scan leaves the switch on.
    EXPECT_TRUE(SCAN_LIVERIES.value);
    // Searches from the start line of the latest scan, because the log still holds "1 in total"
    // from the first.
    EXPECT_EQ(log().find("in total", log().rfind("liveries scan manual starts")), std::string::npos);

    // With no folder set and automatic off, the user is asked for folders. With automatic on, the
    // error says that the discovery found nothing, as this test has written no add-on files.
    lfolder0.value = std::string();
    EXPECT_EQ(userError(gf_scanLiveries),
              "48: Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check Liveries automatic)");
    LIG_AUTOMATIC.value = true;
    EXPECT_EQ(userError(gf_scanLiveries), "43: Automatic scan has not found any liveries, switch off automatic and "
                                          "set lfolder parameter(-s), Manual 5.1");
}

TEST_F(LiveryScan, AStopDuringTheScanKeepsTheRequestAndWritesNothing)
{
    aircraft("one/A320", "A320", {"Only"});
    // An earlier result is put in place to show that it does not survive a stopped scan.
    writeFile(root() / g_liveriesScannedXmlPath, "old result");
    lfolder0.value = text("one");
    // The stop is requested before the scan begins, so it is already pending when the driver runs.
    gf_requestStop(ExitReason::NewSettings, 2);
    gf_scanLiveries();
    // The switch stays on and nothing counts as processed, so the scan is still due. The lists are
    // emptied as after a normal run.
    EXPECT_TRUE(SCAN_LIVERIES.value);
    EXPECT_FALSE(g_liveriesProcessed);
    EXPECT_FALSE(fs::exists(root() / g_liveriesScannedXmlPath));
    EXPECT_TRUE(g_scannedLiveries.empty() && g_scanTitles.empty());
}

TEST_F(LiveryScan, ReportsAndDatabaseCorrections)
{
    // The first record changes a livery twice: its third value, EWG, replaces the airline DLH, and
    // A20N replaces the type. The second has an empty third value, so KLM stays and just the cargo
    // flag changes. That makes the 3 updates expected below.
    g_dbaseRecords["D-AIAB"] = DbaseRecord{"DLH", "A20N", "EWG", false};
    g_dbaseRecords["D-ABCD"] = DbaseRecord{"KLM", "A320", "", true};
    // Longer than the 80 columns of the report, to show that a title is not cut.
    const std::string longTitle(90, 'L');
    std::string cfg = "[General]\natc_model=A320\n" + fltsim(0, "Corrected", "DLH", "D-AIAB") +
                      fltsim(1, longTitle, "KLM", "D-ABCD") + fltsim(2, "Bad airline", "XYZ") +
                      fltsim(3, "Bad two", "QQQ") + "[fltsim.4]\ntitle=T\ntitle=U\n";
    writeAircraft(root() / "r/A320", cfg, {"model.m", "texture.t", "plane.air"});
    // A cfg file without a [fltsim.x] section is listed as empty, under info and not under errors.
    writeAircraft(root() / "r/Empty", "[General]\natc_model=B738\n", {});
    // B737F is not kept as a type: it counts as the one code fix and appears as B738 in the XML.
    writeAircraft(root() / "r/Fix", "[General]\natc_model=B737F\n" + fltsim(0, "Fixed", "RYR"),
                  {"model.m", "texture.t", "plane.air"});
    writeAircraft(root() / "r/NoModel", fltsim(0, "No model line", "RYR"), {});
    fs::create_directories(root() / g_outputErrorsFolder);
    // A file the scan did not write. Clearing the old reports must leave it alone and log the
    // problem, and the new reports are still written into the same folder.
    writeFile(root() / g_outputErrorsFolder / "keep.txt", "user file");
    lfolder0.value = text("r");
    gf_scanLiveries();

    EXPECT_THAT(log(), HasSubstr("problems with removing previous files: "));
    EXPECT_EQ(readFile(root() / g_outputErrorsFolder / "keep.txt"), "user file");
    EXPECT_TRUE(logHas("Errors:"));
    EXPECT_TRUE(logHas("2 invalid airline codes, see output/errors/InvalidAirlineCodes.txt"));
    EXPECT_TRUE(logHas("1 code fixes, see output/errors/Fixes.txt"));
    EXPECT_TRUE(logHas("1 invalid aircraft.cfg files, see output/errors/InvalidAircraftCfgFiles.txt"));
    EXPECT_TRUE(logHas("1 empty aircraft.cfg files, see output/info/AircraftCfgWithNoFltsimSection.txt"));
    EXPECT_TRUE(logHas("3 liveries updated with real live data from dbase, see output/info/AirlineModelConversions.txt"));
    // Ordered by code and not by section: QQQ of [fltsim.3] comes before XYZ of [fltsim.2].
    EXPECT_EQ(readFile(root() / g_invalidAirlineCodesPath),
              fmt::format("QQQ          in {0} [fltsim.3]\r\nXYZ          in {0} [fltsim.2]\r\n",
                          text("r\\A320\\aircraft.cfg")));
    // Titles are padded to 80 columns, and the title of 90 characters is followed directly by one
    // space.
    EXPECT_EQ(readFile(root() / g_airlineModelConversionsPath),
              fmt::format("{:80} D-AIAB airl DLH => EWG\r\n{:80} D-AIAB model A320 => A20N\r\n{} D-ABCD cargo "
                          "false => true\r\n",
                          "Corrected", "Corrected", longTitle));
    std::string xml = readFile(root() / g_liveriesScannedXmlPath);
    // The cargo attribute is written when it is true and left out otherwise; likewise atcid is
    // missing from the last livery, which has no registration.
    EXPECT_THAT(xml, HasSubstr("<liv airl=\"EWG\" type=\"A20N\" title=\"Corrected\" atcid=\"D-AIAB\" />"));
    EXPECT_THAT(xml, HasSubstr("<liv airl=\"KLM\" type=\"A320\" cargo=\"true\" title=\"" + longTitle));
    EXPECT_THAT(xml, HasSubstr("<liv airl=\"RYR\" type=\"B738\" title=\"Fixed\" />"));
}

TEST_F(LiveryScan, IncompleteSectionsAreWrittenOnceAndCountedTwice)
{
    // The collection counts each add but keeps equal texts once: two adds give the number 2 in the
    // log and one line in the file.
    g_incompleteSections.add("same");
    g_incompleteSections.add("same");
    g_scannedLiveries = {LiveryData("DLH", "A320", "x", "", 1, false)};
    lf_writeScanReports();
    EXPECT_TRUE(logHas("2 incomplete [fltsim.x] sections, see output/errors/IncompleFltsimSections.txt"));
    EXPECT_EQ(readFile(root() / g_incompleFltsimSectionsPath), "same\r\n");
}

TEST_F(LiveryScan, AutomaticFoldersFromAddOnsAndSimObjects)
{
    const fs::path windows = root() / "windows";
    ::setenv("APPDATA", "C:\\Users\\pilot\\AppData\\Roaming", 1);
    // Relative paths in simobjects.cfg are completed with this folder: SimObjects\AI_Traffic
    // becomes C:\Prepar3D v5\SimObjects\AI_Traffic.
    SIM_INSTALL_PATH.value = std::string("C:\\Prepar3D v5");
    writeFile(windows / "c/Users/pilot/AppData/Roaming/Lockheed Martin/Prepar3D v5/add-ons.cfg",
              "[Package.3]\nPATH=D:\\AI\\Pkg \nACTIVE=true\nREQUIRED=false\n"
              "[Package.4]\nPATH=D:\\AI\\MyPackage\nTitle=My Path\n"
              "[Package.5]\nPATH=D:\\AI\\Relative\n");
    // A path counts when it follows a SimObjects category line, so "Before" is not taken. The
    // Lights Reborn path is left out although it does follow one.
    writeFile(windows / "d/AI/Pkg/add-on.xml",
              "<Path>D:\\AI\\Pkg\\Before</Path>\n<Category>SimObjects</Category>\n"
              "<Path>D:\\AI\\Pkg\\SimObjects\\Airplanes</Path>\n<Category>SimObjects</Category>\n"
              "<Path>D:\\AI\\Lights Reborn\\SimObjects</Path>\n");
    // The category is recognised whatever its letter case, and a relative path is joined to the
    // folder of its package.
    writeFile(windows / "d/AI/Relative/add-on.xml", "<Category>Simobjects</Category>\n<Path>SimObjects\\Airplanes</Path>\n");
    // Entries 0 and 3 both end in SimObjects\Airplanes and are left out, one relative and one
    // absolute. Section names may be in capitals, an absolute path is taken as it is, and a PATH
    // line without a value adds nothing.
    writeFile(windows / "c/ProgramData/Lockheed Martin/Prepar3D v5/simobjects.cfg",
              "[Entry.0]\nTitle=Default Path=X\nPath=SimObjects\\Airplanes\nRequired=true\n"
              "[Entry.1]\nPath=SimObjects\\AI_Traffic\n[ENTRY.2]\nPath=E:\\Traffic\\Fleet\n"
              "[Entry.3]\nPath=E:\\Traffic\\SimObjects\\Airplanes\nPATH\n");
    // Both readers append to the same list, so the add-on folders come before those of
    // simobjects.cfg.
    std::vector<std::string> folders;
    lf_readP3DAddOnsAircraft(folders);
    lf_readSimObjectsCfg(folders);
    EXPECT_THAT(folders, ElementsAre("D:\\AI\\Pkg\\SimObjects\\Airplanes", "D:\\AI\\Relative\\SimObjects\\Airplanes",
                                     "C:\\Prepar3D v5\\SimObjects\\AI_Traffic", "E:\\Traffic\\Fleet"));
    // The message keeps the blank at the end of the PATH line, while the add-on.xml path built
    // from it does not.
    EXPECT_TRUE(logHas("path found:D:\\AI\\Pkg "));
    EXPECT_TRUE(logHas("path found:My Path"));
    EXPECT_TRUE(logHas("   exploring D:\\AI\\Pkg\\add-on.xml"));
    EXPECT_TRUE(logHas("      Simobjects found:D:\\AI\\Pkg\\SimObjects\\Airplanes"));
    EXPECT_TRUE(logHas("2 AI add-on packages found"));
    EXPECT_TRUE(logHas("Reading C:\\ProgramData\\Lockheed Martin\\Prepar3D v5\\simobjects.cfg for AI add-on packages..."));

    // Without add-ons.cfg: the reading line, the not-found line and the count.
    fs::remove(windows / "c/Users/pilot/AppData/Roaming/Lockheed Martin/Prepar3D v5/add-ons.cfg");
    // Emptied so that the second run starts afresh; a missing add-ons.cfg is logged and gives no
    // packages instead of an error.
    folders.clear();
    lf_readP3DAddOnsAircraft(folders);
    EXPECT_TRUE(logHas(gf_appDataPath().string() + "\\Lockheed Martin\\Prepar3D v5\\add-ons.cfg not found!"));
    EXPECT_TRUE(logHas("0 AI add-on packages found"));
    ::unsetenv("APPDATA");
}
