/*
 * Reads airports out of BGL scenery files and makes their parking files available to the lookup. A
 * file is loaded as 32-bit words, and its airport sections are walked record by record. For each
 * airport the code first tries to link an archived parking file through a redirect, then decodes
 * the stands, and writes a file of its own when there is no link or the scenery has more stands
 * than the archive. Positions within the data are word indexes, so byte offsets and sizes are
 * divided by 4. Several tasks may run this at once; the archive linking and the writing of each
 * target file are therefore locked.
 */
#include "scenery/bgldecoder.h"

#include "core/folders.h"
#include "core/geodesy.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/textfiles.h"
#include "liveries/dbase.h"
#include "platform/win/paths.h"
#include "platform/win/utf8.h"
#include "scenery/addonscan.h"
#include "scenery/apffind.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

std::atomic<bool> g_scanFoundAirports{false};

namespace {

using Words = std::vector<uint32_t>;

constexpr uint32_t ID_NAME = 0x0019;
constexpr uint32_t ID_HELIPAD = 0x0026;
constexpr uint32_t ID_AIRPORT_OLD = 0x003C;
constexpr uint32_t ID_PARKING_OLD = 0x003D;
constexpr uint32_t ID_AIRPORT = 0x00AB;
constexpr uint32_t ID_PARKING = 0x00AD;
// The header's 56 bytes are 14 words and a section header's 20 bytes are 5 words, so section i
// starts at word 14 + 5 * i.
constexpr std::size_t HEADER_BYTES = 56;
constexpr std::size_t SECTION_HEADER_BYTES = 20;
constexpr uint32_t AIRPORT_SECTION = 3;
constexpr uint32_t LONG_SUBSECTION_ENTRIES = 0x10000;
constexpr int MAX_SUBRECORDS = 5000;
constexpr int MAX_DUPLICATE_SUFFIXES = 10;
constexpr double LAT_PER_UNIT = 3.3527612686157227e-7;  // 180 / 2^29
constexpr double LON_PER_UNIT = 4.470348358154297e-7;   // 360 / (3 * 2^28)
constexpr double FEET_PER_METRE = 3.2808399;
const std::string ALERT = "===> ";
const std::string SIMADDON = "simaddon";

// Serialises the archive linking of all tasks: publisher detection, archive lookups and the
// redirect write.
std::mutex g_archiveMutex;

// One lock per generated file, so that two tasks with the same airport write it one after the
// other.
std::mutex& lf_targetMutex(const fs::path& target)
{
    // Entries are never removed, so the reference returned stays valid after the registry lock is
    // gone. The key is the normalised path, which lets two spellings such as "a/./b" and "a/b"
    // share one lock.
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard lock(registryMutex);
    std::unique_ptr<std::mutex>& m = locks[target.lexically_normal().generic_string()];
    if (!m)
        m = std::make_unique<std::mutex>();
    return *m;
}

uint32_t lf_word(const Words& words, std::size_t i)
{
    // A broken offset or size ends in this exception instead of a read outside the vector.
    // lf_processBGLfile logs it and passes it on, which ends the decoding of that file.
    if (i >= words.size())
        throw std::out_of_range(fmt::format("word {} lies beyond the {} words of the file", i, words.size()));
    return words[i];
}

uint32_t lf_recordId(const Words& words, std::size_t i) { return lf_word(words, i) & 0xFFFF; }

// The record size in bytes: the high half of the record's word 0 and the low half of word 1.
uint32_t lf_recordBytes(const Words& words, std::size_t i)
{
    // With words 0x003000AB and 0x00000001, the id is 0xAB and the size is 0x00010030 = 65584
    // bytes. lf_sizeInWords rounds down, so a size of 1 to 3 bytes counts as 0 as well.
    return (lf_word(words, i) >> 16) | ((lf_word(words, i + 1) & 0xFFFF) << 16);
}

// decodeSizeAtBoundary: whole words; 0 is a broken size.
std::size_t lf_sizeInWords(const Words& words, std::size_t i) { return lf_recordBytes(words, i) / 4; }

// Reinterprets the bits of the word and does not convert its number, so the result can be NaN or
// infinite; callers test for that.
float lf_float(uint32_t word) { return std::bit_cast<float>(word); }
// Counts down from the north pole: 0 is 90, 2^28 is the equator and 2^29 is -90.
double lf_latitude(uint32_t v) { return 90.0 - v * LAT_PER_UNIT; }
// Counts east from -180: 3 * 2^27 is 0 degrees and 3 * 2^28 is 180.
double lf_longitude(uint32_t v) { return v * LON_PER_UNIT - 180.0; }

bool lf_validPosition(double lat, double lon)
{
    // A position at practically 0/0 counts as not set. Both values have to be that small, so a
    // stand on the equator or on the zero meridian alone is accepted.
    return lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180 && !(std::fabs(lat) <= 0.0001 && std::fabs(lon) <= 0.0001);
}

// Degrees to radians; 0 becomes a full circle, so that a stand heading north is not "none".
double lf_headingRad(float degrees) { return degrees == 0.0f ? FULL_CIRCLE : degrees * DEG2RAD; }

std::string lf_positionText(double lat, double lon) { return fmt::format("{:.6f},{:.6f}", lat, lon); }

// One airport while it is decoded.
struct AirportState {
    AirportFile file;
    // Names given out so far in this airport, with their suffix letters; lf_decodeParkingItem uses
    // the set to keep names unique.
    std::set<std::string> names;
    std::vector<std::pair<double, double>> helipads;
    // The number for the next helipad, hence one more than the helipads kept.
    int helipadCounter = 1;
};

std::string lf_decodeAirportNAME(const Words& words, std::size_t index, std::size_t wordCount)
{
    // The upper half of the record's first word is the low part of its size in bytes. Six bytes of
    // head come before the text.
    const uint32_t z = lf_word(words, index) >> 16;
    if (z < 6)
        return {};
    // At most 45 bytes of text are considered. A count of 0 or 1 takes the first branch below,
    // which also keeps the unsigned c - 2 from wrapping. A remainder of 3 drops one byte: record
    // size 11 gives c = 5 and reads 4 bytes, and sizes from 51 on give 45 and read 44.
    const uint32_t c = std::min<uint32_t>(z - 6, 45);
    std::size_t length = c;
    if (z == 6 || z == 7)
        length = 2;
    else if ((c - 2) % 4 == 3)
        length = c - 1;
    std::string raw;
    // The text starts in the middle of a word, in the upper half of the record's second one, so it
    // is addressed by byte and not by word.
    const std::size_t first = index * 4 + 6;
    for (std::size_t k = 0; k < length; ++k) {
        const std::size_t byte = first + k;
        // At the end of the file the loop stops, and the characters read so far still form the
        // name.
        if (byte / 4 >= wordCount) {
            gf_logLine("lf_decodeAirportNAME EXCEPTION");
            break;
        }
        // The lowest byte of a word comes first: byte 2 of a word is reached by a shift of 16.
        raw += static_cast<char>((words[byte / 4] >> (8 * (byte % 4))) & 0xFF);
    }
    while (!raw.empty() && raw.back() == '\0')
        raw.pop_back();
    return lf_ansiNameToUtf8(raw);
}

// Altitude in feet and the airport's name, from every name record from the first subrecord on to
// the end of the file: the first one, or none when two of them differ.
void lf_decodeAirportHeader(std::size_t o2, const Words& words, std::size_t limit, bool isAB, AirportFile& airport)
{
    // Read as signed, so that airports below sea level work. A value of 100000 is 100 m and
    // becomes 328 feet; results outside -20 to 10000 feet are taken as wrong and stored as 0.
    const auto millimetres = static_cast<int32_t>(lf_word(words, o2 + 5));
    const long feet = std::lround(millimetres * FEET_PER_METRE / 1000.0);
    airport.altitude = feet < -20 || feet > 10000 ? 0 : static_cast<int32_t>(feet);
    std::string name;
    // A record head cut off by the end of the file ends the walk like the end itself.
    for (std::size_t i = o2 + (isAB ? 15 : 14); i + 1 < limit;) {
        if (lf_recordId(words, i) == ID_NAME) {
            std::string decoded = lf_decodeAirportNAME(words, i, limit);
            if (name.empty())
                name = std::move(decoded);
            else if (decoded != name)
                name.clear();
        }
        const std::size_t size = lf_sizeInWords(words, i);
        if (size == 0) {
            gf_logAlert(fmt::format("   Warning: decodeSizeAtBoundary returned 0 at o3 = {}", i));
            break;
        }
        i += size;
    }
    airport.airport_name = std::move(name);
}

void lf_decodeHelipad(std::size_t o3, const Words& words, AirportState& state, const std::string& path)
{
    const float width = lf_float(lf_word(words, o3 + 7));
    const double lat = lf_latitude(lf_word(words, o3 + 4));
    const double lon = lf_longitude(lf_word(words, o3 + 3));
    const float heading = lf_float(lf_word(words, o3 + 8));
    if (!lf_validPosition(lat, lon)) {
        lf_addScanLogLine("lat/lon helipad incorrect (skipped): " + lf_positionText(lat, lon));
        return;
    }
    // Written as a negated condition so that NaN, infinity, zero and negative widths all end here.
    if (!(std::isfinite(width) && width > 0)) {
        lf_addScanLogLine(fmt::format("Skipped helipad with width {:.1F} m in {}", width, path));
        return;
    }
    if (!std::isfinite(heading)) {
        lf_addScanLogLine(fmt::format("Skipped helipad with heading {} in {}", heading, path));
        return;
    }
    // The same place means a difference below 1e-8 degrees in both coordinates, about a
    // millimetre. Such a repetition is dropped and does not use up a number.
    for (const auto& [takenLat, takenLon] : state.helipads)
        if (std::fabs(takenLat - lat) < 1e-8 && std::fabs(takenLon - lon) < 1e-8) {
            lf_addScanLogLine("double helipad " + state.file.airport_name + " (skipped) " + lf_positionText(lat, lon));
            return;
        }
    state.helipads.emplace_back(lat, lon);
    // The stand's radius is half the width. Like the parking items, it starts without schedule
    // entries.
    state.file.stands.emplace_back(fmt::format("helipad{}", state.helipadCounter), std::vector<StandOption>{}, lat, lon,
                                   lf_headingRad(heading), width * 0.5, false, false, true);
    ++state.helipadCounter;
}

// One parking item; false when it is skipped.
bool lf_decodeParkingItem(std::size_t item, const Words& words, AirportState& state, const std::string& path)
{
    // This word packs several values: the prefix index in bits 0 to 5, the type in bits 8 to 11
    // and the number in bits 12 to 23. The word 0x0000530A gives prefix 10 ("g"), type 3 and
    // number 5, so the stand is called "g5". The top 8 bits are used by lf_decodeParkingList.
    const uint32_t bits = lf_word(words, item);
    const float radius = lf_float(lf_word(words, item + 1));
    // Both limits are exclusive, and a NaN radius fails the comparison too.
    if (!(radius > 1 && radius < 200)) {
        lf_addScanLogLine(fmt::format("Skipped position with radius {:.1F} m in {}", radius, path));
        return false;
    }
    const std::string name = lf_parkingNamePrefix(bits & 0x3F) + fmt::format("{}", (bits >> 12) & 0xFFF);
    const uint32_t type = (bits >> 8) & 0xF;
    // Items of other types are left out without a log line.
    if (type < 1 || type > 11)
        return false;
    const double lat = lf_latitude(lf_word(words, item + 8));
    const double lon = lf_longitude(lf_word(words, item + 7));
    if (!lf_validPosition(lat, lon)) {
        lf_addScanLogLine(fmt::format("LatLon {} invalid (skipped)", lf_positionText(lat, lon)));
        return false;
    }
    const float heading = lf_float(lf_word(words, item + 2));
    if (!std::isfinite(heading)) {
        lf_addScanLogLine(fmt::format("Skipped position {} with heading {} in {}", name, heading, path));
        return false;
    }
    std::string unique = name;
    // The insertion both tests and reserves the name. A second "g5" becomes "g5a", and later ones
    // go up to "g5j"; the next is dropped. Items rejected further up never reach this point and so
    // take no name.
    for (int suffix = 0; !state.names.insert(unique).second; ++suffix) {
        if (suffix == MAX_DUPLICATE_SUFFIXES) {
            lf_addScanLogLine(fmt::format("{}Warning: more than 10 duplicate IDs {} in {}", ALERT, name, path));
            return false;
        }
        unique = name + static_cast<char>('a' + suffix);
    }
    state.file.stands.emplace_back(std::move(unique), std::vector<StandOption>{}, lat, lon, lf_headingRad(heading), radius,
                                   type == 5, type <= 7, false);
    return true;
}

void lf_decodeParkingList(std::size_t o3, const Words& words, AirportState& state, bool isAB, const std::string& path)
{
    const uint32_t count = lf_word(words, o3 + 1) >> 16;
    std::size_t item = o3 + 2;
    for (uint32_t k = 0; k < count; ++k) {
        // The top byte counts extra words at the end of the item. An item is 9 words plus these,
        // plus one more in the newer record form: 2 extra words there make 12. The step does not
        // depend on whether the item was accepted, so a skipped one does not shift those after it.
        const uint32_t codes = lf_word(words, item) >> 24;
        lf_decodeParkingItem(item, words, state, path);
        item += 9 + codes + (isAB ? 1 : 0);
    }
}

void lf_generateApf(AirportState& state)
{
    AirportFile& airport = state.file;
    // Without stands no file is written and g_scanFoundAirports stays as it is.
    if (airport.stands.empty())
        return;
    // The same choice of folder as for the redirect in lf_linkArchivedAirport. An unknown
    // publisher also goes to the third-party folder.
    const fs::path folder = airport.publisher == SIMADDON ? g_myOrbxFolder : g_myThirdpartyFolder;
    const int count = static_cast<int>(airport.stands.size());
    const int helipads = state.helipadCounter - 1;
    lf_addScanLogLine(fmt::format("Generated {}: {} position{}{}", lf_icaoXmlName(airport.ICAO), count, gf_pluralSuffix(count),
                                  helipads >= 1 ? fmt::format(", of which {} helipad{}", helipads, gf_pluralSuffix(helipads))
                                                : std::string()));
    // Names are compared as plain text, so "g10" comes before "g2".
    std::sort(airport.stands.begin(), airport.stands.end(), [](const Stand& a, const Stand& b) { return a.name < b.name; });
    fs::create_directories(gf_hostPath(folder));
    const fs::path target = folder / lf_icaoXmlName(airport.ICAO);
    bool written;
    {
        // The lock covers just the write, so tasks that work on different airports do not wait for
        // each other here.
        std::lock_guard lock(lf_targetMutex(target));
        written = gf_writeApf(airport, target, APF_FULL);
    }
    if (written)
        g_scanFoundAirports = true;
    else
        lf_addScanLogLine(fmt::format("{}Generating {} did not succeed", ALERT, target.string()));
}

void lf_decodeAirportRecord(std::size_t o2, const Words& words, std::size_t wordCount, bool isAB, std::size_t recordWords,
                            const std::string& ident, const std::string& path)
{
    AirportState state;
    state.file.ICAO = ident;
    int archived = 0;
    // Linking comes first because it fills in the publisher, which later decides the folder. The
    // stands are decoded even after a successful link, since their count is compared with the
    // archived one.
    const bool linked = lf_linkArchivedAirport(state.file, archived, path);
    lf_decodeAirportHeader(o2, words, wordCount, isAB, state.file);

    const uint32_t listId = isAB ? ID_PARKING : ID_PARKING_OLD;
    const std::size_t end = o2 + recordWords;
    int walked = 0;
    // Subrecords start after the airport record's fixed part, which is 15 words in the newer form
    // and 14 in the older one.
    for (std::size_t o3 = o2 + (isAB ? 15 : 14); o3 < end;) {
        if (++walked > MAX_SUBRECORDS) {
            gf_logLine("   Error: Maximum loop iterations reached \xE2\x80\x94 possible corrupt SIA or malformed input.");
            break;
        }
        // Leaving the loop here, before lf_word can throw, keeps the stands decoded so far for the
        // steps after it.
        if (o3 >= wordCount) {
            gf_logLine(fmt::format("   Error: o3={} exceeded data buffer size ({}), aborting.", o3, wordCount));
            break;
        }
        const uint32_t id = lf_recordId(words, o3);
        if (id == ID_HELIPAD) {
            lf_decodeHelipad(o3, words, state, path);
        } else if (id == listId) {
            lf_decodeParkingList(o3, words, state, isAB, path);
            // The first parking list ends the walk, so just the helipads in front of it are taken.
            break;
        }
        const std::size_t size = lf_sizeInWords(words, o3);
        // A size of 0 would keep the walk at the same place. For name and helipad records this
        // raises an alert, for others just a log line.
        if (size == 0) {
            const std::string warning = fmt::format("   Warning: decodeSizeAtBoundary returned 0 at o3 = {}", o3);
            if (id == ID_NAME || id == ID_HELIPAD)
                gf_logAlert(warning);
            else
                gf_logLine(warning);
            break;
        }
        o3 += size;
    }

    const int stands = static_cast<int>(state.file.stands.size());
    // Only a larger count matters: 42 decoded against 40 archived leads to a generated file, 40
    // against 40 does not. The simaddon archive gives no count, so archived stays 0 there and the
    // comparison would mean nothing.
    const bool beyondArchive = stands > archived && state.file.publisher != SIMADDON;
    if (beyondArchive)
        lf_addScanLogLine(fmt::format("{}{} has {} parkpos while archived one has {}", ALERT, ident, stands, archived));
    if (!linked || beyondArchive)
        lf_generateApf(state);
}

}  // namespace

