// The add-on airport scan: the folders from the simulator's scenery configuration or the afolder
// settings, the walk of each, the scan log and the outbox step.
#include "scenery/addonscan.h"
#include "scenery/bgldecoder.h"

#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/range.h"
#include "core/settings.h"
#include "core/textfiles.h"
#include "core/usererror.h"
#include "platform/win/paths.h"
#include "scenery/apffile.h"

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string g_stockAirportsPath;

namespace {

const std::string P3D_CONFIG_FOLDER = "C:\\ProgramData\\Lockheed Martin\\Prepar3D v";

// The search is case-sensitive, which is why callers pass several spellings of a word.
bool lf_containsAny(std::string_view text, std::initializer_list<std::string_view> parts)
{
    for (std::string_view part : parts)
        if (text.find(part) != std::string_view::npos)
            return true;
    return false;
}

// The folder constant ends in "v", so major version 5 with "scenery.cfg" gives a path ending in
// "Prepar3D v5\scenery.cfg".
std::string lf_simConfigFile(std::string_view name) { return P3D_CONFIG_FOLDER + gf_simMajorVersion() + "\\" + std::string(name); }

// Generated files are full files of the decoded airport alone: the handmade state of a park
// airport file loaded before must not reach them. The scan's tasks only read the flag.
class HandmadeCleared {
public:
    HandmadeCleared() : m_saved(g_apfHandmade) { g_apfHandmade = false; }
    // Runs during an exception as well, so a scan that throws still gives the flag its earlier
    // value back.
    ~HandmadeCleared() { g_apfHandmade = m_saved; }
    HandmadeCleared(const HandmadeCleared&) = delete;
    HandmadeCleared& operator=(const HandmadeCleared&) = delete;

private:
    bool m_saved;
};

// Makes sure that the outbox folder exists before the scan, cleaning one that is already there. A
// file system error throws and so ends the scan before any folder is read.
void lf_prepareOutbox()
{
    std::error_code ec;
    const fs::path host = gf_hostPath(g_tbloName);
    const bool exists = fs::exists(host, ec);
    // exists also returns false on an error, so without this test a folder that cannot be checked
    // would be taken for a missing one.
    if (ec)
        throw fs::filesystem_error("exists", g_tbloName, ec);
    if (exists) {
        gf_cleanFolder(g_tbloName);
    } else {
        fs::create_directory(host, ec);
        if (ec)
            throw fs::filesystem_error("create_directory", g_tbloName, ec);
    }
}

}  // namespace

// Looks for the names anywhere in the text, in exactly these spellings and without a closing
// backslash, so "\Cities" also matches "D:\CitiesPack". Works on a whole configuration line as
// well as on a bare path.
bool lf_isStockSceneryPath(std::string_view text)
{
    static constexpr std::array<std::string_view, 45> names{
        "\\Cities", "\\CITIES", "\\cities", "\\World", "\\BASE",  "\\0006", "\\0007", "\\0103", "\\0106",
        "\\0107",   "\\0206",   "\\0207",   "\\0307",  "\\0407",  "\\0505", "\\0506", "\\0507", "\\0606",
        "\\0607",   "\\0706",   "\\0707",   "\\0805",  "\\0806",  "\\0807", "\\0900", "\\0906", "\\0907",
        "\\1000",   "\\1006",   "\\1007",   "\\1100",  "\\1102",  "\\1107", "\\AFRI", "\\ASIA", "\\AUST",
        "\\EURE",   "\\EURW",   "\\NAMC",   "\\NAME",  "\\NAMW",  "\\OCEN", "\\SAME", "\\Global", "\\Bathymetry"};
    for (std::string_view name : names)
        if (text.find(name) != std::string_view::npos)
            return true;
    return false;
}

// Replaces the contents of the list, while the configuration readers append to it. A stock folder
// is an error here that ends the scan; lf_readSceneryCfgArea merely skips one.
void lf_readAfolderParameters(std::vector<std::string>& folders)
{
    folders.clear();
    for (StringParameter* setting : g_afolders) {
        const std::string value = setting->value;
        if (value.empty())
            continue;
        if (lf_inStockAirportsPath(value))
            throw UserErrorException(42, fmt::format("parameter {} points to stock airports instead of add-on airports!", setting->name));
        gf_logLine(fmt::format("From parameter {}: {}", setting->name, value));
        folders.push_back(value);
    }
}

