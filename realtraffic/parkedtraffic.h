#pragma once
// Parked traffic around the park airport: the request the static parking makes and the records
// of the answer.
#include <atomic>
#include <map>
#include <string>

// How long gf_requestParkedTraffic waits for the answer, milliseconds (10 s; tests shorten it).
extern std::atomic<long> g_rtParkedTimeoutMs;

// Asks the Traffic Reader for the aircraft parked within 3 nm of the park airport and waits up to
// g_rtParkedTimeoutMs. True when g_trafficReader.ptRecords holds the answer: each record's slot replaced by its
// age in half hours, records older than MAX_FIT dropped (unless RT_PARKTRAFFIC_ONLY), youngest
// first, without two records on one stand or with one callsign. False on a time-out, no login,
// a failed request, 401 and other statuses; std::runtime_error for 400 ("RT API parameter
// fault") and 403 ("No data for this license type"). Controller thread.
bool gf_requestParkedTraffic();

// Removes the records older than MAX_FIT half hours, keeping the order of the others.
void lf_dropOldPtRecords();

// Type designators replaced when read: A380 -> A388, B767 -> B763, B747 -> B744, B757 -> B752.
extern const std::map<std::string, std::string> g_parkedTypeAliases;
