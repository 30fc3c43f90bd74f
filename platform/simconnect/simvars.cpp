// Simulator variables, units and client events of SimWorld.
#include "platform/simconnect/simworldstate.h"
#include "platform/win/asciicase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <numbers>

namespace {

// The kind of quantity. A unit fits a variable only if both have the same Dim; Text takes no unit.
enum class Dim { Angle, Length, Speed, Percent, Time, Number, Text };

// settable decides whether gf_simUnpackData stores a client's value or skips it, indexed whether
// the name may carry a suffix such as ":2".
struct VarInfo {
    const char* name;
    SimVar var;
    Dim dim;
    bool settable;
    bool indexed;
};

// Names are compared with an upper-cased request, so they must be in capitals here. A new numeric
// variable also needs a case in lf_baseValue, or it reads as 0, and a settable one a case in
// lf_setBaseValue, or writes to it are dropped silently.
constexpr VarInfo lc_vars[] = {
    {"PLANE LATITUDE", SimVar::Latitude, Dim::Angle, true, false},
    {"PLANE LONGITUDE", SimVar::Longitude, Dim::Angle, true, false},
    {"PLANE ALTITUDE", SimVar::Altitude, Dim::Length, true, false},
    {"PLANE PITCH DEGREES", SimVar::Pitch, Dim::Angle, true, false},
    {"PLANE BANK DEGREES", SimVar::Bank, Dim::Angle, true, false},
    {"PLANE HEADING DEGREES TRUE", SimVar::Heading, Dim::Angle, true, false},
    {"VERTICAL SPEED", SimVar::VerticalSpeed, Dim::Speed, true, false},
    {"AIRSPEED TRUE", SimVar::AirspeedTrue, Dim::Speed, true, false},
    {"PLANE ALT ABOVE GROUND", SimVar::AltAboveGround, Dim::Length, false, false},
    {"GROUND VELOCITY", SimVar::GroundVelocity, Dim::Speed, false, false},
    {"GROUND ALTITUDE", SimVar::GroundAltitude, Dim::Length, false, false},
    {"STATIC CG TO GROUND", SimVar::StaticCgToGround, Dim::Length, false, false},
    {"STATIC PITCH", SimVar::StaticPitch, Dim::Angle, false, false},
    {"SIM ON GROUND", SimVar::SimOnGround, Dim::Number, false, false},
    {"ZULU TIME", SimVar::ZuluTime, Dim::Time, false, false},
    {"ZULU DAY OF YEAR", SimVar::ZuluDayOfYear, Dim::Number, false, false},
    {"ZULU YEAR", SimVar::ZuluYear, Dim::Number, false, false},
    {"LIGHT STATES", SimVar::LightStates, Dim::Number, false, false},
    {"LIGHT ON STATES", SimVar::LightOnStates, Dim::Number, false, false},
    {"SPOILERS HANDLE POSITION", SimVar::SpoilersHandle, Dim::Percent, true, false},
    {"GENERAL ENG THROTTLE LEVER POSITION", SimVar::ThrottleLever, Dim::Percent, true, true},
    {"TITLE", SimVar::Title, Dim::Text, false, false},
    {"ATC ID", SimVar::AtcId, Dim::Text, false, false},
    {"ATC MODEL", SimVar::AtcModel, Dim::Text, false, false},
};

struct UnitInfo {
    const char* name;
    Dim dim;
    double factor;  // base units per unit
};

constexpr double lc_degree = std::numbers::pi / 180.0;
constexpr double lc_foot = 0.3048;
constexpr double lc_knot = 1852.0 / 3600.0;

// Base units: radians, metres, metres per second, percent, seconds, plain numbers.
constexpr UnitInfo lc_units[] = {
    {"radians", Dim::Angle, 1.0},
    {"radian", Dim::Angle, 1.0},
    {"degrees", Dim::Angle, lc_degree},
    {"degree", Dim::Angle, lc_degree},
    {"feet", Dim::Length, lc_foot},
    {"foot", Dim::Length, lc_foot},
    {"ft", Dim::Length, lc_foot},
    {"meters", Dim::Length, 1.0},
    {"meter", Dim::Length, 1.0},
    {"metres", Dim::Length, 1.0},
    {"metre", Dim::Length, 1.0},
    {"m", Dim::Length, 1.0},
    {"nautical miles", Dim::Length, 1852.0},
    {"knots", Dim::Speed, lc_knot},
    {"knot", Dim::Speed, lc_knot},
    {"feet per second", Dim::Speed, lc_foot},
    {"feet/second", Dim::Speed, lc_foot},
    {"feet per minute", Dim::Speed, lc_foot / 60.0},
    {"feet/minute", Dim::Speed, lc_foot / 60.0},
    {"meters per second", Dim::Speed, 1.0},
    {"m/s", Dim::Speed, 1.0},
    {"percent", Dim::Percent, 1.0},
    {"percent over 100", Dim::Percent, 100.0},
    {"seconds", Dim::Time, 1.0},
    {"second", Dim::Time, 1.0},
    {"minutes", Dim::Time, 60.0},
    {"hours", Dim::Time, 3600.0},
    {"number", Dim::Number, 1.0},
    {"bool", Dim::Number, 1.0},
    {"boolean", Dim::Number, 1.0},
    {"mask", Dim::Number, 1.0},
    {"enum", Dim::Number, 1.0},
    {"flags", Dim::Number, 1.0},
};

std::string lf_lowerTrimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return gf_asciiLowered(text);
}

