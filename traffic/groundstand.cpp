// Live aircraft and the park airport's stands: the search of a stand for a taxiing aircraft, the
// drive onto it, the arrival, giving way to static aircraft next to it, and learning on which stand
// a live aircraft stood.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/log.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/liveparking.h"
#include "traffic/motionmath.h"
#include "traffic/schedules.h"
#include "traffic/standlearning.h"
#include "traffic/standsearch.h"
#include "traffic/tables.h"

// Brings a live aircraft onto a stand of the park airport and records which stand it used.
// try2Park searches around the newest sample, clears the stand and its neighbours, copies the
// stand's data into the aircraft and leaves one sample in the stream, to which drive2Stand appends
// the drive. arriveAtStand ends that drive: it parks the aircraft, sends it back to taxi, or
// removes it when the stand is reserved. learnStandOfLive works apart from this, for an aircraft
// without a stand, and adds schedule entries to stands in the shared table g_stands.
void LiveAc::try2Park(bool wide) {
    if (stream.empty()) {
        gf_logAlert(fmt::format("{} empty sz?", "try2Park"));
        return;
    }
    const PosSample& last = stream.back();
    if (lf_samePosition(last.lat, last.lon, lastParkTryPos.lat, lastParkTryPos.lon))
        return;  // the search was made there already
    lastParkTryPos = lf_laloOf(last);
    // Distances are in nautical miles, so the radius of 55 m (wide) or 20 m is converted here.
    const auto found = findFreeStand(lastParkTryPos, *this, (wide ? 55 : 20) / kMetresPerNm, wide);
    if (found == g_stands.end())
        return;
    const Stand stand = *found;
    Lalo user;
    {
        std::lock_guard lock(g_simConnectMutex);
        user = Lalo{g_userAcData.latitude, g_userAcData.longitude};
    }
    if (stand.name == g_userStand || stand.name == gf_standNameAt(user))
        return;
    gf_clearStandOfLive(stand.number, *this);
    for (const int32_t neighbour : stand.neighbours)
        gf_clearAdjacentLive(neighbour, *this, stand);
    makeWayOnStand(stand);
    standLat = stand.latitude;
    standLon = stand.longitude;
    standHeading = stand.heading;
    standId = stand.number;
    standCargo = stand.cargo;
    // Later samples would lead the aircraft on along its old path. After the cut the front sample
    // is also the back one, which drive2Stand takes as its start. The reference last may point to
    // a removed sample from here on.
    if (stream.size() > 1)
        stream.resize(1);
    setMotionState(MotionState::parking);
    drive2Stand(stand.latitude, stand.longitude, stand.heading);
}

// Appends two samples, the arrival on the stand and the standstill after it. The heading comes in
// radians; the sample's track is in degrees.
void LiveAc::drive2Stand(double lat, double lon, double heading) {
    if (stream.empty()) {
        gf_logAlert(fmt::format("{} empty sz?", "drive2Stand"));
        return;
    }
    const double v = standTaxiKt;
    PosSample& last = stream.back();
    // Ticks needed for the distance at taxi speed, at least 100. An aircraft already on the spot
    // gets 0 from the distance and so 100: with the front sample due at tick 2000 the arrival is
    // due at 2100 and the standstill at 2150.
    const int32_t d = std::max(lf_roundTicks(gf_distanceNm(lf_laloOf(last), Lalo{lat, lon}) * kTicksPerHour / v), 100);
    last.gs = v;
    PosSample atStand;
    atStand.lat = lat;
    atStand.lon = lon;
    atStand.alt = pose.altitude;
    atStand.gs = v;
    atStand.tas = v;
    atStand.track = heading * RAD2DEG;
    atStand.vs = 0;
    atStand.playOutTick = stream.front().playOutTick + d;
    atStand.airborne = false;
    atStand.stationary = lf_samePosition(last.lat, last.lon, lat, lon);
    atStand.bank = pose.bank;
    PosSample standing = atStand;
    standing.gs = 0;
    standing.tas = 0;
    standing.stationary = true;
    standing.playOutTick = atStand.playOutTick + 50;
    stream.push_back(atStand);
    stream.push_back(standing);
    targetHeading = heading;
    if (waitCount >= 1) {
        waitCount = 0;
        resetSegmentLimits();
    }
}

void LiveAc::arriveAtStand() {
    if (Stand* stand = gf_standByNumber(standId); stand && stand->liveReserved) {
        // Another aircraft holds the stand.
        waitCount = 1;
        removeAircraftFromSim();
        // Set again after the removal, so that the stand stays reserved for the aircraft that
        // holds it, whatever the removal did to the mark.
        stand->liveReserved = true;
        return;
    }
    // Parking needs a pose within 2 m of the stand; farther off the aircraft taxis again.
    if (gf_distanceNm(Lalo{pose.latitude, pose.longitude}, Lalo{standLat, standLon}) > 2 / kMetresPerNm) {
        setMotionState(MotionState::taxi);
        return;
    }
    setMotionState(MotionState::parked);
    parkedSince = g_dayHalfHourNow.load();
    if (towed && LOG.value)
        gf_logLine(fmt::format("          towed aircraft {} parks", acText()));
    if (!stream.empty())
        stream.front().stationary = true;
    parkedAtTicks = gf_steadyTicks100ns();
    standDistance = 0;
    standRecedeCount = 0;
    checkStandCargo();
    shutDownAtStand();
    if (LOG.value)
        gf_logLine(fmt::format("{:8}: {:8} arrived at stand", gf_standText(standId), callsign));
    g_identityCheckList.push_back(hexid);
    // standCargo is the copy taken when the stand was assigned, and checkStandCargo does not
    // change it. An aircraft without the cargo mark on a stand marked as cargo clears the stand's
    // mark, but standCargo is still true, so this arrival adds no schedule entry.
    if (!airline.empty() && standCargo == cargo && lt_addStandOption(standId, *this, true, false, parkedSince, false))
        gf_noteLearnedAircraft(hexid, static_cast<int32_t>(gf_slotHalfHour(parkedSince)));
    gf_enforceMaxPark(false);
}

