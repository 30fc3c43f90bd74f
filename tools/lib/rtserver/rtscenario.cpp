/*
 * Turns a JSON scenario into an RtScenario and works out what a flight reports at a given time.
 * Reading runs from gf_readRtScenario through gf_parseRtScenario to small helpers that fill
 * structs already holding their defaults and throw on values they cannot take. Answering runs from
 * gf_rtScenarioTime, which folds a moment into scenario time, to gf_rtFlightReport, which lets
 * RtReportTimes pick a report time and gf_rtFlightAt interpolate the points there;
 * gf_rtAircraftArray then lays out the result. The interpolation relies on strictly ascending
 * point times, which the parser enforces. State between calls lives in RtReportTimes, one object
 * per flight.
 */
#include "tools/lib/rtserver/rtscenario.h"
#include "tools/lib/toolsupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/core.h>

using nlohmann::json;

// The other members keep their defaults: the fault lasts until cleared, and the refusal travels in
// the JSON body while the HTTP status stays 200.
RtFault gf_rtAnotherLoginFault()
{
    RtFault f;
    f.status = 405;
    f.message = "Another session with this license is active";
    return f;
}

namespace {

// Absent and null both give def, but an empty text stays empty. A value of another kind is taken
// as its JSON text, so an unquoted squawk of 7000 becomes "7000".
std::string lf_text(const json& j, const char* key, const std::string& def = {})
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return def;
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

// Null counts as absent. A number in quotes is refused, not converted, so a slip in the scenario
// shows up as an error that names the key.
double lf_number(const json& j, const char* key, double def = 0)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return def;
    if (!it->is_number())
        throw std::runtime_error(fmt::format("'{}' must be a number, found {}", key, it->dump()));
    return it->get<double>();
}

// A number counts as true unless it is 0; a quoted "true" throws.
bool lf_bool(const json& j, const char* key, bool def = false)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return def;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() != 0;
    throw std::runtime_error(fmt::format("'{}' must be true or false, found {}", key, it->dump()));
}

// The index serves the messages until hexid is known; after that they name the flight by its
// hexid.
RtFlight lf_parseFlight(const json& j, size_t index)
{
    if (!j.is_object())
        throw std::runtime_error(fmt::format("flight {} is not an object", index));
    RtFlight f;
    f.hexid = lf_text(j, "hexid");
    if (f.hexid.empty())
        throw std::runtime_error(fmt::format("flight {} has no hexid", index));
    f.callsign = lf_text(j, "callsign");
    f.registration = lf_text(j, "registration");
    f.type = lf_text(j, "type");
    f.origin = lf_text(j, "origin");
    f.destination = lf_text(j, "destination");
    // The callsign must be read before this line, because it stands in for a missing flight
    // number.
    f.flightNumber = lf_text(j, "flight", f.callsign);
    // The member's own initial value is passed as the default, so the defaults stay in the struct
    // alone.
    f.squawk = lf_text(j, "squawk", f.squawk);
    f.category = lf_text(j, "category", f.category);
    f.source = lf_text(j, "source", f.source);
    if (auto it = j.find("elements"); it != j.end()) {
        if (!it->is_object())
            throw std::runtime_error(fmt::format("flight {}: 'elements' must be an object", f.hexid));
        for (auto& [k, v] : it->items()) {
            // Stays -1 when std::stoi throws, for a key without digits or one too large for int,
            // so that such keys fail the range check below.
            int idx = -1;
            try {
                idx = std::stoi(k);
            } catch (...) {
            }
            // gf_rtAircraftArray writes to these indices unchecked. A JSON array grows when it is
            // indexed past its end, so 48 would lengthen the 48-element answer.
            if (idx < 0 || idx > 47)
                throw std::runtime_error(fmt::format("flight {}: element index '{}' is not 0..47", f.hexid, k));
            f.elements[idx] = v;
        }
    }
    // Code that uses front() and back() of the points relies on at least one being there. A single
    // point is enough and means an aircraft that stays.
    auto pts = j.find("points");
    if (pts == j.end() || !pts->is_array() || pts->empty())
        throw std::runtime_error(fmt::format("flight {} has no points", f.hexid));
    for (const auto& pj : *pts) {
        if (!pj.is_object())
            throw std::runtime_error(fmt::format("flight {}: a point is not an object", f.hexid));
        RtFlightPoint p;
        p.t = lf_number(pj, "t");
        p.lat = lf_number(pj, "lat");
        p.lon = lf_number(pj, "lon");
        p.alt = lf_number(pj, "alt");
        p.gs = lf_number(pj, "gs");
        p.track = lf_number(pj, "track");
        p.vs = lf_number(pj, "vs");
        p.onGround = lf_bool(pj, "ground");
        p.phase = lf_text(pj, "phase");
        // Equal times are refused as well: gf_rtFlightAt divides by the time between two
        // neighbours and searches the points by time. The first point has nothing to be compared
        // with, so it may lie at any time, even below 0.
        if (!f.points.empty() && p.t <= f.points.back().t)
            throw std::runtime_error(fmt::format("flight {}: point times must ascend ({} after {})", f.hexid, p.t,
                                                 f.points.back().t));
        f.points.push_back(p);
    }
    return f;
}

