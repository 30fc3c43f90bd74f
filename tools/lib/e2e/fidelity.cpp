/*
 * Compares the aircraft of a simulator trace with the flights of the scenario that fed them and
 * puts the differences into figures and text. gf_measureFidelity sorts the objects of a run:
 * static ones are checked against their stands, the others are matched to a flight and compared
 * sample by sample with where that flight was one delay earlier. gf_bestFitDelay repeats this
 * measurement over a range of delays. gf_fidelityReport only formats a finished FidelityResult.
 * Empty sets of figures are carried as NaN, so code that compares or prints them has to test for
 * it.
 */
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

// Formats seconds since the epoch as UTC time of day: 3725.5 gives 01:02:05.5. Flooring first
// keeps the fraction between 0 and 1 for negative times as well.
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
    // The registration pass runs only if no callsign matched. The result points into the
    // scenario's flights.
    const RtFlight* found = nullptr;
    for (int pass = 0; pass < 2 && !found; ++pass)
        for (const RtFlight& f : sc.flights) {
            // Empty keys are skipped, otherwise an object without a tail would match a flight
            // without a callsign.
            const std::string& key = pass == 0 ? f.callsign : f.registration;
            if (key.empty() || key != o.tail)
                continue;
            // The first match is kept as a fallback, and a later one replaces it if its points,
            // widened by 60 s at both ends, cover the object's first sample. With flights of 0 to
            // 600 s and 1000 to 1600 s under one callsign, an object first seen at 1020 s gets the
            // second. The object must have samples, which the caller ensures.
            const double rel = gf_rtScenarioTime(sc, epoch, o.samples.front().time - delay);
            if (!found || (rel >= f.points.front().t - 60 && rel <= f.points.back().t + 60))
                found = &f;
        }
    return found;
}

// Keeps the largest value and the place it occurred. Among equal values the first stays, and a NaN
// never gets in because the comparison fails. As long as no value exceeds the starting one, where
// is untouched, which the report uses to leave its line out.
void lf_keepMax(FidelityStep& step, double v, const TraceObject& o, double time)
{
    if (v > step.value) {
        step.value = v;
        step.where = fmt::format("{} (id {}) at {}", o.tail.empty() ? o.title : o.tail, o.id, lf_timeText(time));
    }
}

// Metres north and east from a to b (a flat frame: they are close).
void lf_offsetM(double latA, double lonA, double latB, double lonB, double& north, double& east)
{
    north = (latB - latA) * 111132.95;
    // The remainder takes the short way across the 180 degree meridian: from 179.9 to -179.9 is
    // 0.2 degrees east, not 359.8 west. The cosine shrinks a degree of longitude with latitude.
    east = std::remainder(lonB - lonA, 360.0) * 111132.95 * std::cos(latA * M_PI / 180);
}

// Seconds the shown position lies ahead of the true one along the true way (negative: behind),
// from the way the truth moves over a second around time t; none while it moves below 5 kt.
std::optional<double> lf_leadS(const RtFlight& flight, double t, const RtFlightPoint& truth, double lat, double lon)
{
    RtFlightPoint before, after;
    double rate = 0;
    // Needs the truth half a second to either side, so there is no lead where the flight has no
    // data at one of these times.
    if (!gf_rtFlightAt(flight, t - 0.5, before, rate) || !gf_rtFlightAt(flight, t + 0.5, after, rate))
        return std::nullopt;
    double vn = 0, ve = 0, dn = 0, de = 0;
    lf_offsetM(before.lat, before.lon, after.lat, after.lon, vn, ve);  // metres per second
    const double speed = std::hypot(vn, ve);
    // Below this speed the direction is unreliable, and the division by the squared speed would
    // blow up small offsets.
    if (speed < 5 * 1852.0 / 3600.0)
        return std::nullopt;
    lf_offsetM(truth.lat, truth.lon, lat, lon, dn, de);
    // Projects the offset on the direction of motion, in metres, and divides by the speed again to
    // get seconds. With the truth moving north at 100 m/s and the aircraft shown 50 m further
    // north, 50 * 100 / 100 / 100 = 0.5 s. An offset to the side adds nothing.
    return (dn * vn + de * ve) / speed / speed;
}

// The order in which the phases of the generated traffic are reported; others follow by name.
int lf_phaseRank(const std::string& phase)
{
    static const char* const lc_order[] = {"parked", "pushback", "taxi",     "hold",    "takeoff",
                                           "climb",  "cruise",   "approach", "landing"};
    for (int i = 0; i < static_cast<int>(std::size(lc_order)); ++i)
        if (phase == lc_order[i])
            return i;
    // Unknown phases share the rank after the last known one, so the stable sort in the report
    // leaves them in the order of the phases container.
    return static_cast<int>(std::size(lc_order));
}

