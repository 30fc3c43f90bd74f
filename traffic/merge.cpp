// The history merge, the merge of one record and the live limit.
#include "traffic/merge.h"

#include <algorithm>
#include <cmath>

#include "core/geodesy.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "realtraffic/trafficreader.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/tables.h"

// Turns received traffic records into live aircraft and keeps their number within the limit. A
// record goes to the aircraft with its hexid, where implausible or too closely spaced samples are
// dropped before the identity and the sample are merged; an unknown hexid leads to newLiveAc once
// a type is settled. g_liveAcs is the shared table, and gf_mergeHistory holds its mutex for the
// whole batch because mergeTrafficRecord takes no lock itself. Separately, the sets below receive
// the identifiers collected by the traffic reader.
std::unordered_set<std::string> g_seenCallsigns;
std::unordered_set<uint32_t> g_seenHexids;

void gf_mergeHistory(std::vector<TrafficRecord>& records) {
    // On the Traffic Reader thread: never while the tick runs.
    std::lock_guard tables(g_trafficTablesMutex);
    for (TrafficRecord& record : records)
        mergeTrafficRecord(std::move(record));
}

// The park airport's elevation when one is set, else -1000 ft.
static double lf_parkElevation() {
    const std::optional<Airport> park = gf_parkAirportCopy();
    return park ? park->alt : -1000.0;
}

static bool lf_nearParkElevation(double altitude) {
    return altitude > 0 && altitude < 10000 && std::abs(altitude - lf_parkElevation()) <= 120;
}

void mergeTrafficRecord(TrafficRecord record) {
    const double time = record.time;
    PosSample& pos = record.pos;
    AcData& ac = record.ac;
    LiveAc* aircraft = gf_findLiveAc(record.hexid);
    if (aircraft) {
        if (aircraft->spawnState == SpawnState::liveryrespawn || aircraft->spawnState == SpawnState::removingfromsim)
            return;
        if (!aircraft->stream.empty()) {
            const PosSample& last = aircraft->stream.back();
            // lastRecordTime moves on accepted records only, so dt spans any samples dropped in
            // between.
            const double dt = time - aircraft->lastRecordTime;
            if (time == aircraft->lastRecordTime || dt <= 1.0)
                return;
            const double speed = pos.gs;
            const double lastSpeed = last.gs;
            // Drops speed jumps in either direction: 8 to 80 kt is a factor of ten, and 5 to 80 kt
            // meets the fixed bounds.
            if ((lastSpeed > 5 && speed >= 10 * lastSpeed) || (speed > 5 && lastSpeed >= 10 * speed) ||
                (lastSpeed <= 5 && speed >= 80) || (speed <= 5 && lastSpeed >= 80))
                return;
            // Samples are thinned out only once waitCount is used up. At 360 kt the aircraft
            // covers 0.1 nm per second, so in straight flight a sample within about 2.4 s is
            // dropped.
            if (aircraft->waitCount <= 0) {
                const double trackChange = std::abs(pos.track - last.track);
                if (pos.airborne && speed > 120 && trackChange <= 1.0) {
                    // Straight flight: the time to fly 450 m.
                    if (0.2429805615550756 / (speed / 3600) >= dt)
                        return;
                } else if (!pos.airborne && speed <= 30 && trackChange <= 2.0) {
                    // Slow on the ground: the time to roll 20 m, at most 15 s.
                    const double limit = speed == 0 ? 15.0 : std::min(0.010799136069114472 / (speed / 3600), 15.0);
                    if (limit >= dt)
                        return;
                }
            }
        }
        if (aircraft->spawnState == SpawnState::buffer && lf_nearParkElevation(pos.alt))
            return;
        if (!aircraft->mergeIdentity(record))
            return;
        aircraft->lastRecordTime = time;
        aircraft->decodeExisting(pos);
        return;
    }
    // The same callsign and type under another hexid is taken as a duplicate.
    if (!ac.callsign.empty())
        for (const LiveAc& other : g_liveAcs)
            if (other.callsign == ac.callsign && other.type == ac.type)
                return;
    std::optional<DbaseRecord> dbase;
    if (!ac.registration.empty())
        dbase = gf_findDbaseRecord(ac.registration);
    if (ac.type.empty() && dbase)
        ac.type = dbase->type;
    // A known type from the record wins, and the database type is the fallback. With neither, the
    // record is dropped.
    if (gf_isKnownType(ac.type)) {
        newLiveAc(std::move(record));
    } else if (dbase && !dbase->type.empty()) {
        ac.type = dbase->type;
        newLiveAc(std::move(record));
    }
}

void newLiveAc(TrafficRecord record) {
    const PosSample& pos = record.pos;
    AcData& ac = record.ac;
    const AcCategory category = gf_typeCategory(ac.type);
    if (!gf_categoryEnabled(category))
        return;
    if (lf_nearParkElevation(pos.alt))
        return;
    // Must precede the move of ac below, which may leave the callsign empty.
    ac.coupledCallsign1 = ac.callsign;
    ac.coupledCallsign2.clear();
    ac.coupledLookedUp = false;
    AcRecord aircraft(std::move(ac));
    aircraft.hexid = record.hexid;
    aircraft.turnRate = aircraft.turnStep;
    const CategoryValues& values = gf_categoryValues(category);
    aircraft.climbStepMax = values.climbStepMax;
    aircraft.standTaxiKt = values.standTaxiKt;
    g_liveAcs.emplace_back(pos, std::move(aircraft), record.time);
}

void gf_limitLiveCount() {
    uint32_t active = 0;
    for (const LiveAc& aircraft : g_liveAcs)
        if (aircraft.spawnState == SpawnState::active)
            ++active;
    // With 53 active and a limit of 50, three aircraft go, one per call. Each call relies on the
    // previous choice no longer being active.
    const auto limit = static_cast<uint32_t>(static_cast<int32_t>(MAX_LIVE_SEL.value));
    for (uint32_t surplus = active > limit ? active - limit : 0; surplus > 0; --surplus)
        gf_removeFarthestLive(-1);
}

// Returns false when an aircraft was removed and true when none lies beyond distanceNm. Passing -1
// admits any active aircraft.
bool gf_removeFarthestLive(double distanceNm) {
    const Lalo user{g_userAcSnapshot.latitude, g_userAcSnapshot.longitude};
    double best = distanceNm;
    LiveAc* choice = nullptr;
    for (LiveAc& aircraft : g_liveAcs) {
        if (aircraft.spawnState != SpawnState::active)
            continue;
        const double distance = gf_distanceNm(user, Lalo{aircraft.pose.latitude, aircraft.pose.longitude});
        // The 0.1 nm margin keeps the earlier candidate when distances are nearly equal: 10.05 nm
        // does not displace 10.0 nm.
        if (distance > best + 0.1) {
            choice = &aircraft;
            best = distance;
        }
    }
    if (!choice)
        return true;
    choice->removeAircraftFromSim();
    return false;
}

// Replaces both sets instead of adding to them. Copying, clearing and switching collectIds off
// happen under one lock, so the two sets belong to the same collection.
void gf_takeSeenTrafficIds() {
    std::lock_guard lock(g_trafficReader.seenMutex);
    g_seenCallsigns.clear();
    g_seenHexids.clear();
    g_trafficReader.collectIds = false;
    g_seenCallsigns = g_trafficReader.seenCallsigns;
    g_trafficReader.seenCallsigns.clear();
    g_seenHexids = g_trafficReader.seenHexids;
    g_trafficReader.seenHexids.clear();
}
