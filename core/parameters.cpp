/*
 * Moves settings between parameters.xml and the global setting objects. A single change reloads
 * the whole document, alters one element and replaces the file under one mutex, so that parallel
 * saves do not drop each other's keys. The start-up load walks lists of settings, takes each value
 * from the file or from its default, adds missing keys and writes the document back. Updates of
 * the controls are collected during the load and run after the mutex is released. The version step
 * and the range setup work on loaded values and so come after the load.
 */
#include "core/parameters.h"

#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/range.h"
#include "core/settings.h"
#include "core/textfiles.h"
#include "core/versionstep.h"
#include "platform/win/paths.h"

#include <functional>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

// Serialises every read-modify-write of parameters.xml. Never held while calling the window.
std::mutex g_parametersMutex;

// Tests for a substring, so lfolder0 to lfolder9 and afolder0 to afolder9 match. Any other string
// setting of list 4 with one of these words in its name would be treated alike: left out of a new
// file and removed when empty.
bool lf_isFolderKey(std::string_view key)
{
    return key.find("lfolder") != std::string_view::npos || key.find("afolder") != std::string_view::npos;
}

// Gives the first match in document order, so of two elements with the same name the first is the
// one read and changed. A null node means the key is absent. The key is bound as a variable, so
// its characters are not parsed as XPath.
pugi::xml_node lf_findKey(const pugi::xml_document& doc, std::string_view key)
{
    static const char* query = "/parameters/parameter[@name=$key]";
    pugi::xpath_variable_set vars;
    vars.add("key", pugi::xpath_type_string);
    vars.set("key", std::string(key).c_str());
    pugi::xpath_query q(query, &vars);
    return q.evaluate_node(doc).node();
}

void lf_setValueAttribute(pugi::xml_node element, std::string_view text)
{
    if (pugi::xml_attribute a = element.attribute("value"))
        a.set_value(std::string(text).c_str());
}

// A file that exists but cannot be read is kept beside it before it is replaced.
void lf_keepUnreadable(const fs::path& hostPath, const std::string& problem)
{
    // The error_code overloads report trouble through ec instead of throwing, so a failed backup
    // ends as a log line and does not stop the save or load in progress.
    std::error_code ec;
    if (!fs::exists(hostPath, ec))
        return;
    fs::path bad = hostPath;
    bad += ".bad";
    // An older .bad file is replaced by the rename, so just the latest unreadable file is kept.
    fs::rename(hostPath, bad, ec);
    if (ec)
        gf_logAlert(fmt::format("could not keep unreadable '{}': {}", hostPath.string(), ec.message()));
    else
        gf_logAlert(fmt::format("'{}' could not be read ({}), kept as '{}'", hostPath.string(), problem, bad.string()));
}

// Loads parameters.xml; false when it is missing or no settings file: not well-formed, or its root
// element is not "parameters" (a second root appended to it would not be XML). An existing file
// that is no settings file is kept as parameters.xml.bad.
bool lf_loadSettingsFile(pugi::xml_document& doc, const fs::path& path)
{
    const pugi::xml_parse_result result = gf_loadXmlDocument(doc, path);
    std::string problem;
    if (!result) {
        // A missing file is an ordinary first start: there is nothing to keep and no alert to log.
        if (result.status == pugi::status_file_not_found)
            return false;
        problem = result.description();
    } else if (std::string_view(doc.document_element().name()) != "parameters") {
        problem = fmt::format("the root element is '{}', not 'parameters'", doc.document_element().name());
    } else {
        return true;
    }
    lf_keepUnreadable(gf_hostPath(path), problem);
    return false;
}

std::string lf_boolText(bool v) { return v ? "true" : "false"; }

// Single-key save: value text of the key into the file; the log line is written by the caller.
void lf_saveKey(const std::string& key, const std::string& valueText)
{
    std::lock_guard lock(g_parametersMutex);
    fs::path path = g_parametersXmlPath;
    pugi::xml_document doc;
    if (!lf_loadSettingsFile(doc, path)) {
        // A failed parse can leave part of the old tree in the document, and a wrong root is still
        // there too. Without the reset the new root would be appended beside it.
        doc.reset();
        pugi::xml_node root = doc.append_child("parameters");
        // The new file holds just this one key. The next load adds the other listed settings with
        // their defaults, apart from the folder keys.
        gf_appendXmlParameter(root, key, valueText);
    } else {
        pugi::xml_node root = doc.child("parameters");
        if (pugi::xml_node found = lf_findKey(doc, key))
            lf_setValueAttribute(found, valueText);
        else
            gf_appendXmlParameter(root, key, valueText);
    }
    if (!gf_writeXmlDocument(doc, path))
        gf_logUnlessStopping(fmt::format("Saving '{}' failed", g_parametersXmlPath));
}

}  // namespace

