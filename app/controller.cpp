// The controller thread of a run: start-up checks, start-up, scans, service, closing down.
#include "app/controller.h"

#include "app/commands.h"
#include "app/controllertasks.h"
#include "app/editinput.h"
#include "app/exit.h"
#include "app/runflags.h"
#include "app/service.h"
#include "core/clock.h"
#include "core/datafiles.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/installation.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/parameters.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/timetexts.h"
#include "core/usererror.h"
#include "liveries/dbase.h"
#include "liveries/liveryscan.h"
#include "platform/win/paths.h"
#include "realtraffic/licensefile.h"
#include "scenery/addonscan.h"
#include "scenery/airports.h"
#include "simlink/flightplan.h"
#include "traffic/parkairportlist.h"
#include "traffic/parkingdriver.h"
#include "traffic/tables.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

namespace fs = std::filesystem;

// Carries out one traffic run from the first check to the closing down. The thread body fixes the
// order: folder check, start-up, livery scan, optional airport scan, pause for the RealTraffic
// API, then the service. Start-up steps report a fatal problem by throwing, and the thread body
// turns that into a shown error and an exit reason. Stop and close requests are flags looked at
// between the steps and during the pause. This flag outlives a run, so a restart does not read the
// database again.
std::atomic<bool> g_dbaseLoaded{false};

namespace {

void lf_enable(const ParameterControl& control, bool enabled) { gf_uiEnable(control.hwnd, enabled); }

// A status query whose errors other than "not found" throw the file-system error of the operation.
fs::file_status lf_status(const fs::path& path, const char* operation)
{
    // The overload with an error code makes a missing path an ordinary answer: it sets ec too, but
    // with type not_found. Other failures, such as denied access, are thrown with the caller's
    // operation name and the path as the program knows it.
    std::error_code ec;
    fs::file_status status = fs::status(gf_hostPath(path), ec);
    if (ec && status.type() != fs::file_type::not_found)
        throw fs::filesystem_error(operation, path, ec);
    return status;
}

bool lf_exists(const fs::path& path) { return fs::exists(lf_status(path, "exists")); }

void lf_checkDocsFolder()
{
    // The folder serves as proof that the program was started in the right place. A missing path
    // and a plain file of that name both fail the test.
    if (!fs::is_directory(lf_status(g_docsFolder, "status")))
        throw UserErrorException(41, fmt::format("{} must be run from the {} folder!", g_shortTitle, g_shortTitle));
}

// Step 6: a vanished scan result asks for a new scan.
void lf_checkLiveriesScanned()
{
    // Nothing to do when the result file exists, or when a scan is already asked for.
    if (lf_exists(g_liveriesScannedXmlPath) || SCAN_LIVERIES.value)
        return;
    gf_showMessage(fmt::format("File {} is gone, rescan liveries", g_liveriesScannedXmlPath.string()), true);
    // Has to happen before gf_scanLiveries in the thread body. The setting is also saved, so the
    // request is not lost if the run ends before the scan.
    SCAN_LIVERIES.value = true;
    SCAN_LIVERIES.save();
    SCAN_LIVERIES.showCheck();
    gf_invalidateBand(g_optionsBandRect);
}

void lf_countHandmadeFiles()
{
    g_mainWindow.g_windowThirdpartyCount = gf_countDirEntries(g_myThirdpartyFolder);
    g_mainWindow.g_windowOrbxCount = gf_countDirEntries(g_myOrbxFolder);
    gf_invalidateBand(g_statusBandRect);
}

void lf_applyDestination()
{
    std::string destination = DESTINATION.value;
    if (destination.empty())
        return;
    // An airport code that is not in the database leaves the destination unset without a message.
    // The lookup needs the airports read by lf_startUp.
    if (const Airport* airport = gf_findAirport(destination))
        gf_setDestination(destination, Lalo{airport->lat, airport->lon});
}

// Three cases: the simulator's time is followed, no shift is configured, or a stored shift is
// applied again. lf_startUp sets the enabled state of these controls once more afterwards.
void lf_timeShiftAtStartUp()
{
    if (SIM_TIME.value) {
        gf_applySimTime();
        lf_enable(SIM_TIME, true);
        return;
    }
    int days = TIME_SHIFT_DAYS.value, hours = TIME_SHIFT_HOURS.value, minutes = TIME_SHIFT_MINS.value;
    // All three values must equal their defaults to count as no shift; one differing value is
    // enough to apply the sum of all three.
    if (days == TIME_SHIFT_DAYS.defaultValue && hours == TIME_SHIFT_HOURS.defaultValue &&
        minutes == TIME_SHIFT_MINS.defaultValue) {
        for (const IntEditParameter* box : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS}) {
            lf_enable(*box, false);
            gf_clearControlText(box->controlId);
        }
        lf_enable(SIM_TIME, false);
    } else {
        // The shift is passed in minutes: 1 day, 2 hours and 30 minutes give 1440 + 120 + 30 =
        // 1590.
        lf_setTimeShift(days * 1440 + hours * 60 + minutes, true);
    }
}

