// Lays out a run of the program at a busy airport for measurements (as demolayout does, with the
// layout's stands topped up and the settings of a full airport) and writes the stand-in server's
// scenario of it (as trafficgen does, with every flight under way through the window):
//   airportload --program FOLDER --windows-root FOLDER --data FOLDER --sim-scenario FILE
//               --rt-scenario FILE [--layouts data/runways.json] [--airport EGLL]
//               [--fleet data/demo-fleet.json] [--live N] [--stands N] [--parked N] [--seed N]
//               [--window-start S] [--window S] [--epoch S|now] [--frame-rate N] [--trace-every N]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <fmt/core.h>

#include "tools/lib/e2e/airportload.h"
#include "tools/lib/e2e/demolayout.h"
#include "tools/lib/toolsupport.h"

int main(int argc, char** argv)
{
    DemoLayoutArgs d;
    DemoLayoutOptions& lo = d.options;
    std::string rtScenario;
    AirportLoadOptions o;
    double epoch = -1;
    try {
        for (ToolArgs args(argc, argv); args.next();) {
            const std::string& a = args.option();
            if (gf_takeDemoLayoutArg(args, d))
                continue;
            if (a == "--rt-scenario")
                rtScenario = args.value();
            else if (a == "--live")
                o.live = args.wholeNumber();
            else if (a == "--stands")
                o.stands = args.wholeNumber();
            else if (a == "--parked")
                o.parked = args.wholeNumber();
            else if (a == "--seed")
                o.seed = std::stoull(args.value());
            else if (a == "--window-start")
                o.windowStartS = args.number();
            else if (a == "--window")
                o.windowS = args.number();
            else if (a == "--epoch") {
                const std::string v = args.value();
                epoch = v == "now" ? static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                                             std::chrono::system_clock::now().time_since_epoch())
                                                             .count())
                                   : std::stod(v);
            } else
                throw std::runtime_error(fmt::format("unknown argument {}", a));
        }
        if (!gf_demoLayoutArgsComplete(d) || rtScenario.empty())
            throw std::runtime_error("--program, --windows-root, --data, --sim-scenario and --rt-scenario are needed");
        AirportLoad load = gf_makeAirportLoad(gf_readAirportLayout(d.layouts, d.airport), gf_readFleet(d.fleetFile), o);
        if (epoch >= 0)
            load.scenario["epoch"] = epoch;
        // Every stand may be filled, and the range holds the arrivals from 25 nm out.
        lo.keepSettings = false;
        lo.settings = {{"AUTO_RANGE", "false"}, {"RANGE", "50"}, {"CUSTOM_PARKING_PERCENTAGE", "100"}};
        gf_layoutDemo(load.layout, load.fleet, lo);
        std::ofstream out(rtScenario, std::ios::binary);
        out << load.scenario.dump(1) << '\n';
        if (!out.flush())
            throw std::runtime_error(fmt::format("could not write {}", rtScenario));
        std::printf("%zu flights, %zu stands, %zu parked\n", load.scenario["flights"].size(), load.layout.stands.size(),
                    load.scenario["parked"].size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "airportload: %s\n", e.what());
        return 1;
    }
    return 0;
}