std::string lf_phaseText(const std::string& phase)
{
    if (phase == "takeoff")
        return "take-off roll";
    return phase.empty() ? std::string("(no phase)") : phase;
}

// Always prints the sign, so that high and low or ahead and behind can be told apart; a figure
// without data shows as "-".
std::string lf_signed(double v, int decimals)
{
    if (!std::isfinite(v))
        return "-";
    return fmt::format("{:+.{}f}", v, decimals);
}

// What a static aircraft may shift from its first sample before it counts as moved: metres,
// degrees and feet. Exactly the limit is still at rest.
constexpr double lc_moveM = 0.1, lc_moveDeg = 0.1, lc_moveFt = 1.0;

// Keeps the largest deviation over all samples, so an aircraft that drifts away and returns still
// shows it. Movement is measured from the first sample, not the previous one, which lets slow
// creep add up. The object must have at least one sample.
FidelityStatic lf_measureStatic(const TraceObject& o, const std::string& name, const std::vector<TraceStand>& stands,
                                double floorFt)
{
    FidelityStatic st;
    st.name = name;
    const TraceSample& first = o.samples.front();
    double distance = 0;
    // The stand is chosen once, from the first sample; an aircraft that wanders to another stand
    // is still measured against this one.
    const TraceStand* stand = gf_nearestStand(stands, first.lat, first.lon, distance);
    if (stand)
        st.stand = stand->name;
    for (const TraceSample& s : o.samples) {
        ++st.frames;
        if (s.altFt < floorFt)
            ++st.belowGround;
        st.movedM = std::max(st.movedM, lf_metres(first.lat, first.lon, s.lat, s.lon));
        // The remainder folds the difference into -180 to 180 degrees, so a turn from 359.9 to 0.2
        // counts as 0.3 degrees.
        st.movedDeg = std::max(st.movedDeg, std::fabs(std::remainder(s.headingDeg - first.headingDeg, 360.0)));
        st.movedFt = std::max(st.movedFt, std::fabs(s.altFt - first.altFt));
        if (stand) {
            st.offsetM = std::max(st.offsetM, lf_metres(stand->lat, stand->lon, s.lat, s.lon));
            st.headingOffDeg = std::max(st.headingOffDeg, std::fabs(std::remainder(s.headingDeg - stand->headingDeg, 360.0)));
        }
    }
    return st;
}

std::string lf_staticList(const std::vector<const FidelityStatic*>& list, bool standsKnown)
{
    std::string out;
    for (const FidelityStatic* a : list)
        out += fmt::format("{}{}", out.empty() ? "" : ", ",
                           standsKnown ? fmt::format("{} on stand {}: {:.2f} m, {:.2f} deg off it, moved {:.2f} m, {:.2f} "
                                                     "deg, {:.1f} ft",
                                                     a->name, a->stand, a->offsetM, a->headingOffDeg, a->movedM,
                                                     a->movedDeg, a->movedFt)
                                       : fmt::format("{}: moved {:.2f} m, {:.2f} deg, {:.1f} ft", a->name, a->movedM,
                                                     a->movedDeg, a->movedFt));
    return out;
}

std::string lf_staticsReport(const FidelityStatics& s)
{
    std::uint64_t frames = 0, below = 0;
    for (const FidelityStatic& a : s.aircraft) {
        frames += a.frames;
        below += a.belowGround;
    }
    const auto off = s.off();
    const auto moved = s.moved();
    std::string out = fmt::format("static aircraft: {}, {} samples, {:.3f}% below ground", s.aircraft.size(), frames,
                                  frames ? 100.0 * static_cast<double>(below) / static_cast<double>(frames) : 0.0);
    // Has to come before the stand figures: worstOffset and worstHeading return null without
    // aircraft.
    if (s.aircraft.empty())
        return out + "\n";
    if (!s.standsKnown) {
        out += "; no stands given, their offsets are not measured";
    } else {
        // Neither pointer is null here, since the stands are known and there is at least one
        // aircraft. The two may be different aircraft.
        const FidelityStatic* p = s.worstOffset();
        const FidelityStatic* h = s.worstHeading();
        out += fmt::format("; {} within {:g} m and {:g} deg of their stands; farthest {:.2f} m ({} on stand {}), heading "
                           "{:.2f} deg ({} on stand {})",
                           s.aircraft.size() - off.size(), s.toleranceM, s.toleranceDeg, p->offsetM, p->name, p->stand,
                           h->headingOffDeg, h->name, h->stand);
    }
    out += fmt::format("; {} moved\n", moved.empty() ? std::string("none") : std::to_string(moved.size()));
    // The list can use the text with stands unconditionally, because off() is empty when no stands
    // are known.
    if (!off.empty())
        out += fmt::format("static aircraft off their stands: {}\n", lf_staticList(off, true));
    if (!moved.empty())
        out += fmt::format("static aircraft that moved: {}\n", lf_staticList(moved, s.standsKnown));
    return out;
}

}  // namespace

