// The add-on airport scan: the folder sources (scenery.cfg and scenery_add-ons.xml in UTF-8 and
// UTF-16, the afolder settings), the driver's texts and errors, the walk's file and folder rules
// with its task bound and stop, the publishers and archive entries, and the outbox against the
// stand-in download server.
#include "scenery/scanfixture.h"

#include "common/apfbuilder.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/usererror.h"
#include "liveries/dbase.h"
#include "platform/win/paths.h"
#include "scenery/addonscan.h"
#include "scenery/apffile.h"
#include "scenery/bgldecoder.h"
#include "tools/lib/rtserver/rtserver.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using namespace qlbytest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

namespace fs = std::filesystem;

namespace {

// Checks the add-on airport scan from its inputs to its outbox. Folders come from two simulator
// files or from the afolder settings, the walk starts a bounded number of tasks for BGL files, and
// each airport found ends as an XML file in my_ORBX or my_thirdparty. Files suited for offline
// learning then go to TBLO. The fixture supplies a test drive, logs and work folder, while the
// code under test keeps its state in globals, so tests reset flags and logs between two scans.
// Most tests call one step alone; three run gf_scanAddonAirports as a whole.
const std::string SIM = "C:\\Program Files\\Lockheed Martin\\Prepar3D v5";
// Ends with a backslash, unlike SIM, so file names can be appended directly.
const std::string CONFIG = "C:\\ProgramData\\Lockheed Martin\\Prepar3D v5\\";

// UTF-16 LE with byte-order mark of a UTF-8 text of the Basic Multilingual Plane.
std::string lf_utf16le(std::string_view utf8)
{
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t cp = b;
        std::size_t n = 1;
        // The longer form is tested first, because a byte of 0xE0 or more also passes the test for
        // 0xC0.
        if (b >= 0xE0) {
            cp = ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            n = 3;
        } else if (b >= 0xC0) {
            // Takes 5 bits from the first byte and 6 from the second: C3 BC, the letter ü, gives
            // (3 << 6) | 0x3C = 0xFC.
            cp = ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            n = 2;
        }
        // Line ends become CR LF as in lf_crlf. The length 2 is needed, since the string
        // constructor would otherwise stop at the zero byte.
        if (cp == '\n')
            out += std::string("\r\0", 2);
        // Low byte first, as the byte-order mark promises: 0xFC is written as FC 00.
        out += static_cast<char>(cp & 0xFF);
        out += static_cast<char>(cp >> 8);
        i += n;
    }
    return out;
}

// Puts a CR before each LF. The text must not hold CR LF already, or the CR would be doubled.
std::string lf_crlf(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Whether the lines hold the wanted ones in this order (others between them).
::testing::AssertionResult lf_inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    // Moves forward only, across all wanted lines, which is what makes the order count.
    std::size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w)
            ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing, or out of order: '" << w << "'";
        // Steps past the match, so a line wanted twice must also be there twice.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

class AddonScan : public ScanTest {
protected:
    // Returns the text of the UserErrorException that f throws, or an empty string when f returns
    // normally. Other exceptions pass through and fail the test.
    std::string userError(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const UserErrorException& e) {
            return e.what();
        }
        return {};
    }
    // A folder of the test drive with one BGL file per ICAO code (each airport one gate).
    std::string airportFolder(const std::string& rel, const std::vector<std::string>& icaos)
    {
        // With an empty list nothing is written and the folder itself is not created either.
        for (const std::string& icao : icaos)
            writeBgl(winPath(rel + "\\scenery\\" + icao + ".bgl"), bglAirport(icao, icao + " Airport", {bglGate(1)}));
        return winPath(rel);
    }
    // Names from both output folders, sorted because a directory iterator promises no order. Both
    // folders must exist, as the iterator throws otherwise.
    static std::vector<std::string> generated()
    {
        std::vector<std::string> files;
        for (const fs::path& folder : {g_myOrbxFolder, g_myThirdpartyFolder})
            for (const fs::directory_entry& e : fs::directory_iterator(folder))
                files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }
};

}  // namespace

