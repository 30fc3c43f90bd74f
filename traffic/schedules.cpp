// The stands' weekly schedules.
#include "traffic/schedules.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "core/helpers.h"
#include "core/log.h"
#include "liveries/dbase.h"
#include "records/stand.h"
#include "traffic/acrecord.h"
#include "traffic/merge.h"
#include "traffic/motionmath.h"
#include "traffic/parkedcounts.h"
#include "traffic/staticparking.h"
#include "traffic/standlearning.h"
#include "traffic/tables.h"

namespace {
// The bit of a half-hour of the day.
uint64_t lf_bit(int64_t halfHour) {
    // Bits 48 to 63 would belong to no half-hour and a shift by 64 or more is undefined, so both
    // ends are refused. The functions below that catch exceptions turn this one into a log entry
    // and false.
    if (halfHour < 0 || halfHour > 47)
        throw std::out_of_range("invalid bitset position");
    // The one has to be 64 bits wide: a plain int could not hold the bits of the later half-hours.
    // Half-hour 27, which begins at 13:30, gives bit 27.
    return uint64_t{1} << halfHour;
}

// Takes off one underscore at most: "AB1_" becomes "AB1", "AB1__" becomes "AB1_". Learned entries
// store this form, which is why lf_callsignSeenLive looks for both spellings.
std::string lf_withoutUnderscore(const std::string& callsign) {
    if (!callsign.empty() && callsign.back() == '_')
        return callsign.substr(0, callsign.size() - 1);
    return callsign;
}

// The pointer leads into stand.options, so it must not be used after addLearnedOption, whose
// push_back may move the entries.
StandOption* lf_optionByIndex(Stand& stand, int32_t index) {
    for (StandOption& option : stand.options)
        if (option.index == index)
            return &option;
    return nullptr;
}

// Half-hours a stay may be extended by: longer for freighters and heavies.
int32_t lf_stayWindow(const AcRecord& aircraft) {
    // Tested before the category, so a heavy freighter gets 12 and not 8. The limit itself is
    // excluded: with 12, a stay of 11 half-hours can still be extended.
    if (aircraft.cargo)
        return 12;
    return aircraft.category == AcCategory::Heavy ? 8 : 6;
}

// Extends the stay recorded in arrival (in the entry entryIndex) to the half-hour now; false when
// the stay is too long or the entry of a new day could not be added.
bool lf_extendStay(WeekSlot now, Stand& stand, int32_t entryIndex, Arrival& arrival, const AcRecord& aircraft,
                   const std::string& key, bool real) {
    // Nothing to extend counts as success; false would make lt_addStandOption add an entry for a
    // leaving aircraft.
    if (entryIndex == 0 || now == arrival.slot)
        return true;
    const int32_t d = gf_halfHoursParked(arrival.slot, now);
    if (d < 1 || d >= lf_stayWindow(aircraft))
        return false;
    if (gf_slotWeekday(now) == gf_slotWeekday(arrival.slot)) {
        // The list runs from now back to the half-hour after the arrival, whose own bit is already
        // set. With now at 23 and d = 3 it is 23, 22, 21, for an arrival at 20.
        std::vector<int32_t> halfHours = lf_slotsBack(now, d);
        updateOptions(stand, halfHours, entryIndex);
        recordOptionCallsign(stand, entryIndex, aircraft.callsign);
    } else {
        // Across midnight: the arrival's entry keeps the evening, a new entry of today the rest.
        const auto [index, added] = addLearnedOption(stand, aircraft, real, now, aircraft.callsign, key);
        if (!added)
            return false;
        // Arrival at half-hour 46, now at 1, d = 3: the list is 1, 0, 47. The old entry gets 47
        // and the new one 0; half-hour 1 was set when the new entry was added.
        markStay(stand, now, aircraft.callsign, d, entryIndex, index);
        // Later extensions must continue in today's entry, as the old one belongs to the previous
        // weekday.
        arrival.entryIndex = index;
    }
    // The next extension counts from here, so the stay window limits the time between two
    // recordings and not the length of the whole visit.
    arrival.slot = now;
    return true;
}
}  // namespace

bool lf_optionMatches(const StandOption& option, const std::string& callsign, const AcRecord& aircraft) {
    if (option.index == 0 || option.real == 0)
        return false;
    // An empty callsign would equal the missing second callsign of an entry, so lf_rate calls this
    // only for aircraft that have one.
    return option.callsign == callsign || option.callsign2 == callsign || sameAirlineType(option, aircraft);
}

