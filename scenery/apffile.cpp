/*
 * Converts stands with their schedules to and from parking file XML. gf_writeApf builds the whole
 * document in memory, parameters first and then one parkpos per stand, and saves it last; mode and
 * g_apfHandmade decide how much each stand carries. lf_readParkpos goes the other way, reading
 * each opt through gf_readOptElement. Both directions rely on the same half-hour lists and
 * aircraft lookup by registration, so a change to the text format on one side needs the matching
 * change on the other.
 */
#include "scenery/apffile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "core/meta.h"
#include "core/parameters.h"
#include "core/settings.h"
#include "liveries/dbase.h"

ApfInfo g_parkApfInfo;
// Laid out as in gf_packQualityFactor; -1 has all bits set, so both halves unpack to -1 and
// lf_qualityFactorText shows blanks.
int64_t g_apfQualityFactor = -1;
// When set, gf_writeApf adds the handmade mark, the altitude and both quality factors, and writes
// every stand in full whatever the mode.
bool g_apfHandmade = false;

namespace {

constexpr double METRES_PER_NM = 1852.0;

const char* lf_boolText(bool value) { return value ? "true" : "false"; }

bool lf_appendAttribute(pugi::xml_node node, const char* name, const std::string& value)
{
    pugi::xml_attribute a = node.append_attribute(name);
    return a && a.set_value(value.c_str());
}

// The full geometry and kind of a stand.
bool lf_writeStandInFull(pugi::xml_node parkpos, const Stand& stand)
{
    // In memory heading is in radians and radius in nautical miles; the file gets degrees and
    // metres, so a radius of 0.02 becomes "37.0". A helicopter stand gets heli in place of cargo,
    // and manual appears only when true.
    bool ok = lf_appendAttribute(parkpos, "latitude", fmt::format("{:.6f}", stand.latitude)) &&
              lf_appendAttribute(parkpos, "longitude", fmt::format("{:.6f}", stand.longitude)) &&
              lf_appendAttribute(parkpos, "heading", fmt::format("{:.1f}", stand.heading * RAD2DEG)) &&
              lf_appendAttribute(parkpos, "radius", fmt::format("{:.1f}", stand.radius * METRES_PER_NM));
    ok = ok && (stand.heli ? lf_appendAttribute(parkpos, "heli", "true") : lf_appendBoolAttribute(parkpos, "cargo", stand.cargo));
    ok = ok && lf_appendBoolAttribute(parkpos, "ramp", stand.ramp);
    if (ok && stand.manual)
        ok = lf_appendAttribute(parkpos, "manual", "true");
    return ok;
}

bool lf_writeOption(pugi::xml_node parkpos, const StandOption& option)
{
    pugi::xml_node opt = parkpos.append_child("opt");
    if (!opt || !lf_appendAttribute(opt, "reg", option.reg))
        return false;
    // airl and type are left out when the registration is in the aircraft database, because
    // lf_readStandOption looks them up there again. Without a record the file is their only
    // source.
    if (!gf_findDbaseRecord(option.reg) &&
        !(lf_appendAttribute(opt, "airl", option.airline) && lf_appendAttribute(opt, "type", option.type)))
        return false;
    if (option.real == 0 && !lf_appendAttribute(opt, "soft", "true"))
        return false;
    if (!lf_appendAttribute(opt, "day", fmt::format("{}", option.day)) ||
        !lf_appendAttribute(opt, "hh", gf_bitset2hours(option.halfHours)))
        return false;
    if (option.callsign.empty())
        return true;
    // The second callsign follows a colon, as in "ABC1:ABC2", which lf_readStandOption splits at
    // the first colon.
    return lf_appendAttribute(opt, "cs", option.callsign2.empty() ? option.callsign : option.callsign + ":" + option.callsign2);
}

bool lf_isDigit(char c) { return c >= '0' && c <= '9'; }

// Sign and magnitude of a decimal text (magnitude capped above the 32-bit range); no digit: 0.
void lf_readDecimal(std::string_view text, bool& negative, uint64_t& magnitude)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    magnitude = 0;
    // The cap of 2^33 is applied after each digit, so the next multiplication by ten cannot
    // overflow 64 bits, yet a capped value still lies beyond both 32-bit ranges and is clamped to
    // their limits by the callers.
    for (; i < text.size() && lf_isDigit(text[i]); ++i)
        magnitude = std::min<uint64_t>(magnitude * 10 + static_cast<uint64_t>(text[i] - '0'), uint64_t{1} << 33);
}

