/*
 * Turns an airport layout, a fleet and a set of options into a JSON document of simulated traffic.
 * The scheduler spreads planned moments over the duration, sorts them and, for each one, takes an
 * aircraft, builds its flight as a timeline of dense states and records when that aircraft is free
 * again. Ground movement follows taxi routes with a speed profile, and air movement is stepped
 * with limited turn, climb and acceleration rates. A flight is built on its own clock from zero
 * and then shifted to its planned moment, and at the end it is resampled to the point interval.
 * One seeded random engine serves the whole run, so adding, dropping or reordering a draw changes
 * what comes after it.
 */
#include "tools/lib/e2e/trafficgen.h"
#include "tools/lib/toolsupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include <fmt/core.h>

#include "tools/lib/e2e/taxigraph.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr double lc_deg = M_PI / 180.0;
constexpr double lc_ktToMs = 1852.0 / 3600.0;
constexpr double lc_mToFt = 3.280839895;
constexpr double lc_nmToM = 1852.0;
constexpr double lc_glideTan = 0.052407779283;  // tan 3 degrees

// ---- the fleet file ----

std::string lf_text(const json& j, const char* key)
{
    // A missing key and a value that is no string both give an empty string, so callers test for
    // empty instead of catching a JSON type error.
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// ---- types ----

struct TypeFigures {
    // A text as it goes into the flight's category field; the other figures shape the approach,
    // the take-off roll and the climb.
    const char* adsbCategory;  // element 28
    double approachKt;         // final approach ground speed (no wind)
    double rotateKt;
    double climbFpm;
};

TypeFigures lf_typeFigures(const FleetAircraft& a)
{
    static const std::map<std::string, TypeFigures> lc_types = {
        {"A319", {"A3", 133, 140, 2500}}, {"A320", {"A3", 136, 145, 2400}}, {"A20N", {"A3", 134, 143, 2600}},
        {"A321", {"A3", 140, 150, 2200}}, {"B738", {"A3", 145, 150, 2300}}, {"A359", {"A5", 140, 150, 2200}},
        {"A388", {"A5", 140, 155, 1800}}, {"B77W", {"A5", 150, 165, 2000}}, {"B789", {"A5", 145, 155, 2300}},
    };
    // The table is asked by exact type before the kind is looked at, so a listed type gets its own
    // figures whatever its kind. Unlisted types fall back on the kind, and what is neither light
    // nor helicopter is treated as a medium airliner.
    if (auto it = lc_types.find(a.type); it != lc_types.end())
        return it->second;
    if (a.kind == "light")
        return {"A1", 65, 55, 700};
    if (a.kind == "helicopter")
        return {"A7", 60, 0, 800};
    return {"A3", 140, 150, 2200};
}

// ---- the timeline of one flight ----

struct GenState {
    // Seconds on the timeline's own clock. It starts at 0 while a flight is built and can become
    // negative once the flight is shifted to its planned moment.
    double t = 0;
    LocalPoint pos;
    double altFt = 0;  // above sea level, also on the ground
    double gsKt = 0;
    double trackDeg = 0;
    double vsFpm = 0;
    bool ground = false;
    std::string phase;
};

double lf_norm360(double a)
{
    // fmod keeps the sign of its input: -30 stays -30 and becomes 330 in the next line, while 725
    // becomes 5.
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360 : a;
}

LocalPoint lf_move(const LocalPoint& p, double bearingDeg, double metres)
{
    // Bearings run clockwise from north, so the sine gives east and the cosine north. Negative
    // metres move backwards along the bearing, which the approach and the overflight use to place
    // points before their reference point.
    return {p.east + std::sin(bearingDeg * lc_deg) * metres, p.north + std::cos(bearingDeg * lc_deg) * metres};
}

// The states of one flight in order of time. A first state must be added before anything else:
// last() reads the back of the vector, and hold(), lf_drive and lf_flyRoute all continue from it.
class Timeline {
public:
    std::vector<GenState> states;

    const GenState& last() const { return states.back(); }
    void add(GenState s) { states.push_back(std::move(s)); }
    // The aircraft stands still for seconds.
    void hold(double seconds, const std::string& phase)
    {
        GenState s = last();
        s.gsKt = 0;
        s.vsFpm = 0;
        s.phase = phase;
        // The state already stored is stopped as well, otherwise the speed would be interpolated
        // down to 0 only after the stop has begun. The first added state shares its time, so the
        // phase changes without time passing; the second one ends the stop.
        states.back().gsKt = 0;
        add(s);
        s.t += seconds;
        add(s);
    }
};

// Drives along a polyline on the ground with a speed profile: vStart at the start, vEnd at the
// end, at most vMax, slower in bends (lateral acceleration latAccel), accelerating at accel and
// braking at decel (m/s^2). Reverse: the aircraft moves backwards (pushback; the track is the
// direction of motion all the same).
void lf_drive(Timeline& tl, const std::vector<LocalPoint>& path, double vStartKt, double vEndKt, double vMaxKt,
              double accel, double decel, const std::string& phase, double latAccel = 1.2)
{
    // A path without a leg leaves the timeline untouched, so its phase does not appear either.
    if (path.size() < 2)
        return;
    const size_t n = path.size();
    // seg[i] is the length of the leg that leads to point i, so seg[0] stays 0. Speeds inside this
    // function are in m/s and are turned back into knots only for the states.
    std::vector<double> seg(n, 0), vmax(n, vMaxKt * lc_ktToMs);
    for (size_t i = 1; i < n; ++i)
        seg[i] = gf_localDistance(path[i - 1], path[i]);
    for (size_t i = 1; i + 1 < n; ++i) {
        double turn = std::fabs(gf_angleDiffDeg(gf_localBearingDeg(path[i - 1], path[i]), gf_localBearingDeg(path[i], path[i + 1])));
        // The bend at a point is taken as an arc of half of both its legs, so radius = length /
        // turn in radians. Legs of 5 m turning by 6.4 degrees give 45 m, and 1.2 m/s^2 then allows
        // sqrt(1.2 * 45) = 7.3 m/s, about 14 kt. The floor of 2.5 m/s keeps a sharp corner from
        // nearly stopping the aircraft.
        double len = 0.5 * (seg[i] + seg[i + 1]);
        if (turn > 0.5 && len > 0) {
            double radius = len / (turn * lc_deg);
            vmax[i] = std::min(vmax[i], std::max(2.5, std::sqrt(latAccel * radius)));
        }
    }
    std::vector<double> v(vmax);
    // The start speed comes through even above vMax, as when an arrival enters its taxi from the
    // roll-out at 22 kt with a maximum of 18. The braking pass below can still lower it for the
    // timing of the first leg.
    v[0] = std::min(vStartKt * lc_ktToMs, std::max(vmax[0], vStartKt * lc_ktToMs));
    v[n - 1] = vEndKt * lc_ktToMs;
    // Two passes with v^2 = v0^2 + 2 * a * s: forwards for what acceleration can reach, then
    // backwards for what braking still allows. From a standstill at 0.5 m/s^2 the point after 5 m
    // gets at most 2.2 m/s; 5 m before a stop at 0.8 m/s^2 it is 2.8 m/s. Both are needed, since
    // each pass only lowers speeds.
    for (size_t i = 1; i < n; ++i)
        v[i] = std::min(v[i], std::sqrt(v[i - 1] * v[i - 1] + 2 * accel * seg[i]));
    for (size_t i = n - 1; i-- > 0;)
        v[i] = std::min(v[i], std::sqrt(v[i + 1] * v[i + 1] + 2 * decel * seg[i + 1]));
    v[0] = std::max(v[0], 0.0);

    // The path must begin where the timeline ends: its first point is not added, so a gap would be
    // crossed within the time of the first leg. The altitude is carried over from the last state.
    GenState s = tl.last();
    s.ground = true;
    s.vsFpm = 0;
    s.phase = phase;
    double t = s.t;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            double mean = 0.5 * (v[i - 1] + v[i]);
            // Each leg takes its length over the mean of its end speeds. The floor of 0.3 m/s
            // covers a single leg that starts and ends at a standstill, where the mean is 0: 4 m
            // then take about 13 s instead of an endless time.
            t += seg[i] / std::max(mean, 0.3);
        }
        s.t = t;
        s.pos = path[i];
        s.gsKt = v[i] / lc_ktToMs;
        // The last point and points that coincide have no leg to take a direction from, so they
        // keep the track of the point before.
        if (i + 1 < n && seg[i + 1] > 0.01)
            s.trackDeg = gf_localBearingDeg(path[i], path[i + 1]);
        if (i == 0 && !tl.states.empty())
            continue;  // the timeline's last state is the start
        tl.add(s);
    }
}

