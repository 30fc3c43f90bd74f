#pragma once
// An SVG picture of a SimWorld trace: every AI aircraft's path coloured by what it was doing
// (parked, pushback, taxi, on the runway, climb, level, descent), over the airport's runways and
// taxiways, in two panels: the whole area and the airport's ground. The scenario's true tracks
// can be drawn beneath as thin dashed lines. Given the park airport's stands, a marker on each
// shows what stood on it at the end of the run (nothing, a static aircraft, a live one), in the
// airport panel and in a third panel that fits the stands; a fourth gives those counts beside the
// counts the program's window showed.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/e2e/airportlayout.h"
#include "tools/lib/e2e/simtrace.h"
#include "tools/lib/rtserver/rtscenario.h"

// The counts the program's window showed (its QLBY_UI_DUMP): the live count of the status band
// and the rows of the stats band, each row's texts left to right.
struct WindowCounts {
    std::vector<std::string> rows;
};
// std::runtime_error when the text is no window dump.
WindowCounts gf_parseWindowDump(const std::string& text);
WindowCounts gf_readWindowDump(const std::filesystem::path& file);

// What stood on a stand at the end of the run: an aircraft present in the run's last traced frame,
// standing still on the ground within the stand's radius of it (nearest stand).
enum class StandState { empty, staticAircraft, liveAircraft, both };
std::vector<StandState> gf_standStates(const SimTrace& trace, const std::vector<TraceStand>& stands, int run = -1);

struct TraceSvgOptions {
    const AirportLayout* layout = nullptr;  // runways, taxiways, stands; its reference is the centre
    const RtScenario* scenario = nullptr;   // true tracks beneath the shown ones
    const std::vector<TraceStand>* stands = nullptr;  // the park airport's parking file
    const WindowCounts* window = nullptr;
    double areaRadiusNm = 0;                // 0: from the paths (at most 60 nm)
    double airportRadiusM = 3500;
    int panelPx = 800;
    int run = -1;  // the run of the trace (-1: the last)
    std::string title;
};

std::string gf_traceSvg(const SimTrace& trace, const TraceSvgOptions& options);