bool lf_isString(SimDataType type) { return type == SIM_DATATYPE_STRING32 || type == SIM_DATATYPE_STRINGV; }

// 0 marks a type without a fixed size: STRINGV, whose length depends on the text, and types not
// known here. gf_simMakeDatum uses the 0 to refuse the latter.
std::size_t lf_typeSize(SimDataType type)
{
    switch (type) {
    case SIM_DATATYPE_INT32:
    case SIM_DATATYPE_FLOAT32:
        return 4;
    case SIM_DATATYPE_INT64:
    case SIM_DATATYPE_FLOAT64:
        return 8;
    case SIM_DATATYPE_STRING32:
        return 32;
    default:
        return 0;
    }
}

// Zulu calendar values of a UTC time.
struct ZuluParts {
    std::int64_t timeOfDay;
    std::int64_t dayOfYear;
    std::int64_t year;
};

// std::tm counts days of the year from 0 and years from 1900, hence the two additions: 1 January
// 2024 gives day 1 and year 2024.
ZuluParts lf_zulu(std::int64_t utc)
{
    std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, tm.tm_yday + 1, tm.tm_year + 1900};
}

// Converts from the units the object is kept in: degrees for the position, feet for heights, knots
// or feet per second for speeds. Pitch, bank, heading and static pitch are already in radians. The
// step from base units to the client's unit is left to gf_simPackData.
double lf_baseValue(const SimWorldState& world, const SimObjectState& o, const SimDatum& d)
{
    switch (d.var) {
    case SimVar::Latitude: return o.latitude * lc_degree;
    case SimVar::Longitude: return o.longitude * lc_degree;
    case SimVar::Altitude: return o.altitudeFt * lc_foot;
    case SimVar::Pitch: return o.pitch;
    case SimVar::Bank: return o.bank;
    case SimVar::Heading: return o.heading;
    case SimVar::VerticalSpeed: return o.verticalSpeedFps * lc_foot;
    case SimVar::AirspeedTrue: return o.airspeedTrueKt * lc_knot;
    case SimVar::AltAboveGround: return o.altAboveGroundFt * lc_foot;
    case SimVar::GroundVelocity: return o.groundSpeedKt * lc_knot;
    case SimVar::GroundAltitude: return o.groundAltitudeFt * lc_foot;
    case SimVar::StaticCgToGround: return o.staticCgFt * lc_foot;
    case SimVar::StaticPitch: return o.staticPitch;
    case SimVar::SimOnGround: return o.onGround ? 1.0 : 0.0;
    case SimVar::ZuluTime:
    case SimVar::ZuluDayOfYear:
    case SimVar::ZuluYear: {
        // The time is cut to whole seconds. The small addition keeps a sum of frame times such as
        // 59.9999999 from counting as 59 instead of 60.
        ZuluParts z = lf_zulu(world.startUtc + static_cast<std::int64_t>(world.simSeconds + 1e-6));
        return static_cast<double>(d.var == SimVar::ZuluTime ? z.timeOfDay
                                   : d.var == SimVar::ZuluDayOfYear ? z.dayOfYear
                                                                     : z.year);
    }
    case SimVar::LightStates:
    case SimVar::LightOnStates: return static_cast<double>(o.lights);
    case SimVar::SpoilersHandle: return o.spoilersPercent;
    // The object keeps two lever values: index 2 uses the second, other indices the first.
    // lf_setBaseValue must choose the same way, or a write could not be read back.
    case SimVar::ThrottleLever: return o.throttlePercent[d.index == 2 ? 1 : 0];
    default: return 0.0;
    }
}

