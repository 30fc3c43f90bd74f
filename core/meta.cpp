/*
 * Writes a block of name/value entries into an XML tree and looks single entries up again. Both
 * directions take the entry names from the same slots, so what is written can be found by its
 * slot. The writer ends with one simulator entry, chosen by g_simName, which must be set
 * beforehand.
 */
#include "core/meta.h"

#include "core/log.h"
#include "core/parameters.h"
#include "core/timetexts.h"
#include "core/version.h"

#include <fmt/format.h>

StringParameter META_AUTHOR("author", "");
StringParameter META_DATE("date", "");
StringParameter META_VERSION("version", "");
StringParameter META_COPYRIGHT("copyright", "Copyright (c) Quillaby, the makers of QLBY_P3D. All rights reserved.");
StringParameter META_MSFS("MSFS", "");
StringParameter META_P3D("P3D", "");

SharedText g_simName{"MSFS"};

namespace {
bool lf_appendInfo(pugi::xml_node meta, const std::string& name, const std::string& value)
{
    return gf_appendXmlNameValue(meta, "info", name, value);
}
}  // namespace

bool gf_writeMeta(pugi::xml_node node)
{
    if (node.type() != pugi::node_document && node.type() != pugi::node_element)
        return false;
    pugi::xml_node meta = node.append_child("meta");
    if (!meta)
        return false;
    // The chain stops at the first failure and does not undo: the meta element and the entries
    // added so far stay in the tree.
    if (!lf_appendInfo(meta, META_AUTHOR.name, "QLBY_P3D") || !lf_appendInfo(meta, META_VERSION.name, g_programVersion.toString()) ||
        !lf_appendInfo(meta, META_DATE.name, gf_dateText()) || !lf_appendInfo(meta, META_COPYRIGHT.name, META_COPYRIGHT.defaultValue))
        return false;
    std::string sim = g_simName.get();
    if (sim == "P3D")
        return lf_appendInfo(meta, META_P3D.name, "v5/v6");
    // Every name except P3D ends up under the MSFS key; "MSFS" gives 2020, anything else 2024.
    return lf_appendInfo(meta, META_MSFS.name, sim == "MSFS" ? "2020" : "2024");
}

bool gf_readMetaInfo(const pugi::xml_document& document, StringParameter& slot)
{
    try {
        // Binding the name as an XPath variable keeps a quote in it from breaking the expression.
        pugi::xpath_variable_set vars;
        vars.add("key", pugi::xpath_type_string);
        vars.set("key", slot.name.c_str());
        pugi::xpath_query query("/meta/info[@name=$key]", &vars);
        pugi::xml_node found = query.evaluate_node(document).node();
        if (!found) {
            slot.value = std::string();
            return false;
        }
        slot.value = std::string(found.attribute("value").value());
        return true;
    } catch (const pugi::xpath_exception& e) {
        const char* what = e.what();
        gf_logLine(what && *what ? what : "No error");
        return false;
    }
}
