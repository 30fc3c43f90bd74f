// Handling of the messages from the simulator link and the Traffic Reader, and the lights queue of
// new objects.
#include "traffic/acmessages.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/log.h"
#include "core/settings.h"
#include "simlink/flightplan.h"
#include "simlink/simlink.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"
#include "platform/win/paths.h"

// Entries are copies of the creation messages and name their aircraft by hexid, not by pointer,
// because records change places in their tables while an entry waits.
std::vector<AcMessage> g_lightsQueue;

// Limits in radians for the static pitch reported by the simulator; a value outside them is
// replaced by kPitchStanding.
static constexpr double kPitchLowest = -0.017453292519943295;  // -1 degree
static constexpr double kPitchHighest = 0.04363323129985824;   // 2.5 degrees
static constexpr double kPitchStanding = 0.012217304763960306;  // 0.7 degree

// Erases a record by moving the last one into its place.
template <class T>
static void lf_eraseUnordered(std::vector<T>& table, T* record) {
    // Erasing index 1 of 4 moves record 3 into slot 1 and shortens the table, so table order is
    // not kept and pointers to the erased or last record must not be used afterwards. The test
    // avoids moving the last record onto itself.
    const auto index = static_cast<size_t>(record - table.data());
    if (index + 1 != table.size())
        table[index] = std::move(table.back());
    table.pop_back();
}

// Ties a new simulator object to its live record. The record is looked up by hexid because it
// learns its object id here; later messages find it by that id.
static void lf_onLiveCreated(const AcMessage& message) {
    LiveAc* ac = gf_findLiveAc(message.hexid);
    if (!ac || message.objectId < 3)
        return;
    // Must precede createFlightPlan, which uses the object id both in the file name and in the
    // call to the simulator.
    ac->objectid = message.objectId;
    ac->agl = message.b;
    if (!ac->stream.empty() && !ac->stream.front().airborne)
        ac->parkAtCreation();
    ac->createFlightPlan();
    bool failed;
    {
        // The lock covers just the call; logging and error handling run after its release. A
        // missing connection does not count as a failure.
        std::lock_guard lock(g_simConnectMutex);
        failed = g_hSimConnect && FAILED(SimConnect_RequestDataOnSimObject(g_hSimConnect, REQUEST_STATIC_CG, DEFINE_STATIC_CG,
                                                          message.objectId, SIM_PERIOD_ONCE));
    }
    if (failed) {
        gf_logAlert("SimConnect request StaticCG fails");
        gf_simConnectRequestError();
    }
    g_lightsQueue.push_back(message);
}

// Here hexid is no identity: 1 reports that the object is on the ground, and the record is found
// by object id. The field a is the height to which the aircraft's static CG is added, b its height
// above ground.
static void lf_onGroundData(const AcMessage& message) {
    LiveAc* ac = gf_findLiveAcByObject(message.objectId);
    if (!ac)
        return;
    // Accepts a touchdown once, and not from an aircraft that is taking off or being removed. The
    // landing roll starts through onGround just for one that was flaring or on approach; others
    // are simply marked as standing on the ground.
    if (message.hexid == 1 && !ac->touchedDown && ac->takeOffCountdown <= 1 &&
        ac->spawnState != SpawnState::removingfromsim && ac->motionState != MotionState::take_off) {
        if (ac->flareStage != 0 || ac->approach)
            ac->onGround();
        ac->touchedDown = true;
        ac->climbStep = 0;
        ac->takeOffCountdown = 1;
    }
    ac->agl = message.b;
    // Checked after the touchdown above, so the message that reports contact already sets the
    // altitude: a ground value of 100 with a static CG of 12 gives 112.
    if (ac->touchedDown || ac->takeOffCountdown >= 2)
        ac->pose.altitude = message.a + ac->staticCgFt;
}

static void lf_onStaticCg(const AcMessage& message) {
    LiveAc* ac = gf_findLiveAcByObject(message.objectId);
    if (!ac)
        return;
    // A CG height outside 1 to 35 is ignored and the former value stays. The pitch is replaced
    // instead: exactly -1 degree or 3 degrees both become 0.7 degree, while 2.5 degrees is still
    // accepted.
    if (message.a >= 1 && message.a <= 35)
        ac->staticCgFt = message.a;
    ac->staticPitch = (message.b <= kPitchLowest || message.b > kPitchHighest) ? kPitchStanding : message.b;
}

// A hexid above 10000 belongs to a live aircraft, others to a static one. The livery is recorded
// and the hold released before the erase, because the record is gone afterwards.
static void lf_onCreationFailed(const AcMessage& message) {
    if (message.hexid > 10000) {
        if (LiveAc* ac = gf_findLiveAc(message.hexid)) {
            ac->recordUncreatableLivery();
            gf_releaseLiveHold(*ac);
            lf_eraseUnordered(g_liveAcs, ac);
        }
    } else if (StaticAc* ac = gf_findStaticAc(message.hexid)) {
        ac->recordUncreatableLivery();
        lf_eraseUnordered(g_staticAcs, ac);
    }
}

