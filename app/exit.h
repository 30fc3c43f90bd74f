#pragma once
// The end of a run: restart after a countdown or end of the program.
#include <string_view>

// Controller thread: closes the run and posts WM_APP+1 (restart) or WM_APP+2 (end).
void lf_closingDown();
// A reader thread's loop ended with an error: "The {} has stopped with an error" (logged), then,
// unless a stop is requested already, the stop with READER ERROR (restart) or SYSTEM ERROR.
void gf_threadFailed(std::string_view threadName, bool restart);
// The simulator connection was lost (SimClient thread): the stop with SIM WAS CLOSED.
void gf_simDisconnected();