// Evaluates the lines of one area and appends its add-on folders. The area is read twice, because
// the Active line may stand after the Local line.
void lf_readSceneryCfgArea(const std::vector<std::string>& lines, const std::string& simPath, std::vector<std::string>& folders)
{
    bool active = false;
    // Both words must be on the same line, as in "Active=TRUE".
    for (const std::string& line : lines)
        if (lf_containsAny(line, {"Active", "ACTIVE", "active"}) && lf_containsAny(line, {"True", "TRUE", "true"}))
            active = true;
    if (!active)
        return;
    for (const std::string& line : lines) {
        if (!lf_containsAny(line, {"Local", "LOCAL", "local"}) || lf_isStockSceneryPath(line))
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string value = gf_trim(std::string_view(line).substr(equals + 1));
        // A value with a drive, such as "D:\MyAirport", is kept; one without, such as "Addon
        // Scenery\MyAirport", is taken as relative to the simulator's folder.
        if (!(value.size() >= 2 && value.find(":\\") != std::string::npos))
            value = gf_joinWindowsPath(simPath, value);
        if (lf_inStockAirportsPath(value))
            continue;
        gf_logLine(fmt::format("      found:{}", value));
        folders.push_back(std::move(value));
    }
}

namespace {

// The lines of a source file of add-on folders in any encoding; false (logged) when it cannot be read.
bool lf_readSourceLines(const std::string& path, std::vector<std::string>& lines)
{
    lines.reserve(4048);
    if (gf_readExtTextFileToStringVector(path, lines))
        return true;
    gf_logLine(path + " not found!");
    return false;
}

}  // namespace

// Cuts the file into blocks at the lines that contain "Area" and hands each block to
// lf_readSceneryCfgArea. A file that cannot be read adds nothing and does not stop the scan.
void lf_readSceneryCfg(std::vector<std::string>& folders)
{
    const std::string path = lf_simConfigFile("scenery.cfg");
    gf_logLine(fmt::format("\nReading: {} for airport add-ons ...", path));
    const std::size_t before = folders.size();
    std::vector<std::string> lines;
    if (!lf_readSourceLines(path, lines))
        return;
    const std::string simPath = SIM_INSTALL_PATH.value;
    std::vector<std::string> area;
    for (const std::string& line : lines) {
        if (lf_containsAny(line, {"Area", "AREA", "area"})) {
            // Nothing has been collected yet at the first Area line of a file that starts with it.
            if (!area.empty())
                lf_readSceneryCfgArea(area, simPath, folders);
            area.clear();
        } else if (!lf_containsAny(line, {"Required", "REQUIRED", "Title", "TITLE", "Layer", "LAYER"})) {
            // With the Title lines left out, a word such as "Local" or "True" in a title cannot be
            // mistaken for a setting.
            area.push_back(gf_trim(line));
        }
    }
    // The last area has no Area line after it to trigger its evaluation.
    if (!area.empty())
        lf_readSceneryCfgArea(area, simPath, folders);
    gf_logLine(fmt::format("{} scenery add-on paths found\n", folders.size() - before));
}

void lf_readSceneryAddOnsXml(std::vector<std::string>& folders)
{
    const std::string path = lf_simConfigFile("scenery_add-ons.xml");
    gf_logLine(fmt::format("\nReading {} for add-on airport ...", path));
    // The list may already hold the folders from scenery.cfg, so the count logged at the end is
    // the difference.
    const std::size_t before = folders.size();
    std::vector<std::string> lines;
    if (!lf_readSourceLines(path, lines))
        return;
    // Each line is examined by itself and yields at most one folder. Stock folders are not
    // filtered here; lf_checkScanFolder drops them later.
    for (const std::string& line : lines) {
        std::string found = gf_extractPathTag(line);
        if (found.empty())
            continue;
        gf_logLine(fmt::format("found path:{}", found));
        folders.push_back(std::move(found));
    }
    gf_logLine(fmt::format("{} scenery add-on paths found\n", folders.size() - before));
}

// Walks the usable folders in list order. Missing paths and paths that are no folders are reported
// and skipped, but any other file system error throws and ends the whole scan.
void lf_checkScanFolder(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        std::error_code ec;
        const fs::file_status status = fs::status(gf_hostPath(folder), ec);
        // Must come before the test of ec, since status may also set ec for a path that does not
        // exist.
        if (status.type() == fs::file_type::not_found) {
            gf_showMessage(folder + " does not exist, skipped!", true);
            continue;
        }
        if (ec)
            throw fs::filesystem_error("status", folder, ec);
        if (!fs::is_directory(status)) {
            gf_showMessage(folder + " is not a folder name, skipped!", true);
            continue;
        }
        if (lf_inStockAirportsPath(folder))
            continue;
        lf_scanFolderForAirports(folder);
    }
}

