/*
 * Brings the program's global state back to its start values for each controller test and builds
 * the files that a run reads. SetUp opens a Windows root and a working folder and then clears what
 * an earlier run may have left in flags, lists and snapshots; TearDown takes both places away
 * again. The install helpers write into these two places, so they may be called only between the
 * two. prepareRun calls them together, while tests of a missing piece call single ones or none.
 * The remaining helpers read the log and the shared state while the controller works on its own
 * thread.
 */
#include "app/controllerfixture.h"

#include "app/exit.h"
#include "app/mainloop.h"
#include "app/runflags.h"
#include "common/programview.h"
#include "common/testsupport.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/timetexts.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace qlbytest {

void ControllerTest::SetUp()
{
    gf_setWindowsRoot(m_root.path());
    m_work.emplace();
    lf_resetForRestart();
    g_restarting = false;
    // Pending but not restarting is the state before the first run; the flag is taken back when
    // the controller is started.
    g_restartPending = true;
    g_controllerRunning = false;
    gf_clearErrorLine();
    gf_clearMessage();
    g_mainWindow.g_windowMessageClock = 0;
    gf_resetTrafficManager();
    // Otherwise a wait for the main loop could succeed on the flag of an earlier test's run.
    gf_setManagerReady(false);
    g_identityCheckList.clear();
    g_flightRunning = false;
    g_simConnectError = false;
    g_simSecondTick = false;
    g_notRunningLogged = false;
    g_secondCount = 0;
    g_reparkRequested = false;
    g_reparkPhase = false;
    g_rtProfessional = false;
    g_parkAirports.clear();
    g_parkFileLoaded = false;
    g_staticParkingBusy = false;
    gf_setUserAcSnapshot(UserAcData{});
}

void ControllerTest::TearDown()
{
    gf_resetStopState();
    // The folder goes before the root, the reverse of SetUp. Helpers that use m_work must not be
    // called after this.
    m_work.reset();
    gf_setWindowsRoot({});
    // The environment belongs to the whole process, so the key file would otherwise stay set for
    // later tests.
    unsetenv("QLBY_DATA_KEY_FILE");
}

std::string ControllerTest::log() const
{
    std::string text = m_work->log();
    std::erase(text, '\r');
    return text;
}

int ControllerTest::logLineCount(const std::string& text) const
{
    const std::vector<std::string> lines = qlbytest::splitLines(log());
    // Compares whole lines, so a line with anything before or after the text does not count. This
    // works because log() has removed the carriage returns.
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

std::string ControllerTest::messageText()
{
    return qlbytest::messageLine();
}

std::string ControllerTest::errorText()
{
    return qlbytest::errorLine();
}

bool ControllerTest::managerReady()
{
    // The lock ends with the return, so the answer may be outdated once the caller has it. That is
    // why tests poll this through waitFor.
    std::lock_guard lock(g_trafficMutex);
    return g_managerReady;
}

bool ControllerTest::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // The namespace is needed: the plain name would find this member first and call itself without
    // end.
    return qlbytest::waitFor(condition, timeout);
}

void ControllerTest::installDataFiles() const
{
    const std::filesystem::path downloads = std::filesystem::path(QLBY_BINARY_DIR) / "data" / "downloads";
    std::filesystem::create_directories(workFolder() / "input");
    for (const char* name : {"airports.enc", "dbase.enc", "AIG-regcodes.enc"})
        std::filesystem::copy_file(downloads / name, workFolder() / "input" / name,
                                   std::filesystem::copy_options::overwrite_existing);
    // The last argument replaces a value that is already set.
    setenv("QLBY_DATA_KEY_FILE", QLBY_SOURCE_DIR "/data/test-data.key", 1);
}

void ControllerTest::writeRtLicense(const std::string& key) const
{
    // The key is put into the JSON text as it is, so it must not contain quotes or backslashes.
    writeFile(workFolder() / "RealTraffic.lic", "{\"License\": \"" + key + "\"}\n");
}

void ControllerTest::writeRegistry(const std::string& text) const { writeFile(gf_registryFileName(), text); }

void ControllerTest::installSimulator() const
{
    const std::filesystem::path p3d = gf_hostPath(std::string("C:\\P3D"));
    std::filesystem::create_directories(p3d / "Scenery");
    const std::filesystem::path a320 = p3d / "SimObjects" / "Airplanes" / "AIG_A320";
    writeFile(a320 / "aircraft.cfg",
              "[General]\natc_type=Airbus\natc_model=A320\nicao_type_designator=A320\n\n"
              "[fltsim.0]\ntitle=AIG Airbus A320-200 Lufthansa\nsim=plane\nmodel=m\ntexture=t\n"
              "atc_parking_codes=DLH\natc_id=D-AIZA\n\n");
    // These names follow from the file above: model=m needs model.m, texture=t needs texture.t,
    // and sim=plane needs plane.air.
    std::filesystem::create_directories(a320 / "model.m");
    std::filesystem::create_directories(a320 / "texture.t");
    writeFile(a320 / "plane.air", "air");
    SIM_INSTALL_PATH.setAndSave("C:\\P3D");
    lfolder0.setAndSave("C:\\P3D\\SimObjects\\Airplanes");
    LIG_AUTOMATIC.value = false;
    LIG_AUTOMATIC.save();
    // Makes the next start-up scan the liveries, while the airport scan below is switched off.
    SCAN_LIVERIES.value = true;
    SCAN_LIVERIES.save();
    SCAN_AIRPORTS.value = false;
    SCAN_AIRPORTS.save();
}

void ControllerTest::prepareRun() const
{
    // Without this folder the start-up stops with error 41.
    std::filesystem::create_directories(workFolder() / "docs");
    installDataFiles();
    writeRtLicense();
    installSimulator();
}

}  // namespace qlbytest