// The first parameter with the name wins. found tells a missing parameter from one without a value
// attribute: the first makes the callers answer nullopt, the second gives an empty handle that
// reads as false, 0 or an empty text.
pugi::xml_attribute lf_parameterValue(const pugi::xml_document& document, std::string_view name, bool& found)
{
    for (pugi::xml_node parameters : document.children("parameters"))
        for (pugi::xml_node parameter : parameters.children("parameter"))
            if (name == parameter.attribute("name").value()) {
                found = true;
                return parameter.attribute("value");
            }
    found = false;
    return {};
}

}  // namespace

int32_t gf_apfIntText(std::string_view text)
{
    bool negative;
    uint64_t magnitude;
    lf_readDecimal(text, negative, magnitude);
    const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint32_t gf_apfUintText(std::string_view text)
{
    bool negative;
    uint64_t magnitude;
    lf_readDecimal(text, negative, magnitude);
    if (negative)
        return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(magnitude, std::numeric_limits<uint32_t>::max()));
}

std::optional<bool> lf_apfBoolParameter(const pugi::xml_document& document, std::string_view name)
{
    bool found;
    const pugi::xml_attribute value = lf_parameterValue(document, name, found);
    if (!found)
        return std::nullopt;
    return value.as_bool(false);
}

std::optional<int32_t> lf_apfIntParameter(const pugi::xml_document& document, std::string_view name)
{
    bool found;
    const pugi::xml_attribute value = lf_parameterValue(document, name, found);
    if (!found)
        return std::nullopt;
    return gf_apfIntText(value.value());
}

std::optional<std::string> lf_apfStringParameter(const pugi::xml_document& document, std::string_view name)
{
    bool found;
    const pugi::xml_attribute value = lf_parameterValue(document, name, found);
    if (!found)
        return std::nullopt;
    return std::string(value.value());
}

bool lf_appendBoolAttribute(pugi::xml_node node, const char* name, bool value)
{
    return node && lf_appendAttribute(node, name, lf_boolText(value));
}

bool lf_writeApfParameters(pugi::xml_node document, const AirportFile& file, int mode)
{
    pugi::xml_node p = document.append_child("parameters");
    if (!p)
        return false;
    const auto lt_add = [&p](std::string_view name, const std::string& value) { return gf_appendXmlParameter(p, name, value); };
    const auto lt_number = [](int32_t value) { return fmt::format("{}", value); };
    bool ok = lt_add("airport_name", file.airport_name) && lt_add("publisher", file.publisher);
    if (ok && g_apfHandmade)
        ok = lt_add("handmade", "true");
    if (ok && (g_apfHandmade || mode == APF_FULL))
        ok = lt_add("altitude", lt_number(file.altitude));
    ok = ok && lt_add("num_parkpos", fmt::format("{}", file.stands.size()));
    if (ok && g_apfHandmade)
        ok = lt_add("Qf_real", lt_number(file.Qf_real)) && lt_add("Qf_soft", lt_number(file.Qf_soft));
    if (ok && file.publisher == "unknown")
        ok = lt_add("BGLpath", file.BGLpath);
    if (ok && mode == APF_LEARNED) {
        // A learned file records the settings in force when it was written. Two names differ from
        // their variables: LATERAL_RANGE comes from RANGE and MAX_LIVE from MAX_LIVE_SEL.
        ok = lt_add("LATERAL_RANGE", lt_number(RANGE.value)) && lt_add("AUTO_RANGE", lf_boolText(AUTO_RANGE.value)) &&
             lt_add("WEEK", lf_boolText(WEEK.value)) && lt_add("PARK_FAKE", lf_boolText(PARK_FAKE.value)) &&
             lt_add("PARK_SOFT", lf_boolText(PARK_SOFT.value)) && lt_add("parking_percentage", lt_number(parking_percentage.value)) &&
             lt_add("INITIAL_LOAD_ONLY", lf_boolText(INITIAL_LOAD_ONLY.value)) && lt_add("MAX_FIT", lt_number(MAX_FIT.value)) &&
             lt_add("RT_PARKTRAFFIC_ONLY", lf_boolText(RT_PARKTRAFFIC_ONLY.value)) &&
             lt_add("MAX_LIVE", lt_number(MAX_LIVE_SEL.value)) && lt_add("LEARN_SOFT", lf_boolText(LEARN_SOFT.value));
    }
    return ok;
}

