#pragma once
// The livery matcher: picks an installed livery title for an aircraft in up to six steps, from its
// registration down to a random installed type of its category. Controller thread only.
#include "records/accategory.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The identity of the aircraft being matched and what the matcher writes back. The traffic
// manager fills it from its aircraft record and copies title, fsltl and cargo back.
struct LiveryMatch {
    std::string_view airline;
    std::string_view type;
    std::string_view registration;
    AcCategory category = AcCategory::Light;
    bool cargo = false;          // a static match takes the stand's flag
    std::string_view title;      // in/out: a view into the livery index, empty = no livery
    bool fsltl = false;          // in/out: set by a live match whose title contains "FSLTL_"
    std::function<std::string()> acText;         // the aircraft's log text (live and static hits)
    std::function<std::string()> csRegAimoText;  // the aircraft's text of the static no-match line
};

// Live matches per step 1..6 since the program started.
extern std::array<std::int32_t, 6> g_matchStepCounts;

// Sets the title of a live aircraft (or leaves it empty); counts and logs the step of a match and
// sets fsltl.
void gf_matchLiveLivery(LiveryMatch& ac);
// Sets the title of a static aircraft from the stand's cargo flag; true when a title was set.
bool gf_matchStaticLivery(LiveryMatch& ac, std::string_view standId, bool standCargo);

// The steps, for tests and for the traffic manager's own use.
void gf_pickTitle(LiveryMatch& ac, const std::vector<std::string_view>& candidates);
bool gf_matchRegcode(LiveryMatch& ac);
bool gf_lookupMatchMap(LiveryMatch& ac, std::string_view airline, std::string_view type, int index);
bool gf_matchAirlineType(LiveryMatch& ac, std::string_view airline, std::string_view type);
bool gf_matchTypeOnly(LiveryMatch& ac, std::string_view type);
bool gf_matchSimilarTypes(LiveryMatch& ac, std::string_view airline, std::string_view type);
// Steps 4 to 6; step is written only when a title was set.
void gf_matchFallback(LiveryMatch& ac, int& step);
