// The re-park every 20 minutes and after a change of a parking option.
#include "traffic/repark.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "traffic/liveparking.h"
#include "traffic/merge.h"
#include "traffic/parkcalc.h"
#include "traffic/parkedcounts.h"
#include "traffic/parkingdriver.h"
#include "traffic/schedules.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

namespace {
// Brings the static aircraft on the stands into line with the current parked traffic and
// schedules. gf_adjustParking runs the pass: it empties four shared lists, resets the marks on the
// stands, and lets the other functions fill the lists again. g_staticStack holds what is to be
// added, g_keptStatics what stays, g_staticRemovals what goes, and g_liveParkedList the live
// aircraft that use up budget. The order matters: parked traffic claims its stands before the
// schedule search, the review needs the search's choices, and the cut to the budget needs the
// review's sorted list.
bool lf_active(const StaticAc& ac) { return ac.spawnState == SpawnState::active; }

KeptStatic lf_kept(const StaticAc& ac) {
    return KeptStatic{ac.callsign, ac.coupledCallsign1, ac.coupledCallsign2, ac.registration, ac.airline,
                      ac.type,     ac.parkedSince,      ac.standId,          false};
}

void lf_keep(const StaticAc& ac) { g_keptStatics.push_back(lf_kept(ac)); }

// Only notes the removal. lf_applyStaticRemovals looks the aircraft up later by callsign and stand
// together.
void lf_listRemoval(const StaticAc& ac) { g_staticRemovals.push_back(StaticRemoval{ac.callsign, ac.standId}); }

// Finds the choice by its address, so the argument must refer to an element of g_staticStack
// itself; a copy would match nothing. After the erase the caller must not use that reference
// again.
void lf_eraseChoice(const StaticChoice& choice) {
    const auto at = std::find_if(g_staticStack.begin(), g_staticStack.end(),
                                 [&](const StaticChoice& c) { return &c == &choice; });
    if (at != g_staticStack.end())
        g_staticStack.erase(at);
}

// Half-hours since the slot, across the end of the week.
int32_t lf_age(WeekSlot since) { return gf_halfHoursParked(since, g_dayHalfHourNow.load()); }

// Claims the stand and shuts its neighbours to further choices. An unknown stand number changes
// nothing.
void lf_markStandChosen(int32_t number) {
    Stand* stand = gf_standByNumber(number);
    if (!stand)
        return;
    stand->staticChosen = true;
    for (const int32_t neighbour : stand->neighbours)
        if (Stand* next = gf_standByNumber(neighbour))
            next->excluded = true;
}

// Two empty texts are not equal here, or two aircraft without a registration would pass for the
// same one.
bool lf_sameText(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

// The choice is the static aircraft's own: by callsign (with the static's '*'), second callsign or
// registration. Empty texts name no aircraft.
bool lf_choiceIsStatic(const StaticChoice& choice, const StaticAc& ac) {
    return (!choice.callsign.empty() && choice.callsign + "*" == ac.callsign) ||
           (!choice.callsign2.empty() && choice.callsign2 + "*" == ac.callsign) ||
           lf_sameText(choice.registration, ac.registration);
}

// Whether the kept aircraft still stands there in the half-hour after the slot.
bool lf_staysNextHalfHour(const Stand& stand, const KeptStatic& kept, const StandOption& entry, WeekSlot slot) {
    // Each bit of halfHours stands for a half-hour of the day: in half-hour 20 bit 21 is tested.
    // Half-hour 47 has no next bit, so the question moves to bit 0 of the following weekday.
    const uint32_t halfHour = gf_slotHalfHour(slot);
    if (halfHour < 47)
        return (entry.halfHours & (uint64_t{1} << (halfHour + 1))) != 0;
    // Weekdays run from 1 to 7: 3 gives 4, and 7 gives 7 % 7 + 1 = 1.
    const int32_t day = static_cast<int32_t>(gf_slotWeekday(slot) % 7 + 1);
    // The following day has entries of its own, so airline and type must match there, but the
    // callsign need not.
    return std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& option) {
        return option.day == day && sameAirlineType(option, kept) && (option.halfHours & 1) != 0;
    });
}

