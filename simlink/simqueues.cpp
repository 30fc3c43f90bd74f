// The outgoing queues and the frame flush that sends them.
#include "simlink/simlink.h"

#include "core/log.h"
#include "core/messageline.h"
#include "core/timetexts.h"

#include <utility>

#include <fmt/format.h>

// These three queues are filled and emptied under g_simConnectMutex. A flush that gets the lock
// empties them whether their entries were sent, failed or were dropped, so nothing in them is
// tried twice.
std::vector<ClientEvent> g_simEvents;
std::vector<CreationRequest> g_simCreations;
std::vector<std::uint32_t> g_simRemovals;
// Two buffers with swapped roles: gf_swapPositionBuffers exchanges the pointers, so a tick's
// positions change hands without copying an element, and clear() keeps the allocated capacity for
// the next tick.
std::vector<PositionWrite> g_positionBuffers[2];
std::vector<PositionWrite>* g_positionFill = &g_positionBuffers[0];
std::vector<PositionWrite>* g_positionFlush = &g_positionBuffers[1];

void queueCreation(const CreationRequest& request)
{
    std::lock_guard lock(g_simConnectMutex);
    g_simCreations.push_back(request);
}

// Runs inside the frame flush, which holds g_simConnectMutex.
void createAiInSim(const CreationRequest& request)
{
    const std::string titleText(request.title);
    const std::string& callsign = request.callsign;
    const std::uint32_t hexid = request.hexid;
    // Success here means that the request went out. The simulator reports the new object's id, or
    // an exception, in a later message.
    if (FAILED(SimConnect_AICreateNonATCAircraft(g_hSimConnect, titleText.c_str(), callsign.c_str(), request.initPos,
                                                 REQUEST_CREATE_AI))) {
        gf_logAlert(fmt::format("! Simcon call to create ac in sim failed, hexid:{}, liv: '{}', callsign: {})", hexid,
                                titleText, callsign));
        gf_simConnectRequestError();
        return;
    }
    // SimConnect reports a later exception with the packet id of the call that caused it. The id
    // must be fetched right after the create call, because another call in between would change
    // the answer.
    std::uint32_t packetId = 0;
    if (FAILED(SimConnect_GetLastSentPacketID(g_hSimConnect, &packetId))) {
        gf_logAlert("GetLastSentPacketID");
        // The request has already gone out, so it is still recorded as pending, with 0 in place of
        // the packet id.
        packetId = 0;
    }
    g_pendingCreations.push_back(PendingCreation{packetId, hexid, callsign});
}

void gf_removeAiFromSim(std::uint32_t objectId)
{
    // Ids up to and including the user's are refused. With user id 1, ids 0 and 1 are logged and
    // dropped and 2 goes through; 0 is refused whatever the user id is.
    if (objectId <= g_userObjectId.load()) {
        gf_logAlert(fmt::format("SimConnect call to remove ac with objectid {}", objectId));
        return;
    }
    if (FAILED(SimConnect_AIRemoveObject(g_hSimConnect, objectId, REQUEST_REMOVE_AI))) {
        gf_logAlert(fmt::format("{} !SimConnect call to remove AI ac from sim failed, id {}?", gf_systemClockText(),
                                objectId));
        gf_simConnectRequestError();
    }
}

void gf_queueClientEvent(const ClientEvent& event)
{
    std::lock_guard lock(g_simConnectMutex);
    g_simEvents.push_back(event);
}