bool gf_writeApf(const AirportFile& file, const std::filesystem::path& path, int mode)
{
    g_simName = std::string("P3D");
    pugi::xml_document document;
    if (!gf_writeMeta(document) || !lf_writeApfParameters(document, file, mode))
        return false;
    pugi::xml_node positions = document.append_child("parkpositions");
    if (!positions)
        return false;
    for (const Stand& stand : file.stands) {
        pugi::xml_node parkpos = positions.append_child("parkpos");
        if (!parkpos || !lf_appendAttribute(parkpos, "id", stand.name))
            return false;
        bool ok = true;
        // Outside these cases no coordinates are written, only the id and any changed radius or
        // cargo flag. Such a stand reads back as 0/0 and lf_readParkpos drops it, so the file
        // cannot supply its position by itself.
        if (mode == APF_FULL || stand.manual || g_apfHandmade) {
            ok = lf_writeStandInFull(parkpos, stand);
        } else {
            if (stand.radiusChanged)
                ok = lf_appendAttribute(parkpos, "radius_change", "true") &&
                     lf_appendAttribute(parkpos, "radius", fmt::format("{:.1f}", stand.radius * METRES_PER_NM));
            if (ok && stand.cargoChanged)
                ok = lf_appendAttribute(parkpos, "cargo_change", "true") && lf_appendBoolAttribute(parkpos, "cargo", stand.cargo);
        }
        if (!ok)
            return false;
        if (mode != APF_LEARNED)
            continue;
        // Options with index 0 and fake ones stay out of the file; lf_readParkpos numbers from 1,
        // so entries it has read do not fall under the index test.
        for (const StandOption& option : stand.options)
            if (option.index != 0 && !option.fake && !lf_writeOption(parkpos, option))
                return false;
    }
    // First step that touches the target: every failure above returns before it, leaving an
    // existing file as it was, and without a message from this function.
    if (!gf_writeXmlDocument(document, path)) {
        gf_logAlert(fmt::format("could not save to '{}'", path.string()));
        return false;
    }
    gf_logLine(fmt::format("'{}' saved", path.string()));
    return true;
}

StandOptionNames lf_readStandOption(const pugi::xml_node& opt)
{
    StandOptionNames names;
    const std::string_view cs = opt.attribute("cs").value();
    const std::size_t colon = cs.find(':');
    names.callsign = std::string(cs.substr(0, colon));
    if (colon != std::string_view::npos)
        names.callsign2 = std::string(cs.substr(colon + 1));
    const std::string_view reg = opt.attribute("reg").value();
    if (const std::optional<DbaseRecord> record = reg.empty() ? std::nullopt : gf_findDbaseRecord(reg)) {
        // A database record outranks the airl and type in the file, and within it a non-empty opr
        // outranks airl.
        names.airline = record->opr.empty() ? record->airl : record->opr;
        names.type = record->type;
    } else {
        names.airline = opt.attribute("airl").value();
        names.type = opt.attribute("type").value();
    }
    return names;
}

StandOption gf_readOptElement(const pugi::xml_node& opt, int32_t index, int32_t source, bool signedDay)
{
    StandOptionNames names = lf_readStandOption(opt);
    StandOption option;
    option.callsign = std::move(names.callsign);
    option.callsign2 = std::move(names.callsign2);
    option.airline = std::move(names.airline);
    option.type = std::move(names.type);
    option.real = opt.attribute("soft").as_bool(false) ? 0 : 1;
    const char* day = opt.attribute("day").value();
    // "-1" gives -1 with signedDay and 0 without; unsigned values above 2147483647 are held there
    // so that the cast cannot turn them negative.
    option.day = signedDay ? gf_apfIntText(day)
                           : static_cast<int32_t>(std::min<uint32_t>(gf_apfUintText(day), std::numeric_limits<int32_t>::max()));
    option.halfHours = gf_hours2bitset(opt.attribute("hh").value());
    option.reg = opt.attribute("reg").value();
    option.index = index;
    option.source = source;
    return option;
}

