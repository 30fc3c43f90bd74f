// The main road as a user runs it: the program from its own folder, headless, against SimWorld and
// the RealTraffic stand-in server with a few minutes of generated traffic at Heathrow, ended by a
// close request; then the trace, the log, the park airport list and the scenario's truth are
// compared: aircraft land, take off, park on the stands of the parking file that the first run
// generates from the add-on scenery and push back from them, and the user's stand is reserved.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <map>
#include <set>
#include <string>

#include <fmt/core.h>

#include "common/childprocess.h"
#include "common/testsupport.h"
#include "core/geodesy.h"
#include "tools/lib/e2e/demolayout.h"
#include "tools/lib/e2e/fidelity.h"
#include "tools/lib/e2e/simtrace.h"
#include "tools/lib/rtserver/rtserver.h"

using namespace std::chrono_literals;

namespace {

const std::string SOURCE = QLBY_SOURCE_DIR;
const std::string BINARY = QLBY_BINARY_DIR;
constexpr double RANGE_NM = 10;
constexpr double DELAY_S = 30;

double lf_nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Metres along and across runway a->b of a position.
void lf_runwayFrame(const AirportLayout& l, double lat, double lon, const RunwayEnd& a, const RunwayEnd& b, double& along,
                    double& across)
{
    LocalPoint q = l.toLocal({lat, lon}), ta = l.toLocal(a.threshold), tb = l.toLocal(b.threshold);
    double dx = tb.east - ta.east, dy = tb.north - ta.north, len = std::hypot(dx, dy);
    along = ((q.east - ta.east) * dx + (q.north - ta.north) * dy) / len;
    across = std::fabs(((q.east - ta.east) * dy - (q.north - ta.north) * dx) / len);
}

double lf_speedKt(const TraceObject& o, size_t i, double window = 1.0)
{
    size_t j = i;
    while (j + 1 < o.samples.size() && o.samples[j].time - o.samples[i].time < window)
        ++j;
    double dt = o.samples[j].time - o.samples[i].time;
    if (dt <= 0)
        return 0;
    return gf_distanceNm({o.samples[i].lat, o.samples[i].lon}, {o.samples[j].lat, o.samples[j].lon}) / dt * 3600;
}

double lf_metres(double lat1, double lon1, double lat2, double lon2)
{
    return gf_distanceNm({lat1, lon1}, {lat2, lon2}) * 1852;
}

// Metres the object moved in the trace's pushback phase (tail first, slowly).
double lf_pushbackMetres(const TraceObject& o)
{
    const std::vector<TracePhase> phases = gf_tracePhases(o);
    double metres = 0;
    for (size_t i = 1; i < o.samples.size(); ++i)
        if (phases[i] == TracePhase::pushback)
            metres += lf_metres(o.samples[i - 1].lat, o.samples[i - 1].lon, o.samples[i].lat, o.samples[i].lon);
    return metres;
}

}  // namespace