std::vector<LocalPoint> lf_line(const LocalPoint& a, const LocalPoint& b, double every);

// Rounds the corners of a polyline with arcs of the radius (smaller where the legs are short)
// and returns it densely sampled, about every 5 m.
std::vector<LocalPoint> lf_roundCornersSparse(const std::vector<LocalPoint>& corners, double radius)
{
    // Points within 0.5 m of the one before are dropped, because the bearing of such a short leg
    // would be noise and show up as a false corner.
    std::vector<LocalPoint> in;
    for (const LocalPoint& p : corners)
        if (in.empty() || gf_localDistance(in.back(), p) > 0.5)
            in.push_back(p);
    if (in.size() < 3)
        return in;
    std::vector<LocalPoint> out{in.front()};
    for (size_t i = 1; i + 1 < in.size(); ++i) {
        double b1 = gf_localBearingDeg(in[i - 1], in[i]);
        double b2 = gf_localBearingDeg(in[i], in[i + 1]);
        double turn = gf_angleDiffDeg(b1, b2);
        double l1 = gf_localDistance(in[i - 1], in[i]), l2 = gf_localDistance(in[i], in[i + 1]);
        // A bend this slight stays a plain point. It also keeps tan(half) away from 0, by which
        // the radius is divided below.
        if (std::fabs(turn) < 2) {
            out.push_back(in[i]);
            continue;
        }
        double half = std::fabs(turn) * 0.5 * lc_deg;
        // The arc begins and ends this far from the corner. Capping it at 0.45 of each leg lets
        // the arcs at both ends of a leg use at most 0.9 of it, so they cannot overlap. A 90
        // degree corner with radius 45 wants 45 m; with a leg of 60 m it gets 27 m, and the radius
        // shrinks to 27 m as well.
        double tangent = std::min({radius * std::tan(half), 0.45 * l1, 0.45 * l2});
        double r = tangent / std::tan(half);
        LocalPoint a = lf_move(in[i], b1 + 180, tangent);
        out.push_back(a);
        double arc = r * std::fabs(turn) * lc_deg;
        int steps = std::max(2, static_cast<int>(arc / 5.0));
        // Walk the arc by turning the heading in equal steps.
        LocalPoint p = a;
        double step = arc / steps;
        for (int k = 0; k < steps; ++k) {
            // Each step heads along the middle of its share of the turn, so the chords follow the
            // arc evenly. A right turn of 90 degrees in 8 steps uses b1 + 5.6, b1 + 16.9 and so on
            // up to b1 + 84.4.
            double h = b1 + turn * (k + 0.5) / steps;
            p = lf_move(p, h, step);
            out.push_back(p);
        }
    }
    out.push_back(in.back());
    return out;
}

std::vector<LocalPoint> lf_roundCorners(const std::vector<LocalPoint>& corners, double radius)
{
    // The rounding leaves straights as two distant points, and they are filled in here because
    // lf_drive knows speeds only at points. A 500 m straight from stop to stop with no point
    // between would have speed 0 at both ends and be crept along at 0.3 m/s for nearly half an
    // hour.
    std::vector<LocalPoint> sparse = lf_roundCornersSparse(corners, radius);
    std::vector<LocalPoint> out;
    for (size_t i = 0; i < sparse.size(); ++i) {
        if (i == 0) {
            out.push_back(sparse[0]);
            continue;
        }
        std::vector<LocalPoint> leg = lf_line(sparse[i - 1], sparse[i], 5);
        // The leg starts with the point that is already in the output, so its first point is
        // skipped; otherwise there would be legs of length 0.
        out.insert(out.end(), leg.begin() + 1, leg.end());
    }
    return out;
}

// A straight line from a to b sampled every `every` metres (the ends included).
std::vector<LocalPoint> lf_line(const LocalPoint& a, const LocalPoint& b, double every)
{
    double d = gf_localDistance(a, b);
    // Rounded up, so the spacing is at most `every`: 12 m at 5 gives 3 legs of 4 m. At least one
    // leg is made even when a equals b, so callers can count on two points. `every` must be above
    // 0.
    int n = std::max(1, static_cast<int>(std::ceil(d / every)));
    std::vector<LocalPoint> out;
    for (int i = 0; i <= n; ++i)
        out.push_back({a.east + (b.east - a.east) * i / n, a.north + (b.north - a.north) * i / n});
    return out;
}

// Flies toward a sequence of targets with a limited turn rate, from the timeline's last state.
struct AirTarget {
    LocalPoint point;
    // Altitude and speed are steered for from the start of the leg and at the given rates, so a
    // leg that is too short ends before they are reached.
    double altFt;
    double speedKt;
};

