/*
 * Turns the JSON text of several airports into one checked AirportLayout, and converts between
 * degrees and its flat local frame. gf_readAirportLayout passes the file's text to
 * gf_parseAirportLayout, which looks up the airport and fills the layout from the runways down.
 * That order matters: the reference point, the default runway lists and the ident checks all rest
 * on the runways being complete, and the user stand is looked up among stands already read.
 * toLocal and toGeo in turn need the reference to be set.
 */
#include "tools/lib/e2e/airportlayout.h"
#include "tools/lib/toolsupport.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

constexpr double lc_deg = M_PI / 180.0;

// Keys other than lat and lon are ignored, so a whole runway end or stand object can be passed in.
// The range is not tested here; callers follow up with lf_checkPosition.
GeoPoint lf_point(const json& j, const std::string& what)
{
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number())
        return {j[0].get<double>(), j[1].get<double>()};
    if (j.is_object() && j.contains("lat") && j.contains("lon") && j["lat"].is_number() && j["lon"].is_number())
        return {j["lat"].get<double>(), j["lon"].get<double>()};
    throw std::runtime_error(fmt::format("{}: a position is [lat, lon] or {{\"lat\", \"lon\"}}, found {}", what, j.dump()));
}

void lf_checkPosition(const GeoPoint& p, const std::string& what)
{
    // The negated comparisons also reject NaN, which would slip through a plain "> 90". The limits
    // themselves pass.
    if (!(std::fabs(p.lat) <= 90) || !(std::fabs(p.lon) <= 180))
        throw std::runtime_error(fmt::format("{}: position {:.6f},{:.6f} is out of range", what, p.lat, p.lon));
}

std::vector<GeoPoint> lf_points(const json& j, const std::string& what, size_t atLeast)
{
    if (!j.is_array() || j.size() < atLeast)
        throw std::runtime_error(fmt::format("{}: needs at least {} points", what, atLeast));
    std::vector<GeoPoint> out;
    for (const json& p : j) {
        out.push_back(lf_point(p, what));
        lf_checkPosition(out.back(), what);
    }
    return out;
}

// A missing key gives an empty list, which the parser takes as the request for its defaults.
std::vector<std::string> lf_texts(const json& j, const char* key)
{
    std::vector<std::string> out;
    if (auto it = j.find(key); it != j.end()) {
        if (!it->is_array())
            throw std::runtime_error(fmt::format("'{}' must be an array of runway idents", key));
        for (const json& v : *it)
            out.push_back(v.get<std::string>());
    }
    return out;
}

}  // namespace

LocalPoint AirportLayout::toLocal(const GeoPoint& p) const
{
    // East-west distances shrink by the cosine of the reference's latitude, not the point's, so
    // toGeo can undo the conversion exactly. With the reference at 60 degrees north, 0.01 degree
    // is 1111.2 m northwards but 555.6 m eastwards.
    return {(p.lon - reference.lon) * lc_deg * LAYOUT_EARTH_RADIUS_M * std::cos(reference.lat * lc_deg),
            (p.lat - reference.lat) * lc_deg * LAYOUT_EARTH_RADIUS_M};
}

GeoPoint AirportLayout::toGeo(const LocalPoint& p) const
{
    return {reference.lat + p.north / LAYOUT_EARTH_RADIUS_M / lc_deg,
            reference.lon + p.east / (LAYOUT_EARTH_RADIUS_M * std::cos(reference.lat * lc_deg)) / lc_deg};
}

// The first match wins. The pointers lead into this layout's runways, so they hold only while the
// layout lives and that vector is unchanged.
AirportLayout::EndPair AirportLayout::runwayEnd(std::string_view ident) const
{
    for (const Runway& r : runways)
        for (int i = 0; i < 2; ++i)
            if (r.ends[i].ident == ident)
                return {&r.ends[i], &r.ends[1 - i], &r};
    throw std::runtime_error(fmt::format("{} has no runway end {}", icao, ident));
}

// The reference points into stands, and appending a stand can invalidate it.
const LayoutStand& AirportLayout::stand(std::string_view name) const
{
    for (const LayoutStand& s : stands)
        if (s.name == name)
            return s;
    throw std::runtime_error(fmt::format("{} has no stand {}", icao, name));
}

double gf_localBearingDeg(const LocalPoint& a, const LocalPoint& b)
{
    // East comes first in atan2, which makes the angle run clockwise from north. A point due west
    // gives -90, returned as 270; two equal points give 0.
    double d = std::atan2(b.east - a.east, b.north - a.north) / lc_deg;
    return d < 0 ? d + 360 : d;
}

double gf_localDistance(const LocalPoint& a, const LocalPoint& b)
{
    return std::hypot(b.east - a.east, b.north - a.north);
}

