#pragma once
// The static parking driver at the park airport: its call every 16 s, giving static parking up,
// and the parking controls while it is busy. Controller thread.
//
// gf_handleStaticParking and gf_adjustParking take g_trafficTablesMutex themselves (the caller
// holds no lock) and let it go while they wait for the service's parked traffic; the other
// operations run with it held by the caller.
#include <string>

// Read the park airport's file and calculate at the next call of the driver.
extern bool g_parkRecalcPending;

// The driver; first is true for its first call of a run (the main loop's start). It takes the
// first park airport in sight (in the air) or the airport it stands at with a parking file (on the
// ground) as the park airport, reads that file into the stand table and calculates the static
// aircraft, and gives the airport up when it is out of sight or another park airport in sight is
// nearer; it keeps the park airport list sorted by distance and enables the parking controls when
// the placement has finished.
void gf_handleStaticParking(bool first);
// The second phase of a re-park (traffic/repark.cpp); called only while a park airport with
// stands is set.
void gf_adjustParking(bool parkTrafficOnly);
// Gives static parking up: the static aircraft and the live aircraft on the ground with a stand
// go, the park airport is released (its learned file saved), MAX_LIVE_SEL returns to g_maxLive.
void gf_clearStaticParking();
// Releases the park airport: saves the learned file when something was learned or a learned
// setting changed, forgets the loaded file, the stand table, the stack and the user's stand.
void lf_closeParkAirport();
// Reads the park airport's parking file into the stand table; empty on success, else the error
// text. Applies the reader's follow-up (the file counts as loaded, the Traffic Reader's park
// elevation, a learned AUTO_RANGE), the soft learning permission, the user's stand in the park
// airport list and the reserved stand.
std::string lf_readParkedFile();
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
