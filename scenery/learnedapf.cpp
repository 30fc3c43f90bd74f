/*
 * Merges what was learned about an airport back into its already loaded stand table and into the
 * program's settings. The path is built from airport code and publisher and must stay below the
 * learned folder. Reading runs in a fixed order: XML load, meta data, airport name check,
 * settings, then stands. A handmade file replaces the whole table, while other files add manual
 * stands and merge changes into stands of the same name. The settings are shared globals that are
 * also shown in the window; work left for the caller is flagged in LearnedFollowUp.
 */
#include "scenery/learnedapf.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/messageline.h"
#include "core/meta.h"
#include "core/parameters.h"
#include "core/range.h"
#include "core/settings.h"
#include "core/usererror.h"
#include "platform/win/paths.h"
#include "scenery/apffind.h"

namespace fs = std::filesystem;

namespace {

// Accepts a single path element only, so a name taken from data cannot add folder levels or a
// drive.
bool lf_isFolderName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        // Plain char may be signed; without the cast, bytes from 0x80 up, as in UTF-8 names, could
        // be negative and be rejected as control characters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
        switch (c) {
        case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            return false;
        default:
            break;
        }
    }
    return true;
}

// path lies below folder (both lexically normalised).
bool lf_liesBelow(const fs::path& path, const fs::path& folder)
{
    // The comparison goes element by element, not by text prefix: a/b/c lies below a/b, but a/bc
    // does not. It works on the path text alone, so neither path has to exist. The folder is
    // expected without a trailing separator, which would add an empty last element that matches
    // nothing.
    const fs::path p = path.lexically_normal();
    const fs::path f = folder.lexically_normal();
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi)
        if (pi == p.end() || *pi != *fi)
            return false;
    // Something must be left after the folder's elements, so the folder itself does not count as
    // below.
    return pi != p.end();
}

void lf_logSetting(std::string_view name, const auto& value)
{
    gf_logIndented(fmt::format("{:24}: {}", name, value));
}

// A setting missing from the file keeps its current value, unlike MAX_LIVE and the parking
// percentage, which get a fixed value when absent.
void lf_applyBool(const pugi::xml_document& document, CheckboxParameter& setting)
{
    if (const std::optional<bool> value = lf_apfBoolParameter(document, setting.name)) {
        setting.value = *value;
        setting.showCheck();
        lf_logSetting(setting.name, *value);
    }
}

// 0; 1-17 10; 18-37 25; 38-62 50; 63-87 75; 88-299 100; above, and every negative value, 500.
int32_t lf_maxLiveBucket(int32_t value)
{
    // The cast turns a negative number into a very large one, so it falls through to the last
    // bucket without a test of its own: -1 becomes 4294967295 and gives 500.
    const uint32_t u = static_cast<uint32_t>(value);
    const int32_t bucket = u == 0 ? 0 : u <= 17 ? 10 : u <= 37 ? 25 : u <= 62 ? 50 : u <= 87 ? 75 : u <= 299 ? 100 : 500;
    // Takes the first and last choice as the limits, so the list has to be in ascending order.
    return std::clamp(bucket, MAX_LIVE_SEL.choices.front(), MAX_LIVE_SEL.choices.back());
}

