/*
 * Brings the working folder and the settings in line with the running version.
 * gf_programVersionStep compares the stored version with g_programVersion and takes one of three
 * ways: first run, same or newer stored version, or update. The first two end with a key file
 * check, while the update removes old files, converts old settings through lf_migrate and forces
 * both scans. The bucket functions are the mappings that lf_migrate applies.
 */
#include "core/versionstep.h"

#include "core/folders.h"
#include "core/log.h"
#include "core/range.h"
#include "core/settings.h"
#include "core/textfiles.h"
#include "core/version.h"
#include "platform/win/paths.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr auto c_ownerOnly = fs::perms::owner_read | fs::perms::owner_write;

// Copies the user's key file so that only its owner can read the copy: the bytes go to a
// temporary file whose access is restricted before anything is written, which is then renamed.
void lf_copyOwnerOnly(const fs::path& source, const fs::path& target)
{
    std::string bytes;
    {
        std::ifstream in(source, std::ios::binary);
        if (!in)
            throw std::runtime_error(fmt::format("cannot open {}", source.string()));
        std::ostringstream ss;
        ss << in.rdbuf();
        // Only bad() is tested: an empty source makes the insertion set failbit on ss, not on in,
        // and is copied as an empty file.
        if (in.bad())
            throw std::runtime_error(fmt::format("cannot read {}", source.string()));
        bytes = std::move(ss).str();
    }
    fs::path tmp = target;
    // The suffix keeps the temporary file in the target's folder, so the rename stays within one
    // file system and can replace the target in one step.
    tmp += ".tmp";
    try {
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            if (!out)
                throw std::runtime_error(fmt::format("cannot write {}", tmp.string()));
            fs::permissions(tmp, c_ownerOnly, fs::perm_options::replace);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Closing before the test flushes the buffer, so a write error that shows up only
            // then, such as a full disk, is still caught.
            out.close();
            if (!out)
                throw std::runtime_error(fmt::format("cannot write {}", tmp.string()));
        }
        std::fill(bytes.begin(), bytes.end(), '\0');
        fs::rename(tmp, target);
    } catch (...) {
        std::fill(bytes.begin(), bytes.end(), '\0');
        std::error_code ec;
        // The error_code form cannot throw, so the rethrow below passes on the original error.
        fs::remove(tmp, ec);
        throw;
    }
}

void lf_migrate(IntParameter& oldSetting, ChoiceParameter& newSetting, const std::function<int(int)>& map)
{
    // The clamp keeps the mapped value within the new setting's limits: gf_countBucket returns 500
    // for 300, which is cut if the maximum is lower. The new value is saved before the old entry
    // goes, so an exception from saving leaves the old one in the file.
    newSetting.value = std::clamp(map(oldSetting.value), newSetting.minimum, newSetting.maximum);
    newSetting.save();
    oldSetting.removeFromFile();
}

// Files of older versions directly in the working folder: four-character names with ".xml".
void lf_removeOldAirportFiles()
{
    try {
        gf_logLine(fs::absolute(gf_hostPath(".")).lexically_normal().string());
        std::vector<fs::path> old;
        // Paths are collected first and removed afterwards, because it is unspecified whether a
        // running directory_iterator notices removals.
        for (const fs::directory_entry& e : fs::directory_iterator(gf_hostPath("."))) {
            const fs::path& p = e.path();
            if (e.is_regular_file() && p.extension() == ".xml" && p.stem().string().size() == 4)
                old.push_back(p);
        }
        for (const auto& p : old)
            fs::remove(p);
    } catch (const std::exception&) {
        // listing or removal errors end this clean-up only
    }
}

void lf_forceScan(CheckboxParameter& scan)
{
    scan.value = true;
    scan.save();
    scan.showCheck();
}

}  // namespace

// Rounds a count to the nearest step, for example 17 to 10, 18 to 25 and 88 to 100. Only 0 itself
// gives 0, and anything outside 0..299 gives 500.
int gf_countBucket(int v)
{
    if (v < 0 || v > 299)
        return 500;
    if (v == 0)
        return 0;
    if (v <= 17)
        return 10;
    if (v <= 37)
        return 25;
    if (v <= 62)
        return 50;
    if (v <= 87)
        return 75;
    return 100;
}

