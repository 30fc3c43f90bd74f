#pragma once
// Hand-over of received traffic to the traffic manager, the merge of one record and the live limit.
#include <cstdint>
#include <string>
#include <unordered_set>

#include "records/trafficrecords.h"

// Takes the batch in g_trafficReader.records and always leaves that list empty. Stamps each record's
// play-out tick from the batch median; delay 30 (a live poll) hands the whole batch to the tick when
// the manager is ready and the previous batch is merged (else drops it); any other delay (0, 6, 12,
// 18, 24: history buffers) merges at once on the calling thread, which must not run while the tick
// runs. Called on the Traffic Reader thread.
void gf_mergeTraffic(int delaySeconds);
// Merges one record into the live aircraft of its hexid, or creates one (newLiveAc); a record that
// is implausible, or of a type that is not shown, is dropped. Controller thread, or the history
// merge of gf_mergeTraffic; g_trafficTablesMutex held by the caller.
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