// ---- XML helpers ----

pugi::xml_parse_result gf_loadXmlDocument(pugi::xml_document& document, const fs::path& path)
{
    return document.load_file(gf_hostPath(path).c_str());
}

bool gf_appendXmlParameter(pugi::xml_node node, std::string_view key, std::string_view value)
{
    return gf_appendXmlNameValue(node, "parameter", key, value);
}

bool gf_appendXmlNameValue(pugi::xml_node node, const char* element, std::string_view key, std::string_view value)
{
    if (node.type() != pugi::node_document && node.type() != pugi::node_element)
        return false;
    pugi::xml_node p = node.append_child(element);
    if (!p)
        return false;
    // From here on a failure leaves the unfinished element in the tree; the caller learns of it by
    // the false result.
    pugi::xml_attribute n = p.append_attribute("name");
    if (!n || !n.set_value(std::string(key).c_str()))
        return false;
    pugi::xml_attribute v = p.append_attribute("value");
    return v && v.set_value(std::string(value).c_str());
}

bool gf_writeXmlDocument(const pugi::xml_document& document, const fs::path& path)
{
    // pugixml's save to a stream returns nothing, so success is judged by the result of the file
    // replacement alone.
    return gf_replaceFileBinary(path, [&](std::ostream& out) { document.save(out); });
}

bool gf_saveXmlDocument(const pugi::xml_document& document, const fs::path& path)
{
    bool ok = gf_writeXmlDocument(document, path);
    gf_logLine(ok ? fmt::format("'{}' saved", path.string()) : fmt::format("could not save to '{}'", path.string()));
    return ok;
}

// ---- settings members ----

bool Parameter::removeFromFile() const
{
    std::lock_guard lock(g_parametersMutex);
    fs::path path = g_parametersXmlPath;
    pugi::xml_document doc;
    // Uses the plain loader, not lf_loadSettingsFile: without a readable file there is nothing to
    // remove, and the file should not be renamed to .bad just for that.
    if (!gf_loadXmlDocument(doc, path))
        return false;
    pugi::xml_node root = doc.child("parameters");
    if (!root)
        return false;
    pugi::xml_node found = lf_findKey(doc, name);
    if (!found)
        return false;
    if (found.parent() == root)
        root.remove_child(found);
    gf_logUnlessStopping(fmt::format("Parameter '{}' removed", name));
    if (!gf_writeXmlDocument(doc, path))
        gf_logUnlessStopping(fmt::format("Saving '{}' failed", g_parametersXmlPath));
    // True says that the key was found. A failed write is reported in the log, not in the result.
    return true;
}

void BoolParameter::logValue() const { gf_logUnlessStopping(fmt::format("{}={}", name, lf_boolText(value.load()))); }
void IntParameter::logValue() const { gf_logUnlessStopping(fmt::format("{}={}", name, value.load())); }
void StringParameter::logValue() const { gf_logUnlessStopping(fmt::format("{}=\"{}\"", name, value.get())); }

// The result tells whether the key was in the file, not whether its value made sense; the load
// appends the key when it is false.
bool BoolParameter::readXml(const pugi::xml_document& doc)
{
    pugi::xml_node found = lf_findKey(doc, name);
    // as_bool looks at the first character: 1, t, T, y and Y mean true, so "yes" is true and "on"
    // is false. The default applies when the element is missing; an element without a value
    // attribute gives false.
    value = found ? found.attribute("value").as_bool(false) : defaultValue;
    logValue();
    return bool(found);
}

bool IntParameter::readXml(const pugi::xml_document& doc, bool log)
{
    pugi::xml_node found = lf_findKey(doc, name);
    if (found) {
        // Text that is no number reads as 0 and is then moved into the limits. For
        // HOLDING_THRESHOLD_METERS "abc" thus gives its minimum 10, not its default 250. The
        // corrected number stays in memory; the document keeps the old text until the setting is
        // saved.
        std::int32_t v = found.attribute("value").as_int(0);
        value = v < minimum ? minimum : (v > maximum ? maximum : v);
    } else {
        value = defaultValue;
    }
    if (log)
        logValue();
    return bool(found);
}

bool StringParameter::readXml(const pugi::xml_document& doc)
{
    pugi::xml_node found = lf_findKey(doc, name);
    value = found ? std::string(found.attribute("value").value()) : defaultValue;
    logValue();
    return bool(found);
}

