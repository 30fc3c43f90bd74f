#pragma once
// Helpers of the stand learning from live aircraft: the once-an-hour rule, the registration
// booking test and the choice of a stand for a live aircraft at a time of the week.
#include <cstdint>
#include <string>

#include "core/timetexts.h"

struct AcRecord;
struct Stand;
struct StandOption;

// Learning from live traffic is allowed for the park airport's parking file.
extern bool g_softLearningAllowed;
// Stand changes since the stand table was last saved (enlarged radius, cargo mark cleared, learned
// entries); mirrored into the window's update counter.
extern int32_t g_standChangeCount;
// Raises g_standChangeCount by one and shows it.
void gf_countStandChange();

// g_learnedAircraft: false when the hexid was learned within the last hour (unless forced);
// otherwise its half-hour is stored and the answer is true.
bool lf_markLearned(WeekSlot slot, uint32_t hexid, bool force);
// The entry is in use, real, of that day, of that registration, and holds the half-hour or one of
// its two neighbours. std::out_of_range for a half-hour above 47.
bool lf_optionBooksRegistration(const StandOption& option, int32_t day, int32_t halfHour,
                                const std::string& registration);
// The most plausible stand of the park airport for the aircraft at the slot, rated by its kind
// (helipads and ramps for rotorcraft, cargo stands for freighters, ramps for light aircraft and
// business jets, gates or ramps for the others), its size and whether its schedule names the
// aircraft; no stand with a scheduled aircraft due at the slot. With retry, a small airport (up to
// 10 stands) is tried once more for the next half-hour. nullptr when none; std::out_of_range for a
// half-hour above 47, gsl::narrowing_error for a rating beyond 32 bits.
Stand* lf_chooseStandForLive(WeekSlot slot, const AcRecord& aircraft, bool retry);