// The handlers' common end for errors that also stop the run.
void lf_stopWithSystemError() { gf_requestStop(ExitReason::SystemError, 0); }

}  // namespace

bool lf_stopSeen() { return g_stopRequested.load() || g_closeRequested.load(); }

// A stop request does not shorten this wait, and the time the tasks take comes on top of the
// duration. lf_interruptibleSleep is the variant that ends early.
void lf_controllerSleep(std::chrono::milliseconds duration)
{
    gf_runControllerTasks();
    gf_sleepFor(duration);
}

bool lf_interruptibleSleep(std::chrono::milliseconds duration)
{
    return gf_sleepRunningTasksUnless(duration, lf_stopSeen);
}

std::chrono::seconds lf_rtApiHold(std::int64_t nowSeconds, std::int64_t lastVisitSeconds)
{
    const std::int64_t since = nowSeconds - lastVisitSeconds;
    // With the last visit at 100, a start at 101 gives 2 - 1 = 1 second and a start at 105 gives
    // -3, raised to 0. A clock set back to 90 would give 12, cut to 2, so a wrong clock cannot
    // cause a long wait.
    return std::chrono::seconds(std::clamp<std::int64_t>(2 - since, 0, 2));
}

void lf_createWorkFolders()
{
    for (const fs::path* folder : {&g_outputFolder, &g_outputInfoFolder, &g_outputErrorsFolder, &g_airportsFolder,
                                   &g_learnedFolder, &g_learnedStockFolder, &g_learnedSimaddonFolder,
                                   &g_learnedThirdpartyFolder, &g_myOrbxFolder, &g_myThirdpartyFolder,
                                   &g_myRegcodesFolder}) {
        // Existing folders are skipped, so a restart leaves them and their contents untouched.
        // Missing parent folders are created along with the folder itself.
        if (fs::is_directory(lf_status(*folder, "status")))
            continue;
        std::error_code ec;
        fs::create_directories(gf_hostPath(*folder), ec);
        if (ec)
            throw fs::filesystem_error("create_directories", *folder, ec);
    }
    // These paths are relative, so they are looked up under the current directory. A file that is
    // already gone is the normal case and is skipped.
    for (const char* leftover : {"input/AIG-regcodes0.xml", "input/AIG-regcodes00.xml"}) {
        fs::path path(leftover);
        if (!lf_exists(path))
            continue;
        std::error_code ec;
        fs::remove(gf_hostPath(path), ec);
        if (ec)
            throw fs::filesystem_error("remove", path, ec);
    }
}

void lf_checkStockScenery()
{
    g_stockAirportsPath = gf_joinWindowsPath(SIM_INSTALL_PATH.value.get(), "Scenery");
    std::error_code ec;
    // An error during the test counts like a missing folder, because ec is not looked at. The path
    // stays set in either case and the run goes on.
    if (!fs::exists(gf_hostPath(g_stockAirportsPath), ec))
        gf_showMessage(fmt::format("Stock airports path does not exist: {}", g_stockAirportsPath), true);
}

void lf_detectSimulator()
{
    const bool v5 = gf_p3dInstalled(5);
    const bool v6 = gf_p3dInstalled(6);
    const std::string noPath = "No P3D install path detected, type full Install Path above, and press Enter";
    // Never returns: it empties the shown install path, so the user can type one, and leaves
    // through the exception.
    auto lt_noInstallPath = [&] {
        ALL_INSTALL_PATH.value = std::string();
        ALL_INSTALL_PATH.showValue();
        throw UserErrorException(151, noPath);
    };
    // With both versions registered there is no basis for a choice, so the user has to name the
    // path.
    if (v5 && v6)
        throw UserErrorException(153, "More than one P3D version detected, type full Install Path to wanted version above and press Enter");
    if (!v5 && !v6) {
        gf_showMessage("P3D not detected?", true);
        auto lt_anySet = [](const auto& folders) {
            return std::any_of(folders.begin(), folders.end(), [](const StringParameter* p) { return !p->value.empty(); });
        };
        // A single configured livery or airport folder is enough to go on without a simulator
        // path. The install path settings then stay empty.
        if (lt_anySet(g_lfolders) || lt_anySet(g_afolders))
            return;
        lt_noInstallPath();
    }
    // Exactly one of v5 and v6 is true at this point.
    const int version = v5 ? 5 : 6;
    gf_logLine(fmt::format("P3Dv{}detected", version));
    const fs::path setup = gf_p3dSetupPath(version);
    // A registered version without a setup path is treated like no installation at all.
    if (setup.empty())
        lt_noInstallPath();
    ALL_INSTALL_PATH.value = setup.string();
    ALL_INSTALL_PATH.showValue();
    // This is the value that persists. On the next start lf_startUp copies it to ALL_INSTALL_PATH,
    // finds it filled and skips the detection.
    SIM_INSTALL_PATH.setAndSave(setup.string());
}