TEST_F(AddonScan, SceneryCfgAreasInUtf8AndUtf16)
{
    const std::string cfg = "[General]\nTitle=Prepar3D Scenery\nClean_on_Exit=TRUE\n\n"
                            "[Area.001]\nTitle=Default Terrain\nLocal=Scenery\\World\nLayer=1\nActive=TRUE\nRequired=TRUE\n\n"
                            "[Area.012]\nTitle=My Airport\nLocal=Addon Scenery\\MyAirport\nLayer=12\nActive=TRUE\nRequired=FALSE\n\n"
                            "[Area.013]\nTitle=Off\nLocal=D:\\Inactive\nLayer=13\nActive=FALSE\n\n"
                            "[Area.014]\nLocal=D:\\Addons\\EGLL\nactive=true\n\n"
                            "[Area.015]\nTitle=Area 51\nLocal=  D:\\Addons\\Z\xC3\xBCrich  \nLayer=15\nActive=True\n\n"
                            "[Area.016]\nLocal=Scenery\\0106\nActive=TRUE\n\n"
                            "[Area.017]\nLocal=Scenery\\Custom\nActive=TRUE\n\n"
                            "[Area.018]\nLocal=E:\\Scenery\\Cities\\X\nActive=TRUE\n\n"
                            "[Area.019]\nLocal=D:\\Addons\\AreaX\nActive=TRUE\n\n"
                            "[Area.020]\nLocal=D:\\Addons\\LayerX\nActive=TRUE\n\n"
                            "[Area.021]\nLocal=\nActive=TRUE\n\n"
                            "[Area.022]\nLocal=D:\\One\nLOCAL=D:\\Two\nlocal D:\\Three\nACTIVE=TRUE\n";
    // Six paths remain. A relative Local is put below SIM, so the empty one of area 21 gives SIM
    // and a backslash. Blanks around a path are trimmed, and key names and TRUE may be in any
    // case. Area 22 yields both its Local lines but not the line without "=". Inactive area 13 is
    // dropped, as are 1, 16 to 20.
    const std::vector<std::string> want{SIM + "\\Addon Scenery\\MyAirport", "D:\\Addons\\EGLL", "D:\\Addons\\Z\xC3\xBCrich",
                                        SIM + "\\", "D:\\One", "D:\\Two"};
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-16" : "UTF-8");
        writeFile(gf_hostPath(CONFIG + "scenery.cfg"), wide ? lf_utf16le(cfg) : lf_crlf(cfg));
        // The log grows over both rounds; the count marks where the lines of this round begin.
        const std::size_t before = logLines().size();
        // An entry already in the list must survive: the reader appends and does not clear.
        std::vector<std::string> folders{"kept"};
        lf_readSceneryCfg(folders);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), want.begin(), want.end());
        EXPECT_EQ(folders, expected);
        const std::vector<std::string> lines = logLines();
        std::vector<std::string> wantLog{"", "Reading: " + CONFIG + "scenery.cfg for airport add-ons ..."};
        for (const std::string& w : want)
            wantLog.push_back("      found:" + w);
        // Counts the paths of this file alone; "kept" is not among them.
        wantLog.push_back("6 scenery add-on paths found");
        wantLog.push_back("");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()), wantLog);
    }
    fs::remove(gf_hostPath(CONFIG + "scenery.cfg"));
    std::vector<std::string> none;
    lf_readSceneryCfg(none);
    EXPECT_THAT(none, IsEmpty());
    // A missing file is reported but is no error, and the line with the count is left out.
    EXPECT_THAT(logLines(), Contains(CONFIG + "scenery.cfg not found!"));
    EXPECT_THAT(log(), Not(HasSubstr("0 scenery add-on paths found")));
}

TEST_F(AddonScan, SceneryAddOnsXmlPathsInUtf8AndUtf16)
{
    // The text is searched for a path between an opening and a closing tag on one line, at any
    // depth. The empty pair, the pair split over two lines and the reversed pair yield nothing.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneryAddons>\n"
                            "  <AddOn><Name>JFK</Name><Path>E:\\Addons\\KJFK</Path></AddOn>\n"
                            "  <Path>E:\\Addons\\Z\xC3\xBCrich</Path>\n  <Path></Path>\n  <Path>E:\\No end\n"
                            "  </Path>E:\\Reversed<Path>\n</SceneryAddons>\n";
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-16" : "UTF-8");
        // The UTF-8 round starts with the byte-order mark EF BB BF, which must not end up in a
        // path; the scenery.cfg test has none in that round.
        writeFile(gf_hostPath(CONFIG + "scenery_add-ons.xml"), wide ? lf_utf16le(xml) : "\xEF\xBB\xBF" + xml);
        std::vector<std::string> folders;
        lf_readSceneryAddOnsXml(folders);
        EXPECT_THAT(folders, ElementsAre("E:\\Addons\\KJFK", "E:\\Addons\\Z\xC3\xBCrich"));
        EXPECT_TRUE(lf_inOrder(logLines(), {"Reading " + CONFIG + "scenery_add-ons.xml for add-on airport ...",
                                            "found path:E:\\Addons\\KJFK", "found path:E:\\Addons\\Z\xC3\xBCrich",
                                            "2 scenery add-on paths found"}));
    }
}

