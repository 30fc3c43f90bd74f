/*
 * Runs the traffic and weather readers against scripted answers and checks what they produce.
 * rtSetUp fills the process-wide globals once; rtBegin then resets the readers for each input and
 * puts two lambdas into the global hooks g_rtTransport and g_rtMergeTraffic. A request goes
 * through the first, which sorts it by kind, records it and feeds the next queued answer back in
 * pieces; finished records leave through the second into the script's batches. Both lambdas refer
 * to the caller's script, so it has to outlive them until rtEnd. The rtCheck functions are
 * independent of the hooks and abort through check on the first rule broken.
 */
#include "support/rtfuzz.h"

#include <cmath>
#include <utility>

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/geodesy.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "liveries/dbase.h"
#include "realtraffic/licensefile.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/rtrequest.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "records/accategory.h"
#include "records/simtypes.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "support/fuzzsupport.h"
#include "traffic/merge.h"
#include "traffic/tables.h"

namespace qlbyfuzz {

namespace {

RtKind lf_kindOf(std::string_view path, std::string_view body)
{
    if (path == "/v4/auth")
        return RtKind::auth;
    if (path == "/v4/deauth")
        return RtKind::deauth;
    if (path == "/v4/nearestmetar")
        return RtKind::metar;
    if (path == "/v4/weather")
        return RtKind::weather;
    // Three kinds share this path, so the form body decides: parkedtraffic is tested first, then a
    // buffercount field means history, and whatever remains is live.
    if (path == "/v4/traffic") {
        if (body.find("querytype=parkedtraffic") != std::string_view::npos)
            return RtKind::parked;
        return body.find("buffercount=") != std::string_view::npos ? RtKind::history : RtKind::live;
    }
    return RtKind::other;
}

bool lf_isUnreserved(char c)
{
    // The unreserved set of RFC 3986, which percent-encoding leaves as it is.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Upper case only, so %2F counts as an escape and %2f does not.
bool lf_isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// A text of the service as a record keeps it: bounded, without C0, DEL or C1 control characters.
void lf_checkCleanText(const std::string& text, std::string_view what)
{
    bool clean = text.size() <= RT_TEXT_MAX_BYTES;
    for (std::size_t i = 0; clean && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // In UTF-8 the C1 controls U+0080 to U+009F are C2 followed by 80 to 9F. C2 85 is
        // therefore refused while C2 A0, a no-break space, passes; other bytes from 80 up are not
        // judged here.
        clean = c >= 0x20 && c != 0x7F &&
                !(c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(text[i + 1]) <= 0x9F);
    }
    check(clean, fmt::format("{} '{}' of a record holds a control character or is too long", what, gf_rtLogText(text)));
}

}  // namespace

void rtSetUp()
{
    loadShippedDbase();
    g_rtLicense = "fuzz-key";
    g_rangeNm = RT_RANGE_NM;
    UserAcData user{};
    // The record checks measure distances from these same two constants, so the user, the park
    // airport and the oracles have to agree on them.
    user.latitude = RT_USER_LAT;
    user.longitude = RT_USER_LON;
    user.altitude = 3500;
    gf_setUserAcSnapshot(user);
    // Held to the end of the function, so the airport and its code change together under the
    // mutex.
    std::lock_guard lock(g_parkAirportMutex);
    g_parkAirport = Airport{};
    g_parkAirport.code = g_parkAirportIcao = "EDDL";
    g_parkAirport.lat = RT_USER_LAT;
    g_parkAirport.lon = RT_USER_LON;
    g_parkAirport.alt = 147;
}

void rtBegin(RtScript& script)
{
    setWallSeconds(RT_DATA_TIME);
    // The previous input usually ended with both stopRequest flags raised by the transport. The
    // resets come before the assignments below, so that the values set there survive them.
    gf_resetStopState();
    gf_resetRtReaders();
    g_mainWindow.g_rtAuthenticated = false;
    g_mainWindow.g_windowQnh = 0;
    g_mainWindow.g_weatherLamp = 2;
    g_mainWindow.g_trafficLamp = 2;
    g_weatherReader.GUID = g_trafficReader.GUID = "fuzz-guid";
    g_trafficReader.ownPosition.set(Lalo{RT_USER_LAT, RT_USER_LON});
    g_trafficReader.parkElevation = 147.0;
    g_trafficReader.qnh = 1013;
    gf_updateTrafficBox();
    g_rtMergeTraffic = [&script](int) {
        // Moving leaves the vector in a valid but unspecified state, hence the explicit clear
        // before the reader fills it again.
        script.batches.push_back(std::move(g_trafficReader.records));
        g_trafficReader.records.clear();
    };
    g_rtTransport = [&script](const RtExchange& x) {
        const RtKind kind = lf_kindOf(x.path, x.body);
        // Recorded before the queue is looked at, so the request that finds no answer is listed
        // too.
        script.requests.emplace_back(kind, std::string(x.body));
        auto& queue = script.answers[kind];
        RtTransfer t;
        if (queue.empty()) {
            // Both readers are stopped, whichever one asked, because the script cannot tell which
            // reader sent the request.
            g_trafficReader.stopRequest = true;
            g_weatherReader.stopRequest = true;
            t.code = CURLE_ABORTED_BY_CALLBACK;
            return t;
        }
        // The text has to be moved out before pop_front destroys the queue's element.
        const std::string answer = std::move(queue.front());
        queue.pop_front();
        // In pieces of at most 16 KiB, as libcurl hands them to the write callback.
        for (std::size_t at = 0; at < answer.size(); at += CURL_MAX_WRITE_SIZE) {
            // An answer of 40000 bytes arrives as 16384, 16384 and 7232. An empty answer delivers
            // nothing. A refused piece ends the transfer with the code libcurl gives when a write
            // callback does not take all its bytes.
            if (!x.deliver(std::string_view(answer).substr(at, CURL_MAX_WRITE_SIZE))) {
                t.code = CURLE_WRITE_ERROR;
                break;
            }
        }
        return t;
    };
}

void rtEnd()
{
    // The merge hook goes back to the program's own function instead of null. Both hooks must be
    // replaced before the script is destroyed, since they hold a reference to it.
    g_rtTransport = nullptr;
    g_rtMergeTraffic = gf_mergeTraffic;
}

void rtCheckStatus(int status, std::string_view answer, std::string_view where)
{
    if (status == 9999 || status == 100)
        return;
    // The answer holds the status as written ("200") or as another spelling of the same number
    // ("2e2", "200.0").
    const auto lt_holdsNumber = [status](const nlohmann::json& doc, const auto& self) -> bool {
        // Compared as doubles, so 200, 200.0 and 2e2 all match a status of 200.
        if (doc.is_number())
            return doc.get<double>() == static_cast<double>(status);
        // Covers arrays and objects; iterating an object visits its values, so a number used as a
        // key does not count. The lambda receives itself as an argument because it cannot name
        // itself inside its own body.
        if (doc.is_structured())
            for (const auto& item : doc)
                if (self(item, self))
                    return true;
        return false;
    };
    // With exceptions off, unreadable JSON gives a discarded value, and then the plain text search
    // alone decides.
    const nlohmann::json doc = nlohmann::json::parse(answer, nullptr, false);
    check(answer.find(fmt::format("{}", status)) != std::string_view::npos ||
              (!doc.is_discarded() && lt_holdsNumber(doc, lt_holdsNumber)),
          fmt::format("{} ended with status {}, which the answer does not hold", where, status));
}

void rtCheckFormBody(std::string_view body, const std::vector<std::string_view>& names, std::string_view where)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last field has no '&' after it, so npos is cut to the body's length. For a=1&b=2 the
        // fields end at 3 and 7, and the second starts at 4.
        const std::size_t end = std::min(body.find('&', at), body.size());
        const std::string_view field = body.substr(at, end - at);
        // The '=' is part of the comparison, so a longer name that merely begins with the expected
        // one does not match.
        check(field.substr(0, names[i].size() + 1) == fmt::format("{}=", names[i]),
              fmt::format("{}: field {} of the body '{}' is not {}", where, i, body, names[i]));
        const std::string_view value = field.substr(names[i].size() + 1);
        for (std::size_t k = 0; k < value.size(); ++k) {
            const char c = value[k];
            // Both digits must lie inside the value: a trailing %2 is no escape, and its '%' then
            // fails the check.
            const bool escape = c == '%' && k + 2 < value.size() && lf_isHex(value[k + 1]) && lf_isHex(value[k + 2]);
            check(lf_isUnreserved(c) || escape,
                  fmt::format("{}: value of {} in the body '{}' is not escaped", where, names[i], body));
            if (escape)
                k += 2;
        }
        at = end + 1;
        // After the last expected name no '&' may be left, so a trailing one is refused as well.
        if (i + 1 == names.size())
            check(end == body.size(), fmt::format("{}: the body '{}' has more fields than expected", where, body));
    }
}

