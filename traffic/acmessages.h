#pragma once
// Messages from the simulator link and the Traffic Reader to the traffic manager.
#include <cstdint>
#include <mutex>
#include <vector>

struct AcMessage;  // simlink: object id, hexid, counter, code, a, b

// Posted messages (reserve 256), guarded by g_acMessageMutex; drained at the start of every tick.
extern std::mutex g_acMessageMutex;
extern std::vector<AcMessage> g_acMessages;
// Created objects counting their 200 ticks to activation (reserve 128); controller thread, handled
// only while g_acMessageMutex is held.
extern std::vector<AcMessage> g_lightsQueue;

// Appends a copy under g_acMessageMutex. Any thread.
void gf_postAcMessage(const AcMessage& message);
// Drains g_acMessages (created, removed, ground data, static CG, blocked, creation failed) and runs
// the lights queue, all under g_acMessageMutex. Controller thread, outside the tick (the tick drains
// them itself); takes g_trafficTablesMutex.
void gf_handleAcMessages();
// The same for a caller that already holds g_trafficTablesMutex (the tick).
void gf_drainAcMessages();
void handleLightsQueue();
// Code 2: the object is gone from the simulator.
void gf_onObjectRemoved(uint32_t objectId);
// Code 5: the callsign of that hexid is blocked.
void gf_onAcBlocked(uint32_t hexid);