std::vector<uint32_t> lf_readFileAsWords(std::istream& in)
{
    std::string bytes;
    char block[1 << 16];
    // The last block is usually short, which makes read fail although gcount is above 0; its bytes
    // still have to be appended. The next attempt then delivers nothing and ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
    // Rounds up and fills with zeros, so that 5 bytes become 2 words and the last 3 bytes are 0.
    Words words((bytes.size() + 3) / 4, 0);
    // The file stores its lowest byte first. On a machine with the same order a plain copy is
    // enough; otherwise each word is put together byte by byte.
    if constexpr (std::endian::native == std::endian::little) {
        if (!bytes.empty())
            std::memcpy(words.data(), bytes.data(), bytes.size());
    } else {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            words[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i % 4));
    }
    return words;
}

std::string lf_decodeIdentifierOrRegionCode(uint32_t value, bool& valid)
{
    valid = false;
    try {
        std::string text;
        // The lowest 5 bits are dropped and the rest is a number in base 38. The last character
        // comes out first, so each one is inserted at the front. The value 28806368 is 900199
        // after the shift and gives the digits 17, 15, 15 and 16, which read "EDDF".
        for (uint32_t v = value >> 5; v > 0; v /= 38) {
            const uint32_t digit = v % 38;
            // Digits 2 to 11 are '0' to '9' and digits 12 to 37 are 'A' to 'Z'.
            const char c = digit == 0 ? ' ' : digit >= 2 && digit <= 11 ? static_cast<char>(digit + 46) : static_cast<char>(digit + 53);
            text.insert(text.begin(), c);
        }
        // Other texts are still returned, but valid stays false and lf_processBGLfile passes over
        // such an airport.
        valid = text.size() == 4 && text.find(' ') == std::string::npos;
        return text;
    } catch (const std::bad_alloc&) {
        gf_logLine(fmt::format("! Exception in {}", "lf_decodeIdentifierOrRegionCode"));
        valid = false;
        return {};
    }
}

