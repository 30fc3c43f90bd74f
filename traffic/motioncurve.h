#pragma once
// The ground curve of a live aircraft: a quadratic curve from its position through a control point
// to an end point, in a flat frame around its origin (metres north and east).
#include <limits>
#include <optional>

// A point of the curve: position in degrees and the curve's heading there (radians, 0..2 pi).
struct CurvePoint {
    double lat = 0;
    double lon = 0;
    double heading = 0;
};

struct TaxiCurve {
    static constexpr double METRES_PER_DEGREE = 111132.95;

    double originLat = 0;  // degrees
    double originLon = 0;
    double tStart = 0;
    double endNorth = 0;   // metres from the origin
    double endEast = 0;
    double tEnd = 0;
    double ctrlEast = std::numeric_limits<double>::quiet_NaN();
    double ctrlNorth = std::numeric_limits<double>::quiet_NaN();
    double metresPerLonDegree = METRES_PER_DEGREE;  // at the origin's latitude, set with the origin

    bool inUse() const { return ctrlEast == ctrlEast && ctrlNorth == ctrlNorth; }
    // Takes the curve out of use (the running parameter is the aircraft's and is reset with it).
    void clear() {
        tStart = tEnd = ctrlEast = ctrlNorth = std::numeric_limits<double>::quiet_NaN();
    }
    // Puts the origin at a position; the control and end points are then set in metres from it.
    void setOrigin(double lat, double lon);
    // Metres north and east of the origin of a position.
    double northOf(double lat) const { return (lat - originLat) * METRES_PER_DEGREE; }
    double eastOf(double lon) const;

    // The point at parameter x; none when the curve is not in use or x lies outside tStart..tEnd.
    std::optional<CurvePoint> pointAt(double x) const;
};