// Sets departing on kept aircraft whose schedule entry for today ends with this half-hour. Without
// a known stand or a matching entry the flag stays as it was.
void lf_markDepartures(WeekSlot slot) {
    const auto day = static_cast<int32_t>(gf_slotWeekday(slot));
    for (KeptStatic& kept : g_keptStatics) {
        // Without a second callsign there is no outbound flight to show. An aircraft whose
        // callsign no longer contains its first one is skipped too, so it is not turned round
        // twice.
        if (kept.callsign2.empty() || (!kept.callsign1.empty() && kept.callsign.find(kept.callsign1) == std::string::npos))
            continue;
        const Stand* stand = gf_standByNumber(kept.standNumber);
        if (!stand)
            continue;
        // Schedule entries carry the callsign without the static's '*': "ABC12*" is looked up as
        // "ABC12".
        const std::string arrival = kept.callsign.empty() || kept.callsign.back() != '*'
                                        ? kept.callsign
                                        : kept.callsign.substr(0, kept.callsign.size() - 1);
        // Every entry counts, also one this re-park's search set aside: the static aircraft itself
        // is the reason the search sets its own entry aside.
        const auto entry = std::find_if(stand->options.begin(), stand->options.end(), [&](const StandOption& option) {
            return option.day == day && option.callsign == arrival && sameAirlineType(option, kept);
        });
        if (entry != stand->options.end())
            kept.departing = !lf_staysNextHalfHour(*stand, kept, *entry, slot);
    }
}

// The static's stand schedule still holds it within the search's look-back window (on the
// previous weekday too when the window reaches back past midnight).
bool lf_scheduleHolds(const StaticAc& ac, WeekSlot slot) {
    const Stand* stand = gf_standByNumber(ac.standId);
    if (!stand)
        return false;
    // The wider of the two windows counts, cut to 47 so that it never reaches back a whole day.
    const int32_t window = std::min(std::max(g_maxWindowReal, g_maxWindowSoft), 47);
    const auto halfHour = static_cast<int32_t>(gf_slotHalfHour(slot));
    // Weekday 1 gives (1 + 5) % 7 + 1 = 7, and weekday 3 gives 2.
    const auto previousDay = static_cast<int32_t>((gf_slotWeekday(slot) + 5) % 7 + 1);
    for (const StandOption& option : stand->options) {
        if (lf_optionHeldBefore(option, ac, slot, window))
            return true;
        // With a window of 10 in half-hour 4, four steps back reach half-hour 0, one more reaches
        // the previous day's last half-hour, and 10 - 4 - 1 = 5 are left for that day.
        if (window > halfHour && lf_optionHeldAtDayEnd(option, ac, previousDay, window - halfHour - 1))
            return true;
    }
    return false;
}
}  // namespace

void lf_resolveStaticConflict(const StaticAc& ac, const StaticChoice& choice) {
    // A smaller age means a later arrival: a choice parked for 3 half-hours displaces a static
    // parked for 5. At equal ages the static stays, which spares a needless exchange.
    if (choice.halfHoursParked < lf_age(ac.parkedSince)) {
        lf_listRemoval(ac);
    } else {
        lf_keep(ac);
        // The choice is gone from g_staticStack after this, so callers must not touch it or its
        // iterator afterwards.
        lf_eraseChoice(choice);
    }
}

void lf_applyParkTrafficChanges() {
    // When the request fails, nothing is changed and the statics from parked traffic stay where
    // they are.
    if (!lf_requestParkedTraffic("lf_applyParkTrafficChanges"))
        return;
    lf_placeParkTraffic();
    for (StaticAc& ac : g_staticAcs) {
        if (ac.kind != 0 || !lf_active(ac))
            continue;
        // An aircraft whose hexid is already among the seen traffic is not matched with a choice;
        // it goes at once, so that it does not stand there twice.
        if (!g_seenHexids.count(ac.ptHexid)) {
            const auto own = std::find_if(g_staticStack.begin(), g_staticStack.end(),
                                          [&](const StaticChoice& choice) { return lf_choiceIsStatic(choice, ac); });
            // The choice must name the same stand. If parked traffic has moved the aircraft, the
            // old static goes and the choice stays in the stack for the new stand.
            if (own != g_staticStack.end() && own->standNumber == ac.standId) {
                lf_keep(ac);
                g_staticStack.erase(own);
                continue;
            }
        }
        lf_takeStaticOff(ac);
    }
    gf_logLine(fmt::format("{} new parking position{} from PT", g_staticStack.size(),
                           gf_pluralSuffix(static_cast<uint64_t>(g_staticStack.size()))));
}

