#pragma once
// The ground layout of an airport for the traffic generator and the trace picture: runways with
// their threshold positions, taxiways as polylines that join where they share a point, stands,
// and routes of light aircraft and helicopters. Read from a JSON file (data/runways.json; the
// format is in the README). Positions convert to a flat local frame in metres around the airport
// reference point (east, north), on the sphere of 3437.75 nm used by the program's geodesy.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

constexpr double LAYOUT_EARTH_RADIUS_M = 3437.746770784939 * 1852.0;

struct LocalPoint {
    double east = 0;   // metres from the reference point
    double north = 0;
};

struct GeoPoint {
    double lat = 0;  // degrees
    double lon = 0;
};

struct RunwayEnd {
    std::string ident;  // "27L"
    GeoPoint threshold;
};

struct Runway {
    RunwayEnd ends[2];
    double widthM = 45;
};

struct Taxiway {
    std::string name;
    std::vector<GeoPoint> points;
};

struct LayoutStand {
    std::string name;
    GeoPoint position;
    double headingDeg = 0;  // the nose's heading when parked
};

struct Route {
    std::string name;
    std::vector<GeoPoint> points;
};

struct AirportLayout {
    std::string icao;
    std::string iata;  // the code the traffic service gives as origin and destination
    std::string name;
    double elevationFt = 0;
    GeoPoint reference;  // the airport reference point (origin of the local frame)
    std::vector<Runway> runways;
    std::vector<std::string> arrivalRunways;    // runway end idents used for landing
    std::vector<std::string> departureRunways;  // runway end idents used for take-off
    std::vector<Taxiway> taxiways;
    std::vector<LayoutStand> stands;
    std::string userStand;  // the stand of the user aircraft; the generated traffic leaves it free
    std::vector<Route> helicopterRoutes;

    LocalPoint toLocal(const GeoPoint& p) const;
    GeoPoint toGeo(const LocalPoint& p) const;
    // The runway end of that ident with the opposite end; throws std::runtime_error when unknown.
    struct EndPair {
        const RunwayEnd* from;
        const RunwayEnd* to;
        const Runway* runway;
    };
    EndPair runwayEnd(std::string_view ident) const;
    // The stand of that name; throws std::runtime_error when unknown.
    const LayoutStand& stand(std::string_view name) const;
};

// Reads the layout of one airport from a layouts file; throws std::runtime_error naming the file
// and the fault (also when the airport is not in it).
AirportLayout gf_readAirportLayout(const std::filesystem::path& file, std::string_view icao);
AirportLayout gf_parseAirportLayout(const std::string& jsonText, std::string_view icao);

// Heading in degrees (0..360) of the direction from a to b in the local frame.
double gf_localBearingDeg(const LocalPoint& a, const LocalPoint& b);
double gf_localDistance(const LocalPoint& a, const LocalPoint& b);