TEST_F(AddonScan, StockSceneryNamesAndPaths)
{
    // The folder name counts together with the backslash before it, anywhere in the text. "0106"
    // alone is therefore an add-on, and so is "\world", although "\cities" is accepted in lower
    // case.
    for (const char* stock : {"Local=Scenery\\World", "x\\0106\\y", "\\Bathymetry", "a\\cities", "E:\\NAMW", "\\1107"})
        EXPECT_TRUE(lf_isStockSceneryPath(stock)) << stock;
    for (const char* addon : {"Local=D:\\Addons\\EGLL", "\\0108", "\\world", "0106", "\\Base", "\\1101"})
        EXPECT_FALSE(lf_isStockSceneryPath(addon)) << addon;
    g_stockAirportsPath = "C:\\Prepar3D\\Scenery";
    EXPECT_TRUE(lf_inStockAirportsPath("C:\\Prepar3D\\SceneryX"));
    EXPECT_FALSE(lf_inStockAirportsPath("c:\\prepar3d\\scenery"));
    // The comparison asks how the path begins, and each text begins with an empty one. The global
    // has to be set before a scan, or all folders would count as stock.
    g_stockAirportsPath.clear();
    EXPECT_TRUE(lf_inStockAirportsPath("anything"));
    EXPECT_TRUE(lf_isBglFile(".BGL"));
    EXPECT_TRUE(lf_isBglFile(".bgl"));
    // Two spellings are accepted, all capitals and all small letters; mixed ones are not.
    EXPECT_FALSE(lf_isBglFile(".Bgl"));
    EXPECT_FALSE(lf_isBglFile(".bGL"));
    // The stock airports path as the start-up builds it: Windows text below the installation.
    EXPECT_EQ(gf_joinWindowsPath(SIM, "Scenery"), SIM + "\\Scenery");
    EXPECT_EQ(gf_joinWindowsPath(SIM + "\\", "Scenery"), SIM + "\\Scenery");
    // Joining an empty name still adds the backslash.
    EXPECT_EQ(gf_joinWindowsPath(SIM, ""), SIM + "\\");
    // A name starting with a backslash keeps nothing but the drive of the first path, and one with
    // a drive of its own, as below, replaces it entirely.
    EXPECT_EQ(gf_joinWindowsPath(SIM, "\\Root"), "C:\\Root");
    EXPECT_EQ(gf_joinWindowsPath(SIM, "D:x"), "D:x");
}

TEST_F(AddonScan, ManualFoldersAndTheirErrors)
{
    afolder7.value = std::string("E:\\seven");
    std::vector<std::string> folders{"old"};
    lf_readAfolderParameters(folders);
    // The old entry is gone: this reader starts its list anew, while the one for scenery.cfg
    // appends.
    EXPECT_THAT(folders, ElementsAre("E:\\seven"));
    EXPECT_THAT(logLines(), Contains("From parameter afolder7: E:\\seven"));

    // Without any folder: error 49, before the generated files are touched; SCAN_AIRPORTS stays.
    afolder7.value = std::string();
    AFG_AUTOMATIC.value = false;
    SCAN_AIRPORTS.value = true;
    // Serves as a witness. A scan that starts cleans this folder, so the file survives only if the
    // error comes before the cleaning.
    writeFile(g_myThirdpartyFolder / "EHAM.xml", "<hand made/>");
    EXPECT_EQ(userError(gf_scanAddonAirports), "49: Set afolder parameter(-s) to your add-on airports first, see Manual 6.1");
    EXPECT_TRUE(fs::exists(g_myThirdpartyFolder / "EHAM.xml"));
    // Stays on, so the scan is asked for again once the settings are corrected.
    EXPECT_TRUE(SCAN_AIRPORTS.value);

    afolder3.value = std::string("E:\\fine");
    // One folder below the stock airports stops the whole scan, although afolder3 is acceptable.
    afolder0.value = g_stockAirportsPath + "\\World";
    EXPECT_EQ(userError(gf_scanAddonAirports), "42: parameter afolder0 points to stock airports instead of add-on airports!");
    EXPECT_TRUE(fs::exists(g_myThirdpartyFolder / "EHAM.xml"));
    EXPECT_THAT(log(), Not(HasSubstr("Scanning for")));
}

