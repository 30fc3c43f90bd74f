#pragma once
// The stands' weekly schedules: entry matching, learned entries, marking stays, the recording of
// visits, and the tests by which the static choice skips an entry whose aircraft is shown
// elsewhere (the size fit of a stand, fitsSize, is records/stand.h's). Controller thread, with
// g_trafficTablesMutex held by the caller.
//
// The operations that work on one stand are free functions taking the Stand (records hold plain
// data); they keep the names of the stand's member operations.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/timetexts.h"

struct AcRecord;
struct LiveAc;
struct Stand;
struct StandOption;

// The entry is in use and real, and names the callsign (as its callsign or second callsign) or
// the aircraft's airline and type.
bool lf_optionMatches(const StandOption& option, const std::string& callsign, const AcRecord& aircraft);

// Appends a learned entry for the registration on the slot's weekday and half-hour, unless the
// registration is empty or an entry with that registration, day, exactly that half-hour and that
// callsign (without a trailing '_') exists. The new entry's index is its position in the schedule
// (size + 1). Answers (the new index, true) or (0, false). std::out_of_range for a half-hour above 47.
std::pair<int32_t, bool> addLearnedOption(Stand& stand, const AcRecord& aircraft, bool real, WeekSlot slot,
                                          const std::string& callsign, const std::string& registration);
// Completes the callsigns of the first entry with that index: the callsign (without a trailing '_')
// fills an empty callsign, else becomes the second callsign when it differs from both.
void recordOptionCallsign(Stand& stand, int32_t index, const std::string& callsign);
// Sets the half-hours of the list, taken from its back, in the first entry with that index; false
// (and the list untouched) when there is none. Exceptions are logged, the answer is then false.
bool updateOptions(Stand& stand, std::vector<int32_t>& halfHours, int32_t index);
// A stay across midnight: the first entry (the earlier day) gets the list's values from the back up
// to and including 47 (none when the last value is 0), the second entry the rest but the first
// value. False when an entry is missing or an exception was logged.
bool updateOptionsWrapped(Stand& stand, std::vector<int32_t>& halfHours, int32_t firstIndex, int32_t secondIndex);
// count half-hour numbers from the slot's half-hour back; half-hour 47 of the previous day follows 0.
std::vector<int32_t> lf_slotsBack(WeekSlot slot, int32_t count);
// Marks a stay of count half-hours up to the slot across midnight into the entries of the earlier
// (firstIndex) and later day (secondIndex) and completes their callsigns.
void markStay(Stand& stand, WeekSlot slot, const std::string& callsign, int32_t count, int32_t firstIndex,
              int32_t secondIndex);

// The entry (of the slot's weekday, the aircraft's registration, airline and type) holds one of the
// half-hours from the slot's down to count half-hours before it (not before 0).
bool lf_optionHeldBefore(const StandOption& option, const AcRecord& aircraft, WeekSlot slot, int32_t count);
// The same for the day's last half-hours, from 47 down to 47 - count.
bool lf_optionHeldAtDayEnd(const StandOption& option, const AcRecord& aircraft, int32_t day, int32_t count);
// Candidates (entry indexes, two or more) of a stand for a static aircraft: the entry of a
// schedule-made static aircraft already on the stand comes first; otherwise a random order.
void lf_orderOptionCandidates(std::vector<int32_t>& indexes, const Stand& stand);
// The callsign, or it with '_', is among the callsigns of the latest live traffic.
bool lf_callsignSeenLive(const std::string& callsign);
struct StaticAc;
// An active static aircraft from parked traffic that stands for the entry's aircraft.
bool lf_staticMatchesOption(const StandOption& option, const StaticAc& aircraft);
// The entry's aircraft is parked as a static aircraft (its callsign or second callsign is a static
// aircraft's first coupled callsign, or the key its registration), or it is chosen (a choice of
// g_staticStack has the callsign, the second callsign or the key). Empty texts name no aircraft.
bool lf_entryParkedAsStatic(const StandOption& option, const std::string& key);
bool lf_entryOnStack(const StandOption& option, const std::string& key);
// The entry's aircraft is already shown: chosen, live, parked as a static aircraft or live parked.
bool lf_optionAircraftElsewhere(const StandOption& option);

// Records a visit of a live aircraft (by registration, else by callsign) on the stand at the slot in
// its learned real or soft entry of that weekday, which is added when there is none:
// - an arrival (neither extend nor leaving) sets the half-hour and keeps the arrival in the stand's
//   record of aircraft seen on it;
// - with extend or leaving, the stay since the recorded arrival is extended to the slot (across
//   midnight into a new entry of the day), unless it is longer than the stay window (12
//   half-hours for a freighter, 8 for a Heavy, 6 else); leaving ends the record, and a stay that
//   could not be extended is recorded as a new entry then.
// Every recording raises g_standChangeCount. False when nothing was recorded: no key, unknown
// stand, the stand's own schedule places the aircraft there at other half-hours of the day, or an
// invalid half-hour (logged).
bool lt_addStandOption(int32_t standNumber, const AcRecord& aircraft, bool real, bool extend, WeekSlot slot,
                       bool leaving);
