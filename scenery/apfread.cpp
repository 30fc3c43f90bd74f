/*
 * Turns a parking file's path into a filled stand table, together with the state that the log and
 * the window show. The path is checked and, for a server file, downloaded; then the meta block,
 * the parameters and the stands are read, the learned file is merged in and the stands are
 * numbered. The order matters: the learned file's path depends on the publisher, and numbering has
 * to wait until the merge and the fake traffic are done with the table. Failures, exceptions
 * included, come back as text. g_parkAirportMutex is held only for the short accesses to the park
 * airport's code and elevation.
 */
#include "scenery/apfread.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <unordered_set>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/folders.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/meta.h"
#include "core/parameters.h"
#include "core/settingchanges.h"
#include "core/settings.h"
#include "core/usererror.h"
#include "platform/win/paths.h"
#include "scenery/apffind.h"
#include "scenery/learnedapf.h"
#include "scenery/parkairport.h"
#include "scenery/qualityfactor.h"
#include "scenery/trafficweek.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* READER = "gf_readApf";

// The meta entry that a parking file lacks, or nullptr.
const char* lf_missingMetaEntry(const pugi::xml_document& document)
{
    // Each entry is read into its slot as a side effect of the test, and the first one that fails
    // ends the loop. The pointer returned belongs to the slot's name, so no text is copied.
    for (StringParameter* slot : {&META_AUTHOR, &META_DATE, &META_VERSION})
        if (!gf_readMetaInfo(document, *slot))
            return slot->name.c_str();
    return nullptr;
}

void lf_readStands(const pugi::xml_document& document, const std::string& path, std::vector<Stand>& stands)
{
    std::unordered_set<std::string> names;
    names.reserve(512);
    for (pugi::xml_node parkpos : document.child("parkpositions").children("parkpos")) {
        // The limit counts the stands added to the table, not the elements seen, so elements that
        // lf_readParkpos leaves out do not use it up.
        if (stands.size() >= MAX_APF_STANDS) {
            gf_logAlert(fmt::format("{}: more than {} parking positions, the rest is skipped", path, MAX_APF_STANDS));
            break;
        }
        std::string id = parkpos.attribute("id").value();
        // The id is recorded before the stand is read, so an element that is later left out still
        // blocks its id. A missing id attribute reads as an empty text, hence two elements without
        // one also count as a repetition.
        if (!names.insert(id).second)
            throw UserErrorException(94, fmt::format("Parking position {} appears more than once?", id));
        lf_readParkpos(parkpos, id, 1, stands);
    }
}

// The learned file's merge, the recomputed quality factor and the fake traffic; without a
// learned file parking_percentage is 30 for this run (the window's value, never saved).
void lf_learn(const std::string& path, const std::string& icao, ApfInfo& info, int64_t& qualityFactor, std::vector<Stand>& stands,
              ApfReadFollowUp& followUp, fs::path& learnedPath, bool& learnedRead)
{
    learnedRead = false;
    learnedPath = lf_learnedApfPath(icao, info.publisher);
    if (!learnedPath.empty() && fs::exists(gf_hostPath(learnedPath))) {
        LearnedFollowUp learned;
        learnedRead = lf_readLearned(learnedPath, info, stands, g_apfHandmade, learned);
        followUp.autoRangeDue = learned.autoRangeDue;
        // The factor given in the parking file is replaced because the stands may have changed in
        // the merge. It is computed before fake traffic is added, so that the fake entries do not
        // count in it.
        qualityFactor = gf_qualityFactor(stands);
        if (g_apfHandmade)
            gf_logLine("A handmade airport file overruled the archived file!");
        if (PARK_FAKE.value)
            lf_addFakeTraffic(fs::path(gf_hostPath(path)).stem().string(), stands);
        return;
    }
    parking_percentage.value = 30;
    gf_uiEnable(parking_percentage.hwnd, false);
    parking_percentage.showValue();
    gf_logIndented(fmt::format("{:24}: {}%", parking_percentage.name, 30));
}

}  // namespace

void gf_numberAndLinkStands(std::vector<Stand>& stands)
{
    // All numbers are set before any pair is tested, because lt_visit stores the numbers of both
    // partners. Clearing the lists lets the function run again on a table that is already linked.
    for (std::size_t i = 0; i < stands.size(); ++i) {
        stands[i].number = static_cast<int32_t>(i + 1);
        stands[i].neighbours.clear();
    }
    std::vector<std::size_t> order;
    order.reserve(stands.size());
    // Stands without finite coordinates keep their number but get no neighbours. A NaN latitude
    // would also break the ordering that std::sort relies on.
    for (std::size_t i = 0; i < stands.size(); ++i)
        if (std::isfinite(stands[i].latitude) && std::isfinite(stands[i].longitude))
            order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return stands[a].latitude < stands[b].latitude; });
    // A pair overlaps only when d < (rA + rB) / 1.1, so within 2 max(rA, rB) / 1.1; one degree of
    // latitude is 60 nm, no more than the great-circle distance. Each pair is tested from its
    // larger stand (ties: from the earlier one).
    const auto lt_visit = [&](std::size_t a, std::size_t b) {
        const Stand& sa = stands[a];
        const Stand& sb = stands[b];
        // The sweep can meet a pair from both ends, but just one direction passes: with radii 30
        // and 20 the stand with 30 does. This keeps a neighbour from being entered twice.
        if (!(sb.radius < sa.radius || (sb.radius == sa.radius && b > a)))
            return;
        if (sa.radius + sb.radius > 1.1 * gf_distanceNm(Lalo{sa.latitude, sa.longitude}, Lalo{sb.latitude, sb.longitude})) {
            stands[a].neighbours.push_back(sb.number);
            stands[b].neighbours.push_back(sa.number);
        }
    };
    for (std::size_t p = 0; p < order.size(); ++p) {
        const Stand& a = stands[order[p]];
        // The largest latitude difference at which a stand no larger than this one can still
        // overlap it. A radius of 0.033 nm gives 0.066 / 1.1 = 0.06 nm, or 0.001 degrees. The tiny
        // surplus keeps rounding from cutting off a pair at the limit.
        const double reachDeg = 2.0 * a.radius / 1.1 / 60.0 * (1 + 1e-9) + 1e-12;
        for (std::size_t q = p + 1; q < order.size() && stands[order[q]].latitude - a.latitude <= reachDeg; ++q)
            lt_visit(order[p], order[q]);
        // The southern half of the sweep. The condition compares q before lowering it, so the body
        // starts at p - 1 and the unsigned index does not wrap at 0.
        for (std::size_t q = p; q-- > 0 && a.latitude - stands[order[q]].latitude <= reachDeg;)
            lt_visit(order[p], order[q]);
    }
    for (Stand& stand : stands) {
        std::sort(stand.neighbours.begin(), stand.neighbours.end());
        stand.neighbours.shrink_to_fit();
    }
}

