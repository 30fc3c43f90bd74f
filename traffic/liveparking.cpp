// Stand conflicts between live aircraft, the arrival at a stand and the parking limit.
#include "traffic/liveparking.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "traffic/motionmath.h"
#include "traffic/parkedcounts.h"
#include "traffic/schedules.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

// Settles who may stand where among live aircraft and how many may stay parked. Claims and
// clearances find the aircraft in g_liveAcs by standId and call removeAircraftFromSim on the one
// that has to go. checkAtStand judges a sample against the stand position and decides between
// staying, rolling on and leaving; settleOnStand then ends the wait for samples. Two fields link
// these parts: standConfirmed protects an occupant against unrelated callsigns and the age limit,
// and parkedAtTicks decides who goes first when there are too many.
bool gf_claimStandFromLive(int32_t standNumber, const std::string& callsign) {
    LiveAc* occupant = nullptr;
    for (LiveAc& ac : g_liveAcs)
        if (ac.standId == standNumber) {
            occupant = &ac;
            break;
        }
    // A holder that is not active, or is in another motion state such as taxi, does not block: the
    // claim succeeds and the holder stays.
    if (!occupant || occupant->spawnState != SpawnState::active ||
        (occupant->motionState != MotionState::parked && occupant->motionState != MotionState::pushing_back &&
         occupant->motionState != MotionState::pushed_back))
        return true;
    const std::string& other = occupant->callsign;
    const std::string standText = gf_standText(standNumber);
    auto withoutLast = [](const std::string& text) { return text.empty() ? text : text.substr(0, text.size() - 1); };
    auto endsUnderscore = [](const std::string& text) { return !text.empty() && text.back() == '_'; };
    if (other == callsign) {
        if (LOG.value)
            gf_logLine(fmt::format("{:8}: {:8} ac with same callsign {} wants it, remove existing ... ", standText,
                                   other, callsign));
        occupant->removeAircraftFromSim();
        return true;
    }
    // Callsigns that differ by one extra last character are treated as the same flight, and the
    // shorter form wins. A newcomer "ABC12X" is refused by the occupant "ABC12", while a newcomer
    // "ABC12" replaces "ABC12X" in the next test.
    if (withoutLast(callsign) == other)
        return false;
    if (callsign == withoutLast(other) || (endsUnderscore(other) && !endsUnderscore(callsign))) {
        if (LOG.value)
            gf_logLine(fmt::format("{:8}: {:8} ghost, replace by {}", standText, other, callsign));
        occupant->removeAircraftFromSim();
        return true;
    }
    // Between unrelated callsigns the one ending in an underscore loses, whichever was there
    // first. If both or neither end so, standConfirmed decides.
    if (endsUnderscore(callsign) && !endsUnderscore(other))
        return false;
    if (occupant->standConfirmed)
        return false;
    if (LOG.value)
        gf_logLine(fmt::format("{:8}: {:8} removed because another live {} wants the stand ...", standText, other,
                               callsign));
    occupant->removeAircraftFromSim();
    return true;
}

// Stops at the first aircraft holding this stand number, removed or not. The parking aircraft is
// used for the log line alone.
void gf_clearStandOfLive(int32_t standNumber, const LiveAc& parking) {
    for (LiveAc& ac : g_liveAcs) {
        if (ac.standId != standNumber)
            continue;
        if (ac.motionState == MotionState::parked && ac.spawnState == SpawnState::active) {
            if (LOG.value)
                gf_logLine(fmt::format("{:8}: {:8} removed, {} wants to park there", gf_standText(standNumber),
                                       ac.callsign, parking.callsign));
            ac.removeAircraftFromSim();
        }
        return;
    }
}

void gf_clearAdjacentLive(int32_t neighbourNumber, const LiveAc& parking, const Stand& stand) {
    for (LiveAc& ac : g_liveAcs) {
        if (ac.standId != neighbourNumber)
            continue;
        const Stand* neighbour = gf_standByNumber(neighbourNumber);
        // A neighbour at 0/0 counts as having no position and clears nobody. Half spans of 0.010
        // and 0.015 nm give a limit of 1.1 x 0.025 = 0.0275 nm between the two stand positions.
        if ((ac.motionState == MotionState::parked || ac.motionState == MotionState::pushing_back) &&
            ac.spawnState == SpawnState::active && neighbour && !(neighbour->latitude == 0 && neighbour->longitude == 0) &&
            gf_distanceNm(Lalo{neighbour->latitude, neighbour->longitude}, Lalo{stand.latitude, stand.longitude}) <=
                1.1 * (gf_halfWingspanNm(parking.type) + gf_halfWingspanNm(ac.type))) {
            if (LOG.value)
                gf_logLine(fmt::format("{:8}: {:8} removed by parking {} at adjacent and possibly colliding stand {}",
                                       gf_standText(neighbourNumber), ac.callsign, parking.callsign, stand.name));
            ac.removeAircraftFromSim();
        }
        return;
    }
}

