#pragma once
// Ghosts (a doubtful copy "X_" of a live aircraft X) and static aircraft that a live one replaces.
#include <string>

// Removes the live aircraft with callsign X + "_" when there is one, and lists it as a ghost.
void ghostCheck(const std::string& callsign);
// A callsign ending in '_' whose callsign without it belongs to a live aircraft not being removed.
bool gf_isGhostCallsign(const std::string& callsign);
// Removes every static aircraft (queued ones withdrawn) and compacts the static table.
void removeAllStatic();
// The same for every live aircraft.
void removeAllLive();
// Removes the aircraft standing on the user's reserved stand.
void gf_clearUserStand();