// Steps the aircraft by dt until it is close enough to each target in turn. In each step it turns
// toward the target, changes speed and altitude within the limits and then moves along its new
// track. The last state lies up to about one step short of the last target, and a target already
// within reach adds no state.
void lf_flyRoute(Timeline& tl, const std::vector<AirTarget>& route, double turnRateDegS, double climbFpm,
                 double descentFpm, double accelKtS, const std::string& phase, double dt = 0.5)
{
    GenState s = tl.last();
    s.phase = phase;
    s.ground = false;
    for (size_t w = 0; w < route.size(); ++w) {
        const AirTarget& target = route[w];
        const bool lastLeg = w + 1 == route.size();
        for (int guard = 0;; ++guard) {
            // With the default dt this allows 20000 s for one leg. It ends the run with an error
            // when the aircraft circles a target that it cannot turn tightly enough to meet.
            if (guard > 40000)
                throw std::runtime_error("a route leg cannot be flown (a waypoint inside the turn circle?)");
            double dist = gf_localDistance(s.pos, target.point);
            double want = gf_localBearingDeg(s.pos, target.point);
            double turnRadius = s.gsKt * lc_ktToMs / (turnRateDegS * lc_deg);
            double anticipation = 0;
            if (!lastLeg) {
                double next = gf_localBearingDeg(target.point, route[w + 1].point);
                // The turn starts before the waypoint, so that the path runs into the next leg
                // instead of overshooting it. At 250 kt and 2 degrees per second the radius is
                // about 3.7 km, so a 90 degree turn begins about 3.7 km early.
                anticipation = turnRadius * std::tan(std::fabs(gf_angleDiffDeg(want, next)) * 0.5 * lc_deg);
            }
            // One step's travel is the least distance that counts as reached. With less, the
            // aircraft could jump over the point and have to come round again.
            if (dist <= std::max(anticipation, s.gsKt * lc_ktToMs * dt))
                break;
            double dh = gf_angleDiffDeg(s.trackDeg, want);
            double maxTurn = turnRateDegS * dt;
            s.trackDeg = lf_norm360(s.trackDeg + std::clamp(dh, -maxTurn, maxTurn));
            double dv = target.speedKt - s.gsKt;
            s.gsKt += std::clamp(dv, -accelKtS * dt, accelKtS * dt);
            double dAlt = target.altFt - s.altFt;
            // Near the target altitude the rate shrinks with the height left, at 12 ft/min per
            // foot: a climb of 2400 ft/min starts to ease 200 ft below. The next line also limits
            // how fast the rate itself may change, to 400 ft/min per second, so a climb builds up
            // and levels off smoothly.
            double vs = dAlt > 0 ? std::min(climbFpm, dAlt * 12) : std::max(-descentFpm, dAlt * 12);
            s.vsFpm += std::clamp(vs - s.vsFpm, -400 * dt, 400 * dt);
            s.altFt += s.vsFpm / 60 * dt;
            s.pos = lf_move(s.pos, s.trackDeg, s.gsKt * lc_ktToMs * dt);
            s.t += dt;
            tl.add(s);
        }
    }
}

// ---- emission ----

double lf_round(double v, int decimals)
{
    double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

ordered_json lf_point(const AirportLayout& layout, const GenState& s)
{
    GeoPoint g = layout.toGeo(s.pos);
    ordered_json p;
    p["t"] = lf_round(s.t, 2);
    // Six decimals of a degree are about 0.1 m of latitude, fine enough for positions on a stand.
    p["lat"] = lf_round(g.lat, 6);
    p["lon"] = lf_round(g.lon, 6);
    p["alt"] = s.ground ? 0.0 : lf_round(s.altFt, 0);  // the service reports 0 on the ground
    p["gs"] = lf_round(s.gsKt, 1);
    p["track"] = lf_round(lf_norm360(s.trackDeg), 1);
    p["vs"] = s.ground ? 0.0 : lf_round(s.vsFpm, 0);
    p["ground"] = s.ground;
    p["phase"] = s.phase;
    return p;
}

GenState lf_mix(const GenState& a, const GenState& b, double t)
{
    // Two states can share one time, as at a stop or at lift-off. The fraction is then 0 and the
    // values are those of a, which avoids a division by 0.
    double f = b.t > a.t ? (t - a.t) / (b.t - a.t) : 0;
    // What is not interpolated below comes from a, above all the ground flag: between the last
    // state in the air and the first on the ground the aircraft still counts as flying.
    GenState s = a;
    s.t = t;
    s.phase = b.phase;  // a state's phase is that of the way that leads to it
    s.pos = {a.pos.east + (b.pos.east - a.pos.east) * f, a.pos.north + (b.pos.north - a.pos.north) * f};
    s.altFt = a.altFt + (b.altFt - a.altFt) * f;
    s.gsKt = a.gsKt + (b.gsKt - a.gsKt) * f;
    s.vsFpm = a.vsFpm + (b.vsFpm - a.vsFpm) * f;
    // The track goes the short way round: halfway from 350 to 10 is 0, not 180.
    s.trackDeg = lf_norm360(a.trackDeg + gf_angleDiffDeg(a.trackDeg, b.trackDeg) * f);
    return s;
}

// Resamples the timeline every interval seconds (from its first state), always keeping the first
// state of each phase and of each change between ground and air, and the last state. Where the
// aircraft leaves or touches the ground, the two states around the change lie 0.01 s apart.
ordered_json lf_emit(const AirportLayout& layout, const Timeline& tl, double interval)
{
    ordered_json points = ordered_json::array();
    const auto& st = tl.states;
    if (st.empty())
        return points;
    double lastT = -1e300;
    auto lt_push = [&](const GenState& s) {
        // Comparing the rounded time keeps the written times strictly increasing. Of several
        // states that round to the same hundredth, only the first one pushed is written.
        const double t = lf_round(s.t, 2);  // as written
        if (t <= lastT + 1e-6)
            return;
        points.push_back(lf_point(layout, s));
        lastT = t;
    };
    double next = st.front().t;
    for (size_t i = 0; i < st.size(); ++i) {
        const GenState& s = st[i];
        if (i > 0) {
            const GenState& prev = st[i - 1];
            // Writes the grid times that fall between two states. With a grid of 5 s from 0 and
            // states at 8 and 17, the points at 10 and 15 are interpolated here. The interval must
            // be above 0, or this loop would not end.
            while (next < s.t - 1e-9) {
                if (next > lastT + 1e-6)
                    lt_push(lf_mix(prev, s, next));
                next += interval;
            }
            if (prev.ground != s.ground) {
                // The extra point takes the old ground flag and phase to within 0.01 s of the
                // change, so a reader that interpolates between points does not smear the change
                // over a whole interval. At lift-off both states share one time, so this is the
                // last ground state stamped 0.01 s earlier.
                GenState before = lf_mix(prev, s, s.t - 0.01);
                before.ground = prev.ground;
                before.phase = prev.phase;
                lt_push(before);
            }
        }
        bool change = i == 0 || i + 1 == st.size() || st[i - 1].phase != s.phase || st[i - 1].ground != s.ground;
        if (change)
            lt_push(s);
        // A state that falls on the grid is written here, since the loop above stops short of it.
        // If it was already written as a change, the push is ignored, but the grid still has to
        // move on.
        if (std::fabs(s.t - next) < 1e-9) {
            lt_push(s);
            next += interval;
        }
    }
    return points;
}

// ---- the scheduler ----

struct Flight {
    // Points into the fleet, which must outlive the flight.
    const FleetAircraft* aircraft = nullptr;
    std::string kind;
    std::string callsign, origin, destination;
    Timeline timeline;
};

// Plans and builds the traffic of one run. run() is meant to be called once per object: the random
// engine, the bookings of aircraft and stands and the used callsigns carry on from flight to
// flight and are not reset.
class Generator {
public:
    Generator(const AirportLayout& layout, const Fleet& fleet, const TrafficOptions& options)
        : m_layout(layout), m_fleet(fleet), m_options(options), m_rng(options.seed), m_graph(layout)
    {
    }

    ordered_json run();

private:
    // The engine's numbers are fixed by the C++ standard, but the distributions and std::shuffle
    // are not, so the same seed can give other traffic with another standard library.
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_rng); }
    // A whole number from 0 to n - 1; n must be at least 1, so callers check for empty lists
    // first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    const FleetAircraft& takeAircraft(const std::string& kind, double from);
    std::string newCallsign(const FleetAircraft& a);
    size_t takeStand(double from, double to);

    // An arrival planned by its touchdown, or (atStand) by the moment it reaches its stand.
    Flight arrival(const FleetAircraft& a, double moment, bool atStand);
    // A departure planned by its take-off, or (fromStand) by the moment it begins to push back.
    Flight departure(const FleetAircraft& a, double moment, bool fromStand);
    Flight overflight(const FleetAircraft& a, double closestT);
    Flight lightAircraft(const FleetAircraft& a, double midT);
    Flight helicopter(const FleetAircraft& a, double startT);
    // The fleet's parked aircraft on the parked-traffic stands, as the service lists them: the
    // stand as "ICAO_name", the report time as seconds before the request.
    ordered_json parkedTraffic();

    // Moves the clock only, so positions and speeds stay as built. Whatever is appended later
    // continues from the shifted time.
    void shift(Timeline& tl, double dt)
    {
        for (GenState& s : tl.states)
            s.t += dt;
    }

    // References, not copies: layout, fleet and options must outlive the generator.
    const AirportLayout& m_layout;
    const Fleet& m_fleet;
    const TrafficOptions& m_options;
    std::mt19937_64 m_rng;
    TaxiGraph m_graph;
    std::map<std::string, double> m_aircraftFree;  // hexid -> when its last flight ends
    std::set<std::string> m_callsigns;
    // For each stand index, the time windows already booked, in seconds of the scenario's clock.
    std::vector<std::vector<std::pair<double, double>>> m_standBusy;
};