void rtCheckTrafficRecord(const TrafficRecord& r)
{
    const PosSample& p = r.pos;
    const AcData& ac = r.ac;
    check(r.hexid > 10000, fmt::format("live record with hexid {}", r.hexid));
    // Only a position with both coordinates within 0.0001 degrees of zero is refused; latitude 0
    // at longitude 6.8 passes. A NaN fails the range comparisons.
    check(p.lat >= -90 && p.lat <= 90 && p.lon >= -180 && p.lon <= 180 &&
              !(std::abs(p.lat) <= 0.0001 && std::abs(p.lon) <= 0.0001),
          fmt::format("live record at {}, {}", p.lat, p.lon));
    // The small margin absorbs rounding in the distance calculation.
    check(gf_distanceNm(Lalo{RT_USER_LAT, RT_USER_LON}, Lalo{p.lat, p.lon}) <= RT_RANGE_NM + 1e-6,
          "live record beyond the range");
    check(ac.registration.size() <= 12 && ac.registration != "null", "live record with an unreadable registration");
    check(!ac.type.empty() && ac.type != "0" && ac.type != "ZZZZ", "live record without a type");
    check(ac.callsign != "null" && ac.callsign.find('@') == std::string::npos && ac.callsign != "ERARMTR0" &&
              ac.callsign != "AIRPORT1",
          fmt::format("live record with the callsign '{}'", ac.callsign));
    check(!(ac.registration.empty() && ac.callsign.empty()), "live record without registration and callsign");
    check(ac.origin != "null" && ac.destination != "null", "live record with a null airport");
    // Height and the airborne flag have to agree: 0 ft means on the ground, anything above means
    // flying.
    check(std::isfinite(p.alt) && p.alt >= 0 && p.airborne == (p.alt > 0), fmt::format("live record at {} ft", p.alt));
    check(!p.bank || p.airborne, "bank of an aircraft on the ground");
    // The range is open at 0 and closed at a full turn, so north is held as 2 pi, not 0.
    check(p.trueHeadingKnown == p.trueHeading.has_value() &&
              (!p.trueHeading || (*p.trueHeading > 0 && *p.trueHeading <= 2 * M_PI + 1e-12)),
          "live record with a true heading out of range");
    if (!p.airborne)
        check(gf_distanceNm(Lalo{RT_USER_LAT, RT_USER_LON}, Lalo{p.lat, p.lon}) <= 5 + 1e-6,
              "live record on the ground away from the park airport");
    check(!p.stationary, "live record marked stationary");
    // Measured from the wall time that rtBegin sets, not from the real clock.
    check(std::isfinite(r.time) && std::abs(r.time - static_cast<double>(RT_DATA_TIME)) <= RT_MAX_TIME_OFFSET_S,
          fmt::format("live record of the time {}", r.time));
    for (const auto& [text, what] : {std::pair{&ac.callsign, "callsign"}, std::pair{&ac.registration, "registration"},
                                     std::pair{&ac.type, "type"}, std::pair{&ac.origin, "origin"},
                                     std::pair{&ac.destination, "destination"}})
        lf_checkCleanText(*text, what);
}

