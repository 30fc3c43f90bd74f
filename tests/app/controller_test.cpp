// The controller thread's start-up: the checks of the working folder and the installation, the
// start-up of a run and of a restart, and the hold before the RealTraffic API is visited again.
#include "app/controller.h"
#include "app/controllerfixture.h"
#include "app/runflags.h"
#include "common/manualclock.h"
#include "core/folders.h"
#include "core/mainwindow.h"
#include "core/parameters.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/usererror.h"
#include "liveries/dbase.h"
#include "liveries/liveryscan.h"
#include "platform/win/paths.h"
#include "realtraffic/trafficreader.h"
#include "scenery/addonscan.h"

#include <filesystem>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using qlbytest::ManualClock;
namespace fs = std::filesystem;

namespace {

// Runs the controller without a window, either as single start-up steps called directly or as the
// whole thread through startController. The test then plays the window's part: it sets the run
// flags beforehand and asks for the close. TearDown ends the thread before the base fixture
// removes the folder and the state that the thread works on.
class ControllerStartTest : public qlbytest::ControllerTest {
protected:
    // Gives each row of a table its own working folder, log and registry, so that a count of one
    // log line refers to that row alone. It may run with no thread started, since joinController
    // checks for that.
    void fresh()
    {
        TearDown();
        SetUp();
    }
    // The code and text of the user error that the call throws; 0 when it throws none.
    static std::pair<int, std::string> userError(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const UserErrorException& e) {
            // std::stoi reads the leading digits and stops at the first other character, so "151:
            // No P3D install path" gives 151. The text must begin with a number, otherwise stoi
            // itself throws.
            const std::string what = e.what();
            return {std::stoi(what), what};
        }
        return {0, {}};
    }
    // Starts the controller thread; `finished` turns true when it has ended.
    void startController()
    {
        // As the window does on WM_APP+1.
        g_restartPending = false;
        // Set before the thread exists. Set afterwards, it could overwrite the false that a
        // quickly ending controller leaves behind.
        g_controllerRunning = true;
        m_controller = std::thread([this] {
            gf_controllerThread();
            m_finished = true;
        });
    }
    // The livery scan of a prepared run, on the real clock (the database first, as the start-up).
    static void scanLiveriesNow()
    {
        // The scan writes its result to the output folder, so the folders have to be there first.
        lf_createWorkFolders();
        if (!g_dbaseLoaded.exchange(true))
            gf_readDbase();
        gf_scanLiveries();
    }
    void joinController()
    {
        // The check allows a second call: many tests join the thread themselves and TearDown does
        // it again.
        if (m_controller.joinable())
            m_controller.join();
    }
    void TearDown() override
    {
        // The close is requested before the join because a controller that shows a user error
        // waits for it, and the join would then never return. Both come before the base TearDown,
        // which resets the stop state and deletes the working folder.
        gf_requestClose();
        joinController();
        ControllerTest::TearDown();
    }
    std::thread m_controller;
    std::atomic<bool> m_finished{false};
};

TEST_F(ControllerStartTest, HoldBeforeTheApiMayBeVisitedAgain)
{
    // The hold is what is left of 2 seconds since the last visit, kept within 0 to 2. A visit 1
    // second ago leaves 2 - 1 = 1, and one 2 seconds ago leaves 0. A last visit that lies in the
    // future would give a huge hold without the upper limit. The last row has a difference of
    // 4294967295, which fits in 64 bits but not in 32.
    struct Case {
        std::int64_t now, last;
        std::chrono::seconds hold;
    } cases[] = {
        {1767225600, 0, 0s},                                       // never visited
        {1767225600, 1767225600, 2s},                              // just now
        {1767225600, 1767225599, 1s},
        {1767225600, 1767225598, 0s},
        {1767225600, 1767225600LL + 1000000000, 2s},               // a clock far ahead: at most 2 s
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 0s},  // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(lf_rtApiHold(c.now, c.last), c.hold) << c.now << " " << c.last;
}

