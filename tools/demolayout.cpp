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
    DemoLayoutArgs d;
    try {
        for (ToolArgs args(argc, argv); args.next();)
            if (!gf_takeDemoLayoutArg(args, d))
                throw std::runtime_error(fmt::format("unknown argument {}", args.option()));
        if (!gf_demoLayoutArgsComplete(d))
            throw std::runtime_error("--program, --windows-root, --data and --sim-scenario are needed");
        gf_layoutDemo(gf_readAirportLayout(d.layouts, d.airport), gf_readFleet(d.fleetFile), d.options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demolayout: %s\n", e.what());
        return 1;
    }
    return 0;
}