const FleetAircraft& Generator::takeAircraft(const std::string& kind, double from)
{
    std::vector<const FleetAircraft*> pool;
    for (const FleetAircraft& a : m_fleet.aircraft)
        if (a.kind == kind)
            pool.push_back(&a);
    if (pool.empty())
        throw std::runtime_error(fmt::format("the fleet has no aircraft of the kind '{}'", kind));
    // Aircraft not yet flown first, in random order; then those free the longest.
    std::shuffle(pool.begin(), pool.end(), m_rng);
    // An aircraft that has not flown counts as free since minus infinity and so beats one that
    // has. The comparison is strict, so among equals the first in the shuffled order wins and the
    // choice stays random.
    const FleetAircraft* best = nullptr;
    double bestFree = std::numeric_limits<double>::infinity();
    for (const FleetAircraft* a : pool) {
        auto it = m_aircraftFree.find(a->hexid);
        double free = it == m_aircraftFree.end() ? -std::numeric_limits<double>::infinity() : it->second;
        if (free < bestFree) {
            bestFree = free;
            best = a;
        }
    }
    // There must be 300 s between the end of one flight and the beginning of the next. An aircraft
    // free at 1000 can be taken for a flight that begins at 1300 or later. As the best candidate
    // is the one free the longest, no other could serve if it fails.
    if (bestFree > from - 300)
        throw std::runtime_error(fmt::format(
            "the fleet has too few aircraft of the kind '{}' for the flights asked for; ask for fewer or a longer duration",
            kind));
    return *best;
}

std::string Generator::newCallsign(const FleetAircraft& a)
{
    // A callsign fixed in the fleet is used for every flight of that aircraft and is not entered
    // among the used ones, so only made-up callsigns are kept apart from each other.
    if (!a.callsign.empty())
        return a.callsign;
    const std::string airline = a.airline.empty() ? std::string("ZZZ") : a.airline;
    for (;;) {
        std::string cs = fmt::format("{}{}", airline, 1 + pick(989));
        if (pick(4) == 0)
            cs += static_cast<char>('A' + pick(26));
        // A callsign already given out is thrown away and drawn again, which uses up further
        // random numbers.
        if (m_callsigns.insert(cs).second)
            return cs;
    }
}

size_t Generator::takeStand(double from, double to)
{
    const size_t n = m_layout.stands.size();
    if (n == 0)
        throw std::runtime_error(fmt::format("{} has no stands for arrivals and departures", m_layout.icao));
    m_standBusy.resize(n);
    std::vector<size_t> order;
    for (size_t i = 0; i < n; ++i)
        if (m_layout.stands[i].name != m_layout.userStand)
            order.push_back(i);
    // Shuffled among all stands, so that the random draws of the flights do not depend on how
    // the stands are shared out; then the flights' own.
    std::shuffle(order.begin(), order.end(), m_rng);
    std::erase_if(order, [&](size_t i) { return gf_demoStandUse(m_layout, i) != DemoStandUse::flights; });
    if (order.empty())
        throw std::runtime_error(fmt::format("{} has no stand for arrivals and departures", m_layout.icao));
    size_t best = order.front();
    double bestEnd = std::numeric_limits<double>::infinity();
    for (size_t i : order) {
        // Windows that only touch do not clash: after a booking from 100 to 200 the stand is free
        // from 200 on.
        bool free = std::none_of(m_standBusy[i].begin(), m_standBusy[i].end(),
                                 [&](const auto& b) { return b.first < to && from < b.second; });
        if (free) {
            best = i;
            bestEnd = -1;
            break;
        }
        // Nothing free so far: remember the stand whose last booking ends soonest. If the search
        // finds no free stand at all, that one is booked in spite of the overlap and the flight is
        // still made.
        double end = 0;
        for (const auto& b : m_standBusy[i])
            end = std::max(end, b.second);
        if (end < bestEnd) {
            bestEnd = end;
            best = i;
        }
    }
    m_standBusy[best].push_back({from, to});
    return best;
}