std::string gf_readApf(const std::string& path, ApfInfo& info, int64_t& qualityFactor, std::vector<Stand>& stands,
                       ApfReadFollowUp& followUp)
{
    // Reset first, so that each early return leaves completed false.
    followUp = ApfReadFollowUp{};
    try {
        if (path.empty())
            return fmt::format("{}: xml is empty", READER);
        // The code is copied under the lock, which is released before the download and the parsing
        // start.
        const std::string icao = [] {
            std::lock_guard lock(g_parkAirportMutex);
            return g_parkAirportIcao;
        }();
        if (icao.empty())
            return fmt::format("{}: no park airport set", READER);
        const bool local = path.starts_with("airports");
        // The prefix merely selects the rule; the full check decides. A refused path can hold
        // control characters, so it is shown percent-encoded.
        if (local ? !gf_isLocalApfPath(path) : !gf_isServerApfPath(path))
            return fmt::format("{}: refused path '{}'", READER, gf_percentEncodePath(path));
        std::string file = path;
        if (!local) {
            // Each download goes to the same file and replaces the previous one. The variable path
            // keeps the server path for the messages.
            file = (g_airportsFolder / "park_airport.xml").string();
            if (std::string error = lf_downloadApf(path, file); !error.empty())
                return error;
        }
        g_apfHandmade = false;

        pugi::xml_document document;
        if (!gf_loadXmlDocument(document, file))
            return fmt::format("{}: could not load file: {}", path, file);
        if (const char* missing = lf_missingMetaEntry(document))
            return fmt::format("{}: refused to load (its meta block has no {})", path, missing);
        g_rtTrafficWeek = lf_apfIntParameter(document, "RT_traffic_week").value_or(0);
        info.publisher = lf_apfStringParameter(document, "publisher").value_or(std::string());
        const std::optional<int32_t> altitude = lf_apfIntParameter(document, "altitude");
        if (!altitude)
            throw UserErrorException(65, "Parameter altitude not found");
        info.altitude = *altitude;
        {
            std::lock_guard lock(g_parkAirportMutex);
            g_parkAirport.alt = *altitude;
        }
        info.airport_name = lf_apfStringParameter(document, "airport_name").value_or(std::string());
        lf_readStands(document, path, stands);
        // A part that is missing becomes -1; with both missing, the window shows a blank quality
        // factor unless the learned merge computes one.
        qualityFactor = gf_packQualityFactor(lf_apfIntParameter(document, "Qf_real").value_or(-1),
                                             lf_apfIntParameter(document, "Qf_soft").value_or(-1));
        fs::path learnedPath;
        bool learnedRead = false;
        // Comes after the file's own quality factor is stored, since the merge overwrites it, and
        // before the window's stand count and the numbering, which need the final table.
        lf_learn(path, icao, info, qualityFactor, stands, followUp, learnedPath, learnedRead);

        MainWindow& w = g_mainWindow;
        w.g_windowStandCount = stands.size();
        gf_invalidateBand(g_statsBandRect);
        gf_numberAndLinkStands(stands);
        // A handmade learned file has replaced the stands, so the log then names that file as the
        // source.
        gf_logLine(fmt::format("Airport file read from '{}' for {}", g_apfHandmade ? learnedPath.string() : path, info.airport_name));
        w.g_windowParkPublisher = info.publisher;
        w.g_windowParkHandmade = g_apfHandmade;
        w.g_windowParkLearned = learnedRead;
        gf_invalidateBand(g_statsBandRect);
        const std::string quality = lf_qualityFactorText(qualityFactor);
        gf_logIndented(fmt::format("{:24}: {}", "publisher", info.publisher));
        gf_logIndented(fmt::format("{:24}: {} ft", "altitude", info.altitude));
        gf_logIndented(fmt::format("{:24}: {}", "num_parkpos", stands.size()));
        gf_logIndented(fmt::format("{:24}: {}", "quality factor", quality));
        gf_logIndented(fmt::format("{:24}: {}", "RT traffic week", g_rtTrafficWeek.load()));
        w.g_windowParkQuality = quality;
        gf_invalidateBand(g_statsBandRect);
        followUp.completed = true;
        gf_uiEnable(flushStaticButton.hwnd, true);
        g_parkingOptionsChanged = false;
        gf_invalidateBand(g_statsBandRect);
        return stands.empty() ? std::string("no stands found") : std::string();
    } catch (const std::exception& e) {
        return fmt::format("{}: {}", READER, e.what());
    }
}
