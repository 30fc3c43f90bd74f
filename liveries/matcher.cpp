/*
 * Finds an installed title for an aircraft by trying ever looser criteria: registration, airline
 * and type, similar types, then the fallbacks. The live and the static entry point run much the
 * same ladder, and MATCHING_DEPTH decides how far down they go. The helpers pass their result
 * through ac.title and report success when it is not empty, so a ladder starts by clearing it. The
 * title found first is final: if it turns out to be a failed livery, the aircraft gets none and no
 * later step is tried. Titles are views into the livery index and must not outlive it.
 */
#include "liveries/matcher.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/liveryindex.h"
#include "liveries/regcodes.h"
#include "liveries/uncreatable.h"

#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>

// Step n is counted at index n - 1; static matches are not counted.
std::array<std::int32_t, 6> g_matchStepCounts{};

namespace {

// Stands in for the real airline in step 4, the lookup of a type under the default airline.
constexpr std::string_view g_defaultAirline = "ZZZ";
constexpr std::string_view g_privateAirline = "PVT";

bool lf_isSpecial(std::string_view title)
{
    return std::find(g_specialLiveries.begin(), g_specialLiveries.end(), title) != g_specialLiveries.end();
}

// The list must not be empty: front() and the modulo below both need at least one element.
std::string_view lf_draw(const std::vector<std::string_view>& list)
{
    if (list.size() == 1)
        return list.front();
    return list[g_rng() % list.size()];
}

// The callback is optional, and calling an empty std::function would throw.
std::string lf_acText(const LiveryMatch& ac)
{
    return ac.acText ? ac.acText() : std::string();
}

// Live acceptance: a failed title is dropped unseen; otherwise count, log and set the FSLTL flag.
void lf_acceptMatch(LiveryMatch& ac, int step)
{
    if (gf_isFailedLivery(ac.title)) {
        ac.title = {};
        return;
    }
    // The step must be 1 to 6; a step of 0 would wrap round to a huge index and make at() throw.
    g_matchStepCounts.at(static_cast<size_t>(step - 1))++;
    if (LOG.value)
        gf_logLine(fmt::format("          {} ={}= {}", lf_acText(ac), step, ac.title));
    ac.fsltl = ac.title.find("FSLTL_") != std::string_view::npos;
}

// Static acceptance: a failed title gives no livery; otherwise the hit is logged.
bool lf_acceptStatic(LiveryMatch& ac, int step)
{
    if (gf_isFailedLivery(ac.title)) {
        ac.title = {};
        return false;
    }
    if (LOG.value)
        gf_logLine(fmt::format("          {} ={}= {}", lf_acText(ac), step, ac.title));
    return true;
}

}  // namespace

// Special titles are avoided as long as the list offers another one. For one special and one
// ordinary title, five special draws in a row have a chance of 1 in 32, and then the draw is
// repeated among the ordinary ones. If all candidates are special, the last one drawn stays. An
// empty list leaves ac.title as it was.
void gf_pickTitle(LiveryMatch& ac, const std::vector<std::string_view>& candidates)
{
    if (candidates.empty())
        return;
    for (int draw = 0; draw < 5; ++draw) {
        ac.title = lf_draw(candidates);
        if (!lf_isSpecial(ac.title))
            return;
    }
    std::vector<std::string_view> ordinary;
    for (std::string_view title : candidates)
        if (!lf_isSpecial(title))
            ordinary.push_back(title);
    if (!ordinary.empty())
        ac.title = lf_draw(ordinary);
}

// An empty registration returns early and leaves ac.title alone; otherwise the title is
// overwritten, with an empty one when the registration is unknown.
bool gf_matchRegcode(LiveryMatch& ac)
{
    if (ac.registration.empty())
        return false;
    auto found = g_regcodeTitles.find(ac.registration);
    ac.title = found == g_regcodeTitles.end() ? std::string_view() : found->second;
    return !ac.title.empty();
}

