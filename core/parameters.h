#pragma once
// parameters.xml: loading all settings at the start of a run, and the small XML helpers that the
// airport parking files and the scanned-liveries file share. Saves of single keys and the load
// are serialised with each other (one lock from reading the file to renaming the new one), and
// the file is replaced atomically (temporary file, then rename).
#include <filesystem>
#include <string_view>

#include <pugixml.hpp>

// First step of every run's start-up: loads every setting (gf_loadParameters), runs the version
// step, then gf_setRange(RANGE.value).
void gf_initParameters();
// Loads every setting from g_parametersXmlPath, appending missing keys with their defaults and
// writing the file back; a missing or unreadable file is replaced by one of defaults (an
// unreadable one is kept as parameters.xml.bad first). Logs the banner and one line per setting.
void gf_loadParameters();

// Appends <parameter name="key" value="value"/> to a document or element node; false otherwise.
bool gf_appendXmlParameter(pugi::xml_node node, std::string_view key, std::string_view value);
// Appends <element name="key" value="value"/>; false when node cannot take it.
bool gf_appendXmlNameValue(pugi::xml_node node, const char* element, std::string_view key, std::string_view value);
// Saves with the default formatting (temporary file + rename); logs "'{}' saved" or
// "could not save to '{}'".
bool gf_saveXmlDocument(const pugi::xml_document& document, const std::filesystem::path& path);
// The same without the log line; for callers that log their own.
bool gf_writeXmlDocument(const pugi::xml_document& document, const std::filesystem::path& path);
// Loads an XML file through the path mapping.
pugi::xml_parse_result gf_loadXmlDocument(pugi::xml_document& document, const std::filesystem::path& path);