void rtCheckParkedRecord(const PtRecord& r)
{
    check(r.hexid > 10000, fmt::format("parked record with hexid {}", r.hexid));
    check(r.lat >= -90 && r.lat <= 90 && r.lon >= -180 && r.lon <= 180 &&
              !(std::abs(r.lat) <= 0.0001 && std::abs(r.lon) <= 0.0001),
          fmt::format("parked record at {}, {}", r.lat, r.lon));
    check(r.slot >= -1 && r.slot <= 47, fmt::format("parked record in slot {}", r.slot));
    check(r.ac.registration.size() <= 12 && r.ac.registration != "null", "parked record with an unreadable registration");
    // Stricter than for live records: the type must be known and its category enabled, which
    // relies on the database loaded in rtSetUp.
    check(gf_isKnownType(r.ac.type) && gf_categoryEnabled(gf_typeCategory(r.ac.type)),
          fmt::format("parked record of the type '{}'", r.ac.type));
    // Over 8 characters a callsign passes only as a copy of the registration, which may have 12.
    check((r.ac.callsign.size() <= 8 || r.ac.callsign == r.ac.registration) && r.ac.callsign != "null" &&
              r.ac.callsign.find('@') == std::string::npos,
          fmt::format("parked record with the callsign '{}'", r.ac.callsign));
    for (const auto& [text, what] : {std::pair{&r.ac.callsign, "callsign"}, std::pair{&r.ac.registration, "registration"},
                                     std::pair{&r.ac.type, "type"}, std::pair{&r.stand, "stand"}})
        lf_checkCleanText(*text, what);
}

}  // namespace qlbyfuzz