// The inverse of lf_baseValue for settable variables, so both must use the same factors. Height
// above ground has no case here, since gf_simUpdateDerived works it out from the altitude.
void lf_setBaseValue(SimObjectState& o, const SimDatum& d, double v)
{
    switch (d.var) {
    case SimVar::Latitude: o.latitude = v / lc_degree; break;
    case SimVar::Longitude: o.longitude = v / lc_degree; break;
    case SimVar::Altitude: o.altitudeFt = v / lc_foot; break;
    case SimVar::Pitch: o.pitch = v; break;
    case SimVar::Bank: o.bank = v; break;
    case SimVar::Heading: o.heading = v; break;
    case SimVar::VerticalSpeed: o.verticalSpeedFps = v / lc_foot; break;
    case SimVar::AirspeedTrue: o.airspeedTrueKt = v / lc_knot; break;
    case SimVar::SpoilersHandle: o.spoilersPercent = v; break;
    case SimVar::ThrottleLever: o.throttlePercent[d.index == 2 ? 1 : 0] = v; break;
    default: break;
    }
}

// Whatever is neither Title nor AtcId yields the ATC model, so this is for text variables only.
// gf_simMakeDatum sees to that by accepting string types for Dim::Text alone.
const std::string& lf_text(const SimObjectState& o, SimVar var)
{
    return var == SimVar::Title ? o.title : var == SimVar::AtcId ? o.atcId : o.atcModel;
}

}  // namespace

