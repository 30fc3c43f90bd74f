/*
 * Turns the sorted scan list into an index from airline to type to liveries, then derives the
 * other look-ups from it. The index owns the titles; the match maps, type maps and title set hold
 * only views into its strings. It must therefore be complete before they are filled and must
 * outlive them. lf_processScannedLiveries runs the steps in order, ending with the category
 * reports, which fill the lists for the random type functions and switch settings off where no
 * aircraft is installed.
 */
#include "liveries/liveryindex.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/liverydata.h"
#include "liveries/regcodes.h"
#include "liveries/uncreatable.h"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_set>

StringMap<StringMap<std::vector<IndexedLivery>>> g_liveryIndex;
std::array<StringMap<TypeTitleMap>, 2> g_matchMaps;
std::array<TypeTitleMap, 2> g_typeMaps;
std::vector<std::string> g_lightTypeList;
std::vector<std::string> g_buzjetTypeList;
std::vector<std::string> g_rotorcraftTypeList;
bool g_liveriesProcessed = false;

namespace {

// Every stored title, for the title look-ups of the registration lists.
std::unordered_set<std::string_view> g_indexedTitles;
bool g_indexesReserved = false;

// An empty list gives an empty text, and a single entry is returned without drawing from g_rng.
// Otherwise the remainder picks the index: with 3 entries, a draw of 7 gives entry 1.
std::string lf_randomFrom(const std::vector<std::string>& list)
{
    if (list.empty())
        return {};
    if (list.size() == 1)
        return list.front();
    return list[g_rng() % list.size()];
}

}  // namespace

// Needs the list sorted by airline, then type, because a group is stored as soon as its key
// changes. For AAL/A320, AAL/B738, DAL/B738, the second record stores the A320 list, and the third
// stores the B738 list and then AAL's type map.
void lf_buildLiveryIndex()
{
    std::string currentAirline;
    std::string currentType;
    // No reserve: each list is moved into the index with its capacity, for the whole run.
    std::vector<IndexedLivery> liveries;
    StringMap<std::vector<IndexedLivery>> typeMap;
    auto lt_storeLiveries = [&] {
        if (liveries.empty())
            return;
        // An existing key keeps its first vector, so a group that came up again later in an
        // unsorted list would be lost.
        typeMap.try_emplace(currentType, std::move(liveries));
        // Assigned anew because a moved-from vector has no guaranteed content.
        liveries = {};
    };
    auto lt_storeTypeMap = [&] {
        if (typeMap.empty())
            return;
        g_liveryIndex.try_emplace(currentAirline, std::move(typeMap));
        typeMap = {};
    };
    for (const LiveryData& livery : g_scannedLiveries) {
        if (livery.type != currentType) {
            lt_storeLiveries();
            currentType = livery.type;
        }
        if (livery.airl != currentAirline) {
            // Needed when the new airline starts with the type the last one ended with, as the
            // type test above then sees no change. If the type changed too, the list is already
            // empty and this call does nothing.
            lt_storeLiveries();
            lt_storeTypeMap();
            currentAirline = livery.airl;
        }
        IndexedLivery indexed{livery.title, livery.cargo};
        indexed.title.shrink_to_fit();
        liveries.push_back(std::move(indexed));
    }
    // No key change follows the last record, so its list and type map are stored here, in this
    // order.
    lt_storeLiveries();
    lt_storeTypeMap();

    // Views are taken only now: while the vectors grew, their strings were moved, and a short
    // string may keep its characters inside the object itself. Liveries with the same title share
    // one entry.
    g_indexedTitles.clear();
    for (const auto& [airline, types] : g_liveryIndex)
        for (const auto& [type, list] : types)
            for (const IndexedLivery& livery : list)
                g_indexedTitles.insert(livery.title);
}

// Splits each type's liveries by the cargo flag. Empty lists and maps are not stored, so a key
// found in either map has at least one title; an airline without freighters is absent from the
// cargo map.
void lf_buildMatchMaps()
{
    for (const auto& [airline, types] : g_liveryIndex) {
        TypeTitleMap pax;
        TypeTitleMap cargo;
        for (const auto& [type, list] : types) {
            TitleViews paxViews;
            TitleViews cargoViews;
            for (const IndexedLivery& livery : list)
                (livery.cargo ? cargoViews : paxViews).push_back(livery.title);
            if (!paxViews.empty()) {
                paxViews.shrink_to_fit();
                pax.try_emplace(type, std::move(paxViews));
            }
            if (!cargoViews.empty()) {
                cargoViews.shrink_to_fit();
                cargo.try_emplace(type, std::move(cargoViews));
            }
        }
        if (!pax.empty())
            g_matchMaps[0].try_emplace(airline, std::move(pax));
        if (!cargo.empty())
            g_matchMaps[1].try_emplace(airline, std::move(cargo));
    }
}

