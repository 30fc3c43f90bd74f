// Compares a SimWorld trace with the traffic scenario it was fed (the ground truth, shifted by
// the play-out delay) and prints the figures for airborne and for ground aircraft and per phase of
// the scenario's points:
//   fidelity --trace FILE --scenario FILE [--delay S] [--latency S] [--epoch S] [--sim-scenario FILE]
//            [--ground-elevation FT] [--stands FILE] [--fit]
// --latency is the age of a report when the server first answers it (default: the scenario's).
// --sim-scenario gives SimWorld's ground elevation and the installation whose aircraft.cfg files
// tell each title's static CG height (paths mapped below QLBY_WINDOWS_ROOT); --fit also searches
// the delay that fits the airborne aircraft best. --stands names the park airport's parking file
// (ICAO.xml) that the static aircraft (tails ending in '*') are measured against.
#include <cstdio>
#include <string>

#include <fmt/core.h>

#include "platform/simconnect/simworld.h"
#include "platform/win/paths.h"
#include "tools/lib/e2e/fidelity.h"
#include "tools/lib/toolsupport.h"

namespace {

int lf_usage()
{
    std::fputs("usage: fidelity --trace FILE --scenario FILE [--delay S] [--latency S] [--epoch S]\n"
               "                [--sim-scenario FILE] [--ground-elevation FT] [--stands FILE] [--fit]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string traceFile, scenarioFile, simScenarioFile, standsFile;
    FidelityOptions o;
    bool fit = false, elevationGiven = false;
    try {
        for (ToolArgs args(argc, argv); args.next();) {
            const std::string& a = args.option();
            if (a == "--trace")
                traceFile = args.value();
            else if (a == "--scenario")
                scenarioFile = args.value();
            else if (a == "--delay")
                o.delayS = args.number();
            else if (a == "--latency")
                o.latencyS = args.number();
            else if (a == "--epoch")
                o.epoch = args.number();
            else if (a == "--sim-scenario")
                simScenarioFile = args.value();
            else if (a == "--ground-elevation") {
                o.groundElevationFt = args.number();
                elevationGiven = true;
            } else if (a == "--stands")
                standsFile = args.value();
            else if (a == "--fit")
                fit = true;
            else
                return lf_usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fidelity: %s\n", e.what());
        return lf_usage();
    }
    if (traceFile.empty() || scenarioFile.empty())
        return lf_usage();
    try {
        const RtScenario scenario = gf_readRtScenario(scenarioFile);
        if (!o.epoch && scenario.epoch <= 0)
            throw std::runtime_error("the scenario has no epoch: give the moment of its t = 0 with --epoch");
        if (!simScenarioFile.empty()) {
            const SimScenario sim = gf_readSimScenario(simScenarioFile);
            if (!elevationGiven)
                o.groundElevationFt = sim.groundElevationFt;
            // The static CG of each title as the run's simulator took it.
            for (const auto& [key, t] : gf_simInstalledTitles(sim))
                o.staticCgFt.emplace(t.title, t.staticCgFt);
        }
        if (!standsFile.empty()) {
            o.stands = gf_readTraceStands(standsFile);
            if (o.stands.empty())
                throw std::runtime_error(fmt::format("'{}' holds no stands", standsFile));
        }
        const SimTrace trace = gf_readSimTrace(traceFile);
        std::fputs(gf_fidelityReport(gf_measureFidelity(trace, scenario, o)).c_str(), stdout);
        if (fit) {
            double best = gf_bestFitDelay(trace, scenario, o, o.delayS - 10, o.delayS + 10, 0.5);
            std::printf("best-fitting delay for the airborne aircraft: %.1f s\n", best);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fidelity: %s\n", e.what());
        return 1;
    }
    return 0;
}