void lf_applySettings(const pugi::xml_document& document, LearnedFollowUp& followUp)
{
    lf_applyBool(document, LEARN_SOFT);

    if (const std::optional<int32_t> maxLive = lf_apfIntParameter(document, "MAX_LIVE")) {
        MAX_LIVE_SEL.value = lf_maxLiveBucket(*maxLive);
        MAX_LIVE_SEL.showValue();
        lf_logSetting("MAX_LIVE", MAX_LIVE_SEL.value.load());
    } else {
        MAX_LIVE_SEL.value = -1;  // no limit while the airport is loaded
        MAX_LIVE_SEL.showValue();
    }

    // Must come before AUTO_RANGE: the range set here is the one remembered as manual range when
    // automatic mode is switched on, and the control enabled here may be disabled again there.
    if (const std::optional<int32_t> range = lf_apfIntParameter(document, "LATERAL_RANGE")) {
        const int choice = gf_snapRangeNm(*range);
        gf_setRange(choice);
        lf_logSetting("LATERAL_RANGE", choice);
        RANGE.showValue();
        gf_uiEnable(RANGE.hwnd, true);
    }

    if (const std::optional<bool> autoRange = lf_apfBoolParameter(document, AUTO_RANGE.name)) {
        AUTO_RANGE.value = *autoRange;
        AUTO_RANGE.showCheck();
        if (*autoRange) {
            g_manualRange = RANGE.value.load();
            // The automatic range is not worked out here; the flag leaves that to the caller.
            followUp.autoRangeDue = true;
            gf_uiEnable(RANGE.hwnd, false);
        } else {
            gf_uiEnable(RANGE.hwnd, true);
            gf_setRange(g_manualRange.load());
            gf_clearMessage();
        }
        RANGE.showValue();
        lf_logSetting(AUTO_RANGE.name, *autoRange);
    }

    lf_applyBool(document, PARK_FAKE);
    lf_applyBool(document, WEEK);
    lf_applyBool(document, PARK_SOFT);

    if (const std::optional<int32_t> percentage = lf_apfIntParameter(document, parking_percentage.name)) {
        parking_percentage.value = *percentage;
        lf_logSetting(parking_percentage.name, *percentage);
    } else {
        parking_percentage.value = 30;
    }
    parking_percentage.showValue();

    lf_applyBool(document, INITIAL_LOAD_ONLY);

    if (const std::optional<int32_t> maxFit = lf_apfIntParameter(document, MAX_FIT.name)) {
        MAX_FIT.value = std::clamp(*maxFit, MAX_FIT.minimum, MAX_FIT.maximum);
        // Value 0 stands for half an hour and each step adds another half: 3 gives 0.5 + 1.5 = 2.0
        // hours.
        const float hours = 0.5f + 0.5f * static_cast<float>(MAX_FIT.value.load());
        MAX_FIT_FL.value = hours;
        MAX_FIT_FL.showValue();
        gf_logIndented(fmt::format("{:24}: {} (max number of half hours, is {} hrs decimal)", MAX_FIT.name, MAX_FIT.value.load(),
                                   gf_floatText(hours)));
    }

    lf_applyBool(document, RT_PARKTRAFFIC_ONLY);
}

// A handmade file: its stands replace the table.
void lf_readHandmadeStands(const pugi::xml_node& positions, std::vector<Stand>& stands, const fs::path& path)
{
    std::unordered_set<std::string> names;
    names.reserve(512);
    for (pugi::xml_node parkpos : positions.children("parkpos")) {
        if (stands.size() >= MAX_APF_STANDS) {
            gf_logAlert(fmt::format("{}: more than {} parking positions, the rest is skipped", path.string(), MAX_APF_STANDS));
            break;
        }
        std::string id = parkpos.attribute("id").value();
        // Insertion fails for an id already seen, and a duplicate ends the reading instead of
        // being skipped. Entries beyond the stand limit are not checked, as the loop has ended by
        // then.
        if (!names.insert(id).second)
            throw UserErrorException(94, fmt::format("Parking position {} appears more than once?", id));
        lf_readParkpos(parkpos, id, 1, stands);
    }
}

