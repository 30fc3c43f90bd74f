#pragma once
// Why a run ends, and the stop state shared by every thread. The first stop request wins.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

enum class ExitReason : std::int32_t {
    NotYetSet = 0,
    SimWasClosed = 1,
    NewFlight = 2,
    NewSettings = 3,
    UserClosedSim = 4,
    SimConnectError = 5,
    ReaderError = 6,
    SystemError = 7,
};

// "NOT YET SET", "SIM WAS CLOSED", "NEW FLIGHT", "NEW SETTINGS", "USER CLOSED SIM",
// "SIMCONNECT ERROR", "READER ERROR", "SYSTEM ERROR"; "UNKNOWN" for any other value.
std::string_view gf_exitReasonText(ExitReason reason);

extern std::atomic<bool> g_stopRequested;    // the current run must end
extern std::atomic<bool> g_closeRequested;   // the user closed the window (or a stop at start-up)
extern std::atomic<ExitReason> g_exitReason;
extern std::atomic<std::int32_t> g_restartCountdown;  // seconds before a restart
extern std::atomic<bool> g_restarting;       // the run being closed will be restarted

// When no stop is requested yet: sets the reason, the countdown and the cause, then
// g_stopRequested, and answers true. Otherwise changes nothing and answers false. Whoever sees
// g_stopRequested set by this call also sees its reason and countdown. The cause is the error
// that ends the run, in words for the user (empty when no error ends it); a restart keeps it on
// the error line.
bool gf_requestStop(ExitReason reason, std::int32_t countdownSeconds, std::string_view cause = {});
// The cause of the stop request that won; empty when none was given.
std::string gf_exitCause();
// The close box: sets g_closeRequested and g_stopRequested; the reason becomes USER CLOSED SIM
// only while it is still NOT YET SET (countdown unchanged).
void gf_requestClose();
// Back to the state at program start (flags cleared, reason NOT YET SET, countdown 0);
// g_restarting is kept. For the reset before a restart, and for tests.
void gf_resetStopState();

// A reader thread's loop ended with an error: "The {} has stopped with an error" (logged), then,
// unless a stop is requested already, the stop with READER ERROR (restart) or SYSTEM ERROR; the
// cause is that text, followed by ": " and the detail when one is given.
void gf_threadFailed(std::string_view threadName, bool restart, std::string_view detail = {});
// The simulator connection was lost (SimClient thread): the stop with SIM WAS CLOSED, also in place
// of a SIMCONNECT ERROR asked for before (a request fails too while the simulator closes).
void gf_simDisconnected();
