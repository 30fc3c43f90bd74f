#pragma once
// Reading a SimWorld trace (QLBY_SIM_TRACE: one JSON object per simulator object and traced
// frame) into one track per object, and the phases an aircraft went through as the trace shows
// them. A trace file that holds several runs (frame numbers start again) keeps them apart. The
// stands of a parking file, and the static aircraft standing on them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TraceSample {
    std::uint64_t frame = 0;
    double time = 0;  // seconds since 1970: the wall clock when traced ("wall"), else simulator UTC ("t")
    double lat = 0, lon = 0;
    double altFt = 0;
    double headingDeg = 0, pitchDeg = 0, bankDeg = 0;
    bool onGround = false;
};

struct TraceObject {
    int run = 0;
    std::uint32_t id = 0;
    bool user = false;
    std::string title;
    std::string tail;  // ATC id: the callsign the program created the aircraft with
    std::vector<TraceSample> samples;  // ascending frames
};

struct SimTrace {
    std::vector<TraceObject> objects;  // by run, then id
    int runs = 0;
    // The frames between two traced frames (traceEveryFrames), as the trace shows it.
    std::uint64_t frameStep = 1;
    bool wallClock = false;  // the times are the wall clock
    // The objects of one run; the last run when run < 0.
    std::vector<const TraceObject*> runObjects(int run = -1) const;
};

// Throws std::runtime_error naming the file and line of a line that is not a trace record.
SimTrace gf_readSimTrace(const std::filesystem::path& file);
SimTrace gf_parseSimTrace(const std::string& text);

// What an aircraft is doing at a traced sample.
enum class TracePhase { parked, pushback, taxi, runway, climb, level, descent };
const char* gf_tracePhaseName(TracePhase p);
// The phase of every sample: on the ground by speed (below 1 kt parked, moving backwards
// pushback, below 40 kt taxi, else on the runway), in the air by vertical speed (above 300 ft/min
// climb, below -300 descent); speeds are taken over about one second.
std::vector<TracePhase> gf_tracePhases(const TraceObject& object);

// Whether the object is a static aircraft (parked by the program, not live): its tail ends in '*'.
bool gf_isStaticAircraft(const TraceObject& object);

// A stand of a parking file (ICAO.xml).
struct TraceStand {
    std::string name;  // the parkpos id
    double lat = 0, lon = 0;
    double headingDeg = 0;
    double radiusM = 0;
};

// The stands of a parking file, read as the program reads them (a stand without a position or
// with a value that is no number is left out); std::runtime_error naming the file when it is no
// XML or holds no parkpositions element.
std::vector<TraceStand> gf_readTraceStands(const std::filesystem::path& file);
std::vector<TraceStand> gf_parseTraceStands(const std::string& text);
// The stand nearest to a position and its distance in metres; nullptr without stands.
const TraceStand* gf_nearestStand(const std::vector<TraceStand>& stands, double lat, double lon, double& distanceM);
// The nearest stand when it is within withinM metres of the position, else nullptr.
const TraceStand* gf_standWithin(const std::vector<TraceStand>& stands, double lat, double lon, double withinM);
