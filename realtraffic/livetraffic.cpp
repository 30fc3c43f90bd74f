/*
 * Turns one aircraft entry of a live answer, a JSON array with fixed positions, into a
 * TrafficRecord. TrafficReader::processLine runs the entry through a chain of filters, filling the
 * record as it goes, and appends it to records only when all have passed. The order matters in
 * places: the ground speed must be known before the altitude rule, and the altitude before the
 * airborne tests. Small helpers above it decide on time stamp, aircraft type, altitude and
 * callsign.
 */
#include "realtraffic/livetraffic.h"

#include <cmath>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/geodesy.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/messageline.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/rtjson.h"
#include "realtraffic/trafficreader.h"
#include "records/acmessages.h"
#include "scenery/parkairport.h"

using nlohmann::json;

// The callsign last announced as blocked; empty again once its release has been announced.
SharedText g_announcedBlockedCallsign;

int gf_rtStatusOf(const json& answer)
{
    if (!answer.is_object())
        return 100;
    auto it = answer.find("status");
    if (it == answer.end())
        return 100;
    // A number that is no whole int is no status of the service: 100, like a missing one.
    if (it->is_number_unsigned()) {
        // Unsigned comes first because is_number_integer is also true for unsigned values, and a
        // huge one would not fit the signed type read below.
        const std::uint64_t v = it->get<std::uint64_t>();
        return v > 2147483647ULL ? 100 : static_cast<int>(v);
    }
    if (it->is_number_integer()) {
        long long v = it->get<long long>();
        return v < -2147483647LL || v > 2147483647LL ? 100 : static_cast<int>(v);
    }
    const double v = it->get<double>();  // other kinds raise the type error
    // A whole number written as a fraction counts, so 200.0 gives 200 while 200.5 gives 100.
    return v >= -2147483647.0 && v <= 2147483647.0 && v == std::trunc(v) ? static_cast<int>(v) : 100;
}

long long gf_rtIntOr(const json& object, const char* key, long long def)
{
    if (!object.is_object())
        return def;
    auto it = object.find(key);
    // A number with a decimal point is no integer to the JSON library, so 5.0 also gives def.
    return it != object.end() && it->is_number_integer() ? it->get<long long>() : def;
}

std::uint32_t gf_rtHexid(const std::string& text)
{
    // Reads the leading hex digits and stops at the first other character: "1F~" gives 31, "~1F"
    // gives 0. Zero stands for no usable id, and processLine drops such a record.
    std::uint64_t v = 0;
    size_t n = 0;
    for (char c : text) {
        int d = gf_hexDigitValue(c);
        if (d < 0)
            break;
        v = v * 16 + static_cast<unsigned>(d);
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (v > 0xFFFFFFFFull)
            return 0;
        ++n;
    }
    return n == 0 ? 0 : static_cast<std::uint32_t>(v);
}

bool lf_isNonAircraftType(const std::string& type)
{
    static const std::unordered_set<std::string> nonAircraft{"BALL", "EMER", "GLID", "GRND", "GND",
                                                             "PARA", "SERV", "SHIP", "VENT"};
    // A type longer than four characters counts as no aircraft, whatever it says.
    return type.size() > 4 || nonAircraft.count(type) > 0;
}

bool isAircraft(const AcData& ac, const std::string& category)
{
    if (ac.type.empty())
        return false;
    // Without a category any non-empty type passes, and the list of non-aircraft types is not
    // consulted.
    if (category == "null" || category.empty())
        return true;
    if (category == "B1" || category == "B2" || category == "B4" || category == "C1" || category == "C2")
        return false;
    return !lf_isNonAircraftType(ac.type);
}

void setAirlineType(AcData& ac, const DbaseRecord& record)
{
    ac.airline = record.airl;
    ac.type = record.type;
}

