#pragma once
// The RealTraffic readers without a network: every request of a reader is answered by a script
// through g_rtTransport, so the answer's bytes take the same write callback and reader step as a
// live answer. A request the script has no answer left for stops both readers and ends the
// transfer as their abort callback would, so each reader loop ends after the scripted answers.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/trafficrecords.h"

namespace qlbyfuzz {

enum class RtKind { auth, deauth, history, live, parked, metar, weather, other };

struct RtScript {
    std::map<RtKind, std::deque<std::string>> answers;
    std::vector<std::pair<RtKind, std::string>> requests;  // kind and form body of every request
    std::vector<std::vector<TrafficRecord>> batches;       // what the Traffic Reader handed over
};

inline constexpr double RT_USER_LAT = 51.3;
inline constexpr double RT_USER_LON = 6.8;
inline constexpr double RT_RANGE_NM = 40;
// The wall time of every input: the time of the real samples and of the seeds.
inline constexpr std::int64_t RT_DATA_TIME = 1724517662;

// Once: the readers' environment (user aircraft, range, a park airport at the user's position).
void rtSetUp();
// Before each input: the clock at RT_DATA_TIME, both readers reset and logged in, the script
// installed.
void rtBegin(RtScript& script);
// After each input: the script removed.
void rtEnd();

// The status a reader ended with is the stop (9999), the status of a missing or unreadable
// member (100), or a number the answer holds.
void rtCheckStatus(int status, std::string_view answer, std::string_view where);
// A form body is the expected fields in order, each name=value with the value escaped.
void rtCheckFormBody(std::string_view body, const std::vector<std::string_view>& names, std::string_view where);
// A record the Traffic Reader handed over holds only what it could read.
void rtCheckTrafficRecord(const TrafficRecord& r);
void rtCheckParkedRecord(const PtRecord& r);

}  // namespace qlbyfuzz
