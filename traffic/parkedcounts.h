#pragma once
// The counts of parked aircraft and their average parked time for the window's statistics band.
// Controller thread, with g_trafficTablesMutex held by the caller.
#include <cstdint>

#include "core/timetexts.h"

// Live aircraft "parked" and "active"; with withHours their average parked hours go to the window.
std::int32_t gf_countLiveParked(bool withHours);
// Static aircraft active or being removed; with withAverage (and WEEK off) their average parked
// hours go to the window.
std::int32_t gf_countStaticParked(bool withAverage);
// Half-hours from `since` to `now`, across the end of the week (modulo 336).
std::int32_t gf_halfHoursParked(WeekSlot since, WeekSlot now);