Flight Generator::arrival(const FleetAircraft& a, double moment, bool atStand)
{
    // Planned by its stand: built with a touchdown 5 minutes before the moment (which keeps the
    // stand from well before it), then shifted so that it reaches the stand at the moment.
    const double touchdownT = atStand ? moment - 300 : moment;
    Flight f;
    f.aircraft = &a;
    f.kind = "arrival";
    const TypeFigures fig = lf_typeFigures(a);
    const std::string rwy = m_options.arrivalRunway.empty() ? m_layout.arrivalRunways.front() : m_options.arrivalRunway;
    const auto end = m_layout.runwayEnd(rwy);
    const LocalPoint thr = m_layout.toLocal(end.from->threshold);
    const LocalPoint opp = m_layout.toLocal(end.to->threshold);
    const double hdg = gf_localBearingDeg(thr, opp);
    const double elev = m_layout.elevationFt;
    const double aim = 300;  // metres past the threshold where the 3 degree path meets the runway
    const double vapp = fig.approachKt + uniform(-3, 3);
    // Ground speed along the approach, linear between the knots: at 8 nm, halfway between 160 kt
    // at 6 nm and 180 kt at 10 nm, it is 170 kt.
    auto lt_speed = [&](double nmToThreshold) {
        struct K {
            double nm, kt;
        };
        const K knots[] = {{0, vapp}, {4, vapp}, {6, 160}, {10, 180}, {18, 220}, {1000, 220}};
        for (size_t i = 1; i < std::size(knots); ++i)
            if (nmToThreshold <= knots[i].nm) {
                double f = (nmToThreshold - knots[i - 1].nm) / (knots[i].nm - knots[i - 1].nm);
                return knots[i - 1].kt + (knots[i].kt - knots[i - 1].kt) * f;
            }
        return 220.0;
    };

    // Approach: straight in on the extended centre line, on the 3 degree path.
    double x = m_options.approachStartNm * lc_nmToM + uniform(0, 2000) + aim;  // metres before the aim point
    GenState s;
    s.t = 0;
    s.phase = "approach";
    s.trackDeg = hdg;
    const double dt = 0.5;
    for (;;) {
        double toThr = (x - aim) / lc_nmToM;
        // Position and altitude both come from x, so the aircraft stays exactly on the path. Over
        // the threshold x is 300 m, which puts it about 52 ft above the field.
        s.pos = lf_move(thr, hdg, aim - x);
        s.altFt = elev + x * lc_glideTan * lc_mToFt;
        s.gsKt = lt_speed(std::max(0.0, toThr));
        // The sink rate that keeps to the path at this speed: about 743 ft/min at 140 kt.
        s.vsFpm = -s.gsKt * lc_ktToMs * lc_glideTan * lc_mToFt * 60;
        f.timeline.add(s);
        if (s.altFt - elev <= 30)
            break;
        x -= s.gsKt * lc_ktToMs * dt;
        s.t += dt;
    }
    // Flare: the sink rate eases from the path's to about 150 ft/min over the last 30 ft.
    s.phase = "landing";
    const double vs0 = s.vsFpm, vs1 = -150;
    // The time in which the mean of both sink rates uses up the height left: from 743 to 150
    // ft/min over 30 ft it is about 4 s.
    const double flareS = (s.altFt - elev) * 60 * 2 / -(vs0 + vs1);
    for (double ft = 0; s.altFt > elev;) {
        ft += 0.25;
        s.t += 0.25;
        s.vsFpm = vs0 + (vs1 - vs0) * std::min(1.0, ft / flareS);
        s.gsKt -= 0.25 * 1.0;
        // The clamp ends the loop exactly at field elevation. If the height is not used up within
        // flareS, the aircraft keeps sinking at 150 ft/min until it is.
        s.altFt = std::max(elev, s.altFt + s.vsFpm / 60 * 0.25);
        s.pos = lf_move(s.pos, hdg, s.gsKt * lc_ktToMs * 0.25);
        f.timeline.add(s);
    }
    // Touchdown and roll-out.
    s.ground = true;
    s.vsFpm = 0;
    s.altFt = elev;
    const double brake = uniform(1.5, 2.1);  // m/s^2
    while (s.gsKt > 22) {
        s.t += 0.5;
        s.gsKt = std::max(22.0, s.gsKt - brake / lc_ktToMs * 0.5);
        s.pos = lf_move(s.pos, hdg, s.gsKt * lc_ktToMs * 0.5);
        f.timeline.add(s);
    }
    // The touchdown falls on touchdownT.
    double tdAt = 0;
    // The approach's length and speed are partly random, so the touchdown is looked up as the
    // first state on the ground. The taxi is appended after the shift and continues on the planned
    // clock.
    for (const GenState& p : f.timeline.states)
        if (p.ground) {
            tdAt = p.t;
            break;
        }
    shift(f.timeline, touchdownT - tdAt);
    // Runway exit (angled toward the parallel taxiway), taxi and the stand, which is kept for
    // the longest taxi and stay there.
    const LocalPoint exitStart = f.timeline.last().pos;
    // The taxi route is asked for from a point 250 m further on, so that the aircraft leaves the
    // runway going forward rather than turning sharply where the roll-out ended.
    const LocalPoint ahead = lf_move(exitStart, hdg, 250);
    // For a touchdown at 1000 the stand is booked from 1030 to 1900. The booking is made before
    // the taxi time is known and is not adjusted afterwards.
    const size_t standIndex = takeStand(touchdownT + 30, touchdownT + 900);
    const LayoutStand& stand = m_layout.stands[standIndex];
    const LocalPoint standPos = m_layout.toLocal(stand.position);
    std::vector<LocalPoint> route = m_graph.route(ahead, standPos);
    if (route.empty())
        throw std::runtime_error(fmt::format("no taxi route from runway {} to stand {}", rwy, stand.name));
    std::vector<LocalPoint> corners{exitStart};
    corners.insert(corners.end(), route.begin(), route.end());
    corners.push_back(standPos);
    lf_drive(f.timeline, lf_roundCorners(corners, 45), f.timeline.last().gsKt, 0, 18, 0.5, 0.8, "taxi");
    // Drawn even when a fixed hold is given, so that setting the option does not shift the random
    // numbers of what follows.
    const double stay = uniform(120, 240);
    f.timeline.hold(m_options.parkedHoldS ? *m_options.parkedHoldS : stay, "parked");
    // The drive leaves the track in the direction of its last leg; on the stand the aircraft takes
    // the stand's own heading.
    for (GenState& p : f.timeline.states)
        if (p.phase == "parked")
            p.trackDeg = stand.headingDeg;
    if (atStand) {
        // hold() has just added parked states, so one is found. The first of them is the moment at
        // which the aircraft stops on the stand.
        const auto in = std::find_if(f.timeline.states.begin(), f.timeline.states.end(),
                                     [](const GenState& p) { return p.phase == "parked"; });
        shift(f.timeline, moment - in->t);
    }
    const std::string iata = m_options.airportIata;
    f.origin = a.airports.empty() ? std::string() : a.airports[static_cast<size_t>(pick(static_cast<int>(a.airports.size())))];
    f.destination = iata;
    return f;
}

