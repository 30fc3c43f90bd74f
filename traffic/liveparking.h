#pragma once
// Stand conflicts of live aircraft and the parking limit.
#include <cstdint>
#include <string>

struct LiveAc;
struct Stand;

// Whether a live newcomer with that callsign may take the stand (removes a weaker occupant).
bool gf_claimStandFromLive(int32_t standNumber, const std::string& callsign);
// Keeps the parked aircraft within the park airport's budget; oneMoreToCome counts a newcomer.
void gf_enforceMaxPark(bool oneMoreToCome);
// A live aircraft parks on the stand: a parked, active live aircraft on it is removed.
void gf_clearStandOfLive(int32_t standNumber, const LiveAc& parking);
// A live aircraft parks on the stand: a parked or pushing-back, active live aircraft on a neighbour
// stand that lies within 1.1 x their summed half spans is removed.
void gf_clearAdjacentLive(int32_t neighbourNumber, const LiveAc& parking, const Stand& stand);