TEST_F(AddonScan, DriverTextsFilesAndSettings)
{
    AFG_AUTOMATIC.value = false;
    SCAN_AIRPORTS.value = true;
    afolder0.value = airportFolder("addons", {"TEST"});
    // A leftover goes into each place the scan has to clean: both output folders, TBLO and the old
    // scan log.
    writeFile(g_myThirdpartyFolder / "EHAM.xml", "<hand made/>");
    writeFile(g_myOrbxFolder / "EGLL.txt", "archive/simaddon/EGLL.xml");
    writeFile(g_tbloName / "OLD1.xml", "<left from the last scan/>");
    writeFile(g_airportsScanLogPath, "old scan log");
    g_apfHandmade = true;  // a handmade park airport file was loaded before

    gf_scanAddonAirports();

    // The flag is still set after the scan, yet the generated file carries no handmade parameter:
    // what was loaded earlier does not leak into new files.
    EXPECT_TRUE(g_apfHandmade);
    // EHAM.xml and the redirect EGLL.txt were removed before the walk.
    EXPECT_THAT(generated(), ElementsAre("TEST.xml"));
    const ApfContent apf = readApfContent(g_myThirdpartyFolder / "TEST.xml");
    EXPECT_EQ(apf.parameters.count("handmade"), 0u);
    EXPECT_EQ(apf.parameters.count("Qf_real"), 0u);
    // The scan found nothing to learn offline, so TBLO is removed together with its old file.
    EXPECT_FALSE(fs::exists(g_tbloName));
    EXPECT_FALSE(SCAN_AIRPORTS.value);
    // The setting is also written to the parameter file, so the next start does not repeat the
    // scan.
    EXPECT_THAT(work->parameters(), HasSubstr(R"(name="SCAN_AIRPORTS" value="false")"));
    // The whole text is compared, which shows that the old log was replaced. Its line ends are CR
    // LF.
    EXPECT_EQ(readFile(g_airportsScanLogPath), "Scanning for addon airports in E:\\addons\r\n"
                                                "===> TEST has 1 parkpos while archived one has 0\r\n"
                                                "Generated TEST.xml: 1 position\r\n");
    EXPECT_TRUE(lf_inOrder(logLines(),
                           {"", "++++++++++++++++++++++++ airports scan manual  starts +++++++++++++++++++++++++++++",
                            "Cleaning folder: TBLO", "From parameter afolder0: E:\\addons", "Cleaning folder: airports/my_ORBX",
                            "Cleaning folder: airports/my_thirdparty", "The scan will search 1 folder",
                            "output/info/AirportsScanLog.txt written", "P3D/archive/stock/TEST.xml",
                            "All your third party airports are done, no off line learning needed.", "Airports scan successful",
                            "SCAN_AIRPORTS=false",
                            "-------------------------- airports scan ends    ----------------------------", ""}));
    EXPECT_THAT(log(), Not(HasSubstr("Warning: Scan has not found")));

    // A scan that finds nothing still ends normally; two folders are "folders".
    g_scanFoundAirports = false;
    SCAN_AIRPORTS.value = true;
    afolder0.value = airportFolder("empty", {});
    // airportFolder wrote no file, so the folder must be made here or it would be skipped as
    // missing.
    fs::create_directories(gf_hostPath(afolder0.value.get()));
    // A missing folder still counts among the 2 to search and is skipped during the walk.
    afolder1.value = winPath("missing");
    gf_scanAddonAirports();
    EXPECT_THAT(generated(), IsEmpty());
    EXPECT_TRUE(lf_inOrder(logLines(), {"The scan will search 2 folders", "E:\\missing does not exist, skipped!",
                                        "output/info/AirportsScanLog.txt written",
                                        "Warning: Scan has not found any add-on airports"}));
    EXPECT_EQ(readFile(g_airportsScanLogPath), "Scanning for addon airports in E:\\empty\r\n");
    EXPECT_FALSE(SCAN_AIRPORTS.value);
    EXPECT_FALSE(fs::exists(g_tbloName));
}

TEST_F(AddonScan, AutomaticScanOfTheSimulatorsSceneryFolders)
{
    AFG_AUTOMATIC.value = true;
    const std::string addon = airportFolder("Addons\\LOWI", {"LOWI"});
    airportFolder("Addons\\KJFK", {"KJFK"});
    writeFile(gf_hostPath(CONFIG + "scenery.cfg"),
              lf_crlf("[Area.001]\nLocal=" + addon + "\nActive=TRUE\n\n[Area.002]\nLocal=Scenery\\Custom\nActive=TRUE\n"));
    writeFile(gf_hostPath(CONFIG + "scenery_add-ons.xml"), "<Path>" + winPath("Addons\\KJFK") + "</Path>\n<Path>" +
                                                                 winPath("plain.txt") + "</Path>\n<Path>" + SIM +
                                                                 "\\Scenery</Path>\n");
    writeFile(gf_hostPath(winPath("plain.txt")), "no folder");
    fs::create_directories(gf_hostPath(SIM + "\\Scenery"));
    writeBgl(SIM + "\\Scenery\\World\\scenery\\EGLL.bgl", bglAirport("EGLL", "Stock", {bglGate(1)}));

    gf_scanAddonAirports();

    // One folder from scenery.cfg and three from the XML file make four to search. plain.txt is no
    // folder and the simulator's own Scenery folder is stock, so two airports are left.
    EXPECT_THAT(generated(), ElementsAre("KJFK.xml", "LOWI.xml"));
    EXPECT_TRUE(lf_inOrder(logLines(), {"++++++++++++++++++++++++ airports scan automatic  starts +++++++++++++++++++++++++++++",
                                        "      found:" + addon, "1 scenery add-on paths found",
                                        "found path:" + winPath("Addons\\KJFK"), "3 scenery add-on paths found",
                                        "The scan will search 4 folders", winPath("plain.txt") + " is not a folder name, skipped!"}));
    // Checks that the stock file was not merely left unpublished but is not mentioned in the scan
    // log either.
    EXPECT_THAT(readFile(g_airportsScanLogPath), Not(HasSubstr("Scenery\\World")));
}

