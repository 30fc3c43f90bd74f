#pragma once
// The ground curve of a live aircraft: a quadratic curve from its position through a control point
// to an end point, in a flat frame around its origin (metres north and east).
#include <limits>

struct TaxiCurve {
    double originLat = 0;  // degrees
    double originLon = 0;
    double tStart = 0;
    double endNorth = 0;
    double endEast = 0;
    double tEnd = 0;
    double ctrlEast = std::numeric_limits<double>::quiet_NaN();
    double ctrlNorth = std::numeric_limits<double>::quiet_NaN();

    bool inUse() const { return ctrlEast == ctrlEast && ctrlNorth == ctrlNorth; }
};
