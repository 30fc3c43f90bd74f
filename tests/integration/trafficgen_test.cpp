// The traffic generator: realistic, deterministic flights on the airport's real runway geometry,
// in the stand-in server's scenario format.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "core/geodesy.h"
#include "tools/lib/e2e/taxigraph.h"
#include "tools/lib/e2e/trafficgen.h"
#include "tools/lib/rtserver/rtscenario.h"

namespace {

// The tests generate a scenario from the real airport layout and the demo fleet and check the
// resulting JSON point by point against flight geometry: centre lines, glide path, speeds, phases
// and stands. Most of them read one shared scenario that is generated at its first use and not
// changed afterwards; those that need another seed, length or option generate their own. Two
// helpers project a point onto the line between two runway thresholds and give its distance across
// and along that line in metres. The last test leaves the generator and checks the routing over a
// small hand-made net of taxiways.
const std::string SOURCE = QLBY_SOURCE_DIR;

struct Demo {
    AirportLayout layout = gf_readAirportLayout(SOURCE + "/data/runways.json", "EGLL");
    Fleet fleet = gf_readFleet(SOURCE + "/data/demo-fleet.json");
};

// Read at the first call and kept until the program ends. If a file cannot be read, the exception
// comes up inside the test that asked for it, and the next call tries again, as the static is then
// not yet initialised.
const Demo& lf_demo()
{
    static const Demo demo;
    return demo;
}

// Sets the seed and the length and leaves the rest at the generator's defaults, which the runways
// and counts expected below depend on. Twenty minutes become 1200 s.
nlohmann::ordered_json lf_generate(std::uint64_t seed, double minutes = 20)
{
    TrafficOptions o;
    o.seed = seed;
    o.durationS = minutes * 60;
    return gf_generateTraffic(lf_demo().layout, lf_demo().fleet, o);
}

// Seed 7, generated once and handed out as const, so no test can alter what the next one reads.
const nlohmann::ordered_json& lf_default()
{
    static const nlohmann::ordered_json j = lf_generate(7);
    return j;
}

// The point must have both "lat" and "lon": operator[] on a const JSON object does not check for a
// missing key. The result is in nautical miles; callers that compare metres multiply by 1852.
double lf_nm(const nlohmann::ordered_json& p, const GeoPoint& g)
{
    return gf_distanceNm({p["lat"].get<double>(), p["lon"].get<double>()}, {g.lat, g.lon});
}

// Cross-track distance in metres of a point from the line through a runway.
double lf_crossTrackM(const AirportLayout& l, const nlohmann::ordered_json& p, const RunwayEnd& a, const RunwayEnd& b)
{
    // The cross product of the runway vector and the vector from threshold a to the point, divided
    // by the runway's length, is the distance from the line. With a runway of (1000, 0) and a
    // point at (400, 25) it is 25000 / 1000 = 25 m. The side is dropped by fabs, and the two
    // thresholds must differ or the length is zero.
    LocalPoint q = l.toLocal({p["lat"].get<double>(), p["lon"].get<double>()});
    LocalPoint ta = l.toLocal(a.threshold), tb = l.toLocal(b.threshold);
    double dx = tb.east - ta.east, dy = tb.north - ta.north, len = std::hypot(dx, dy);
    return std::fabs(((q.east - ta.east) * dy - (q.north - ta.north) * dx) / len);
}

// Metres along the runway from threshold a toward b.
double lf_alongM(const AirportLayout& l, const nlohmann::ordered_json& p, const RunwayEnd& a, const RunwayEnd& b)
{
    // The dot product instead of the cross product. It keeps its sign: an aircraft 2 km short of
    // threshold a gives -2000, which the glide path check relies on.
    LocalPoint q = l.toLocal({p["lat"].get<double>(), p["lon"].get<double>()});
    LocalPoint ta = l.toLocal(a.threshold), tb = l.toLocal(b.threshold);
    double dx = tb.east - ta.east, dy = tb.north - ta.north, len = std::hypot(dx, dy);
    return ((q.east - ta.east) * dx + (q.north - ta.north) * dy) / len;
}

}  // namespace

