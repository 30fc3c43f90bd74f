#pragma once
// Every user option and remembered value is one global settings object named after its key.
// Read and write `value` directly; it is safe from any thread:
//   bool b = LOG.value;            LOG.value = false;
//   int r = RANGE.value;           RANGE.value = 40;        RANGE.value.load() in templates
//   std::string s = BLOCK_CALLSIGN.value;   (a copy, taken under the text's own lock)
//   BLOCK_CALLSIGN.value = "DLH1";  BLOCK_CALLSIGN.value.set(view);  .empty(), == "x"
//   fmt::format("{}", RANGE.value) and fmt::format("{}", DESTINATION.value) work as they are.
// A change is stored in parameters.xml only by the object's save() (or setAndSave()).
#include "core/version.h"
#include "platform/ui/ui.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

// A number shared between threads: reads and writes are atomic, syntax as for a plain value.
template <class T>
class AtomicValue {
public:
    AtomicValue(T v = T{}) noexcept : m_v(v) {}
    AtomicValue(const AtomicValue&) = delete;
    AtomicValue& operator=(const AtomicValue&) = delete;
    AtomicValue& operator=(T v) noexcept
    {
        m_v.store(v);
        return *this;
    }
    operator T() const noexcept { return m_v.load(); }
    T load() const noexcept { return m_v.load(); }
    void store(T v) noexcept { m_v.store(v); }
    T exchange(T v) noexcept { return m_v.exchange(v); }

private:
    std::atomic<T> m_v;
};

// A text shared between threads: every read takes a whole copy, every write replaces it whole.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : m_text(std::move(text)) {}
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;
    SharedText& operator=(std::string text)
    {
        std::lock_guard lock(m_mutex);
        m_text = std::move(text);
        return *this;
    }
    void set(std::string_view text)
    {
        std::lock_guard lock(m_mutex);
        m_text.assign(text);
    }
    std::string get() const
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    operator std::string() const { return get(); }
    bool empty() const
    {
        std::lock_guard lock(m_mutex);
        return m_text.empty();
    }
    std::size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_text.size();
    }
    friend bool operator==(const SharedText& a, std::string_view b)
    {
        std::lock_guard lock(a.m_mutex);
        return a.m_text == b;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

template <class T>
struct fmt::formatter<AtomicValue<T>> : fmt::formatter<T> {
    template <class Ctx>
    auto format(const AtomicValue<T>& v, Ctx& ctx) const
    {
        return fmt::formatter<T>::format(v.load(), ctx);
    }
};
template <>
struct fmt::formatter<SharedText> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(const SharedText& v, Ctx& ctx) const
    {
        std::string text = v.get();
        return fmt::formatter<std::string_view>::format(text, ctx);
    }
};

class Parameter {
public:
    explicit Parameter(std::string key) : name(std::move(key)) {}
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;
    virtual ~Parameter();
    std::string name;  // key in parameters.xml, or a button's caption
    // Removes this key from parameters.xml; true when it was there.
    bool removeFromFile() const;
};

class BoolParameter : public Parameter {
public:
    BoolParameter(std::string key, bool def) : Parameter(std::move(key)), defaultValue(def), minimum(def), maximum(def), value(def) {}
    bool defaultValue, minimum, maximum;
    AtomicValue<bool> value;
    bool readXml(const pugi::xml_document& doc);
    void writeDefault(pugi::xml_node& parameters);
    void save();
    void logValue() const;
};

class IntParameter : public Parameter {
public:
    IntParameter(std::string key, std::int32_t def, std::int32_t min, std::int32_t max)
        : Parameter(std::move(key)), defaultValue(def), minimum(min), maximum(max), value(def)
    {
    }
    std::int32_t defaultValue, minimum, maximum;
    AtomicValue<std::int32_t> value;
    bool readXml(const pugi::xml_document& doc, bool log);
    void writeDefault(pugi::xml_node& parameters);
    void save();
    void logValue() const;
};

class FloatParameter : public Parameter {
public:
    FloatParameter(std::string key, float def, float min, float max)
        : Parameter(std::move(key)), defaultValue(def), minimum(min), maximum(max), value(def)
    {
    }
    float defaultValue, minimum, maximum;
    AtomicValue<float> value;
};

class StringParameter : public Parameter {
public:
    StringParameter(std::string key, std::string def)
        : Parameter(std::move(key)), defaultValue(def), minimum(def), maximum(def), value(def)
    {
    }
    std::string defaultValue, minimum, maximum;
    SharedText value;
    bool readXml(const pugi::xml_document& doc);
    bool readFolderXml(const pugi::xml_document& doc);
    void writeDefault(pugi::xml_node& parameters);
    void save();
    void setAndSave(std::string text);
    void logValue() const;
};

