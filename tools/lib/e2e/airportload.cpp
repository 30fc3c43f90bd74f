#include "tools/lib/e2e/airportload.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include <fmt/core.h>

namespace {

// Rows of stands 80 m apart, facing south, north of the airport's reference point beyond its
// northern runway.
void lf_addStands(AirportLayout& layout, int count)
{
    constexpr double SPACING_M = 80;
    constexpr int COLUMNS = 40;
    for (int i = 0; static_cast<int>(layout.stands.size()) < count; ++i) {
        LayoutStand s;
        s.name = fmt::format("Q{}", i + 1);
        s.position = layout.toGeo({(i % COLUMNS - COLUMNS / 2) * SPACING_M, 1400 + (i / COLUMNS) * SPACING_M});
        s.headingDeg = 180;
        layout.stands.push_back(std::move(s));
    }
}

// Aircraft the fleet has an installed livery for (the fleet's expected match step is not 0).
bool lf_shown(const FleetAircraft& a) { return !a.expect.is_object() || a.expect.value("step", 1) != 0; }

// Copies of the airliners and overflights that get a livery, with their own hexid, registration
// and callsign; the airline and type stay, so each copy gets an installed livery of its airline
// and type.
void lf_cloneFleet(Fleet& fleet, int copies)
{
    const std::vector<FleetAircraft> base = fleet.aircraft;
    uint32_t serial = 0;
    for (int k = 1; k <= copies; ++k)
        for (const FleetAircraft& a : base) {
            if ((a.kind != "airliner" && a.kind != "overflight") || !lf_shown(a))
                continue;
            FleetAircraft c = a;
            ++serial;
            c.hexid = fmt::format("{:06x}", 0xa00000 + serial);
            c.registration = fmt::format("Q-{:04}", serial);
            if (!c.callsign.empty() || c.airline.empty())
                c.callsign = fmt::format("QLY{}", serial);
            c.expect = {{"step", -1}};
            fleet.aircraft.push_back(std::move(c));
        }
}

}  // namespace

AirportLoad gf_makeAirportLoad(const AirportLayout& layout, const Fleet& fleet, const AirportLoadOptions& o)
{
    AirportLoad load{layout, fleet, {}};
    if (layout.stands.empty())
        throw std::runtime_error(fmt::format("{} has no stand", layout.icao));
    lf_addStands(load.layout, o.stands);
    const auto airliners = std::count_if(fleet.aircraft.begin(), fleet.aircraft.end(),
                                         [](const FleetAircraft& a) { return a.kind == "airliner"; });
    if (airliners == 0)
        throw std::runtime_error("the fleet has no airliner");
    // An aircraft flies again 5 min after its last flight ends, and flights last up to 25 min.
    lf_cloneFleet(load.fleet, static_cast<int>(o.live / airliners) + 2);

    TrafficOptions to;
    to.seed = o.seed;
    to.durationS = 3600;
    to.arrivals = o.live * 2 / 5;
    to.departures = o.live * 2 / 5;
    to.overflights = o.live - to.arrivals - to.departures;
    to.light = 0;
    to.helicopters = 0;
    load.scenario = gf_generateTraffic(load.layout, load.fleet, to);

    std::mt19937_64 rng(o.seed);
    for (auto& f : load.scenario["flights"]) {
        auto& points = f["points"];
        const double first = points.front()["t"].get<double>(), last = points.back()["t"].get<double>();
        const double moment = std::uniform_real_distribution<double>(first, std::max(first, last - o.windowS))(rng);
        for (auto& p : points)
            p["t"] = std::round((p["t"].get<double>() - moment + o.windowStartS) * 100) / 100;
    }

    nlohmann::ordered_json parked = nlohmann::ordered_json::array();
    std::vector<const FleetAircraft*> types;
    for (const FleetAircraft& a : fleet.aircraft)
        if (a.kind == "airliner" && lf_shown(a))
            types.push_back(&a);
    for (int i = 0; i < std::min<int>(o.parked, static_cast<int>(load.layout.stands.size())); ++i) {
        const LayoutStand& s = load.layout.stands[static_cast<size_t>(i)];
        const FleetAircraft& a = *types[static_cast<size_t>(i) % types.size()];
        parked.push_back({{"hexid", fmt::format("{:06x}", 0xc00000 + i)},
                          {"lat", s.position.lat},
                          {"lon", s.position.lon},
                          {"stand", fmt::format("{}_{}", layout.icao, s.name)},
                          {"type", a.type},
                          {"registration", fmt::format("P-{:04}", i)},
                          {"callsign", fmt::format("{}{}", a.airline.empty() ? "QLP" : a.airline, 5000 + i)},
                          {"ago", 1800 + 60 * (i % 30)}});
    }
    load.scenario["parked"] = std::move(parked);
    return load;
}