// Rounds to steps of 5 with both ends open: 7 and negative values give 5, 12 gives 10, 13 gives
// 15, and 27 or more gives 30.
int gf_airportRangeBucket(int v)
{
    if (v < 8)
        return 5;
    if (v <= 12)
        return 10;
    if (v <= 17)
        return 15;
    if (v <= 22)
        return 20;
    if (v <= 26)
        return 25;
    return 30;
}

void gf_createRtLicenseTemplate()
{
    const fs::path path = g_rtLicenseFileName;
    gf_writeTextFile(R"({"License":"fill in your license here","Name":"unknown"})", path, false);
    std::error_code ec;
    // gf_writeTextFile maps the program path itself, but the std::filesystem call needs the host
    // path.
    fs::permissions(gf_hostPath(path), c_ownerOnly, fs::perm_options::replace, ec);
    gf_logLine(fmt::format("A RealTraffic license file '{}' has been created for you to fill in your license key",
                           path.string()));
}

void gf_programVersionStep()
{
    const fs::path licence = gf_hostPath(g_rtLicenseFileName);
    const std::string running = g_programVersion.toString();

    // A stored value equal to the default means that no version has been recorded yet, so there is
    // nothing to clean up or migrate.
    if (PROGRAM_VERSION.value == PROGRAM_VERSION.defaultValue) {
        PROGRAM_VERSION.value = running;
        PROGRAM_VERSION.save();
        if (fs::exists(licence))
            return;
        try {
            const fs::path appData = gf_appDataPath();
            if (!appData.empty()) {
                const fs::path source = gf_hostPath(appData / g_rtLicenseFolderName / g_rtLicenseFileName);
                if (fs::exists(source)) {
                    lf_copyOwnerOnly(source, licence);
                    gf_logLine(fmt::format("Copied your '{}' to here", source.string()));
                    return;
                }
            }
        } catch (const std::exception& e) {
            // A failed copy is only logged; control then reaches the template below, as it does
            // when no source file was found.
            gf_logLine(fmt::format("Copy failed: {}", e.what()));
        }
        gf_createRtLicenseTemplate();
        return;
    }

    const VersionData stored(PROGRAM_VERSION.value.get());
    if (stored != g_programVersion) {
        PROGRAM_VERSION.value = running;
        PROGRAM_VERSION.save();
    }
    // A newer stored version, left by a step back to an older program, has been overwritten above
    // but triggers no clean-up. Unreadable stored text parses as 0.0.0 and therefore counts as an
    // update.
    if (stored >= g_programVersion) {
        if (!fs::exists(licence))
            gf_createRtLicenseTemplate();
        return;
    }

    gf_logLine(fmt::format("This is a version update from {} -> {}", stored.toString(), running));
    if (const fs::path offline = gf_hostPath("TO_BE_LEARNED_OFFLINE"); fs::exists(offline))
        fs::remove_all(offline);
    if (const fs::path versions = gf_hostPath(g_versionsJsonName); fs::exists(versions))
        fs::remove(versions);
    lf_removeOldAirportFiles();
    if (const fs::path old = gf_hostPath(g_airportsP3dXmlPath); fs::exists(old))
        fs::remove(old);

    // The match is exact: a stored 11.0.3 skips the migration, while 11.0.1 runs it. The steps
    // after this block apply to both.
    static const VersionData noMigration[] = {{11, 0, 2}, {11, 0, 3}, {11, 0, 4}, {11, 1, 0}};
    if (std::find(std::begin(noMigration), std::end(noMigration), stored) == std::end(noMigration)) {
        lf_migrate(CUSTOM_MAX_PARK, MAX_PARK_SEL, gf_countBucket);
        lf_migrate(MAX_LIVE, MAX_LIVE_SEL, gf_countBucket);
        lf_migrate(LATERAL_RANGE, RANGE, gf_snapRangeNm);
        lf_migrate(AIRPORT_RANGE, AIRP_RANGE, gf_airportRangeBucket);
        lf_migrate(AUTO_RANGE_ABOVE_HEIGHT, AR_ABOVE_HEIGHT, gf_snapHeightFt);
        lf_migrate(AIRPORT_HEIGHT, AIRP_HEIGHT, gf_snapHeightFt);
    }

    try {
        fs::remove(gf_hostPath(g_installerName));
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("Failed to remove {}: {}", g_installerName.string(), e.what()));
    }
    lf_forceScan(SCAN_LIVERIES);
    lf_forceScan(SCAN_AIRPORTS);
}
