/*
 * Holds the tables the traffic code shares and the linear searches over them. Records refer to
 * each other by value: aircraft to stands by stand number, queued requests to aircraft by
 * callsign. The lookups return pointers into vectors, which become invalid when the vector grows
 * or loses elements. No function here takes g_trafficTablesMutex, so the caller must already hold
 * it.
 */
#include "traffic/tables.h"

#include <algorithm>

std::vector<LiveAc> g_liveAcs;
std::vector<StaticAc> g_staticAcs;
std::vector<Stand> g_stands;
std::vector<uint32_t> g_spawnList;
std::deque<uint32_t> g_removeQueue;
std::deque<CreationRequest> g_liveCreationQueue;
std::deque<CreationRequest> g_staticCreationQueue;
std::vector<std::string> g_ghostCallsigns;
std::vector<uint32_t> g_identityCheckList;
std::vector<std::pair<uint32_t, int32_t>> g_learnedAircraft;

std::mutex g_trafficTablesMutex;
std::atomic<WeekSlot> g_dayHalfHourNow{0};

bool gf_flareInProgress() {
    return std::any_of(g_liveAcs.begin(), g_liveAcs.end(), [](const LiveAc& ac) { return ac.flaring(); });
}

Stand* gf_standByNumber(int32_t standNumber) {
    for (Stand& stand : g_stands)
        if (stand.number == standNumber)
            return &stand;
    return nullptr;
}

std::string gf_standText(int32_t standNumber) {
    if (standNumber == 0)
        return "sid==0?";
    const Stand* stand = gf_standByNumber(standNumber);
    return stand ? stand->name : "sid==?";
}

LiveAc* gf_findLiveAc(uint32_t hexid) {
    for (LiveAc& ac : g_liveAcs)
        if (ac.hexid == hexid)
            return &ac;
    return nullptr;
}

LiveAc* gf_findLiveAcByObject(uint32_t objectId) {
    // Object id 0 stands for none; without this test it would find the first aircraft that has no
    // object yet.
    if (objectId == 0)
        return nullptr;
    for (LiveAc& ac : g_liveAcs)
        if (ac.objectid == objectId)
            return &ac;
    return nullptr;
}

StaticAc* gf_findStaticAc(uint32_t hexid) {
    for (StaticAc& ac : g_staticAcs)
        if (ac.hexid == hexid)
            return &ac;
    return nullptr;
}

StaticAc* gf_findStaticAcByObject(uint32_t objectId) {
    if (objectId == 0)
        return nullptr;
    for (StaticAc& ac : g_staticAcs)
        if (ac.objectid == objectId)
            return &ac;
    return nullptr;
}

bool removeQueuedCreation(std::deque<CreationRequest>& queue, const std::string& callsign) {
    if (callsign.empty())
        return false;
    // Moves the requests to keep forward in their order; the erase below then cuts off the rest.
    const auto kept = std::remove_if(queue.begin(), queue.end(),
                                     [&](const CreationRequest& request) { return request.callsign == callsign; });
    const bool removed = kept != queue.end();
    queue.erase(kept, queue.end());
    return removed;
}

void gf_releaseLiveHold(const AcRecord& record) {
    if (record.standId == 0)
        return;
    Stand* stand = gf_standByNumber(record.standId);
    if (!stand || !stand->liveReserved)
        return;
    for (const LiveAc& other : g_liveAcs) {
        // The record itself is skipped, as it may still be in the table. Aircraft that are about
        // to go do not count as holders either, or the stand would stay reserved after them.
        if (&other == &record || other.standId != record.standId || other.deleteFlag || other.withdrawnFlag ||
            other.spawnState == SpawnState::removingfromsim)
            continue;
        return;  // another live aircraft still holds it
    }
    stand->liveReserved = false;
}

void gf_noteLearnedAircraft(uint32_t hexid, int32_t halfHour) {
    // Keeps one entry per hexid, so the list grows with the number of different aircraft, not with
    // their visits.
    for (auto& entry : g_learnedAircraft)
        if (entry.first == hexid) {
            entry.second = halfHour;
            return;
        }
    g_learnedAircraft.emplace_back(hexid, halfHour);
}

