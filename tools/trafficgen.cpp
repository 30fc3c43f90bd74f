// Writes a traffic scenario of the RealTraffic stand-in server around one airport, generated from
// the airport's runway geometry and a fleet:
//   trafficgen [--layouts data/runways.json] [--fleet data/demo-fleet.json] [--airport EGLL]
//              [--seed N] [--minutes M] [--arrivals N] [--departures N] [--overflights N]
//              [--light N] [--helicopters N] [--interval S] [--epoch S|now]
//              [--arrival-runway 27L] [--departure-runway 27R] [--out FILE]
// The same arguments give the same file (with --epoch now, apart from the epoch).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <fmt/core.h>

#include "tools/lib/e2e/trafficgen.h"

namespace {

int lf_usage()
{
    std::fputs("usage: trafficgen [--layouts FILE] [--fleet FILE] [--airport ICAO] [--seed N] [--minutes M]\n"
               "                  [--arrivals N] [--departures N] [--overflights N] [--light N] [--helicopters N]\n"
               "                  [--interval S] [--epoch S|now] [--arrival-runway ID] [--departure-runway ID]\n"
               "                  [--out FILE]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string layouts = "data/runways.json", fleetFile = "data/demo-fleet.json", airport = "EGLL", out;
    TrafficOptions o;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto lt_next = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::runtime_error(fmt::format("{} needs a value", a));
                return argv[++i];
            };
            auto lt_int = [&]() {
                size_t used = 0;
                std::string v = lt_next();
                int n = std::stoi(v, &used);
                if (used != v.size() || n < 0)
                    throw std::runtime_error(fmt::format("{} needs a whole number of 0 or more, not '{}'", a, v));
                return n;
            };
            auto lt_double = [&]() {
                size_t used = 0;
                std::string v = lt_next();
                double d = std::stod(v, &used);
                if (used != v.size())
                    throw std::runtime_error(fmt::format("{} needs a number, not '{}'", a, v));
                return d;
            };
            if (a == "--layouts")
                layouts = lt_next();
            else if (a == "--fleet")
                fleetFile = lt_next();
            else if (a == "--airport")
                airport = lt_next();
            else if (a == "--seed")
                o.seed = std::stoull(lt_next());
            else if (a == "--minutes")
                o.durationS = lt_double() * 60;
            else if (a == "--arrivals")
                o.arrivals = lt_int();
            else if (a == "--departures")
                o.departures = lt_int();
            else if (a == "--overflights")
                o.overflights = lt_int();
            else if (a == "--light")
                o.light = lt_int();
            else if (a == "--helicopters")
                o.helicopters = lt_int();
            else if (a == "--interval")
                o.pointIntervalS = lt_double();
            else if (a == "--epoch") {
                std::string v = lt_next();
                if (v == "now")
                    o.epoch = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                                      std::chrono::system_clock::now().time_since_epoch())
                                                      .count());
                else
                    o.epoch = std::stod(v);
            } else if (a == "--arrival-runway")
                o.arrivalRunway = lt_next();
            else if (a == "--departure-runway")
                o.departureRunway = lt_next();
            else if (a == "--out")
                out = lt_next();
            else
                return lf_usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trafficgen: %s\n", e.what());
        return lf_usage();
    }
    try {
        const AirportLayout layout = gf_readAirportLayout(layouts, airport);
        const Fleet fleet = gf_readFleet(fleetFile);
        const std::string text = gf_generateTraffic(layout, fleet, o).dump(1) + "\n";
        if (out.empty()) {
            std::cout << text;
        } else {
            const std::string temp = out + ".tmp";
            {
                std::ofstream f(temp, std::ios::binary | std::ios::trunc);
                f << text;
                if (!f.flush())
                    throw std::runtime_error(fmt::format("cannot write '{}'", temp));
            }
            if (std::rename(temp.c_str(), out.c_str()) != 0)
                throw std::runtime_error(fmt::format("cannot write '{}'", out));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trafficgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