// Expects an empty ac.title, because the result is judged by the title and not by the pick itself.
// An index outside g_matchMaps throws.
bool gf_lookupMatchMap(LiveryMatch& ac, std::string_view airline, std::string_view type, int index)
{
    const auto& map = g_matchMaps.at(static_cast<size_t>(index));
    auto byAirline = map.find(airline);
    if (byAirline == map.end())
        return false;
    auto byType = byAirline->second.find(type);
    if (byType == byAirline->second.end())
        return false;
    gf_pickTitle(ac, byType->second);
    return !ac.title.empty();
}

// A cargo aircraft prefers map 1 and falls back to map 0; other aircraft are looked up in map 0
// alone.
bool gf_matchAirlineType(LiveryMatch& ac, std::string_view airline, std::string_view type)
{
    if (ac.cargo)
        return gf_lookupMatchMap(ac, airline, type, 1) || gf_lookupMatchMap(ac, airline, type, 0);
    return gf_lookupMatchMap(ac, airline, type, 0);
}

// Ignores the airline. Unlike gf_matchAirlineType, a cargo aircraft gets no second try in the
// other map.
bool gf_matchTypeOnly(LiveryMatch& ac, std::string_view type)
{
    const TypeTitleMap& map = g_typeMaps[ac.cargo ? 1 : 0];
    if (auto found = map.find(type); found != map.end())
        gf_pickTitle(ac, found->second);
    return !ac.title.empty();
}

bool gf_matchSimilarTypes(LiveryMatch& ac, std::string_view airline, std::string_view type)
{
    for (const std::string& alternative : gf_similarTypes(std::string(airline), std::string(type))) {
        // A similar type of another category is passed over, even when it has a livery of this
        // airline.
        if (gf_typeCategory(alternative) != ac.category)
            continue;
        if (gf_matchAirlineType(ac, airline, alternative))
            return true;
    }
    return false;
}

void gf_matchFallback(LiveryMatch& ac, int& step)
{
    const int depth = MATCHING_DEPTH.value;
    // Depth 4 opens the default airline to every category; at depth 3 it is left to the three
    // categories below.
    if (ac.title.empty() && depth == 4 && gf_matchAirlineType(ac, g_defaultAirline, ac.type)) {
        step = 4;
        return;
    }
    if (!ac.title.empty())
        return;
    // Aircraft of other categories end here without a title rather than take one that matches by
    // type alone or by a substitute type.
    if (ac.category != AcCategory::Light && ac.category != AcCategory::Buzjets &&
        ac.category != AcCategory::Rotorcraft)
        return;
    // Private aircraft are left out, since both entry points have already tried the default
    // airline with this type for them.
    if (depth >= 3 && ac.airline != g_privateAirline && gf_matchAirlineType(ac, g_defaultAirline, ac.type)) {
        step = 4;
        return;
    }
    if (gf_matchTypeOnly(ac, ac.type)) {
        step = 5;
        return;
    }
    std::vector<std::string> alternatives;
    if (auto similar = g_installedSimilarTypes.find(std::string(ac.type)); similar != g_installedSimilarTypes.end()) {
        alternatives = similar->second;
        gf_shuffledCopy(alternatives);
    } else {
        // The category is that of the type, not ac.category. For a type outside these three the
        // list stays empty and step 6 finds nothing.
        switch (gf_typeCategory(std::string(ac.type))) {
        case AcCategory::Light:
            alternatives = gf_randomTypeList(gf_randomLightType);
            break;
        case AcCategory::Buzjets:
            alternatives = gf_randomTypeList(gf_randomBuzjetType);
            break;
        case AcCategory::Rotorcraft:
            alternatives = gf_randomTypeList(gf_randomRotorcraftType);
            break;
        default:
            break;
        }
    }
    for (const std::string& alternative : alternatives)
        if (gf_matchTypeOnly(ac, alternative)) {
            step = 6;
            return;
        }
}