std::pair<int32_t, bool> addLearnedOption(Stand& stand, const AcRecord& aircraft, bool real, WeekSlot slot,
                                          const std::string& callsign, const std::string& registration) {
    if (registration.empty())
        return {0, false};
    const std::string cs = lf_withoutUnderscore(callsign);
    // Throws for an invalid half-hour before the schedule has been changed.
    const uint64_t halfHours = lf_bit(gf_slotHalfHour(slot));
    const auto day = static_cast<int32_t>(gf_slotWeekday(slot));
    // The half-hours are compared as a whole: an entry that has grown to several half-hours is no
    // duplicate, even if it contains this one.
    for (const StandOption& option : stand.options)
        if (option.reg == registration && option.day == day && option.halfHours == halfHours && option.callsign == cs)
            return {0, false};
    // The index is the entry's position: an entry set aside (index 0) keeps its place, so the
    // renumbering of a re-park gives every entry in use the index it has, and a stay recorded under
    // this index stays in this entry.
    const auto index = static_cast<int32_t>(stand.options.size() + 1);
    StandOption option;
    // A database record takes precedence over what the live aircraft reports. The registration may
    // be a callsign here, because lt_addStandOption passes its key, which falls back to that.
    if (const auto record = gf_findDbaseRecord(registration)) {
        option.airline = record->opr.empty() ? record->airl : record->opr;
        option.type = record->type;
    } else {
        option.airline = aircraft.airline;
        option.type = aircraft.type;
    }
    option.reg = registration;
    option.callsign = cs;
    option.halfHours = halfHours;
    option.index = index;
    option.day = day;
    // Source 0 marks a learned entry; lt_addStandOption extends only these and treats source 1 as
    // the airport's own schedule.
    option.source = 0;
    option.real = real ? 1 : 0;
    stand.options.push_back(std::move(option));
    return {index, true};
}

void recordOptionCallsign(Stand& stand, int32_t index, const std::string& callsign) {
    const std::string cs = lf_withoutUnderscore(callsign);
    if (cs.empty())
        return;
    StandOption* option = lf_optionByIndex(stand, index);
    if (!option)
        return;
    // The first callsign is kept for good, while the second is replaced by each newer one: after
    // AB1, AB2 and AB3 the entry holds AB1 and AB3.
    if (option->callsign.empty())
        option->callsign = cs;
    else if (cs != option->callsign && cs != option->callsign2)
        option->callsign2 = cs;
}

bool updateOptions(Stand& stand, std::vector<int32_t>& halfHours, int32_t index) {
    try {
        StandOption* option = lf_optionByIndex(stand, index);
        if (!option)
            return false;
        while (!halfHours.empty()) {
            // The bit is computed before the value is popped. An invalid value therefore stays in
            // the list with those not yet handled, and the bits set before it remain in the entry.
            option->halfHours |= lf_bit(halfHours.back());
            halfHours.pop_back();
        }
        return true;
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{} exception:{}", "updateOptions", e.what()));
        return false;
    }
}

bool updateOptionsWrapped(Stand& stand, std::vector<int32_t>& halfHours, int32_t firstIndex, int32_t secondIndex) {
    try {
        StandOption* first = lf_optionByIndex(stand, firstIndex);
        if (!first)
            return false;
        // The back of the list is the oldest half-hour. If it is 0, the stay since the arrival
        // lies wholly in the new day: an arrival at 47 with now at 1 gives 1, 0, and the first
        // entry needs nothing more.
        if (!halfHours.empty() && halfHours.back() != 0) {
            while (!halfHours.empty()) {
                const int32_t h = halfHours.back();
                first->halfHours |= lf_bit(h);
                halfHours.pop_back();
                // 47 is the last half-hour of the earlier day; whatever is still in the list
                // belongs to the second entry.
                if (h == 47)
                    break;
            }
        }
        // Looked up only now, so a missing second entry leaves the half-hours already marked in
        // the first one.
        StandOption* second = lf_optionByIndex(stand, secondIndex);
        if (!second)
            return false;
        // One value is left over on purpose: the front is the slot's own half-hour, which
        // addLearnedOption set when it made the second entry.
        while (halfHours.size() > 1) {
            second->halfHours |= lf_bit(halfHours.back());
            halfHours.pop_back();
        }
        return true;
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{} exception:{}", "updateOptionsWrapped", e.what()));
        return false;
    }
}

std::vector<int32_t> lf_slotsBack(WeekSlot slot, int32_t count) {
    std::vector<int32_t> halfHours;
    // A negative count would turn into a huge size_t and make reserve throw; this way it gives an
    // empty list.
    halfHours.reserve(static_cast<size_t>(std::max(count, 0)));
    auto h = static_cast<int32_t>(gf_slotHalfHour(slot));
    for (int32_t i = 0; i < count; ++i) {
        halfHours.push_back(h);
        // Newest first, so that the callers popping from the back go forward in time. Half-hour 1
        // with count 3 gives 1, 0, 47.
        h = h == 0 ? 47 : h - 1;
    }
    return halfHours;
}

