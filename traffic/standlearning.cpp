// Helpers of the stand learning from live aircraft.
#include "traffic/standlearning.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/helpers.h"
#include "core/mainwindow.h"
#include "records/stand.h"
#include "scenery/parkairport.h"
#include "traffic/acrecord.h"
#include "traffic/motionmath.h"
#include "traffic/schedules.h"
#include "traffic/standsearch.h"
#include "traffic/tables.h"

// Picks a stand for a live aircraft and keeps the small records that go with learning stands from
// traffic. The choice starts in lf_chooseStandForLive, which fills a StandRating; lf_rateStands
// runs attempts from the preferred kind of stand to the less suitable, and lf_rate collects the
// free stands of each. The candidates are then shuffled and sorted, and the first one wins. The
// functions work on shared tables such as g_stands and g_learnedAircraft; the one lock taken here
// covers the parking airport's code.
bool g_softLearningAllowed = true;
int32_t g_standChangeCount = 0;

void gf_countStandChange() {
    ++g_standChangeCount;
    if (g_mainWindow.g_windowUpdateCount.load() != g_standChangeCount) {
        // Stored before the band is invalidated, so that a redraw can already read the new number.
        g_mainWindow.g_windowUpdateCount = g_standChangeCount;
        gf_invalidateBand(g_statsBandRect);
    }
}

bool lf_markLearned(WeekSlot slot, uint32_t hexid, bool force) {
    const auto halfHour = static_cast<int32_t>(gf_slotHalfHour(slot));
    for (auto& entry : g_learnedAircraft) {
        if (entry.first != hexid)
            continue;
        // Adding 48 keeps the difference from going negative across midnight: last learned at 47,
        // now 1 gives 2 and is refused. A refusal leaves the stored half-hour alone, so an
        // aircraft asked about constantly passes again after three half-hours.
        if (!force && (halfHour - entry.second + 48) % 48 <= 2)
            return false;
        entry.second = halfHour;
        return true;
    }
    g_learnedAircraft.emplace_back(hexid, halfHour);
    return true;
}

bool lf_optionBooksRegistration(const StandOption& option, int32_t day, int32_t halfHour,
                                const std::string& registration) {
    // Checked before the entry is looked at, so an invalid half-hour throws even when the entry
    // would not match.
    if (halfHour < 0 || halfHour > 47)
        throw std::out_of_range("invalid bitset position");
    if (option.index == 0 || option.day != day || option.real == 0 || option.reg != registration)
        return false;
    auto bit = [&option](int32_t h) { return ((option.halfHours >> h) & 1u) != 0; };
    // A booking one half-hour to either side counts too. Adding 47 modulo 48 steps back by one:
    // half-hour 0 has the neighbours 47 and 1, both read from this entry.
    return bit(halfHour) || bit((halfHour + 47) % 48) || bit((halfHour + 1) % 48);
}

namespace {
// One stand that suits a live aircraft at a time of the week.
struct StandCandidate {
    std::string name;
    int32_t sizeSteps = 0;
    bool match = false;
};

// The candidates of one choice for a live aircraft and the best size of the running attempt.
struct StandRating {
    // Only a reference, so the rating must not outlive the aircraft it was made for.
    const AcRecord& aircraft;
    int32_t day;
    uint64_t bit;         // the slot's half-hour
    double stepNm;        // size step of the aircraft
    // The smallest size accepted so far; a stand rated above the starting value of 100 is not
    // taken.
    int32_t best = 100;
    std::vector<StandCandidate> candidates;
};

// A scheduled aircraft is due on the stand at the slot.
bool lf_booked(const StandRating& rating, const Stand& stand) {
    // Real and soft entries both block the stand; only entries set aside are passed over.
    return std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& option) {
        return option.index > 0 && option.day == rating.day && (option.halfHours & rating.bit) != 0;
    });
}

// Rates every stand that passes the filter, fitting (in size steps) or of any size (in nm).
void lf_rate(StandRating& rating, bool fitting, const std::function<bool(const Stand&)>& filter) {
    const AcRecord& aircraft = rating.aircraft;
    const double x = aircraft.halfSpan;
    for (const Stand& stand : g_stands) {
        if (!filter(stand))
            continue;
        int32_t size;
        if (fitting) {
            // The half-span may exceed the stand's radius by up to 1.8 m.
            if (x - stand.radius > 1.8 / kMetresPerNm)
                continue;
            // Spare room in whole steps: a half-span of 17 m on a radius of 45 m leaves 28 m,
            // which is 2 steps of 14 m. Stands of similar size tie this way, leaving the decision
            // to the callsign match and to chance.
            size = lf_roundTicks((stand.radius - x) / rating.stepNm);
        } else {
            size = lf_roundTicks(std::fabs(x - stand.radius));
        }
        // Equal sizes pass, so ties are all collected. A booked stand is skipped before it can
        // lower the best size.
        if (rating.best < size || lf_booked(rating, stand))
            continue;
        // Larger candidates found earlier stay in the list: sizes 3, 1, 2, 1 leave 3, 1, 1, and
        // the caller's sort puts them in order.
        rating.best = size;
        const bool match = !aircraft.callsign.empty() &&
                           std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& option) {
                               return lf_optionMatches(option, aircraft.callsign, aircraft);
                           });
        rating.candidates.push_back(StandCandidate{stand.name, size, match});
    }
}

