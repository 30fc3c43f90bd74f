// Life of a live aircraft from its first sample to its creation request and activation.
#include "traffic/liveac.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/uncreatable.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/ghosts.h"
#include "traffic/liveparking.h"
#include "traffic/merge.h"
#include "traffic/motionmath.h"
#include "traffic/schedules.h"
#include "traffic/standsearch.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

// A pose the simulator can be given: no NaN or infinite value in it.
static bool lf_poseIsFinite(const AiPositionData& p) {
    // One bad value fails the whole pose; updateLiveAc then throws before the pose gets into
    // g_positionFill.
    return std::isfinite(p.latitude) && std::isfinite(p.longitude) && std::isfinite(p.pitch) &&
           std::isfinite(p.bank) && std::isfinite(p.heading) && std::isfinite(p.altitude) &&
           std::isfinite(p.verticalSpeed) && std::isfinite(p.airspeedTrue);
}

// A state's name for a report, also for a value that is out of range.
template <class State, class Name>
static std::string_view lf_stateText(State state, Name name) {
    // Used while updateLiveAc reports another exception, where a second one would leave its
    // handler and end the report.
    try {
        return name(state);
    } catch (const std::out_of_range&) {
        return "?";
    }
}

// back() on an empty string is undefined, so emptiness is tested first.
static bool lf_endsWithUnderscore(const std::string& text) { return !text.empty() && text.back() == '_'; }

// Counts of a ten-millionth of a second, so one second is 10,000,000. It comes from the steady
// clock and is a different unit from g_tickCount.
int64_t gf_steadyTicks100ns() {
    return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
               gf_steadyNow().time_since_epoch())
        .count();
}

// One sample is enough to enter the buffer, but a second one must have come by the time of the
// spawn, or spawnDecision deletes the aircraft.
LiveAc::LiveAc(const PosSample& first, AcRecord&& record, double time) : AcRecord(carriedOver(std::move(record))) {
    lastRecordTime = time;
    stream.push_back(first);
}

// Setting the present state again changes nothing, so prevMotionState keeps the last different
// state: taxi, parking, parking leaves taxi there.
void LiveAc::setMotionState(MotionState state) {
    if (state == motionState)
        return;
    prevMotionState = motionState;
    motionState = state;
}

// Runs one tick for the aircraft: a buffered one is considered for creation, an active one is
// moved and its pose queued for the simulator. True tells the caller to erase it. In any other
// spawn state it just waits.
bool LiveAc::updateLiveAc() {
    // Marked for erasure at the end of this tick: it moves no more and takes no decision.
    if (deleteFlag || withdrawnFlag)
        return true;
    try {
        if (spawnState == SpawnState::active) {
            if (stream.empty()) {
                gf_logAlert(fmt::format("{} stream empty ? {}, hexid:{}, objectid:{}, alt:{:.0f} ft, lalo:{:.6f},{:.6f}, "
                                        "TAS:{:.0f}",
                                        "updateLiveAc", acText(), hexid, objectid, pose.altitude, pose.latitude,
                                        pose.longitude, pose.airspeedTrue));
                removeAircraftFromSim();
            } else {
                if (g_tickCount.load(std::memory_order_relaxed) >= stream.front().playOutTick) {
                    nextPosMain();
                    // Feet per minute to feet per second: 1200 becomes 20.
                    pose.verticalSpeed = vsFpm / 60.0;
                    pose.airspeedTrue = (!stream.empty() && stream.front().stationary) ? 0.0 : tasKt;
                }
                // Tested again after nextPosMain, so that an aircraft no longer active by then
                // writes no pose.
                if (spawnState == SpawnState::active) {
                    if (!stream.empty() && !stream.front().stationary)
                        moveOneTick();
                    if (objectid != 0) {
                        // Thrown before the push, so a broken pose is not sent; the handler below
                        // counts it as a failed update.
                        if (!lf_poseIsFinite(pose))
                            throw std::domain_error(fmt::format("pose not finite, lalo:{:.6f},{:.6f}, alt:{:.0f} ft",
                                                                pose.latitude, pose.longitude, pose.altitude));
                        g_positionFill->push_back(PositionWrite{pose, objectid});
                    } else {
                        gf_logAlert(fmt::format("{} objectid=0? hexid: {},cs:{}, reg:{}, aimo:{} sz:{}", "updateLiveAc",
                                                hexid, callsign, registration, aimoText(), stream.size()));
                        removeAircraftFromSim();
                    }
                }
            }
        } else if (spawnState == SpawnState::buffer) {
            spawnDecision();
        }
        // A tick without an exception clears the count, so only failures on consecutive ticks add
        // up: the first is reported, the second removes the aircraft.
        failedUpdates = 0;
        return deleteFlag || withdrawnFlag;
    } catch (const std::exception& e) {
        // One report per failing aircraft; one that fails again on the next tick is taken out
        // instead of being left frozen in the simulator.
        if (failedUpdates++ == 0)
            gf_logAlert(fmt::format("{}: {} {}, sz:{}, fs:{}, st:{}", "updateLiveAc", e.what(), acText(),
                                    stream.size(), lf_stateText(motionState, gf_motionStateName),
                                    lf_stateText(spawnState, gf_spawnStateName)));
        else if (failedUpdates == 2)
            removeAircraftFromSim();
        return deleteFlag;
    }
}

