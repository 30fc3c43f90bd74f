#pragma once
// The controller thread: one per traffic run, started by the window on WM_APP+1 and detached.
// It runs the start-up checks, the start-up of the run, the scans, the service with its main loop,
// and ends every run with lf_closingDown (restart or end of the program).
#include <atomic>
#include <chrono>
#include <cstdint>

// Thread body; catches every exception and ends the run with lf_closingDown.
void gf_controllerThread();

// The aircraft database has been read (once per process, kept over restarts).
extern std::atomic<bool> g_dbaseLoaded;

// The start-up of one run: settings, work folders, key, data files, controls, time shift,
// databases and the simulator's installation. Throws UserErrorException or file-system errors.
void lf_startUp();
// Creates the working folders and removes the leftover AIG-regcodes0/00.xml; throws
// std::filesystem::filesystem_error.
void lf_createWorkFolders();
// g_stockAirportsPath = SIM_INSTALL_PATH\Scenery; a missing folder is only reported.
void lf_checkStockScenery();
// Finds the Prepar3D installation in the registry when no install path is known; throws
// UserErrorException 151 (none found) or 153 (v5 and v6 both registered).
void lf_detectSimulator();
// Brings the option controls into their state for a run.
void lf_enableControlsAfterStartUp();

// The pause before the RealTraffic API may be visited again, for the time now and the time of the
// last visit (seconds since 1970): 2 - (now - last) seconds, never below 0 or above 2 s.
std::chrono::seconds lf_rtApiHold(std::int64_t nowSeconds, std::int64_t lastVisitSeconds);

// The controller's waits: true once a stop or close is requested.
bool lf_stopSeen();
// Sleeps on the program clock after running the window's queued controller tasks.
void lf_controllerSleep(std::chrono::milliseconds duration);
// Sleeps until the deadline in slices of at most 100 ms; ends early (false) on a stop or close.
bool lf_interruptibleSleep(std::chrono::milliseconds duration);