TEST_F(AddonScan, WalkFileAndFolderRules)
{
    const auto lt_bgl = [](const std::string& rel, const std::string& icao) {
        writeBgl(winPath("w\\" + rel), bglAirport(icao, icao, {bglGate(1)}));
    };
    lt_bgl("X.BGL", "AAAA");
    lt_bgl("sub\\x.bgl", "BBBB");
    lt_bgl("y.Bgl", "CCCC");
    lt_bgl("statics\\s.BGL", "DDDD");
    lt_bgl("EGLL_heliports.BGL", "EEEE");
    lt_bgl("other\\Statics\\S2.BGL", "FFFF");
    lt_bgl("P3D\\Scenery\\World\\G.bgl", "GGGG");
    lt_bgl("P3D\\Other\\H.bgl", "HHHH");
    BglFile plain = bglAirport("IIII", "No airport section", {bglGate(1)});
    std::string bytes = gf_bglBytes(plain);
    // Changes one byte of an otherwise valid file, so that it no longer has an airport section.
    // The walk must then pass it over without reporting an error.
    bytes[56] = 0x22;
    writeFile(gf_hostPath(winPath("w\\plain.bgl")), bytes);
    // Directory links: to the parent (no loop), to a sibling (its files once), to itself.
    const fs::path w = gf_hostPath(winPath("w"));
    fs::create_directory_symlink(w, w / "sub" / "up");
    fs::create_directory_symlink(w / "sub", w / "alias");
    // Following this link never reaches a target, so asking for its status fails with the error
    // expected in the log below.
    fs::create_symlink(w / "self", w / "self");
    // Puts the stock folder inside the walked tree: GGGG lies below it and is left out, HHHH
    // beside it is found.
    g_stockAirportsPath = winPath("w\\P3D\\Scenery");

    lf_scanFolderForAirports(winPath("w"));

    // The walk returns only after its tasks are finished, so the results can be read without
    // waiting.
    EXPECT_EQ(g_runningTasks.load(), 0);
    // Missing are CCCC for its mixed-case extension, DDDD in "statics", EEEE as a heliports file,
    // GGGG as stock and IIII without an airport section. FFFF stays, because its folder is written
    // "Statics".
    EXPECT_THAT(generated(), ElementsAre("AAAA.xml", "BBBB.xml", "FFFF.xml", "HHHH.xml"));
    const std::vector<std::string> lines = scanLog();
    EXPECT_EQ(lines.front(), "Scanning for addon airports in E:\\w");
    // The folder can be reached as sub, as alias and through the link to the parent, but its file
    // is handled once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Generated BBBB.xml: 1 position"), 1);
    EXPECT_THAT(lines, Contains(HasSubstr("===>  airports search in folder E:\\w aborted, cause: filesystem error: status: Too many levels of symbolic links")));
    EXPECT_THAT(lines, Not(Contains(HasSubstr("iterator problem"))));
}

TEST_F(AddonScan, TasksStayWithinTheirSlotsAndAStopStartsNoMore)
{
    BglFile big = bglAirport("AAAA", "Big", {bglGate(1)});
    // 1 MiB of padding makes each file take longer, so tasks have a chance to overlap.
    big.trailing.assign(1 << 20, '\0');
    const auto lt_icao = [](int i) { return fmt::format("T{:03}", i); };
    for (int i = 0; i < 20; ++i) {
        // One airport object serves for all files: its code is changed from T000 to T019 before
        // each is written.
        big.airports[0].ident = lt_icao(i);
        writeBgl(winPath("many\\" + lt_icao(i) + ".bgl"), big);
    }
    // Watches the number of running tasks from a thread of its own while the walk runs. done and
    // most are declared before the thread, so they are initialised when it starts to use them.
    struct Sampler {
        std::atomic<bool> done{false};
        std::atomic<int32_t> most{0};
        std::thread thread;
        explicit Sampler(bool stopOnFirst)
            : thread([this, stopOnFirst] {
                  while (!done.load()) {
                      // Load, compare and store are separate steps, which is enough as no other
                      // thread writes to most. A short peak may fall between two samples.
                      most = std::max(most.load(), g_runningTasks.load());
                      // Asks for the stop as soon as the first airport is found, which is in the
                      // middle of the walk.
                      if (stopOnFirst && g_scanFoundAirports.load())
                          g_stopRequested = true;
                  }
              })
        {
        }
        ~Sampler()
        {
            // The flag must be set before join(), otherwise the loop would not end and join()
            // would wait forever.
            done = true;
            thread.join();
        }
    };
    g_maxRunningTasks = 2;
    {
        Sampler sampler(false);
        lf_scanFolderForAirports(winPath("many"));
        // Read while the sampler is still alive, hence inside the block.
        EXPECT_LE(sampler.most.load(), 2);
    }
    EXPECT_EQ(g_runningTasks.load(), 0);
    EXPECT_EQ(generated().size(), 20u);

    // A stop during the walk: no further task, and those started are collected with their lines.
    for (const fs::directory_entry& e : fs::directory_iterator(g_myThirdpartyFolder))
        fs::remove(e.path());
    {
        // The scan tasks write to the same log from their own threads, so it is touched under its
        // mutex.
        std::lock_guard lock(g_scanLogMutex);
        g_scanLog.clear();
    }
    // Still true from the first walk, it would make the sampler ask for the stop before any task
    // had started.
    g_scanFoundAirports = false;
    // One slot keeps the walk waiting for each task, so the stop comes long before all 20 files
    // are started.
    g_maxRunningTasks = 1;
    {
        Sampler sampler(true);
        lf_scanFolderForAirports(winPath("many"));
    }
    EXPECT_EQ(g_runningTasks.load(), 0);
    const std::size_t made = generated().size();
    EXPECT_GE(made, 1u);
    // At least one, because the stop follows the first find, and fewer than 20, because no task
    // starts after it.
    EXPECT_LT(made, 20u);
    const std::vector<std::string> lines = scanLog();
    // One "Generated" line per file: the lines of the tasks already running are not lost when the
    // walk is stopped.
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(),
                                                     [](const std::string& l) { return l.starts_with("Generated "); })),
              made);

    // A stop before the walk starts no task at all.
    lf_scanFolderForAirports(winPath("many"));
    // g_stopRequested is still set, so the heading is written but no line of a task follows it.
    EXPECT_EQ(scanLog().back(), "Scanning for addon airports in E:\\many");
}