bool FidelityStatic::moved() const
{
    return movedM > lc_moveM || movedDeg > lc_moveDeg || movedFt > lc_moveFt;
}

// Either limit is enough to be off the stand. The pointers refer to the aircraft vector and are
// valid only while it is unchanged.
std::vector<const FidelityStatic*> FidelityStatics::off() const
{
    std::vector<const FidelityStatic*> out;
    if (standsKnown)
        for (const FidelityStatic& a : aircraft)
            if (a.offsetM > toleranceM || a.headingOffDeg > toleranceDeg)
                out.push_back(&a);
    return out;
}

std::vector<const FidelityStatic*> FidelityStatics::moved() const
{
    std::vector<const FidelityStatic*> out;
    for (const FidelityStatic& a : aircraft)
        if (a.moved())
            out.push_back(&a);
    return out;
}

// Null without stands or aircraft. Of equal offsets the first aircraft is kept.
const FidelityStatic* FidelityStatics::worstOffset() const
{
    const FidelityStatic* worst = nullptr;
    if (standsKnown)
        for (const FidelityStatic& a : aircraft)
            if (!worst || a.offsetM > worst->offsetM)
                worst = &a;
    return worst;
}

const FidelityStatic* FidelityStatics::worstHeading() const
{
    const FidelityStatic* worst = nullptr;
    if (standsKnown)
        for (const FidelityStatic& a : aircraft)
            if (!worst || a.headingOffDeg > worst->headingOffDeg)
                worst = &a;
    return worst;
}

// Returns a value of the list by nearest rank, without interpolating: for 4 values the 50th
// percentile is the second smallest (ceil(2) - 1 = 1), for 10 values the 95th is the largest
// (ceil(9.5) - 1 = 9). An empty list gives NaN.
double gf_percentile(const std::vector<double>& values, double p)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    // A copy, because nth_element reorders its range and the caller's figures must keep their
    // order.
    std::vector<double> v = values;
    // The clamp comes before the conversion to size_t: for p = 0 the rank is -1, which an unsigned
    // type cannot hold.
    size_t k = static_cast<size_t>(std::clamp(std::ceil(p / 100.0 * static_cast<double>(v.size())) - 1, 0.0,
                                              static_cast<double>(v.size() - 1)));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

// NaN while no sample has been compared; gf_bestFitDelay tests for this.
double FidelityGroup::median() const
{
    return gf_percentile(distancesM, 50);
}

double FidelityGroup::percentile(double p) const
{
    return gf_percentile(distancesM, p);
}

// Ranks the aircraft by their median distance, so one brief jump does not put an aircraft at the
// top. Returns fewer than n entries when there are fewer aircraft.
std::vector<std::pair<std::string, double>> FidelityPhase::worst(std::size_t n) const
{
    std::vector<std::pair<std::string, double>> out;
    for (const auto& [name, f] : byAircraft)
        if (!f.distancesM.empty())
            out.emplace_back(name, gf_median(f.distancesM));
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (out.size() > n)
        out.resize(n);
    return out;
}