// The child control that shows a setting in the main window.
class ParameterControl {
public:
    ParameterControl(std::uint16_t id, std::int32_t row) : controlId(id), rowY(row) {}
    std::uint16_t controlId;
    std::int32_t rowY;
    UiHwnd hwnd{};                      // null until created
    UiWndProc previousWndProc = nullptr;  // an edit box's procedure before subclassing
    // An "Edit" box at (x, rowY), width x 16, subclassed with proc, created disabled.
    void createEdit(UiHwnd parent, const UiCreateData* creation, int x, int width, UiWndProc proc);
    void enable() const;
    // Writes text into the control found by controlId and repaints the options band, or logs
    // "GetDlgItem failed for ID {}" when there is no such control.
    void showText(std::string_view text) const;
};

class CheckboxParameter : public BoolParameter, public ParameterControl {
public:
    CheckboxParameter(std::string key, bool def, std::uint16_t id, std::int32_t row)
        : BoolParameter(std::move(key), def), ParameterControl(id, row)
    {
    }
    // A 12 x 12 check box at (x, rowY + 2) showing value, enabled.
    void createCheckbox(UiHwnd parent, const UiCreateData* creation, int x);
    // Sets the check mark from value (BM_SETCHECK).
    void showCheck() const;
};

class IntEditParameter : public IntParameter, public ParameterControl {
public:
    IntEditParameter(std::string key, std::int32_t def, std::int32_t min, std::int32_t max, std::uint16_t id, std::int32_t row)
        : IntParameter(std::move(key), def, min, max), ParameterControl(id, row)
    {
    }
    void showValue() const;
};

class FloatEditParameter : public FloatParameter, public ParameterControl {
public:
    FloatEditParameter(std::string key, float def, float min, float max, std::uint16_t id, std::int32_t row)
        : FloatParameter(std::move(key), def, min, max), ParameterControl(id, row)
    {
    }
    void showValue() const;
};

class ChoiceParameter : public IntParameter, public ParameterControl {
public:
    ChoiceParameter(std::string key, std::int32_t def, std::vector<std::int32_t> list, std::uint16_t id, std::int32_t row)
        : IntParameter(std::move(key), def, list.front(), list.back()), ParameterControl(id, row), choices(std::move(list))
    {
    }
    std::vector<std::int32_t> choices;  // ascending
    // Index of v in choices, -1 when v is not a choice.
    int indexOf(std::int32_t v) const;
    // Refills the drop-down list and selects value when it is a choice; nothing without control.
    void fillCombobox() const;
    void showValue() const;
};

class StringEditParameter : public StringParameter, public ParameterControl {
public:
    StringEditParameter(std::string key, std::string def, std::uint16_t id, std::int32_t row)
        : StringParameter(std::move(key), std::move(def)), ParameterControl(id, row)
    {
    }
    void showValue() const;
};

class ParameterButton : public Parameter, public ParameterControl {
public:
    ParameterButton(std::string caption, std::uint16_t id, std::int32_t row) : Parameter(std::move(caption)), ParameterControl(id, row) {}
    // A push button with the caption at (x, rowY), width x 20, created disabled.
    void createButton(UiHwnd parent, const UiCreateData* creation, int x, int width);
};

void gf_showStringParameter(const StringEditParameter& setting);

// ---- check boxes (load list 1, in file order) ----
extern CheckboxParameter SIM_TIME;
extern CheckboxParameter KEEP_SIM_TIME_PAR;
extern CheckboxParameter RT_PARKTRAFFIC_ONLY;
extern CheckboxParameter AFG_AUTOMATIC;
extern CheckboxParameter COLLISION_USER_AIR;
extern CheckboxParameter COLLISION_USER_GND;
extern CheckboxParameter COLLISION_LIVE_PARKED_GND;
extern CheckboxParameter SUPPRESS_STUB;
extern CheckboxParameter LOG;
extern CheckboxParameter ALWAYS_ON_TOP;
extern CheckboxParameter SCAN_LIVERIES;
extern CheckboxParameter LIG_AUTOMATIC;
extern CheckboxParameter LIG_PRIORITIZE;
extern CheckboxParameter SCAN_AIRPORTS;
extern CheckboxParameter LIGHT_AIRCRAFT;
extern CheckboxParameter HELICOPTERS;
extern CheckboxParameter HIGH_PERF_AIRCRAFT;
extern CheckboxParameter NAV_LIGHTS_WHILE_PARKED;
extern CheckboxParameter AUTO_RANGE;
extern CheckboxParameter LEARN_SOFT;
extern CheckboxParameter STRAIGHT_PBS_ONLY;
extern CheckboxParameter PARK_SOFT;
extern CheckboxParameter PARK_FAKE;
extern CheckboxParameter WEEK;
extern CheckboxParameter INITIAL_LOAD_ONLY;
extern CheckboxParameter GUID_CHANGES;
// Every check-box setting above, in this order (the load's order and the commands').
extern const std::array<CheckboxParameter*, 26> g_checkboxParameters;