std::string lf_parkingNamePrefix(uint32_t index)
{
    static const char* const prefixes[] = {"", "r", "p", "np", "ep", "sep", "sp", "swp", "wp", "nwp", "g", ""};
    if (index < std::size(prefixes))
        return prefixes[index];
    // From 12 on, the index stands for a letter: 12 gives 'A' and 37 gives 'Z'.
    return std::string(1, static_cast<char>((index & 0x3F) + 53));
}

std::string lf_ansiNameToUtf8(std::string_view ansi)
{
    // Windows-1252 at 0x80..0x9F; 0 marks the bytes the code page leaves unassigned.
    static constexpr char32_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                          0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi) {
        const auto b = static_cast<unsigned char>(c);
        // Control characters are dropped, which keeps line breaks and tabs out of names.
        if (b < 0x20 || b == 0x7F)
            continue;
        if (b >= 0x80 && b < 0xA0) {
            if (high[b - 0x80] != 0)
                gf_appendUtf8(out, high[b - 0x80]);
            continue;
        }
        // Outside the range handled above, the code page and Unicode agree, so the byte is the
        // code point: 0xFC is 'ü' and becomes two bytes of UTF-8.
        gf_appendUtf8(out, b);
    }
    return out;
}

std::string lf_urlSegment(std::string_view text)
{
    // A segment "." or ".." would act as a step in the path, so its dots are encoded: ".." becomes
    // "%2E%2E". In other texts dots stay as they are. A slash is encoded as well, so the result is
    // one segment in any case.
    const bool dotsOnly = !text.empty() && text.find_first_not_of('.') == std::string_view::npos && text.size() <= 2;
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                                c == '_' || c == '~' || (c == '.' && !dotsOnly);
        if (unreserved)
            out += c;
        else
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
    return out;
}