// Scales, rounds half away from zero and scales back: 51.47061234 with 6 decimals becomes
// 51470612.34, then 51470612, then 51.470612.
double lf_round(double v, int decimals)
{
    double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

}  // namespace

// Fills a fault from its JSON form. Absent members leave a fault that changes nothing and lasts
// until cleared; fractions in the whole-number members are cut off.
RtFault gf_parseRtFault(const json& j)
{
    if (!j.is_object())
        throw std::runtime_error("a fault must be an object");
    RtFault f;
    f.status = static_cast<int>(lf_number(j, "status"));
    f.message = lf_text(j, "message");
    f.httpStatus = static_cast<int>(lf_number(j, "httpStatus"));
    f.delayMs = static_cast<int>(lf_number(j, "delayMs"));
    // An unknown name throws, so a misspelt body fault cannot pass as "none".
    std::string body = lf_text(j, "body", "none");
    if (body == "none")
        f.body = RtBodyFault::none;
    else if (body == "truncated")
        f.body = RtBodyFault::truncated;
    else if (body == "malformed")
        f.body = RtBodyFault::malformed;
    else if (body == "empty")
        f.body = RtBodyFault::empty;
    else
        throw std::runtime_error(fmt::format("unknown body fault '{}' (none, truncated, malformed, empty)", body));
    f.drop = lf_bool(j, "drop");
    // Taken over raw, because null members inside the patch have a meaning: they remove members of
    // the answer. A patch that is itself null counts as no patch.
    if (auto it = j.find("patch"); it != j.end())
        f.patch = *it;
    f.times = static_cast<int>(lf_number(j, "times", -1));
    // Applied after the plain members, so its status of 405 replaces a given "status", while a
    // given "message" is kept.
    if (lf_bool(j, "anotherLogin")) {
        RtFault a = gf_rtAnotherLoginFault();
        f.status = a.status;
        if (f.message.empty())
            f.message = a.message;
    }
    return f;
}

