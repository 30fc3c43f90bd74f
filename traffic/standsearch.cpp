// Stand search: the stand under a position, a free stand for an aircraft, and the static aircraft
// the stands' schedules offer for a time of the week.
#include "traffic/standsearch.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "core/log.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "simlink/simlink.h"
#include "traffic/motionmath.h"
#include "traffic/schedules.h"
#include "traffic/standlearning.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

namespace {
// gf_distanceNm answers in nautical miles, so the 55 m are converted once here; a stand at exactly
// this distance still counts.
constexpr double kStandNameReachNm = 55 / kMetresPerNm;

// The last answer of gf_standNameAt.
struct StandNameCache {
    // The position that was asked about, not that of the stand found.
    Lalo position{};
    std::string name;
    // Tells a cached "no stand here", which is an empty name, from having no answer yet.
    bool valid = false;
};
StandNameCache g_standNameCache;

Lalo lf_standPosition(const Stand& stand) { return Lalo{stand.latitude, stand.longitude}; }

// The stand lies farther than reach (nm) from the position by its latitude alone (the distance
// along the meridian is never more than the great-circle distance): no distance is computed.
bool lf_beyondByLatitude(const Lalo& position, const Stand& stand, double reachNm) {
    // Degrees become radians and, times the earth's radius, an arc length: 0.001 degrees is about
    // 111 m, beyond a 55 m reach. The tiny factor above 1 keeps rounding from dropping a stand
    // that lies exactly at the reach.
    return std::fabs(stand.latitude - position.lat) * DEG2RAD * (TWICE_RADIUS_NM / 2) > reachNm * (1 + 1e-9);
}

// The slot moved by delta half-hours within the week (weekday 1 follows 7).
WeekSlot lf_slotMoved(WeekSlot slot, int64_t delta) {
    // Counts half-hours from the start of weekday 1. Weekday 7, half-hour 47, moved by 1 gives 288
    // + 47 + 1 = 336, which wraps to 0: weekday 1, half-hour 0.
    const int64_t key = (static_cast<int64_t>(gf_slotWeekday(slot)) - 1) * 48 + gf_slotHalfHour(slot) + delta;
    // The remainder of a negative number is negative in C++, hence the added 336: -1 becomes 335,
    // which is weekday 7, half-hour 47.
    const int64_t moved = ((key % 336) + 336) % 336;
    return gf_makeWeekSlot(static_cast<uint32_t>(moved % 48), static_cast<uint32_t>(moved / 48 + 1));
}

uint64_t lf_halfHourBit(uint32_t halfHour) {
    // A day has the bits 0 to 47; a shift by 64 or more would be undefined.
    if (halfHour > 47)
        throw std::out_of_range("invalid bitset position");
    return uint64_t{1} << halfHour;
}

// Whether the aircraft of the chosen entry is still on the stand in the half-hour after the slot.
bool lf_dueNextHalfHour(const Stand& stand, const StandOption& chosen, WeekSlot slot) {
    const WeekSlot next = lf_slotMoved(slot, 1);
    const auto nextDay = static_cast<int32_t>(gf_slotWeekday(next));
    const uint64_t bit = lf_halfHourBit(gf_slotHalfHour(next));
    // The entry's own bits answer only while the day stays the same and the entry applies to it.
    // Without WEEK, an entry of weekday 2 found by looking back from weekday 3, half-hour 0, fails
    // this test, and the entries of weekday 3 are searched instead.
    if (gf_slotWeekday(next) == gf_slotWeekday(slot) && (WEEK.value || chosen.day == nextDay))
        return (chosen.halfHours & bit) != 0;
    // The next half-hour lies on another day than the entry's: that day's entries of the aircraft.
    return std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& option) {
        // Entries with index 0 are out of use; lf_searchStands retires them that way.
        return option.index > 0 && option.day == nextDay && sameAirlineType(option, chosen) &&
               (option.halfHours & bit) != 0;
    });
}
}  // namespace

void gf_clearStandNameCache() { g_standNameCache = StandNameCache{}; }

