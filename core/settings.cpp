/*
 * Defines the global settings with their keys, defaults and limits, together with the methods that
 * create their controls and copy values into them. A value and its control are separate: the show
 * methods and fillCombobox carry the value over, and nothing here reads a control back. The arrays
 * after the definitions group settings for code that loops over them, such as the load in
 * core/parameters.cpp.
 */
#include "core/settings.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/mainwindow.h"

#include <algorithm>

Parameter::~Parameter() = default;

// ---- controls ----

void ParameterControl::createEdit(UiHwnd parent, const UiCreateData*, int x, int width, UiWndProc proc)
{
    // The edit field starts blank and disabled; showText fills it and enable opens it for input.
    hwnd = gf_uiCreateControl(parent, UiControlKind::edit, controlId, "", x, rowY, width, 16);
    previousWndProc = gf_uiSubclass(hwnd, proc);
    gf_uiEnable(hwnd, false);
}

void ParameterControl::enable() const { gf_uiEnable(hwnd, true); }

void ParameterControl::showText(std::string_view text) const
{
    // Looks the control up by its id instead of using hwnd. If there is no such control, the value
    // stays as it is and the log gets a line.
    UiHwnd control = gf_uiControl(controlId);
    if (!control) {
        gf_logLine(fmt::format("GetDlgItem failed for ID {}", controlId));
        return;
    }
    gf_uiSetText(control, text);
    gf_invalidateBand(g_optionsBandRect);
}

void CheckboxParameter::createCheckbox(UiHwnd parent, const UiCreateData*, int x)
{
    // Centres the box on the row: with rowY 100 it reaches from 102 to 114, while an edit field on
    // that row reaches from 100 to 116.
    hwnd = gf_uiCreateControl(parent, UiControlKind::checkbox, controlId, "", x, rowY + 2, 12, 12);
    // Takes over the present value, so a setting loaded before the control existed is shown
    // correctly.
    gf_uiSetCheck(hwnd, value.load());
    gf_uiEnable(hwnd, true);
}

void CheckboxParameter::showCheck() const { gf_uiSetCheck(hwnd, value.load()); }

void IntEditParameter::showValue() const { showText(fmt::format("{}", value.load())); }

void FloatEditParameter::showValue() const { showText(gf_floatText(value.load())); }

void StringEditParameter::showValue() const { showText(value.get()); }

void gf_showStringParameter(const StringEditParameter& setting) { setting.showValue(); }

// The position in choices doubles as the index in the combo box, because fillCombobox adds the
// entries in this order; for RANGE the value 8 gives 5. A number that is not offered gives -1,
// which callers must check before selecting.
int ChoiceParameter::indexOf(std::int32_t v) const
{
    auto it = std::find(choices.begin(), choices.end(), v);
    return it == choices.end() ? -1 : static_cast<int>(it - choices.begin());
}

void ChoiceParameter::fillCombobox() const
{
    if (!gf_uiIsWindow(hwnd))
        return;
    // Emptied first, so that a repeated call does not list the choices twice.
    gf_uiComboReset(hwnd);
    for (std::int32_t c : choices)
        gf_uiComboAdd(hwnd, fmt::format("{}", c));
    int index = indexOf(value.load());
    // A value within the limits need not be a choice, since loading checks the limits alone; then
    // no entry is selected and the value is kept.
    if (index >= 0)
        gf_uiComboSetSel(hwnd, index);
}

void ChoiceParameter::showValue() const { showText(fmt::format("{}", value.load())); }

void ParameterButton::createButton(UiHwnd parent, const UiCreateData*, int x, int width)
{
    // The name serves as the caption, and the button stays disabled until other code enables it.
    hwnd = gf_uiCreateControl(parent, UiControlKind::button, controlId, name, x, rowY, width, 20);
    gf_uiEnable(hwnd, false);
}

// ---- the settings ----