// Assumes that the settings are loaded, since several states depend on them, and that the controls
// exist. Controls disabled here have to be enabled by a later step, as the thread body does for
// rereadButton.
void lf_enableControlsAfterStartUp()
{
    lf_enable(LOG, true);
    lf_enable(ALWAYS_ON_TOP, true);
    lf_enable(LEARN_SOFT, false);
    for (const CheckboxParameter* box : {&NAV_LIGHTS_WHILE_PARKED, &GUID_CHANGES, &SCAN_LIVERIES, &LIG_AUTOMATIC,
                                         &LIG_PRIORITIZE, &SCAN_AIRPORTS, &AFG_AUTOMATIC})
        lf_enable(*box, true);
    lf_enable(MATCHING_DEPTH, true);
    MATCHING_DEPTH.fillCombobox();
    for (const CheckboxParameter* box : {&LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT})
        lf_enable(*box, true);
    const bool autoRange = AUTO_RANGE.value;
    lf_enable(RANGE, !autoRange);
    RANGE.fillCombobox();
    lf_enable(AUTO_RANGE, true);
    lf_enable(AR_ABOVE_HEIGHT, autoRange);
    AR_ABOVE_HEIGHT.fillCombobox();
    for (const CheckboxParameter* box : {&COLLISION_USER_GND, &COLLISION_USER_AIR, &COLLISION_LIVE_PARKED_GND})
        lf_enable(*box, true);
    lf_enable(BLOCK_CALLSIGN, true);
    // There is something to unblock only when a callsign is stored.
    lf_enable(unblockButton, !BLOCK_CALLSIGN.value.empty());
    for (const ChoiceParameter* combo : {&MAX_PARK_SEL, &MAX_LIVE_SEL}) {
        lf_enable(*combo, true);
        combo->fillCombobox();
    }
    lf_enable(STRAIGHT_PBS_ONLY, true);
    lf_enable(DESTINATION, false);
    for (const ChoiceParameter* combo : {&AIRP_RANGE, &AIRP_HEIGHT}) {
        lf_enable(*combo, true);
        combo->fillCombobox();
    }
    lf_enable(rereadButton, false);
    for (const CheckboxParameter* box : {&PARK_FAKE, &WEEK, &PARK_SOFT})
        lf_enable(*box, true);
    lf_enable(parking_percentage, false);
    // The setting keeps the value 30 although its box ends up disabled and empty.
    parking_percentage.value = 30;
    parking_percentage.showValue();
    gf_clearControlText(parking_percentage.controlId);
    lf_enable(INITIAL_LOAD_ONLY, true);
    // Maps MAX_FIT from 0..1 onto 0.5..1: 0 gives 0.5, 0.5 gives 0.75 and 1 stays 1.
    MAX_FIT_FL.value = static_cast<float>(MAX_FIT.value * 0.5 + 0.5);
    lf_enable(MAX_FIT_FL, false);
    gf_clearControlText(MAX_FIT_FL.controlId);
    lf_enable(flushStaticButton, false);
    lf_enable(RT_PARKTRAFFIC_ONLY, true);
    gf_applyParkTrafficOnly();
}