// Differs from readXml in the log alone: an empty folder slot gets no line, so that up to twenty
// unused slots do not fill the log.
bool StringParameter::readFolderXml(const pugi::xml_document& doc)
{
    pugi::xml_node found = lf_findKey(doc, name);
    value = found ? std::string(found.attribute("value").value()) : defaultValue;
    if (!value.empty())
        logValue();
    return bool(found);
}

namespace {
// A failed append is logged and otherwise ignored, so the setting still receives its default in
// memory.
void lf_appendDefault(pugi::xml_node& parameters, const std::string& key, const std::string& text)
{
    if (!gf_appendXmlParameter(parameters, key, text))
        gf_logUnlessStopping(fmt::format("{}Adding Init XML parameter '{}' with value '{}' failed!", "===> ", key, text));
}
}  // namespace

// Adds the element to the document in memory; gf_loadParameters writes the file once, after the
// last setting. The value is reset as well, so nothing from an earlier run survives.
void BoolParameter::writeDefault(pugi::xml_node& parameters)
{
    lf_appendDefault(parameters, name, lf_boolText(defaultValue));
    value = defaultValue;
    logValue();
}

void IntParameter::writeDefault(pugi::xml_node& parameters)
{
    lf_appendDefault(parameters, name, fmt::format("{}", defaultValue));
    value = defaultValue;
    logValue();
}

void StringParameter::writeDefault(pugi::xml_node& parameters)
{
    lf_appendDefault(parameters, name, defaultValue);
    value = defaultValue;
    logValue();
}

// Stores what value holds at the moment of the call, so it has to be set first. lf_saveKey locks
// g_parametersMutex, which is not recursive: calling save with that mutex held would deadlock.
void BoolParameter::save()
{
    lf_saveKey(name, lf_boolText(value.load()));
    logValue();
}

void IntParameter::save()
{
    lf_saveKey(name, fmt::format("{}", value.load()));
    logValue();
}

void StringParameter::save()
{
    lf_saveKey(name, value.get());
    logValue();
}

// The value is assigned before saving because save reads it back from the object.
void StringParameter::setAndSave(std::string text)
{
    value = std::move(text);
    save();
}

// ---- the load ----

namespace {

// The settings the load handles, grouped by how they are read and shown. A setting in none of the
// lists is neither read nor given its default, ALL_INSTALL_PATH for example. The pairs of list3
// point to one object through two of its base classes, the number and the control.
struct LoadLists {
    std::vector<CheckboxParameter*> list1;
    std::vector<IntParameter*> list2;
    std::vector<std::pair<IntParameter*, const ParameterControl*>> list3;
    std::vector<StringParameter*> list4;
    std::vector<StringEditParameter*> list5;
};

// A new setting has to be entered here to take part in the load. The order within and between the
// lists is also the order of the elements in a newly made file and of the lines in the log.
LoadLists lf_buildLists()
{
    LoadLists l;
    l.list1.assign(g_checkboxParameters.begin(), g_checkboxParameters.end());
    l.list2 = {&CUSTOM_PARKING_PERCENTAGE, &MAIN_WINDOW_X,          &MAIN_WINDOW_Y,  &LATERAL_RANGE, &AIRPORT_RANGE,
               &AUTO_RANGE_ABOVE_HEIGHT,   &AIRPORT_HEIGHT,         &LAST_EPOCH_TIME, &HOLDING_THRESHOLD_METERS,
               &MAX_HOLDING_MINUTES,       &CUSTOM_MAX_PARK,        &MAX_LIVE,       &P3D_VERSION};
    l.list3 = {{&MATCHING_DEPTH, &MATCHING_DEPTH}, {&RANGE, &RANGE},
               {&MAX_FIT, &MAX_FIT},               {&AR_ABOVE_HEIGHT, &AR_ABOVE_HEIGHT},
               {&MAX_PARK_SEL, &MAX_PARK_SEL},     {&MAX_LIVE_SEL, &MAX_LIVE_SEL},
               {&AIRP_RANGE, &AIRP_RANGE},         {&AIRP_HEIGHT, &AIRP_HEIGHT},
               {&TIME_SHIFT_DAYS, &TIME_SHIFT_DAYS}, {&TIME_SHIFT_HOURS, &TIME_SHIFT_HOURS},
               {&TIME_SHIFT_MINS, &TIME_SHIFT_MINS}};
    l.list4 = {&PROGRAM_VERSION, &SIM_INSTALL_PATH};
    for (StringParameter* p : g_lfolders)
        l.list4.push_back(p);
    for (StringParameter* p : g_afolders)
        l.list4.push_back(p);
    for (StringParameter* p : {&PROGRAM_INSTALL_PATH, &AIG_VERSION, &DBASE_VERSION, &AIRPORTS_VERSION})
        l.list4.push_back(p);
    // DESTINATION has an edit control but sits in the plain list, so the load fills its value
    // without queuing an update of the control.
    l.list4.push_back(&DESTINATION);
    l.list5 = {&BLOCK_CALLSIGN};
    return l;
}

// Check marks of list 1, and the values of lists 3 and 5 in their controls.
void lf_showAfterLoad(const LoadLists& l, std::vector<std::function<void()>>& shows)
{
    for (CheckboxParameter* p : l.list1)
        shows.emplace_back([p] { p->showCheck(); });
    for (const auto& [p, control] : l.list3) {
        // The number is copied now, so the control shows what was loaded even if the setting
        // changes before the closure runs. The check marks and string edits read their value when
        // they are shown. The closures hold pointers to global settings, not references into the
        // lists.
        auto v = p->value.load();
        shows.emplace_back([control = control, v] { control->showText(fmt::format("{}", v)); });
    }
    for (StringEditParameter* p : l.list5)
        shows.emplace_back([p] { p->showValue(); });
}

}  // namespace

