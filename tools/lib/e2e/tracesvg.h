#pragma once
// An SVG picture of a SimWorld trace: every AI aircraft's path coloured by what it was doing
// (parked, pushback, taxi, on the runway, climb, level, descent), over the airport's runways and
// taxiways, in two panels: the whole area and the airport's ground. The scenario's true tracks
// can be drawn beneath as thin dashed lines.
#include <optional>
#include <string>

#include "tools/lib/e2e/airportlayout.h"
#include "tools/lib/e2e/simtrace.h"
#include "tools/lib/rtserver/rtscenario.h"

struct TraceSvgOptions {
    const AirportLayout* layout = nullptr;  // runways, taxiways, stands; its reference is the centre
    const RtScenario* scenario = nullptr;   // true tracks beneath the shown ones
    double areaRadiusNm = 0;                // 0: from the paths (at most 60 nm)
    double airportRadiusM = 3500;
    int panelPx = 800;
    int run = -1;  // the run of the trace (-1: the last)
    std::string title;
};

std::string gf_traceSvg(const SimTrace& trace, const TraceSvgOptions& options);
