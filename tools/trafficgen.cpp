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
#include "tools/lib/toolsupport.h"

namespace {

// Exit code 2 marks a command line that could not be understood, as opposed to 1 for files that
// could not be read, generated or written.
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
    // With these defaults the program runs without arguments and prints a scenario for EGLL. The
    // data paths are relative, so that works from the folder that holds data/.
    std::string layouts = "data/runways.json", fleetFile = "data/demo-fleet.json", airport = "EGLL", out;
    TrafficOptions o;
    try {
        for (ToolArgs args(argc, argv); args.next();) {
            // Options may come in any order, and a repeated one overwrites the earlier value.
            // Minutes are stored as seconds and may be fractional: --minutes 1.5 gives a duration
            // of 90.
            const std::string& a = args.option();
            if (a == "--layouts")
                layouts = args.value();
            else if (a == "--fleet")
                fleetFile = args.value();
            else if (a == "--airport")
                airport = args.value();
            else if (a == "--seed")
                o.seed = std::stoull(args.value());
            else if (a == "--minutes")
                o.durationS = args.number() * 60;
            else if (a == "--arrivals")
                o.arrivals = args.wholeNumber();
            else if (a == "--departures")
                o.departures = args.wholeNumber();
            else if (a == "--overflights")
                o.overflights = args.wholeNumber();
            else if (a == "--light")
                o.light = args.wholeNumber();
            else if (a == "--helicopters")
                o.helicopters = args.wholeNumber();
            else if (a == "--interval")
                o.pointIntervalS = args.number();
            else if (a == "--epoch") {
                // "now" becomes whole seconds since the Unix epoch; other text is read as a number
                // of seconds and may have a fraction.
                std::string v = args.value();
                if (v == "now")
                    o.epoch = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                                      std::chrono::system_clock::now().time_since_epoch())
                                                      .count());
                else
                    o.epoch = std::stod(v);
            } else if (a == "--arrival-runway")
                o.arrivalRunway = args.value();
            else if (a == "--departure-runway")
                o.departureRunway = args.value();
            else if (a == "--out")
                out = args.value();
            else
                return lf_usage();
        }
    } catch (const std::exception& e) {
        // The errors of std::stoull and std::stod derive from std::exception like those of
        // ToolArgs, so a malformed seed or epoch ends here too, with the reason printed above the
        // usage text.
        std::fprintf(stderr, "trafficgen: %s\n", e.what());
        return lf_usage();
    }
    try {
        // Both inputs are read and the whole text is generated before the output is touched, so a
        // failure in any of these steps leaves an existing --out file as it was.
        const AirportLayout layout = gf_readAirportLayout(layouts, airport);
        const Fleet fleet = gf_readFleet(fleetFile);
        const std::string text = gf_generateTraffic(layout, fleet, o).dump(1) + "\n";
        // Without --out the scenario goes to standard output. Messages go to standard error, so
        // the output can be piped into another program without mixing the two.
        if (out.empty()) {
            std::cout << text;
        } else {
            gf_writeFileReplacing(out, text);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trafficgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