void markStay(Stand& stand, WeekSlot slot, const std::string& callsign, int32_t count, int32_t firstIndex,
              int32_t secondIndex) {
    std::vector<int32_t> halfHours = lf_slotsBack(slot, count);
    updateOptionsWrapped(stand, halfHours, firstIndex, secondIndex);
    // Both entries describe one visit, so both get the callsign. The earlier one may have been
    // learned under another callsign and then keeps this one as its second.
    recordOptionCallsign(stand, firstIndex, callsign);
    recordOptionCallsign(stand, secondIndex, callsign);
}

namespace {
bool lf_sameAircraft(const StandOption& option, const AcRecord& aircraft) {
    return option.reg == aircraft.registration && option.airline == aircraft.airline && option.type == aircraft.type;
}

bool lf_anyBitDownTo(const StandOption& option, int32_t from, int32_t count) {
    // Both ends are included, so count + 1 half-hours are tested: from 10 with count 3 these are
    // 10, 9, 8 and 7. The search stops at 0, since the bits of an entry cover a single day.
    for (int32_t h = from; h >= std::max(0, from - count); --h)
        if ((option.halfHours & lf_bit(h)) != 0)
            return true;
    return false;
}
}  // namespace

bool lf_optionHeldBefore(const StandOption& option, const AcRecord& aircraft, WeekSlot slot, int32_t count) {
    return option.day == static_cast<int32_t>(gf_slotWeekday(slot)) && lf_sameAircraft(option, aircraft) &&
           lf_anyBitDownTo(option, static_cast<int32_t>(gf_slotHalfHour(slot)), count);
}

bool lf_optionHeldAtDayEnd(const StandOption& option, const AcRecord& aircraft, int32_t day, int32_t count) {
    return option.day == day && lf_sameAircraft(option, aircraft) && lf_anyBitDownTo(option, 47, count);
}

void lf_orderOptionCandidates(std::vector<int32_t>& indexes, const Stand& stand) {
    if (indexes.empty())
        return;
    for (const StaticAc& ac : g_staticAcs) {
        // Kind 1 is an aircraft made from a schedule, the counterpart of the kind 0 that
        // lf_staticMatchesOption accepts.
        if (ac.kind != 1 || ac.standId != stand.number)
            continue;
        for (const StandOption& option : stand.options) {
            const bool named = (!option.callsign.empty() && gf_equalsIgnoringStars(ac.callsign, option.callsign)) ||
                               (!option.callsign2.empty() && gf_equalsIgnoringStars(ac.callsign, option.callsign2));
            // The callsign alone does not decide: the airline and type test has to agree as well
            // before the entry is preferred.
            if (named && sameAirlineType(option, ac)) {
                indexes.front() = option.index;
                return;
            }
        }
    }
    std::shuffle(indexes.begin(), indexes.end(), g_rng);
}

bool lf_callsignSeenLive(const std::string& callsign) {
    return g_seenCallsigns.count(callsign) != 0 || g_seenCallsigns.count(callsign + "_") != 0;
}

// Empty texts name no aircraft: an entry without second callsign or registration must not match
// every aircraft that lacks one too.
namespace {
bool lf_sameText(const std::string& a, const std::string& b) { return !a.empty() && a == b; }
}  // namespace

bool lf_staticMatchesOption(const StandOption& option, const StaticAc& aircraft) {
    if (aircraft.spawnState != SpawnState::active || aircraft.kind != 0)
        return false;
    // Static aircraft from parked traffic carry a star after the callsign, so the entry AB1 is
    // compared as "AB1*". Without the tests for empty, an entry lacking a callsign would match a
    // bare "*".
    return (!option.callsign.empty() && aircraft.callsign == option.callsign + "*") ||
           (!option.callsign2.empty() && aircraft.callsign == option.callsign2 + "*") ||
           lf_sameText(option.reg, aircraft.registration);
}

bool lf_entryParkedAsStatic(const StandOption& option, const std::string& key) {
    // Neither kind nor spawn state is looked at, so static aircraft that are not active yet count
    // too.
    return std::any_of(g_staticAcs.begin(), g_staticAcs.end(), [&](const StaticAc& ac) {
        return lf_sameText(option.callsign, ac.coupledCallsign1) || lf_sameText(option.callsign2, ac.coupledCallsign1) ||
               lf_sameText(key, ac.registration);
    });
}