void lf_yieldToParkTraffic(bool switchedToParkTrafficOnly) {
    // gf_adjustParking has already taken the schedule aircraft off in this case.
    if (switchedToParkTrafficOnly)
        return;
    for (StaticAc& ac : g_staticAcs) {
        if (ac.kind != 1 || !lf_active(ac))
            continue;
        // The search has not run yet, so the stack holds choices of parked traffic only. The match
        // by callsign also finds the same flight on another stand.
        const auto choice = std::find_if(g_staticStack.begin(), g_staticStack.end(), [&](const StaticChoice& c) {
            return c.standNumber == ac.standId || c.callsign + "*" == ac.callsign;
        });
        if (choice == g_staticStack.end())
            continue;
        // A choice parked for 8 half-hours is dropped against a static parked for 6, while one
        // parked for 2 takes the static off. The same callsign with matching airline and type
        // keeps the static whatever the ages.
        if (choice->halfHoursParked >= lf_age(ac.parkedSince) ||
            (choice->callsign + "*" == ac.callsign && sameAirlineType(*choice, ac)))
            g_staticStack.erase(choice);
        else
            lf_takeStaticOff(ac);
    }
}

// Gives each active schedule aircraft one outcome, kept or listed for removal, testing in order:
// live outbound flight, choice on its stand, choice on a neighbour stand, own schedule. Must run
// after the search, whose choices it compares with.
void lf_reviewScheduleStatics(WeekSlot slot) {
    for (const StaticAc& ac : g_staticAcs) {
        if (ac.kind != 1 || !lf_active(ac))
            continue;
        if ((!ac.coupledCallsign1.empty() && g_seenCallsigns.count(ac.coupledCallsign1)) ||
            (!ac.coupledCallsign2.empty() && g_seenCallsigns.count(ac.coupledCallsign2))) {
            lf_listRemoval(ac);  // its outbound flight is in the live traffic already
            continue;
        }
        const auto onStand = std::find_if(g_staticStack.begin(), g_staticStack.end(),
                                          [&](const StaticChoice& c) { return c.standNumber == ac.standId; });
        if (onStand != g_staticStack.end()) {
            // The search found the same aircraft again, under its inbound or outbound callsign.
            // Its choice must go, or the aircraft would be placed a second time.
            if (sameAirlineType(*onStand, ac) &&
                ((onStand->callsign + "*") == ac.callsign || (onStand->callsign2 + "*") == ac.callsign)) {
                lf_keep(ac);
                g_staticStack.erase(onStand);
            } else {
                lf_resolveStaticConflict(ac, *onStand);
            }
            continue;
        }
        bool resolved = false;
        if (const Stand* stand = gf_standByNumber(ac.standId)) {
            const Lalo at{ac.standLat, ac.standLon};
            for (const int32_t neighbour : stand->neighbours) {
                const Stand* next = gf_standByNumber(neighbour);
                if (!next)
                    continue;
                const auto choice = std::find_if(g_staticStack.begin(), g_staticStack.end(),
                                                 [&](const StaticChoice& c) { return c.standNumber == neighbour; });
                // Two neighbours collide when their half wingspans add up to more than the
                // distance between the stands: 0.018 + 0.012 NM does not fit into 0.025 NM.
                if (choice != g_staticStack.end() &&
                    gf_halfWingspanNm(choice->type) + gf_halfWingspanNm(ac.type) >
                        gf_distanceNm(at, Lalo{next->latitude, next->longitude})) {
                    // The first collision decides. The loop has to end here because the static may
                    // be listed only once and the choice may just have been erased.
                    lf_resolveStaticConflict(ac, *choice);
                    resolved = true;
                    break;
                }
            }
        }
        if (resolved)
            continue;
        if (lf_scheduleHolds(ac, slot))
            lf_keep(ac);
        else
            lf_listRemoval(ac);
    }
    // The aircraft parked last first, by their ages (a stay across the end of the week counts
    // whole), so that a cut to the budget takes the one parked longest first.
    std::stable_sort(g_keptStatics.begin(), g_keptStatics.end(),
                     [](const KeptStatic& a, const KeptStatic& b) { return lf_age(a.parkedSince) < lf_age(b.parkedSince); });
    // Comes last because it works on the finished list of kept aircraft.
    lf_markDepartures(slot);
}