// Sections that are absent leave the struct's defaults, and members with unknown names are
// ignored. baseDir matters for canned answers named by file and for nothing else. Errors leave as
// exceptions, those of the JSON library included.
RtScenario gf_parseRtScenario(const std::string& jsonText, const std::filesystem::path& baseDir)
{
    json j = json::parse(jsonText);
    if (!j.is_object())
        throw std::runtime_error("the scenario must be a JSON object");
    RtScenario s;
    s.rrl = static_cast<int>(lf_number(j, "rrl", s.rrl));
    s.wrrl = static_cast<int>(lf_number(j, "wrrl", s.wrrl));
    // An epoch of 0 is kept as it is here; the server replaces it by its current time when it
    // takes the scenario.
    s.epoch = lf_number(j, "epoch", 0);
    s.loop = lf_number(j, "loop", 0);
    if (auto it = j.find("reports"); it != j.end()) {
        const json& r = *it;
        if (!r.is_object())
            throw std::runtime_error("'reports' must be an object");
        // A reference into s, so each member read below serves as its own default.
        RtReports& x = s.reports;
        x.interval = lf_number(r, "interval", x.interval);
        x.groundInterval = lf_number(r, "groundInterval", x.groundInterval);
        x.standingInterval = lf_number(r, "standingInterval", x.standingInterval);
        x.jitter = lf_number(r, "jitter", x.jitter);
        x.latency = lf_number(r, "latency", x.latency);
        x.maxAge = lf_number(r, "maxAge", x.maxAge);
        // With an interval of 0 no schedule is made, so the other two intervals are not looked at.
        // Otherwise a ground interval of 0 would add a report at each 0.1 s step of the schedule.
        if (x.interval < 0 || (x.interval > 0 && (x.groundInterval <= 0 || x.standingInterval <= 0)))
            throw std::runtime_error("'reports': the intervals must be above 0 (or 'interval' 0)");
        // The interval is multiplied by 1 - jitter at the least, so a jitter above 1 could make it
        // negative.
        if (x.jitter < 0 || x.jitter > 1)
            throw std::runtime_error("'reports': 'jitter' must lie in 0..1");
        // A report is at least latency seconds old when it is answered. With a latency of 2.5 and
        // a maxAge of 2 no report could be answered at all.
        if (x.latency < 0 || x.maxAge < x.latency)
            throw std::runtime_error("'reports': 'latency' must be 0 or more and 'maxAge' at least the latency");
    }
    if (auto it = j.find("account"); it != j.end()) {
        const json& a = *it;
        if (!a.is_object())
            throw std::runtime_error("'account' must be an object");
        s.account.type = static_cast<int>(lf_number(a, "type", s.account.type));
        s.account.expiry = lf_number(a, "expiry", 0);
        s.account.expiryDays = lf_number(a, "expiryDays", s.account.expiryDays);
        s.account.server = lf_text(a, "server", s.account.server);
        s.account.checkGuid = lf_bool(a, "checkGuid", true);
        if (auto l = a.find("licenses"); l != a.end()) {
            if (!l->is_array())
                throw std::runtime_error("'licenses' must be an array of texts");
            // Unlike the texts read by lf_text, a license written as a number is not converted but
            // throws.
            for (const auto& v : *l)
                s.account.licenses.push_back(v.get<std::string>());
        }
    }
    if (auto it = j.find("flights"); it != j.end()) {
        if (!it->is_array())
            throw std::runtime_error("'flights' must be an array");
        for (size_t i = 0; i < it->size(); ++i)
            s.flights.push_back(lf_parseFlight((*it)[i], i));
    }
    if (auto it = j.find("parked"); it != j.end()) {
        if (!it->is_array())
            throw std::runtime_error("'parked' must be an array");
        for (const auto& pj : *it) {
            RtParkedAc p;
            // An entry that is not an object has no members to find, so it ends in the same error
            // as one without a hexid.
            p.hexid = lf_text(pj, "hexid");
            if (p.hexid.empty())
                throw std::runtime_error("a parked aircraft has no hexid");
            p.lat = lf_number(pj, "lat");
            p.lon = lf_number(pj, "lon");
            p.stand = lf_text(pj, "stand");
            p.type = lf_text(pj, "type");
            p.registration = lf_text(pj, "registration");
            p.callsign = lf_text(pj, "callsign");
            p.time = lf_number(pj, "time", 0);
            // The default depends on "time": with a time above 0 it is -1, which makes the server
            // use that time; with neither given it is 0, a report made at the requested moment.
            // When both are given, an ago of 0 or more wins.
            p.ago = lf_number(pj, "ago", p.time > 0 ? -1 : 0);
            s.parked.push_back(p);
        }
    }
    if (auto it = j.find("stations"); it != j.end()) {
        if (!it->is_array())
            throw std::runtime_error("'stations' must be an array");
        for (const auto& sj : *it) {
            RtStation st;
            st.icao = lf_text(sj, "icao");
            if (st.icao.empty())
                throw std::runtime_error("a station has no icao");
            st.lat = lf_number(sj, "lat");
            st.lon = lf_number(sj, "lon");
            // Copied without a type check, so texts and null reach the answer. An explicit null is
            // not the same as an absent member, which leaves 1013.
            if (auto q = sj.find("qnh"); q != sj.end())
                st.qnh = *q;
            // For a station EGLL without a report of its own this gives "EGLL 000000Z AUTO 00000KT
            // CAVOK 15/10 Q1013".
            st.metar = lf_text(sj, "metar", st.icao + " 000000Z AUTO 00000KT CAVOK 15/10 Q1013");
            s.stations.push_back(st);
        }
    }
    if (auto it = j.find("canned"); it != j.end()) {
        if (!it->is_object())
            throw std::runtime_error("'canned' must be an object");
        for (auto& [target, v] : it->items()) {
            // A text names a file, read now, so later changes to it do not show. Any other value
            // is the answer itself and is stored as JSON text. To can a bare JSON text, put it
            // into a file.
            if (v.is_string())
                s.canned[target] = gf_readWholeFile(baseDir / v.get<std::string>());
            else
                s.canned[target] = v.dump();
        }
    }
    if (auto it = j.find("faults"); it != j.end()) {
        if (!it->is_object())
            throw std::runtime_error("'faults' must be an object");
        for (auto& [target, v] : it->items())
            s.faults[target] = gf_parseRtFault(v);
    }
    return s;
}