TEST_F(ControllerStartTest, SimulatorDetectionInTheRegistry)
{
    // The registry text doubles its backslashes, and the C++ literal doubles them once more, so
    // four here are one in the path. This path ends with a backslash and the one of v6 does not;
    // both are expected back exactly as stored.
    const std::string v5 = "[SOFTWARE\\Lockheed Martin\\Prepar3D v5]\n\"SetupPath\"=\"C:\\\\P3D v5\\\\\"\n";
    const std::string v6 = "[SOFTWARE\\Lockheed Martin\\Prepar3D v6]\n\"SetupPath\"=\"D:\\\\Sims\\\\P3D v6\"\n";
    const std::string v6NoPath = "[SOFTWARE\\Lockheed Martin\\Prepar3D v6]\n\"Other\"=\"x\"\n";
    struct Case {
        const char* name;
        std::string registry;
        // A folder in lfolder3 makes the missing installation acceptable: the last two rows log
        // the same line, but only the one without the folder ends in error 151.
        bool lfolderSet;
        int error;
        std::string logged, installPath;
    } cases[] = {
        {"both versions", v5 + v6, false, 153, "", ""},
        {"v6 only", v6, false, 0, "P3Dv6detected", "D:\\Sims\\P3D v6"},
        {"v5 only", v5, false, 0, "P3Dv5detected", "C:\\P3D v5\\"},
        {"v6 without SetupPath", v6NoPath, false, 151, "P3Dv6detected", ""},
        {"none", "", false, 151, "P3D not detected?", ""},
        {"none, lfolder3 set", "", true, 0, "P3D not detected?", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        writeRegistry(c.registry);
        lfolder3.value = std::string(c.lfolderSet ? "C:\\Liveries" : "");
        const auto [code, text] = userError(lf_detectSimulator);
        EXPECT_EQ(code, c.error) << text;
        // An empty text means that the row makes no statement about the log, as with both versions
        // installed, where only the error counts.
        if (!c.logged.empty()) {
            EXPECT_EQ(logLineCount(c.logged), 1);
        }
        EXPECT_EQ(SIM_INSTALL_PATH.value.get(), c.installPath);
        EXPECT_EQ(ALL_INSTALL_PATH.value.get(), c.installPath);
        // The path found is saved for the next runs.
        gf_loadParameters();
        EXPECT_EQ(SIM_INSTALL_PATH.value.get(), c.installPath);
    }
    // The last row leaves a folder in this global setting, which would turn error 151 off for a
    // later test.
    lfolder3.value = std::string();
}

TEST_F(ControllerStartTest, StockAirportsPathIsWindowsTextBelowTheInstallation)
{
    // With or without a backslash at the end, the joined path must have exactly one separator.
    for (const char* install : {"C:\\P3D v5\\", "C:\\P3D v5"}) {
        SCOPED_TRACE(install);
        SIM_INSTALL_PATH.value = std::string(install);
        lf_checkStockScenery();
        EXPECT_EQ(g_stockAirportsPath, "C:\\P3D v5\\Scenery");
    }
    // One line from each of the two passes of the loop, as the folder does not exist yet.
    EXPECT_EQ(logLineCount("Stock airports path does not exist: C:\\P3D v5\\Scenery"), 2);
    fs::create_directories(gf_hostPath(std::string("C:\\P3D v5\\Scenery")));
    lf_checkStockScenery();
    // Still 2: once the folder exists, the check adds no further line.
    EXPECT_EQ(logLineCount("Stock airports path does not exist: C:\\P3D v5\\Scenery"), 2);
    g_stockAirportsPath.clear();
    SIM_INSTALL_PATH.value = std::string();
}

TEST_F(ControllerStartTest, WorkFoldersAreCreatedAndLeftoversRemoved)
{
    qlbytest::writeFile(workFolder() / "input" / "AIG-regcodes0.xml", "old");
    qlbytest::writeFile(workFolder() / "input" / "AIG-regcodes00.xml", "older");
    // A file that is not one of the leftovers, to show that the cleaning removes those by name and
    // leaves other content alone.
    qlbytest::writeFile(workFolder() / "airports" / "keep.txt", "mine");
    lf_createWorkFolders();
    for (const char* folder : {"output", "output/info", "output/errors", "airports", "airports/learned", "airports/learned/stock",
                               "airports/learned/simaddon", "airports/learned/thirdparty", "airports/my_ORBX",
                               "airports/my_thirdparty", "input/my_regcodes"})
        EXPECT_TRUE(fs::is_directory(workFolder() / folder)) << folder;
    EXPECT_FALSE(fs::exists(workFolder() / "input" / "AIG-regcodes0.xml"));
    EXPECT_FALSE(fs::exists(workFolder() / "input" / "AIG-regcodes00.xml"));
    EXPECT_EQ(qlbytest::readFile(workFolder() / "airports" / "keep.txt"), "mine");

    // A file where a folder belongs cannot be replaced by it.
    fs::remove_all(workFolder() / "output");
    // The folder is removed first, since a file can only take the name when it is free. Creating a
    // directory over a regular file then fails, and the exception has to reach the caller.
    qlbytest::writeFile(workFolder() / "output", "a file");
    EXPECT_THROW(lf_createWorkFolders(), fs::filesystem_error);
}

TEST_F(ControllerStartTest, WithoutDocsFolderErrorFortyOneWaitsForTheClose)
{
    // Started without prepareRun, so there is no docs folder, which is what error 41 reports.
    startController();
    EXPECT_TRUE(waitFor([] { return errorText() == "41: QLBY_P3D must be run from the QLBY_P3D folder!"; }));
    // Real time in which a controller that wrongly goes on or ends would show it in the next two
    // checks.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(m_finished.load()) << "the window must stay with the error";
    EXPECT_EQ(log().find("Waiting for Prepar3D"), std::string::npos) << "nothing else starts";
    gf_requestClose();
    joinController();
    EXPECT_NE(log().find("Error 41: QLBY_P3D must be run from the QLBY_P3D folder!\n"), std::string::npos);
    EXPECT_EQ(logLineCount("Exiting: SYSTEM ERROR"), 1);
    EXPECT_EQ(logLineCount("User closed QLBY_P3D"), 1);
    // startController set it to true and no window is there to clear it, so the controller thread
    // did.
    EXPECT_FALSE(g_controllerRunning.load());
    EXPECT_FALSE(g_restartPending.load()) << "the end of the program, not a restart";
}

TEST_F(ControllerStartTest, StartUpOfTheFirstRunAndOfARestart)
{
    prepareRun();
    // Counted in minutes, the three values are 1 * 1440 + 2 * 60 + 3 = 1563, the offset expected
    // after the start-up.
    TIME_SHIFT_DAYS.value = 1;
    TIME_SHIFT_HOURS.value = 2;
    TIME_SHIFT_MINS.value = 3;
    MAX_LIVE_SEL.value = 200;
    RANGE.value = 25;
    // Left out of the saving below. The start-up has to replace 55 with 30, both in the first run
    // and in the restart.
    parking_percentage.value = 55;
    // Saved as well as set, so the values outlast a loading of the settings during the start-up.
    for (IntParameter* p : std::initializer_list<IntParameter*>{&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS, &MAX_LIVE_SEL, &RANGE})
        p->save();
    // The flag lives as long as the process and an earlier test may have set it; cleared, it makes
    // this start-up read the database.
    g_dbaseLoaded = false;

    lf_startUp();

    EXPECT_EQ(g_trafficReader.toffset.load(), 1563) << "1 day 2 hours 3 minutes";
    EXPECT_EQ(log().find("Time shifted"), std::string::npos) << "applied quietly";
    EXPECT_EQ(parking_percentage.value, 30);
    // MAX_FIT counts half-hour steps from 0, and the float box shows them in hours: 5 gives 5 *
    // 0.5 + 0.5 = 3.0, and 47 gives 24.0.
    EXPECT_NEAR(MAX_FIT_FL.value, MAX_FIT.value * 0.5 + 0.5, 1e-6);
    EXPECT_EQ(g_maxLive.load(), 200);
    EXPECT_EQ(g_manualRange.load(), 25);
    EXPECT_TRUE(g_dbaseLoaded.load());
    EXPECT_EQ(ALL_INSTALL_PATH.value.get(), "C:\\P3D");
    EXPECT_TRUE(fs::is_directory(workFolder() / "airports" / "learned" / "thirdparty"));
    EXPECT_EQ(logLineCount("No download server configured (QLBY_DOWNLOAD_SERVER): data files not checked"), 1);
    EXPECT_NE(qlbytest::readFile(g_parametersXmlPath).find(fs::current_path().string()), std::string::npos)
        << "PROGRAM_INSTALL_PATH saved";

    // A restart: no update check and no second read of the aircraft database.
    g_restarting = true;
    // With the file gone, a restart that tried to read the database again would find nothing to
    // read.
    fs::remove(workFolder() / "input" / "dbase.enc");
    lf_startUp();
    EXPECT_EQ(logLineCount("No download server configured (QLBY_DOWNLOAD_SERVER): data files not checked"), 1);
    EXPECT_EQ(parking_percentage.value, 30);
}

TEST_F(ControllerStartTest, HoldIsPausedOnTheProgramClockAndEndsOnAStop)
{
    prepareRun();
    scanLiveriesNow();  // LiveriesScanned.xml for the run
    ASSERT_FALSE(SCAN_LIVERIES.value);
    // In manual mode the program's time moves only through advance, so the hold lasts exactly as
    // long as the test wants.
    ManualClock clock(ManualClock::Mode::manual);
    // Last visit equals now, which gives the full hold of 2 seconds. It is saved too, so that the
    // run finds it in the settings.
    LAST_EPOCH_TIME.value = static_cast<std::int32_t>(clock.systemNow().time_since_epoch() / 1s);
    LAST_EPOCH_TIME.save();
    // This file stands for the step after the hold: as long as it is missing, the start-up has not
    // got past it.
    const fs::path flightPlans = gf_hostPath(g_programDataFolder / "orig_dest");
    startController();
    ASSERT_TRUE(waitFor([] { return messageText() == "Holding for 2 seconds... (RT API cannot be revisited within 2 seconds)"; }));
    EXPECT_EQ(logLineCount("Holding for 2 seconds... (RT API cannot be revisited within 2 seconds)"), 1);
    // The controller must already be sleeping on the clock. If the time were advanced earlier, the
    // sleep would begin at the later time and the 1900 ms would not count towards it.
    ASSERT_TRUE(clock.waitForSleepers(1));
    // Leaves 100 ms of the 2 seconds, so the hold must still be on.
    clock.advance(1900ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(fs::exists(flightPlans)) << "the park airports are read only after the hold";
    // A NEW SETTINGS stop during the hold keeps its reason: the run restarts.
    gf_requestStop(ExitReason::NewSettings, 2);
    // The controller's waits run on the manual clock, so the time has to be pushed on with every
    // poll, 100 ms at once, until the thread is done. A plain join here would wait for a clock
    // that nobody moves.
    ASSERT_TRUE(waitFor([&] {
        if (m_finished.load())
            return true;
        clock.advance(100ms);
        return false;
    }));
    joinController();
    EXPECT_FALSE(fs::exists(flightPlans));
    EXPECT_EQ(logLineCount("Exiting: NEW SETTINGS"), 1);
    // startController had set this to false, so true comes from the stop and its reason, which
    // asks for another run.
    EXPECT_TRUE(g_restartPending.load());
}

TEST_F(ControllerStartTest, VanishedScanResultAsksForANewScanInTheSameStartUp)
{
    prepareRun();
    scanLiveriesNow();
    // The setting now says that no scan is needed while its result is missing, and the start-up
    // has to notice the contradiction by itself.
    fs::remove(workFolder() / "output" / "LiveriesScanned.xml");
    ManualClock clock;
    startController();
    auto lt_scansEnded = [this] {
        const std::string text = log();
        int n = 0;
        for (std::size_t at = text.find("liveries scan ends"); at != std::string::npos; at = text.find("liveries scan ends", at + 1))
            ++n;
        return n;
    };
    // The first end was logged by scanLiveriesNow above, the second belongs to the start-up's own
    // rescan.
    ASSERT_TRUE(waitFor([&] { return lt_scansEnded() == 2; }));
    gf_requestClose();
    joinController();
    EXPECT_EQ(logLineCount("File output/LiveriesScanned.xml is gone, rescan liveries"), 1);
    EXPECT_TRUE(fs::exists(workFolder() / "output" / "LiveriesScanned.xml"));
    EXPECT_EQ(logLineCount("Exiting: USER CLOSED SIM"), 1);
}

}  // namespace