void lf_readParkpos(const pugi::xml_node& parkpos, const std::string& name, int32_t source, std::vector<Stand>& stands)
{
    const double latitude = parkpos.attribute("latitude").as_double(0);
    const double longitude = parkpos.attribute("longitude").as_double(0);
    // Only both being 0 counts as a missing position; a stand on the equator or the zero meridian
    // passes.
    if (latitude == 0 && longitude == 0)
        return;
    const double radius = parkpos.attribute("radius").as_double(0);
    const double heading = parkpos.attribute("heading").as_double(0);
    // The texts "nan" and "inf" can get through as_double, and a NaN also passes the zero test
    // above, since comparing it with 0 is false.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(radius) || !std::isfinite(heading)) {
        gf_logAlert(fmt::format("parking position {} skipped: a position, heading or radius is no number", name));
        return;
    }
    std::vector<StandOption> schedule;
    schedule.reserve(256);
    int32_t number = 0;
    for (pugi::xml_node opt : parkpos.children("opt")) {
        if (schedule.size() >= MAX_STAND_OPTIONS) {
            gf_logAlert(fmt::format("parking position {}: more than {} schedule entries, the rest is skipped", name, MAX_STAND_OPTIONS));
            break;
        }
        schedule.push_back(gf_readOptElement(opt, ++number, source, false));
    }
    schedule.shrink_to_fit();
    // heading changes from degrees to radians here, the reverse of lf_writeStandInFull.
    stands.emplace_back(name, std::move(schedule), latitude, longitude, heading * DEG2RAD, radius,
                        parkpos.attribute("cargo").as_bool(false), parkpos.attribute("ramp").as_bool(false),
                        parkpos.attribute("heli").as_bool(false));
}

// Bit n stands for half hour n of the day: "2,3" gives 4 + 8 = 12. A bad piece is logged and
// skipped while the others still count, so "2,,3" gives 12 as well.
uint64_t gf_hours2bitset(std::string_view text)
{
    uint64_t set = 0;
    if (text.empty())
        return set;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        std::size_t i = 0;
        const bool negative = !piece.empty() && piece[0] == '-';
        if (negative)
            ++i;
        const std::size_t firstDigit = i;
        int64_t value = 0;
        for (; i < piece.size() && lf_isDigit(piece[i]); ++i)
            value = std::min<int64_t>(value * 10 + (piece[i] - '0'), int64_t{1} << 40);
        if (negative)
            value = -value;
        // The digit test tells "0" from an empty piece or a bare minus, and the range test keeps
        // the shift within the 48 bits in use. Characters after the digits are ignored.
        if (i > firstDigit && value >= 0 && value <= 47)
            set |= uint64_t{1} << value;
        else
            gf_logAlert(fmt::format("{} invalid hour '{}' in {}", "gf_hours2bitset", piece, text));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return set;
}

std::string gf_bitset2hours(uint64_t halfHours)
{
    // Ascending order, each half hour once: "3,2,3" read and written again becomes "2,3". Bits 48
    // to 63 are ignored, and an empty mask gives an empty text, which reads back as 0.
    std::string text;
    for (int h = 0; h < 48; ++h)
        if (halfHours & (uint64_t{1} << h)) {
            if (!text.empty())
                text += ',';
            text += fmt::format("{}", h);
        }
    return text;
}

int64_t gf_packQualityFactor(int32_t real, int32_t soft)
{
    // soft fills the upper 32 bits, real the lower: real 50 and soft 3 give 3 * 4294967296 + 50 =
    // 12884901938. Going through uint32_t stops a negative real from spreading its sign bits over
    // soft.
    const uint64_t packed = (uint64_t{static_cast<uint32_t>(soft)} << 32) | static_cast<uint32_t>(real);
    return static_cast<int64_t>(packed);
}

int32_t gf_qualityFactorReal(int64_t packed) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(packed))); }

int32_t gf_qualityFactorSoft(int64_t packed)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(packed) >> 32));
}

std::string lf_qualityFactorText(int64_t packed)
{
    const int32_t real = gf_qualityFactorReal(packed);
    const int32_t soft = gf_qualityFactorSoft(packed);
    if (real < 0 && soft < 0)
        return "  ";
    // The soft factor is shown only beside a real one below 45: 7 and 12 give " 7/12", 50 and 3
    // give "50".
    if (real < 45)
        return fmt::format("{:2}/{:2}", real, soft);
    return fmt::format("{:2}", real);
}
