// Requests of the window to the controller and the run's shared counters.
#include "app/runflags.h"

#include "core/mainwindow.h"

// Holds the state that the window thread and the controller thread share, and lets a controller
// that ends tell the window whether another run follows.
std::atomic<bool> g_reparkRequested{false};
std::atomic<bool> g_blockRequested{false};
std::atomic<bool> g_flushStaticRequested{false};
std::atomic<bool> g_rereadRequested{false};
std::atomic<bool> g_reparkParkTrafficOnly{false};
std::atomic<bool> g_unmatchedReportDue{false};
std::atomic<std::int32_t> g_secondCount{0};
std::atomic<std::int64_t> g_lastSimTime{0};
std::atomic<bool> g_restartPending{true};
std::atomic<bool> g_controllerRunning{false};
std::atomic<std::int32_t> g_closeClicks{0};

bool gf_postRestart()
{
    g_restartPending = true;
    // Both flags change before the post: handled earlier, WM_APP+1 would still find a controller
    // running and start none.
    g_controllerRunning = false;
    return gf_uiPostMessage(g_mainWindow.hwndMain.load(), WM_APP + 1);
}

bool gf_postEnd()
{
    g_controllerRunning = false;
    return gf_uiPostMessage(g_mainWindow.hwndMain.load(), WM_APP + 2);
}
