/*
 * Keeps the shared record that a run must end, together with the reason, the restart countdown and
 * the cause text. Requests from different threads change these under one mutex, so they stay
 * consistent with each other, while the flags and numbers are atomics that can be read without it.
 * The first request normally fixes the outcome, and later ones leave it alone until
 * gf_resetStopState clears the record for the next run.
 */
#include "core/stopstate.h"

#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/timetexts.h"

#include <mutex>

#include <fmt/format.h>

std::atomic<bool> g_stopRequested{false};
std::atomic<bool> g_closeRequested{false};
std::atomic<ExitReason> g_exitReason{ExitReason::NotYetSet};
std::atomic<std::int32_t> g_restartCountdown{0};
std::atomic<bool> g_restarting{false};

namespace {
std::mutex& lf_stopMutex()
{
    static std::mutex m;
    return m;
}
std::string g_exitCause;  // under lf_stopMutex
}  // namespace

std::string_view gf_exitReasonText(ExitReason reason)
{
    switch (reason) {
    case ExitReason::NotYetSet: return "NOT YET SET";
    case ExitReason::SimWasClosed: return "SIM WAS CLOSED";
    case ExitReason::NewFlight: return "NEW FLIGHT";
    case ExitReason::NewSettings: return "NEW SETTINGS";
    case ExitReason::UserClosedSim: return "USER CLOSED SIM";
    case ExitReason::SimConnectError: return "SIMCONNECT ERROR";
    case ExitReason::ReaderError: return "READER ERROR";
    case ExitReason::SystemError: return "SYSTEM ERROR";
    }
    // Reached only by a number cast to ExitReason that matches no enumerator.
    return "UNKNOWN";
}

bool gf_requestStop(ExitReason reason, std::int32_t countdownSeconds, std::string_view cause)
{
    std::lock_guard lock(lf_stopMutex());
    if (g_stopRequested.load())
        return false;
    g_exitReason.store(reason);
    g_restartCountdown.store(countdownSeconds);
    g_exitCause.assign(cause);
    // Stored last on purpose: a thread that reads true here then also reads the reason and
    // countdown stored above.
    g_stopRequested.store(true);
    return true;
}

std::string gf_exitCause()
{
    std::lock_guard lock(lf_stopMutex());
    return g_exitCause;
}

void gf_requestClose()
{
    std::lock_guard lock(lf_stopMutex());
    g_closeRequested.store(true);
    // After a stop for NEW SETTINGS, closing the window keeps that reason and only adds the close
    // flag.
    if (g_exitReason.load() == ExitReason::NotYetSet)
        g_exitReason.store(ExitReason::UserClosedSim);
    g_stopRequested.store(true);
}

void gf_resetStopState()
{
    std::lock_guard lock(lf_stopMutex());
    g_closeRequested.store(false);
    g_stopRequested.store(false);
    g_exitReason.store(ExitReason::NotYetSet);
    g_restartCountdown.store(0);
    g_exitCause.clear();
}

void gf_threadFailed(std::string_view threadName, bool restart, std::string_view detail)
{
    const std::string text = fmt::format("The {} has stopped with an error", threadName);
    // Shown even when a stop is already requested; the request below then changes nothing.
    gf_showMessage(text, true);
    const std::string cause = detail.empty() ? text : fmt::format("{}: {}", text, detail);
    if (restart)
        gf_requestStop(ExitReason::ReaderError, 15, cause);
    else
        gf_requestStop(ExitReason::SystemError, 0, cause);
}

void gf_simDisconnected()
{
    {
        // A request that failed because the simulator was closing asked for SIMCONNECT ERROR first;
        // the simulator's end is the cause, and it ends the program instead of restarting it.
        std::lock_guard lock(lf_stopMutex());
        if (g_stopRequested.load() && g_exitReason.load() != ExitReason::SimConnectError)
            return;
        g_exitReason.store(ExitReason::SimWasClosed);
        g_restartCountdown.store(0);
        g_exitCause.clear();
        g_stopRequested.store(true);
    }
    // Runs after the block has released the stop mutex, so logging never holds up another thread's
    // request.
    gf_logLine(fmt::format("{} Flight Simulator no longer connected, {} will stop ...", gf_systemClockText(), g_shortTitle));
}
