// Lays out the demo's program folder, Prepar3D installation, settings and SimWorld scenario:
//   demolayout --program FOLDER --windows-root FOLDER --data FOLDER --sim-scenario FILE
//              [--layouts data/runways.json] [--airport EGLL] [--fleet data/demo-fleet.json]
//              [--frame-rate N] [--trace-every N]
#include <cstdio>
#include <string>

#include <fmt/core.h>

#include "tools/lib/e2e/demolayout.h"
#include "tools/lib/toolsupport.h"

int main(int argc, char** argv)
{
    std::string layouts = "data/runways.json", airport = "EGLL", fleetFile = "data/demo-fleet.json";
    DemoLayoutOptions o;
    try {
        for (ToolArgs args(argc, argv); args.next();) {
            const std::string& a = args.option();
            if (a == "--program")
                o.programFolder = args.value();
            else if (a == "--windows-root")
                o.windowsRoot = args.value();
            else if (a == "--data")
                o.dataDownloads = args.value();
            else if (a == "--sim-scenario")
                o.simScenarioFile = args.value();
            else if (a == "--layouts")
                layouts = args.value();
            else if (a == "--airport")
                airport = args.value();
            else if (a == "--fleet")
                fleetFile = args.value();
            else if (a == "--frame-rate")
                o.frameRate = args.number();
            else if (a == "--trace-every")
                o.traceEveryFrames = args.wholeNumber();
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