void lf_buildTypeMaps()
{
    struct TypedTitle {
        std::string_view type;
        std::string_view title;
        bool cargo;
    };
    std::vector<TypedTitle> records;
    for (const auto& [airline, types] : g_liveryIndex)
        for (const auto& [type, list] : types)
            for (const IndexedLivery& livery : list)
                records.push_back({type, livery.title, livery.cargo});
    // Brings the records of one type together across airlines. Only the type is compared and
    // std::sort is not stable, so the titles within a type have no fixed order.
    std::sort(records.begin(), records.end(),
              [](const TypedTitle& a, const TypedTitle& b) { return a.type < b.type; });
    TitleViews pax;
    TitleViews cargo;
    pax.reserve(15000);
    cargo.reserve(15000);
    // The inner loop advances i past one whole run of equal types. Record i matches its own type,
    // so each pass consumes at least one record and the loop ends.
    for (size_t i = 0; i < records.size();) {
        std::string_view type = records[i].type;
        for (; i < records.size() && records[i].type == type; ++i)
            (records[i].cargo ? cargo : pax).push_back(records[i].title);
        // The map gets a fresh copy sized to the run, while the large working buffers are kept for
        // the next type.
        if (!cargo.empty())
            g_typeMaps[1].try_emplace(std::string(type), TitleViews(cargo.begin(), cargo.end()));
        if (!pax.empty())
            g_typeMaps[0].try_emplace(std::string(type), TitleViews(pax.begin(), pax.end()));
        pax.clear();
        cargo.clear();
    }
}

// Besides logging, adds the types to the list of the first flag that is set; with no flag set it
// only logs. It appends, so a second call for a category would repeat its entries.
void lf_logTypeList(bool isLight, bool isBuzjet, bool isRotorcraft, const std::vector<std::string>& types)
{
    std::string line = "  ";
    int onLine = 0;
    for (const std::string& type : types) {
        if (isLight)
            g_lightTypeList.push_back(type);
        else if (isBuzjet)
            g_buzjetTypeList.push_back(type);
        else if (isRotorcraft)
            g_rotorcraftTypeList.push_back(type);
        line += type;
        line += ',';
        // Full lines hold 20 types: 45 types give lines of 20, 20 and 5, and exactly 40 leave
        // nothing for the last step below.
        if (++onLine == 20) {
            line.pop_back();
            gf_logLine(line);
            line = "  ";
            onLine = 0;
        }
    }
    if (onLine > 0) {
        line.pop_back();
        gf_logLine(line);
    }
}

// Counts pax and cargo titles of the category and logs its types. Light, HighPerf and Rotorcraft
// have a setting: without a livery it is switched off, saved and its control disabled; with one
// the control is enabled, but the value stays as it was.
void lf_reportCategory(AcCategory category)
{
    size_t counts[2] = {0, 0};
    std::vector<std::string> types;
    for (int flag = 0; flag < 2; ++flag)
        for (const auto& [type, titles] : g_typeMaps[flag])
            if (gf_typeCategory(type) == category) {
                counts[flag] += titles.size();
                types.push_back(type);
            }
    CheckboxParameter* setting = nullptr;
    std::string_view switchedOffLine;
    switch (category) {
    case AcCategory::Light:
        setting = &LIGHT_AIRCRAFT;
        switchedOffLine = "{} temporarily switched off because you do not have light aircraft installed";
        break;
    case AcCategory::HighPerf:
        setting = &HIGH_PERF_AIRCRAFT;
        switchedOffLine = "{} temporarily switched off because you do not have High Perf aircraft installed";
        break;
    case AcCategory::Rotorcraft:
        setting = &HELICOPTERS;
        switchedOffLine = "{} temporarily switched off because you do not have Helicopters installed";
        break;
    default:
        break;
    }
    const std::string_view name = gf_categoryName(category);
    if (counts[0] == 0 && counts[1] == 0) {
        gf_logLine(fmt::format("Category {}: No livery found", name));
        if (setting) {
            // Saved and logged only if it was on; the control is disabled either way.
            if (setting->value) {
                setting->value = false;
                setting->save();
                // The format text is chosen at run time, so fmt cannot check it during compilation
                // and needs the runtime wrapper.
                gf_logLine(fmt::format(fmt::runtime(switchedOffLine), setting->name));
            }
            gf_uiEnable(setting->hwnd, false);
        }
        return;
    }
    std::string cargoPart;
    if (counts[1] != 0)
        cargoPart = fmt::format(" and {} cargo liverie{}", counts[1], gf_pluralSuffix(static_cast<std::uint64_t>(counts[1])));
    gf_logLine(fmt::format("Category {}: {} pax liverie{}{}", name, counts[0],
                           gf_pluralSuffix(static_cast<std::uint64_t>(counts[0])), cargoPart));
    // A type with both pax and cargo liveries was collected twice, and unique removes only
    // neighbouring duplicates.
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    lf_logTypeList(category == AcCategory::Light, category == AcCategory::Buzjets,
                   category == AcCategory::Rotorcraft, types);
    if (setting)
        gf_uiEnable(setting->hwnd, true);
}

