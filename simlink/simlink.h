#pragma once
// The simulator link: the SimConnect connection on the "SimClient" thread, its registrations,
// the dispatch of received messages, and the outgoing queues sent once per simulator frame.
//
// Locks: g_simConnectMutex guards the outgoing queues, the exchange of the position buffers,
// g_userAcData, g_userHalfSpan and every call on g_hSimConnect made by a thread other than
// "SimClient". Callers check g_hSimConnect under the mutex and skip a null handle. Lock order:
// g_acMessageMutex, then g_simConnectMutex, then the message-line mutex, then the log mutex.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/geodesy.h"
#include "core/settings.h"
#include "records/simtypes.h"
#include "simlink/userstand.h"

// ---- connection (SimClient thread) ----
extern HANDLE g_hSimConnect;         // null until an open succeeds and after the connection closed
extern std::mutex g_simConnectMutex;
extern std::atomic<int> g_simVersionWanted;          // 5 or 6
extern std::atomic<bool> g_simNotYetConnected;       // no open succeeded yet in this run
extern std::atomic<bool> g_simConnectError;          // a call to the simulator failed in this run
extern std::atomic<bool> g_flightRunning;            // from the "Sim" system event

// Service start, controller thread, before the SimClient thread starts: the wanted major version;
// room for 512 entries in each position buffer and 256 in the other queues; clears g_simConnectError.
void gf_initSimLink(int version);
// The body of the "SimClient" thread: connects (retrying every 100 ms), registers, dispatches
// every 1 ms until its stop is requested, then closes the connection.
void lf_simClientThread(std::stop_token stop);
// SimClient thread, after each open: subscriptions, data definitions, event mappings, group.
void lf_defineSimData();

// ---- requests (any thread; they take g_simConnectMutex themselves) ----
// Sends request 109 unless g_simConnectError is set; returns the last user data received.
UserAcData gf_requestUserAcData();
// Requests the user aircraft's title (106) and ATC model (107) once.
void gf_requestUserAcTitleModel();
// The common reaction to a failed call: message, g_simConnectError, stop with SIMCONNECT ERROR
// (countdown 9) unless a stop is already requested.
void gf_simConnectRequestError();
// SimClient thread: releases one of our new objects from the simulator's AI and queues its freezes.
void gf_takeOverAiObject(std::uint32_t objectId);

// ---- state of the user aircraft and the flight (written on the SimClient thread) ----
extern UserAcData g_userAcData;                  // under g_simConnectMutex; zero until the first answer
extern std::atomic<std::uint32_t> g_userObjectId;  // 2 until the first user data
extern Lalo g_lastUserPosition;                  // SimClient thread only
// The stand under the user aircraft: the traffic manager names it from the position of each
// user-data answer (g_userDataReceived) on the controller thread; read on any thread.
extern SharedText g_lastUserStandName;
// Raised by every user-data answer; the traffic manager takes it (gf_followUserStand).
extern std::atomic<bool> g_userDataReceived;
// Raised when the user's reserved stand is to be checked: a flight loaded, a new flight file, the
// end of the connection. The traffic manager takes it and runs gf_updateUserStand.
extern std::atomic<bool> g_userStandCheckDue;
extern std::atomic<bool> g_userOnGround;
extern std::atomic<bool> g_userOnGroundKnown;
extern std::atomic<bool> g_simSecondTick;        // raised once per simulator second
extern std::atomic<std::int64_t> g_simUtcSeconds;
extern std::atomic<float> g_simFrameRate;
extern std::string g_userAcTitle;                // at most 48 characters; SimClient thread only
extern std::optional<double> g_userHalfSpan;     // nm; under g_simConnectMutex

// The controller's copy of the user aircraft's data, refreshed every 100 ticks by the traffic
// manager's tick and filled by the controller while it waits for the simulator. Controller thread
// only; it is written solely through gf_setUserAcSnapshot, and other threads read
// gf_userAcSnapshotCopy.
extern UserAcData g_userAcSnapshot;
void gf_setUserAcSnapshot(const UserAcData& data);
UserAcData gf_userAcSnapshotCopy();

// A copy of the user aircraft's half span, taken under g_simConnectMutex.
std::optional<double> gf_userHalfSpanCopy();
// True when |lat| or |lon| exceeds 0.0001 degrees.
bool gf_positionKnown(double latitude, double longitude);

// Records of our own creations (SimClient thread only).
extern std::vector<std::uint32_t> g_justAddedIds;
extern std::vector<PendingCreation> g_pendingCreations;

// The procedure given to SimConnect_CallDispatch.
void lf_simDispatch(SimRecv* message, std::uint32_t size, void* context);

// ---- outgoing queues (appends under g_simConnectMutex) ----
extern std::vector<ClientEvent> g_simEvents;
extern std::vector<CreationRequest> g_simCreations;
extern std::vector<std::uint32_t> g_simRemovals;
extern std::vector<PositionWrite> g_positionBuffers[2];
extern std::vector<PositionWrite>* g_positionFill;   // filled by the traffic manager during a tick
extern std::vector<PositionWrite>* g_positionFlush;  // sent at the next frame

// Appends a copy of the request to g_simCreations.
void queueCreation(const CreationRequest& request);
// SimClient thread, inside the frame flush: sends the creation and records it as pending.
void createAiInSim(const CreationRequest& request);
void gf_queueClientEvent(const ClientEvent& event);
// Seven events in the order nav, beacon, landing, taxi, strobes, logo, cabin, under one hold.
void gf_queueLightStates(std::uint32_t objectId, const LightStates& lights);
void gf_queueCabinLights(std::uint32_t objectId, std::int32_t value);
// Appends one object id to g_simRemovals.
void gf_queueRemoval(std::uint32_t objectId);
// End of a traffic-manager tick, controller thread: exchanges the fill and flush buffers when
// the mutex is free; when it is busy, drops this tick's positions at 50 frames per second or
// less, else waits for it and exchanges.
void gf_swapPositionBuffers();
// Empties both position buffers under the mutex (the flight stopped running).
void gf_clearPositionBuffers();

// SimClient thread: the frame flush (positions, events, creations, removals).
void lf_flushSimQueues();
// SimClient thread: sends one removal; ids not above the user's are refused with a log line.
void gf_removeAiFromSim(std::uint32_t objectId);

// The reset before a restart, after the SimClient thread has ended: version from P3D_VERSION,
// handle, flags, user state, pending creations and queues back to their state at program start.
void gf_resetSimLink();