namespace {

// Altitude and ground rule: writes rec.pos.alt from elements 4 or 18.
void lf_readAltitude(const json& a, TrafficRecord& rec, int qnh, const std::optional<double>& parkElevation)
{
    // Element 4 has precedence; 18 is used only when 4 is no number. A result of 0 or less means
    // on the ground and skips the pressure correction.
    double alt = a[4].is_number() ? a[4].get<double>() : a[18].is_number() ? a[18].get<double>() : 0.0;
    if (!(alt > 0)) {
        rec.pos.alt = 0;
        return;
    }
    // Shifts the altitude by 30 for each unit of qnh away from 1013: 2000 at qnh 1023 becomes
    // 2300. The result is held at 0 or above.
    alt = std::max(0.0, (qnh - 1013) * 30.0 + alt);
    if (alt < 14000 && alt > 0) {
        const double e = parkElevation.value_or(-1000.0);
        const double d = alt - e;
        const double ad = std::abs(d);
        const double gs = rec.pos.gs;
        // The higher above the airport, the slower an aircraft must be to count as on the ground.
        // At 60 above it, a gs of 70 sets the altitude to 0, while 100 keeps it airborne.
        if (d <= 0 || (ad <= 45 && gs <= 120) || (ad <= 90 && gs <= 80) || (ad <= 120 && gs <= 43))
            alt = 0;
    }
    // At this speed or below the aircraft is on the ground at any altitude.
    if (rec.pos.gs <= 35)
        alt = 0;
    rec.pos.alt = alt;
}

bool lf_readCallsign(const json& a, TrafficRecord& rec, TrafficReader& tr)
{
    // False tells processLine to drop the record. A missing callsign or one with '@' only leaves
    // the field empty, since the registration may still identify the aircraft.
    const std::string cs = gf_rtCleanText(gf_rtText(a[13]));
    if (cs == "null" || cs.find('@') != std::string::npos) {
        rec.ac.callsign.clear();
        return true;
    }
    rec.ac.callsign = cs;
    if (cs == "ERARMTR0" || cs == "AIRPORT1")
        return false;
    const std::string blocked = BLOCK_CALLSIGN.value;
    if (blocked.empty() || cs != blocked)
        return true;
    // The flag makes the block message appear once; further reports of the same callsign are
    // dropped silently. When the setting has changed meanwhile, the first report of the new
    // callsign announces the release of the old one and sets the flag again, so the next report
    // announces the new block. The record is dropped in every case.
    if (tr.blockedOnce) {
        tr.blockedOnce = false;
        g_announcedBlockedCallsign = blocked;
        AcMessage m;
        m.code = ACMSG_CALLSIGN_BLOCKED;
        m.hexid = rec.hexid;
        gf_postAcMessage(m);
        gf_showMessage(fmt::format("Reader: Live aircraft {} blocked", gf_rtLogText(cs, 40)), true);
    } else if (!(g_announcedBlockedCallsign == blocked)) {
        gf_showMessage(fmt::format("Reader: Live aircraft {} no longer blocked",
                                   gf_rtLogText(g_announcedBlockedCallsign.get(), 40)),
                       true);
        tr.blockedOnce = true;
        g_announcedBlockedCallsign = std::string();
    }
    return false;
}

// The report's time stamp: a finite number near the time of the data asked for (now less the
// time shift). Any other record is dropped with one log line a minute for each of the two causes,
// and leaves lastDataTime alone, so that no clock or play-out tick is built from it.
bool lf_usableTime(const json& a, double time, TrafficReader& tr)
{
    // toffset is in minutes: a shift of 90 expects data 5400 seconds old.
    const double wanted = static_cast<double>(gf_systemSeconds()) - 60.0 * tr.toffset.load();
    int cause;
    if (!a[10].is_number() || !std::isfinite(time))
        cause = 0;
    else if (std::abs(time - wanted) > RT_MAX_TIME_OFFSET_S)
        cause = 1;
    else
        return true;
    const SteadyTime now = gf_steadyNow();
    std::optional<SteadyTime>& logged = tr.badTimeLoggedAt[static_cast<std::size_t>(cause)];
    if (!logged || now - *logged >= std::chrono::minutes(1)) {
        logged = now;
        const std::string hexid = gf_rtLogText(gf_rtText(a[0]), 12);
        if (cause == 0)
            gf_logLine(fmt::format("{}: aircraft {} without a usable time stamp, dropped", "processLine", hexid));
        else
            gf_logLine(fmt::format("{}: aircraft {} reported at {:.0f}, more than a day from now, dropped", "processLine",
                                   hexid, time));
    }
    return false;
}

}  // namespace

