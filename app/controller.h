#pragma once
// The controller thread: one per traffic run, started by the window on WM_APP+1 and detached.

// Thread body; catches every exception and ends the run with lf_closingDown.
void gf_controllerThread();