Flight Generator::departure(const FleetAircraft& a, double moment, bool fromStand)
{
    // Planned by its pushback: built with a take-off about 12 minutes after the moment (which keeps
    // the stand from well before it to well after), then shifted so that it pushes back at the moment.
    const double takeOffT = fromStand ? moment + 700 : moment;
    Flight f;
    f.aircraft = &a;
    f.kind = "departure";
    const TypeFigures fig = lf_typeFigures(a);
    const std::string rwy =
        m_options.departureRunway.empty() ? m_layout.departureRunways.front() : m_options.departureRunway;
    const auto end = m_layout.runwayEnd(rwy);
    const LocalPoint thr = m_layout.toLocal(end.from->threshold);
    const LocalPoint opp = m_layout.toLocal(end.to->threshold);
    const double hdg = gf_localBearingDeg(thr, opp);
    const double elev = m_layout.elevationFt;

    // The stand is kept for a window that holds the longest stay and taxi.
    const size_t standIndex = takeStand(takeOffT - 1300, takeOffT - 120);
    const LayoutStand& stand = m_layout.stands[standIndex];
    const LocalPoint standPos = m_layout.toLocal(stand.position);

    GenState s;
    s.t = 0;
    s.pos = standPos;
    s.altFt = elev;
    s.ground = true;
    s.trackDeg = stand.headingDeg;
    s.phase = "parked";
    f.timeline.add(s);
    f.timeline.hold(uniform(60, 150), "parked");
    // Pushback onto the taxi line behind the stand.
    const LocalPoint pushedTo = m_graph.nearestPoint(standPos);
    lf_drive(f.timeline, lf_line(standPos, pushedTo, 5), 0, 0, 3, 0.3, 0.3, "pushback");
    f.timeline.hold(uniform(20, 45), "pushback");
    // Taxi to the holding point of the runway, wait, line up.
    const LocalPoint holding = m_graph.nearestPoint(thr);
    std::vector<LocalPoint> route = m_graph.route(pushedTo, holding);
    if (route.empty())
        throw std::runtime_error(fmt::format("no taxi route from stand {} to runway {}", stand.name, rwy));
    lf_drive(f.timeline, lf_roundCorners(route, 45), 0, 0, 18, 0.5, 0.8, "taxi");
    f.timeline.hold(uniform(15, 60), "hold");
    const LocalPoint lineUp = lf_move(thr, hdg, 60);
    lf_drive(f.timeline, lf_roundCorners({holding, thr, lineUp}, 40), 0, 0, 10, 0.5, 0.8, "takeoff");
    f.timeline.hold(uniform(5, 20), "takeoff");
    // Take-off roll and rotation.
    s = f.timeline.last();
    // The line-up can end slightly off the runway's direction; from here on the aircraft follows
    // the centre line exactly.
    s.trackDeg = hdg;
    const double accel = uniform(1.8, 2.3);  // m/s^2
    const double vr = fig.rotateKt + uniform(-3, 3);
    // The aircraft stays on the ground until 6 kt above its rotation speed, which stands for the
    // time it takes to raise the nose.
    while (s.gsKt < vr + 6) {
        s.t += 0.25;
        s.gsKt += accel / lc_ktToMs * 0.25;
        s.pos = lf_move(s.pos, hdg, s.gsKt * lc_ktToMs * 0.25);
        f.timeline.add(s);
    }
    const double liftOffT = s.t;
    // Climb-out: runway heading to 1500 ft above the field, then the departure track.
    s.ground = false;
    s.phase = "climb";
    s.vsFpm = 300;
    f.timeline.add(s);
    const double climb = fig.climbFpm;
    const double depTrack = lf_norm360(hdg + uniform(-70, 70));
    const LocalPoint turnAt = lf_move(s.pos, hdg, 5 * lc_nmToM);
    // Reaches 10 nm beyond the area's radius, measured from the turn. As the turn is at most 70
    // degrees, the path leaves the area before this point and the cut below finds its state.
    const LocalPoint far = lf_move(turnAt, depTrack, (m_options.departureEndNm + 10) * lc_nmToM);
    std::vector<AirTarget> out{{turnAt, elev + 6000, vr + 25}, {far, 14000, 250}};
    lf_flyRoute(f.timeline, out, 2.0, climb, 1000, 1.2, "climb");
    // Cut where the flight leaves the area.
    auto& st = f.timeline.states;
    const LocalPoint origin{0, 0};
    auto cut = std::find_if(st.begin(), st.end(), [&](const GenState& p) {
        return !p.ground && gf_localDistance(origin, p.pos) > m_options.departureEndNm * lc_nmToM;
    });
    if (cut != st.end())
        st.erase(cut + 1, st.end());
    // The cut keeps the first state outside the area, so the flight is seen crossing the edge.
    // Erasing at the end does not move the lift-off, which is then put on the planned time.
    shift(f.timeline, takeOffT - liftOffT);
    if (fromStand) {
        const auto push = std::find_if(st.begin(), st.end(), [](const GenState& p) { return p.phase == "pushback"; });
        // lf_drive does not add its starting point, so the first state marked pushback is already
        // one leg along. The state before it, the end of the parked stay, is when the aircraft
        // begins to move. The flight starts with parked states, so there is one.
        shift(f.timeline, moment - std::prev(push)->t);
    }
    f.origin = m_options.airportIata;
    f.destination = a.airports.empty() ? std::string() : a.airports[static_cast<size_t>(pick(static_cast<int>(a.airports.size())))];
    return f;
}

Flight Generator::overflight(const FleetAircraft& a, double closestT)
{
    Flight f;
    f.aircraft = &a;
    f.kind = "overflight";
    const double track = uniform(0, 360);
    const double offset = uniform(-15, 15) * lc_nmToM;
    // The offset is at right angles to the track, so this is the point of the path nearest to the
    // airport's reference; a negative offset puts it on the other side.
    const LocalPoint closest = lf_move({0, 0}, track + 90, offset);
    const double half = m_options.overflightHalfNm * lc_nmToM;
    const double gs = uniform(430, 490);
    const double alt = 1000 * (30 + pick(9));
    GenState s;
    s.phase = "cruise";
    s.altFt = alt;
    s.gsKt = gs;
    s.trackDeg = track;
    const double duration = 2 * half / (gs * lc_ktToMs);
    // A state every 4 s, with the last step cut to land exactly on the duration, which ends the
    // loop. A half length of 80 nm at 480 kt takes 1200 s, and the aircraft is at its closest
    // point after 600.
    for (double t = 0;; t = std::min(duration, t + 4)) {
        s.t = t;
        s.pos = lf_move(closest, track, -half + gs * lc_ktToMs * t);
        f.timeline.add(s);
        if (t >= duration)
            break;
    }
    shift(f.timeline, closestT - duration / 2);
    f.origin = a.airports.size() > 0 ? a.airports[0] : std::string();
    f.destination = a.airports.size() > 1 ? a.airports[1] : std::string();
    return f;
}