void gf_handleAcMessages() {
    // Lock order is g_trafficTablesMutex, then g_acMessageMutex, then g_simConnectMutex inside the
    // handlers; taking them in another order elsewhere could deadlock.
    std::lock_guard tables(g_trafficTablesMutex);
    gf_drainAcMessages();
}

void gf_drainAcMessages() {
    // Held from the loop to the clear, so no message can be posted in between and be cleared
    // unhandled.
    std::lock_guard lock(g_acMessageMutex);
    for (const AcMessage& message : g_acMessages) {
        switch (message.code) {
        case ACMSG_LIVE_CREATED: lf_onLiveCreated(message); break;
        case ACMSG_STATIC_CREATED: g_lightsQueue.push_back(message); break;
        case ACMSG_OBJECT_REMOVED: gf_onObjectRemoved(message.objectId); break;
        case ACMSG_GROUND_DATA: lf_onGroundData(message); break;
        case ACMSG_STATIC_CG: lf_onStaticCg(message); break;
        case ACMSG_CALLSIGN_BLOCKED: gf_onAcBlocked(message.hexid); break;
        case ACMSG_CREATION_FAILED: lf_onCreationFailed(message); break;
        default: break;
        }
    }
    g_acMessages.clear();
    // Runs after the messages, so an object created in this batch gets its first count in the same
    // call.
    if (!g_lightsQueue.empty())
        handleLightsQueue();
}

static void lf_toggleAllLights(uint32_t objectId) {
    bool failed;
    {
        std::lock_guard lock(g_simConnectMutex);
        failed = g_hSimConnect && FAILED(SimConnect_TransmitClientEvent(g_hSimConnect, objectId, EVENT_ALL_LIGHTS_TOGGLE, 0,
                                                       GROUP_AI_EVENTS, 0));
    }
    if (failed) {
        gf_logAlert("SimConnect gf_allLightsToggle fails");
        gf_simConnectRequestError();
    }
}

// A creation cancelled while it was with the simulator: the cancel mark is cleared so that the
// removal goes through now that the object exists.
static void lf_removeCancelled(AcRecord& ac) {
    // removeAircraftFromSim returns at once while cancelFlag is set, so the flag has to be cleared
    // first.
    if (!ac.cancelFlag)
        return;
    ac.cancelFlag = false;
    ac.removeAircraftFromSim();
}

// One call is one tick for every waiting entry. An entry starting at 0 is counted up to 200 and
// activated on the following pass; -1 marks it as finished.
void handleLightsQueue() {
    for (AcMessage& entry : g_lightsQueue) {
        if (entry.code == ACMSG_LIVE_CREATED) {
            if (entry.counter < 200) {
                ++entry.counter;
                // The event is a toggle, so the second one at 100 undoes the first at 50.
                if (entry.counter == 50 || entry.counter == 100)
                    lf_toggleAllLights(entry.objectId);
                continue;
            }
            // The record may have been erased during the wait; the entry is then dropped without
            // activation.
            if (LiveAc* ac = gf_findLiveAc(entry.hexid)) {
                ac->activateLiveAc();
                lf_removeCancelled(*ac);
            }
            entry.counter = -1;
        } else if (entry.code == ACMSG_STATIC_CREATED) {
            if (entry.counter < 200) {
                ++entry.counter;
                continue;
            }
            if (StaticAc* ac = gf_findStaticAc(entry.hexid)) {
                // State and object id are set before the calls below: shutDownAtStand queues its
                // events for that id, and a cancelled removal would be taken as still being
                // created if the state were not active.
                ac->spawnState = SpawnState::active;
                ac->objectid = entry.objectId;
                ac->shutDownAtStand();
                if (LOG.value)
                    gf_logLine(fmt::format("{:8}: {:8} parked", gf_standText(ac->standId), ac->callsign));
                lf_removeCancelled(*ac);
            }
            entry.counter = -1;
        } else {
            entry.counter = -1;
        }
    }
    // Finished entries are erased after the loop, since erasing inside it would invalidate the
    // iteration.
    std::erase_if(g_lightsQueue, [](const AcMessage& entry) { return entry.counter == -1; });
}

