// Lays out the demo's program folder, Prepar3D installation, settings and SimWorld scenario:
//   demolayout --program FOLDER --windows-root FOLDER --data FOLDER --sim-scenario FILE
//              [--layouts data/runways.json] [--airport EGLL] [--fleet data/demo-fleet.json]
//              [--frame-rate N] [--trace-every N]
#include <cstdio>
#include <string>

#include <fmt/core.h>

#include "tools/lib/e2e/demolayout.h"

int main(int argc, char** argv)
{
    std::string layouts = "data/runways.json", airport = "EGLL", fleetFile = "data/demo-fleet.json";
    DemoLayoutOptions o;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto lt_next = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::runtime_error(fmt::format("{} needs a value", a));
                return argv[++i];
            };
            if (a == "--program")
                o.programFolder = lt_next();
            else if (a == "--windows-root")
                o.windowsRoot = lt_next();
            else if (a == "--data")
                o.dataDownloads = lt_next();
            else if (a == "--sim-scenario")
                o.simScenarioFile = lt_next();
            else if (a == "--layouts")
                layouts = lt_next();
            else if (a == "--airport")
                airport = lt_next();
            else if (a == "--fleet")
                fleetFile = lt_next();
            else if (a == "--frame-rate")
                o.frameRate = std::stod(lt_next());
            else if (a == "--trace-every")
                o.traceEveryFrames = std::stoi(lt_next());
            else
                throw std::runtime_error(fmt::format("unknown argument {}", a));
        }
        if (o.programFolder.empty() || o.windowsRoot.empty() || o.dataDownloads.empty() || o.simScenarioFile.empty())
            throw std::runtime_error("--program, --windows-root, --data and --sim-scenario are needed");
        gf_layoutDemo(gf_readAirportLayout(layouts, airport), gf_readFleet(fleetFile), o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demolayout: %s\n", e.what());
        return 1;
    }
    return 0;
}