// Adds the file name to errors from parsing. The file is read before the try, so an exception from
// the read passes on as it is.
RtScenario gf_readRtScenario(const std::filesystem::path& file)
{
    std::string text = gf_readWholeFile(file);
    try {
        return gf_parseRtScenario(text, file.parent_path());
    } catch (const std::exception& e) {
        throw std::runtime_error(fmt::format("scenario '{}': {}", file.string(), e.what()));
    }
}

// With a loop of 600 and an epoch of 1000, moment 2500 is 1500 s after the epoch and folds to 300.
// Without a loop the plain difference is returned, which is negative before the epoch.
double gf_rtScenarioTime(const RtScenario& scenario, double epoch, double moment)
{
    double rel = moment - epoch;
    if (scenario.loop > 0) {
        // std::fmod keeps the sign of its first argument: moment 900 in that example gives -100,
        // which the next step lifts to 500.
        rel = std::fmod(rel, scenario.loop);
        if (rel < 0)
            rel += scenario.loop;
    }
    return rel;
}

// Interpolates between the two points around t. When it returns false, out is left untouched and
// trackRate is 0.
bool gf_rtFlightAt(const RtFlight& flight, double t, RtFlightPoint& out, double& trackRate)
{
    const auto& pts = flight.points;
    trackRate = 0;
    // A flight of one point stands there from its time on; others end with their last point.
    if (pts.empty() || t < pts.front().t || (pts.size() > 1 && t > pts.back().t))
        return false;
    // The segment from point i to i + 1 holds t (points ascend); i is the last point past them all.
    const auto next = std::lower_bound(pts.begin() + 1, pts.end(), t,
                                       [](const RtFlightPoint& p, double time) { return p.t < time; });
    // The search starts at the second point, so this cannot go below 0. With points at 0, 10 and
    // 20 a t of 12 finds the third point and gives i = 1; a t of 10 finds the second and gives i =
    // 0, the end of the first segment.
    const size_t i = static_cast<size_t>(next - pts.begin()) - 1;
    // Reached by flights of one point; for longer ones a t past the last point has already
    // returned false.
    if (i + 1 == pts.size()) {
        out = pts[i];
        out.t = t;
        return true;
    }
    // f runs from 0 at a to 1 at b. The divisor is above 0 because the parser demands ascending
    // times.
    const RtFlightPoint& a = pts[i];
    const RtFlightPoint& b = pts[i + 1];
    double f = (t - a.t) / (b.t - a.t);
    auto lt_mix = [f](double x, double y) { return x + (y - x) * f; };
    // The track needs an angle difference: mixing 350 and 10 like the other values would pass
    // through 180 instead of north.
    double dTrack = gf_angleDiffDeg(a.track, b.track);
    out.t = t;
    out.lat = lt_mix(a.lat, b.lat);
    out.lon = lt_mix(a.lon, b.lon);
    out.alt = lt_mix(a.alt, b.alt);
    out.gs = lt_mix(a.gs, b.gs);
    out.vs = lt_mix(a.vs, b.vs);
    // Adding 360 before the modulus keeps the result from being negative: a track of 5 with a
    // difference of -20 is -5 halfway, which becomes 355.
    out.track = std::fmod(a.track + dTrack * f + 360.0, 360.0);
    // The ground state does not blend: that of a holds for the whole segment and changes on
    // reaching b.
    out.onGround = f < 1 ? a.onGround : b.onGround;
    out.phase = f > 0 ? b.phase : a.phase;  // a point's phase is that of the way that leads to it
    // Degrees per second, constant over the segment: 30 degrees in 10 s give 3. The sign is that
    // of the difference.
    trackRate = dTrack / (b.t - a.t);
    return true;
}