std::optional<std::string> lf_archivedSimaddonPath(const std::string& icao)
{
    if (g_simaddonAirports.count(icao) != 0)
        return "archive/" + SIMADDON + "/" + lf_icaoXmlName(icao);
    lf_addScanLogLine(fmt::format("{} does not exist as simaddon", icao));
    return std::nullopt;
}

std::optional<std::string> lf_archivedThirdpartyPath(const std::string& publisher, const std::string& icao, int& archivedCount)
{
    // Binds the publisher and the code and hands archivedCount on, so a match can report its
    // number of stands to the caller.
    const auto lt_matchArchivedIcao = [&](const std::string& entry) {
        return lf_matchArchivedIcao(publisher, icao, archivedCount, entry);
    };
    // The search goes on after an entry of the right publisher without this airport, so a
    // publisher may be listed more than once.
    for (const ThirdPartyEntry& entry : g_thirdParties)
        if (entry.pub == publisher && std::any_of(entry.arpts.begin(), entry.arpts.end(), lt_matchArchivedIcao))
            return "archive/thirdparty/" + lf_urlSegment(publisher) + "/" + lf_icaoXmlName(icao);
    lf_addScanLogLine(fmt::format("thirdparty {} {} does not exist", publisher, icao));
    return std::nullopt;
}

