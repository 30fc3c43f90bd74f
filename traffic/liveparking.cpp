// Stand conflicts between live aircraft, the arrival at a stand and the parking limit.
#include "traffic/liveparking.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "traffic/motionmath.h"
#include "traffic/schedules.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

bool gf_claimStandFromLive(int32_t standNumber, const std::string& callsign) {
    LiveAc* occupant = nullptr;
    for (LiveAc& ac : g_liveAcs)
        if (ac.standId == standNumber) {
            occupant = &ac;
            break;
        }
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
    if (withoutLast(callsign) == other)
        return false;
    if (callsign == withoutLast(other) || (endsUnderscore(other) && !endsUnderscore(callsign))) {
        if (LOG.value)
            gf_logLine(fmt::format("{:8}: {:8} ghost, replace by {}", standText, other, callsign));
        occupant->removeAircraftFromSim();
        return true;
    }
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

void gf_enforceMaxPark(bool oneMoreToCome) {
    if (RT_PARKTRAFFIC_ONLY.value || g_parkBudget < 1)
        return;
    const int32_t more = oneMoreToCome ? 1 : 0;
    int32_t parked = 0;
    LiveAc* longest = nullptr;
    for (LiveAc& ac : g_liveAcs)
        if (ac.motionState == MotionState::parked && ac.spawnState == SpawnState::active) {
            ++parked;
            if (!longest || ac.parkedAtTicks < longest->parkedAtTicks)
                longest = &ac;
        }
    if (!INITIAL_LOAD_ONLY.value && g_parkBudget < parked + more && longest) {
        gf_logLine(fmt::format("{:8}: {} live max park exceeded, removed", gf_standText(longest->standId),
                               longest->callsign));
        longest->removeAircraftFromSim();
    }
    int32_t statics = 0;
    for (const StaticAc& ac : g_staticAcs)
        if (ac.spawnState == SpawnState::active || ac.spawnState == SpawnState::removingfromsim)
            ++statics;
    if (g_parkBudget < parked + more + statics && !g_staticAcs.empty()) {
        auto slotNumber = [](WeekSlot slot) { return (gf_slotWeekday(slot) - 1) * 48 + gf_slotHalfHour(slot); };
        StaticAc* earliest = &g_staticAcs.front();
        for (StaticAc& ac : g_staticAcs)
            if (slotNumber(ac.parkedSince) < slotNumber(earliest->parkedSince))
                earliest = &ac;
        if (earliest->spawnState == SpawnState::active) {
            gf_logLine(fmt::format("{:8}: {} static max park exceeded, removed", gf_standText(earliest->standId),
                                   earliest->callsign));
            earliest->removeAircraftFromSim();
        }
    }
}

bool LiveAc::checkAtStand(PosSample& sample) {
    standConfirmed = true;
    const double distance = gf_distanceNm(Lalo{sample.lat, sample.lon}, Lalo{standLat, standLon});
    const double reach = (prevMotionState == MotionState::parking ? 170 : 85) / kMetresPerNm;
    bool leaving = false;
    if (distance <= reach) {
        parkedAtTicks = gf_steadyTicks100ns();
        if (standDistance == 0) {
            firstStandDistance = distance;
            standDistance = distance;
            standRecedeCount = 0;
            leavingStand = false;
            return false;
        }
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
        motionState = MotionState::taxi;
        prevMotionState = MotionState::parking;
        sample.stationary = false;
        return true;
    } else if (distance > 200 / kMetresPerNm) {
        removeAircraftFromSim();
        return false;
    } else {
        leaving = true;
    }
    if (leaving) {
        sample.stationary = false;
        leavingStand = true;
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
                    const auto value = static_cast<uint32_t>(static_cast<int64_t>(g_tickCount.load()) -
                                                             stream.front().playOutTick + 60480000);
                    towed = value < limit;
                }
                landed = false;
            }
            if (!stream.empty())
                stream.front().playOutTick = g_tickCount.load() + 1;
        }
        waitCount = 0;
        resetSegmentLimits();
    }
    if (!airline.empty() && cargo == standCargo) {
        const WeekSlot now = g_dayHalfHourNow.load();
        if (lt_addStandOption(standId, *this, true, false, now, true))
            gf_noteLearnedAircraft(hexid, static_cast<int32_t>(gf_slotHalfHour(now)));
    }
    if (standId != 0)
        if (Stand* stand = gf_standByNumber(standId))
            stand->liveReserved = false;
}