std::string gf_standNameAt(const Lalo& position) {
    // Tested before the cache, so a cached name is not given out once the user has left the
    // ground.
    if (g_stands.empty() || !g_userOnGround.load())
        return {};
    StandNameCache& cache = g_standNameCache;
    // 1e-8 degrees is about a millimetre, so in practice only an unmoved position reuses the
    // answer.
    if (cache.valid && std::fabs(position.lat - cache.position.lat) <= 1e-8 &&
        std::fabs(position.lon - cache.position.lon) <= 1e-8)
        return cache.name;
    double best = std::numeric_limits<double>::infinity();
    const Stand* nearest = nullptr;
    for (const Stand& stand : g_stands) {
        if (lf_beyondByLatitude(position, stand, kStandNameReachNm))
            continue;
        const double d = gf_distanceNm(position, lf_standPosition(stand));
        if (d <= kStandNameReachNm && d < best) {
            best = d;
            nearest = &stand;
        }
    }
    // A search without result is stored too, which spares a repeated pass over the table at a
    // position away from the stands.
    cache.position = position;
    cache.name = nearest ? nearest->name : std::string();
    cache.valid = true;
    return cache.name;
}

std::vector<Stand>::iterator gf_findStandByName(const std::string& name) {
    for (auto it = g_stands.begin(); it != g_stands.end(); ++it)
        if (it->name == name)
            return it;
    return g_stands.end();
}

// One pass keeps two answers: the nearest usable stand within radiusNm and, as a fallback, the
// nearest one whose schedule matches the aircraft. The result points into g_stands and is lost
// when that vector is refilled or grows.
std::vector<Stand>::iterator findFreeStand(const Lalo& position, const AcRecord& aircraft, double radiusNm,
                                           bool airlineSearch) {
    const double x = aircraft.halfSpan;
    const double tolerance = 1.8 / kMetresPerNm;
    double best = 900;
    double airlineBest = 900;
    auto chosen = g_stands.end();
    auto small = g_stands.end();
    auto airline = g_stands.end();
    // The latitude test must let through stands for either search, so it uses the larger of the
    // two distances.
    const double reach = std::max(radiusNm, airlineSearch ? 85 / kMetresPerNm : 0.0);
    for (auto it = g_stands.begin(); it != g_stands.end(); ++it) {
        const Stand& stand = *it;
        if (stand.liveReserved || lf_beyondByLatitude(position, stand, reach))
            continue;
        const double d = gf_distanceNm(position, lf_standPosition(stand));
        // A half span of 20 m on a radius of 18 m exceeds it by 2 m and is too big; on 18.5 m the
        // excess of 1.5 m is accepted.
        const bool tooSmall = x - stand.radius > tolerance;
        if (d <= radiusNm && d < best) {
            if (tooSmall) {
                // Leaves best untouched, so a fitting stand farther away can still be chosen.
                if (d > 20 / kMetresPerNm)
                    continue;
                // Only the last undersized choice is remembered. If a nearer fitting stand
                // replaces it, small no longer equals the answer and nothing is enlarged.
                small = it;
            }
            chosen = it;
            best = d;
            // A stand within the radius outranks a schedule match, so the costlier schedule tests
            // stop here.
            airlineSearch = false;
        } else if (airlineSearch && d <= 85 / kMetresPerNm && d < airlineBest && !tooSmall &&
                   !aircraft.callsign.empty() &&
                   std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& option) {
                       return lf_optionMatches(option, aircraft.callsign, aircraft);
                   })) {
            airline = it;
            airlineBest = d;
        }
    }
    const auto answer = chosen != g_stands.end() ? chosen : airline;
    if (answer == g_stands.end())
        return answer;
    // Tested on the final answer alone: a mismatch ends with no stand, not with the next nearest
    // one.
    if (answer->heli != (aircraft.category == AcCategory::Rotorcraft))
        return g_stands.end();
    if (answer == small) {
        answer->radiusChanged = true;
        // A half span of 20 m gives a radius of 19 m. The excess of 1 m is then within the 1.8 m
        // tolerance, so the same aircraft does not enlarge the stand again.
        answer->radius = x - 1 / kMetresPerNm;
        gf_countStandChange();
    }
    return answer;
}

