#pragma once
// The traffic manager's handling of the messages posted to it (records/acmessages.h).
#include <cstdint>
#include <vector>

#include "records/acmessages.h"

// Created objects counting their 200 ticks to activation (reserve 128); controller thread, handled
// only while g_acMessageMutex is held.
extern std::vector<AcMessage> g_lightsQueue;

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