TEST(WholeRun, TrafficIsCreatedMovedLandedAndRemovedAndTheRunEndsCleanly)
{
    qlbytest::TempDir dir;
    const AirportLayout airport = gf_readAirportLayout(SOURCE + "/data/runways.json", "EGLL");
    const Fleet fleet = gf_readFleet(SOURCE + "/data/demo-fleet.json");
    DemoLayoutOptions lo;
    lo.programFolder = dir / "program";
    lo.windowsRoot = dir / "windows";
    lo.dataDownloads = BINARY + "/data/downloads";
    lo.simScenarioFile = dir / "sim.json";
    lo.frameRate = 30;
    lo.settings = {{"AUTO_RANGE", "false"}, {"RANGE", fmt::format("{:.0f}", RANGE_NM)}};
    gf_layoutDemo(airport, fleet, lo);

    // Four minutes of traffic from a few seconds from now: three arrivals (one taxiing in to its
    // stand), three departures (one at its stand, about to push back), a light aircraft whose data
    // ends early, a helicopter flying level at 900 ft above the ground, and an overflight that
    // crosses the range; the stand-in reports as the service does.
    TrafficOptions to;
    to.seed = 5;
    to.durationS = 240;
    to.arrivals = 3;
    to.departures = 3;
    to.overflights = 0;
    to.light = 1;
    to.helicopters = 1;
    to.parkedHoldS = 30;
    to.epoch = std::floor(lf_nowSeconds()) + 5;
    nlohmann::ordered_json scenario = gf_generateTraffic(airport, fleet, to);
    for (auto& f : scenario["flights"]) {
        if (f["kind"] == "light") {
            auto& pts = f["points"];
            while (pts.size() > 2 && pts.back()["t"].get<double>() > 40)
                pts.erase(pts.size() - 1);
        }
        if (f["kind"] == "helicopter")
            for (auto& p : f["points"]) {
                p["alt"] = airport.elevationFt + 900;
                p["vs"] = 0;
            }
    }
    {
        const GeoPoint in = airport.toGeo({12 * 1852, 3 * 1852}), out = airport.toGeo({-12 * 1852, 3 * 1852});
        nlohmann::ordered_json f;
        f["hexid"] = "896181";
        f["callsign"] = "UAE7";
        f["registration"] = "A6-EDA";
        f["type"] = "A388";
        f["origin"] = "DXB";
        f["destination"] = "ORD";
        f["category"] = "A5";
        f["kind"] = "overflight";
        f["expect"] = {{"step", 1}, {"title", "AIG Airbus A380-800 Emirates"}};
        const double seconds = 24 * 3600 / 480.0;
        f["points"] = {{{"t", 0}, {"lat", in.lat}, {"lon", in.lon}, {"alt", 36000}, {"gs", 480}, {"track", 270}, {"vs", 0}},
                       {{"t", seconds}, {"lat", out.lat}, {"lon", out.lon}, {"alt", 36000}, {"gs", 480}, {"track", 270}, {"vs", 0}}};
        scenario["flights"].push_back(f);
    }
    const RtScenario truth = gf_parseRtScenario(scenario.dump());
    ASSERT_GT(truth.reports.interval, 0);  // each aircraft on its own report schedule
    // The program shows a report 30 s after its time; a report is answered first when it is
    // `latency` old.
    const double showDelay = DELAY_S + truth.reports.latency;
    RtServer server;
    server.setScenario(truth);
    server.start();

    const std::filesystem::path trace = dir / "trace.jsonl";
    std::map<std::string, std::string> env{{"QLBY_WINDOWS_ROOT", lo.windowsRoot.string()},
                                           {"APPDATA", lo.appData},
                                           {"QLBY_DATA_KEY_FILE", SOURCE + "/data/test-data.key"},
                                           {"QLBY_DATA_KEY", ""},
                                           {"QLBY_DOWNLOAD_SERVER", ""},
                                           {"QLBY_RT_SERVER", server.baseUrl()},
                                           {"QLBY_SIM_SCENARIO", lo.simScenarioFile.string()},
                                           {"QLBY_SIM_TRACE", trace.string()},
                                           {"QLBY_UI", "headless"},
                                           {"QLBY_UI_DUMP", (dir / "screen.txt").string()},
                                           {"XDG_RUNTIME_DIR", (dir / "run").string()}};
    std::filesystem::create_directories(dir / "run");
    const double started = lf_nowSeconds();
    qlbytest::ChildProcess program(BINARY + "/QLBY_P3D", {}, lo.programFolder, env, dir / "output.txt");
    // The traffic runs until 200 s after the epoch: 170 s of the scenario are shown.
    const double endAt = *to.epoch + 200;
    while (lf_nowSeconds() < endAt && program.running())
        std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(program.running()) << qlbytest::readFile(dir / "output.txt") << qlbytest::readFile(lo.programFolder / "Log.txt");
    program.signal(SIGINT);
    const std::optional<int> code = program.wait(60s);
    const std::string log = qlbytest::readFile(lo.programFolder / "Log.txt");
    ASSERT_TRUE(code.has_value()) << "no end within a minute of the close request\n" << log;
    EXPECT_EQ(*code, 0) << log;
    EXPECT_NE(log.find("Session closed RT server"), std::string::npos) << log;
    EXPECT_TRUE(server.sessions().empty());
    // The first run scanned the add-on airports: the airport's parking file came from its BGL file.
    EXPECT_NE(log.find("Airports scan successful"), std::string::npos) << log;
    EXPECT_NE(qlbytest::readFile(lo.programFolder / "output/info/AirportsScanLog.txt")
                  .find(fmt::format("Generated EGLL.xml: {} positions", airport.stands.size())),
              std::string::npos);
    // The key never shows in the log or on the screen.
    EXPECT_EQ(log.find("demo-key-0000"), std::string::npos);
    EXPECT_EQ(qlbytest::readFile(dir / "output.txt").find("demo-key-0000"), std::string::npos);
    EXPECT_EQ(qlbytest::readFile(dir / "screen.txt").find("demo-key-0000"), std::string::npos);

    const SimTrace shown = gf_readSimTrace(trace);
    ASSERT_EQ(shown.runs, 1);
    std::map<std::string, std::vector<const TraceObject*>> byTail;
    double lastTraced = 0;
    for (const TraceObject* o : shown.runObjects()) {
        if (!o->user)
            byTail[o->tail].push_back(o);
        lastTraced = std::max(lastTraced, o->samples.back().time);
    }
    const double firstShown = started + 15;  // start-up, login and the first traffic answer
    const auto landing = airport.runwayEnd("27L");
    const auto takeOff = airport.runwayEnd("27R");
    const LayoutStand& user = airport.stand(airport.userStand);
    const std::vector<TraceStand> apfStands = gf_readTraceStands(lo.programFolder / "airports" / "my_thirdparty" / "EGLL.xml");
    ASSERT_EQ(apfStands.size(), airport.stands.size());

    // Never below the ground, never a jump; and the figures of each aircraft and phase.
    FidelityOptions fo;
    fo.groundElevationFt = airport.elevationFt;
    for (const FleetLivery& l : fleet.liveries)
        fo.staticCgFt[l.title] = l.staticCgHeight;
    const FidelityResult fr = gf_measureFidelity(shown, truth, fo);
    const std::string report = gf_fidelityReport(fr);

    int touchdowns = 0, liftOffs = 0, removals = 0, created = 0, holds = 0, levelLow = 0, parkings = 0,
        pushbacks = 0;
    for (const RtFlight& f : truth.flights) {
        SCOPED_TRACE(f.callsign);
        const auto& spec = *std::find_if(scenario["flights"].begin(), scenario["flights"].end(),
                                         [&](const auto& j) { return j["callsign"] == f.callsign; });
        const int step = spec["expect"]["step"].get<int>();
        // Inside the range while the program showed traffic?
        bool inRange = false, everNear = false;
        for (double w = firstShown; w < lastTraced - 5; w += 1) {
            RtFlightPoint p;
            double rate;
            if (!gf_rtFlightAt(f, w - showDelay - truth.epoch, p, rate))
                continue;
            double nm = gf_distanceNm({p.lat, p.lon}, {user.position.lat, user.position.lon});
            inRange |= nm < RANGE_NM - 1.5;
            everNear |= nm < RANGE_NM + 1.5;
        }
        const auto it = byTail.find(f.callsign);
        if (step == 0 || !everNear) {
            EXPECT_TRUE(it == byTail.end()) << "shown though " << (step == 0 ? "it has no livery" : "never in range");
            continue;
        }
        if (!inRange)
            continue;
        ASSERT_TRUE(it != byTail.end()) << "never created";
        ASSERT_EQ(it->second.size(), 1u) << "created more than once";
        ++created;
        const TraceObject& o = *it->second.front();
        const std::string title = spec["expect"]["title"];
        EXPECT_EQ(o.title, title);
        EXPECT_NE(log.find(fmt::format("={}= {}", step, title)), std::string::npos);
        bool matchLogged = false;
        for (size_t at = log.find(f.callsign); at != std::string::npos; at = log.find(f.callsign, at + 1)) {
            size_t eol = log.find('\n', at);
            matchLogged |= log.substr(at, eol - at).find(fmt::format("={}= {}", step, title)) != std::string::npos;
        }
        EXPECT_TRUE(matchLogged) << "no match line '={" << step << "}= " << title << "'";

        const std::string kind = spec["kind"];
        double touchdownT = -1, liftOffT = -1;
        for (size_t i = 1; i < f.points.size(); ++i) {
            if (!f.points[i - 1].onGround && f.points[i].onGround && touchdownT < 0)
                touchdownT = f.points[i].t;
            if (f.points[i - 1].onGround && !f.points[i].onGround && liftOffT < 0)
                liftOffT = f.points[i].t;
        }
        const double shownFrom = o.samples.front().time, shownTo = o.samples.back().time;
        auto lt_shownDuring = [&](double scenarioT, double after) {
            double w = truth.epoch + scenarioT + showDelay;
            return w > shownFrom + 5 && w + after < shownTo;
        };
        const auto lt_figures = [&](const char* phase) -> const FidelityFigures* {
            const auto p = fr.phases.find(phase);
            if (p == fr.phases.end())
                return nullptr;
            const auto a = p->second.byAircraft.find(fmt::format("{} (id {})", o.tail, o.id));
            return a == p->second.byAircraft.end() ? nullptr : &a->second;
        };
        if (kind == "arrival" && touchdownT > 0 && lt_shownDuring(touchdownT, 20)) {
            // It touches down on the runway and slows down.
            size_t td = 0;
            while (td < o.samples.size() && !o.samples[td].onGround)
                ++td;
            ASSERT_LT(td, o.samples.size()) << "never on the ground";
            ++touchdowns;
            double along, across;
            lf_runwayFrame(airport, o.samples[td].lat, o.samples[td].lon, *landing.from, *landing.to, along, across);
            EXPECT_LT(across, 25);
            EXPECT_GT(along, 0);
            EXPECT_LT(along, 1500);
            const double v0 = lf_speedKt(o, td);
            size_t later = td;
            while (later + 1 < o.samples.size() && o.samples[later].time < o.samples[td].time + 15)
                ++later;
            EXPECT_GT(v0, 100);
            EXPECT_LT(lf_speedKt(o, later), v0 - 30);
        }
        if (kind == "departure" && liftOffT > 0 && lt_shownDuring(liftOffT, 20)) {
            // It rolls along the runway, rotates and climbs.
            size_t lo = o.samples.size();
            for (size_t i = 1; i < o.samples.size(); ++i)
                if (o.samples[i - 1].onGround && !o.samples[i].onGround) {
                    lo = i;
                    break;
                }
            ASSERT_LT(lo, o.samples.size()) << "never airborne";
            ++liftOffs;
            double along, across;
            lf_runwayFrame(airport, o.samples[lo].lat, o.samples[lo].lon, *takeOff.from, *takeOff.to, along, across);
            EXPECT_LT(across, 25);
            EXPECT_GT(lf_speedKt(o, lo > 30 ? lo - 30 : 0), 100);
            double minPitch = 0, top = 0;
            for (size_t i = lo > 60 ? lo - 60 : 0; i < o.samples.size(); ++i) {
                if (o.samples[i].time < o.samples[lo].time + 10)
                    minPitch = std::min(minPitch, o.samples[i].pitchDeg);
                top = std::max(top, o.samples[i].altFt);
            }
            EXPECT_LT(minPitch, -5) << "no rotation (pitch is negative nose up)";
            EXPECT_GT(top, airport.elevationFt + 500);
            // Through the climb it keeps to its data along its way.
            const FidelityFigures* climb = lt_figures("climb");
            ASSERT_TRUE(climb && climb->leadS.size() > 100);
            const std::string leads = fmt::format("lead s: median {:.2f}, 2nd percentile {:.2f}, 98th {:.2f}",
                                                  gf_median(climb->leadS), gf_percentile(climb->leadS, 2),
                                                  gf_percentile(climb->leadS, 98));
            EXPECT_LT(gf_percentile(climb->leadS, 98), 3) << leads;
            EXPECT_GT(gf_percentile(climb->leadS, 2), -3) << leads;
        }
        if (kind == "departure") {
            // It waits at the runway's holding point as long as its data does.
            const auto first = std::find_if(f.points.begin(), f.points.end(),
                                            [](const RtFlightPoint& p) { return p.phase == "hold"; });
            const auto last = std::find_if(f.points.rbegin(), f.points.rend(),
                                           [](const RtFlightPoint& p) { return p.phase == "hold"; });
            ASSERT_TRUE(first != f.points.end());
            const double from = first->t, to = last->t;
            const GeoPoint at{first->lat, first->lon};
            EXPECT_GT(to - from, 10);
            if (lt_shownDuring(from, to - from)) {
                ++holds;
                double farthest = 0;
                for (const TraceSample& s : o.samples)
                    if (s.time >= truth.epoch + from + showDelay + 3 && s.time <= truth.epoch + to + showDelay - 1)
                        farthest = std::max(farthest, gf_distanceNm({s.lat, s.lon}, {at.lat, at.lon}) * 1852);
                EXPECT_LT(farthest, 25) << "left the holding point before its data";
            }
        }
        if (kind == "helicopter") {
            // Level at 900 ft above the ground: shown level too, not climbing away from it.
            const FidelityFigures* cruise = lt_figures("cruise");
            ASSERT_TRUE(cruise && cruise->altErrorFt.size() > 100) << report;
            EXPECT_LT(gf_percentile(cruise->altErrorFt, 100), 50);
            EXPECT_GT(gf_percentile(cruise->altErrorFt, 0), -50);
            ++levelLow;
        }
        // The data's first report of a phase.
        auto lt_phaseStart = [&](const char* phase) -> const nlohmann::ordered_json* {
            for (const auto& p : spec["points"])
                if (p.value("phase", "") == phase)
                    return &p;
            return nullptr;
        };
        const auto* inBlock = lt_phaseStart("parked");
        if (kind == "arrival" && inBlock && lt_shownDuring((*inBlock)["t"].get<double>(), 25)) {
            // It drives onto the stand of the parking file where its data stops, and says so.
            ++parkings;
            const TraceStand* stand = gf_standWithin(apfStands, (*inBlock)["lat"], (*inBlock)["lon"], 1);
            ASSERT_NE(stand, nullptr) << "the data does not stop on a stand of EGLL.xml";
            EXPECT_NE(log.find(fmt::format("{:8}: {:8} arrived at stand", stand->name, f.callsign)), std::string::npos);
            EXPECT_LT(lf_metres(o.samples.back().lat, o.samples.back().lon, stand->lat, stand->lon), 2.5);
        }
        const auto* push = lt_phaseStart("pushback");
        const TraceStand* bornOn = gf_standWithin(apfStands, o.samples.front().lat, o.samples.front().lon, 3);
        if (kind == "departure" && push && bornOn && lt_shownDuring((*push)["t"].get<double>(), 30)) {
            // Created on its stand, it pushes back once its data moves off (2.5 stand radii).
            ++pushbacks;
            EXPECT_NE(log.find(fmt::format("{:8}: {:8} parks", bornOn->name, f.callsign)), std::string::npos);
            EXPECT_GT(lf_pushbackMetres(o), 60);
        }
        if (kind == "light") {
            // Its data ends at t = 40 s: removed after the invented samples of a stream that ended.
            EXPECT_LT(shownTo, truth.epoch + 40 + DELAY_S + 8 * 8 + 30);
            EXPECT_LT(shownTo, lastTraced - 5);
            ++removals;
        }
        if (kind == "overflight") {
            // Removed where it leaves the range, before its data ends.
            const TraceSample& last = o.samples.back();
            EXPECT_LT(last.time, lastTraced - 5);
            EXPECT_NEAR(gf_distanceNm({last.lat, last.lon}, {user.position.lat, user.position.lon}), RANGE_NM, 1.0);
            ++removals;
        }
    }
    // The schedule shows at least one of each within the run.
    EXPECT_GE(created, 5);
    EXPECT_GE(touchdowns, 1);
    EXPECT_GE(liftOffs, 1);
    EXPECT_GE(holds, 1);
    EXPECT_EQ(levelLow, 1);
    EXPECT_EQ(removals, 2);
    EXPECT_GE(parkings, 1);
    EXPECT_GE(pushbacks, 1);
    // The user aircraft stood on its stand all the run: the stand is reserved at the park airport.
    EXPECT_NE(qlbytest::readFile(lo.programFolder / "airports" / "my_park_airports.txt").find(
                  fmt::format("{},{}", airport.icao, airport.userStand)),
              std::string::npos);

    EXPECT_GE(fr.matched, 4u) << report;
    EXPECT_EQ(fr.airborne.belowGround, 0u) << report;
    EXPECT_EQ(fr.ground.belowGround, 0u) << report;
    EXPECT_LT(fr.airborne.maxStepM.value, 30) << report;  // 480 kt is 8 m a frame at 30 frames a second
    // A take-off roll at 160 kt moves 2.7 m a frame; a frame whose flush finds the mutex busy doubles the next step.
    EXPECT_LT(fr.ground.maxStepM.value, 8) << report;
    EXPECT_LT(fr.airborne.maxAltFt.value, 40) << report;
    EXPECT_LT(fr.ground.maxAltFt.value, 5) << report;
    EXPECT_LT(fr.airborne.maxHeadingDeg.value, 10) << report;
    EXPECT_LT(fr.ground.maxHeadingDeg.value, 10) << report;
    std::printf("%s", report.c_str());
}