FidelityResult gf_measureFidelity(const SimTrace& trace, const RtScenario& scenario, const FidelityOptions& options)
{
    FidelityResult r;
    r.frameStep = trace.frameStep;
    r.delayS = options.delayS;
    // A latency in the options wins; otherwise the scenario's own counts only if it has a report
    // interval, and else it is 0.
    r.latencyS = options.latencyS ? *options.latencyS : scenario.reports.interval > 0 ? scenario.reports.latency : 0.0;
    r.wallClock = trace.wallClock;
    // How far the truth is looked up before the sample's time: a delay of 10 s and a latency of 3
    // s compare a sample with the flight 13 s earlier.
    const double delay = options.delayS + r.latencyS;
    const double epoch = options.epoch ? *options.epoch : scenario.epoch;
    const double ground = options.groundElevationFt;
    r.statics.standsKnown = !options.stands.empty();
    r.statics.toleranceM = options.standToleranceM;
    r.statics.toleranceDeg = options.standToleranceDeg;
    auto lt_rel = [&](double t) { return gf_rtScenarioTime(scenario, epoch, t); };
    for (const TraceObject* o : trace.runObjects(options.run)) {
        // Skipping objects without samples is what allows the functions called below to use
        // samples.front().
        if (o->user || o->samples.empty())
            continue;
        double cg = 0;
        if (auto it = options.staticCgFt.find(o->title); it != options.staticCgFt.end())
            cg = it->second;
        // The lowest acceptable altitude, with the aircraft's reference point cg feet above the
        // ground: ground 80, cg 10 and a tolerance of 1 give 89 ft. A title missing from the table
        // has cg 0.
        const double floorFt = ground + cg - options.belowGroundToleranceFt;
        // The id keeps two objects with the same tail apart, as this name is the key of the
        // figures per aircraft.
        const std::string name = fmt::format("{} (id {})", o->tail.empty() ? o->title : o->tail, o->id);
        if (gf_isStaticAircraft(*o)) {
            r.statics.aircraft.push_back(lf_measureStatic(*o, name, options.stands, floorFt));
            continue;
        }
        ++r.aircraft;
        // Matched once for the object's whole life. Without a flight its samples still count for
        // the frames, the ground check and the steps, but not for distance, altitude error or
        // lead.
        const RtFlight* flight = lf_flightOf(*o, scenario, epoch, delay);
        if (flight)
            ++r.matched;
        else
            r.unmatched.push_back(o->tail.empty() ? o->title : o->tail);
        for (size_t i = 0; i < o->samples.size(); ++i) {
            const TraceSample& s = o->samples[i];
            bool airborne = !s.onGround;
            RtFlightPoint truth;
            double rate = 0;
            const bool hasTruth = flight && gf_rtFlightAt(*flight, lt_rel(s.time - delay), truth, rate);
            // The truth decides between airborne and ground if there is any, so an aircraft shown
            // on the ground while its flight is already in the air counts as airborne.
            if (hasTruth)
                airborne = !truth.onGround;
            FidelityGroup& g = airborne ? r.airborne : r.ground;
            ++g.frames;
            if (s.altFt < floorFt)
                ++g.belowGround;
            if (hasTruth) {
                // The altitude error below is positive when the aircraft is shown too high: with
                // ground 80 and cg 10, a sample at 92 ft whose flight is on the ground gives 12 -
                // 10 = +2 ft.
                const double distance = lf_metres(s.lat, s.lon, truth.lat, truth.lon);
                // Heights above the ground; on the ground the true CG stands its static height above it.
                const double altError = (s.altFt - ground) - (truth.onGround ? cg : truth.alt - ground);
                // The entry is created on first use, so phases stays empty when no sample had a
                // truth.
                FidelityPhase& phase = r.phases[truth.phase];
                FidelityFigures& mine = phase.byAircraft[name];
                // Each figure goes to three places: the airborne or ground group, the phase as a
                // whole, and this aircraft within the phase. The cast gives the list one pointer
                // type.
                for (FidelityFigures* f : {static_cast<FidelityFigures*>(&g), &phase.all, &mine}) {
                    f->distancesM.push_back(distance);
                    f->altErrorFt.push_back(altError);
                }
                // Slow or edge samples have no lead, so leadS can be shorter than the other two
                // lists and must not be indexed alongside them.
                if (const auto lead = lf_leadS(*flight, lt_rel(s.time - delay), truth, s.lat, s.lon))
                    for (FidelityFigures* f : {static_cast<FidelityFigures*>(&g), &phase.all, &mine})
                        f->leadS.push_back(*lead);
            }
            // Compares only samples that are neighbours in the trace; over a gap, ordinary
            // movement would look like a jump. With a frame step of 2, frames 10 and 12 are
            // compared, 10 and 16 are not.
            if (i > 0 && s.frame - o->samples[i - 1].frame <= trace.frameStep) {
                const TraceSample& p = o->samples[i - 1];
                // Steps go by the simulator's own ground flag, not the truth's, so they may land
                // in another group than the sample's distance.
                FidelityGroup& sg = s.onGround ? r.ground : r.airborne;
                lf_keepMax(sg.maxStepM, lf_metres(p.lat, p.lon, s.lat, s.lon), *o, s.time);
                lf_keepMax(sg.maxHeadingDeg, std::fabs(std::remainder(s.headingDeg - p.headingDeg, 360.0)), *o, s.time);
                lf_keepMax(sg.maxAltFt, std::fabs(s.altFt - p.altFt), *o, s.time);
            }
        }
    }
    return r;
}

