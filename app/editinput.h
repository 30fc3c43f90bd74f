#pragma once
// What Enter applies in the edit boxes, and the time shift of the traffic data.
#include "core/geodesy.h"
#include "core/settings.h"

#include <cstdint>
#include <string>
#include <string_view>

// The text of a control of the main window (at most 1023 characters); empty when it has none or
// does not exist ("GetDlgItem failed for ID {}" logged then).
std::string lf_getTextFromId(std::uint16_t controlId);
// Applies the text of an int box; true when the value was set (changed or reset).
bool lf_processTbInt(IntEditParameter& setting);
// Applies the text of the MAX_FIT_FL box (and MAX_FIT); true when the value was set.
bool lf_processTbFloat(FloatEditParameter& setting);
// Splits minutes into the three time-shift settings; stores, saves and shows them.
void lf_storeTimeShift(int minutes);
// Applies a time shift (at most 4 weeks) to both readers; quiet suppresses the message of a
// non-zero shift and the re-creation of the aircraft. Called on the window thread, the
// re-creation is queued to the controller thread.
void lf_setTimeShift(int minutes, bool quiet);
// A parking option changed in the window: g_parkingOptionsChanged, and, for a setting that
// learned airport files store while a park airport file is loaded, g_learnedParamsChanged.
void gf_parkingOptionChanged(bool learnedParameter);
// After a change of a parking option: announces and requests a re-park. learnedParameter: the
// option is one that learned airport files store.
void lf_announceReparking(bool learnedParameter = true);
void lf_enterInstallPath(const std::string& text);
void lf_enterBlockCallsign();
void lf_unblockCallsign();
void lf_enterDestination();
// Makes an airport the destination and the first park airport.
void gf_setDestination(const std::string& icao, const Lalo& position);