TEST(TrafficGenerator, SameSeedSameScenarioAndTheServerReadsIt)
{
    const auto& a = lf_default();
    // Compares the shared scenario with a fresh one as text. An ordered JSON object keeps its keys
    // in the order of insertion, so a changed field order would show up here too.
    EXPECT_EQ(a.dump(), lf_generate(7).dump());
    EXPECT_NE(a.dump(), lf_generate(8).dump());

    RtScenario s = gf_parseRtScenario(a.dump());
    ASSERT_EQ(s.flights.size(), a["flights"].size());
    std::map<std::string, int> kinds;
    for (const auto& f : a["flights"])
        ++kinds[f["kind"].get<std::string>()];
    // 20 minutes: arrivals and departures every 150 s (one of each under way at the start),
    // overflights, light aircraft, a helicopter.
    EXPECT_EQ(kinds["arrival"], 8);
    EXPECT_EQ(kinds["departure"], 8);
    EXPECT_EQ(kinds["overflight"], 5);
    EXPECT_EQ(kinds["light"], 2);
    EXPECT_EQ(kinds["helicopter"], 1);
    // The server turns every point into the service's array.
    RtFlightPoint p;
    double rate = 0;
    // The moment asked for is exactly that of the fourth point, so the flight is certain to be
    // under way then.
    ASSERT_TRUE(gf_rtFlightAt(s.flights[0], s.flights[0].points[3].t, p, rate));
    EXPECT_EQ(gf_rtAircraftArray(s.flights[0], p, rate, 0).size(), 48u);
}

TEST(TrafficGenerator, ArrivalsFlyTheCentreLineDownThreeDegreesLandAndTaxiToAStand)
{
    const Demo& d = lf_demo();
    // The runway must be the one the generator uses for arrivals by default, as lf_generate sets
    // none. Distances along it count from the threshold of 27L.
    const auto rwy = d.layout.runwayEnd("27L");
    for (const auto& f : lf_default()["flights"]) {
        if (f["kind"] != "arrival")
            continue;
        SCOPED_TRACE(f["callsign"].get<std::string>());
        const auto& pts = f["points"];
        EXPECT_NEAR(lf_nm(pts.front(), rwy.from->threshold), 26, 1.5);
        EXPECT_EQ(f["destination"], "LHR");
        size_t touchdown = 0;
        // Finds the first report on the ground and checks those in the air on the way there. The
        // index stays 0 both if the flight does not land and if it starts on the ground; the
        // assertion after the loop catches either.
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto& p = pts[i];
            if (p["ground"].get<bool>()) {
                touchdown = i;
                break;
            }
            ASSERT_LT(lf_crossTrackM(d.layout, p, *rwy.from, *rwy.to), 30);
            // The path aims at a point 300 m beyond the threshold. Over the threshold itself 300 m
            // are left, which is 300 * tan(3 degrees) * 3.2808, about 52 ft above the field's 83
            // ft. Short of the threshold the distance along is negative and the path
            // correspondingly higher.
            const double metresToAim = 300 - lf_alongM(d.layout, p, *rwy.from, *rwy.to);
            const double onPath = 83 + metresToAim * std::tan(3 * DEG2RAD) * 3.2808;
            // Limited to the approach phase; reports in the air under another phase need to be on
            // the centre line, sinking and within the speed limit, but not on the path.
            if (p["phase"] == "approach") {
                ASSERT_NEAR(p["alt"].get<double>(), onPath, 8) << "off the 3 degree path at t=" << p["t"];
            }
            ASSERT_LT(p["vs"].get<double>(), 0);
            ASSERT_LE(p["gs"].get<double>(), 225);
        }
        ASSERT_GT(touchdown, 0u);
        // Touchdown in the touchdown zone; the last airborne report just before it.
        const auto& td = pts[touchdown];
        // Allows 200 to 700 m beyond the threshold.
        EXPECT_NEAR(lf_alongM(d.layout, td, *rwy.from, *rwy.to), 450, 250);
        // Two reports 0.01 s apart enclose the touchdown, so that a server interpolating between
        // points changes from air to ground almost at once.
        EXPECT_NEAR(td["t"].get<double>() - pts[touchdown - 1]["t"].get<double>(), 0.01, 1e-6);
        EXPECT_LT(pts[touchdown - 1]["alt"].get<double>(), 90);
        EXPECT_GT(td["gs"].get<double>(), 120);
        // The roll-out slows down on the runway; the aircraft then leaves it and stops on a stand.
        double gs = td["gs"].get<double>();
        // The index is shared by both loops: the first stops at the first report that is no longer
        // part of the landing, and the second goes on from there.
        size_t i = touchdown + 1;
        for (; i < pts.size() && pts[i]["phase"] == "landing"; ++i) {
            EXPECT_LE(pts[i]["gs"].get<double>(), gs + 1e-9);
            gs = pts[i]["gs"].get<double>();
            EXPECT_LT(lf_crossTrackM(d.layout, pts[i], *rwy.from, *rwy.to), 5);
        }
        EXPECT_LT(gs, 30);
        double maxTaxi = 0;
        for (; i < pts.size(); ++i)
            if (pts[i]["phase"] == "taxi")
                maxTaxi = std::max(maxTaxi, pts[i]["gs"].get<double>());
        EXPECT_LE(maxTaxi, 25);
        const auto& last = pts.back();
        EXPECT_EQ(last["phase"], "parked");
        EXPECT_EQ(last["gs"].get<double>(), 0);
        bool atStand = false;
        // One stand within a metre is enough; which one does not matter here.
        for (const LayoutStand& s : d.layout.stands)
            atStand |= lf_nm(last, s.position) * 1852 < 1;
        EXPECT_TRUE(atStand);
    }
}

