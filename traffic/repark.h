#pragma once
// The re-park of the park airport's static aircraft (its second phase, gf_adjustParking, is
// declared in traffic/parkingdriver.h): what stands there is compared with what should stand
// there now. Static aircraft whose time is over, whose outbound flight shows in the live traffic
// or that a newer arrival displaces go; those that still belong there stay; new choices fill the
// budget; an aircraft about to depart is shown again under its outbound callsign; a surplus over
// the budget goes, the aircraft parked longest first. Controller thread, with g_trafficTablesMutex
// held (gf_adjustParking takes it).
#include "core/timetexts.h"

struct StaticAc;
struct StaticChoice;

// The parked traffic asked for once more and applied: the stack gets its choices; a static
// aircraft from parked traffic stays when its own choice lies on its stand (that choice is
// dropped), else it goes.
void lf_applyParkTrafficChanges();
// A schedule aircraft yields its stand to a choice of parked traffic that arrived later (unless it
// is the same aircraft); otherwise the choice is dropped. Nothing when RT_PARKTRAFFIC_ONLY was just
// switched on.
void lf_yieldToParkTraffic(bool switchedToParkTrafficOnly);
// Each active schedule aircraft: removed when its flight shows live, kept when the new search
// chose it again or its schedule still holds it, else resolved against the choice on its stand or
// a neighbour stand, or removed; the kept ones ordered youngest first and those that leave after
// this half-hour marked departing.
void lf_reviewScheduleStatics(WeekSlot slot);
// The later arrival holds the stand: the static aircraft goes when the choice came later, else it
// stays and the choice is dropped.
void lf_resolveStaticConflict(const StaticAc& ac, const StaticChoice& choice);
// Removes the surplus over the budget: new choices first, then kept static aircraft and live
// parked aircraft, those parked longest first.
void lf_trimToBudget(long long budget);
// Takes the static aircraft of g_staticRemovals out of the simulator and empties the list.
void lf_applyStaticRemovals();
