#pragma once
// Scenery BGL files with airports, written for the tests, the benchmark and the demo: a 56-byte
// header, one airport section (type 3) with one subsection entry, and the airport records (0x00AB,
// or the older 0x003C) one after the other, each with its subrecords (name 0x0019, helipads
// 0x0026, a parking list 0x00AD or 0x003D, fillers), every record 4-byte aligned and the data
// running to the end of the file. The knobs write what a reader must survive: size fields of 0 or
// too large, a header size other than 56, the section flag of 20-byte subsection entries, any
// float (NaN, edge radii and headings), subrecords in any order, fillers, trailing bytes.
//
//   BglFile file;
//   BglAirport& a = file.airports.emplace_back();
//   a.ident = "EGLL";
//   a.subrecords = {gf_bglName("London Heathrow"), gf_bglParkingList({{.nameIndex = 10, .number = 1, ...}}, a)};
//   gf_writeBgl(file, "EGLL.bgl");
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AirportLayout;

enum class BglForm { current, old };  // airport 0x00AB with list 0x00AD, or 0x003C with 0x003D

struct BglParking {
    uint32_t nameIndex = 10;  // 6 bits: 0 none, 1 PARKING, 2 N_PARKING .. 9 NW_PARKING, 10 GATE, 11 DOCK, 12.. GATE_A..
    uint32_t number = 1;      // 12 bits
    uint32_t type = 8;        // 4 bits: 1 RAMP_GA .. 7 RAMP_MIL_COMBAT, 8 GATE_SMALL .. 10 GATE_HEAVY, 11 DOCK_GA
    uint32_t pushBack = 0;    // 2 bits: NONE, LEFT, RIGHT, BOTH
    double lat = 0;
    double lon = 0;
    float radiusM = 20;
    float headingDeg = 0;
    std::optional<int32_t> altitudeMm;  // the further word of a 0x00AD item; the airport's altitude when none
    std::vector<std::string> airlineCodes;  // up to 4 characters each
};

struct BglHelipad {
    double lat = 0;
    double lon = 0;
    int32_t altitudeMm = 0;
    float lengthM = 20;
    float widthM = 20;
    float headingDeg = 0;
};

// One subrecord: its id and the bytes after its 6-byte head; size replaces the size field.
struct BglSubrecord {
    uint16_t id = 0;
    std::string body;
    std::optional<uint32_t> size;
};

struct BglAirport {
    BglForm form = BglForm::current;
    std::string ident = "KTST";         // encoded into the ident word
    std::optional<uint32_t> identWord;  // the ident word as given
    double lat = 0;
    double lon = 0;
    int32_t altitudeMm = 0;
    float magvarDeg = 0;
    std::vector<BglSubrecord> subrecords;
    std::optional<uint32_t> size;  // replaces the record's size field
};

struct BglFile {
    uint32_t headerSize = 56;             // the header's size word; the header is 56 bytes whatever it says
    uint32_t sectionFlags = 1;            // bit 16: subsection entries of 20 bytes (the entry is then 20 bytes)
    std::optional<uint32_t> sectionCount; // the header's number of sections, 1 when none
    std::vector<BglAirport> airports;
    std::string trailing;                 // bytes after the data, not aligned
};

// Coordinates as the file stores them (rounded to the nearest unit).
uint32_t gf_bglLatitude(double lat);
uint32_t gf_bglLongitude(double lon);
// Four characters of A-Z, 0-9 and blank in base 38, shifted left by 5 bits.
uint32_t gf_bglIdent(std::string_view ident);

// The name's bytes (the simulator's single-byte code page) padded with NUL to a multiple of 4.
BglSubrecord gf_bglName(std::string_view name);
BglSubrecord gf_bglHelipad(const BglHelipad& helipad);
// The list in the airport's form; items without an altitude get the airport's.
BglSubrecord gf_bglParkingList(const std::vector<BglParking>& items, const BglAirport& airport);
// A subrecord of another kind with bodyBytes NUL bytes (bodyBytes + 6 rounded up to 4).
BglSubrecord gf_bglFiller(uint16_t id, std::size_t bodyBytes = 2);

// The file's bytes; std::invalid_argument for a field that does not fit (a parking name index or
// number, an airline code).
std::string gf_bglBytes(const BglFile& file);
// Writes the bytes, creating the folders; std::runtime_error when the file cannot be written.
void gf_writeBgl(const BglFile& file, const std::filesystem::path& path);

// The airport of an airport XML source (the compiler's input), the subset the writer knows: the
// Airport element's ident, name, lat, lon, alt and magvar; its Helipad (lat, lon, alt, length,
// width, heading) and TaxiwayParking (lat, lon, heading, radius, type, name, number, airlineCodes,
// pushBack) children, in file order, helipads before the list. Lengths are metres unless they end
// in F (feet). std::runtime_error naming the fault.
BglFile gf_bglFromAirportXml(const std::filesystem::path& xmlFile, BglForm form = BglForm::current);
BglFile gf_bglFromAirportXmlText(std::string_view xml, BglForm form = BglForm::current);
// The airport of a layout (data/runways.json): its stands as gates named by the prefix and number
// of their name ("501", "g12", "A3"), with a radius that keeps each clear of its nearest neighbour,
// at most 40 m. std::invalid_argument for a stand name that has no such form.
BglFile gf_bglFromLayout(const AirportLayout& layout, BglForm form = BglForm::current);
// The radius the layout's stand gets: min(40, floor(0.55 x the distance to its nearest neighbour)).
double gf_layoutStandRadiusM(const AirportLayout& layout, std::size_t stand);