// Depth 1 allows the registration only, depth 2 adds airline and type, depth 3 adds similar types
// and the fallback.
void gf_matchLiveLivery(LiveryMatch& ac)
{
    const int depth = MATCHING_DEPTH.value;
    ac.title = {};
    if (gf_matchRegcode(ac)) {
        lf_acceptMatch(ac, 1);
        return;
    }
    if (depth < 2)
        return;
    // Private aircraft try the default airline before their own code, and a hit is booked as step
    // 4 although it comes before step 2.
    if (ac.airline == g_privateAirline && gf_matchAirlineType(ac, g_defaultAirline, ac.type)) {
        lf_acceptMatch(ac, 4);
        return;
    }
    const std::string registration(ac.registration);
    // Without an airline steps 2 and 3 are skipped, the database airline included, and the
    // fallback comes next.
    if (!ac.airline.empty()) {
        if (gf_matchAirlineType(ac, ac.airline, ac.type) ||
            (!gf_dbaseOperator(registration).empty() &&
             gf_matchAirlineType(ac, gf_dbaseAirline(registration), ac.type))) {
            lf_acceptMatch(ac, 2);
            return;
        }
    }
    if (depth < 3)
        return;
    if (!ac.airline.empty()) {
        bool found = gf_matchSimilarTypes(ac, ac.airline, ac.type);
        if (!found && !gf_dbaseOperator(registration).empty())
            if (auto record = gf_findDbaseRecord(registration))
                found = gf_matchSimilarTypes(ac, record->airl, ac.type);
        if (found) {
            lf_acceptMatch(ac, 3);
            return;
        }
    }
    int step = 0;
    gf_matchFallback(ac, step);
    // Without a title step is still 0, which lf_acceptMatch cannot take.
    if (ac.title.empty())
        return;
    if (gf_isFailedLivery(ac.title)) {
        ac.title = {};
        return;
    }
    lf_acceptMatch(ac, step);
}

bool gf_matchStaticLivery(LiveryMatch& ac, std::string_view standId, bool standCargo)
{
    // Must be set before the lookups, because the cargo flag selects the maps.
    ac.cargo = standCargo;
    ac.title = {};
    const int depth = MATCHING_DEPTH.value;
    // Used where no step gave a title; a title rejected by lf_acceptStatic returns false without
    // this line.
    auto lt_noMatch = [&] {
        if (LOG.value)
            gf_logLine(fmt::format("{:8}: {} no livery match ...", standId,
                                   ac.csRegAimoText ? ac.csRegAimoText() : std::string()));
        return false;
    };
    if (gf_matchRegcode(ac))
        return lf_acceptStatic(ac, 1);
    if (depth < 2)
        return lt_noMatch();
    if (ac.airline == g_privateAirline && gf_matchAirlineType(ac, g_defaultAirline, ac.type))
        return lf_acceptStatic(ac, 4);
    const std::string registration(ac.registration);
    const bool hasOperator = !gf_dbaseOperator(registration).empty();
    if (gf_matchAirlineType(ac, ac.airline, ac.type) ||
        (hasOperator && gf_matchAirlineType(ac, gf_dbaseAirline(registration), ac.type)))
        return lf_acceptStatic(ac, 2);
    if (depth < 3)
        return lt_noMatch();
    // Here similar types are not compared with ac.category, as gf_matchSimilarTypes does for live
    // aircraft.
    for (const std::string& alternative : gf_similarTypes(std::string(ac.airline), std::string(ac.type)))
        if (gf_matchAirlineType(ac, ac.airline, alternative))
            return lf_acceptStatic(ac, 3);
    if (hasOperator) {
        const std::string dbaseAirline = gf_dbaseAirline(registration);
        for (const std::string& alternative : gf_similarTypes(std::string(ac.airline), std::string(ac.type)))
            if (gf_matchAirlineType(ac, dbaseAirline, alternative))
                return lf_acceptStatic(ac, 3);
    }
    int step = 0;
    gf_matchFallback(ac, step);
    if (ac.title.empty())
        return lt_noMatch();
    return lf_acceptStatic(ac, step);
}