// Manual stands are added; the others are merged into the stand of their name.
void lf_mergeStands(const pugi::xml_node& positions, std::vector<Stand>& stands, const fs::path& path)
{
    // Holds indexes, not pointers, because adding manual stands can reallocate the vector. emplace
    // keeps the entry that is already there, so later stands of the same name are not reached by
    // the merge.
    std::unordered_map<std::string, std::size_t> byName;  // the first stand of each name
    byName.reserve(stands.size());
    for (std::size_t i = 0; i < stands.size(); ++i)
        byName.emplace(stands[i].name, i);
    for (pugi::xml_node parkpos : positions.children("parkpos")) {
        const std::string id = parkpos.attribute("id").value();
        const auto found = byName.find(id);
        if (parkpos.attribute("manual").as_bool(false)) {
            if (found != byName.end()) {
                gf_logAlert(fmt::format("manually created standid {} already exists in {}", id, path.string()));
                continue;
            }
            const double latitude = parkpos.attribute("latitude").as_double(0);
            const double longitude = parkpos.attribute("longitude").as_double(0);
            const double radius = parkpos.attribute("radius").as_double(0);
            const std::size_t before = stands.size();
            if (before >= MAX_APF_STANDS) {
                gf_logAlert(fmt::format("{}: more than {} parking positions, manual stand {} skipped", path.string(), MAX_APF_STANDS, id));
                // Goes on instead of stopping, since later entries may still merge into existing
                // stands without needing room.
                continue;
            }
            // Missing attributes read as 0, so a position at 0/0 or a zero radius counts as not
            // given. One coordinate away from zero is enough: latitude 0 with longitude 6.1
            // passes.
            if ((std::fabs(latitude) > 0.0001 || std::fabs(longitude) > 0.0001) && radius != 0)
                lf_readParkpos(parkpos, id, 0, stands);
            // An unchanged size covers both an entry refused above and one for which
            // lf_readParkpos added nothing. It also ensures that back() below is the new stand and
            // not an older one.
            if (stands.size() == before) {
                gf_logAlert(fmt::format("manually created standid {} misses correct attributes in {}", id, path.string()));
                continue;
            }
            stands.back().manual = true;
            // Makes the new stand known by name, so a repeated manual entry is reported and a
            // later learned entry can merge into it.
            byName.emplace(id, stands.size() - 1);
        } else if (found == byName.end() || !lf_mergeLearnedStand(id, parkpos, stands[found->second])) {
            gf_logLine(fmt::format("learned stand {} in {} not found?", id, path.string()));
        }
    }
}

}  // namespace

std::string gf_publisherFolderName(std::string_view publisher)
{
    return lf_isFolderName(publisher) ? std::string(publisher) : std::string("unknown");
}

fs::path lf_learnedApfPath(std::string_view icao, std::string_view publisher)
{
    const std::string name = gf_icaoXmlPath(icao);
    // An empty path tells the caller that there is no usable file name or location.
    if (icao.empty() || !lf_isFolderName(name))
        return {};
    fs::path folder;
    if (publisher == "stock")
        folder = g_learnedStockFolder;
    else if (publisher == "simaddon")
        folder = g_learnedSimaddonFolder;
    else
        folder = g_learnedThirdpartyFolder / gf_publisherFolderName(publisher);
    const fs::path path = folder / name;
    if (!lf_liesBelow(path, g_learnedFolder))
        return {};
    return path;
}

bool lf_sameStandOption(const StandOption& learned, const StandOption& existing)
{
    // Two options are the same when these fields agree and their half-hour bits overlap: 0110 and
    // 0100 match, 0110 and 1000 do not. A mask of 0 matches nothing.
    return learned.day == existing.day && learned.real == existing.real && learned.reg == existing.reg &&
           learned.airline == existing.airline && learned.type == existing.type && (learned.halfHours & existing.halfHours) != 0;
}