void lf_trimToBudget(long long budget) {
    // The sum is made signed before the budget is subtracted, so a total below the budget gives a
    // negative surplus and no removal. With 5 new, 20 kept and 10 live against a budget of 30,
    // five new choices go.
    long long surplus = static_cast<long long>(g_staticStack.size() + g_keptStatics.size() + g_liveParkedList.size()) - budget;
    for (; surplus > 0; --surplus) {
        if (!g_staticStack.empty()) {
            g_staticStack.pop_back();
        } else if (!g_keptStatics.empty()) {
            // lf_reviewScheduleStatics sorted the youngest to the front, so the back is the one
            // parked longest. It must be listed for removal before it is popped, or it would stay
            // in the simulator uncounted.
            const KeptStatic& kept = g_keptStatics.back();
            g_staticRemovals.push_back(StaticRemoval{kept.callsign, kept.standNumber});
            g_keptStatics.pop_back();
        } else if (!g_liveParkedList.empty()) {
            const int32_t stand = g_liveParkedList.back().standNumber;
            for (LiveAc& ac : g_liveAcs)
                if (ac.standId == stand) {
                    ac.removeAircraftFromSim();
                    break;
                }
            g_liveParkedList.pop_back();
        } else {
            break;
        }
    }
}

void lf_applyStaticRemovals() {
    for (const StaticRemoval& removal : g_staticRemovals) {
        // Stand and callsign must both match, so another static on the same stand is not taken by
        // mistake.
        const auto ac = std::find_if(g_staticAcs.begin(), g_staticAcs.end(), [&](const StaticAc& s) {
            return s.standId == removal.standNumber && s.callsign == removal.callsign;
        });
        // One being removed already went through removeAircraftFromSim (lf_takeStaticOff).
        if (ac != g_staticAcs.end() && ac->spawnState == SpawnState::active)
            ac->removeAircraftFromSim();
    }
    g_staticRemovals.clear();
    // Choices are still waiting to be placed, so the controls stay disabled.
    if (!g_staticStack.empty())
        gf_disableParkingControls();
}

