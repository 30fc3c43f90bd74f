#pragma once
// The end of a run: stop the simulator link and the readers, sign off, save and clear the run,
// then restart after a countdown (WM_APP+1) or end the program (WM_APP+2). The stop requests of
// the reader threads and the simulator link are in core/stopstate.h.

// Controller thread: closes the run and posts WM_APP+1 (restart) or WM_APP+2 (end).
void lf_closingDown();
// Counts g_restartCountdown down on the message line, one second a step; ends early when the
// window is closed.
void lf_restartCountdown();
// Returns the state of a run to its state at program start (before a restart).
void lf_resetForRestart();
// TIME_SHIFT_DAYS, TIME_SHIFT_HOURS and TIME_SHIFT_MINS = 0, each saved.
void lf_zeroTimeShift();