TEST_F(AddonScan, FailedTasksAreReportedAndTheWalkGoesOn)
{
    BglFile cut = bglAirport("CUTS", "Cut", {bglGate(1)});
    std::string& list = cut.airports[0].subrecords.back().body;
    // The first two bytes become FF 7F, 32767 in little-endian order, so the decoder is led past
    // the end of the file and must notice it.
    list[0] = '\xFF';
    list[1] = '\x7F';
    writeBgl(winPath("fail\\a.bgl"), cut);
    writeBgl(winPath("fail\\b.bgl"), cut);
    // With one slot, the first failure is collected while the walk looks for a free slot ("inner")
    // and the second after the walk ("outer"). A larger bound could move the first to the end as
    // well.
    g_maxRunningTasks = 1;
    lf_scanFolderForAirports(winPath("fail"));
    EXPECT_EQ(g_runningTasks.load(), 0);
    const std::vector<std::string> lines = scanLog();
    // The heading and one line for each failed file; the second is reported although the first
    // failed.
    ASSERT_EQ(lines.size(), 3u);
    // The pattern allows a or b, as the directory order decides which file comes first.
    EXPECT_THAT(lines[1], testing::MatchesRegex("===>  airports search aborted, futs inner, \n"
                                                "word [0-9]+ lies beyond the [0-9]+ words of the file\n2\nE:\\\\fail\\\\[ab]\\.bgl"));
    EXPECT_THAT(lines[2], testing::MatchesRegex("===>  airports search in E:\\\\fail aborted, futs outer error: word [0-9]+ "
                                                "lies beyond the [0-9]+ words of the file"));
    EXPECT_EQ(countOf(log(), "===> Exception in lf_processBGLfile: word "), 2);
}

TEST_F(AddonScan, PublishersFromPaths)
{
    // An entry is a name and, if given, a second text to look for in paths. Bluecoast is found by
    // its name alone.
    g_publishers = {{"Alpha Sceneries", "ASX"}, {"Bluecoast"}};
    struct Case {
        const char* path;
        const char* publisher;
        bool scanLogLine;
    };
    // Upper and lower case do not matter. The order of the list decides, not that of the path:
    // "bluecoast\ASX" gives Alpha Sceneries, the first entry. Orbx is no entry of the list, gives
    // simaddon and leaves a line in the scan log.
    for (const Case& c : {Case{"E:\\Scenery\\orbx\\EGLL\\scenery\\EGLL.bgl", "simaddon", true},
                          Case{"E:\\Orbx\\EGLL.bgl", "simaddon", true},
                          Case{"E:\\Addons\\asx-LOWW\\scenery\\LOWW.BGL", "Alpha Sceneries", false},
                          Case{"E:\\BLUECOAST\\x.bgl", "Bluecoast", false},
                          Case{"E:\\bluecoast\\ASX\\x.bgl", "Alpha Sceneries", false},
                          Case{"E:\\Other\\x.bgl", "unknown", false}}) {
        {
            // Emptied for each case, so the number of lines belongs to that case alone.
            std::lock_guard lock(g_scanLogMutex);
            g_scanLog.clear();
        }
        EXPECT_EQ(lf_publisherFromPath(c.path), c.publisher) << c.path;
        EXPECT_EQ(scanLog().size(), c.scanLogLine ? 1u : 0u) << c.path;
    }
    EXPECT_THAT(scanLog(), IsEmpty());
    // An empty search text is found in any path, so this entry catches what is left. It has to
    // stand last, or it would hide the entries behind it.
    g_publishers.push_back({"Catch", ""});
    EXPECT_EQ(lf_publisherFromPath("E:\\Other\\x.bgl"), "Catch");
    EXPECT_EQ(lf_publisherFromPath("E:\\asx\\x.bgl"), "Alpha Sceneries");
    EXPECT_TRUE(lf_containsNoCase("abc", ""));
    EXPECT_FALSE(lf_containsNoCase("ab", "abc"));
    // The bytes C3 A9 are negative as plain char; the comparison has to step over them.
    EXPECT_TRUE(lf_containsNoCase("x\xC3\xA9ORBX", "orbx"));
}