// Called on each tick while the aircraft is buffered. Each check either deletes it, drops the
// front sample and waits for the next one to come due, or lets it through to spawnLiveAc. Repeated
// drops empty the stream unless new samples arrive, and the aircraft is then deleted.
void LiveAc::spawnDecision() {
    if (stream.empty()) {
        deleteFlag = true;
        return;
    }
    const PosSample& s = stream.front();
    // Creation starts ahead of the front sample's time. With that sample due at tick 5000, an
    // aircraft moving on the ground is considered from 4700, one in the air or standing from 4900.
    const int32_t lead = (s.airborne || s.gs == 0) ? 100 : 300;
    if (g_tickCount.load(std::memory_order_relaxed) < s.playOutTick - lead)
        return;
    // One sample gives no segment to move along.
    if (stream.size() == 1) {
        deleteFlag = true;
        return;
    }
    if (lf_endsWithUnderscore(callsign)) {
        for (const std::string& ghost : g_ghostCallsigns)
            if (ghost == callsign) {
                deleteFlag = true;
                return;
            }
    }
    bool anyAirborne = false, anyGround = false;
    for (const PosSample& sample : stream)
        (sample.airborne ? anyAirborne : anyGround) = true;
    // A stream that changes between ground and air is shortened from the front, one sample per
    // call, until the rest is of one kind. Ground, ground, air takes two calls.
    if (anyAirborne && anyGround) {
        stream.pop_front();
        return;
    }
    // A true result means that the front sample is gone, so s no longer refers to a valid sample
    // and the method must end here.
    if (holdForUser())
        return;
    // A long creation queue holds back newcomers only; an aircraft past birth goes on.
    if (g_liveCreationQueue.size() > 10 && motionState == MotionState::birth) {
        stream.pop_front();
        return;
    }
    const int32_t maxLive = MAX_LIVE_SEL.value;
    if (maxLive == 0) {
        deleteFlag = true;
        return;
    }
    // Aircraft on their way into the simulator count as well. They are in state adding2sim, so the
    // loop over the active ones does not count them a second time.
    size_t count = g_spawnList.size() + g_liveCreationQueue.size();
    for (const LiveAc& ac : g_liveAcs)
        if (ac.spawnState == SpawnState::active)
            ++count;
    if (count >= static_cast<uint32_t>(maxLive)) {
        const Lalo user{g_userAcSnapshot.latitude, g_userAcSnapshot.longitude};
        // At the limit gf_removeFarthestLive gets the newcomer's distance from the user; if it
        // returns true, the newcomer is deleted, otherwise it goes on.
        if (gf_removeFarthestLive(gf_distanceNm(user, lf_laloOf(stream.front())))) {
            deleteFlag = true;
            return;
        }
    }
    if (!BLOCK_CALLSIGN.value.empty() && BLOCK_CALLSIGN.value == callsign) {
        deleteFlag = true;
        return;
    }
    // The database record overrides what the traffic data said. Its operator, when given, takes
    // precedence over its airline, and the registration stands in for a callsign that is not
    // valid.
    if (!registration.empty()) {
        if (auto record = gf_findDbaseRecord(registration)) {
            airline = record->airl;
            type = record->type;
            if (!record->opr.empty())
                airline = record->opr;
            cargo = record->cargo;
            if (!hasValidCallsign())
                callsign = registration;
        }
    }
    // The callsign is asked for an airline only when none is known, and PVT is the last resort.
    if (airline.empty() && !airlineFromCallsign())
        airline = "PVT";
    if (!hasValidCallsign()) {
        deleteFlag = true;
        return;
    }
    // spawnLiveAc adds these texts when no livery matched, so the search is not repeated for the
    // same text.
    if (g_unmatchedAcTexts.count(unmatchedText()) != 0) {
        deleteFlag = true;
        return;
    }
    if (lf_endsWithUnderscore(callsign) && gf_isGhostCallsign(callsign)) {
        deleteFlag = true;
        return;
    }
    spawnLiveAc();
}