// Checks the suffix, the name, the type and then the unit; the first failure decides the exception
// number. datum may be partly filled by then, so it is usable only after SIM_EXCEPTION_NONE.
SimExceptionId gf_simMakeDatum(std::string_view name, std::string_view unit, SimDataType type, SimDatum& datum)
{
    std::string upper = gf_asciiUppered(name);
    int index = 0;
    if (auto colon = upper.find(':'); colon != std::string::npos) {
        std::string digits = upper.substr(colon + 1);
        // The limit of two digits keeps std::stoi in range, so it cannot throw.
        if (digits.empty() || digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
            return SIM_EXCEPTION_NAME_UNRECOGNIZED;
        index = std::stoi(digits);
        upper.resize(colon);
    }
    while (!upper.empty() && upper.back() == ' ')
        upper.pop_back();
    const VarInfo* info = nullptr;
    for (const VarInfo& v : lc_vars)
        if (upper == v.name)
            info = &v;
    // An indexed variable takes 0 to 4, others only 0: the throttle lever with ":2" passes, "PLANE
    // ALTITUDE:1" is refused. A throttle lever without a suffix becomes index 1 below.
    if (!info || (info->indexed ? index > 4 : index != 0))
        return SIM_EXCEPTION_NAME_UNRECOGNIZED;
    if (info->indexed && index == 0)
        index = 1;

    datum = SimDatum{};
    datum.var = info->var;
    datum.index = index;
    datum.type = type;
    datum.settable = info->settable;
    if (info->dim == Dim::Text) {
        if (!lf_isString(type))
            return SIM_EXCEPTION_INVALID_DATA_TYPE;
        if (!lf_lowerTrimmed(unit).empty())
            return SIM_EXCEPTION_NAME_UNRECOGNIZED;
        datum.size = lf_typeSize(type);
        return SIM_EXCEPTION_NONE;
    }
    // Strings need their own test, because STRING32 has a size of 32 and would pass the size test.
    if (lf_isString(type) || lf_typeSize(type) == 0)
        return SIM_EXCEPTION_INVALID_DATA_TYPE;
    std::string u = lf_lowerTrimmed(unit);
    const UnitInfo* unitInfo = nullptr;
    for (const UnitInfo& ui : lc_units)
        if (u == ui.name)
            unitInfo = &ui;
    // A known unit of another dimension is refused like an unknown one, for example "feet" for
    // PLANE LATITUDE.
    if (!unitInfo || unitInfo->dim != info->dim)
        return SIM_EXCEPTION_NAME_UNRECOGNIZED;
    datum.factor = unitInfo->factor;
    datum.size = lf_typeSize(type);
    return SIM_EXCEPTION_NONE;
}

// Variables follow each other without alignment gaps: a FLOAT64 after an INT32 starts at offset 4,
// which is why values are written with memcpy. Earlier contents of out are dropped.
void gf_simPackData(const SimWorldState& world, const SimObjectState& object, const SimDefinition& definition,
                    std::vector<std::byte>& out)
{
    out.clear();
    for (const SimDatum& d : definition.data) {
        std::size_t at = out.size();
        if (d.type == SIM_DATATYPE_STRING32) {
            out.resize(at + 32, std::byte{0});
            const std::string& s = lf_text(object, d.var);
            // Copying at most 31 bytes leaves the last zero byte as terminator; a longer text is
            // cut.
            std::memcpy(out.data() + at, s.data(), std::min<std::size_t>(s.size(), 31));
            continue;
        }
        if (d.type == SIM_DATATYPE_STRINGV) {
            const std::string& s = lf_text(object, d.var);
            // Room for the text and its terminator, rounded up to a multiple of 8: 7 characters
            // take 8 bytes, 8 characters take 16.
            std::size_t n = (s.size() + 1 + 7) / 8 * 8;
            out.resize(at + n, std::byte{0});
            std::memcpy(out.data() + at, s.data(), s.size());
            continue;
        }
        // An altitude of 1000 ft arrives as 304.8 m; a client asking for feet gets 304.8 / 0.3048
        // = 1000, one asking for metres 304.8. Integer types are then rounded to the nearest whole
        // number, halves away from zero.
        double v = lf_baseValue(world, object, d) / d.factor;
        out.resize(at + d.size);
        switch (d.type) {
        case SIM_DATATYPE_FLOAT64: std::memcpy(out.data() + at, &v, 8); break;
        case SIM_DATATYPE_FLOAT32: {
            float f = static_cast<float>(v);
            std::memcpy(out.data() + at, &f, 4);
            break;
        }
        case SIM_DATATYPE_INT64: {
            std::int64_t i = std::llround(v);
            std::memcpy(out.data() + at, &i, 8);
            break;
        }
        case SIM_DATATYPE_INT32: {
            std::int32_t i = static_cast<std::int32_t>(std::lround(v));
            std::memcpy(out.data() + at, &i, 4);
            break;
        }
        default: break;
        }
    }
}

// Reads the layout gf_simPackData writes for numbers. The caller must supply as many bytes as the
// sizes in the definition add up to.
void gf_simUnpackData(const SimWorldState& world, SimObjectState& object, const SimDefinition& definition,
                      const std::byte* data)
{
    std::size_t at = 0;
    for (const SimDatum& d : definition.data) {
        double v = 0;
        switch (d.type) {
        case SIM_DATATYPE_FLOAT64: std::memcpy(&v, data + at, 8); break;
        case SIM_DATATYPE_FLOAT32: {
            float f;
            std::memcpy(&f, data + at, 4);
            v = f;
            break;
        }
        case SIM_DATATYPE_INT64: {
            std::int64_t i;
            std::memcpy(&i, data + at, 8);
            v = static_cast<double>(i);
            break;
        }
        case SIM_DATATYPE_INT32: {
            std::int32_t i;
            std::memcpy(&i, data + at, 4);
            v = i;
            break;
        }
        default: break;
        }
        // The offset moves on before the test, so a dropped value does not shift the ones after
        // it. Dropped are values for read-only variables, NaN and infinity, and writes that
        // gf_simWriteHolds refuses.
        at += d.size;
        if (d.settable && std::isfinite(v) && gf_simWriteHolds(object, d.var))
            lf_setBaseValue(object, d, v * d.factor);
    }
    // Runs after the loop, because height above ground and the ground flag depend on the altitude
    // just stored.
    gf_simUpdateDerived(world, object);
}

// Tells whether a client's write lasts. On an object a client created, position, altitude and
// attitude can be written only while AI control is off and the matching freeze is set.
// gf_simAiMoves moves an object only where this is false, so the client and the simulator do not
// both drive the same value.
bool gf_simWriteHolds(const SimObjectState& object, SimVar var)
{
    if (object.user || !object.createdByClient)
        return true;
    switch (var) {
    case SimVar::Latitude:
    case SimVar::Longitude: return !object.aiControlled && object.frozenLatLon;
    case SimVar::Altitude: return !object.aiControlled && object.frozenAltitude;
    case SimVar::Pitch:
    case SimVar::Bank:
    case SimVar::Heading: return !object.aiControlled && object.frozenAttitude;
    default: return true;
    }
}

// Position and altitude are judged separately: with AI control off and only the altitude frozen,
// the object still travels along its heading.
void gf_simAiMoves(const SimWorldState& world, SimObjectState& object, double seconds)
{
    if (object.user || !object.createdByClient)
        return;
    bool moved = false;
    if (!gf_simWriteHolds(object, SimVar::Latitude) && object.airspeedTrueKt > 0) {
        // On along its heading at its airspeed (a flat step: a frame is short).
        const double metres = object.airspeedTrueKt * 1852.0 / 3600.0 * seconds;
        // Heading is in radians from north, so the cosine gives the north part and the sine the
        // east part. At 360 kt and 0.05 s metres is 9.26, which due north adds about 0.0000833
        // degrees of latitude.
        const double north = std::cos(object.heading) * metres, east = std::sin(object.heading) * metres;
        object.latitude += north / 111132.95;
        const double cosLat = std::cos(object.latitude * lc_degree);
        // A degree of longitude shrinks with the cosine of the latitude. At a pole the divisor
        // would reach 0, so the longitude stays as it is there.
        if (cosLat > 1e-9)
            object.longitude += east / (111132.95 * cosLat);
        moved = true;
    }
    if (!gf_simWriteHolds(object, SimVar::Altitude) && !object.onGround && object.verticalSpeedFps != 0) {
        // The lower limit is the ground plus the static height: with ground at 100 ft and a static
        // height of 8 ft, a descent stops at 108 ft. gf_simUpdateDerived then sets onGround, and
        // this branch is skipped from the next step on.
        object.altitudeFt = std::max(object.altitudeFt + object.verticalSpeedFps * seconds,
                                     world.scenario.groundElevationFt + object.staticCgFt);
        moved = true;
    }
    if (moved)
        gf_simUpdateDerived(world, object);
}

// Has to run after a change of altitude, or the height above ground and the ground flag go stale.
void gf_simUpdateDerived(const SimWorldState& world, SimObjectState& object)
{
    object.groundAltitudeFt = world.scenario.groundElevationFt;
    object.altAboveGroundFt = object.altitudeFt - object.groundAltitudeFt;
    // One foot of tolerance is allowed: with a static height of 8 ft the object counts as on the
    // ground up to 9 ft. The user's own flag is left as it was set.
    if (!object.user)
        object.onGround = object.altAboveGroundFt <= object.staticCgFt + 1.0;
}

// Upper and lower case are treated alike. An unknown name returns false and leaves kind untouched.
bool gf_simEventKind(std::string_view name, SimEventKind& kind)
{
    static constexpr std::pair<const char*, SimEventKind> lc_events[] = {
        {"GEAR_SET", SimEventKind::GearSet},
        {"ENGINE_AUTO_START", SimEventKind::EngineAutoStart},
        {"ENGINE_AUTO_SHUTDOWN", SimEventKind::EngineAutoShutdown},
        {"THROTTLE_SET", SimEventKind::ThrottleSet},
        {"FLAPS_SET", SimEventKind::FlapsSet},
        {"SPOILERS_SET", SimEventKind::SpoilersSet},
        {"NAV_LIGHTS_SET", SimEventKind::NavLightsSet},
        {"BEACON_LIGHTS_SET", SimEventKind::BeaconLightsSet},
        {"LANDING_LIGHTS_SET", SimEventKind::LandingLightsSet},
        {"TAXI_LIGHTS_SET", SimEventKind::TaxiLightsSet},
        {"STROBES_SET", SimEventKind::StrobesSet},
        {"LOGO_LIGHTS_SET", SimEventKind::LogoLightsSet},
        {"CABIN_LIGHTS_SET", SimEventKind::CabinLightsSet},
        {"ALL_LIGHTS_TOGGLE", SimEventKind::AllLightsToggle},
        {"FREEZE_LATITUDE_LONGITUDE_SET", SimEventKind::FreezeLatLonSet},
        {"FREEZE_ALTITUDE_SET", SimEventKind::FreezeAltitudeSet},
        {"FREEZE_ATTITUDE_SET", SimEventKind::FreezeAttitudeSet},
    };
    std::string upper = gf_asciiUppered(name);
    for (const auto& [n, k] : lc_events)
        if (upper == n) {
            kind = k;
            return true;
        }
    return false;
}

// The freeze events only record a flag, even while the AI has control; it takes effect through
// gf_simWriteHolds once aiControlled is false.
void gf_simApplyEvent(SimObjectState& object, SimEventKind kind, std::uint32_t data)
{
    auto lt_setLight = [&](std::uint32_t bit) {
        if (data != 0)
            object.lights |= bit;
        else
            object.lights &= ~bit;
    };
    // Axis events carry 0..16383 (negative values for reverse thrust).
    double axisPercent = std::clamp(static_cast<std::int32_t>(data) / 16383.0 * 100.0, -100.0, 100.0);
    // data was read as signed for the axis events: 16383 gives 100, 8192 about 50, and the bit
    // pattern of -8191 about -50. The throttle keeps negative values, while flaps and spoilers
    // stop at 0.
    switch (kind) {
    case SimEventKind::GearSet: object.gearDown = data != 0; break;
    case SimEventKind::EngineAutoStart: object.enginesRunning = true; break;
    case SimEventKind::EngineAutoShutdown: object.enginesRunning = false; break;
    case SimEventKind::ThrottleSet: object.throttlePercent = {axisPercent, axisPercent}; break;
    case SimEventKind::FlapsSet:
        // The simulator's own AI keeps the flaps of an object it controls.
        if (!object.aiControlled)
            object.flapsPercent = std::max(0.0, axisPercent);
        break;
    case SimEventKind::SpoilersSet: object.spoilersPercent = std::max(0.0, axisPercent); break;
    case SimEventKind::NavLightsSet: lt_setLight(SIM_LIGHT_NAV); break;
    case SimEventKind::BeaconLightsSet: lt_setLight(SIM_LIGHT_BEACON); break;
    case SimEventKind::LandingLightsSet: lt_setLight(SIM_LIGHT_LANDING); break;
    case SimEventKind::TaxiLightsSet: lt_setLight(SIM_LIGHT_TAXI); break;
    case SimEventKind::StrobesSet: lt_setLight(SIM_LIGHT_STROBE); break;
    case SimEventKind::LogoLightsSet: lt_setLight(SIM_LIGHT_LOGO); break;
    case SimEventKind::CabinLightsSet: lt_setLight(SIM_LIGHT_CABIN); break;
    // The bits of SIM_LIGHT_ALL flip one by one, so a mix of lit and unlit lights is swapped, not
    // brought to one common state. data plays no part.
    case SimEventKind::AllLightsToggle: object.lights ^= SIM_LIGHT_ALL; break;
    case SimEventKind::FreezeLatLonSet: object.frozenLatLon = data != 0; break;
    case SimEventKind::FreezeAltitudeSet: object.frozenAltitude = data != 0; break;
    case SimEventKind::FreezeAttitudeSet: object.frozenAttitude = data != 0; break;
    }
}
