#pragma once
// Airport parking files (ICAO.xml): three top-level elements meta, parameters and parkpositions,
// one parkpos per stand with its weekly schedule as opt children. The writer, the readers of one
// stand and one schedule entry, the half-hour lists, the parameter getters and the packed quality
// factor. Controller thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "records/stand.h"

// One parking file in memory, as the scenery decoder and the learned-file save hand it to the
// writer.
struct AirportFile {
    std::string ICAO;
    std::string airport_name;
    std::string BGLpath;
    std::string publisher;
    int32_t Qf_real = 0;
    int32_t Qf_soft = 0;
    int32_t altitude = 0;  // feet
    std::vector<Stand> stands;
};

// What the program keeps of the loaded park airport file until the next one is read.
struct ApfInfo {
    std::string airport_name;
    std::string publisher;
    int32_t altitude = 0;  // feet
};

// The loaded park airport file: its information, its packed quality factor (see
// gf_packQualityFactor) and whether a handmade learned file replaced its stands. The traffic
// manager clears them before each read.
extern ApfInfo g_parkApfInfo;
extern int64_t g_apfQualityFactor;
extern bool g_apfHandmade;

// Bounds of a parsed file: stands in a table and entries in one stand's schedule. What lies
// beyond is skipped with an alert.
inline constexpr std::size_t MAX_APF_STANDS = 4000;
inline constexpr std::size_t MAX_STAND_OPTIONS = 1024;

// Writer modes: a learned file (only what was learned and changed) or a full file (generated).
inline constexpr int APF_LEARNED = 0;
inline constexpr int APF_FULL = 1;

// Writes the file (meta block naming P3D, parameters, parkpositions) to a temporary file renamed
// over path: "'{}' saved" in the log, or the alert "could not save to '{}'" with the old file
// kept. False when a block could not be built or the file not saved. Fake entries and entries set
// aside (index 0) are never written.
bool gf_writeApf(const AirportFile& file, const std::filesystem::path& path, int mode);
// Appends the parameters element; false when a node cannot be added.
bool lf_writeApfParameters(pugi::xml_node document, const AirportFile& file, int mode);
// Appends name="true"/"false"; false for a null node.
bool lf_appendBoolAttribute(pugi::xml_node node, const char* name, bool value);

// Appends the stand of a parkpos element (its schedule entries get source) to the table, or
// nothing when latitude and longitude are both 0 or a coordinate, the heading or the radius is no
// finite number (alert). Entries beyond MAX_STAND_OPTIONS are skipped (alert).
void lf_readParkpos(const pugi::xml_node& parkpos, const std::string& name, int32_t source, std::vector<Stand>& stands);

// The names of one schedule entry: cs split at its first ':'; a registration known to the
// aircraft database gives airline (its operator when named) and type, else the attributes do.
struct StandOptionNames {
    std::string callsign;
    std::string callsign2;
    std::string airline;
    std::string type;
};
StandOptionNames lf_readStandOption(const pugi::xml_node& opt);
// The entry of an opt element: names, reg, soft, hh; day read as an unsigned number (learned
// merge: signed); index and source as given.
StandOption gf_readOptElement(const pugi::xml_node& opt, int32_t index, int32_t source, bool signedDay);

// "14,15,16" <-> bits 14 to 16 of the 48 half-hours. An invalid piece (no digit, outside 0..47,
// a leading blank) is skipped after the alert "gf_hours2bitset invalid hour '{}' in {}".
uint64_t gf_hours2bitset(std::string_view text);
std::string gf_bitset2hours(uint64_t halfHours);

// The packed quality factor: Qf_soft in the high and Qf_real in the low 32 bits, each half an
// unsigned 32-bit image of its value (-1 for a part that is not given is 0xFFFFFFFF).
int64_t gf_packQualityFactor(int32_t real, int32_t soft);
int32_t gf_qualityFactorReal(int64_t packed);
int32_t gf_qualityFactorSoft(int64_t packed);
// "  " when both parts are negative; "{:2}/{:2}" of real and soft while real is below 45; else
// "{:2}" of real.
std::string lf_qualityFactorText(int64_t packed);

// The parameter "/parameters/parameter[@name='{name}']" (the first match) of a parking file;
// none when there is no such element. Its value attribute, missing read as false, 0 or "":
// booleans are true when the text begins with 1, t, T, y or Y; integers are signed 32-bit decimal
// numbers, beyond the range taking its nearest limit.
std::optional<bool> lf_apfBoolParameter(const pugi::xml_document& document, std::string_view name);
std::optional<int32_t> lf_apfIntParameter(const pugi::xml_document& document, std::string_view name);
std::optional<std::string> lf_apfStringParameter(const pugi::xml_document& document, std::string_view name);
// The decimal reading of those parameters and attributes: optional blanks, an optional sign,
// digits up to the first other character; no digit reads 0.
int32_t gf_apfIntText(std::string_view text);
uint32_t gf_apfUintText(std::string_view text);  // a negative number reads 0
