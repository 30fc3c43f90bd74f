#pragma once
// The traffic manager's 10 ms step and its start, reset and ready switch.

// One tick: simulator messages, the user's stand, live aircraft updates and the position
// hand-over, paced removals and creations, at most two merges, one spawn, the periodic requests.
// Controller thread, while the flight runs.
void lf_handleAddingStack();
// Updates every live aircraft, compacts the table, hands this tick's positions to the simulator link.
void lf_updateAllLiveAc();
// One removal every 10 ticks, one creation every 50 (live before static).
void lf_paceSimRequests();

// Once per process, before the readers start: reserves the tables and registers the history merge
// (g_rtMergeHistory).
void gf_initTrafficManager();
// Before a restart: empties the run's tables and state (the tick counter keeps counting).
void gf_resetTrafficManager();
// Sets g_managerReady under g_trafficMutex.
void gf_setManagerReady(bool ready);
