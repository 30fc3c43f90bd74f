#pragma once
// Stand conflicts of live aircraft and the parking limit.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct LiveAc;
struct Stand;

// Whether a live newcomer with that callsign may take the stand (removes a weaker occupant).
bool gf_claimStandFromLive(int32_t standNumber, const std::string& callsign);
// Keeps the parked aircraft within the park airport's budget; oneMoreToCome counts a newcomer. Over
// the budget the live aircraft parked longest goes (unless INITIAL_LOAD_ONLY), and when the static
// aircraft count over it too, the static aircraft parked earliest (by age across the week's end).
void gf_enforceMaxPark(bool oneMoreToCome);
// (hexid, whole seconds parked) of the live aircraft "parked" and "active", longest first.
std::vector<std::pair<uint32_t, int64_t>> gf_sortLiveParkedByTime();
// Fills g_liveParkedList (fewest minutes first) from the live aircraft "parked" and "active"; one
// that had no sample since it was put on its stand for more than 90 minutes (180 for a Heavy) is
// removed instead, unless INITIAL_LOAD_ONLY is on.
void gf_listLiveParked();
// Removes the count live aircraft parked longest.
void gf_removeLongestParkedLive(int32_t count);
// A live aircraft parks on the stand: a parked, active live aircraft on it is removed.
void gf_clearStandOfLive(int32_t standNumber, const LiveAc& parking);
// A live aircraft parks on the stand: a parked or pushing-back, active live aircraft on a neighbour
// stand that lies within 1.1 x their summed half spans is removed.
void gf_clearAdjacentLive(int32_t neighbourNumber, const LiveAc& parking, const Stand& stand);
