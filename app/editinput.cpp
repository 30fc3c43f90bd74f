// Edit input: int and float boxes, time shift, install path, blocked callsign, destination.
#include "app/editinput.h"

#include "app/commands.h"
#include "app/controllertasks.h"
#include "app/runflags.h"
#include "app/windowsources.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/stopstate.h"
#include "core/timetexts.h"
#include "platform/ui/ui.h"
#include "platform/win/asciicase.h"
#include "platform/win/paths.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "scenery/airports.h"
#include "scenery/parkairport.h"
#include "traffic/ghosts.h"
#include "traffic/tables.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>

namespace {

// Applies what the user enters in the edit boxes: the text is read from the control, checked,
// clamped or upper-cased and stored in its setting, and the message line reports the outcome.
// Empty text resets or clears the setting. Work on the aircraft tables or the park-airport list
// belongs to the controller thread, so a call on the window thread queues it, while a call on
// another thread does it directly. Other changes raise a shared flag, such as g_reparkRequested or
// g_blockRequested, or request a stop.
constexpr int MAX_SHIFT_MINUTES = 40320;  // 4 weeks

// Characters as the window counts them (UTF-16 units).
std::size_t lf_charCount(std::string_view utf8)
{
    // Continuation bytes (10xxxxxx) are skipped, so each sequence counts once, at its lead byte. A
    // lead byte from 0xF0 on starts a four-byte sequence, which takes two UTF-16 units: C3 A9
    // counts 1, F0 9F 98 80 counts 2.
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

// Steps 7 to 10 of a time shift: the traffic is created again in the new time (controller
// thread, between ticks).
void lf_recreateTraffic()
{
    // One lock spans both removals, so no other holder of the mutex finds one table emptied and
    // the other not yet.
    std::lock_guard tables(g_trafficTablesMutex);
    removeAllLive();
    removeAllStatic();
    g_reparkRequested = true;
}

}  // namespace

// An empty result can mean an empty box, a missing control or a failed read; the callers cannot
// tell these apart and take each as a wish to reset or clear.
std::string lf_getTextFromId(std::uint16_t controlId)
{
    UiHwnd control = gf_uiControl(controlId);
    if (!control) {
        gf_logLine(fmt::format("GetDlgItem failed for ID {}", controlId));
        return {};
    }
    return gf_uiGetText(control, 1023).value_or(std::string());
}

bool lf_processTbInt(IntEditParameter& setting)
{
    std::string text = lf_getTextFromId(setting.controlId);
    // Settings are recognised by address, so callers must pass the global objects themselves, not
    // copies.
    bool percentage = &setting == &parking_percentage;
    bool timeShift = &setting == &TIME_SHIFT_DAYS || &setting == &TIME_SHIFT_HOURS || &setting == &TIME_SHIFT_MINS;
    bool result = false;
    if (text.empty()) {
        // An emptied percentage box means 0 rather than the default, and that 0 is not saved here.
        if (percentage) {
            setting.value = 0;
        } else {
            setting.value = std::clamp(setting.defaultValue, setting.minimum, setting.maximum);
            setting.save();
        }
        result = true;
    } else {
        try {
            // std::stoi stops at the first character that is no digit, so "12abc" is taken as 12.
            // Text without a leading number throws invalid_argument, a number too large for int
            // throws out_of_range.
            int number = std::stoi(text);
            // Compared before clamping: with a maximum of 100 already stored, typing 150 passes as
            // a change, is clamped to 100 and returns true.
            if (number == setting.value) {
                gf_showMessage(fmt::format("Same {} value {}, no changes made", setting.name, number), true);
            } else {
                setting.value = std::clamp(number, setting.minimum, setting.maximum);
                // A typed time-shift part is only held in memory here; lf_storeTimeShift saves all
                // three parts together.
                if (!percentage && !timeShift)
                    setting.save();
                result = true;
            }
        } catch (const std::invalid_argument&) {
            gf_showMessage(fmt::format("invalid input: {}", text), true);
        } catch (const std::exception& e) {
            gf_logAlert(fmt::format("{}: {}, h={} ", "lf_processTbInt", e.what(), text));
        }
    }
    if (result)
        gf_showMessage(fmt::format("The new {} is {}", setting.name, setting.value.load()), false);
    // Runs on each path, so after rejected input the box shows the value still in force.
    setting.showValue();
    return result;
}

// Keeps two settings in step: MAX_FIT counts half hours less one, so the float equals MAX_FIT *
// 0.5 + 0.5. Typing 3.3 gives 6.6, rounded to 7, hence MAX_FIT 6 and a float of 3.5, if the limits
// allow. Only MAX_FIT is saved here.
bool lf_processTbFloat(FloatEditParameter& setting)
{
    std::string text = lf_getTextFromId(setting.controlId);
    bool result = false;
    if (text.empty()) {
        setting.value = std::clamp(setting.defaultValue, setting.minimum, setting.maximum);
        MAX_FIT.value = std::clamp(MAX_FIT.defaultValue, MAX_FIT.minimum, MAX_FIT.maximum);
        MAX_FIT.save();
        result = true;
    } else {
        try {
            float number = std::stof(text);
            // std::stof accepts "nan", which would pass through std::clamp unchanged and has no
            // defined conversion to int.
            if (std::isnan(number))
                throw std::invalid_argument("not a number");
            if (number == setting.value) {
                gf_showMessage(fmt::format("Same {} value {}, no changes made", setting.name, number), true);
            } else {
                setting.value = std::clamp(number, setting.minimum, setting.maximum);
                int halfHours = static_cast<int>(std::round(setting.value * 2.0f));
                MAX_FIT.value = std::clamp(halfHours - 1, MAX_FIT.minimum, MAX_FIT.maximum);
                MAX_FIT.save();
                // Derived back from the clamped MAX_FIT, so the box shows the half-hour step
                // really in use, not the number typed.
                setting.value = std::clamp(static_cast<float>(MAX_FIT.value) * 0.5f + 0.5f, setting.minimum, setting.maximum);
                result = true;
            }
        } catch (const std::exception& e) {
            gf_logLine(fmt::format("{}: {}, h={}", "lf_processTbFloat", e.what(), text));
        }
    }
    if (result)
        gf_showMessage(fmt::format("The new {} is {:.1F}", setting.name, setting.value.load()), false);
    setting.showValue();
    return result;
}

// The days and hours are whole quotients and the minutes the rest: 3135 gives 2 days (2880), 255 /
// 60 = 4 hours and 3135 % 60 = 15 minutes.
void lf_storeTimeShift(int minutes)
{
    TIME_SHIFT_DAYS.value = std::clamp(minutes / 1440, TIME_SHIFT_DAYS.minimum, TIME_SHIFT_DAYS.maximum);
    TIME_SHIFT_DAYS.save();
    TIME_SHIFT_DAYS.showValue();
    // Subtracts the days as stored, after their clamping, so the hours are worked out from what
    // the days setting really holds.
    TIME_SHIFT_HOURS.value = std::clamp((minutes - TIME_SHIFT_DAYS.value * 1440) / 60, TIME_SHIFT_HOURS.minimum,
                                        TIME_SHIFT_HOURS.maximum);
    TIME_SHIFT_HOURS.save();
    TIME_SHIFT_HOURS.showValue();
    TIME_SHIFT_MINS.value = std::clamp(minutes % 60, TIME_SHIFT_MINS.minimum, TIME_SHIFT_MINS.maximum);
    TIME_SHIFT_MINS.save();
    TIME_SHIFT_MINS.showValue();
}

void lf_setTimeShift(int minutes, bool quiet)
{
    g_timeShifted = minutes > 0;
    if (minutes > MAX_SHIFT_MINUTES) {
        gf_logLine("Time shifting is limited to 4 weeks");
        minutes = MAX_SHIFT_MINUTES;
    }
    // Must follow the limit above, so that the settings and both readers get the same number of
    // minutes.
    lf_storeTimeShift(minutes);
    g_trafficReader.toffset = minutes;
    g_weatherReader.toffset = minutes;
    if (minutes > 0) {
        if (quiet)
            return;
        gf_showMessage(fmt::format("Time shifted {} minute{}", minutes, gf_pluralSuffix(minutes)), true);
    } else {
        gf_showMessage("Time shift = 0", true);
        // Has to come after lf_storeTimeShift, which writes the three parts into these boxes;
        // cleared earlier, they would be filled again.
        gf_clearControlText(TIME_SHIFT_DAYS.controlId);
        gf_clearControlText(TIME_SHIFT_HOURS.controlId);
        gf_clearControlText(TIME_SHIFT_MINS.controlId);
        if (quiet)
            return;
    }
    // The live and static tables belong to the controller thread.
    if (gf_uiIsWindowThread())
        gf_queueControllerTask("lf_setTimeShift", lf_recreateTraffic);
    else
        lf_recreateTraffic();
}

void gf_parkingOptionChanged(bool learnedParameter)
{
    g_parkingOptionsChanged = true;
    if (learnedParameter && gf_windowParkFileLoaded())
        g_learnedParamsChanged = true;
}

void lf_announceReparking(bool learnedParameter)
{
    // Without a loaded park airport file nothing happens at all: no flag is raised and no message
    // shown.
    if (!gf_windowParkFileLoaded())
        return;
    gf_parkingOptionChanged(learnedParameter);
    // The change is still marked by the call above, but in this mode no re-park is requested.
    if (INITIAL_LOAD_ONLY.value) {
        gf_clearMessage();
        return;
    }
    // Seconds to the next multiple of 15, from 1 to 15: a count of 37 gives 15 - 7 = 8, a count of
    // 30 gives the full 15.
    int s = 15 - (g_secondCount.load() % 15);
    gf_showMessage(fmt::format("{} will respond in {} second{} ...", g_shortTitle, s, gf_pluralSuffix(s)), false);
    g_reparkRequested = true;
}

void lf_enterInstallPath(const std::string& text)
{
    gf_clearErrorLine();
    gf_clearMessage();
    if (text.empty()) {
        if (!SIM_INSTALL_PATH.value.empty()) {
            SIM_INSTALL_PATH.value = std::string();
            SIM_INSTALL_PATH.save();
        }
        return;
    }
    std::error_code ec;
    // The error_code overload does not throw. A path that is merely absent leaves ec clear, so ec
    // has to be tested before the result to tell "could not be checked" from "does not exist".
    bool exists = std::filesystem::exists(gf_hostPath(text), ec);
    if (ec) {
        gf_showMessage(fmt::format("This install path could not be checked: {} ({})", text, ec.message()), true);
        return;
    }
    if (!exists) {
        gf_showMessage(fmt::format("This install path does not exist: {}", text), true);
        return;
    }
    // Saved before the stop is requested; the closing down treats NewSettings as a reason to
    // restart.
    SIM_INSTALL_PATH.setAndSave(text);
    gf_showMessage(fmt::format("Install path exists, {} will restart", g_shortTitle), true);
    gf_requestStop(ExitReason::NewSettings, 3);
}

void lf_unblockCallsign()
{
    // Copied first, because the closing message still names the callsign after the setting is
    // emptied.
    std::string old = BLOCK_CALLSIGN.value;
    if (old.empty())
        return;
    BLOCK_CALLSIGN.value = std::string();
    BLOCK_CALLSIGN.save();
    BLOCK_CALLSIGN.showValue();
    gf_uiEnable(unblockButton.hwnd, false);
    gf_showMessage(fmt::format("no more blocking of live aircraft '{}'", old), true);
    g_blockRequested = true;
}

// Only the length is checked, 4 to 8 characters. Rejected or repeated input puts the stored
// callsign back into the box; a new one is saved, enables the unblock button and raises
// g_blockRequested.
void lf_enterBlockCallsign()
{
    gf_clearMessage();
    std::string text = lf_getTextFromId(BLOCK_CALLSIGN.controlId);
    if (text.empty()) {
        if (!BLOCK_CALLSIGN.value.empty())
            lf_unblockCallsign();
        return;
    }
    std::size_t n = lf_charCount(text);
    if (n < 4 || n > 8) {
        gf_showMessage(fmt::format("callsign '{}' is not valid", text), true);
        BLOCK_CALLSIGN.showValue();
        return;
    }
    // Upper-cased before the comparison, so typing "abc123" over a stored "ABC123" counts as
    // already set.
    std::string upper = gf_asciiUppered(text);
    if (BLOCK_CALLSIGN.value == upper) {
        gf_showMessage(fmt::format("callsign '{}' was already set ...", upper), true);
        BLOCK_CALLSIGN.showValue();
        return;
    }
    BLOCK_CALLSIGN.value = upper;
    BLOCK_CALLSIGN.save();
    BLOCK_CALLSIGN.showValue();
    gf_uiEnable(unblockButton.hwnd, true);
    gf_showMessage(fmt::format("live aircraft with callsign '{}' will be blocked", upper), true);
    g_blockRequested = true;
}

void lf_enterDestination()
{
    gf_clearMessage();
    std::string text = lf_getTextFromId(DESTINATION.controlId);
    if (text.empty()) {
        // Clears only the value in memory: nothing is saved here and the park-airport list is left
        // as it is.
        DESTINATION.value = std::string();
        gf_uiEnable(rereadButton.hwnd, true);
        gf_showMessage("destination set to empty", true);
        return;
    }
    if (lf_charCount(text) != 4) {
        gf_showMessage(fmt::format("destination '{}' is not valid", text), true);
        DESTINATION.showValue();
        return;
    }
    std::string upper = gf_asciiUppered(text);
    if (DESTINATION.value == upper) {
        gf_showMessage(fmt::format("destination '{}' was already set ...", upper), true);
        DESTINATION.showValue();
        return;
    }
    // Looked up before anything is stored, so an unknown code leaves the old destination in place.
    const Airport* airport = gf_findAirport(upper);
    if (!airport) {
        gf_showMessage(fmt::format("destination '{}' is unknown ...", upper), true);
        DESTINATION.showValue();
        return;
    }
    gf_setDestination(upper, Lalo{airport->lat, airport->lon});
}

// May be called on any thread. The queued task captures the code and position by value, since the
// caller's references may be gone by the time the controller thread runs it.
void gf_setDestination(const std::string& icao, const Lalo& position)
{
    DESTINATION.value = icao;
    DESTINATION.save();
    DESTINATION.showValue();
    gf_showMessage(fmt::format("New destination: {}", icao), true);
    // The park-airport list belongs to the controller thread.
    if (gf_uiIsWindowThread())
        gf_queueControllerTask("gf_setDestination", [icao, position] { gf_addParkAirport(icao, position); });
    else
        gf_addParkAirport(icao, position);
    // Counterpart of lf_enterDestination, which enables this button when the destination is
    // emptied.
    gf_uiEnable(rereadButton.hwnd, false);
}