bool lf_linkArchivedAirport(AirportFile& airport, int& archivedCount, const std::string& path)
{
    // Held to the end, so that detection, lookup and redirect of one airport are not mixed with
    // those of another task.
    std::lock_guard lock(g_archiveMutex);
    archivedCount = 0;
    airport.BGLpath = path;
    airport.publisher = lf_publisherFromPath(path);
    // The path and publisher already stored remain in the airport and go into the file that is
    // generated instead of a link.
    if (airport.publisher == "unknown")
        return false;
    const bool simaddon = airport.publisher == SIMADDON;
    const std::optional<std::string> archived =
        simaddon ? lf_archivedSimaddonPath(airport.ICAO) : lf_archivedThirdpartyPath(airport.publisher, airport.ICAO, archivedCount);
    if (!archived)
        return false;
    // The redirect is the ICAO.txt that gf_findApf looks for, placed in the folder that belongs to
    // the publisher.
    const fs::path redirect = (simaddon ? g_myOrbxFolder : g_myThirdpartyFolder) / lf_icaoTxtPath(airport.ICAO);
    if (!gf_writeTextFile(*archived, redirect, true)) {
        gf_logAlert(fmt::format("could not write the redirect {} to {}", redirect.string(), *archived));
        // Without a redirect the airport counts as not archived. The count is cleared so that no
        // comparison with the archive is logged against it, and the caller generates a file.
        archivedCount = 0;
        return false;
    }
    lf_addScanLogLine(simaddon ? fmt::format("{} airport {} linked to {}", SIMADDON, airport.ICAO, *archived)
                               : fmt::format("thirdparty airport {} linked to {}", airport.ICAO, *archived));
    g_scanFoundAirports = true;
    return true;
}

