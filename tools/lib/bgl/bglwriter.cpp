/*
 * Encodes airports as the bytes of a scenery BGL file: a header, one section header, one
 * subsection entry, the airport records and optional trailing bytes. Two builders, one for airport
 * XML and one for a layout, fill a BglFile whose airport holds subrecord bodies that are already
 * encoded; gf_bglBytes then adds ids, sizes and offsets, and gf_writeBgl stores the result. Sizes
 * and counts that are set in these structures replace the computed ones, which allows files that
 * contradict themselves. An airport's form and altitude must be set before its parking list is
 * built, because the list reads both.
 */
#include "tools/lib/bgl/bglwriter.h"

#include "tools/lib/e2e/airportlayout.h"
#include "tools/lib/toolsupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

#include <fmt/format.h>
#include <pugixml.hpp>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t BGL_MAGIC = 0x19920201;
constexpr uint32_t BGL_MAGIC2 = 0x08051803;
constexpr std::size_t HEADER_BYTES = 56;
constexpr std::size_t SECTION_HEADER_BYTES = 20;
// With this bit in the section flags a subsection entry takes 20 bytes instead of 16.
constexpr uint32_t LONG_ENTRIES = 0x10000;

// Overwrites four bytes that must already exist, lowest byte first: 0x19920201 becomes 01 02 92
// 19.
void lf_put32(std::string& out, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void lf_append32(std::string& out, uint32_t v)
{
    out.append(4, '\0');
    lf_put32(out, out.size() - 4, v);
}

void lf_append16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void lf_appendFloat(std::string& out, float v) { lf_append32(out, std::bit_cast<uint32_t>(v)); }

// Counts from the start of the string, so the padding aligns the file only if the string itself
// begins at a multiple of 4.
void lf_pad4(std::string& out)
{
    while (out.size() % 4 != 0)
        out += '\0';
}

// A record: id, size (the true one unless replaced), body.
std::string lf_record(uint16_t id, const std::string& body, std::optional<uint32_t> size)
{
    std::string out;
    lf_append16(out, id);
    // The size includes the 6 bytes of id and size: a body of 10 bytes gives 16.
    lf_append32(out, size.value_or(static_cast<uint32_t>(6 + body.size())));
    out += body;
    return out;
}

// A length of the airport XML: metres, or feet with a trailing F (M for metres is taken too).
double lf_lengthM(const char* text, const char* what)
{
    std::string t = text;
    double factor = 1;
    if (!t.empty() && (t.back() == 'F' || t.back() == 'f')) {
        factor = 0.3048;
        t.pop_back();
    } else if (!t.empty() && (t.back() == 'M' || t.back() == 'm')) {
        t.pop_back();
    }
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The number must use up the whole text. "100F" gives 30.48, while "F" alone, "12 F" and an
    // empty text throw.
    if (t.empty() || end != t.c_str() + t.size())
        throw std::runtime_error(fmt::format("{} '{}' is no length", what, text));
    return v * factor;
}

// Altitudes are stored as whole millimetres, the fraction cut off as the compiler does.
int32_t lf_millimetres(double metres) { return static_cast<int32_t>(std::trunc(metres * 1000)); }

// Refuses a missing attribute, an empty one and one with text after the number, such as "51.4x",
// so a damaged coordinate does not turn into 0.
double lf_number(const pugi::xml_node& node, const char* name)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        throw std::runtime_error(fmt::format("{} has no {}", node.name(), name));
    char* end = nullptr;
    const double v = std::strtod(a.value(), &end);
    if (end == a.value() || *end != '\0')
        throw std::runtime_error(fmt::format("{} {} '{}' is no number", node.name(), name, a.value()));
    return v;
}

// A missing attribute yields the default, but a value outside the table throws, so a misspelt name
// is not taken for the default.
uint32_t lf_enumValue(const std::map<std::string, uint32_t>& values, const pugi::xml_node& node, const char* name,
                      uint32_t none)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return none;
    const auto it = values.find(a.value());
    if (it == values.end())
        throw std::runtime_error(fmt::format("{} {} '{}' is not known", node.name(), name, a.value()));
    return it->second;
}

