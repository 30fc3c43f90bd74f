#include "tools/lib/e2e/fidelity.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include <fmt/core.h>

#include "core/geodesy.h"

namespace {

double lf_metres(double lat1, double lon1, double lat2, double lon2)
{
    return gf_distanceNm({lat1, lon1}, {lat2, lon2}) * 1852.0;
}

std::string lf_timeText(double t)
{
    auto secs = static_cast<std::time_t>(std::floor(t));
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return fmt::format("{:02}:{:02}:{:04.1f}", tm.tm_hour, tm.tm_min, tm.tm_sec + (t - std::floor(t)));
}

// The flight an object shows: its tail is the flight's callsign (else its registration), and of
// several such flights the one that has data when the object first appears.
const RtFlight* lf_flightOf(const TraceObject& o, const RtScenario& sc, double epoch, double delay)
{
    const RtFlight* found = nullptr;
    for (int pass = 0; pass < 2 && !found; ++pass)
        for (const RtFlight& f : sc.flights) {
            const std::string& key = pass == 0 ? f.callsign : f.registration;
            if (key.empty() || key != o.tail)
                continue;
            const double rel = gf_rtScenarioTime(sc, epoch, o.samples.front().time - delay);
            if (!found || (rel >= f.points.front().t - 60 && rel <= f.points.back().t + 60))
                found = &f;
        }
    return found;
}

void lf_keepMax(FidelityStep& step, double v, const TraceObject& o, double time)
{
    if (v > step.value) {
        step.value = v;
        step.where = fmt::format("{} (id {}) at {}", o.tail.empty() ? o.title : o.tail, o.id, lf_timeText(time));
    }
}

}  // namespace

double FidelityGroup::median() const
{
    return percentile(50);
}

double FidelityGroup::percentile(double p) const
{
    if (distancesM.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> v = distancesM;
    size_t k = static_cast<size_t>(std::clamp(std::ceil(p / 100.0 * static_cast<double>(v.size())) - 1, 0.0,
                                              static_cast<double>(v.size() - 1)));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

FidelityResult gf_measureFidelity(const SimTrace& trace, const RtScenario& scenario, const FidelityOptions& options)
{
    FidelityResult r;
    r.frameStep = trace.frameStep;
    r.delayS = options.delayS;
    r.wallClock = trace.wallClock;
    const double epoch = options.epoch ? *options.epoch : scenario.epoch;
    auto lt_rel = [&](double t) { return gf_rtScenarioTime(scenario, epoch, t); };
    for (const TraceObject* o : trace.runObjects(options.run)) {
        if (o->user || o->samples.empty())
            continue;
        ++r.aircraft;
        const RtFlight* flight = lf_flightOf(*o, scenario, epoch, options.delayS);
        if (flight)
            ++r.matched;
        else
            r.unmatched.push_back(o->tail.empty() ? o->title : o->tail);
        double cg = 0;
        if (auto it = options.staticCgFt.find(o->title); it != options.staticCgFt.end())
            cg = it->second;
        const double floorFt = options.groundElevationFt + cg - options.belowGroundToleranceFt;
        for (size_t i = 0; i < o->samples.size(); ++i) {
            const TraceSample& s = o->samples[i];
            bool airborne = !s.onGround;
            RtFlightPoint truth;
            double rate = 0;
            const bool hasTruth = flight && gf_rtFlightAt(*flight, lt_rel(s.time - options.delayS), truth, rate);
            if (hasTruth)
                airborne = !truth.onGround;
            FidelityGroup& g = airborne ? r.airborne : r.ground;
            ++g.frames;
            if (s.altFt < floorFt)
                ++g.belowGround;
            if (hasTruth)
                g.distancesM.push_back(lf_metres(s.lat, s.lon, truth.lat, truth.lon));
            if (i > 0 && s.frame - o->samples[i - 1].frame <= trace.frameStep) {
                const TraceSample& p = o->samples[i - 1];
                FidelityGroup& sg = s.onGround ? r.ground : r.airborne;
                lf_keepMax(sg.maxStepM, lf_metres(p.lat, p.lon, s.lat, s.lon), *o, s.time);
                lf_keepMax(sg.maxHeadingDeg, std::fabs(std::remainder(s.headingDeg - p.headingDeg, 360.0)), *o, s.time);
                lf_keepMax(sg.maxAltFt, std::fabs(s.altFt - p.altFt), *o, s.time);
            }
        }
    }
    return r;
}

double gf_bestFitDelay(const SimTrace& trace, const RtScenario& scenario, FidelityOptions options, double from, double to,
                       double step)
{
    double best = std::numeric_limits<double>::quiet_NaN(), bestMedian = std::numeric_limits<double>::infinity();
    for (double d = from; d <= to + 1e-9; d += step) {
        options.delayS = d;
        FidelityResult r = gf_measureFidelity(trace, scenario, options);
        double m = r.airborne.median();
        if (std::isfinite(m) && m < bestMedian) {
            bestMedian = m;
            best = d;
        }
    }
    return best;
}

std::string gf_fidelityReport(const FidelityResult& r)
{
    std::string out = fmt::format("{} AI aircraft in the trace, {} matched to scenario flights; play-out delay {:.1f} s; times: {}\n",
                                  r.aircraft, r.matched, r.delayS, r.wallClock ? "wall clock" : "simulator UTC");
    if (!r.unmatched.empty()) {
        std::string list;
        for (const std::string& u : r.unmatched)
            list += (list.empty() ? "" : ", ") + u;
        out += fmt::format("not in the scenario: {}\n", list);
    }
    out += fmt::format("{:<9} {:>9} {:>10} {:>10} {:>13} {:>13} {:>13} {:>13}\n", "", "samples", "median m", "p95 m",
                       "max step m", "max hdg deg", "max alt ft", "below ground");
    const std::pair<const char*, const FidelityGroup*> groups[] = {{"airborne", &r.airborne}, {"ground", &r.ground}};
    for (const auto& [name, g] : groups) {
        double share = g->frames ? 100.0 * static_cast<double>(g->belowGround) / static_cast<double>(g->frames) : 0.0;
        out += fmt::format("{:<9} {:>9} {:>10.1f} {:>10.1f} {:>13.2f} {:>13.2f} {:>13.2f} {:>12.3f}%\n", name,
                           g->distancesM.size(), g->median(), g->percentile(95), g->maxStepM.value,
                           g->maxHeadingDeg.value, g->maxAltFt.value, share);
    }
    out += fmt::format("steps are between traced frames {} frame{} apart\n", r.frameStep, r.frameStep == 1 ? "" : "s");
    for (const auto& [name, g] : groups) {
        if (!g->maxStepM.where.empty())
            out += fmt::format("{} largest steps: position {}, heading {}, altitude {}\n", name, g->maxStepM.where,
                               g->maxHeadingDeg.where, g->maxAltFt.where);
    }
    return out;
}