// Puts an aircraft that is created on the ground straight into the grounded state, so that
// lf_onGroundData does not treat its first ground contact as a landing.
void LiveAc::parkAtCreation() {
    touchedDown = true;
    climbStep = 0;
    if (motionState == MotionState::parked) {
        parkedSince = g_dayHalfHourNow.load();
        const std::string standText = gf_standText(standId);
        if (LOG.value)
            gf_logLine(fmt::format("{:8}: {:8} parks", standText, callsign));
        // Clears the stand for the live aircraft: static choices waiting for it are dropped, and
        // an active static already there is removed.
        std::erase_if(g_staticStack, [this](const StaticChoice& choice) { return choice.standNumber == standId; });
        for (StaticAc& other : g_staticAcs)
            if (other.spawnState == SpawnState::active && other.standId == standId) {
                gf_logLine(fmt::format("{:8}: {:8} parks over static {} \x97 static will be removed", standText,
                                       callsign, other.callsign));
                // Marks and queues the removal without erasing the record, so the table stays
                // intact during this loop.
                other.removeAircraftFromSim();
                break;
            }
    }
    takeOffCountdown = 1;
}

void LiveAc::createFlightPlan() {
    if (origin.empty() || destination.empty())
        return;
    const std::filesystem::path path = g_flightPlanFolder / gf_flightPlanFileName(objectid);
    // The file must exist before the simulator is told its path. planWritten becomes true when
    // both steps succeed, and gf_onObjectRemoved relies on it to delete the file.
    bool written = gf_writeFlightPlanFile(path, category, origin, destination);
    if (written) {
        const std::string pathText = path.string();
        std::lock_guard lock(g_simConnectMutex);
        written = g_hSimConnect && SUCCEEDED(SimConnect_AISetAircraftFlightPlan(g_hSimConnect, objectid, pathText.c_str(),
                                                               REQUEST_FLIGHT_PLAN));
    }
    planWritten = written;
    if (!written)
        gf_logAlert(fmt::format("{} creating a flight plan failed", csRegAimoText()));
}

void LiveAc::onGround() {
    landingRoll = true;
    derotating = true;
    touchdownHeading = pose.heading;
    approach = false;
    landed = true;
    setSpoilers(16383);
    const double throttle = fsltl ? -100.0 : 100.0;
    setLevers(AiLeverData{100.0, throttle, throttle});
    // Spreads the way back to the standing pitch and level wings evenly over the ticks: from
    // -0.058 to 0.012 in 350 ticks is 0.0002 a tick.
    if (derotationTicks > 0) {
        pitchRate = (staticPitch - pose.pitch) / derotationTicks;
        bankRate = (0 - pose.bank) / derotationTicks;
    } else {
        gf_logLine(fmt::format("{} ! onGround slots {:.1f}", callsign, static_cast<double>(derotationTicks)));
        pitchRate = staticPitch;
        bankRate = 0;
    }
    g_identityCheckList.push_back(hexid);
}

void gf_onObjectRemoved(uint32_t objectId) {
    if (LiveAc* ac = gf_findLiveAcByObject(objectId)) {
        // The object was removed for a new livery, so the record stays and returns to the buffer.
        // Throttle index 5 matches no valid setting and flaps index 4 differs from 0 to 3, which
        // makes the next such setting go out to the new object instead of being skipped as
        // unchanged.
        if (ac->spawnState == SpawnState::liveryrespawn) {
            ac->spawnState = SpawnState::buffer;
            ac->throttleIndex = 5;
            ac->flapsIndex = 4;
            ac->objectid = 0;
            // An aircraft whose livery was forgotten is matched and placed anew at its creation.
            if (ac->liveryTitle.empty())
                ac->setMotionState(MotionState::birth);
            return;
        }
        // Needs the object id for the file name, so it comes before the erase. A failed deletion
        // is logged and does not keep the record.
        if (ac->planWritten) {
            std::error_code error;
            const std::filesystem::path path = gf_hostPath(g_flightPlanFolder / gf_flightPlanFileName(objectId));
            std::filesystem::remove(path, error);
            if (error)
                gf_logAlert(fmt::format("{}: {}: {}", "gf_onObjectRemoved", path.string(), error.message()));
        }
        gf_releaseLiveHold(*ac);
        lf_eraseUnordered(g_liveAcs, ac);
        return;
    }
    if (StaticAc* ac = gf_findStaticAcByObject(objectId))
        lf_eraseUnordered(g_staticAcs, ac);
}

// Acts on two states: a buffered aircraft has no object and is marked for deletion, an active one
// is taken out of the simulator. In other states the message has no effect.
void gf_onAcBlocked(uint32_t hexid) {
    LiveAc* ac = gf_findLiveAc(hexid);
    if (!ac)
        return;
    if (ac->spawnState == SpawnState::buffer) {
        gf_logLine(fmt::format("{} will be removed from buffer while blocked", ac->acText()));
        ac->deleteFlag = true;
    } else if (ac->spawnState == SpawnState::active) {
        gf_logLine(fmt::format("{} removed from simulator immediately while blocked", ac->acText()));
        ac->removeAircraftFromSim();
    }
}
