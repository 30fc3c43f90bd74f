// Draws a SimWorld trace as an SVG picture: every AI aircraft's path coloured by phase over the
// airport's runways and taxiways:
//   tracesvg --trace FILE --out FILE.svg [--layouts data/runways.json --airport ICAO]
//            [--scenario FILE] [--radius NM] [--title TEXT]
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "tools/lib/e2e/tracesvg.h"

namespace {

int lf_usage()
{
    std::fputs("usage: tracesvg --trace FILE --out FILE.svg [--layouts FILE --airport ICAO] [--scenario FILE]\n"
               "                [--radius NM] [--title TEXT]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string traceFile, out, layouts = "data/runways.json", airport, scenarioFile;
    TraceSvgOptions o;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto lt_next = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::runtime_error(fmt::format("{} needs a value", a));
                return argv[++i];
            };
            if (a == "--trace")
                traceFile = lt_next();
            else if (a == "--out")
                out = lt_next();
            else if (a == "--layouts")
                layouts = lt_next();
            else if (a == "--airport")
                airport = lt_next();
            else if (a == "--scenario")
                scenarioFile = lt_next();
            else if (a == "--radius")
                o.areaRadiusNm = std::stod(lt_next());
            else if (a == "--title")
                o.title = lt_next();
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
        o.layout = layout ? &*layout : nullptr;
        o.scenario = scenario ? &*scenario : nullptr;
        const std::string svg = gf_traceSvg(trace, o);
        const std::string temp = out + ".tmp";
        {
            std::ofstream f(temp, std::ios::binary | std::ios::trunc);
            f << svg;
            if (!f.flush())
                throw std::runtime_error(fmt::format("cannot write '{}'", temp));
        }
        if (std::rename(temp.c_str(), out.c_str()) != 0)
            throw std::runtime_error(fmt::format("cannot write '{}'", out));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tracesvg: %s\n", e.what());
        return 1;
    }
    return 0;
}
