#pragma once
// The end of a run: stop the simulator link and the readers, sign off, save and clear the run,
// then restart after a countdown (WM_APP+1) or end the program (WM_APP+2).
#include <string_view>

// Controller thread: closes the run and posts WM_APP+1 (restart) or WM_APP+2 (end).
void lf_closingDown();
// Counts g_restartCountdown down on the message line, one second a step; ends early when the
// window is closed.
void lf_restartCountdown();
// Returns the state of a run to its state at program start (before a restart).
void lf_resetForRestart();
// TIME_SHIFT_DAYS, TIME_SHIFT_HOURS and TIME_SHIFT_MINS = 0, each saved.
void lf_zeroTimeShift();
// A reader thread's loop ended with an error: "The {} has stopped with an error" (logged), then,
// unless a stop is requested already, the stop with READER ERROR (restart) or SYSTEM ERROR.
void gf_threadFailed(std::string_view threadName, bool restart);
// The simulator connection was lost (SimClient thread): the stop with SIM WAS CLOSED.
void gf_simDisconnected();