// Runs a full measurement for each delay from from to to and returns the one with the smallest
// airborne median; of equal medians the smallest delay wins. The latency is added on top within
// each measurement and is not part of the result. NaN means that no delay gave an airborne
// comparison. The options are a copy, so the caller's delay is unchanged. step must be positive
// for the loop to end.
double gf_bestFitDelay(const SimTrace& trace, const RtScenario& scenario, FidelityOptions options, double from, double to,
                       double step)
{
    double best = std::numeric_limits<double>::quiet_NaN(), bestMedian = std::numeric_limits<double>::infinity();
    // The small margin keeps the last delay despite rounding: 0.1 added three times is slightly
    // more than 0.3.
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
    std::string out = fmt::format(
        "{} live AI aircraft in the trace, {} matched to scenario flights; play-out delay {:.1f} s after reports {:.1f} s "
        "old; times: {}\n",
        r.aircraft, r.matched, r.delayS, r.latencyS, r.wallClock ? "wall clock" : "simulator UTC");
    if (!r.unmatched.empty()) {
        std::string list;
        for (const std::string& u : r.unmatched)
            list += (list.empty() ? "" : ", ") + u;
        out += fmt::format("not in the scenario: {}\n", list);
    }
    out += fmt::format("{:<9} {:>9} {:>10} {:>10} {:>11} {:>13} {:>13} {:>13} {:>13}\n", "", "samples", "median m",
                       "p95 m", "med alt ft", "max step m", "max hdg deg", "max alt ft", "below ground");
    const std::pair<const char*, const FidelityGroup*> groups[] = {{"airborne", &r.airborne}, {"ground", &r.ground}};
    for (const auto& [name, g] : groups) {
        // The share is of all samples of the group, whereas the samples column counts only those
        // compared with a truth.
        double share = g->frames ? 100.0 * static_cast<double>(g->belowGround) / static_cast<double>(g->frames) : 0.0;
        out += fmt::format("{:<9} {:>9} {:>10.1f} {:>10.1f} {:>11} {:>13.2f} {:>13.2f} {:>13.2f} {:>12.3f}%\n", name,
                           g->distancesM.size(), g->median(), g->percentile(95), lf_signed(gf_median(g->altErrorFt), 1),
                           g->maxStepM.value, g->maxHeadingDeg.value, g->maxAltFt.value, share);
    }
    out += fmt::format("steps are between traced frames {} frame{} apart\n", r.frameStep, r.frameStep == 1 ? "" : "s");
    for (const auto& [name, g] : groups) {
        if (!g->maxStepM.where.empty())
            out += fmt::format("{} largest steps: position {}, heading {}, altitude {}\n", name, g->maxStepM.where,
                               g->maxHeadingDeg.where, g->maxAltFt.where);
    }
    out += lf_staticsReport(r.statics);
    if (r.phases.empty())
        return out;
    // Sorts pointers to the entries, which spares copying the lists of figures within each phase.
    std::vector<const std::pair<const std::string, FidelityPhase>*> phases;
    for (const auto& p : r.phases)
        phases.push_back(&p);
    std::stable_sort(phases.begin(), phases.end(),
                     [](const auto* a, const auto* b) { return lf_phaseRank(a->first) < lf_phaseRank(b->first); });
    out += fmt::format("by phase of the scenario (lead: shown ahead of the data along its track, lag negative):\n");
    out += fmt::format("{:<14} {:>9} {:>10} {:>10} {:>10} {:>11}   {}\n", "phase", "samples", "median m", "p95 m",
                       "lead s", "med alt ft", "worst aircraft (median m)");
    for (const auto* p : phases) {
        const FidelityFigures& f = p->second.all;
        std::string worst;
        // Names the three aircraft with the largest medians in this phase, a place to start
        // looking when the row's figures are high.
        for (const auto& [name, m] : p->second.worst(3))
            worst += fmt::format("{}{} {:.0f}", worst.empty() ? "" : ", ", name, m);
        out += fmt::format("{:<14} {:>9} {:>10.1f} {:>10.1f} {:>10} {:>11}   {}\n", lf_phaseText(p->first),
                           f.distancesM.size(), gf_median(f.distancesM), gf_percentile(f.distancesM, 95),
                           lf_signed(gf_median(f.leadS), 1), lf_signed(gf_median(f.altErrorFt), 1), worst);
    }
    return out;
}
