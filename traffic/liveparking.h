#pragma once
// Stand conflicts of live aircraft and the parking limit.
#include <cstdint>
#include <string>

// Whether a live newcomer with that callsign may take the stand (removes a weaker occupant).
bool gf_claimStandFromLive(int32_t standNumber, const std::string& callsign);
// Keeps the parked aircraft within the park airport's budget; oneMoreToCome counts a newcomer.
void gf_enforceMaxPark(bool oneMoreToCome);
