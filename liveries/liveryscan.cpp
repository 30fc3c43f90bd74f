/*
 * Collects liveries from a list of folders into the shared g_scannedLiveries, tidies that list in
 * place, writes it out and then starts the processing of the result. gf_scanLiveries chooses the
 * folders, from the settings or by discovery, and lf_scanFolders walks them and reports back
 * through ScanResult. A successful scan switches SCAN_LIVERIES off, so that the next call goes
 * straight to lf_processScannedLiveries. The order of folders matters, because it decides the
 * priority number of a livery, and a lower number wins.
 */
#include "liveries/liveryscan.h"

#include "core/datafiles.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/meta.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/usererror.h"
#include "liveries/cfgreader.h"
#include "liveries/liveryindex.h"
#include "liveries/regcodes.h"
#include "platform/win/paths.h"

#include <fmt/format.h>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Empties the scan's lists, the taken titles and the titles to drop on every way out of a scan.
class ScanListsCleaner {
public:
    ScanListsCleaner() = default;
    ScanListsCleaner(const ScanListsCleaner&) = delete;
    ScanListsCleaner& operator=(const ScanListsCleaner&) = delete;
    ~ScanListsCleaner()
    {
        lf_clearScanLists();
        g_scannedLiveries.clear();
    }
};

bool lf_stopping()
{
    return g_stopRequested || g_closeRequested;
}

// Of each airline and type, only the liveries of the highest-priority folder that has any stay.
void lf_keepHighestPriority()
{
    // The first pass finds the lowest priority number for each airline and type, the second drops
    // liveries above it. With priorities 1, 1 and 3 for one pair, both liveries of 1 stay and the
    // one of 3 goes. The call of at() cannot throw, as the first pass has entered every pair.
    std::map<std::pair<std::string, std::string>, int32_t> best;
    for (const LiveryData& livery : g_scannedLiveries) {
        auto [it, inserted] = best.try_emplace({livery.airl, livery.type}, livery.priority);
        if (!inserted && livery.priority < it->second)
            it->second = livery.priority;
    }
    g_scannedLiveries.remove_if(
        [&](const LiveryData& livery) { return livery.priority > best.at({livery.airl, livery.type}); });
}

}  // namespace

void lf_removePreviousScanFiles()
{
    // A failed removal throws and ends the loop, so the files after it stay; the scan itself goes
    // on.
    try {
        for (const fs::path& file :
             {g_aircraftCfgWithNoFltsimSectionPath, g_liveriesScannedXmlPath, g_inlineRegcodesPath,
              g_invalidAirlineCodesPath, g_invalidAircraftCodesPath, g_fixesPath, g_invalidAircraftCfgFilesPath,
              g_incompleFltsimSectionsPath})
            fs::remove(gf_hostPath(file));
        // Comes after the files because fs::remove deletes a directory only when it is empty, and
        // throws otherwise.
        fs::remove(gf_hostPath(g_outputErrorsFolder));
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("problems with removing previous files: {}", e.what()));
    }
}

