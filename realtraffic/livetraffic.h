#pragma once
// Live traffic records: one 48-element aircraft array of a traffic answer -> one TrafficRecord.
#include <string>

#include "core/settings.h"

// The BLOCK_CALLSIGN last announced as blocked (Traffic Reader thread).
extern SharedText g_announcedBlockedCallsign;

// Types that are not aircraft: longer than 4 characters, or balloons, gliders, parachutes,
// ground vehicles, ships and the like.
bool lf_isNonAircraftType(const std::string& type);