TEST(TrafficGenerator, DeparturesPushTaxiRollRotateAndClimbAway)
{
    const Demo& d = lf_demo();
    // Departures use the other runway, again the generator's default.
    const auto rwy = d.layout.runwayEnd("27R");
    for (const auto& f : lf_default()["flights"]) {
        if (f["kind"] != "departure")
            continue;
        SCOPED_TRACE(f["callsign"].get<std::string>());
        const auto& pts = f["points"];
        EXPECT_EQ(pts.front()["phase"], "parked");
        EXPECT_EQ(f["origin"], "LHR");
        std::vector<std::string> phases;
        // Folds neighbouring reports of the same phase into one entry. A phase that came back
        // later would be listed again, so the comparison below also proves that no phase is
        // repeated.
        for (const auto& p : pts)
            if (phases.empty() || phases.back() != p["phase"])
                phases.push_back(p["phase"]);
        EXPECT_EQ(phases, (std::vector<std::string>{"parked", "pushback", "taxi", "hold", "takeoff", "climb"}));
        // The wait at the holding point: standing at one place for 15 to 60 s.
        std::vector<const nlohmann::ordered_json*> hold;
        // Pointers into the shared scenario, which outlives the test, so they stay valid.
        for (const auto& p : pts)
            if (p["phase"] == "hold")
                hold.push_back(&p);
        // The wait is the time between the first and the last of these reports, so at least two
        // are needed.
        ASSERT_GE(hold.size(), 2u);
        const double waited = (*hold.back())["t"].get<double>() - (*hold.front())["t"].get<double>();
        EXPECT_GE(waited, 15 - 1e-6);
        EXPECT_LE(waited, 60 + 1e-6);
        const GeoPoint at{(*hold.front())["lat"].get<double>(), (*hold.front())["lon"].get<double>()};
        for (const auto* p : hold) {
            EXPECT_EQ((*p)["gs"].get<double>(), 0);
            EXPECT_LT(lf_nm(*p, at) * 1852, 0.5);
        }
        size_t liftOff = 0;
        // Stops at the first report in the air; the one before it is the last on the ground, taken
        // as the moment of rotation.
        while (pts[liftOff]["ground"].get<bool>())
            ++liftOff;
        const auto& rotate = pts[liftOff - 1];
        EXPECT_GT(rotate["gs"].get<double>(), 135);
        EXPECT_LT(lf_crossTrackM(d.layout, rotate, *rwy.from, *rwy.to), 5);
        const double along = lf_alongM(d.layout, rotate, *rwy.from, *rwy.to);
        EXPECT_GT(along, 800);
        EXPECT_LT(along, 2800);
        // Climb: never down, up to 6000 ft in the first few minutes; the flight ends far out.
        double alt = 0;
        for (size_t i = liftOff; i < pts.size(); ++i) {
            // Each altitude is compared with the one before it, with a foot of slack for rounding.
            // After the loop `alt` is the altitude of the last report.
            EXPECT_GE(pts[i]["alt"].get<double>(), alt - 1);
            alt = pts[i]["alt"].get<double>();
        }
        EXPECT_GT(alt, 6000);
        EXPECT_NEAR(lf_nm(pts.back(), d.layout.reference), 30, 1);
    }
}