const std::map<std::string, uint32_t>& lf_parkingNames()
{
    static const std::map<std::string, uint32_t> names = [] {
        std::map<std::string, uint32_t> m{{"NONE", 0},      {"PARKING", 1},    {"N_PARKING", 2},  {"NE_PARKING", 3},
                                          {"E_PARKING", 4}, {"SE_PARKING", 5}, {"S_PARKING", 6},  {"SW_PARKING", 7},
                                          {"W_PARKING", 8}, {"NW_PARKING", 9}, {"GATE", 10},      {"DOCK", 11}};
        // The letters follow DOCK: GATE_A is 12 and GATE_Z is 37, which fits the 6 bits of the
        // name index.
        for (char c = 'A'; c <= 'Z'; ++c)
            m[std::string("GATE_") + c] = static_cast<uint32_t>(c - 'A' + 12);
        return m;
    }();
    return names;
}

const std::map<std::string, uint32_t>& lf_parkingTypes()
{
    static const std::map<std::string, uint32_t> types{
        {"NONE", 0},           {"RAMP_GA", 1},          {"RAMP_GA_SMALL", 2},   {"RAMP_GA_MEDIUM", 3},
        {"RAMP_GA_LARGE", 4},  {"RAMP_CARGO", 5},       {"RAMP_MIL_CARGO", 6},  {"RAMP_MIL_COMBAT", 7},
        {"GATE_SMALL", 8},     {"GATE_MEDIUM", 9},      {"GATE_HEAVY", 10},     {"DOCK_GA", 11},
        {"FUEL", 12},          {"VEHICLE", 13}};
    return types;
}

// Windows-1252 bytes of a UTF-8 text: the Latin-1 range as one byte, anything else as '?'.
std::string lf_singleByte(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
            // The lead byte supplies the top two bits and the next byte the lower six: C3 A9 gives
            // C0 | 29 = E9.
            out += static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            // Skips the continuation bytes, so a character of three bytes becomes one '?' and not
            // three.
            while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80)
                ++i;
            out += '?';
        }
    }
    return out;
}

// The name index and number of a stand name "prefix + number".
void lf_parkingNameParts(const std::string& name, uint32_t& index, uint32_t& number)
{
    static const std::map<std::string, uint32_t> prefixes{{"", 0},   {"r", 1},  {"p", 2},  {"np", 3},  {"ep", 4}, {"sep", 5},
                                                          {"sp", 6}, {"swp", 7}, {"wp", 8}, {"nwp", 9}, {"g", 10}};
    const std::size_t digits = name.find_first_of("0123456789");
    const std::string prefix = digits == std::string::npos ? name : name.substr(0, digits);
    const std::string rest = digits == std::string::npos ? std::string() : name.substr(digits);
    // Accepts one to four digits up to 4095, the most that 12 bits hold. A leading zero is refused
    // because it would be lost: "A07" would come back as A7. The tests for length and digits stand
    // before std::stoul, so it sees nothing but a short run of digits.
    const bool plainNumber = !rest.empty() && rest.size() <= 4 && rest.find_first_not_of("0123456789") == std::string::npos &&
                             (rest == "0" || rest[0] != '0') && std::stoul(rest) <= 0xFFF;
    const auto known = prefixes.find(prefix);
    if (plainNumber && known != prefixes.end()) {
        index = known->second;
    } else if (plainNumber && prefix.size() == 1 && prefix[0] >= 'A' && prefix[0] <= 'Z') {
        // A single capital letter continues the numbering of lf_parkingNames: "A12" gives index 12
        // and number 12.
        index = static_cast<uint32_t>(prefix[0] - 'A' + 12);
    } else {
        throw std::invalid_argument(fmt::format("the stand name '{}' is no prefix and number of a scenery file", name));
    }
    number = static_cast<uint32_t>(std::stoul(rest));
}

}  // namespace

// Counts from the north pole southwards over 2^29 steps: 90 gives 0, 45 gives 0x08000000 and the
// equator 0x10000000.
uint32_t gf_bglLatitude(double lat) { return static_cast<uint32_t>(std::llround((90.0 - lat) * 536870912.0 / 180.0)); }

// Counts eastwards from 180 degrees west: -180 gives 0 and longitude 0 gives 0x18000000.
uint32_t gf_bglLongitude(double lon) { return static_cast<uint32_t>(std::llround((lon + 180.0) * 805306368.0 / 360.0)); }

