#pragma once
// Stand search on the park airport's stand table. Controller thread, with g_trafficTablesMutex
// held by the caller.
#include <cstdint>
#include <string>
#include <vector>

#include "core/geodesy.h"
#include "core/timetexts.h"
#include "records/stand.h"

struct AcRecord;
struct StaticChoice;

// The nearest stand within radiusNm of the position that no live aircraft holds and that the
// aircraft is at most 1.8 m too big for; a stand up to 20 m away may be too small and is then
// enlarged to the half span less 1 m. With airlineSearch, and no such stand, the nearest stand
// within 85 m whose schedule names the aircraft. A heli stand only for a rotorcraft and a
// rotorcraft only on one; g_stands.end() when none.
std::vector<Stand>::iterator findFreeStand(const Lalo& position, const AcRecord& aircraft, double radiusNm,
                                           bool airlineSearch);
// The name of the stand nearest to the position within 55 m; empty when none, when the table is
// empty or the user aircraft is not on the ground. The last answer is cached by position.
std::string gf_standNameAt(const Lalo& position);
// Forgets the cached answer of gf_standNameAt; called whenever g_stands is emptied or refilled.
void gf_clearStandNameCache();
// The first stand with exactly that name, or g_stands.end().
std::vector<Stand>::iterator gf_findStandByName(const std::string& name);

// Chooses at most one static aircraft per stand from the schedules for the slot, as parked there
// since halfHoursBack half-hours: mode 0 soft entries, 1 real entries, 2 both. Each choice is
// pushed onto the stack, its stand marked chosen and the stand's neighbours excluded.
void lf_searchStands(WeekSlot slot, int32_t mode, int32_t halfHoursBack, std::vector<StaticChoice>& stack);