void gf_adjustParking(bool switchedToParkTrafficOnly) {
    std::unique_lock tables(g_trafficTablesMutex);
    ParkingTablesLock parkedTrafficWait(tables);
    const WeekSlot slot = lf_logDayAndTime();
    gf_takeSeenTrafficIds();
    gf_disableParkingControls();
    g_mainWindow.g_windowSoftOnly = false;
    gf_invalidateBand(g_statsBandRect);

    g_staticRemovals.clear();
    g_keptStatics.clear();
    g_liveParkedList.clear();
    g_staticStack.clear();
    // Marks of the previous pass must go before lf_markUserStands and lf_markStandChosen set new
    // ones. The options are numbered from 1 again in their stored order.
    for (Stand& stand : g_stands) {
        stand.staticChosen = stand.userReserved = stand.excluded = false;
        int32_t index = 0;
        for (StandOption& option : stand.options)
            option.index = ++index;
    }
    lf_markUserStands();
    if (switchedToParkTrafficOnly)
        for (StaticAc& ac : g_staticAcs)
            if (ac.kind == 1 && lf_active(ac))
                lf_takeStaticOff(ac);

    const long long budget = parkBudget();
    gf_listLiveParked();
    const auto liveParked = static_cast<long long>(g_liveParkedList.size());
    // With 12 live aircraft against a budget of 10, two are removed; the list is then built again
    // so that the later counts and stand marks match what is left.
    if (!RT_PARKTRAFFIC_ONLY.value && budget > 0 && liveParked > budget) {
        gf_showMessage(fmt::format("Parking adjustments: {} more live ac than wanted", liveParked - budget), true);
        gf_removeLongestParkedLive(static_cast<int32_t>(liveParked - budget));
        gf_listLiveParked();
    }
    for (const LiveParked& parked : g_liveParkedList)
        lf_markStandChosen(parked.standNumber);

    bool parkTrafficOnlyDone = false;
    if (lf_requestParkedTraffic("gf_adjustParking")) {
        lf_applyParkTrafficChanges();
        if (RT_PARKTRAFFIC_ONLY.value) {
            gf_showMessage(fmt::format("ParkTraffic changes: {} to be removed, {} to be added", g_staticRemovals.size(),
                                       g_staticStack.size()),
                           true);
            parkTrafficOnlyDone = true;
        }
    }
    // Without an answer from parked traffic these steps run whatever RT_PARKTRAFFIC_ONLY says.
    if (!parkTrafficOnlyDone) {
        lf_yieldToParkTraffic(switchedToParkTrafficOnly);
        // So far the kept list holds only aircraft from parked traffic. Stands of schedule
        // aircraft are deliberately left unmarked, so that the search can choose them again or
        // find a newer arrival there.
        for (const KeptStatic& kept : g_keptStatics)
            lf_markStandChosen(kept.standNumber);
        const auto kept = static_cast<long long>(g_keptStatics.size() + g_liveParkedList.size());
        // The search is skipped when the budget is used up exactly: 40 wanted, 5 in the stack and
        // 35 kept or live.
        if (budget - static_cast<long long>(g_staticStack.size()) != kept) {
            g_maxWindowReal = 0;
            g_maxWindowSoft = -1;
            lf_searchPass(slot, budget, kept, 1);
            // The second pass runs only when places are left and soft or fake parking is switched
            // on.
            if (kept + static_cast<long long>(g_staticStack.size()) < budget && (PARK_SOFT.value || PARK_FAKE.value))
                lf_searchPass(slot, budget, kept, 0);
        }
        lf_reviewScheduleStatics(slot);
        // A departing aircraft is shown again under its outbound callsign, parked as long as it
        // stood so far.
        for (const KeptStatic& leaving : g_keptStatics) {
            if (!leaving.departing)
                continue;
            g_staticStack.push_back(StaticChoice{0, 1, leaving.standNumber, lf_age(leaving.parkedSince), leaving.airline,
                                                 leaving.type, leaving.callsign1, leaving.callsign2, leaving.registration,
                                                 false});
            // The aircraft now standing there goes under its present callsign, since the new
            // choice replaces it.
            g_staticRemovals.push_back(StaticRemoval{leaving.callsign, leaving.standNumber});
        }
        // Each departing aircraft is now counted in the stack; left here as well, it would count
        // twice against the budget.
        std::erase_if(g_keptStatics, [](const KeptStatic& kept) { return kept.departing; });
        lf_trimToBudget(budget);
        // Sorted only after the cut, because lf_trimToBudget takes from the back and would
        // otherwise drop the latest arrivals first.
        std::stable_sort(g_staticStack.begin(), g_staticStack.end(),
                         [](const StaticChoice& a, const StaticChoice& b) { return a.halfHoursParked > b.halfHoursParked; });
        gf_showMessage(fmt::format("Parking adjustments: {} to be removed, {} to be added", g_staticRemovals.size(),
                                   g_staticStack.size()),
                       true);
    }
    lf_applyStaticRemovals();
    // Withdrawn entries are erased only here, when no loop is running over g_staticAcs any more.
    std::erase_if(g_staticAcs, [](const StaticAc& ac) { return ac.withdrawnFlag; });
}