// Grows m_times up to t and searches it, so earlier moments can be asked for later. The stored
// times belong to one flight and one set of report settings; a change of either needs a fresh
// object. For a flight of one point the list grows as long as t does.
std::optional<double> RtReportTimes::latestAt(const RtFlight& flight, const RtReports& reports, double t)
{
    if (flight.points.empty() || t < flight.points.front().t)
        return std::nullopt;
    if (m_times.empty()) {
        // The schedule of a flight depends on its hexid only: the same on every request and run.
        std::uint64_t seed = 1469598103934665603ull;
        // The cast gives a byte the same value whether char is signed or not. The unsigned product
        // wraps, which is well defined.
        for (const char c : flight.hexid)
            seed = (seed ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        m_rng.seed(seed);
        // The first point is itself a report. With the check at the top this guarantees an entry
        // at or before t for the search at the end.
        m_times.push_back(flight.points.front().t);
    }
    // A flight of one point has no end, so its reports go on without limit.
    const bool ends = flight.points.size() > 1;
    const double end = ends ? flight.points.back().t : std::numeric_limits<double>::infinity();
    // Adds nothing when the list already reaches t, or when the last report lies on the flight's
    // last point.
    while (m_times.back() < t && m_times.back() < end) {
        // The next report comes once the time since the last one reaches the interval of the
        // aircraft's state by then (an aircraft that starts to move soon reports at the faster rate).
        const double factor = 1 + reports.jitter * std::uniform_real_distribution<double>(-1.0, 1.0)(m_rng);
        // The factor is drawn once per gap and holds for all its steps. With a jitter of 0.9 it
        // lies between 0.1 and 1.9, so an airborne interval of 1 s becomes a gap of 0.1 to 1.9 s.
        const double last = m_times.back();
        double next = last;
        // Walks ahead in steps of 0.1 s and looks at the state at each. With a factor of 1, an
        // aircraft that stands (20 s) and starts to roll about 5 s after its last report makes the
        // next one at once, since 5 s is past the 3 s for moving.
        for (double since = 0.1;; since += 0.1) {
            RtFlightPoint p;
            double rate = 0;
            // Holding the time at end keeps the lookup inside the flight. Past it nothing would be
            // filled in and p would count as airborne.
            gf_rtFlightAt(flight, std::min(last + since, end), p, rate);
            const double interval = !p.onGround ? reports.interval : p.gs >= 1 ? reports.groundInterval : reports.standingInterval;
            // The small allowance absorbs the error of adding 0.1 repeatedly: ten steps sum to
            // slightly less than 1 and would otherwise miss an interval of 1 s, giving 1.1.
            if (since >= interval * factor - 1e-9) {
                next = last + since;
                break;
            }
        }
        if (next > end)
            break;  // no report after the last point
        m_times.push_back(next);
    }
    // Finds the first time after t and steps back one: with reports at 0, 0.8 and 2.1 a t of 2.0
    // gives 0.8.
    const auto after = std::upper_bound(m_times.begin(), m_times.end(), t);
    return *(after - 1);
}

// Picks the report time first and then interpolates at that time, not at t, so repeated requests
// get the same values until the next report is due.
bool gf_rtFlightReport(const RtFlight& flight, const RtReports& reports, RtReportTimes& times, double t,
                       RtFlightPoint& out, double& trackRate, double& reportT)
{
    // Without a schedule latency and maxAge play no part either, and times is left alone.
    if (reports.interval <= 0) {
        reportT = t;
        return gf_rtFlightAt(flight, t, out, trackRate);
    }
    // At t = 10 with a latency of 2.5 this asks for the latest report up to 7.5. A flight
    // therefore appears 2.5 s after its first point, and stays after its last one until its last
    // report exceeds maxAge.
    const std::optional<double> made = times.latestAt(flight, reports, t - reports.latency);
    if (!made || t - *made > reports.maxAge)
        return false;
    reportT = *made;
    return gf_rtFlightAt(flight, *made, out, trackRate);
}

// The index of an element is the order of the pushes. Each branch must therefore push the same
// number of elements: ten for 18 to 27 and eighteen for 29 to 46. One too many or too few shifts
// all that follow.
json gf_rtAircraftArray(const RtFlight& fl, const RtFlightPoint& p, double trackRate, double timeStamp)
{
    const bool adsb = fl.source.find("adsb") != std::string::npos;
    // A surface report carries no track (0), no geometric altitude, speeds or attitude: its
    // heading comes in element 25 alone.
    const bool surface = adsb && p.onGround;
    // Missing texts are sent as the word "null", unlike missing numbers, which are a JSON null.
    auto lt_textOrNull = [](const std::string& s) { return s.empty() ? std::string("null") : s; };
    json a = json::array();
    a.push_back(fl.hexid);                                    // 0 ICAO address
    a.push_back(lf_round(p.lat, 6));                           // 1
    a.push_back(lf_round(p.lon, 6));                           // 2
    a.push_back(surface ? 0.0 : lf_round(p.track, 2));        // 3 track
    a.push_back(std::lround(p.alt));                           // 4 barometric altitude
    a.push_back(lf_round(p.gs, 1));                            // 5 ground speed
    a.push_back(fl.squawk);                                    // 6
    a.push_back("X");                                          // 7
    a.push_back(lt_textOrNull(fl.type));                       // 8
    a.push_back(lt_textOrNull(fl.registration));               // 9
    a.push_back(lf_round(timeStamp, 2));                       // 10 time stamp
    a.push_back(lt_textOrNull(fl.origin));                     // 11
    a.push_back(lt_textOrNull(fl.destination));                // 12
    a.push_back(lt_textOrNull(fl.callsign));                   // 13
    a.push_back(p.onGround ? 1 : 0);                           // 14 on ground
    a.push_back(std::lround(p.vs));                            // 15 barometric vertical rate
    a.push_back(lt_textOrNull(fl.flightNumber));               // 16
    a.push_back(fl.source);                                    // 17 data source
    // Geometric altitude, airspeeds and attitude: only ADS-B reports carry them.
    double bankDeg = 0;
    // The bank of a level turn: the arctangent of speed times turn rate over gravity, in metres
    // and radians per second. 250 kt is 128.6 m/s and 3 degrees per second is 0.0524, which gives
    // about 34.5 degrees. Its sign follows the turn.
    if (!p.onGround && trackRate != 0) {
        double omega = trackRate * M_PI / 180.0;
        bankDeg = std::atan(p.gs * 0.514444 * omega / 9.80665) * 180.0 / M_PI;
    }
    // 2.5 degrees below the track; adding 360 first keeps it from being negative, so a track of 1
    // gives 358.5.
    double mag = std::fmod(p.track - 2.5 + 360.0, 360.0);
    if (surface) {
        for (int i = 18; i <= 24; ++i)
            a.push_back(nullptr);
        a.push_back(lf_round(p.track, 2));                     // 25 true heading
        a.push_back(nullptr);                                  // 26
        a.push_back("none");                                   // 27 emergency
    } else if (adsb) {
        a.push_back(std::lround(p.alt + 150));                 // 18 geometric altitude
        a.push_back(std::lround(p.gs * 0.85));                 // 19 IAS
        a.push_back(std::lround(p.gs));                        // 20 TAS
        a.push_back(lf_round(p.gs / 661.5, 3));                // 21 Mach
        a.push_back(lf_round(trackRate, 2));                   // 22 track rate
        a.push_back(lf_round(bankDeg, 2));                     // 23 roll
        a.push_back(lf_round(mag, 2));                         // 24 magnetic heading
        a.push_back(lf_round(p.track, 2));                     // 25 true heading
        a.push_back(std::lround(p.vs));                        // 26 geometric vertical rate
        a.push_back("none");                                   // 27 emergency
    } else {
        // Sources other than ADS-B still fill these places, so that the later indices hold.
        for (int i = 18; i <= 26; ++i)
            a.push_back(nullptr);
        a.push_back("null");
    }
    a.push_back(lt_textOrNull(fl.category));                   // 28 emitter category
    if (surface) {
        for (int i = 29; i <= 32; ++i)
            a.push_back(nullptr);
        a.push_back("null");                                   // 33 navigation modes
        a.push_back(8);                                        // 34 NIC
        a.push_back(186);                                      // 35 Rc
        a.push_back(nullptr);                                  // 36
        a.push_back(8);                                        // 37 NACp
        a.push_back(1);                                        // 38
        a.push_back(6.7);                                      // 39 seen seconds ago
        a.push_back(-1.6);                                     // 40 RSSI
        a.push_back(0);                                        // 41
        a.push_back(0);                                        // 42
        for (int i = 43; i <= 46; ++i)
            a.push_back(nullptr);
    } else if (adsb) {
        a.push_back(1013.6);                                   // 29 QNH set
        // Rounded to whole hundreds: 34960 gives 349.6, then 350, then 35000.
        a.push_back(std::lround(p.alt / 100) * 100);           // 30 MCP altitude
        a.push_back(nullptr);                                  // 31 FMS altitude
        a.push_back(nullptr);                                  // 32 selected heading
        a.push_back("null");                                   // 33 navigation modes
        a.push_back(8);                                        // 34 NIC
        a.push_back(186);                                      // 35 Rc
        a.push_back(1);                                        // 36
        a.push_back(10);                                       // 37 NACp
        a.push_back(2);                                        // 38
        a.push_back(0);                                        // 39
        a.push_back(-8.4);                                     // 40 RSSI
        a.push_back(0);                                        // 41
        a.push_back(0);                                        // 42
        a.push_back(220);                                      // 43 wind direction
        a.push_back(25);                                       // 44 wind speed
        // At 35000 ft this is 15 - 69.3, sent as -54. The next element adds a part that grows with
        // the square of the speed: 2.3 at 450 kt, sent as -52.
        a.push_back(std::lround(15 - p.alt * 0.00198));        // 45 OAT
        a.push_back(std::lround(15 - p.alt * 0.00198 + p.gs * p.gs / 87000.0));  // 46 TAT
    } else {
        for (int i = 29; i <= 32; ++i)
            a.push_back(nullptr);
        a.push_back("null");
        a.push_back(0);
        a.push_back(0);
        for (int i = 36; i <= 38; ++i)
            a.push_back(nullptr);
        a.push_back(0.4);
        a.push_back(-3.5);
        a.push_back(0);
        a.push_back(0);
        for (int i = 43; i <= 46; ++i)
            a.push_back(nullptr);
    }
    a.push_back(1);                                            // 47 ICAO address is real
    // Last, so that the scenario's values win over the computed ones, with null allowed. Setting
    // element 0 changes the array but not the hexid under which the server files it.
    for (const auto& [idx, v] : fl.elements)
        a[static_cast<size_t>(idx)] = v;
    return a;
}
