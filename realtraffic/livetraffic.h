#pragma once
// Live traffic records: one 48-element aircraft array of a traffic answer -> one TrafficRecord.
#include <string>

#include "core/settings.h"
#include "records/trafficrecords.h"

class DbaseRecord;

// The BLOCK_CALLSIGN last announced as blocked (Traffic Reader thread).
extern SharedText g_announcedBlockedCallsign;

// Types that are not aircraft: longer than 4 characters, or balloons, gliders, parachutes,
// ground vehicles, ships and the like.
bool lf_isNonAircraftType(const std::string& type);
// Kind-of-aircraft filter of live traffic: false for an empty type, for the emitter categories
// B1, B2, B4, C1, C2 and for non-aircraft types (balloons, gliders, vehicles ...).
bool isAircraft(const AcData& ac, const std::string& category);
// Copies airline and type from a database record.
void setAirlineType(AcData& ac, const DbaseRecord& record);