bool lf_entryOnStack(const StandOption& option, const std::string& key) {
    return std::any_of(g_staticStack.begin(), g_staticStack.end(), [&](const StaticChoice& choice) {
        return lf_sameText(option.callsign, choice.callsign) || lf_sameText(option.callsign2, choice.callsign) ||
               lf_sameText(key, choice.registration);
    });
}

bool lf_optionAircraftElsewhere(const StandOption& option) {
    const std::string& cs = option.callsign;
    const std::string& cs2 = option.callsign2;
    // The tests for empty are needed because lf_callsignSeenLive would otherwise look up "" and
    // "_".
    if ((!cs.empty() && lf_callsignSeenLive(cs)) || (!cs2.empty() && lf_callsignSeenLive(cs2)))
        return true;
    if (lf_entryParkedAsStatic(option, option.reg) || lf_entryOnStack(option, option.reg))
        return true;
    for (const LiveParked& parked : g_liveParkedList)
        if (lf_sameText(cs, parked.callsign) || lf_sameText(cs2, parked.callsign))
            return true;
    // Finds the starred callsigns that the exact comparisons above miss.
    return std::any_of(g_staticAcs.begin(), g_staticAcs.end(),
                       [&](const StaticAc& ac) { return lf_staticMatchesOption(option, ac); });
}

bool lt_addStandOption(int32_t standNumber, const AcRecord& aircraft, bool real, bool extend, WeekSlot slot,
                       bool leaving) {
    // Outside the try block so that the handler can log it.
    const auto halfHour = gf_slotHalfHour(slot);
    try {
        // Without a registration the callsign takes its place throughout, also in the reg field of
        // the learned entry, so the next visit finds that entry by the same key.
        const std::string& key = aircraft.registration.empty() ? aircraft.callsign : aircraft.registration;
        if (key.empty())
            return false;
        Stand* stand = gf_standByNumber(standNumber);
        if (!stand)
            return false;
        const uint64_t bit = lf_bit(halfHour);
        const auto day = static_cast<int32_t>(gf_slotWeekday(slot));
        const int32_t kind = real ? 1 : 0;
        // Real and soft entries are kept apart: a visit of one sort neither extends nor blocks
        // entries of the other. Index 0 means the entry is set aside.
        auto takesPart = [&](const StandOption& o) { return o.index > 0 && o.day == day && o.real == kind; };
        for (const StandOption& option : stand->options)
            if (takesPart(option) && option.source == 1 && option.reg == key && (option.halfHours & bit) == 0)
                return false;  // the airport's own schedule has it here at other half-hours
        StandOption* learned = nullptr;
        for (StandOption& option : stand->options)
            if (takesPart(option) && option.source == 0 && option.reg == key) {
                learned = &option;
                break;
            }
        // Keyed by hexid, with separate records for real and soft visits, so an aircraft can have
        // one arrival in each.
        auto& arrivals = real ? stand->realArrivals : stand->softArrivals;
        const auto seen = arrivals.find(aircraft.hexid);
        if (!leaving && !extend) {
            // An arrival: its half-hour goes into the learned entry, and the arrival is kept so that
            // the stay can be extended when the aircraft leaves.
            if (learned) {
                learned->halfHours |= bit;
                arrivals[aircraft.hexid] = Arrival{slot, learned->index};
            } else if (const auto [index, added] =
                           addLearnedOption(*stand, aircraft, real, slot, aircraft.callsign, key);
                       added) {
                arrivals[aircraft.hexid] = Arrival{slot, index};
            }
        } else if (seen != arrivals.end() && seen->second.slot != slot) {
            // The stay since the recorded arrival, across midnight too.
            if (!lf_extendStay(slot, *stand, seen->second.entryIndex, seen->second, aircraft, key, real) && leaving)
                addLearnedOption(*stand, aircraft, real, slot, aircraft.callsign, key);
            // Done whether or not the stay could be extended, so the next visit starts without an
            // old arrival.
            if (leaving)
                arrivals.erase(aircraft.hexid);
        } else if (seen != arrivals.end()) {
            if (leaving)
                arrivals.erase(seen);
        } else if (!learned || (learned->halfHours & bit) == 0) {
            // No arrival is on record here, and the learned entry is missing or lacks this
            // half-hour.
            const auto [index, added] = addLearnedOption(*stand, aircraft, real, slot, aircraft.callsign, key);
            // A soft aircraft that is still parked gets an arrival now, from which later calls can
            // extend the stay.
            if (added && !leaving && !real)
                arrivals[aircraft.hexid] = Arrival{slot, index};
        }
        // Also reached when the half-hour was already known, so the count follows accepted visits
        // and not changed entries.
        gf_countStandChange();
        return true;
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{}: hh_now: {}, {}", "lt_addStandOption", halfHour, e.what()));
        return false;
    }
}
