/*
 * Finds the user's key and publishes it in g_rtLicense. gf_findRtLicense looks for the two
 * possible files, compares their keys when both exist, then takes the key from the application's
 * file if there is one and from the working folder otherwise. Each file is read through
 * lf_readRtLicenseFile, which returns an empty text for "no key" and throws for a malformed file.
 * Every failure leaves as a UserErrorException with g_rtLicense empty.
 */
#include "realtraffic/licensefile.h"

#include <fstream>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/folders.h"
#include "core/log.h"
#include "core/textfiles.h"
#include "core/usererror.h"
#include "platform/win/paths.h"

using nlohmann::json;

std::string g_rtLicense;

namespace {

[[noreturn]] void lf_unreadable(const std::filesystem::path& path, const std::string& problem)
{
    // The problem text reaches the user, so callers describe the kind of fault and never pass on
    // content of the file.
    throw UserErrorException(901, fmt::format("No license found in '{}'. Problem: {}", path.string(), problem));
}

const char* lf_kindName(const json& j)
{
    return j.type_name();  // "number", "boolean", "object", ...: never the value itself
}

}  // namespace

std::string lf_readRtLicenseFile(const std::filesystem::path& path)
{
    std::ifstream in(gf_hostPath(path));
    if (!in)
        return {};
    std::vector<std::string> lines;
    gf_readAllLines(in, lines);
    if (lines.empty())
        return {};
    json j;
    try {
        // Only the first line is parsed, so an object spread over several lines is reported as
        // broken JSON.
        j = json::parse(lines.front());
    } catch (const json::parse_error& e) {
        // The parser's own messages quote the bytes it read, which may be the key.
        lf_unreadable(path, fmt::format("the first line is no valid JSON (error at byte {})", e.byte));
    } catch (const json::exception& e) {
        // A number beyond the range of a double (406), and whatever else the parser refuses.
        lf_unreadable(path, fmt::format("the first line is no valid JSON (parser error {})", e.id));
    }
    if (!j.is_object())
        lf_unreadable(path, fmt::format("the first line is a JSON {}, not an object", lf_kindName(j)));
    auto it = j.find("License");
    // Null, {} and [] count as no key, whereas a number, a boolean or a filled container is an
    // error.
    if (it == j.end() || it->is_null() || ((it->is_object() || it->is_array()) && it->empty()))
        return {};
    if (!it->is_string())
        lf_unreadable(path, fmt::format("\"License\" is a JSON {}, not a text", lf_kindName(*it)));
    return it->get<std::string>();
}

std::filesystem::path gf_rtAppLicensePath()
{
    std::filesystem::path appData = gf_appDataPath();
    if (appData.empty())
        return {};
    return appData / g_rtLicenseFolderName / g_rtLicenseFileName;
}

std::filesystem::path gf_rtWorkLicensePath()
{
    // A bare file name stays relative in gf_hostPath and so refers to the working folder.
    return g_rtLicenseFileName;
}

void gf_findRtLicense()
{
    // Cleared first, so that a failed search cannot leave an earlier key in use.
    g_rtLicense.clear();
    const std::filesystem::path appFile = gf_rtAppLicensePath();
    const std::filesystem::path workFile = gf_rtWorkLicensePath();
    // An empty path, the sign of a missing app data folder, counts as an absent file.
    auto lt_exists = [](const std::filesystem::path& p) { return !p.empty() && std::filesystem::exists(gf_hostPath(p)); };
    auto lt_usable = [](const std::string& key) { return !key.empty() && key != RT_LICENSE_PLACEHOLDER; };
    const bool appExists = lt_exists(appFile);
    const bool workExists = lt_exists(workFile);
    if (appExists && workExists) {
        std::string appKey = lf_readRtLicenseFile(appFile);
        if (!appKey.empty()) {
            std::string workKey = lf_readRtLicenseFile(workFile);
            // A placeholder or empty key in the working folder is no conflict, nor is the same key
            // in both places. A malformed working file still raises 901 here, although the
            // application's file would be preferred.
            if (lt_usable(workKey) && workKey != appKey) {
                gf_logLine("");
                gf_logAlert("Two different RT licenses found:");
                // Only the paths are logged, since the keys themselves must stay out of the log.
                gf_logIndented(fmt::format("'{}'", appFile.string()));
                gf_logIndented(fmt::format("'{}'", workFile.string()));
                gf_logLine("Delete the one that is outdated, probably from the RT app you are no longer using and updating?");
                gf_logLine("");
                throw UserErrorException(900, "You have two different RT licenses. One from RealTraffic and one here. See Log.txt.");
            }
        }
    }
    // The choice goes by existence alone: an application file without a usable key ends in 899
    // below, and the working folder is not tried instead.
    const std::filesystem::path& chosen = appExists ? appFile : workFile;
    if (!appExists && !workExists)
        throw UserErrorException(899, fmt::format("No RealTraffic license file found: neither '{}' nor '{}' exists",
                                                  appFile.empty() ? std::string("<no AppData folder>") : appFile.string(),
                                                  workFile.string()));
    std::string key = lf_readRtLicenseFile(chosen);
    if (lt_usable(key)) {
        g_rtLicense = std::move(key);
        gf_logLine(fmt::format("Your RealTraffic license was taken from '{}'", chosen.string()));
        return;
    }
    gf_logLine(fmt::format("No valid RealTraffic license in '{}'", chosen.string()));
    throw UserErrorException(899, fmt::format("No valid RealTraffic license found in '{}'", chosen.string()));
}