// Walks the stands in table order and takes the first candidate entry of each. The marks
// staticChosen and excluded are set but never cleared here, so further calls with another
// halfHoursBack fill only the stands left over.
void lf_searchStands(WeekSlot slot, int32_t mode, int32_t halfHoursBack, std::vector<StaticChoice>& stack) {
    try {
        const WeekSlot back = lf_slotMoved(slot, -static_cast<int64_t>(halfHoursBack));
        const auto day = static_cast<int32_t>(gf_slotWeekday(back));
        const uint64_t bit = lf_halfHourBit(gf_slotHalfHour(back));
        // The first active static aircraft on each stand, for the clearance test of the entries.
        std::unordered_map<int32_t, const StaticAc*> staticOn;
        for (const StaticAc& ac : g_staticAcs)
            if (ac.spawnState == SpawnState::active)
                staticOn.try_emplace(ac.standId, &ac);
        // Wing tips may touch but not overlap: half spans of 18 m and 17 m need at least 35 m
        // between the stands. A neighbour without an active static aircraft sets no limit.
        auto clearsNeighbours = [&](const Stand& stand, const StandOption& option) {
            const double halfSpan = gf_halfWingspanNm(option.type);
            for (const int32_t neighbour : stand.neighbours) {
                const auto found = staticOn.find(neighbour);
                if (found == staticOn.end())
                    continue;
                const StaticAc& other = *found->second;
                if (gf_distanceNm(Lalo{other.standLat, other.standLon}, lf_standPosition(stand)) <
                    gf_halfWingspanNm(other.type) + halfSpan)
                    return false;
            }
            return true;
        };
        std::vector<int32_t> candidates;
        for (Stand& stand : g_stands) {
            if (stand.userReserved || stand.staticChosen || stand.excluded || (stand.heli && !HELICOPTERS.value))
                continue;
            candidates.clear();
            for (const StandOption& option : stand.options) {
                // With WEEK on, an entry of any weekday counts as long as its half-hour bit is
                // set.
                if (option.index < 1 || (mode == 1 && option.real == 0) || (mode == 0 && option.real != 0) ||
                    (!WEEK.value && option.day != day) || (option.halfHours & bit) == 0)
                    continue;
                if (clearsNeighbours(stand, option))
                    candidates.push_back(option.index);
            }
            if (candidates.empty())
                continue;
            if (candidates.size() >= 2)
                lf_orderOptionCandidates(candidates, stand);
            // Candidates are index numbers, not places in options, so the entry has to be looked
            // up again.
            const auto entry = std::find_if(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
                return o.index >= 1 && o.index == candidates.front();
            });
            if (entry == stand.options.end())
                continue;
            if (lf_optionAircraftElsewhere(*entry)) {
                // Index 0 keeps the entry out of later searches. The stand gets no other candidate
                // in this call.
                entry->index = 0;
                continue;
            }
            // Asked for the slot itself, not the earlier one: it decides which of the two
            // callsigns lf_detcs uses.
            const bool stays = entry->callsign2.empty() || lf_dueNextHalfHour(stand, *entry, slot);
            // The values follow the member order of StaticChoice; deferrals keeps its default of
            // 0.
            stack.push_back(StaticChoice{0, 1, stand.number, halfHoursBack, entry->airline, entry->type,
                                         entry->callsign, entry->callsign2, entry->reg, stays});
            stand.staticChosen = true;
            // A neighbour that comes later in the table is skipped by the test at the top of the
            // loop.
            for (Stand& other : g_stands)
                if (std::find(stand.neighbours.begin(), stand.neighbours.end(), other.number) != stand.neighbours.end())
                    other.excluded = true;
        }
    } catch (const std::exception& e) {
        // An exception ends the search, but the choices already pushed and the marks already set
        // remain.
        gf_logAlert(fmt::format("{}: day: {}, offset {}: {}", "lf_searchStands",
                                fmt::format("[{},{}]", gf_slotWeekday(slot), gf_slotHalfHour(slot)), halfHoursBack,
                                e.what()));
    }
}