// Keeps an aircraft from appearing in the user's way. True means that its front sample was dropped
// and the caller must stop. hold also sets userHold, which makes the later tests stricter until
// the aircraft spawns.
bool LiveAc::holdForUser() {
    const PosSample& s = stream.front();
    const UserAcData& user = g_userAcSnapshot;
    const Lalo userPos{user.latitude, user.longitude};
    const double distance = gf_distanceNm(userPos, lf_laloOf(s));
    auto hold = [this] {
        userHold = true;
        stream.pop_front();
        return true;
    };
    auto drop = [this] {
        stream.pop_front();
        return true;
    };
    if (!g_userOnGround.load()) {
        if (!COLLISION_USER_AIR.value)
            return false;
        if (s.airborne && distance <= 6 && std::abs(s.alt - user.altitude) < 3000) {
            // A newcomer has no target heading until its first segment: its track stands in.
            const double heading = motionState == MotionState::birth ? s.track * DEG2RAD : targetHeading;
            // The sine of the angle between the aircraft's heading and the line to the user gives
            // the user's distance from its course line, ahead or behind alike. At 4 nm, 9 degrees
            // gives about 3800 ft and holds the aircraft; 10 degrees gives about 4220 ft and does
            // not.
            const double g = lf_normalised(heading - gf_initialBearing(userPos, lf_laloOf(s)));
            if (distance * std::abs(std::sin(g)) * kFeetPerNm <= 4000)
                return hold();
        }
        if (!s.airborne && distance <= 1.5 && user.altAboveGround < 1000) {
            // The same sum for the user's own heading, to keep the line ahead of a low-flying user
            // clear. At 1 nm, 4 degrees gives about 424 ft and holds; 5 degrees gives about 530 ft
            // and does not.
            const double e = lf_normalised(gf_initialBearing(userPos, lf_laloOf(s)) - user.heading);
            if (distance * std::abs(std::sin(e)) * kFeetPerNm <= 500)
                return hold();
        }
        // Once held, it stays held while the user is airborne, even when the tests above no longer
        // apply.
        if (userHold)
            return drop();
        return false;
    }
    // After the user has landed, a held aircraft waits on until the user rolls at 8 kt or less; if
    // it is on the ground itself, it must also be that slow and at least 500 m away.
    if (userHold && (user.groundSpeed > 8 || (!s.airborne && s.gs > 8) ||
                     (!s.airborne && distance < 500 / kMetresPerNm)))
        return drop();
    if (s.airborne || !COLLISION_USER_GND.value)
        return false;
    // Without an earlier hold 150 m is enough. drop leaves userHold unset, so the 500 m rule does
    // not come into force.
    if (distance < 150 / kMetresPerNm)
        return drop();
    return false;
}