// Reads the ident as a number in base 38, with space as 0, '0' to '9' as 2 to 11 and 'A' to 'Z' as
// 12 to 37. "EGLL" is 16, 18, 23, 23 and makes 904841 before the shift. Lower-case letters throw.
uint32_t gf_bglIdent(std::string_view ident)
{
    uint32_t value = 0;
    for (char c : ident) {
        uint32_t digit;
        if (c == ' ')
            digit = 0;
        else if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - 46);
        else if (c >= 'A' && c <= 'Z')
            digit = static_cast<uint32_t>(c - 53);
        else
            throw std::invalid_argument(fmt::format("'{}' is no character of an ident", c));
        value = value * 38 + digit;
    }
    // The low five bits stay zero. The 27 bits above them hold up to five characters, as 38^5 is
    // below 2^27.
    return value << 5;
}

BglSubrecord gf_bglName(std::string_view name)
{
    std::string body(name);
    // Pads so that the whole record, with its 6-byte head, is a multiple of 4: a name of 8
    // characters gets two zeros. A name of 6 fits exactly and gets no terminating zero.
    while ((body.size() + 6) % 4 != 0)
        body += '\0';
    return {0x0019, body, std::nullopt};
}

// The body is 30 bytes, so the record comes to 36 and needs no padding.
BglSubrecord gf_bglHelipad(const BglHelipad& h)
{
    std::string body;
    body += '\0';  // surface
    body += '\1';  // type H
    lf_append32(body, 0xFFFFFF00);  // colour
    lf_append32(body, gf_bglLongitude(h.lon));
    lf_append32(body, gf_bglLatitude(h.lat));
    lf_append32(body, static_cast<uint32_t>(h.altitudeMm));
    lf_appendFloat(body, h.lengthM);
    lf_appendFloat(body, h.widthM);
    lf_appendFloat(body, h.headingDeg);
    return {0x0026, body, std::nullopt};
}

// An item takes 40 bytes in the current form and 36 in the old one, plus 4 for each airline code.
// With the 2-byte count and the 6-byte record head the list stays a multiple of 4.
BglSubrecord gf_bglParkingList(const std::vector<BglParking>& items, const BglAirport& airport)
{
    const bool current = airport.form == BglForm::current;
    std::string body;
    if (items.size() > 0xFFFF)
        throw std::invalid_argument("more than 65535 parking items");
    lf_append16(body, static_cast<uint16_t>(items.size()));
    for (const BglParking& p : items) {
        // Checked before packing, since a value too wide for its field would spill into its
        // neighbour.
        if (p.nameIndex > 0x3F || p.number > 0xFFF || p.type > 0xF || p.pushBack > 3 || p.airlineCodes.size() > 0xFF)
            throw std::invalid_argument(fmt::format("parking {} {} does not fit its bit field", p.nameIndex, p.number));
        // Index 12, push-back 3, type 10 and number 12 without codes give 0xC | 0xC0 | 0xA00 |
        // 0xC000 = 0xCACC.
        lf_append32(body, p.nameIndex | p.pushBack << 6 | p.type << 8 | p.number << 12 |
                              static_cast<uint32_t>(p.airlineCodes.size()) << 24);
        lf_appendFloat(body, p.radiusM);
        lf_appendFloat(body, p.headingDeg);
        for (int i = 0; i < 4; ++i)
            lf_append32(body, 0);  // tee offsets
        lf_append32(body, gf_bglLongitude(p.lon));
        lf_append32(body, gf_bglLatitude(p.lat));
        // An item without its own altitude takes the airport's. The old form has no room for one,
        // so there the value is dropped.
        if (current)
            lf_append32(body, static_cast<uint32_t>(p.altitudeMm.value_or(airport.altitudeMm)));
        for (const std::string& code : p.airlineCodes) {
            if (code.size() > 4)
                throw std::invalid_argument(fmt::format("airline code '{}' is longer than 4 characters", code));
            std::string field = code;
            field.resize(4, '\0');
            body += field;
        }
    }
    return {static_cast<uint16_t>(current ? 0x00AD : 0x003D), body, std::nullopt};
}

BglSubrecord gf_bglFiller(uint16_t id, std::size_t bodyBytes)
{
    std::string body(bodyBytes, '\0');
    while ((body.size() + 6) % 4 != 0)
        body += '\0';
    return {id, body, std::nullopt};
}