Flight Generator::lightAircraft(const FleetAircraft& a, double midT)
{
    Flight f;
    f.aircraft = &a;
    f.kind = "light";
    // A VFR transit outside the airport's control zone: in from 18 nm, past the airport at 7 to
    // 11 nm, out again, with two turns.
    const double inBearing = uniform(0, 360);
    // Passes the airport on one side or the other; the bearings of the two turns and of the exit
    // follow the same sign.
    const double side = pick(2) ? 1 : -1;
    const double pass = uniform(7, 11) * lc_nmToM;
    const LocalPoint start = lf_move({0, 0}, inBearing, 18 * lc_nmToM);
    const LocalPoint w1 = lf_move({0, 0}, inBearing + side * 60, pass);
    const LocalPoint w2 = lf_move({0, 0}, inBearing + side * 120, pass);
    const LocalPoint end = lf_move({0, 0}, inBearing + side * 180, 18 * lc_nmToM);
    const double alt = 100 * (20 + pick(6));
    const double speed = uniform(95, 110);
    GenState s;
    s.pos = start;
    s.altFt = alt;
    s.gsKt = speed;
    s.trackDeg = gf_localBearingDeg(start, w1);
    s.phase = "cruise";
    f.timeline.add(s);
    lf_flyRoute(f.timeline, {{w1, alt, speed}, {w2, alt, speed}, {end, alt, speed}}, 3.0, 500, 500, 0.5, "cruise");
    // The clock began at 0, so half of the last time is the middle of the flight, and that falls
    // on midT.
    shift(f.timeline, midT - f.timeline.last().t / 2);
    return f;
}

Flight Generator::helicopter(const FleetAircraft& a, double startT)
{
    Flight f;
    f.aircraft = &a;
    f.kind = "helicopter";
    std::vector<LocalPoint> points;
    if (!m_layout.helicopterRoutes.empty()) {
        // A route needs at least two points, since the first track is taken from points 0 and 1.
        // Half of the flights go along it in the opposite direction.
        const Route& r = m_layout.helicopterRoutes[static_cast<size_t>(pick(static_cast<int>(m_layout.helicopterRoutes.size())))];
        for (const GeoPoint& g : r.points)
            points.push_back(m_layout.toLocal(g));
        if (pick(2))
            std::reverse(points.begin(), points.end());
    } else {
        double b = uniform(0, 360);
        points = {lf_move({0, 0}, b, 15 * lc_nmToM), lf_move({0, 0}, b + 100, 4 * lc_nmToM), lf_move({0, 0}, b + 180, 15 * lc_nmToM)};
    }
    const double alt = 100 * (10 + pick(6));
    const double speed = uniform(100, 120);
    GenState s;
    s.pos = points.front();
    s.altFt = alt;
    s.gsKt = speed;
    s.trackDeg = gf_localBearingDeg(points[0], points[1]);
    s.phase = "cruise";
    f.timeline.add(s);
    std::vector<AirTarget> route;
    for (size_t i = 1; i < points.size(); ++i)
        route.push_back({points[i], alt, speed});
    lf_flyRoute(f.timeline, route, 4.0, 500, 500, 0.5, "cruise");
    // Unlike the overflight and the light aircraft, the planned moment is the start of the flight
    // and not its middle.
    shift(f.timeline, startT);
    return f;
}

ordered_json Generator::parkedTraffic()
{
    ordered_json list = ordered_json::array();
    std::vector<size_t> stands;
    for (size_t i = 0; i < m_layout.stands.size(); ++i)
        if (gf_demoStandUse(m_layout, i) == DemoStandUse::parkedTraffic)
            stands.push_back(i);
    std::shuffle(stands.begin(), stands.end(), m_rng);
    size_t next = 0;
    for (const FleetAircraft& a : m_fleet.aircraft) {
        if (a.kind != "parked")
            continue;
        // A negative limit means as many as there are stands. Once the stands run out, the fleet's
        // remaining parked aircraft are left out without an error.
        if ((m_options.parked >= 0 && static_cast<int>(list.size()) >= m_options.parked) || next == stands.size())
            break;
        const LayoutStand& stand = m_layout.stands[stands[next++]];
        ordered_json j;
        j["hexid"] = a.hexid;
        j["lat"] = stand.position.lat;
        j["lon"] = stand.position.lon;
        j["stand"] = fmt::format("{}_{}", m_layout.icao, stand.name);
        j["type"] = a.type;
        j["registration"] = a.registration;
        j["callsign"] = newCallsign(a);
        j["ago"] = std::round(uniform(600, 4 * 3600));
        j["expect"] = ordered_json::parse(a.expect.is_null() ? std::string("{}") : a.expect.dump());
        // The fleet holds a plain json value and the output an ordered one, so it is carried over
        // as text; a missing value becomes an empty object.
        list.push_back(std::move(j));
    }
    return list;
}

ordered_json Generator::run()
{
    const double d = m_options.durationS;
    // Written as a negation so that a duration that is not a number is refused too.
    if (!(d >= 60))
        throw std::runtime_error("the duration must be at least 60 s");
    if (!(m_options.pointIntervalS > 0))
        throw std::runtime_error("the point interval must be above 0 s");
    auto lt_count = [&](int asked, double perSecond, int least) {
        // A count of 0 or more is taken as asked, so 0 switches a kind off; a negative one is
        // worked out from the duration. 1800 s give 12 arrivals, 12 departures and 3 light
        // aircraft.
        return asked >= 0 ? asked : std::max(least, static_cast<int>(std::round(d * perSecond)));
    };
    const int nArr = lt_count(m_options.arrivals, 1.0 / 150, 1);
    const int nDep = lt_count(m_options.departures, 1.0 / 150, 1);
    const int nOver = lt_count(m_options.overflights, 1.0 / 240, 1);
    const int nLight = lt_count(m_options.light, 1.0 / 600, 1);
    const int nHeli = lt_count(m_options.helicopters, 1.0 / 1200, 1);

    struct Planned {
        double moment;
        std::string kind;
        bool onGround;  // an arrival planned by its stand, a departure by its pushback
    };
    std::vector<Planned> plan;
    // One moment in each of n equal slots, near its middle. Three arrivals between 30 and 600 have
    // slots of 190 s, so the first lies at 125, give or take 38. Neighbours are thus at least 0.6
    // of a slot apart.
    auto lt_spread = [&](int n, double from, double to, const char* kind, bool onGround = false) {
        for (int i = 0; i < n; ++i) {
            double slot = (to - from) / n;
            plan.push_back({from + slot * (i + 0.5) + uniform(-0.2, 0.2) * slot, kind, onGround});
        }
    };
    // These are part of the totals, not extra flights, so asking for more than there are makes all
    // of them start this way.
    const int nArrIn = std::clamp(m_options.arrivalsTaxiingIn, 0, nArr);
    const int nDepOut = std::clamp(m_options.departuresAtStand, 0, nDep);
    lt_spread(nArr - nArrIn, 30, d, "arrival");
    lt_spread(nDep - nDepOut, 60, d + 60, "departure");
    lt_spread(nOver, 0, d, "overflight");
    lt_spread(nLight, 0, d, "light");
    lt_spread(nHeli, 0, d, "helicopter");
    lt_spread(nArrIn, 30, std::min(d, 150.0), "arrival", true);
    lt_spread(nDepOut, 30, std::min(d, 150.0), "departure", true);
    // Aircraft and stands are handed out in order of time, which the search for the aircraft free
    // the longest depends on. The stable sort keeps flights with equal moments in the order
    // planned above, so the draws stay repeatable.
    std::stable_sort(plan.begin(), plan.end(), [](const Planned& x, const Planned& y) { return x.moment < y.moment; });

    std::vector<Flight> flights;
    for (const auto& [moment, kind, onGround] : plan) {
        const std::string pool = kind == "arrival" || kind == "departure" ? std::string("airliner") : kind;
        // The aircraft's flight begins well before the planned moment for arrivals and departures.
        const double begins = kind == "arrival"     ? moment - (onGround ? 1200 : 900)
                              : kind == "departure" ? moment - (onGround ? 200 : 1200)
                                                    : moment - 600;
        const FleetAircraft& a = takeAircraft(pool, begins);
        Flight f = kind == "arrival"      ? arrival(a, moment, onGround)
                   : kind == "departure"  ? departure(a, moment, onGround)
                   : kind == "overflight" ? overflight(a, moment)
                   : kind == "light"      ? lightAircraft(a, moment)
                                          : helicopter(a, moment);
        f.callsign = newCallsign(a);
        // Must be set before the next aircraft is taken, or the same one could be given two
        // flights at once. It uses the real end of the flight, not the estimate.
        m_aircraftFree[a.hexid] = f.timeline.last().t;
        flights.push_back(std::move(f));
    }

    ordered_json out;
    ordered_json gen;
    gen["airport"] = m_layout.icao;
    gen["seed"] = m_options.seed;
    gen["durationS"] = d;
    gen["elevation"] = m_layout.elevationFt;
    gen["pointIntervalS"] = m_options.pointIntervalS;
    out["generator"] = gen;
    if (m_options.epoch)
        out["epoch"] = *m_options.epoch;
    out["rrl"] = 2000;
    out["wrrl"] = 2000;
    ordered_json list = ordered_json::array();
    for (const Flight& f : flights) {
        const FleetAircraft& a = *f.aircraft;
        ordered_json j;
        j["hexid"] = a.hexid;
        j["callsign"] = f.callsign;
        j["registration"] = a.registration;
        j["type"] = a.type;
        j["origin"] = f.origin;
        j["destination"] = f.destination;
        j["category"] = lf_typeFigures(a).adsbCategory;
        j["kind"] = f.kind;
        j["expect"] = ordered_json::parse(a.expect.is_null() ? std::string("{}") : a.expect.dump());
        j["points"] = lf_emit(m_layout, f.timeline, m_options.pointIntervalS);
        list.push_back(std::move(j));
    }
    out["flights"] = std::move(list);
    // Comes after the flights have made their draws, so the number of parked aircraft does not
    // change the flights. Their made-up callsigns also avoid those of the flights.
    out["parked"] = parkedTraffic();
    ordered_json station;
    station["icao"] = m_layout.icao;
    station["lat"] = m_layout.reference.lat;
    station["lon"] = m_layout.reference.lon;
    station["qnh"] = 1013;
    // The weather is fixed; its Q1013 repeats the pressure in the line above, so the two have to
    // be changed together.
    station["metar"] = fmt::format("{} 011200Z 25008KT 9999 FEW035 17/09 Q1013", m_layout.icao);
    out["stations"] = ordered_json::array({station});
    return out;
}

}  // namespace