// Settles livery, motion state and first pose, then queues the aircraft for creation. A deleteFlag
// set on the way ends it before anything is queued.
void LiveAc::spawnLiveAc() {
    if (stream.size() < 2) {
        gf_logAlert(fmt::format("{} sz:{}", "spawnLiveAc", stream.size()));
        return;
    }
    // The first segment leads nowhere, so the first sample stands as well and the speeds are set
    // to zero.
    if (stream[1].stationary) {
        stream[0].stationary = true;
        stream[0].gs = 0;
        stream[1].gs = 0;
        if (stream.size() > 2 && stream[2].stationary)
            stream[2].gs = 0;
    } else {
        stream[0].stationary = false;
    }
    // An aircraft past birth keeps its motion state and livery and only gets a new pose.
    if (motionState == MotionState::birth) {
        if (liveryTitle.empty()) {
            // The title kept for this hexid comes first, so an aircraft created again looks the
            // same as before.
            const std::string_view kept = gf_keptLiveryOf(hexid);
            if (!kept.empty()) {
                liveryTitle = kept;
            } else {
                matchLiveLivery();
                if (!liveryTitle.empty())
                    g_keptLiveries[hexid] = liveryTitle;
            }
            if (liveryTitle.empty()) {
                // Without a registration the failed match is not remembered, and the aircraft may
                // be tried again.
                if (!registration.empty())
                    g_unmatchedAcTexts.insert(unmatchedText());
                deleteFlag = true;
                return;
            }
        }
        if (stream.front().airborne) {
            setMotionState(MotionState::flying);
        } else if (auto stand = standForGroundBirth()) {
            standLat = stand->latitude;
            standLon = stand->longitude;
            standHeading = stand->heading;
            standId = stand->number;
            standCargo = stand->cargo;
            if (Stand* held = gf_standByNumber(standId))
                held->liveReserved = true;
            setMotionState(MotionState::parked);
            parkedAtTicks = gf_steadyTicks100ns();
            standDistance = 0;
            standRecedeCount = 0;
            checkStandCargo();
            if (stream.size() > 1)
                stream.resize(1);
            // Moves the one remaining sample onto the stand, because the pose below is taken from
            // it.
            stream.front().lat = standLat;
            stream.front().lon = standLon;
            stream.front().track = standHeading * RAD2DEG;
            const WeekSlot now = g_dayHalfHourNow.load();
            parkedSince = now;  // put on the stand now: its parked time counts from here
            if (lt_addStandOption(standId, *this, true, false, now, false))
                gf_noteLearnedAircraft(hexid, static_cast<int32_t>(gf_slotHalfHour(now)));
            gf_enforceMaxPark(true);
        } else if (!deleteFlag) {
            setMotionState(MotionState::taxi);
        }
    }
    // standForGroundBirth can set deleteFlag and still return no stand, so the flag is tested
    // before the hexid gets into any list.
    if (deleteFlag)
        return;
    g_identityCheckList.push_back(hexid);

    const PosSample& f = stream.front();
    pose.latitude = f.lat;
    pose.longitude = f.lon;
    pose.altitude = f.alt;
    if (f.airborne) {
        // Negative pitch is nose up in the simulator. Level flight gives -3 degrees and a climb of
        // 2400 ft/min or more -11.8. Descent is capped at 3000 ft/min and halved, so at most 1500
        // counts, which gives 2.5 degrees nose down.
        double v = f.vs;
        if (v > 0)
            v = std::min(v, 2400.0);
        else if (v < 0)
            v = std::max(v, -3000.0) / 2;
        pose.pitch = (-3.0 - v / 600.0 * 2.2) * DEG2RAD;
    } else {
        pose.pitch = 0.6 * DEG2RAD;
    }
    pose.bank = f.bank.value_or(0.0);
    pose.verticalSpeed = f.vs / 60.0;
    pose.airspeedTrue = f.tas;
    double heading;
    // The first known source wins. The bearing between two samples comes last, as it says nothing
    // when the second sample stands on the same spot.
    if (keptHeading)
        heading = *keptHeading;
    else if (motionState == MotionState::parked)
        heading = standHeading;
    else if (stream.size() < 2 || stream[1].stationary)
        heading = f.track * DEG2RAD;
    else
        heading = gf_initialBearing(lf_laloOf(f), lf_laloOf(stream[1]));
    // fmod keeps the sign, so a negative rest is lifted by a full circle: -90 degrees becomes 270.
    heading = std::fmod(heading, FULL_CIRCLE);
    if (heading < 0)
        heading += FULL_CIRCLE;
    pose.heading = heading;
    if (f.airborne)
        headingRate = 0;

    userHold = false;
    // From here updateLiveAc leaves the aircraft alone until activateLiveAc makes it active.
    spawnState = SpawnState::adding2sim;
    g_spawnList.push_back(hexid);
    if (!lf_endsWithUnderscore(callsign))
        ghostCheck(callsign);
}

// Finds the stand for an aircraft that appears on the ground near the park airport and clears it
// of static aircraft. No stand with deleteFlag unset means that it starts as taxiing; with the
// flag set it must not appear at all.
std::optional<Stand> LiveAc::standForGroundBirth() {
    const std::optional<Airport> park = gf_parkAirportCopy();
    if (g_stands.empty() || !park)
        return std::nullopt;
    const PosSample& s = stream.front();
    if (gf_distanceNm(lf_laloOf(s), Lalo{park->lat, park->lon}) > 5)
        return std::nullopt;
    Lalo searchAt = lf_laloOf(s);
    if (!s.stationary) {
        const PosSample& last = stream.back();
        // A moving aircraft counts as about to park only if its second sample is at 5 kt or less
        // and its newest one within 35 m of the first; the search is then made at the newest
        // position.
        if (stream.size() < 2 || stream[1].gs > 5 || gf_distanceNm(lf_laloOf(last), lf_laloOf(s)) > 35 / kMetresPerNm)
            return std::nullopt;
        searchAt = lf_laloOf(last);
    }
    const auto found = findFreeStand(searchAt, *this, 55 / kMetresPerNm, s.stationary);
    if (found == g_stands.end())
        return std::nullopt;
    const Stand stand = *found;
    if (stand.name == g_userStand)
        return std::nullopt;
    Lalo userPos;
    {
        // The lock covers only the copy of the position, not the stand search around it.
        std::lock_guard lock(g_simConnectMutex);
        userPos = Lalo{g_userAcData.latitude, g_userAcData.longitude};
    }
    if (stand.name == gf_standNameAt(userPos))
        return std::nullopt;
    if (!gf_claimStandFromLive(stand.number, callsign)) {
        deleteFlag = true;
        return std::nullopt;
    }
    for (const int32_t neighbour : stand.neighbours)
        if (lt_neighbourTooClose(stand, *this, neighbour)) {
            deleteFlag = true;
            return std::nullopt;
        }
    // Static aircraft give way only after the claim and the neighbour tests have passed, so a
    // newcomer that is refused removes none of them.
    makeWayOnStand(stand);
    PosSample& front = stream.front();
    if (!front.stationary) {
        front.stationary = true;
        front.gs = 0;
    }
    return stand;
}