void TrafficReader::processLine()
{
    try {
        // item must refer to an array of at least 29 elements, as 28 is the highest index read.
        const json& a = *item;
        TrafficRecord rec;
        rec.time = gf_rtNumber(a[10]);
        if (!lf_usableTime(a, rec.time, *this))
            return;
        // Set before the remaining filters, so a report that is dropped further down still counts
        // as data received.
        lastDataTime = rec.time;

        const std::string reg = gf_rtCleanText(gf_rtText(a[9]));
        if (reg.size() > 12)
            return;
        if (reg != "null")
            rec.ac.registration = reg;

        const std::string type = gf_rtCleanText(gf_rtText(a[8]));
        // These two values leave the type empty, which isAircraft then rejects.
        if (type != "0" && type != "ZZZZ")
            rec.ac.type = type;

        if (!isAircraft(rec.ac, gf_rtText(a[28])))
            return;

        rec.pos.lat = gf_rtNumber(a[1]);
        rec.pos.lon = gf_rtNumber(a[2]);
        // A position within 0.0001 degrees of 0,0 is treated as invalid too. The exception ends in
        // the silent handler below and drops only this record.
        if (rec.pos.lat < -90 || rec.pos.lat > 90 || rec.pos.lon < -180 || rec.pos.lon > 180 ||
            (std::abs(rec.pos.lat) <= 0.0001 && std::abs(rec.pos.lon) <= 0.0001))
            throw std::runtime_error(fmt::format("lalo: {:.6f},{:.6f}", rec.pos.lat, rec.pos.lon));

        if (gf_distanceNm(ownPosition.get(), Lalo{rec.pos.lat, rec.pos.lon}) > g_rangeNm)
            return;

        // The service prefixes the source with its provider ("X_adsb_icao").
        const std::string& source = gf_rtText(a[17]);
        const bool adsbIcao = source == "adsb_icao" || source.ends_with("_adsb_icao");
        if (adsbIcao && a[25].is_number()) {
            // Stored in radians, so 180 becomes about 3.1416. A negative value leaves the heading
            // unknown but keeps the record; one above 360 drops it.
            const double h = a[25].get<double>();
            if (h == 0) {
                rec.pos.trueHeading = FULL_CIRCLE;
                rec.pos.trueHeadingKnown = true;
            } else if (h > 0 && h <= 360) {
                rec.pos.trueHeading = h * M_PI / 180.0;
                rec.pos.trueHeadingKnown = true;
            } else if (h > 360) {
                throw std::runtime_error(fmt::format("true heading: {:.2F}", h));
            }
        }

        rec.hexid = gf_rtHexid(gf_rtText(a[0]));
        if (rec.hexid <= 10000)
            return;

        rec.pos.gs = gf_rtNumber(a[5]);
        // Needs rec.pos.gs from the line above, as the ground rule depends on speed.
        lf_readAltitude(a, rec, qnh, parkElevation.load());
        rec.pos.airborne = rec.pos.alt > 0;

        if (!lf_readCallsign(a, rec, *this))
            return;
        if (rec.ac.registration.empty() && rec.ac.callsign.empty())
            return;

        // The first test avoids the lock when nothing is collected; the second is needed because
        // collecting may have ended while waiting for it. The ids are taken before the ground test
        // below, so they include ground aircraft that are then dropped.
        if (collectIds) {
            std::lock_guard lock(seenMutex);
            if (collectIds) {
                if (!rec.ac.callsign.empty())
                    seenCallsigns.insert(rec.ac.callsign);
                seenHexids.insert(rec.hexid);
            }
        }

        // Ground aircraft are kept only within 5 nm of the park airport; with no park airport,
        // none are.
        if (!rec.pos.airborne) {
            std::optional<Airport> park = gf_parkAirportCopy();
            if (!park || gf_distanceNm(Lalo{park->lat, park->lon}, Lalo{rec.pos.lat, rec.pos.lon}) > 5)
                return;
        }

        rec.pos.track = gf_rtNumber(a[3]);
        // A track of 0 gives way to the true heading when that is known, converted back to
        // degrees.
        if (rec.pos.track == 0 && rec.pos.trueHeadingKnown)
            rec.pos.track = *rec.pos.trueHeading * RAD2DEG;
        rec.pos.vs = gf_rtNumber(a[15]);
        const std::string origin = gf_rtCleanText(gf_rtText(a[11]));
        if (origin != "null")
            rec.ac.origin = origin;
        const std::string dest = gf_rtCleanText(gf_rtText(a[12]));
        if (dest != "null")
            rec.ac.destination = dest;

        if (rec.pos.airborne && a[23].is_number()) {
            const double roll = a[23].get<double>();
            // 0 and -1 leave the bank unset. The sign is reversed: a roll of 30 gives a bank of
            // about -0.52 radians.
            if (roll != 0 && roll != -1)
                rec.pos.bank = -(roll * M_PI / 180.0);
        }

        if (a[20].is_number() && a[20].get<double>() != -1) {
            rec.pos.tas = a[20].get<double>();
        } else {
            const double alt = rec.pos.alt;
            // Without a reported value the speed is estimated from the altitude, for example 250
            // at 8000.
            rec.pos.tas = alt <= 2000 ? 180 : alt <= 5000 ? 220 : alt <= 10000 ? 250 : alt <= 20000 ? 350 : 430;
        }

        rec.pos.stationary = false;
        records.push_back(std::move(rec));
    } catch (const std::runtime_error&) {
        // position, true heading and the program's user errors: dropped silently
    } catch (const std::exception& e) {
        // The JSON library's exceptions do not derive from runtime_error, so a value of an
        // unexpected type is logged here and costs only this record.
        gf_logLine(fmt::format("{}: {}", "processLine", gf_rtLogText(e.what())));
    }
}