// The attempts in their order, each over its kind of stands; one runs only while none found any.
void lf_rateStands(StandRating& rating, bool gatesFirst) {
    const AcRecord& aircraft = rating.aircraft;
    using Attempt = std::pair<bool, std::function<bool(const Stand&)>>;
    std::vector<Attempt> attempts;
    if (aircraft.category == AcCategory::Rotorcraft) {
        auto heli = [](const Stand& s) { return s.heli; };
        auto ramp = [](const Stand& s) { return s.ramp; };
        attempts = {{true, heli}, {true, ramp}, {false, heli}, {false, ramp}};
    } else if (aircraft.cargo) {
        auto cargo = [](const Stand& s) { return s.cargo && !s.heli; };
        auto any = [](const Stand& s) { return !s.heli; };
        // A cargo stand of any size is tried before a fitting stand of another kind.
        attempts = {{true, cargo}, {false, cargo}, {true, any}, {false, any}};
    } else if (aircraft.category == AcCategory::Light || aircraft.category == AcCategory::Buzjets ||
               aircraft.airline == "PVT") {
        auto generalAviation = [](const Stand& s) { return s.ramp && !s.cargo && !s.heli; };
        // There is no fallback to gates here, so these aircraft can end up without a stand.
        attempts = {{true, generalAviation}, {false, generalAviation}};
    } else {
        for (const bool gates : {gatesFirst, !gatesFirst}) {
            // Captured by value, because the filter runs after the loop variable is gone. With
            // gates true it takes the stands that are not ramps, else the ramps.
            auto passenger = [gates](const Stand& s) { return !s.cargo && !s.heli && s.ramp != gates; };
            attempts.emplace_back(true, passenger);
            attempts.emplace_back(false, passenger);
        }
    }
    for (const Attempt& attempt : attempts) {
        if (!rating.candidates.empty())
            return;
        rating.best = 100;
        lf_rate(rating, attempt.first, attempt.second);
    }
}
}  // namespace

Stand* lf_chooseStandForLive(WeekSlot slot, const AcRecord& aircraft, bool retry) {
    if (gf_slotHalfHour(slot) > 47)
        throw std::out_of_range("invalid bitset position");
    // Airliners park at gates (not on ramps): always in the USA, else nine times in ten.
    bool gatesFirst;
    {
        std::lock_guard lock(g_parkAirportMutex);
        // Searching backwards from position 0 tests only the first character; an empty code gives
        // false.
        gatesFirst = g_parkAirportIcao.rfind('K', 0) == 0;
    }
    if (!gatesFirst)
        gatesFirst = g_rng() % 100 >= 10;
    StandRating rating{aircraft, static_cast<int32_t>(gf_slotWeekday(slot)), uint64_t{1} << gf_slotHalfHour(slot),
                       (aircraft.halfSpan <= 17.8 / kMetresPerNm ? 14.0 : 21.0) / kMetresPerNm, 100, {}};
    lf_rateStands(rating, gatesFirst);
    if (rating.candidates.empty()) {
        // Only small airports, with at most 10 stands, get a second try at the next half-hour.
        if (!retry || g_stands.size() > 10)
            return nullptr;
        WeekSlot next = gf_makeWeekSlot(gf_slotHalfHour(slot) + 1, gf_slotWeekday(slot));
        // After the last half-hour the next day begins, and day 7 is followed by day 1.
        if (gf_slotHalfHour(slot) >= 47)
            next = gf_makeWeekSlot(0, gf_slotWeekday(slot) >= 7 ? 1 : gf_slotWeekday(slot) + 1);
        // Passing false ends the recursion after this one step.
        return lf_chooseStandForLive(next, aircraft, false);
    }
    std::vector<StandCandidate>& list = rating.candidates;
    // The stable sort keeps the shuffled order among equals, so stands that tie are chosen at
    // random. A match outranks size: a matching stand with 3 steps to spare beats one without a
    // match at 0.
    std::shuffle(list.begin(), list.end(), g_rng);
    std::stable_sort(list.begin(), list.end(), [](const StandCandidate& a, const StandCandidate& b) {
        if (a.match != b.match)
            return a.match;
        return a.sizeSteps < b.sizeSteps;
    });
    // The pointer leads into g_stands and holds only as long as that container is not changed.
    const auto found = gf_findStandByName(list.front().name);
    return found == g_stands.end() ? nullptr : &*found;
}
