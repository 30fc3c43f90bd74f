#pragma once
// The meta block of the program's own XML files: <meta> with <info name=".." value=".."/>
// entries author, version, date, copyright and the simulator entry.
#include "core/settings.h"

#include <pugixml.hpp>

// Slots of the meta entries (keys "author", "date", "version", "copyright", "MSFS", "P3D");
// never stored in parameters.xml.
extern StringParameter META_AUTHOR;
extern StringParameter META_DATE;
extern StringParameter META_VERSION;
extern StringParameter META_COPYRIGHT;
extern StringParameter META_MSFS;
extern StringParameter META_P3D;

// The simulator name; "MSFS" at start; writers set it to "P3D" before gf_writeMeta.
extern SharedText g_simName;

// Appends the meta block as the node's last child; false for a node that is neither document nor
// element or when an entry could not be added completely.
bool gf_writeMeta(pugi::xml_node node);
// "/meta/info[@name='{slot key}']": found -> slot.value = its value ("" when none), true;
// not found -> slot.value emptied, false.
bool gf_readMetaInfo(const pugi::xml_document& document, StringParameter& slot);
inline bool gf_readMetaInfo(StringParameter& slot, const pugi::xml_document& document) { return gf_readMetaInfo(document, slot); }