TEST_F(AddonScan, ArchiveEntriesOfAnAirport)
{
    struct Case {
        const char* entry;
        bool matches;
        int count;
        bool alert;
    };
    // An entry is the code followed by a number of positions. Another code leaves the count at 7
    // without an alert. The right code sets it from the leading number, so "412b" gives 412. With
    // no number, a blank before it or one too large, the entry still matches but keeps 7 and is
    // reported.
    for (const Case& c : {Case{"EGLL412", true, 412, false}, Case{"EGLL", true, 7, true}, Case{"EGKK412", false, 7, false},
                          Case{"EGLL 412", true, 7, true}, Case{"EGLL412b", true, 412, false}, Case{"egll412", false, 7, false},
                          Case{"EGLL-3", true, -3, false}, Case{"EGLL99999999999", true, 7, true}, Case{"EGL", false, 7, false}}) {
        int count = 7;
        // The log keeps growing over the cases, so alerts are counted as a difference.
        const int before = countOf(log(), "invalid number");
        EXPECT_EQ(lf_matchArchivedIcao("ACME", "EGLL", count, c.entry), c.matches) << c.entry;
        EXPECT_EQ(count, c.count) << c.entry;
        EXPECT_EQ(countOf(log(), "invalid number") - before, c.alert ? 1 : 0) << c.entry;
    }
    EXPECT_THAT(logLines(), Contains("===> ACME EGLL EGLL invalid number"));

    // Drzewiecki Design is listed twice with EGLL; the first entry that holds the code wins,
    // giving 20 and not 30.
    g_thirdParties = {{"ACME", {"EGKK1"}}, {"Drzewiecki Design", {"EPWA", "EGLL20"}}, {"Drzewiecki Design", {"EGLL30"}}};
    int count = 0;
    // The blank in the name is percent-encoded, as the result is used as part of a download path.
    EXPECT_EQ(lf_archivedThirdpartyPath("Drzewiecki Design", "EGLL", count), "archive/thirdparty/Drzewiecki%20Design/EGLL.xml");
    EXPECT_EQ(count, 20);
    EXPECT_EQ(lf_archivedThirdpartyPath("ACME", "EGLL", count), std::nullopt);
    EXPECT_THAT(scanLog(), ElementsAre("thirdparty ACME EGLL does not exist"));
}

TEST_F(AddonScan, GeneratedFilesListedByTheirIcaoCodes)
{
    // A listed name is four capitals or digits followed by .xml, whose case does not matter. A
    // small letter, a blank or another length rules a file out.
    for (const char* name : {"EGLL.xml", "LFPG.XML", "KJFK.Xml", "EGLL.txt", "EGLLX.xml", "ABC.xml", "egll.xml", "E GL.xml",
                             "K2O9.xml", "..xml"})
        writeFile(g_myThirdpartyFolder / name, "<x/>");
    // Its name would fit, but a folder is not a file and is left out.
    fs::create_directories(g_myThirdpartyFolder / "ABCD.xml");
    std::vector<std::string> icaos = lf_listApfFiles(g_myThirdpartyFolder.string());
    EXPECT_THAT(icaos, UnorderedElementsAre("EGLL", "LFPG", "KJFK", "K2O9"));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_THAT(lf_listApfFiles("airports/none"), IsEmpty());
}