TEST(TrafficGenerator, TheSpanOpensWithAnArrivalReachingItsStandAndADeparturePushingBack)
{
    // A short and a long span, so that the opening scene is seen not to depend on the length.
    for (const double minutes : {5.0, 20.0}) {
        SCOPED_TRACE(minutes);
        int parking = 0, pushing = 0;
        const nlohmann::ordered_json scenario = lf_generate(3, minutes);
        for (const auto& f : scenario["flights"]) {
            const auto& pts = f["points"];
            // Time of the first report in a phase. A flight without that phase gives -1e9, which
            // lies outside both windows below and so does not count.
            const auto lt_first = [&](const char* phase) {
                for (const auto& p : pts)
                    if (p["phase"] == phase)
                        return p["t"].get<double>();
                return -1e9;
            };
            // A departure has to be at its stand a minute before it moves: a pushback at second 40
            // needs a first report at -20 or earlier, so flights may begin before time zero.
            const double inBlock = lt_first("parked"), push = lt_first("pushback");
            if (f["kind"] == "arrival" && inBlock >= 30 && inBlock <= 150)
                ++parking;
            // Standing at its stand for a minute at least before the pushback.
            if (f["kind"] == "departure" && push >= 30 && push <= 155 && pts.front()["phase"] == "parked" &&
                pts.front()["t"].get<double>() <= push - 60)
                ++pushing;
        }
        EXPECT_GE(parking, 1);
        EXPECT_GE(pushing, 1);
    }
}

// Flights keep to the flights' stands; the fleet's parked aircraft stand on the parked-traffic
// stands as the service lists them, each once.
TEST(TrafficGenerator, FlightsAndParkedTrafficKeepToTheirOwnStands)
{
    const Demo& d = lf_demo();
    const auto& j = lf_default();
    // Index of the first stand within a metre of the position, or nothing. Callers assert that
    // there is a value before they use it, as dereferencing an empty optional is undefined.
    const auto lt_standAt = [&](double lat, double lon) -> std::optional<size_t> {
        for (size_t i = 0; i < d.layout.stands.size(); ++i)
            if (lf_nm(nlohmann::ordered_json{{"lat", lat}, {"lon", lon}}, d.layout.stands[i].position) * 1852 < 1)
                return i;
        return std::nullopt;
    };
    for (const auto& f : j["flights"])
        for (const auto& p : f["points"])
            if (p["phase"] == "parked") {
                const auto stand = lt_standAt(p["lat"], p["lon"]);
                ASSERT_TRUE(stand.has_value()) << f["callsign"];
                EXPECT_EQ(gf_demoStandUse(d.layout, *stand), DemoStandUse::flights) << f["callsign"];
            }
    std::set<std::string> stands, hexids;
    int parkedInFleet = 0;
    // The comparison adds 1 for a match and 0 otherwise. By default the scenario must hold as many
    // parked aircraft as the fleet has of that kind.
    for (const FleetAircraft& a : d.fleet.aircraft)
        parkedInFleet += a.kind == "parked";
    ASSERT_EQ(j["parked"].size(), static_cast<size_t>(parkedInFleet));
    for (const auto& p : j["parked"]) {
        const auto stand = lt_standAt(p["lat"], p["lon"]);
        ASSERT_TRUE(stand.has_value());
        EXPECT_EQ(gf_demoStandUse(d.layout, *stand), DemoStandUse::parkedTraffic);
        EXPECT_EQ(p["stand"], "EGLL_" + d.layout.stands[*stand].name);
        // insert() reports in `second` whether the value was new, so a stand used twice fails
        // here, and a repeated hexid in the next line.
        EXPECT_TRUE(stands.insert(p["stand"]).second);
        EXPECT_TRUE(hexids.insert(p["hexid"]).second);
        EXPECT_GE(p["ago"].get<double>(), 600);
        EXPECT_LE(p["ago"].get<double>(), 4 * 3600);
        EXPECT_FALSE(p["callsign"].get<std::string>().empty());
    }
    const RtScenario parsed = gf_parseRtScenario(j.dump());
    EXPECT_EQ(parsed.parked.size(), j["parked"].size());
    TrafficOptions o;
    o.durationS = 60;
    // An explicit number replaces the default of the whole parked fleet.
    o.parked = 2;
    EXPECT_EQ(gf_generateTraffic(d.layout, d.fleet, o)["parked"].size(), 2u);
}