// The order carries dependencies: settings come before everything that reads them, work folders
// before the data files, and the stored install path before the decision to detect one.
void lf_startUp()
{
    gf_initParameters();
    gf_invalidateBand(g_statusBandRect);
    lf_createWorkFolders();
    g_maxLive = MAX_LIVE_SEL.value.load();
    gf_findRtLicense();
    // The data files are brought up to date only in the first run of the process, not on a
    // restart.
    if (!g_restarting.load())
        gf_updateDataFiles();
    lf_enableControlsAfterStartUp();
    lf_enable(KEEP_SIM_TIME_PAR, true);
    lf_timeShiftAtStartUp();
    for (const IntEditParameter* box : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
        lf_enable(*box, true);
    lf_enable(SIM_TIME, true);
    lf_enable(KEEP_SIM_TIME_PAR, true);
    PROGRAM_INSTALL_PATH.setAndSave(fs::current_path().string());
    g_dayHalfHourNow.exchange(gf_weekSlotNow());
    // The flag is set after the read has returned, so a read that throws is tried again by the
    // next run.
    if (!g_dbaseLoaded.load()) {
        gf_readDbase();
        g_dbaseLoaded = true;
    }
    gf_readAirports();
    ALL_INSTALL_PATH.value = SIM_INSTALL_PATH.value.get();
    lf_enable(ALL_INSTALL_PATH, true);
    ALL_INSTALL_PATH.showValue();
    // Detection is the fallback for an empty stored path; a path entered earlier is not overridden
    // by the registry.
    if (ALL_INSTALL_PATH.value.empty())
        lf_detectSimulator();
    gf_invalidateBand(g_titleBandRect);  // the simulator version of the install path
    gf_invalidateBand(g_optionsBandRect);
    // Gives AUTO_RANGE a manual range to return to even if it was already on at start-up and has
    // not been clicked since.
    g_manualRange = RANGE.value.load();
}

void gf_controllerThread()
{
    try {
        // Tasks queued before this thread started are run first, ahead of any check that could end
        // the run.
        gf_runControllerTasks();
        lf_checkDocsFolder();
        lf_startUp();
        // Taken before the scans and used after them, so the hold depends on the time between the
        // last visit and this point, not on how long the scans took.
        const std::int64_t t0 = gf_systemSeconds();
        const std::int64_t lastVisit = LAST_EPOCH_TIME.value.load();
        lf_checkStockScenery();
        // hardware_concurrency may return 0 when the number is unknown; the limit must stay at 1
        // or more for tasks to run at all.
        g_maxRunningTasks = std::max(1u, std::thread::hardware_concurrency());
        g_runningTasks.exchange(0);
        lf_checkLiveriesScanned();
        gf_scanLiveries();
        if (!lf_stopSeen()) {
            if (SCAN_AIRPORTS.value) {
                // The counts show 0 while the airports are scanned; lf_countHandmadeFiles fills in
                // the real numbers afterwards.
                g_mainWindow.g_windowOrbxCount = 0;
                g_mainWindow.g_windowThirdpartyCount = 0;
                gf_invalidateBand(g_statusBandRect);
                gf_scanAddonAirports();
            }
            const std::chrono::seconds hold = lf_rtApiHold(t0, lastVisit);
            if (hold.count() > 0) {
                gf_showMessage(fmt::format("Holding for {} seconds... (RT API cannot be revisited within {} seconds)",
                                           hold.count(), 2),
                               true);
                // The result is not needed, because lf_stopSeen is asked again below and also
                // covers a stop that came during the scan.
                lf_interruptibleSleep(hold);
            }
            lf_countHandmadeFiles();
            if (lf_stopSeen()) {
                // A stop asked for meanwhile keeps its reason (NEW SETTINGS restarts); a plain
                // close already carries USER CLOSED SIM.
                gf_requestStop(ExitReason::UserClosedSim, g_restartCountdown.load());
            } else {
                gf_createFlightPlanFolder();
                lf_readMyParkAirports();
                // Enabled only now, since a reread makes sense once the list has been read for the
                // first time.
                lf_enable(rereadButton, true);
                lf_applyDestination();
                gf_uiSetTopmost(g_mainWindow.hwndMain.load(), ALWAYS_ON_TOP.value);
                lf_runService();
            }
        }
    } catch (const UserErrorException& e) {
        // This handler and those for the library errors stand before the general ones because the
        // first match wins. An exception without text gets a fallback message, so the user does
        // not see an empty error.
        gf_showError(*e.what() ? e.what() : "Unknown exception");
        g_exitReason = ExitReason::SystemError;
    } catch (const fmt::format_error& e) {
        gf_showError(fmt::format("Format error: {}", e.what()));
        gf_showError(e.what());
        lf_stopWithSystemError();
    } catch (const std::exception& e) {
        gf_showError(e.what());
        lf_stopWithSystemError();
    } catch (...) {
        gf_showError("Unknown exception");
        g_exitReason = ExitReason::SystemError;
    }
    // Reached on every path, after a normal end, an early stop or an error, since the handlers
    // above do not rethrow.
    lf_closingDown();
}