// One lock covers the seven entries, so a flush cannot send half a set and no other thread's event
// can land between them.
void gf_queueLightStates(std::uint32_t objectId, const LightStates& lights)
{
    auto lt_data = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };
    std::lock_guard lock(g_simConnectMutex);
    g_simEvents.push_back(ClientEvent{objectId, EVENT_NAV_LIGHTS_SET, lt_data(lights.nav)});
    g_simEvents.push_back(ClientEvent{objectId, EVENT_BEACON_LIGHTS_SET, lt_data(lights.beacon)});
    g_simEvents.push_back(ClientEvent{objectId, EVENT_LANDING_LIGHTS_SET, lt_data(lights.landing)});
    g_simEvents.push_back(ClientEvent{objectId, EVENT_TAXI_LIGHTS_SET, lt_data(lights.taxi)});
    g_simEvents.push_back(ClientEvent{objectId, EVENT_STROBES_SET, lt_data(lights.strobes)});
    g_simEvents.push_back(ClientEvent{objectId, EVENT_LOGO_LIGHTS_SET, lt_data(lights.logo)});
    g_simEvents.push_back(ClientEvent{objectId, EVENT_CABIN_LIGHTS_SET, lt_data(lights.cabin)});
}

void gf_queueCabinLights(std::uint32_t objectId, std::int32_t value)
{
    gf_queueClientEvent(ClientEvent{objectId, EVENT_CABIN_LIGHTS_SET, static_cast<std::uint32_t>(value)});
}

void gf_queueRemoval(std::uint32_t objectId)
{
    std::lock_guard lock(g_simConnectMutex);
    g_simRemovals.push_back(objectId);
}

void gf_swapPositionBuffers()
{
    std::unique_lock lock(g_simConnectMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A slow simulator: drop this tick's positions rather than wait.
        if (g_simFrameRate.load() <= 50.0f) {
            g_positionFill->clear();
            return;
        }
        lock.lock();
    }
    // Positions the flush has not sent yet come back as the fill buffer and are cleared, so the
    // newest tick replaces them instead of queueing behind them.
    std::swap(g_positionFill, g_positionFlush);
    g_positionFill->clear();
}

void gf_clearPositionBuffers()
{
    std::lock_guard lock(g_simConnectMutex);
    g_positionBuffers[0].clear();
    g_positionBuffers[1].clear();
}

// Sends in a fixed order: positions, events, creations, removals. Each container is cleared after
// its loop, so a failed call is reported but not repeated.
void lf_flushSimQueues()
{
    std::unique_lock lock(g_simConnectMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;  // busy: everything stays queued for a later frame
    // Nothing can be sent in this state. The queues are emptied so that they don't grow, and old
    // object ids don't reach a later connection.
    if (g_simConnectError.load() || !g_hSimConnect) {
        g_positionFlush->clear();
        g_simEvents.clear();
        g_simCreations.clear();
        g_simRemovals.clear();
        return;
    }
    HANDLE h = g_hSimConnect;
    std::uint32_t userId = g_userObjectId.load();
    // The same limit as in gf_removeAiFromSim: an entry with the user's id or a lower one is
    // skipped, so this loop does not move the user aircraft.
    for (const PositionWrite& write : *g_positionFlush)
        if (write.objectId > userId)
            SimConnect_SetDataOnSimObject(h, DEFINE_AI_POSITION, write.objectId, 0, 0, sizeof(AiPositionData),
                                          &write.pos);
    g_positionFlush->clear();

    for (const ClientEvent& e : g_simEvents) {
        bool flaps = e.eventId == EVENT_FLAPS_SET;
        // A flaps event is framed by two releases of the simulator's AI control, one before it and
        // one after it. The second is left out when the transmit fails.
        if (flaps)
            SimConnect_AIReleaseControl(h, e.objectId, REQUEST_RELEASE_AI);
        if (FAILED(SimConnect_TransmitClientEvent(h, e.objectId, e.eventId, e.data, GROUP_AI_EVENTS, 0)))
            gf_showMessage(fmt::format("SimConnect TransmitClientEvent: {} fails", e.eventId), true);
        else if (flaps)
            SimConnect_AIReleaseControl(h, e.objectId, REQUEST_RELEASE_AI);
    }
    g_simEvents.clear();

    for (const CreationRequest& request : g_simCreations)
        createAiInSim(request);
    g_simCreations.clear();

    for (std::uint32_t objectId : g_simRemovals)
        gf_removeAiFromSim(objectId);
    g_simRemovals.clear();
}