TEST(TrafficGenerator, EveryFlightMovesAlongItsTrackAtItsSpeed)
{
    for (const auto& f : lf_default()["flights"]) {
        SCOPED_TRACE(f["callsign"].get<std::string>());
        const auto& pts = f["points"];
        const std::string kind = f["kind"];
        // Written as i + 1 < size() because the size is unsigned: size() - 1 would wrap round for
        // an empty list.
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[i + 1];
            const double dt = b["t"].get<double>() - a["t"].get<double>();
            // Times must rise strictly, which also keeps the divisions by dt below from dividing
            // by zero.
            ASSERT_GT(dt, 0);
            ASSERT_LE(dt, 2.0 + 1e-6);
            if (dt < 0.5)
                continue;  // the two reports around a touchdown or lift-off, 0.01 s apart
            const double nm = gf_distanceNm({a["lat"], a["lon"]}, {b["lat"], b["lon"]});
            const double kt = nm / dt * 3600;
            // The speed covered between two reports is compared with the mean of the speeds they
            // state, so steady acceleration does not count as an error. The slack is 4 percent but
            // at least 3 kt: 8 kt at 200, and 3 kt up to a mean of 75.
            const double mean = 0.5 * (a["gs"].get<double>() + b["gs"].get<double>());
            ASSERT_NEAR(kt, mean, std::max(3.0, 0.04 * mean)) << "at t=" << a["t"];
            // Reports at one place have no meaningful bearing, so standing and slow aircraft are
            // left out.
            if (kt > 30) {
                double bearing = gf_initialBearing({a["lat"], a["lon"]}, {b["lat"], b["lon"]}) * RAD2DEG;
                // remainder() brings the difference into -180 to 180: a bearing of 359 against a
                // track of 1 is -2 degrees and not 358.
                ASSERT_LT(std::fabs(std::remainder(bearing - a["track"].get<double>(), 360.0)), 6) << "at t=" << a["t"];
            }
            // Needs both reports in the air, because a pair with one on the ground mixes two kinds
            // of altitude and vertical speed.
            if (!a["ground"].get<bool>() && !b["ground"].get<bool>()) {
                const double fpm = (b["alt"].get<double>() - a["alt"].get<double>()) / dt * 60;
                ASSERT_NEAR(fpm, 0.5 * (a["vs"].get<double>() + b["vs"].get<double>()), 200) << "at t=" << a["t"];
            }
        }
        double top = 0, bottom = 1e9;
        for (const auto& p : pts)
            if (!p["ground"].get<bool>()) {
                // Taken from the reports in the air alone, so the time on the ground does not
                // lower `bottom`.
                top = std::max(top, p["alt"].get<double>());
                bottom = std::min(bottom, p["alt"].get<double>());
            }
        if (kind == "overflight") {
            EXPECT_GE(bottom, 30000);
        } else if (kind == "light") {
            EXPECT_LE(top, 3000);
        } else if (kind == "helicopter") {
            EXPECT_LE(top, 2000);
        }
    }
}