// Returns false only for a differing name. Radius and cargo are taken over only when marked as
// changed; options are added to the existing ones.
bool lf_mergeLearnedStand(const std::string& id, const pugi::xml_node& parkpos, Stand& stand)
{
    if (stand.name != id)
        return false;
    if (parkpos.attribute("radius_change").as_bool(false)) {
        const double radius = parkpos.attribute("radius").as_double(0);
        if (std::isfinite(radius)) {
            // The file holds metres, the table nautical miles: 46.3 m becomes 0.025.
            stand.radius = radius / 1852.0;
            stand.radiusChanged = true;
        }
    }
    if (parkpos.attribute("cargo_change").as_bool(false)) {
        stand.cargo = parkpos.attribute("cargo").as_bool(false);
        stand.cargoChanged = true;
    }
    // Numbering continues after the last option, so a stand ending at 3 gets 4 next. Skipped
    // duplicates use up no number.
    int32_t next = stand.options.empty() ? 1 : stand.options.back().index + 1;
    for (pugi::xml_node opt : parkpos.children("opt")) {
        if (stand.options.size() >= MAX_STAND_OPTIONS) {
            gf_logAlert(fmt::format("parking position {}: more than {} schedule entries, the rest is skipped", id, MAX_STAND_OPTIONS));
            break;
        }
        StandOption learned = gf_readOptElement(opt, next, 0, true);
        // Options appended in this loop are compared too, so repeats within the learned file are
        // dropped as well.
        const bool known = std::any_of(stand.options.begin(), stand.options.end(),
                                       [&](const StandOption& existing) { return lf_sameStandOption(learned, existing); });
        if (known)
            continue;
        stand.options.push_back(std::move(learned));
        ++next;
    }
    return true;
}

bool lf_readLearned(const fs::path& learnedPath, const ApfInfo& info, std::vector<Stand>& stands, bool& handmade,
                    LearnedFollowUp& followUp)
{
    try {
        pugi::xml_document document;
        const pugi::xml_parse_result loaded = gf_loadXmlDocument(document, learnedPath);
        if (!loaded) {
            const std::string text = learnedPath.string();
            // Without a dot rfind gives npos, which min cuts to the text length, so the 0 goes at
            // the end. Otherwise it goes before the extension: KJFK.xml is copied to KJFK0.xml.
            const std::size_t dot = std::min(text.rfind('.'), text.size());
            const std::string copy = fmt::format("{}0{}", std::string_view(text).substr(0, dot), std::string_view(text).substr(dot));
            // Loading also fails when there is no file, and copy_file would then throw. An earlier
            // copy is overwritten, so only the latest unreadable file is kept.
            if (fs::exists(gf_hostPath(learnedPath)))
                fs::copy_file(gf_hostPath(learnedPath), gf_hostPath(copy), fs::copy_options::overwrite_existing);
            gf_logLine(fmt::format("{} found, but could not be loaded, saved as *.0.xml: {}", learnedPath.string(), loaded.description()));
            return false;
        }
        gf_logLine(fmt::format("Read from learned airport file: '{}'", learnedPath.string()));
        // Stops at the first entry that fails, before any setting or stand has been touched.
        if (!gf_readMetaInfo(document, META_AUTHOR) || !gf_readMetaInfo(document, META_DATE) ||
            !gf_readMetaInfo(document, META_VERSION))
            return false;
        // A missing name counts as empty. A difference only gives a warning; reading goes on.
        const std::string name = lf_apfStringParameter(document, "airport_name").value_or(std::string());
        if (name != info.airport_name)
            gf_showMessage(fmt::format("Warning: learned file airport name: '{}' differs from archived file airport name: '{}'", name,
                                       info.airport_name),
                           true);
        lf_applySettings(document, followUp);
        // If the element is missing, pugixml gives a null node without children: a merge then
        // changes nothing, while a handmade file leaves the table empty.
        const pugi::xml_node positions = document.child("parkpositions");
        // The presence of the value decides, not its text, so "false" would also select the
        // handmade way.
        if (const std::optional<std::string> mark = lf_apfStringParameter(document, "handmade")) {
            handmade = true;
            stands.clear();
            lf_readHandmadeStands(positions, stands, learnedPath);
            lf_logSetting("handmade", *mark);
        } else {
            handmade = false;
            lf_mergeStands(positions, stands, learnedPath);
        }
        return true;
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("{}: {}", "lf_readLearned", e.what()));
    }
    return false;
}