std::string gf_bglBytes(const BglFile& file)
{
    const bool longEntries = (file.sectionFlags & LONG_ENTRIES) != 0;
    const std::size_t entryBytes = longEntries ? 20 : 16;
    std::string data;
    for (const BglAirport& a : file.airports) {
        const bool current = a.form == BglForm::current;
        std::string body;
        body.append(6, '\0');  // counts of runways, frequencies, starts, approaches, aprons, helipads
        lf_append32(body, gf_bglLongitude(a.lon));
        lf_append32(body, gf_bglLatitude(a.lat));
        lf_append32(body, static_cast<uint32_t>(a.altitudeMm));
        for (int i = 0; i < 3; ++i)
            lf_append32(body, 0);  // tower position
        // The field holds 0 to 360 degrees, so a variation of -2.5 is stored as 357.5.
        lf_appendFloat(body, a.magvarDeg < 0 ? a.magvarDeg + 360.0f : a.magvarDeg);
        lf_append32(body, a.identWord.value_or(gf_bglIdent(a.ident)));
        // One extra word in the current form makes the record's head 60 bytes instead of 56; the
        // subrecords start right behind it.
        for (int i = 0; i < (current ? 4 : 3); ++i)
            lf_append32(body, 0);  // region, fuel and the rest of the head
        for (const BglSubrecord& s : a.subrecords)
            body += lf_record(s.id, s.body, s.size);
        data += lf_record(current ? 0x00AB : 0x003C, body, a.size);
        // This padding lies outside the airport's own size, but counts in the data size of the
        // subsection.
        lf_pad4(data);
    }

    std::string out(HEADER_BYTES, '\0');
    lf_put32(out, 0, BGL_MAGIC);
    // May differ from the real length: the bytes and the offsets below keep to HEADER_BYTES in
    // either case.
    lf_put32(out, 4, file.headerSize);
    lf_put32(out, 16, BGL_MAGIC2);
    // One section header follows even when another count is stored.
    lf_put32(out, 20, file.sectionCount.value_or(1));
    lf_append32(out, 3);  // airport section
    lf_append32(out, file.sectionFlags);
    lf_append32(out, 1);  // subsections
    lf_append32(out, static_cast<uint32_t>(HEADER_BYTES + SECTION_HEADER_BYTES));
    lf_append32(out, static_cast<uint32_t>(entryBytes));
    // The data starts at 56 + 20 + 16 = 92, or at 96 with long entries.
    const uint32_t dataOffset = static_cast<uint32_t>(HEADER_BYTES + SECTION_HEADER_BYTES + entryBytes);
    lf_append32(out, 0);  // subsection id
    lf_append32(out, static_cast<uint32_t>(file.airports.size()));
    lf_append32(out, dataOffset);
    lf_append32(out, static_cast<uint32_t>(data.size()));
    // The fifth word of a long entry; without it the data would start 4 bytes before the offset
    // written above.
    if (longEntries)
        lf_append32(out, 0);
    // Trailing bytes go behind everything and are counted in no size.
    return out + data + file.trailing;
}

// The bytes are complete before the path is touched, so a value that cannot be encoded leaves an
// existing file as it was.
void gf_writeBgl(const BglFile& file, const fs::path& path)
{
    gf_writeFileReplacing(path, gf_bglBytes(file));
}

