#pragma once
// The service start of a run (controller thread): the simulator link, the wait for the flight and
// the user aircraft, the RealTraffic login and readers, the first weather and traffic, and then the
// main loop.
#include <thread>

// The "SimClient" thread of the run; asked to stop and joined by the closing down.
extern std::jthread g_simClientThread;

// Returns when the run must end (after the main loop, or on a stop while waiting).
void lf_runService();
// True once the flight runs and the user aircraft's position and on-ground state are known;
// false when a stop or close was requested meanwhile.
bool lf_waitForSimulator();
// Up to 15 s for the Traffic Reader's first data; logs "No traffic in this region?" without.
void lf_waitForFirstTraffic();
// Up to 10 s for the Traffic Reader to receive; READER ERROR (restart after 15 s) without.
void lf_waitForReceiving();
// The time-shift boxes and the two time check boxes follow the RealTraffic account type.
void gf_enableTimeShiftControls(bool professional);
