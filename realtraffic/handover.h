#pragma once
// Hand-over of the Traffic Reader's batches to the traffic manager. A live batch waits in
// g_trafficHandover for the manager's tick, which merges two records a tick; a history batch is
// merged at once, on the reader's thread, by the merge the traffic manager registers.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "records/trafficrecords.h"

// g_trafficMutex guards g_trafficHandover and g_managerReady (set by the manager).
extern std::mutex g_trafficMutex;
extern std::vector<TrafficRecord> g_trafficHandover;
extern bool g_managerReady;

// The traffic manager's tick counter (one tick = 10 ms), which times the play-out of the records;
// written by the controller, read by the Traffic Reader.
extern std::atomic<int32_t> g_tickCount;

// Merges a history batch into the traffic tables, on the calling thread, never while the tick
// runs; the records may be moved from. Registered once by the traffic manager before the readers
// start (gf_initTrafficManager); while none is registered a history batch is dropped.
using RtMergeHistory = void (*)(std::vector<TrafficRecord>& records);
extern RtMergeHistory g_rtMergeHistory;

// Takes the batch in g_trafficReader.records and always leaves that list empty. Stamps each record's
// play-out tick from the batch median; delay 30 (a live poll) hands the whole batch to the tick when
// the manager is ready and the previous batch is merged (else drops it); any other delay (0, 6, 12,
// 18, 24: history buffers) merges at once through g_rtMergeHistory. Called on the Traffic Reader
// thread.
void gf_mergeTraffic(int delaySeconds);
