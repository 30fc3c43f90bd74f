// The controller thread of a run. This body only waits for the end of the run and closes it
// (the start-up checks, the service and the main loop join it with the controller's own issue).
#include "app/controller.h"

#include "app/controllertasks.h"
#include "app/exit.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/stopstate.h"

#include <chrono>

#include <fmt/format.h>

void gf_controllerThread()
{
    try {
        while (!g_stopRequested.load() && !g_closeRequested.load()) {
            gf_runControllerTasks();
            gf_sleepFor(std::chrono::milliseconds(100));
        }
        gf_runControllerTasks();
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("gf_controllerThread: {}", e.what()));
    }
    lf_closingDown();
}