TEST_F(AddonScan, OutboxAgainstTheDownloadServer)
{
    RtServer server;
    const fs::path stock = root() / "served" / "P3D" / "archive" / "stock";
    // The served files vary the two things that decide: AAA2 with a traffic of 30 is suited, AAA3
    // with 29 is not, AAA4 gives no traffic and AAA1 fails despite its 100. AAA5 is left out on
    // purpose, and AAA6 is cut off in the middle of a tag.
    ApfBuilder().param("Qf_real", "-1").param("RT_traffic_week", "100").write(stock / "AAA1.xml");
    ApfBuilder().param("Qf_soft", "0").param("RT_traffic_week", "30").write(stock / "AAA2.xml");
    ApfBuilder().param("Qf_real", "55").param("RT_traffic_week", "29").write(stock / "AAA3.xml");
    ApfBuilder().param("Qf_real", "55").write(stock / "AAA4.xml");
    writeFile(stock / "AAA6.xml", "<parameters><parameter name=");
    server.setDownloadFolder("/downloads/", root() / "served");
    // Must come before the address is passed on, since the port belongs to the started server.
    server.start();
    ::setenv("QLBY_DOWNLOAD_SERVER", (server.baseUrl() + "/downloads/").c_str(), 1);
    // Has the name of a file the check downloads. It must keep its text, so the download may not
    // go into the working folder.
    writeFile("AAA2.xml", "the user's own file");

    struct Case {
        const char* icao;
        bool suited;
        const char* alert;
    };
    for (const Case& c : {Case{"AAA1", false, "AAA1 not suitable for offline learning"}, Case{"AAA2", true, nullptr},
                          Case{"AAA3", false, "AAA3 not suitable for offline learning"},
                          Case{"AAA4", false, "AAA4 not suitable for offline learning"}, Case{"AAA5", false, "Failed to download "},
                          Case{"AAA6", false, "Failed to load "}}) {
        const std::size_t before = logLines().size();
        EXPECT_EQ(lf_offlineLearningCheck(c.icao), c.suited) << c.icao;
        const std::vector<std::string> lines = logLines();
        const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
        // The address is logged before anything else, also when the download then fails.
        EXPECT_EQ(added.front(), server.baseUrl() + "/downloads/P3D/archive/stock/" + c.icao + ".xml");
        if (c.alert) {
            EXPECT_THAT(added, Contains(HasSubstr(std::string("===> ") + c.alert))) << c.icao;
        } else {
            // A suited airport logs its address and nothing more.
            EXPECT_EQ(added.size(), 1u) << c.icao;
        }
    }
    // A file that cannot be read is reported twice, as failed to load and as not suitable. After a
    // failed download the second line is missing, as the next check shows.
    EXPECT_THAT(logLines(), Contains("===> AAA6 not suitable for offline learning"));
    EXPECT_THAT(log(), Not(HasSubstr("AAA5 not suitable")));
    EXPECT_EQ(readFile("AAA2.xml"), "the user's own file");
    // The downloads went through a temporary folder, which must be gone again after each outcome.
    for (const fs::directory_entry& e : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_THAT(e.path().filename().string(), Not(HasSubstr(fmt::format("qlby-outbox-"))));

    // The copies: a suited my_ORBX file goes to TBLO and leaves its redirect alone.
    fs::create_directories(g_tbloName);
    writeFile(g_myOrbxFolder / "AAA2.xml", "<generated/>");
    writeFile(g_myOrbxFolder / "AAA2.txt", "archive/simaddon/AAA2.xml");
    writeFile(g_myOrbxFolder / "AAA3.xml", "<generated/>");
    writeFile(g_myThirdpartyFolder / "AAA1.xml", "<generated/>");
    g_mainWindow.g_windowOrbxDone = false;
    // AAA2 is suited and goes to TBLO. AAA3 is not and stays in my_ORBX.
    lf_copyOrbxToOutbox({"AAA2", "AAA3"});
    EXPECT_TRUE(g_mainWindow.g_windowOrbxDone.load());
    EXPECT_EQ(g_mainWindow.g_outboxFileCount.load(), 1u);
    EXPECT_EQ(readFile(g_tbloName / "AAA2.xml"), "<generated/>");
    // The file is moved rather than copied, although the log line says "copied".
    EXPECT_FALSE(fs::exists(g_myOrbxFolder / "AAA2.xml"));
    EXPECT_TRUE(fs::exists(g_myOrbxFolder / "AAA2.txt"));
    EXPECT_TRUE(fs::exists(g_myOrbxFolder / "AAA3.xml"));
    lf_copyThirdpartyToOutbox({"AAA1"});
    // AAA1 is not suited, so nothing is added. The count is still 1 because TBLO holds AAA2 from
    // the step before.
    EXPECT_EQ(g_mainWindow.g_outboxFileCount.load(), 1u);
    // Two lines: the request to mail the folder appears after each of the two calls, as TBLO holds
    // a file both times.
    EXPECT_EQ(countOf(log(), "===> \r\nzip folder 'TBLO', and mail to " + g_outboxMailAddress), 2);
    EXPECT_THAT(logLines(), Contains("AAA2 copied to TBLO/AAA2.xml"));

    // Nothing to learn offline: TBLO is removed; an empty list changes nothing.
    fs::remove_all(g_tbloName);
    // An empty TBLO is the starting point here, to show that the call removes it when nothing was
    // added.
    fs::create_directories(g_tbloName);
    lf_copyThirdpartyToOutbox({"AAA1"});
    EXPECT_FALSE(fs::exists(g_tbloName));
    EXPECT_EQ(g_mainWindow.g_outboxFileCount.load(), 0u);
    EXPECT_THAT(logLines(), Contains("All your third party airports are done, no off line learning needed."));
    g_mainWindow.g_windowOrbxDone = false;
    const std::size_t before = logLines().size();
    lf_copyOrbxToOutbox({});
    // An empty list returns before anything is done: the flag stays false and no line is logged,
    // whereas the earlier call with two codes set it.
    EXPECT_FALSE(g_mainWindow.g_windowOrbxDone.load());
    EXPECT_EQ(logLines().size(), before);
}