void gf_loadParameters()
{
    gf_logLine(gf_bannerLine(70, 0, true, false, "parameters"));
    LoadLists l = lf_buildLists();
    std::vector<std::function<void()>> shows;
    {
        std::lock_guard lock(g_parametersMutex);
        fs::path path = g_parametersXmlPath;
        pugi::xml_document doc;
        if (!lf_loadSettingsFile(doc, path)) {
            gf_logLine(g_parametersXmlPath + " not found, default values taken:");
            doc.reset();
            pugi::xml_node root = doc.append_child("parameters");
            for (CheckboxParameter* p : l.list1)
                p->writeDefault(root);
            for (IntParameter* p : l.list2)
                p->writeDefault(root);
            for (const auto& entry : l.list3)
                entry.first->writeDefault(root);
            for (StringParameter* p : l.list4) {
                // An absent folder key already means an empty folder, so the new file does without
                // these elements.
                if (!lf_isFolderKey(p->name))
                    p->writeDefault(root);
                else
                    p->value = p->defaultValue;  // not written, but not left from an earlier run either
            }
            for (StringEditParameter* p : l.list5)
                p->writeDefault(root);
            gf_saveXmlDocument(doc, path);
        } else {
            gf_logLine(fmt::format("from '{}'", g_parametersXmlPath));
            pugi::xml_node root = doc.child("parameters");
            auto lt_append = [&root](const std::string& key, const std::string& text) {
                if (root)
                    gf_appendXmlParameter(root, key, text);
            };
            // When readXml returns false the value already holds the default, and that is what
            // gets appended. Elements that belong to no listed setting are not touched and go back
            // into the file as they were.
            for (CheckboxParameter* p : l.list1)
                if (!p->readXml(doc))
                    lt_append(p->name, lf_boolText(p->value.load()));
            for (IntParameter* p : l.list2)
                if (!p->readXml(doc, true))
                    lt_append(p->name, fmt::format("{}", p->value.load()));
            for (const auto& entry : l.list3)
                if (!entry.first->readXml(doc, true))
                    lt_append(entry.first->name, fmt::format("{}", entry.first->value.load()));
            for (StringParameter* p : l.list4) {
                if (lf_isFolderKey(p->name)) {
                    // Present but empty is the one case that removes the key; a missing folder key
                    // is simply left missing.
                    if (p->readFolderXml(doc) && p->value.empty()) {
                        // Duplicates of the key go too: the file the load writes loads unchanged.
                        while (pugi::xml_node found = lf_findKey(doc, p->name))
                            found.parent().remove_child(found);
                        gf_logUnlessStopping(fmt::format("Parameter '{}' removed", p->name));
                    }
                } else if (!p->readXml(doc)) {
                    lt_append(p->name, p->value.get());
                }
            }
            for (StringEditParameter* p : l.list5)
                if (!p->readXml(doc))
                    lt_append(p->name, p->value.get());
            gf_saveXmlDocument(doc, path);
        }
        lf_showAfterLoad(l, shows);
    }
    // The controls belong to the window thread, which may itself wait for the file lock.
    for (auto& show : shows)
        show();
    gf_logLine(gf_bannerLine(70, 10, false, true, ""));
}

void gf_initParameters()
{
    gf_loadParameters();
    gf_programVersionStep();
    // The load sets just RANGE.value. This call derives the working range in miles and metres from
    // it and selects the combo box entry: 40 gives 84080 metres.
    gf_setRange(RANGE.value);
}