ScanResult lf_scanFolders(const std::vector<std::string>& folders)
{
    // Declared before any work so that the lists are also emptied when a folder check or a scan
    // throws.
    ScanListsCleaner cleaner;
    g_scannedLiveries.clear();
    lf_removePreviousScanFiles();
    lf_readDontUseTitles();
    int32_t priority = 0;
    size_t total = 0;
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        std::error_code ec;
        const fs::file_status status = fs::status(gf_hostPath(folder), ec);
        // A missing path may set ec as well, so ec alone does not mean a failure. Names that are
        // too long or invalid count as missing; other errors, such as a refused access, abort the
        // whole scan.
        const bool notFound = status.type() == fs::file_type::not_found ||
                              ec == std::errc::filename_too_long || ec == std::errc::invalid_argument;
        if (ec && !notFound)
            throw fs::filesystem_error("cannot read the state of", gf_hostPath(folder), ec);
        if (notFound) {
            gf_logLine(folder + " does not exist, skipped!");
            continue;
        }
        if (status.type() != fs::file_type::directory) {
            gf_logLine(folder + " is not a folder name, skipped!");
            continue;
        }
        // Skipped folders use up no number: with an empty entry, a missing folder, B and C, B gets
        // 1 and C gets 2. From the tenth usable folder on, all share 10.
        if (priority < 10)
            ++priority;
        // After a stop the remaining folders are still checked, but no longer scanned.
        if (lf_stopping())
            continue;
        const size_t before = g_scannedLiveries.size();
        lf_scanFolder(priority, folder);
        const size_t added = g_scannedLiveries.size() - before;
        const std::string where = fmt::format("found in {}", folder);
        if (added == 0) {
            gf_logLine(fmt::format("No liveries {}", where));
        } else {
            gf_logLine(fmt::format("{} liverie{} {}", added, gf_pluralSuffix(static_cast<std::uint64_t>(added)), where));
            total += added;
        }
    }
    // Tested before the empty list, since a stop before the first livery would otherwise count as
    // nothingFound and raise a user error in gf_scanLiveries.
    if (lf_stopping())
        return ScanResult::stopped;
    if (g_scannedLiveries.empty()) {
        g_mainWindow.g_liveryCount = 0;
        gf_invalidateBand(g_statusBandRect);
        return ScanResult::nothingFound;
    }
    // This total is taken before the filtering and the removal of duplicates below, so the written
    // list can be shorter.
    if (folders.size() >= 2)
        gf_logLine(fmt::format("{} in total", total));
    // Must run before the priority filter, which groups by the airline and type that are corrected
    // here.
    lf_correctFromDbase();
    if (LIG_PRIORITIZE.value)
        lf_keepHighestPriority();
    // unique() drops only neighbouring equal elements, hence the sort first.
    g_scannedLiveries.sort();
    g_scannedLiveries.unique();
    lf_writeLiveriesScanned();
    g_scannedLiveries.clear();
    lf_writeScanReports();
    gf_clearMessage();
    return ScanResult::found;
}

void gf_scanLiveries()
{
    if (!SCAN_LIVERIES.value) {
        lf_processScannedLiveries();
        return;
    }
    g_simName = std::string("P3D");
    const bool automatic = LIG_AUTOMATIC.value;
    gf_showMessage(
        fmt::format("Scanning {} for liveries ...", LIG_PRIORITIZE.value && !automatic ? "prioritized " : ""), false);
    gf_logLine(fmt::format("\n++++++++++++++++++++++++ liveries scan {} starts ++++++++++++++++++++++++++++++++",
                           automatic ? "automatic" : "manual"));
    std::vector<std::string> folders;
    folders.reserve(10);
    if (automatic) {
        // Add-on folders come first and so get the better priorities when both sources hold the
        // same airline and type.
        lf_readP3DAddOnsAircraft(folders);
        lf_readSimObjectsCfg(folders);
    } else {
        for (const StringParameter* setting : g_lfolders)
            if (std::string folder = setting->value.get(); !folder.empty())
                folders.push_back(std::move(folder));
        if (folders.empty())
            throw UserErrorException(48, "Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check "
                                         "Liveries automatic)");
    }
    switch (lf_scanFolders(folders)) {
    case ScanResult::nothingFound:
        if (automatic)
            throw UserErrorException(43, "Automatic scan has not found any liveries, switch off automatic and set "
                                         "lfolder parameter(-s), Manual 5.1");
        throw UserErrorException(53, "no liveries found");
    case ScanResult::stopped:
        // The run is ending: SCAN_LIVERIES stays on and the next start scans again.
        return;
    case ScanResult::found:
        break;
    }
    // Reached only after lf_scanFolders has returned found; after an error or a stop the setting
    // stays on.
    SCAN_LIVERIES.value = false;
    SCAN_LIVERIES.save();
    SCAN_LIVERIES.showCheck();
    gf_invalidateBand(g_optionsBandRect);
    gf_logLine("\n++++++++++++++++++++++++ liveries scan ends ++++++++++++++++++++++++++++++++\n");
    lf_processScannedLiveries();
}
