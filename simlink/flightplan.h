#pragma once
// AI flight-plan files: <object id>.pln in the folder orig_dest of the program data folder. The
// folder lives from the start of a run to its end. Paths are mapped with gf_hostPath for access.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "records/accategory.h"

// <program data folder>/orig_dest, set by gf_createFlightPlanFolder.
extern std::filesystem::path g_flightPlanFolder;

// Creates the program data folder and orig_dest when missing. A failing existence query other
// than "not found" throws std::filesystem::filesystem_error.
void gf_createFlightPlanFolder();
// "{}.pln" with the object id.
std::filesystem::path gf_flightPlanFileName(std::uint32_t objectId);
// "IFR" for Buzjets, Large and Heavy, else "VFR".
std::string_view gf_flightRules(AcCategory category);
// Writes the eight lines of the flight plan (CR LF line ends, truncating); origin and destination
// are XML-escaped. False, and nothing written, when the file cannot be opened.
bool gf_writeFlightPlanFile(const std::filesystem::path& path, AcCategory category, std::string_view origin,
                            std::string_view destination);
// Removes the folder with everything in it; a failure is logged, never raised.
void gf_removeFlightPlanFolder();