bool lf_hasAirportSection(const std::string& path)
{
    // Just the header and the section headers are read, so a file without airports can be told
    // apart without loading it whole.
    std::ifstream in(gf_hostPath(path), std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < static_cast<std::streamoff>(HEADER_BYTES + 1))
        return false;
    in.seekg(0);
    unsigned char header[HEADER_BYTES];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header))
        return false;
    const auto lt_u32 = [](const unsigned char* p) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    };
    const uint64_t sections = lt_u32(header + 20);
    // The section table has to end before the end of the file. The count is held in 64 bits, so a
    // huge value from a damaged file cannot overflow the product and slip under the length.
    if (sections == 0 || HEADER_BYTES + SECTION_HEADER_BYTES * sections >= static_cast<uint64_t>(length))
        return false;
    unsigned char section[SECTION_HEADER_BYTES];
    for (uint64_t i = 0; i < sections; ++i) {
        if (!in.read(reinterpret_cast<char*>(section), sizeof section))
            return false;
        if (lt_u32(section) == AIRPORT_SECTION)
            return true;
    }
    return false;
}

void lf_processBGLfile(const std::string& path)
{
    // Lives until the function ends, on an early return as well as on an exception passed on.
    TaskSlotRelease release;
    try {
        std::ifstream in(gf_hostPath(path), std::ios::binary);
        if (!in)
            return;
        const Words words = lf_readFileAsWords(in);
        const std::size_t n = words.size();
        // The second word has to equal the header size, and the file has to go beyond the 14
        // header words. This makes the direct access to words[5] valid.
        if (lf_word(words, 1) != HEADER_BYTES || n < 15)
            return;
        const uint64_t sections = words[5];
        for (uint64_t i = 0; i < sections; ++i) {
            const uint64_t header = 14 + 5 * i;
            if (header >= n)
                break;  // so does every later header
            // Sections with this flag bit are passed over; the entry layout used below is applied
            // just to those without it.
            if (words[header] != AIRPORT_SECTION || (lf_word(words, header + 1) & LONG_SUBSECTION_ENTRIES) != 0)
                continue;
            // The section header gives the byte offset of its entry, and the entry's third word
            // gives the byte offset of the first record. Both become word indexes.
            const std::size_t entry = lf_word(words, header + 3) / 4;
            // The records run to the end of the file; a record head cut off by it ends the walk.
            for (std::size_t o2 = lf_word(words, entry + 2) / 4; o2 + 1 < n;) {
                const uint32_t id = lf_recordId(words, o2);
                const std::size_t size = lf_sizeInWords(words, o2);
                if (id == ID_AIRPORT || id == ID_AIRPORT_OLD) {
                    if (size == 0) {
                        gf_logAlert(fmt::format("   Warning: decodeSizeAtBoundary returned 0 at o2 = {}", o2));
                        break;
                    }
                    bool valid = false;
                    const std::string ident = lf_decodeIdentifierOrRegionCode(lf_word(words, o2 + 10), valid);
                    // Each airport is handled completely, up to its written file, before the walk
                    // goes on. What earlier airports produced therefore remains if a later record
                    // throws.
                    if (valid)
                        lf_decodeAirportRecord(o2, words, n, id == ID_AIRPORT, size, ident, path);
                }
                // Other records with size 0 end the walk without a message, since the position
                // could not advance.
                if (size == 0)
                    break;
                o2 += size;
            }
        }
    } catch (const std::exception& e) {
        // The exception is logged here, where the decoder is known, and then passed on so that the
        // caller also learns of the failure.
        gf_logAlert(fmt::format("Exception in lf_processBGLfile: {}", e.what()));
        throw;
    }
}
