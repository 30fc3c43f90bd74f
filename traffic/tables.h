#pragma once
// The traffic manager's tables and shared state. Controller thread unless a line says otherwise.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/timetexts.h"
#include "realtraffic/handover.h"  // g_trafficHandover and g_tickCount, shared with the Traffic Reader
#include "records/simtypes.h"
#include "records/stand.h"
#include "records/trafficrecords.h"
#include "traffic/liveac.h"

extern std::vector<LiveAc> g_liveAcs;        // reserve 512
extern std::vector<StaticAc> g_staticAcs;    // reserve 256
extern std::vector<Stand> g_stands;          // the park airport's stands, file order; reserve 512
extern std::vector<uint32_t> g_spawnList;    // hexids waiting for their creation request; reserve 64
extern std::deque<uint32_t> g_removeQueue;   // object ids to remove, one every 10 ticks
extern std::deque<CreationRequest> g_liveCreationQueue;
extern std::deque<CreationRequest> g_staticCreationQueue;
extern std::vector<std::string> g_ghostCallsigns;     // callsign + "_" of removed ghosts; reserve 64
extern std::vector<uint32_t> g_identityCheckList;     // hexids for the static duplicate check (one per second)
extern std::vector<std::pair<uint32_t, int32_t>> g_learnedAircraft;  // hexid, half-hour of its learned stand visit

// Held by the tick for its whole run, by the message drain outside the tick and by the direct
// (history) merges on the Traffic Reader thread, so that no merge ever runs while the tick runs.
// Other threads that must touch the tables (option commands of the window) take it too. Outermost
// lock of the traffic manager: before g_acMessageMutex and g_trafficMutex.
extern std::mutex g_trafficTablesMutex;

// Some live aircraft flares (LiveAc::flaring): the aircraft around the user are asked for every 20
// ticks instead of 100. Taken from the aircraft themselves, so that every way out of a flare
// (touchdown, go-around, climb-out, removal, respawn) ends it.
bool gf_flareInProgress();
// Weekday and half-hour of now (UTC plus the time shift), refreshed by the controller every second.
extern std::atomic<WeekSlot> g_dayHalfHourNow;

// The stand name of a stand number for log lines: "sid==0?" for 0, "sid==?" when not in the table.
std::string gf_standText(int32_t standNumber);
// The stand with that number, or nullptr.
Stand* gf_standByNumber(int32_t standNumber);

// Lookups in the tables (nullptr when none).
LiveAc* gf_findLiveAc(uint32_t hexid);
LiveAc* gf_findLiveAcByObject(uint32_t objectId);
StaticAc* gf_findStaticAc(uint32_t hexid);
StaticAc* gf_findStaticAcByObject(uint32_t objectId);

// Removes every queued creation request with that callsign (an empty one matches nothing); true
// when one was removed. The others keep their order.
bool removeQueuedCreation(std::deque<CreationRequest>& queue, const std::string& callsign);
// Takes a live or static aircraft out of the simulator: an active one is removed, a creation still
// in its queue is withdrawn (withdrawnFlag, for the caller to erase), one being created is cancelled.
template <class Ac>
void gf_withdrawOrRemove(Ac& ac, std::deque<CreationRequest>& queue) {
    if (ac.spawnState == SpawnState::active) {
        ac.removeAircraftFromSim();
    } else if (ac.spawnState == SpawnState::adding2sim && !ac.cancelFlag) {
        if (removeQueuedCreation(queue, ac.callsign))
            ac.withdrawnFlag = true;
        else
            ac.cancelFlag = true;
    }
}

// Stores (hexid, half-hour) in g_learnedAircraft, updating an existing entry of the hexid.
void gf_noteLearnedAircraft(uint32_t hexid, int32_t halfHour);

// Clears the live hold of the record's stand unless another live aircraft (not about to be erased)
// still holds it; called whenever a live record is erased.
void gf_releaseLiveHold(const AcRecord& record);