// Removes the old log, walks the folders, writes the new log and then copies the results to the
// outbox. The result is the state of g_scanFoundAirports after the copying.
bool lf_runAirportScan(const std::vector<std::string>& folders)
{
    gf_logLine(fmt::format("The scan will search {} folder{}", folders.size(), gf_pluralSuffix(static_cast<std::uint64_t>(folders.size()))));
    std::error_code ec;
    // A log that does not exist is no error for remove; a log that cannot be deleted is only
    // reported and the scan goes on.
    fs::remove(gf_hostPath(g_airportsScanLogPath), ec);
    if (ec)
        gf_logLine("problems with removing previous files (maybe still open?): " + ec.message());
    MainWindow& w = g_mainWindow;
    w.g_outboxFileCount = 0;
    {
        // The block releases the lock before the walk starts; the log is locked again only once
        // the walk has returned.
        std::lock_guard lock(g_scanLogMutex);
        g_scanLog.reserve(2048);
    }

    lf_checkScanFolder(folders);

    {
        std::lock_guard lock(g_scanLogMutex);
        if (gf_writeLinesToFile(g_scanLog, g_airportsScanLogPath))
            gf_logLine(g_airportsScanLogPath.string() + " written");
        else
            gf_logAlert(fmt::format("could not write {}", g_airportsScanLogPath.string()));
        gf_clearMessage();
        // Emptied even if writing failed, so the next scan's log does not begin with these lines.
        g_scanLog.clear();
    }

    const std::vector<std::string> thirdparty = lf_listApfFiles(g_myThirdpartyFolder.string());
    const std::vector<std::string> orbx = lf_listApfFiles(g_myOrbxFolder.string());
    // With no Orbx files found there is nothing left to do for them, so the window counts that
    // part as done.
    w.g_windowOrbxDone = orbx.empty();
    gf_invalidateBand(g_statusBandRect);
    lf_copyOrbxToOutbox(orbx);
    lf_copyThirdpartyToOutbox(thirdparty);
    if (g_scanFoundAirports.load())
        gf_logLine("Airports scan successful");
    return g_scanFoundAirports.load();
}

// Runs a whole scan, from preparing the outbox to switching the option off. An exception on the
// way skips the closing steps, so SCAN_AIRPORTS then keeps its value.
void gf_scanAddonAirports()
{
    gf_showMessage("Scanning for addon airports ...", false);
    const bool automatic = AFG_AUTOMATIC.value;
    gf_logLine(fmt::format("\n++++++++++++++++++++++++ airports scan {} starts +++++++++++++++++++++++++++++",
                           automatic ? "automatic " : "manual "));
    lf_prepareOutbox();
    std::vector<std::string> folders;
    folders.reserve(10);
    if (automatic) {
        lf_readSceneryCfg(folders);
        lf_readSceneryAddOnsXml(folders);
    } else {
        lf_readAfolderParameters(folders);
        // Only the manual way demands a folder; an automatic scan with an empty list runs through
        // and ends with the warning below.
        if (folders.empty())
            throw UserErrorException(49, "Set afolder parameter(-s) to your add-on airports first, see Manual 6.1");
    }
    // Cleaned only once the folder list is complete, so a settings error thrown above leaves the
    // files of an earlier scan in these two folders.
    gf_cleanFolder(g_myOrbxFolder);
    gf_cleanFolder(g_myThirdpartyFolder);

    bool found;
    {
        // The inner block ends the cleared state right after the scan; found is declared outside
        // it to outlive the block.
        HandmadeCleared handmadeCleared;
        found = lf_runAirportScan(folders);
    }
    if (!found)
        gf_showMessage("Warning: Scan has not found any add-on airports", true);

    // The option works once per request: it is switched off, saved and shown as off even when no
    // airport was found.
    SCAN_AIRPORTS.value = false;
    SCAN_AIRPORTS.save();
    SCAN_AIRPORTS.showCheck();
    gf_invalidateBand(g_optionsBandRect);
    // An outbox without entries is removed again, and lf_prepareOutbox creates it anew at the next
    // scan. A failed removal is ignored and just leaves the empty folder.
    if (gf_countDirEntries(g_tbloName) == 0) {
        std::error_code ec;
        fs::remove(gf_hostPath(g_tbloName), ec);
    }
    gf_invalidateBand(g_statusBandRect);
    gf_logLine("-------------------------- airports scan ends    ----------------------------\n");
}