TEST(TrafficGenerator, ScenariosTheFleetOrLayoutCannotFlyAreRefused)
{
    const Demo& d = lf_demo();
    TrafficOptions o;
    o.arrivalRunway = "27X";
    EXPECT_THROW(gf_generateTraffic(d.layout, d.fleet, o), std::runtime_error);
    // Back to the defaults; otherwise the unknown runway would still be set and could cause the
    // next error in place of the missing aircraft.
    o = {};
    o.arrivals = 40;  // more airliners in 20 minutes than the fleet has
    try {
        gf_generateTraffic(d.layout, d.fleet, o);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("too few aircraft of the kind 'airliner'"), std::string::npos) << e.what();
    }
    // A copy, because the layout of the shared demo is const and the other tests need its stands.
    AirportLayout noStands = d.layout;
    noStands.stands.clear();
    EXPECT_THROW(gf_generateTraffic(noStands, d.fleet, {}), std::runtime_error);
    // Here the airport is present but has no runways; in the next check the airport asked for is
    // not in the data at all.
    EXPECT_THROW(gf_parseAirportLayout(R"({"XXXX": {"elevation": 1, "runways": []}})", "XXXX"), std::runtime_error);
    EXPECT_THROW(gf_parseAirportLayout(R"({"XXXX": {"elevation": 1}})", "EGLL"), std::runtime_error);
    // The hexid is not a hexadecimal number.
    EXPECT_THROW(gf_parseFleet(R"({"aircraft": [{"kind": "airliner", "hexid": "XYZ", "type": "A320", "registration": "G-A"}]})"),
                 std::runtime_error);
}

TEST(TaxiGraph, RoutesTakeTheShortestWayAlongTheTaxiways)
{
    // A square of taxiways 1 km wide with one diagonal; points are taken onto the nearest leg.
    AirportLayout l = gf_parseAirportLayout(R"({"TEST": {"elevation": 0, "reference": [50, 0],
        "runways": [{"ends": [{"ident": "09", "lat": 50, "lon": 0}, {"ident": "27", "lat": 50, "lon": 0.02}]}],
        "taxiways": [{"name": "sq", "points": [[50.0, 0.0], [50.009, 0.0], [50.009, 0.014], [50.0, 0.014], [50.0, 0.0]]},
                     {"name": "diag", "points": [[50.0, 0.0], [50.009, 0.014]]},
                     {"name": "island", "points": [[50.05, 0.05], [50.06, 0.05]]}]}})",
                                            "TEST");
    TaxiGraph g(l);
    // About 36 m west of the corner, and `b` is about 22 m north of the opposite one. Both lie off
    // the net and have to be moved onto it.
    const LocalPoint a = l.toLocal({50.0, -0.0005});   // beside the south-west corner
    const LocalPoint b = l.toLocal({50.0092, 0.014});  // by the north-east corner
    auto route = g.route(a, b);
    // The diagonal is about 1.4 km long, the way round two sides about 2 km. That way would have a
    // third point at its corner.
    ASSERT_EQ(route.size(), 2u);  // along the diagonal
    EXPECT_LT(gf_localDistance(route[0], l.toLocal({50.0, 0.0})), 1);
    EXPECT_LT(gf_localDistance(route[1], l.toLocal({50.009, 0.014})), 1);
    // Along one leg: the two projected points only.
    auto along = g.route(l.toLocal({50.002, 0.0001}), l.toLocal({50.006, -0.0001}));
    // The two points lie some 7 m on either side of the western leg. Projected onto it they are
    // 0.004 degrees of latitude apart, about 445 m.
    ASSERT_EQ(along.size(), 2u);
    EXPECT_NEAR(gf_localDistance(along[0], along[1]), 0.004 * DEG2RAD * LAYOUT_EARTH_RADIUS_M, 1);
    // The island has no connection to the square, and an empty route is the answer for that rather
    // than an error.
    EXPECT_TRUE(g.route(a, l.toLocal({50.055, 0.05})).empty());
}
