#pragma once
// Records that the RealTraffic readers hand to the traffic manager.
#include <cstdint>
#include <optional>
#include <string>

// Identity of an aircraft; empty texts when unknown.
struct AcData {
    std::string airline;
    std::string type;
    std::string origin;
    std::string destination;
    std::string callsign;
    std::string coupledCallsign1;
    std::string coupledCallsign2;
    std::string registration;
    bool coupledLookedUp = false;  // set by the traffic manager once the coupled callsigns were looked up
};

// One point of an aircraft's track.
struct PosSample {
    double lat = 0;    // degrees
    double lon = 0;    // degrees
    double alt = 0;    // feet above mean sea level after the QNH correction; 0 on the ground
    double gs = 0;     // knots
    double track = 0;  // degrees
    double vs = 0;     // feet per minute
    double tas = 0;    // knots
    int32_t playOutTick = 0;  // manager tick at which the sample is due
    bool airborne = false;
    bool stationary = false;
    bool trueHeadingKnown = false;
    std::optional<double> bank;         // radians
    std::optional<double> trueHeading;  // radians
};

// One live aircraft report.
struct TrafficRecord {
    AcData ac;
    PosSample pos;
    double time = 0;      // the report's time stamp, seconds since 1970
    uint32_t hexid = 0;   // 24-bit ICAO address (live traffic is always above 10000)
};

// One parked aircraft of the parked-traffic answer.
struct PtRecord {
    AcData ac;
    double lat = 0;
    double lon = 0;
    uint32_t hexid = 0;
    int32_t slot = -1;  // half-hour of the day (UTC) of the report; after the request: its age in half hours
    std::string stand;
};
