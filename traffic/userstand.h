#pragma once
// The user's stand: the stand under the user aircraft and the user's reserved stand at the first
// park airport, kept up to date from what the simulator link records.

// Controller thread, g_trafficTablesMutex held by the caller (the tick, the closing down). After a
// user-data answer (g_userDataReceived): the stand at the user aircraft's position
// (gf_standNameAt) becomes g_lastUserStandName and, when it changed, the window's user stand.
// When a user-stand check is due (g_userStandCheckDue): gf_updateUserStand.
void gf_followUserStand();
// Once the user aircraft's on-ground state is known and it stands still (at most 2 kt) on a stand
// of the first park airport other than that airport's reserved stand, that stand becomes the
// reserved stand and my_park_airports.txt gets its entry (gf_writeParkAirportEntry). A stand name
// holding a comma or a control character (CR and LF included) is never reserved (an alert says
// so). Controller thread.
void gf_updateUserStand();