CheckboxParameter SIM_TIME("SIM_TIME", false, 32862, 231);
CheckboxParameter KEEP_SIM_TIME_PAR("KEEP_SIM_TIME_PAR", false, 32863, 287);
CheckboxParameter RT_PARKTRAFFIC_ONLY("RT_PARKTRAFFIC_ONLY", false, 32857, 371);
CheckboxParameter AFG_AUTOMATIC("AFG_AUTOMATIC", true, 32802, 175);
CheckboxParameter COLLISION_USER_AIR("COLLISION_USER_AIR", true, 32833, 287);
CheckboxParameter COLLISION_USER_GND("COLLISION_USER_GND", true, 32834, 287);
CheckboxParameter COLLISION_LIVE_PARKED_GND("COLLISION_LIVE_PARKED_GND", false, 32835, 287);
CheckboxParameter SUPPRESS_STUB("SUPPRESS_STUB", true, 32800, 147);
CheckboxParameter LOG("LOG", true, 32779, 147);
CheckboxParameter ALWAYS_ON_TOP("ALWAYS_ON_TOP", false, 32771, 147);
CheckboxParameter SCAN_LIVERIES("SCAN_LIVERIES", true, 32797, 147);
CheckboxParameter LIG_AUTOMATIC("LIG_AUTOMATIC", true, 32798, 147);
CheckboxParameter LIG_PRIORITIZE("LIG_PRIORITIZE", false, 32799, 147);
CheckboxParameter SCAN_AIRPORTS("SCAN_AIRPORTS", true, 32801, 175);
CheckboxParameter LIGHT_AIRCRAFT("LIGHT_AIRCRAFT", true, 32809, 203);
CheckboxParameter HELICOPTERS("HELICOPTERS", true, 32810, 203);
CheckboxParameter HIGH_PERF_AIRCRAFT("HIGH_PERF_AIRCRAFT", true, 32811, 203);
CheckboxParameter NAV_LIGHTS_WHILE_PARKED("NAV_LIGHTS_WHILE_PARKED", true, 32778, 175);
CheckboxParameter AUTO_RANGE("AUTO_RANGE", true, 32819, 231);
CheckboxParameter LEARN_SOFT("LEARN_SOFT", true, 32777, 175);
CheckboxParameter STRAIGHT_PBS_ONLY("STRAIGHT_PBS_ONLY", false, 32856, 315);
CheckboxParameter PARK_SOFT("PARK_SOFT", true, 32851, 371);
CheckboxParameter PARK_FAKE("PARK_FAKE", false, 32852, 371);
CheckboxParameter WEEK("WEEK", false, 32854, 371);
CheckboxParameter INITIAL_LOAD_ONLY("INITIAL_LOAD_ONLY", false, 32850, 371);
CheckboxParameter GUID_CHANGES("GUID_CHANGES", true, 32773, 203);
// The load reads the checkboxes in this order. The size must grow with the list: too many entries
// do not compile, while too few leave null pointers at the end, which the load would dereference.
const std::array<CheckboxParameter*, 26> g_checkboxParameters{
    &SIM_TIME,           &KEEP_SIM_TIME_PAR, &RT_PARKTRAFFIC_ONLY, &AFG_AUTOMATIC,        &COLLISION_USER_AIR,
    &COLLISION_USER_GND, &COLLISION_LIVE_PARKED_GND, &SUPPRESS_STUB, &LOG,                 &ALWAYS_ON_TOP,
    &SCAN_LIVERIES,      &LIG_AUTOMATIC,     &LIG_PRIORITIZE,      &SCAN_AIRPORTS,        &LIGHT_AIRCRAFT,
    &HELICOPTERS,        &HIGH_PERF_AIRCRAFT, &NAV_LIGHTS_WHILE_PARKED, &AUTO_RANGE,       &LEARN_SOFT,
    &STRAIGHT_PBS_ONLY,  &PARK_SOFT,         &PARK_FAKE,           &WEEK,                 &INITIAL_LOAD_ONLY,
    &GUID_CHANGES};

// The numbers are default, minimum and maximum. Loading moves a stored number into the limits, so
// a MAIN_WINDOW_X of 40000 becomes 30000. Where -1 is the minimum, it is also the default.
IntParameter CUSTOM_PARKING_PERCENTAGE("CUSTOM_PARKING_PERCENTAGE", -1, -1, 100);
IntParameter MAIN_WINDOW_X("MAIN_WINDOW_X", 400, -30000, 30000);
IntParameter MAIN_WINDOW_Y("MAIN_WINDOW_Y", 20, -30000, 30000);
IntParameter LATERAL_RANGE("LATERAL_RANGE", 40, 2, 100);
IntParameter AIRPORT_RANGE("AIRPORT_RANGE", 20, 8, 30);
IntParameter AUTO_RANGE_ABOVE_HEIGHT("AUTO_RANGE_ABOVE_HEIGHT", 49000, 18000, 49000);
IntParameter AIRPORT_HEIGHT("AIRPORT_HEIGHT", 18000, 2000, 45000);
// The colon is part of the key. Without it the load would no longer find the entry in existing
// files and would start again from 0.
IntParameter LAST_EPOCH_TIME("LAST_EPOCH_TIME:", 0, 0, 2147483647);
IntParameter HOLDING_THRESHOLD_METERS("HOLDING_THRESHOLD_METERS", 250, 10, 4000);
IntParameter MAX_HOLDING_MINUTES("MAX_HOLDING_MINUTES", 20, 1, 60);
IntParameter CUSTOM_MAX_PARK("CUSTOM_MAX_PARK", -1, -1, 500);
IntParameter MAX_LIVE("MAX_LIVE", -1, -1, 300);
IntParameter P3D_VERSION("P3D_VERSION", 5, 5, 6);

ChoiceParameter MATCHING_DEPTH("MATCHING_DEPTH", 4, {1, 2, 3, 4}, 32808, 203);
// gf_snapRangeNm returns values from this list, so a choice removed here has to go there too;
// otherwise gf_setRange finds no index to select.
ChoiceParameter RANGE("RANGE", 40, {2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, 25, 30, 35, 40, 50, 65, 80, 100}, 32818, 231);
IntEditParameter MAX_FIT("MAX_FIT", 47, 0, 47, 32853, 371);
ChoiceParameter AR_ABOVE_HEIGHT("AR_ABOVE_HEIGHT", 48000,
                                {18000, 21000, 24000, 27000, 30000, 33000, 36000, 39000, 42000, 45000, 48000}, 32820, 231);
