#pragma once
// The static parking driver at the park airport: its call every 16 s, the second phase of a
// re-park, giving static parking up, and the parking controls while it is busy. Controller thread,
// with g_trafficTablesMutex held by the caller.

// The driver; first is true for its first call of a run (the main loop's start).
void gf_handleStaticParking(bool first);
// The second phase of a re-park; called only while a park airport with stands is set.
void gf_adjustParking(bool parkTrafficOnly);
// Gives static parking up: the static aircraft and the stands of live aircraft on the ground go,
// the park airport is released.
void gf_clearStaticParking();
// Static parking is busy: g_staticParkingBusy set, the parking controls disabled.
void gf_disableParkingControls();
// The parking is done: g_staticParkingBusy cleared, the parking controls enabled again.
void gf_enableParkingControls();
// "Flush static" is enabled exactly while there are static aircraft to remove (none already on
// its way out) and static parking is not busy; then the button and the tables agree.
void gf_showFlushStatic();
// Enables or disables the parking controls by RT_PARKTRAFFIC_ONLY (an option command of the
// window, and the end of static parking).
void gf_applyParkTrafficOnly();