AirportLayout gf_parseAirportLayout(const std::string& jsonText, std::string_view icao)
{
    json all = json::parse(jsonText);
    auto it = all.find(std::string(icao));
    if (it == all.end() || !it->is_object())
        throw std::runtime_error(fmt::format("no airport {} in the layouts", icao));
    const json& j = *it;
    AirportLayout a;
    a.icao = std::string(icao);
    a.name = j.value("name", a.icao);
    a.iata = j.value("iata", a.icao);
    if (!j.contains("elevation") || !j["elevation"].is_number())
        throw std::runtime_error(fmt::format("{}: 'elevation' (feet) is missing", icao));
    a.elevationFt = j["elevation"].get<double>();

    // value() returns a copy, and the const reference keeps it alive for the loop below.
    const json& runways = j.value("runways", json::array());
    if (!runways.is_array() || runways.empty())
        throw std::runtime_error(fmt::format("{}: 'runways' must list at least one runway", icao));
    for (const json& rj : runways) {
        Runway r;
        const json& ends = rj.value("ends", json::array());
        if (!ends.is_array() || ends.size() != 2)
            throw std::runtime_error(fmt::format("{}: a runway has two 'ends'", icao));
        for (int i = 0; i < 2; ++i) {
            // The ident is read before the position because it names the end in the error
            // messages.
            r.ends[i].ident = ends[i].value("ident", "");
            if (r.ends[i].ident.empty())
                throw std::runtime_error(fmt::format("{}: a runway end has no ident", icao));
            r.ends[i].threshold = lf_point(ends[i], fmt::format("{} runway {}", icao, r.ends[i].ident));
            lf_checkPosition(r.ends[i].threshold, fmt::format("{} runway {}", icao, r.ends[i].ident));
        }
        r.widthM = rj.value("width", r.widthM);
        a.runways.push_back(r);
    }
    if (auto ref = j.find("reference"); ref != j.end()) {
        a.reference = lf_point(*ref, fmt::format("{} reference", icao));
    } else {
        // Without a given reference the mean of all thresholds is used: with two runways, each of
        // the four ends adds a quarter of its position.
        for (const Runway& r : a.runways)
            for (const RunwayEnd& e : r.ends) {
                a.reference.lat += e.threshold.lat / (2.0 * a.runways.size());
                a.reference.lon += e.threshold.lon / (2.0 * a.runways.size());
            }
    }
    lf_checkPosition(a.reference, fmt::format("{} reference", icao));

    a.arrivalRunways = lf_texts(j, "arrivalRunways");
    a.departureRunways = lf_texts(j, "departureRunways");
    // Landing falls back to the first end of the first runway, and take-off to the first landing
    // runway, so this list must be filled first. With neither list given and a first end "27L",
    // both become "27L".
    if (a.arrivalRunways.empty())
        a.arrivalRunways.push_back(a.runways.front().ends[0].ident);
    if (a.departureRunways.empty())
        a.departureRunways.push_back(a.arrivalRunways.front());
    for (const auto* list : {&a.arrivalRunways, &a.departureRunways})
        for (const std::string& ident : *list)
            a.runwayEnd(ident);  // throws for an unknown ident

    for (const json& tj : j.value("taxiways", json::array())) {
        Taxiway t;
        t.name = tj.value("name", "");
        // Missing points become an empty array, which fails the minimum of two, so a taxiway has
        // at least one segment.
        t.points = lf_points(tj.value("points", json::array()), fmt::format("{} taxiway {}", icao, t.name), 2);
        a.taxiways.push_back(std::move(t));
    }
    for (const json& sj : j.value("stands", json::array())) {
        LayoutStand s;
        s.name = sj.value("name", "");
        s.position = lf_point(sj, fmt::format("{} stand {}", icao, s.name));
        lf_checkPosition(s.position, fmt::format("{} stand {}", icao, s.name));
        s.headingDeg = sj.value("heading", 0.0);
        a.stands.push_back(std::move(s));
    }
    // An empty name means that no stand is set aside, and skips the lookup.
    a.userStand = j.value("userStand", "");
    if (!a.userStand.empty())
        a.stand(a.userStand);  // throws for an unknown stand
    for (const json& rj : j.value("helicopterRoutes", json::array())) {
        Route r;
        r.name = rj.value("name", "");
        r.points = lf_points(rj.value("points", json::array()), fmt::format("{} route {}", icao, r.name), 2);
        a.helicopterRoutes.push_back(std::move(r));
    }
    return a;
}

AirportLayout gf_readAirportLayout(const std::filesystem::path& file, std::string_view icao)
{
    return gf_parseFile(file, [&](const std::string& text) { return gf_parseAirportLayout(text, icao); });
}
