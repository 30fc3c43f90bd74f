// The schedules of the park airport's stands are read and learned with its parking file; until a
// file is loaded the stand table is empty and nothing can be learned.
#include "traffic/schedules.h"

#include "traffic/acrecord.h"
#include "traffic/tables.h"

bool lt_addStandOption(int32_t standNumber, const AcRecord& aircraft, bool real, bool extend, WeekSlot slot,
                       bool leaving) {
    return false;
}