// Takes the airport's attributes and its Helipad and TaxiwayParking children, and ignores other
// elements. Helipads become subrecords in document order, while parkings are collected into one
// list that comes last wherever they stand in the source.
BglFile gf_bglFromAirportXmlText(std::string_view xml, BglForm form)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed)
        throw std::runtime_error(fmt::format("the airport source is no XML: {}", parsed.description()));
    const pugi::xml_node source = doc.child("FSData").child("Airport");
    if (!source)
        throw std::runtime_error("the airport source has no FSData/Airport element");
    BglFile file;
    BglAirport& a = file.airports.emplace_back();
    a.form = form;
    a.ident = source.attribute("ident").value();
    a.lat = lf_number(source, "lat");
    a.lon = lf_number(source, "lon");
    // A missing alt reaches lf_lengthM as an empty text and throws, whereas a missing magvar
    // counts as 0.
    a.altitudeMm = lf_millimetres(lf_lengthM(source.attribute("alt").value(), "Airport alt"));
    a.magvarDeg = source.attribute("magvar") ? static_cast<float>(lf_number(source, "magvar")) : 0.0f;
    a.subrecords.push_back(gf_bglName(lf_singleByte(source.attribute("name").value())));
    std::vector<BglParking> parkings;
    for (const pugi::xml_node child : source.children()) {
        const std::string element = child.name();
        if (element == "Helipad") {
            BglHelipad h;
            h.lat = lf_number(child, "lat");
            h.lon = lf_number(child, "lon");
            h.altitudeMm = lf_millimetres(lf_lengthM(child.attribute("alt").value(), "Helipad alt"));
            h.lengthM = static_cast<float>(lf_lengthM(child.attribute("length").value(), "Helipad length"));
            h.widthM = static_cast<float>(lf_lengthM(child.attribute("width").value(), "Helipad width"));
            h.headingDeg = static_cast<float>(lf_number(child, "heading"));
            a.subrecords.push_back(gf_bglHelipad(h));
        } else if (element == "TaxiwayParking") {
            BglParking p;
            p.lat = lf_number(child, "lat");
            p.lon = lf_number(child, "lon");
            p.headingDeg = static_cast<float>(lf_number(child, "heading"));
            p.radiusM = static_cast<float>(lf_lengthM(child.attribute("radius").value(), "TaxiwayParking radius"));
            p.type = lf_enumValue(lf_parkingTypes(), child, "type", 0);
            p.nameIndex = lf_enumValue(lf_parkingNames(), child, "name", 0);
            p.number = static_cast<uint32_t>(lf_number(child, "number"));
            p.pushBack = lf_enumValue({{"NONE", 0}, {"LEFT", 1}, {"RIGHT", 2}, {"BOTH", 3}}, child, "pushBack", 0);
            const std::string codes = child.attribute("airlineCodes").value();
            for (std::size_t start = 0; !codes.empty() && start <= codes.size();) {
                // std::min turns "no comma found" into the end of the text. For "DLH,AUA" the
                // pieces start at 0 and 4, and the next start, 8, ends the loop.
                const std::size_t comma = std::min(codes.find(',', start), codes.size());
                p.airlineCodes.push_back(codes.substr(start, comma - start));
                start = comma + 1;
            }
            parkings.push_back(std::move(p));
        }
    }
    if (!parkings.empty())
        a.subrecords.push_back(gf_bglParkingList(parkings, a));
    return file;
}

BglFile gf_bglFromAirportXml(const fs::path& xmlFile, BglForm form)
{
    std::ifstream in(xmlFile, std::ios::binary);
    if (!in)
        throw std::runtime_error(fmt::format("cannot read {}", xmlFile.string()));
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return gf_bglFromAirportXmlText(text, form);
}

// Takes 55 percent of the distance to the nearest other stand, rounded down and at most 40: 50 m
// gives 27 and 80 m gives 40. A lone stand keeps the huge starting distance and so gets 40.
double gf_layoutStandRadiusM(const AirportLayout& layout, std::size_t stand)
{
    const LocalPoint p = layout.toLocal(layout.stands.at(stand).position);
    double nearest = 1e9;
    for (std::size_t i = 0; i < layout.stands.size(); ++i) {
        if (i == stand)
            continue;
        const LocalPoint q = layout.toLocal(layout.stands[i].position);
        nearest = std::min(nearest, std::hypot(p.east - q.east, p.north - q.north));
    }
    return std::min(40.0, std::floor(0.55 * nearest));
}

BglFile gf_bglFromLayout(const AirportLayout& layout, BglForm form)
{
    BglFile file;
    BglAirport& a = file.airports.emplace_back();
    a.form = form;
    a.ident = layout.icao;
    a.lat = layout.reference.lat;
    a.lon = layout.reference.lon;
    // Feet become whole millimetres: 83 ft is 25.2984 m and is stored as 25298.
    a.altitudeMm = lf_millimetres(layout.elevationFt * 0.3048);
    a.subrecords.push_back(gf_bglName(lf_singleByte(layout.name)));
    std::vector<BglParking> parkings;
    for (std::size_t i = 0; i < layout.stands.size(); ++i) {
        const LayoutStand& s = layout.stands[i];
        BglParking p;
        // Throws for a name that does not split into a known prefix and a number, so one such
        // stand stops the whole layout.
        lf_parkingNameParts(s.name, p.nameIndex, p.number);
        p.type = 10;  // GATE_HEAVY: no ramp, no cargo
        p.pushBack = 3;
        p.lat = s.position.lat;
        p.lon = s.position.lon;
        p.headingDeg = static_cast<float>(s.headingDeg);
        // Compares this stand with each other one, so the work grows with the square of the number
        // of stands. No altitude is set here, so the list falls back on the airport's.
        p.radiusM = static_cast<float>(gf_layoutStandRadiusM(layout, i));
        parkings.push_back(p);
    }
    if (!parkings.empty())
        a.subrecords.push_back(gf_bglParkingList(parkings, a));
    return file;
}
