#pragma once
// The two callsigns that a stand's schedule couples with a live aircraft's callsign (arrival and
// departure callsign of one visit). Controller thread, with g_trafficTablesMutex held.
#include "core/timetexts.h"

struct LiveAc;

void lf_searchForCoupledCsAroundThisTime(WeekSlot slot, LiveAc& ac);