void LiveAc::checkStandCargo() {
    if (cargo)
        return;  // a freighter on a cargo stand confirms it
    for (Stand& stand : g_stands) {
        if (stand.number != standId || !stand.cargo)
            continue;
        stand.cargo = false;
        // lf_savedStand writes a stand with this mark even when it has no learned entries, so the
        // corrected cargo value reaches the file.
        stand.cargoChanged = true;
        gf_countStandChange();
        std::string park;
        if (const auto airport = gf_parkAirportCopy())
            park = airport->code;
        gf_logAlert(fmt::format("{} stand: {}, cargo attribute set to false, {} parked here", park,
                                gf_standText(standId), acText()));
        return;
    }
}

// Learns only for an aircraft that has no stand yet, is on the ground or below 2500 ft above it,
// and is within 5 nm of the park airport.
void LiveAc::learnStandOfLive(bool onGround) {
    if (!LEARN_SOFT.value || !g_softLearningAllowed || standId != 0 || !(onGround || agl < 2500))
        return;
    const auto park = gf_parkAirportCopy();
    if (!park || gf_distanceNm(Lalo{pose.latitude, pose.longitude}, Lalo{park->lat, park->lon}) > 5)
        return;
    const WeekSlot slot = gf_weekSlotNow();
    // A stand where this aircraft was recorded before takes precedence over a newly chosen one.
    // When that entry is made, or lf_markLearned refuses, nothing more is done.
    if (learnFromStandRecord(slot, onGround) || !lf_markLearned(slot, hexid, false))
        return;
    const auto day = static_cast<int32_t>(gf_slotWeekday(slot));
    const auto halfHour = static_cast<int32_t>(gf_slotHalfHour(slot));
    for (const Stand& stand : g_stands)
        for (const StandOption& option : stand.options)
            if (lf_optionBooksRegistration(option, day, halfHour, registration))
                return;  // known there at this time
    const Stand* chosen = lf_chooseStandForLive(slot, *this, true);
    if (!chosen)
        return;
    // Seen on the ground the aircraft was at the airport then: a real entry; from the air a soft one.
    if (!lt_addStandOption(chosen->number, *this, onGround, false, slot, false))
        std::erase_if(g_learnedAircraft, [this](const auto& entry) { return entry.first == hexid; });
}

// Books the aircraft again on a stand that has a record of it from another half-hour slot. False
// means that no entry was made, and the caller goes on with its own choice.
bool LiveAc::learnFromStandRecord(WeekSlot slot, bool onGround) {
    for (const Stand& stand : g_stands) {
        // The record of the entries that the learning writes: real on the ground, else soft.
        const auto& arrivals = onGround ? stand.realArrivals : stand.softArrivals;
        const auto seen = arrivals.find(hexid);
        // A record from the current slot is passed over, as it tells nothing about an earlier
        // visit.
        if (seen == arrivals.end() || seen->second.slot == slot)
            continue;
        // The first stand with a usable record decides: if the entry cannot be added there, the
        // stands after it are not tried.
        if (stand.number < 1 || !lt_addStandOption(stand.number, *this, onGround, true, slot, false))
            return false;
        gf_noteLearnedAircraft(hexid, static_cast<int32_t>(gf_slotHalfHour(slot)));
        return true;
    }
    return false;
}

// Removes at most one active static aircraft from the neighbour stand, and only if the two
// aircraft would stand too close.
void LiveAc::makeWayNextToStand(int32_t neighbourNumber, const Stand& stand) {
    const Stand* neighbour = gf_standByNumber(neighbourNumber);
    if (!neighbour)
        return;
    for (StaticAc& other : g_staticAcs) {
        if (other.spawnState != SpawnState::active || other.standId != neighbourNumber)
            continue;
        // Compares the distance between the stands with the sum of both half wingspans plus a
        // tenth. Half spans of 18 m and 17 m give 38.5 m: stands 38 m apart are too close, stands
        // 39 m apart are not.
        if (gf_distanceNm(Lalo{neighbour->latitude, neighbour->longitude}, Lalo{stand.latitude, stand.longitude}) <=
            1.1 * (gf_halfWingspanNm(type) + gf_halfWingspanNm(other.type))) {
            if (LOG.value)
                gf_logLine(fmt::format("{:8}: {:8} makes way for {} parking at excluded stand {}",
                                       gf_standText(other.standId), other.callsign, callsign, stand.name));
            other.removeAircraftFromSim();
            return;
        }
    }
}
