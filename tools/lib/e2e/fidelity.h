#pragma once
// How faithfully a run showed the traffic: the SimWorld trace against the scenario's ground
// truth (the stand-in server's flights, interpolated as the server does) at the moment the
// program should show it: the play-out delay after the report time, the reports being `latency`
// old when first answered. For airborne and for ground aircraft separately: the median and 95th
// percentile distance between shown and true position at the traced samples, the median altitude
// error, the largest change of position, heading and altitude between two traced frames, and the
// share of traced frames with an aircraft below the ground. Per phase of the scenario's points
// (parked, pushback, taxi, hold, take-off roll, climb, cruise, approach, landing): the median and
// 95th percentile distance, the median lead (positive) or lag along the true track in seconds, the
// median altitude error, and the aircraft that were farthest off. Static aircraft (tail ending in
// '*') are left out of all that and measured on their own: how far each stands from its stand of
// the parking file and whether it ever moved.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/e2e/simtrace.h"
#include "tools/lib/rtserver/rtscenario.h"

struct FidelityOptions {
    double delayS = 30;            // shown position at time w = true position at w - delay - latency
    std::optional<double> latencyS;  // age of a report when first answered; none: the scenario's
    std::optional<double> epoch;   // seconds since 1970 of the scenario's t = 0 (else the scenario's)
    double groundElevationFt = 0;  // SimWorld's ground everywhere
    std::map<std::string, double> staticCgFt;  // title -> static_cg_height (the CG's height at rest)
    double belowGroundToleranceFt = 1.0;
    int run = -1;                  // the run of the trace (-1: the last)
    std::vector<TraceStand> stands;  // of the park airport, for the static aircraft
    double standToleranceM = 1;      // a static aircraft stands this close to its stand's position
    double standToleranceDeg = 1;    // and heading
};

// The comparisons of a set of traced samples with their truth.
struct FidelityFigures {
    std::vector<double> distancesM;  // shown vs true position
    std::vector<double> leadS;       // s ahead along the true way (behind: negative), where the truth moves
    std::vector<double> altErrorFt;  // shown minus true height above the ground (on it: its CG's)
};

// The p-th percentile (0..100) of values; NaN without values.
double gf_percentile(const std::vector<double>& values, double p);
inline double gf_median(const std::vector<double>& values) { return gf_percentile(values, 50); }

struct FidelityStep {
    double value = 0;
    std::string where;  // "<tail> (id N) at <time>"
};

struct FidelityGroup : FidelityFigures {
    std::uint64_t frames = 0;        // traced samples of aircraft in this group
    std::uint64_t belowGround = 0;
    FidelityStep maxStepM, maxHeadingDeg, maxAltFt;
    double median() const;
    double percentile(double p) const;  // of the distances; NaN without samples
};

// One phase of the scenario's points: all its samples and those of each aircraft.
struct FidelityPhase {
    FidelityFigures all;
    std::map<std::string, FidelityFigures> byAircraft;  // "<tail> (id N)"
    // Up to n aircraft with the largest median distance in this phase, farthest first.
    std::vector<std::pair<std::string, double>> worst(std::size_t n) const;
};

// A static aircraft: its stand (the nearest to where it first stood) and its largest offsets from
// that stand and from its own first sample over all its samples.
struct FidelityStatic {
    std::string name;   // "<tail> (id N)"
    std::string stand;  // empty without stands
    double offsetM = 0, headingOffDeg = 0;            // from the stand
    double movedM = 0, movedDeg = 0, movedFt = 0;     // from its first sample
    std::uint64_t frames = 0, belowGround = 0;
    // Moved: more than 0.1 m, 0.1 degree or 1 ft from where it first stood (far above the trace's
    // rounding).
    bool moved() const;
};

struct FidelityStatics {
    std::vector<FidelityStatic> aircraft;  // in the order of the trace's ids
    bool standsKnown = false;
    double toleranceM = 1, toleranceDeg = 1;
    // Those farther from their stand than the tolerances, and those that moved.
    std::vector<const FidelityStatic*> off() const;
    std::vector<const FidelityStatic*> moved() const;
    const FidelityStatic* worstOffset() const;   // nullptr without aircraft or stands
    const FidelityStatic* worstHeading() const;
};

struct FidelityResult {
    FidelityGroup airborne, ground;
    std::map<std::string, FidelityPhase> phases;  // by the scenario's phase name ("" for points without)
    FidelityStatics statics;
    std::size_t aircraft = 0;  // live AI objects in the trace
    std::size_t matched = 0;   // of them matched to a scenario flight
    std::vector<std::string> unmatched;  // tails of the others
    std::uint64_t frameStep = 1;
    double delayS = 0;
    double latencyS = 0;
    bool wallClock = false;
};

FidelityResult gf_measureFidelity(const SimTrace& trace, const RtScenario& scenario, const FidelityOptions& options);
// The figures as a small table of text.
std::string gf_fidelityReport(const FidelityResult& result);
// The delay (seconds, searched from `from` to `to` in `step`) for which the median airborne
// distance is smallest; NaN without airborne samples.
double gf_bestFitDelay(const SimTrace& trace, const RtScenario& scenario, FidelityOptions options, double from,
                       double to, double step);