// ---- plain integers (load list 2) ----
extern IntParameter CUSTOM_PARKING_PERCENTAGE;
extern IntParameter MAIN_WINDOW_X;  // the main window's position (kept here for the load lists)
extern IntParameter MAIN_WINDOW_Y;
extern IntParameter LATERAL_RANGE;
extern IntParameter AIRPORT_RANGE;
extern IntParameter AUTO_RANGE_ABOVE_HEIGHT;
extern IntParameter AIRPORT_HEIGHT;
extern IntParameter LAST_EPOCH_TIME;  // key "LAST_EPOCH_TIME:"
extern IntParameter HOLDING_THRESHOLD_METERS;
extern IntParameter MAX_HOLDING_MINUTES;
extern IntParameter CUSTOM_MAX_PARK;
extern IntParameter MAX_LIVE;
extern IntParameter P3D_VERSION;

// ---- integers with a control (load list 3) ----
extern ChoiceParameter MATCHING_DEPTH;
extern ChoiceParameter RANGE;
extern IntEditParameter MAX_FIT;  // no control of its own: MAX_FIT_FL shows it
extern ChoiceParameter AR_ABOVE_HEIGHT;
extern ChoiceParameter MAX_PARK_SEL;
extern ChoiceParameter MAX_LIVE_SEL;
extern ChoiceParameter AIRP_RANGE;
extern ChoiceParameter AIRP_HEIGHT;
extern IntEditParameter TIME_SHIFT_DAYS;
extern IntEditParameter TIME_SHIFT_HOURS;
extern IntEditParameter TIME_SHIFT_MINS;

// ---- texts (load list 4) ----
extern StringParameter PROGRAM_VERSION;
extern StringParameter SIM_INSTALL_PATH;
extern StringParameter lfolder0, lfolder1, lfolder2, lfolder3, lfolder4, lfolder5, lfolder6, lfolder7, lfolder8, lfolder9;
extern StringParameter afolder0, afolder1, afolder2, afolder3, afolder4, afolder5, afolder6, afolder7, afolder8, afolder9;
extern StringParameter PROGRAM_INSTALL_PATH;
extern StringParameter AIG_VERSION;
extern StringParameter DBASE_VERSION;
extern StringParameter AIRPORTS_VERSION;
extern StringEditParameter DESTINATION;
// ---- load list 5 ----
extern StringEditParameter BLOCK_CALLSIGN;

// lfolder0..9 and afolder0..9 in order.
extern const std::array<StringParameter*, 10> g_lfolders;
extern const std::array<StringParameter*, 10> g_afolders;

// ---- window-bound objects that parameters.xml does not hold ----
extern FloatEditParameter MAX_FIT_FL;  // hours view of MAX_FIT: 0.5 + 0.5 x MAX_FIT
extern IntEditParameter parking_percentage;
extern StringEditParameter ALL_INSTALL_PATH;
extern ParameterButton flushStaticButton;
extern ParameterButton unblockButton;
extern ParameterButton rereadButton;

// The keys under which an airport parking file stores settings for its airport, in order:
// LATERAL_RANGE, AUTO_RANGE, INITIAL_LOAD_ONLY, PARK_SOFT, PARK_FAKE, parking_percentage,
// MAX_FIT, WEEK, RT_PARKTRAFFIC_ONLY, LEARN_SOFT, MAX_LIVE.
extern const std::vector<std::string> g_learnedAirportParameterNames;

// The traffic radius as last applied (gf_setRange): nm, and nm x 1852 + 10000 metres.
extern AtomicValue<double> g_rangeNm;
extern AtomicValue<std::int32_t> g_rangeMetres;

// The user's working limit of live aircraft: MAX_LIVE_SEL at start-up and after a change of that
// box while no park airport file is loaded; the static parking sets MAX_LIVE_SEL back to it when a
// learned file had changed it.
extern std::atomic<std::int32_t> g_maxLive;