// The order matters: the match maps and type maps read the finished index, and the similar types
// and category reports read the type maps.
void lf_processScannedLiveries()
{
    if (g_liveriesProcessed) {
        gf_logLine("Processing scanned liveries skipped; already done in previous start-up");
        g_scannedLiveries.clear();
        return;
    }
    lf_readLiveriesScanned();
    // Taken here because the list is emptied at the end.
    g_mainWindow.g_liveryCount = g_scannedLiveries.size();
    gf_invalidateBand(g_statusBandRect);
    lf_buildLiveryIndex();
    lf_buildMatchMaps();
    lf_addInlineRegcodes();
    lf_processOfflineRegcodes();
    gf_logLine(fmt::format("{} registration codes", g_regcodeTitles.size()));
    lf_buildTypeMaps();
    gf_logLine(fmt::format("{} airlines, {} pax aircraft models and {} cargo aircraft models", g_liveryIndex.size(),
                           g_typeMaps[0].size(), g_typeMaps[1].size()));
    gf_buildSimilarTypes();
    for (int c = 0; c <= 5; ++c)
        lf_reportCategory(static_cast<AcCategory>(c));
    // Set only after every step has run, so an exception on the way leaves it false and the next
    // call starts over.
    g_liveriesProcessed = true;
    gf_invalidateBand(g_statusBandRect);
    // The index copied the titles, so its views do not depend on this list.
    g_scannedLiveries.clear();
}

// The view returned points into the index, not at the argument, so it outlives the caller's text
// but not a clearing of the index.
std::string_view gf_findIndexedTitle(std::string_view title)
{
    auto found = g_indexedTitles.find(title);
    return found == g_indexedTitles.end() ? std::string_view() : *found;
}

// Pax and cargo liveries both count. The airline must equal a whole key of the index.
bool gf_airlineTypeInstalled(std::string_view airline, std::string_view type)
{
    auto found = g_liveryIndex.find(airline);
    return found != g_liveryIndex.end() && found->second.contains(type);
}

// Keys shorter than three characters come back whole, and keys that share their first three
// characters give repeated entries.
std::vector<std::string> gf_indexedAirlinePrefixes()
{
    std::vector<std::string> prefixes;
    prefixes.reserve(g_liveryIndex.size());
    for (const auto& [airline, types] : g_liveryIndex)
        prefixes.push_back(airline.substr(0, 3));
    return prefixes;
}

std::string gf_randomLightType() { return lf_randomFrom(g_lightTypeList); }
std::string gf_randomBuzjetType() { return lf_randomFrom(g_buzjetTypeList); }
std::string gf_randomRotorcraftType() { return lf_randomFrom(g_rotorcraftTypeList); }

// The index goes last because it owns the characters that the views in the other containers point
// to.
void gf_clearLiveryIndexes()
{
    g_lightTypeList.clear();
    g_buzjetTypeList.clear();
    g_rotorcraftTypeList.clear();
    g_specialLiveries.clear();
    g_regcodeTitles.clear();
    g_typeMaps[0].clear();
    g_typeMaps[1].clear();
    g_matchMaps[0].clear();
    g_matchMaps[1].clear();
    g_keptLiveries.clear();
    g_indexedTitles.clear();
    g_liveryIndex.clear();
}

void gf_reserveLiveryIndexes()
{
    // Once is enough for the type lists, since clearing a vector keeps its capacity.
    if (g_indexesReserved)
        return;
    g_indexesReserved = true;
    g_specialLiveries.reserve(4096);
    g_lightTypeList.reserve(64);
    g_buzjetTypeList.reserve(128);
    g_rotorcraftTypeList.reserve(32);
}
