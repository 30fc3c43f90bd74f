// Draws a SimWorld trace as an SVG picture: every AI aircraft's path coloured by phase over the
// airport's runways and taxiways:
//   tracesvg --trace FILE --out FILE.svg [--layouts data/runways.json --airport ICAO]
//            [--scenario FILE] [--radius NM] [--title TEXT] [--stands ICAO.xml] [--window FILE]
// --stands gives the park airport's parking file, whose stands are marked with what stood on them
// at the end of the run; --window the program's window dump (QLBY_UI_DUMP), whose counts are shown
// beside those of the trace.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "tools/lib/e2e/tracesvg.h"
#include "tools/lib/toolsupport.h"

namespace {

int lf_usage()
{
    std::fputs("usage: tracesvg --trace FILE --out FILE.svg [--layouts FILE --airport ICAO] [--scenario FILE]\n"
               "                [--radius NM] [--title TEXT] [--stands ICAO.xml] [--window FILE]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string traceFile, out, layouts = "data/runways.json", airport, scenarioFile, standsFile, windowFile;
    TraceSvgOptions o;
    try {
        for (ToolArgs args(argc, argv); args.next();) {
            const std::string& a = args.option();
            if (a == "--trace")
                traceFile = args.value();
            else if (a == "--out")
                out = args.value();
            else if (a == "--layouts")
                layouts = args.value();
            else if (a == "--airport")
                airport = args.value();
            else if (a == "--scenario")
                scenarioFile = args.value();
            else if (a == "--radius")
                o.areaRadiusNm = args.number();
            else if (a == "--title")
                o.title = args.value();
            else if (a == "--stands")
                standsFile = args.value();
            else if (a == "--window")
                windowFile = args.value();
            else
                return lf_usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tracesvg: %s\n", e.what());
        return lf_usage();
    }
    if (traceFile.empty() || out.empty())
        return lf_usage();
    try {
        const SimTrace trace = gf_readSimTrace(traceFile);
        std::optional<AirportLayout> layout;
        if (!airport.empty())
            layout = gf_readAirportLayout(layouts, airport);
        std::optional<RtScenario> scenario;
        if (!scenarioFile.empty())
            scenario = gf_readRtScenario(scenarioFile);
        std::vector<TraceStand> stands;
        if (!standsFile.empty()) {
            stands = gf_readTraceStands(standsFile);
            if (stands.empty())
                throw std::runtime_error(fmt::format("'{}' holds no stands", standsFile));
        }
        std::optional<WindowCounts> window;
        if (!windowFile.empty())
            window = gf_readWindowDump(windowFile);
        o.stands = stands.empty() ? nullptr : &stands;
        o.window = window ? &*window : nullptr;
        o.layout = layout ? &*layout : nullptr;
        o.scenario = scenario ? &*scenario : nullptr;
        const std::string svg = gf_traceSvg(trace, o);
        gf_writeFileReplacing(out, svg);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tracesvg: %s\n", e.what());
        return 1;
    }
    return 0;
}
