#pragma once
// Traffic generator: a scenario of the RealTraffic stand-in server (tools/lib/rtserver, format in
// the README) around one airport, built from the airport's runway geometry and a fleet of
// aircraft: arrivals from about 25 nm out down a 3 degree path to touchdown, roll-out, runway exit
// and taxi to a stand; departures from a stand through pushback, taxi, a wait at the runway's
// holding point, take-off roll, rotation and climb-out; overflights at cruise level; light
// aircraft and helicopters. The span opens with the airport at work: an arrival that has landed
// reaches its stand and a departure at its stand pushes back early in it, so that even a run of a
// few minutes shows aircraft parking and pushing back. The same seed and options give the same
// scenario.
//
// Each flight carries two members the server ignores: "kind" (arrival, departure, overflight,
// light, helicopter) and "expect" (the livery match the fleet file expects); each point a
// "phase" (parked, pushback, taxi, hold, takeoff, climb, cruise, approach, landing).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/lib/e2e/airportlayout.h"

struct FleetLivery {
    std::string folder;
    std::string maker;
    std::string type;
    std::string title;
    std::string airline;       // ICAO code; "ZZZ" any airline; empty: none
    std::string registration;  // atc_id; may be empty
    double staticCgHeight = 10;
    double staticPitch = 0;
};

struct FleetAircraft {
    std::string kind;  // airliner, overflight, light, helicopter
    std::string hexid;
    std::string registration;
    std::string type;
    std::string airline;   // ICAO code, empty for private aircraft
    std::string callsign;  // fixed callsign; empty: airline + a flight number
    std::vector<std::string> airports;  // IATA codes of the routes it flies
    nlohmann::json expect;              // {"step": N, "title": ...}
};

struct Fleet {
    std::vector<FleetLivery> liveries;
    std::vector<FleetAircraft> aircraft;
};

// Throws std::runtime_error naming the file and the fault.
Fleet gf_readFleet(const std::filesystem::path& file);
Fleet gf_parseFleet(const std::string& jsonText);

struct TrafficOptions {
    std::uint64_t seed = 1;
    double durationS = 1200;  // the span in which flights are scheduled
    // Numbers of flights of each kind; below 0: from the duration.
    int arrivals = -1;
    int departures = -1;
    int overflights = -1;
    int light = -1;
    int helicopters = -1;
    double pointIntervalS = 2;  // seconds between the points of a flight
    std::string arrivalRunway;    // runway end ident; empty: the layout's first
    std::string departureRunway;
    std::optional<double> epoch;  // seconds since 1970 of t = 0; none: the server's start
    double approachStartNm = 25;  // arrivals begin this far from the threshold
    double departureEndNm = 30;   // departures end this far from the airport
    double overflightHalfNm = 45; // overflights begin and end this far from their closest point
    std::string airportIata;      // destination/origin text of the airport's flights
    std::optional<double> parkedHoldS;  // how long arrivals report from their stand (default 2 to 4 min)
    // Of the arrivals and departures, those under way when the span begins, planned in its first
    // 150 s: arrivals by the moment they reach their stand, departures by the moment they begin to
    // push back (they report from their stand from 1 to 2.5 min before). The others are planned by
    // their touchdown or take-off over the whole span.
    int arrivalsTaxiingIn = 1;
    int departuresAtStand = 1;
    // Aircraft of the fleet's kind "parked" that the service lists as parked on the airport's
    // stands (reported 10 minutes to 4 hours before each request); below 0: all of them.
    int parked = -1;
};

// What the demo does with a stand of the layout (by its index): the user stand; a stand of the
// flights; a stand whose schedule the demo's learned file fills; a stand of the parked traffic.
// Every second stand is the flights' (which keep to them), the others alternate between learned
// schedules and parked traffic, so that a live arrival finds its stand free.
enum class DemoStandUse { user, flights, schedules, parkedTraffic };
DemoStandUse gf_demoStandUse(const AirportLayout& layout, size_t index);

// The scenario as JSON (nlohmann::ordered_json keeps the members in a readable order).
// Throws std::runtime_error when the fleet cannot fly the flights asked for.
nlohmann::ordered_json gf_generateTraffic(const AirportLayout& layout, const Fleet& fleet, const TrafficOptions& options);