namespace {
bool lf_parkedActive(const LiveAc& ac) {
    return ac.motionState == MotionState::parked && ac.spawnState == SpawnState::active;
}
}  // namespace

// All ages come from one clock reading and are cut to whole seconds of 10,000,000 ticks. The
// stable sort keeps equal ages in g_liveAcs order.
std::vector<std::pair<uint32_t, int64_t>> gf_sortLiveParkedByTime() {
    std::vector<std::pair<uint32_t, int64_t>> parked;
    parked.reserve(128);
    const int64_t now = gf_steadyTicks100ns();
    for (const LiveAc& ac : g_liveAcs)
        if (lf_parkedActive(ac))
            parked.emplace_back(ac.hexid, (now - ac.parkedAtTicks) / 10000000);
    std::stable_sort(parked.begin(), parked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return parked;
}

void gf_listLiveParked() {
    g_liveParkedList.clear();
    const int64_t now = gf_steadyTicks100ns();
    for (LiveAc& ac : g_liveAcs) {
        if (!lf_parkedActive(ac))
            continue;
        // A confirmed stay is listed with 0 minutes whatever its age, so it sorts to the front and
        // has no time limit here.
        if (ac.standConfirmed) {
            g_liveParkedList.push_back(LiveParked{ac.callsign, 0, ac.standId, 0});
            continue;
        }
        // No sample since it was put on the stand: a stay beyond the longest plausible one ends.
        const int64_t minutes = (now - ac.parkedAtTicks) / 600000000;
        const int64_t longest = ac.category == AcCategory::Heavy ? 180 : 90;
        // Whole minutes are compared, so an aircraft with the limit of 90 goes at 91 minutes, not
        // at 90.
        if (!INITIAL_LOAD_ONLY.value && minutes > longest) {
            ac.removeAircraftFromSim();
            continue;
        }
        g_liveParkedList.push_back(LiveParked{ac.callsign, 0, ac.standId, static_cast<int32_t>(minutes)});
    }
    std::stable_sort(g_liveParkedList.begin(), g_liveParkedList.end(),
                     [](const LiveParked& a, const LiveParked& b) { return a.minutesParked < b.minutesParked; });
}

void gf_removeLongestParkedLive(int32_t count) {
    const auto parked = gf_sortLiveParkedByTime();
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
    // number. A count above the number parked takes them all.
    const size_t n = std::min(parked.size(), static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i < n; ++i)
        for (LiveAc& ac : g_liveAcs)
            if (ac.hexid == parked[i].first) {
                gf_logLine(fmt::format("live parked {} at {} removed", ac.acText(), gf_standText(ac.standId)));
                ac.removeAircraftFromSim();
            }
}

// Removes at most one live and one static aircraft per call, so a larger excess needs further
// calls. A budget below 1 switches the check off.
void gf_enforceMaxPark(bool oneMoreToCome) {
    if (RT_PARKTRAFFIC_ONLY.value || g_parkBudget < 1)
        return;
    const int32_t more = oneMoreToCome ? 1 : 0;
    const auto parked = static_cast<int32_t>(std::count_if(g_liveAcs.begin(), g_liveAcs.end(), lf_parkedActive));
    if (!INITIAL_LOAD_ONLY.value && g_parkBudget < parked + more) {
        const auto longest = gf_sortLiveParkedByTime();
        if (LiveAc* ac = longest.empty() ? nullptr : gf_findLiveAc(longest.front().first)) {
            gf_logLine(fmt::format("{:8}: {} live max park exceeded, removed", gf_standText(ac->standId), ac->callsign));
            ac->removeAircraftFromSim();
        }
    }
    const auto statics = static_cast<int32_t>(std::count_if(g_staticAcs.begin(), g_staticAcs.end(), [](const StaticAc& ac) {
        return ac.spawnState == SpawnState::active || ac.spawnState == SpawnState::removingfromsim;
    }));
    // parked still holds the count from before the live removal. With a budget of 10, 10 live, 3
    // static and a newcomer, 10 < 11 takes a live aircraft and 10 < 14 a static one as well.
    if (g_parkBudget < parked + more + statics && !g_staticAcs.empty()) {
        // The earliest parked is the one parked longest: compared by age, so that an aircraft parked
        // on Sunday evening counts as earlier than one parked on Monday morning.
        const WeekSlot now = g_dayHalfHourNow.load();
        StaticAc* earliest = &g_staticAcs.front();
        for (StaticAc& ac : g_staticAcs)
            if (gf_halfHoursParked(ac.parkedSince, now) > gf_halfHoursParked(earliest->parkedSince, now))
                earliest = &ac;
        if (earliest->spawnState == SpawnState::active) {
            gf_logLine(fmt::format("{:8}: {} static max park exceeded, removed", gf_standText(earliest->standId),
                                   earliest->callsign));
            earliest->removeAircraftFromSim();
        }
    }
}

// Returns true when the aircraft rolls on or leaves, with sample.stationary cleared, and false
// when it stays or has been removed.
bool LiveAc::checkAtStand(PosSample& sample) {
    standConfirmed = true;
    const double distance = gf_distanceNm(Lalo{sample.lat, sample.lon}, Lalo{standLat, standLon});
    const double reach = (prevMotionState == MotionState::parking ? 170 : 85) / kMetresPerNm;
    bool leaving = false;
    if (distance <= reach) {
        // Every sample within reach restarts the parked time, so the age used by the sorting and
        // the budget runs from the latest such sample.
        parkedAtTicks = gf_steadyTicks100ns();
        // A standDistance of 0 means nothing is recorded yet: this sample becomes the baseline for
        // later movement.
        if (standDistance == 0) {
            firstStandDistance = distance;
            standDistance = distance;
            standRecedeCount = 0;
            leavingStand = false;
            return false;
        }
        // Shifts under 3 m leave standDistance alone, so a slow drift still adds up against the
        // same reference. With a half span of 18 m and a first distance of 5 m, samples at 9, 13
        // and 17 m count three steps and 12 m moved, at least half of 18, so the aircraft leaves.
        // More than 18 m is enough in one step.
        if (distance >= standDistance + 3 / kMetresPerNm) {
            ++standRecedeCount;
            standDistance = distance;
            const double moved = distance - firstStandDistance;
            if (moved > halfSpan || (standRecedeCount >= 3 && moved >= halfSpan / 2)) {
                leaving = true;
            } else {
                leavingStand = false;
                return false;
            }
        } else {
            if (distance <= standDistance - 3 / kMetresPerNm)
                standRecedeCount = 0;
            leavingStand = false;
            return false;
        }
    } else if (motionState == MotionState::parking) {
        // The aircraft was not at its stand after all. With prevMotionState at parking, the next
        // check uses the wider reach of 170 m.
        motionState = MotionState::taxi;
        prevMotionState = MotionState::parking;
        sample.stationary = false;
        return true;
    } else if (distance > 200 / kMetresPerNm) {
        removeAircraftFromSim();
        return false;
    } else {
        // Outside the reach but no more than 200 m away, the aircraft is taken to be leaving.
        leaving = true;
    }
    if (leaving) {
        sample.stationary = false;
        leavingStand = true;
        // This runs before setMotionState because settleOnStand tests motionState and must see the
        // old value.
        if (prevMotionState != MotionState::parked)
            settleOnStand();
        setMotionState(MotionState::parked);
    }
    return true;
}

void LiveAc::settleOnStand() {
    if (waitCount > 0) {
        if (motionState == MotionState::parked) {
            if (landed) {
                // Towed when the front sample lies about a week ahead (an extended stay) and within
                // the category's limit of that week mark.
                const uint32_t limit = category == AcCategory::Heavy     ? 360000u
                                       : category == AcCategory::Large   ? 150000u
                                       : category == AcCategory::Buzjets ? 90000u
                                                                         : 0u;
                if (limit > 0 && !stream.empty()) {
                    // A front sample 60300000 ticks ahead gives 180000, which is towed for a Heavy
                    // (below 360000) but not for a Large. One just past the week mark goes
                    // negative, wraps to a huge unsigned value and fails the test.
                    const auto value = static_cast<uint32_t>(static_cast<int64_t>(g_tickCount.load()) -
                                                             stream.front().playOutTick + 60480000);
                    towed = value < limit;
                }
                landed = false;
            }
            // Makes the next sample due on the following tick. It must come after the towed test,
            // which reads the original playOutTick.
            if (!stream.empty())
                stream.front().playOutTick = g_tickCount.load() + 1;
        }
        waitCount = 0;
        resetSegmentLimits();
    }
    // The stand is learned for this airline when the aircraft's cargo flag matches the stand's,
    // even if waitCount was already used up.
    if (!airline.empty() && cargo == standCargo) {
        const WeekSlot now = g_dayHalfHourNow.load();
        if (lt_addStandOption(standId, *this, true, false, now, true))
            gf_noteLearnedAircraft(hexid, static_cast<int32_t>(gf_slotHalfHour(now)));
    }
    // Lifts the reservation but keeps standId, by which the stand checks above find the aircraft.
    if (standId != 0)
        if (Stand* stand = gf_standByNumber(standId))
            stand->liveReserved = false;
}