// Clears the stand of the first static aircraft found on it, then deals with the neighbour stands.
void LiveAc::makeWayOnStand(const Stand& stand) {
    for (StaticAc& occupant : g_staticAcs) {
        if (occupant.standId != stand.number)
            continue;
        const char* sameVersion =
            (occupant.coupledCallsign1 == callsign || occupant.registration == registration) ? " the same live version"
                                                                                              : "";
        if (occupant.spawnState == SpawnState::active) {
            if (LOG.value)
                gf_logLine(fmt::format("{:8}: {:8} {} makes way for{} {} {}", stand.name, occupant.callsign,
                                       occupant.registration, sameVersion, callsign, registration));
            occupant.removeAircraftFromSim();
        } else if (occupant.spawnState == SpawnState::adding2sim) {
            // A creation still in the queue can be taken back, and the entry is erased below.
            // Otherwise only cancelFlag is set and the entry stays in g_staticAcs.
            if (removeQueuedCreation(g_staticCreationQueue, occupant.callsign)) {
                occupant.withdrawnFlag = true;
                if (LOG.value)
                    gf_logLine(fmt::format("queued {:8}: {:8} {} makes way for{} {} {}", stand.name, occupant.callsign,
                                           occupant.registration, sameVersion, callsign, registration));
            } else {
                occupant.cancelFlag = true;
            }
        }
        break;
    }
    // Erased after the loop, since erasing inside it would invalidate the iteration.
    std::erase_if(g_staticAcs, [](const StaticAc& ac) { return ac.withdrawnFlag; });
    for (const int32_t neighbour : stand.neighbours)
        makeWayNextToStand(neighbour, stand);
}

// Gives the new object its engines, lights, throttle and flaps to match its state. objectid must
// be set before the call, as the events and lights are addressed to it.
void LiveAc::activateLiveAc() {
    const bool rotorcraft = category == AcCategory::Rotorcraft;
    auto event = [this](uint32_t id, uint32_t data = 0) { gf_queueClientEvent(ClientEvent{objectid, id, data}); };
    const bool airborne = !stream.empty() && stream.front().airborne;
    if (airborne) {
        event(EVENT_ENGINE_AUTO_START);
        if (!rotorcraft)
            event(EVENT_SPOILERS_SET);
        // The third and sixth light values are on up to and including 10000 ft, the last one from
        // 2000 ft above ground.
        const int32_t low = pose.altitude <= 10000 ? 1 : 0;
        gf_queueLightStates(objectid, LightStates{1, 1, low, 0, 1, low, agl >= 2000 ? 1 : 0});
    } else if (motionState == MotionState::parked) {
        if (!rotorcraft)
            event(EVENT_SPOILERS_SET);
        event(EVENT_ENGINE_AUTO_SHUTDOWN);
        gf_queueLightStates(objectid, LightStates{NAV_LIGHTS_WHILE_PARKED.value ? 1 : 0, 0, 0, 0, 0, 1, 1});
        setThrottle(rotorcraft ? 4 : 0);
        gf_setFlaps(0);
    } else {
        // Other ground states, such as parking, get the same engine start but no flaps, and the
        // fourth light value stays off.
        const bool taxiing = motionState == MotionState::taxi;
        if (!rotorcraft)
            event(EVENT_SPOILERS_SET);
        event(EVENT_ENGINE_AUTO_START);
        gf_queueLightStates(objectid, LightStates{1, 1, 0, taxiing ? 1 : 0, 0, 1, 1});
        setThrottle(rotorcraft ? 4 : 0);
        gf_setFlaps(taxiing ? 1 : 0);
    }
    // Now updateLiveAc starts to move the aircraft and to write its pose.
    spawnState = SpawnState::active;
}
