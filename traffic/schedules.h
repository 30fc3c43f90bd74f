#pragma once
// Learning of the stands' weekly schedules from live aircraft.
#include <cstdint>

#include "core/timetexts.h"

struct AcRecord;

// Records that the aircraft stands on the stand at the slot (real or soft entries); true when
// something new was learned.
bool lt_addStandOption(int32_t standNumber, const AcRecord& aircraft, bool real, bool extend, WeekSlot slot,
                       bool leaving);
