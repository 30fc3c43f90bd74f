#pragma once
// A busy airport for measurements: the layout's stands topped up with rows of generated stands,
// the fleet cloned so that hundreds of aircraft can fly at once, traffic generated from both and
// moved in time so that every flight is under way through one measurement window (each at a
// random point of its life, so the window sees every phase), and one parked aircraft reported by
// the service on each stand. Same options, same load.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "tools/lib/e2e/airportlayout.h"
#include "tools/lib/e2e/trafficgen.h"

struct AirportLoadOptions {
    int live = 500;         // flights under way through the window
    int stands = 500;       // stands of the airport (the layout's and generated ones)
    int parked = 500;       // stands with a parked aircraft in the parked-traffic answer
    std::uint64_t seed = 1;
    double windowStartS = 90;  // scenario time the window begins
    double windowS = 300;      // the window's length
};

struct AirportLoad {
    AirportLayout layout;
    Fleet fleet;
    nlohmann::ordered_json scenario;  // stand-in server scenario (flights with kind and phase)
};

// Throws std::runtime_error when the layout has no airliner to clone or no stand.
AirportLoad gf_makeAirportLoad(const AirportLayout& layout, const Fleet& fleet, const AirportLoadOptions& options);