Fleet gf_parseFleet(const std::string& jsonText)
{
    json j = json::parse(jsonText);
    if (!j.is_object())
        throw std::runtime_error("the fleet must be a JSON object");
    Fleet f;
    // A missing list counts as empty. A fleet without aircraft is accepted here and fails only
    // when a flight needs one.
    for (const json& l : j.value("liveries", json::array())) {
        FleetLivery v;
        v.folder = lf_text(l, "folder");
        v.maker = lf_text(l, "maker");
        v.type = lf_text(l, "type");
        v.title = lf_text(l, "title");
        v.airline = lf_text(l, "airline");
        v.registration = lf_text(l, "registration");
        // The default passed in is the member's own initial value, so a livery without the key
        // keeps it.
        v.staticCgHeight = l.value("staticCgHeight", v.staticCgHeight);
        v.staticPitch = l.value("staticPitch", v.staticPitch);
        if (v.folder.empty() || v.title.empty() || v.type.empty())
            throw std::runtime_error(fmt::format("a livery needs folder, title and type: {}", l.dump()));
        f.liveries.push_back(std::move(v));
    }
    std::set<std::string> hexids;
    for (const json& a : j.value("aircraft", json::array())) {
        FleetAircraft v;
        v.kind = lf_text(a, "kind");
        v.hexid = lf_text(a, "hexid");
        v.registration = lf_text(a, "registration");
        v.type = lf_text(a, "type");
        v.airline = lf_text(a, "airline");
        v.callsign = lf_text(a, "callsign");
        for (const json& p : a.value("airports", json::array()))
            v.airports.push_back(p.get<std::string>());
        v.expect = a.value("expect", json());
        // run() looks aircraft up by these names, with arrivals and departures both drawing on the
        // airliners, so a new kind has to be added there as well.
        static const std::set<std::string> lc_kinds{"airliner", "overflight", "light", "helicopter", "parked"};
        if (!lc_kinds.count(v.kind))
            throw std::runtime_error(
                fmt::format("aircraft {}: kind must be airliner, overflight, light, helicopter or parked", a.dump()));
        if (v.hexid.size() != 6 || v.hexid.find_first_not_of("0123456789abcdef") != std::string::npos)
            throw std::runtime_error(fmt::format("aircraft {}: hexid must be 6 lower-case hexadecimal digits", v.registration));
        // The hexid is the key under which an aircraft's free time is kept; two aircraft sharing
        // one would block each other.
        if (!hexids.insert(v.hexid).second)
            throw std::runtime_error(fmt::format("hexid {} appears twice", v.hexid));
        if (v.type.empty() || (v.registration.empty() && v.callsign.empty()))
            throw std::runtime_error(fmt::format("aircraft {}: type and a registration or callsign are needed", v.hexid));
        f.aircraft.push_back(std::move(v));
    }
    return f;
}

Fleet gf_readFleet(const std::filesystem::path& file)
{
    return gf_parseFile(file, [&](const std::string& text) { return gf_parseFleet(text); });
}

DemoStandUse gf_demoStandUse(const AirportLayout& layout, size_t index)
{
    // Throws std::out_of_range for an index past the last stand. The user's stand is tested first
    // and takes its use from its name, whatever its index.
    if (layout.stands.at(index).name == layout.userStand)
        return DemoStandUse::user;
    // The use follows from the index alone: 0, 2, 4 and so on serve flights, 1, 5, 9 schedules and
    // 3, 7, 11 parked traffic. Adding or reordering stands in the layout therefore changes what
    // the later ones are for.
    if (index % 2 == 0)
        return DemoStandUse::flights;
    return index % 4 == 1 ? DemoStandUse::schedules : DemoStandUse::parkedTraffic;
}

ordered_json gf_generateTraffic(const AirportLayout& layout, const Fleet& fleet, const TrafficOptions& options)
{
    // A copy, so the airport's code can be filled in from the layout without touching the caller's
    // options. The generator keeps a reference to it, so it has to live until run() returns.
    TrafficOptions o = options;
    if (o.airportIata.empty())
        o.airportIata = layout.iata;
    Generator g(layout, fleet, o);
    return g.run();
}
