// The end of a run. This body decides only between a restart and the end of the program (the
// countdowns, the sign-off and the reset join it with the controller's own issue).
#include "app/exit.h"

#include "app/messageline.h"
#include "app/runflags.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/stopstate.h"
#include "core/timetexts.h"

#include <chrono>

#include <fmt/format.h>

void lf_closingDown()
{
    try {
        ExitReason reason = g_exitReason.load();
        gf_logLine(fmt::format("Exiting: {}", gf_exitReasonText(reason)));
        if (reason == ExitReason::SystemError) {
            while (!g_closeRequested.load() && g_exitReason.load() == ExitReason::SystemError)
                gf_sleepFor(std::chrono::milliseconds(500));
            reason = g_exitReason.load();
        }
        bool restart = (reason == ExitReason::NewSettings || reason == ExitReason::SimConnectError ||
                        reason == ExitReason::ReaderError) &&
                       !g_closeRequested.load();
        g_restarting = restart;
        if (restart) {
            gf_clearErrorLine();
            gf_showMessage("Prepare for a restart ...", true);
            gf_resetStopState();
            gf_postRestart();
        } else {
            gf_postEnd();
        }
    } catch (const std::exception& e) {
        gf_showMessage(fmt::format("{} exception {}", "lf_closingDown", e.what()), true);
        gf_postEnd();
    }
}

void gf_threadFailed(std::string_view threadName, bool restart)
{
    gf_showMessage(fmt::format("The {} has stopped with an error", threadName), true);
    if (restart)
        gf_requestStop(ExitReason::ReaderError, 15);
    else
        gf_requestStop(ExitReason::SystemError, 0);
}

void gf_simDisconnected()
{
    if (g_stopRequested.load())
        return;
    gf_logLine(fmt::format("{} Flight Simulator no longer connected, {} will stop ...", gf_systemClockText(), "QLBY_P3D"));
    gf_requestStop(ExitReason::SimWasClosed, 0);
}
