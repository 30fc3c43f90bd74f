#pragma once
// How faithfully a run showed the traffic: the SimWorld trace against the scenario's ground
// truth (the stand-in server's flights, interpolated as the server does) shifted by the
// program's play-out delay. For airborne and for ground aircraft separately: the median and 95th
// percentile distance between shown and true position at the traced samples, the largest change
// of position, heading and altitude between two traced frames, and the share of traced frames
// with an aircraft below the ground.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/e2e/simtrace.h"
#include "tools/lib/rtserver/rtscenario.h"

struct FidelityOptions {
    double delayS = 30;            // shown position at time w = true position at w - delay
    std::optional<double> epoch;   // seconds since 1970 of the scenario's t = 0 (else the scenario's)
    double groundElevationFt = 0;  // SimWorld's ground everywhere
    std::map<std::string, double> staticCgFt;  // title -> static_cg_height (the CG's height at rest)
    double belowGroundToleranceFt = 1.0;
    int run = -1;                  // the run of the trace (-1: the last)
};

struct FidelityStep {
    double value = 0;
    std::string where;  // "<tail> (id N) at <time>"
};

struct FidelityGroup {
    std::vector<double> distancesM;  // shown vs true, one per traced sample with a truth
    std::uint64_t frames = 0;        // traced samples of aircraft in this group
    std::uint64_t belowGround = 0;
    FidelityStep maxStepM, maxHeadingDeg, maxAltFt;
    double median() const;
    double percentile(double p) const;  // 0..100; NaN without samples
};

struct FidelityResult {
    FidelityGroup airborne, ground;
    std::size_t aircraft = 0;  // AI objects in the trace
    std::size_t matched = 0;   // of them matched to a scenario flight
    std::vector<std::string> unmatched;  // tails of the others
    std::uint64_t frameStep = 1;
    double delayS = 0;
    bool wallClock = false;
};

FidelityResult gf_measureFidelity(const SimTrace& trace, const RtScenario& scenario, const FidelityOptions& options);
// The figures as a small table of text.
std::string gf_fidelityReport(const FidelityResult& result);
// The delay (seconds, searched from `from` to `to` in `step`) for which the median airborne
// distance is smallest; NaN without airborne samples.
double gf_bestFitDelay(const SimTrace& trace, const RtScenario& scenario, FidelityOptions options, double from,
                       double to, double step);
