#pragma once
// Requests from the window to the controller thread and the run's shared counters. All atomic:
// the window thread sets a request, the controller takes it at its next duty.
#include <atomic>
#include <cstdint>

// g_parkingOptionsChanged, g_learnedParamsChanged and g_manualRange live in core (the airport file
// reader sets them too), and g_maxLive (the static parking restores MAX_LIVE_SEL from it).
#include "core/range.h"
#include "core/settingchanges.h"
#include "core/settings.h"

extern std::atomic<bool> g_reparkRequested;        // a re-park is asked for (taken every 15 s)
extern std::atomic<bool> g_blockRequested;         // BLOCK_CALLSIGN changed: remove its aircraft
extern std::atomic<bool> g_flushStaticRequested;   // "Flush static": remove all static aircraft
extern std::atomic<bool> g_rereadRequested;        // "Re-read": read the park airports again
extern std::atomic<bool> g_reparkParkTrafficOnly;  // the new value of RT_PARKTRAFFIC_ONLY for the re-park
extern std::atomic<std::int32_t> g_secondCount;  // seconds of the main loop's counter
extern std::atomic<std::int64_t> g_lastSimTime;  // simulator UTC seconds of the last time-shift check
// The unmatched list was reported (every 1200 s): the next 30-second duty empties it, so that the
// aircraft in it are matched again.
extern std::atomic<bool> g_unmatchedReportDue;

// One controller thread per run. WM_APP+1 starts a controller only while a restart is pending
// and no controller runs; the first run is pending from the start.
extern std::atomic<bool> g_restartPending;
extern std::atomic<bool> g_controllerRunning;
// Clicks of the close box (WM_CLOSE) since the program started; never reset, so a click made
// while the run's flags are being reset can still be seen.
extern std::atomic<std::int32_t> g_closeClicks;

// The controller's last act: marks a restart pending, the controller as ended, and posts
// WM_APP+1 (gf_postRestart) or WM_APP+2 (gf_postEnd) to the main window. False without window.
bool gf_postRestart();
bool gf_postEnd();
