#pragma once
// The merge of received traffic (the Traffic Reader's hand-over is realtraffic/handover.h) and the
// live limit.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "records/trafficrecords.h"

// The history merge registered as g_rtMergeHistory: merges every record under
// g_trafficTablesMutex (Traffic Reader thread).
void gf_mergeHistory(std::vector<TrafficRecord>& records);
// Merges one record into the live aircraft of its hexid, or creates one (newLiveAc); a record that
// is implausible, or of a type that is not shown, is dropped. Controller thread, or the history
// merge (gf_mergeHistory) on the Traffic Reader thread; g_trafficTablesMutex held by the caller.
void mergeTrafficRecord(TrafficRecord record);
// A new live aircraft from the record, unless its category is not shown or it lies at the park
// airport's elevation.
void newLiveAc(TrafficRecord record);

// Removes active live aircraft (farthest first) until at most MAX_LIVE_SEL are active.
// Controller thread.
void gf_limitLiveCount();
// Removes the active live aircraft farthest from the user when it lies more than 0.1 nm beyond
// distanceNm; true when none does (nothing removed).
bool gf_removeFarthestLive(double distanceNm);
// Takes over the callsigns and hexids the Traffic Reader collected into g_seenCallsigns and
// g_seenHexids and stops the collecting. Controller thread.
void gf_takeSeenTrafficIds();

// The traffic seen while the static parking collected it (filled by gf_takeSeenTrafficIds).
extern std::unordered_set<std::string> g_seenCallsigns;
extern std::unordered_set<uint32_t> g_seenHexids;