ChoiceParameter MAX_PARK_SEL("MAX_PARK_SEL", 500, {0, 10, 25, 50, 75, 100, 500}, 32846, 315);
ChoiceParameter MAX_LIVE_SEL("MAX_LIVE_SEL", 500, {0, 10, 25, 50, 75, 100, 500}, 32847, 315);
ChoiceParameter AIRP_RANGE("AIRP_RANGE", 20, {5, 10, 15, 20, 25, 30}, 32840, 343);
// The choices match the results of gf_snapHeightFt and have to be changed together with it. The
// wide gap after 18000 is snapped at 27000: 26999 gives 18000 and 27000 gives 36000.
ChoiceParameter AIRP_HEIGHT("AIRP_HEIGHT", 18000,
                            {2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 18000, 36000, 48000}, 32841, 343);
IntEditParameter TIME_SHIFT_DAYS("TIME_SHIFT_DAYS", 0, 0, 28, 32859, 259);
IntEditParameter TIME_SHIFT_HOURS("TIME_SHIFT_HOURS", 0, 0, 23, 32860, 231);
IntEditParameter TIME_SHIFT_MINS("TIME_SHIFT_MINS", 0, 0, 59, 32861, 287);

StringParameter PROGRAM_VERSION("PROGRAM_VERSION", "");
StringParameter SIM_INSTALL_PATH("SIM_INSTALL_PATH", "");
// The load recognises folder slots by "lfolder" or "afolder" in the key. Under another name an
// empty slot would be written to the file instead of being left out.
StringParameter lfolder0("lfolder0", ""), lfolder1("lfolder1", ""), lfolder2("lfolder2", ""), lfolder3("lfolder3", ""),
    lfolder4("lfolder4", ""), lfolder5("lfolder5", ""), lfolder6("lfolder6", ""), lfolder7("lfolder7", ""),
    lfolder8("lfolder8", ""), lfolder9("lfolder9", "");
StringParameter afolder0("afolder0", ""), afolder1("afolder1", ""), afolder2("afolder2", ""), afolder3("afolder3", ""),
    afolder4("afolder4", ""), afolder5("afolder5", ""), afolder6("afolder6", ""), afolder7("afolder7", ""),
    afolder8("afolder8", ""), afolder9("afolder9", "");
StringParameter PROGRAM_INSTALL_PATH("PROGRAM_INSTALL_PATH", "");
StringParameter AIG_VERSION("AIG_VERSION", "");
StringParameter DBASE_VERSION("DBASE_VERSION", "");
StringParameter AIRPORTS_VERSION("AIRPORTS_VERSION", "");
StringEditParameter DESTINATION("DESTINATION", "", 32839, 343);
StringEditParameter BLOCK_CALLSIGN("BLOCK_CALLSIGN", "", 32828, 259);

const std::array<StringParameter*, 10> g_lfolders{&lfolder0, &lfolder1, &lfolder2, &lfolder3, &lfolder4,
                                                  &lfolder5, &lfolder6, &lfolder7, &lfolder8, &lfolder9};
const std::array<StringParameter*, 10> g_afolders{&afolder0, &afolder1, &afolder2, &afolder3, &afolder4,
                                                  &afolder5, &afolder6, &afolder7, &afolder8, &afolder9};

// The three settings from here to ALL_INSTALL_PATH are in none of the load's lists, so
// gf_loadParameters neither reads nor writes them and they start with the defaults given here.
FloatEditParameter MAX_FIT_FL("MAX_FIT_FL", 24.0f, 0.5f, 24.0f, 32855, 371);
IntEditParameter parking_percentage("parking_percentage", 30, 0, 100, 32848, 371);
StringEditParameter ALL_INSTALL_PATH("ALL_INSTALL_PATH", "", 32788, 119);
ParameterButton flushStaticButton("Flush static", 32858, 369);
ParameterButton unblockButton("Unblock", 32829, 257);
ParameterButton rereadButton("Re-read", 32838, 341);

// Copies the names during start-up. Objects in one source file are constructed in the order of
// their definitions, so this list has to stay below the settings it names.
const std::vector<std::string> g_learnedAirportParameterNames{
    LATERAL_RANGE.name, AUTO_RANGE.name,          INITIAL_LOAD_ONLY.name, PARK_SOFT.name,
    PARK_FAKE.name,     parking_percentage.name,  MAX_FIT.name,           WEEK.name,
    RT_PARKTRAFFIC_ONLY.name, LEARN_SOFT.name,    MAX_LIVE.name,
};

// The working range in nautical miles, with its counterpart in metres below. gf_setRange writes
// both, so a change should go through it to keep them in step.
AtomicValue<double> g_rangeNm{40.0};
// Starts at 74080, the bare conversion of 40 miles; gf_setRange adds a margin of 10000 metres,
// which makes it 84080 for the same range.
AtomicValue<std::int32_t> g_rangeMetres{40 * 1852};
std::atomic<std::int32_t> g_maxLive{500};
