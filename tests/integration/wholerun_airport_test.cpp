// The whole airport alive, as a user runs the demo: the first run scans the add-on scenery into the
// airport's parking file, reads the demo's learned file, fills stands with static aircraft from its
// schedules and from the stand-in's parked traffic, parks and pushes back live traffic among them,
// re-parks (on a short period) and saves the learned file on the way out; the second run reads the
// program's own learned file back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <fmt/core.h>
#include <pugixml.hpp>

#include "common/childprocess.h"
#include "common/testsupport.h"
#include "core/geodesy.h"
#include "tools/lib/e2e/demolayout.h"
#include "tools/lib/e2e/simtrace.h"
#include "tools/lib/e2e/trafficgen.h"
#include "tools/lib/rtserver/rtserver.h"

using namespace std::chrono_literals;

namespace {

const std::string SOURCE = QLBY_SOURCE_DIR;
const std::string BINARY = QLBY_BINARY_DIR;
constexpr const char* KEY = "demo-key-0000";

double lf_nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double lf_metres(double lat1, double lon1, double lat2, double lon2)
{
    return gf_distanceNm({lat1, lon1}, {lat2, lon2}) * 1852;
}

double lf_headingDiff(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360 - d);
}

// The log line that names the callsign (padded as the log pads it) with a livery match.
std::string lf_matchLine(const std::string& log, const std::string& callsign)
{
    const std::regex line(fmt::format(R"(\n +{} [^\n]*=[0-9]= [^\n]*)", std::regex_replace(callsign, std::regex(R"(\*)"), R"(\*)")));
    std::smatch m;
    return std::regex_search(log, m, line) ? m.str().substr(1) : std::string();
}

// One run of the program from its folder until the close request; the screen dump is watched
// for the text while it runs.
struct RunResult {
    int code = -1;
    std::string log;
    std::string output;
    bool screenShowed = false;
};

RunResult lf_run(const std::map<std::string, std::string>& env, const std::filesystem::path& program,
                 const std::filesystem::path& dir, double seconds, const std::string& watchText)
{
    RunResult r;
    qlbytest::ChildProcess child(BINARY + "/QLBY_P3D", {}, program, env, dir / "output.txt");
    const double endAt = lf_nowSeconds() + seconds;
    while (lf_nowSeconds() < endAt && child.running()) {
        std::this_thread::sleep_for(250ms);
        if (!r.screenShowed)
            r.screenShowed = qlbytest::readFile(dir / "screen.txt").find(watchText) != std::string::npos;
    }
    const bool wasRunning = child.running();
    child.signal(SIGINT);
    const std::optional<int> code = child.wait(60s);
    r.log = qlbytest::readFile(program / "Log.txt");
    r.output = qlbytest::readFile(dir / "output.txt");
    r.code = code.value_or(-1);
    EXPECT_TRUE(wasRunning) << "ended before the close request\n" << r.output << r.log;
    return r;
}

}  // namespace

TEST(WholeRunAirport, StandsFilledLiveTrafficAmongThemReparkedLearnedAndReadBack)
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
    lo.settings = {{"AUTO_RANGE", "false"}, {"RANGE", "10"}};
    gf_layoutDemo(airport, fleet, lo);
    const std::filesystem::path learned = lo.programFolder / gf_demoLearnedFile("EGLL");
    // Every candidate wanted, so that each schedule stand and parked aircraft is placed.
    std::string learnedText = qlbytest::readFile(learned);
    learnedText.replace(learnedText.find("</parameters>"), 0, "\t<parameter name=\"parking_percentage\" value=\"100\" />\n");
    qlbytest::writeFile(learned, learnedText);

    // Now's schedule entry of the first schedule stand: its static aircraft's outbound flight
    // shows up live a minute into the run, from the stand of a departure. The schedules change
    // every three hours; a change in the first 45 s of the run is waited out.
    const auto lt_slot = [](double at) {
        const auto t = static_cast<std::time_t>(at);
        std::tm utc{};
        gmtime_r(&t, &utc);
        return std::pair{utc.tm_wday == 0 ? 7 : utc.tm_wday, utc.tm_hour * 2 + utc.tm_min / 30};
    };
    if (lf_nowSeconds() - std::fmod(lf_nowSeconds(), 3 * 3600) + 3 * 3600 - lf_nowSeconds() < 45)
        std::this_thread::sleep_for(50s);
    const double runFrom = lf_nowSeconds();
    std::string inbound, outbound, scheduledStand, scheduledAircraft;
    std::string scheduledHalfHours;  // ",h,h,...," of now's entry of the first schedule stand
    std::map<std::string, std::string> scheduledRegistration;  // both callsigns of an entry -> its registration
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(learned.c_str()));
        const pugi::xml_node first = doc.child("parkpositions").child("parkpos");
        scheduledStand = first.attribute("id").value();
        for (const double at : {runFrom + 200, runFrom}) {
            const auto [day, halfHour] = lt_slot(at);
            for (const pugi::xml_node stand : doc.child("parkpositions").children("parkpos"))
                for (const pugi::xml_node opt : stand.children("opt")) {
                    if (opt.attribute("day").as_int() != day)
                        continue;
                    const std::string hh = "," + std::string(opt.attribute("hh").value()) + ",";
                    if (hh.find(fmt::format(",{},", halfHour)) == std::string::npos)
                        continue;
                    const std::string cs = opt.attribute("cs").value();
                    scheduledRegistration[cs.substr(0, cs.find(':'))] = opt.attribute("reg").value();
                    scheduledRegistration[cs.substr(cs.find(':') + 1)] = opt.attribute("reg").value();
                    if (stand == first) {
                        inbound = cs.substr(0, cs.find(':'));
                        outbound = cs.substr(cs.find(':') + 1);
                        scheduledAircraft = opt.attribute("reg").value();
                        scheduledHalfHours = hh;
                    }
                }
        }
    }
    ASSERT_FALSE(outbound.empty());
    ASSERT_FALSE(scheduledAircraft.empty());

    TrafficOptions to;
    to.seed = 3;
    to.durationS = 60;
    to.arrivals = 2;
    to.departures = 2;
    to.overflights = 0;
    to.light = 0;
    to.helicopters = 0;
    to.parkedHoldS = 30;
    to.epoch = std::floor(lf_nowSeconds()) + 5;
    nlohmann::ordered_json scenario = gf_generateTraffic(airport, fleet, to);
    std::string departureAtStand;
    for (auto& f : scenario["flights"])
        if (f["kind"] == "departure" && f["points"].front()["phase"] == "parked" && departureAtStand.empty()) {
            // The aircraft's own outbound flight, from a stand of the flights.
            f["callsign"] = outbound;
            f["registration"] = scheduledAircraft;
            f["type"] = std::find_if(fleet.aircraft.begin(), fleet.aircraft.end(), [&](const FleetAircraft& a) {
                            return a.registration == scheduledAircraft;
                        })->type;
            departureAtStand = outbound;
            const double shift = 40 - f["points"].front()["t"].get<double>();
            for (auto& p : f["points"])
                p["t"] = p["t"].get<double>() + shift;
        }
    ASSERT_FALSE(departureAtStand.empty());
    RtServer server;
    server.setScenario(gf_parseRtScenario(scenario.dump()));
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
                                           {"QLBY_REPARK_SECONDS", "60"},
                                           {"XDG_RUNTIME_DIR", (dir / "run").string()}};
    std::filesystem::create_directories(dir / "run");
    const RunResult first = lf_run(env, lo.programFolder, dir.path(), 110, "London Heathrow, unknown (learned)");
    const std::string& log = first.log;
    EXPECT_EQ(first.code, 0) << log;
    EXPECT_TRUE(server.sessions().empty());

    // The scan generated the parking file from the written BGL; the learned file was read and
    // the window said so.
    EXPECT_NE(qlbytest::readFile(lo.programFolder / "output/info/AirportsScanLog.txt")
                  .find(fmt::format("Generated EGLL.xml: {} positions", airport.stands.size())),
              std::string::npos);
    const std::vector<TraceStand> stands = gf_readTraceStands(lo.programFolder / "airports/my_thirdparty/EGLL.xml");
    ASSERT_EQ(stands.size(), airport.stands.size());
    EXPECT_NE(log.find("Read from learned airport file: 'airports/learned/thirdparty/unknown/EGLL.xml'"), std::string::npos);
    EXPECT_NE(log.find("Airport file read from 'airports/my_thirdparty/EGLL.xml' for London Heathrow"), std::string::npos);
    EXPECT_TRUE(first.screenShowed) << "the window never marked the learned file";

    const SimTrace shown = gf_readSimTrace(trace);
    std::map<std::string, const TraceStand*> staticStand;
    std::vector<double> created;
    std::set<std::string> useOf[4];
    for (std::size_t i = 0; i < airport.stands.size(); ++i)
        useOf[static_cast<int>(gf_demoStandUse(airport, i))].insert(airport.stands[i].name);
    std::map<std::string, std::string> parkedCallsigns;  // callsign -> registration
    for (const auto& p : scenario["parked"])
        parkedCallsigns[p["callsign"]] = p["registration"];
    std::map<std::string, const FleetAircraft*> byRegistration;
    for (const FleetAircraft& a : fleet.aircraft)
        byRegistration[a.registration] = &a;
    std::map<std::pair<std::string, std::string>, std::string> liveryOf;  // airline, type -> title
    for (const FleetLivery& l : fleet.liveries)
        liveryOf.emplace(std::pair{l.airline, l.type}, l.title);

    // Static aircraft: tails "callsign*", on a schedule or parked-traffic stand of the file,
    // within 1 m and 1 degree of it, never moving, with the livery the matcher should give.
    int fromSchedules = 0, fromParkedTraffic = 0;
    for (const TraceObject* o : shown.runObjects()) {
        if (!gf_isStaticAircraft(*o))
            continue;
        SCOPED_TRACE(o->tail);
        const TraceSample& s0 = o->samples.front();
        const TraceStand* stand = gf_standWithin(stands, s0.lat, s0.lon, 1);
        ASSERT_NE(stand, nullptr) << "not on a stand";
        staticStand[o->tail] = stand;
        EXPECT_LT(lf_headingDiff(s0.headingDeg, stand->headingDeg), 1);
        for (const TraceSample& s : o->samples)
            ASSERT_LT(lf_metres(s.lat, s.lon, s0.lat, s0.lon), 0.01) << "a static aircraft moved";
        created.push_back(s0.time);
        const std::string callsign = o->tail.substr(0, o->tail.size() - 1);
        const std::string match = lf_matchLine(log, o->tail);
        ASSERT_FALSE(match.empty()) << "no match line";
        EXPECT_NE(match.find("= " + o->title), std::string::npos) << match;
        if (const auto pt = parkedCallsigns.find(callsign); pt != parkedCallsigns.end()) {
            ++fromParkedTraffic;
            EXPECT_TRUE(useOf[static_cast<int>(DemoStandUse::parkedTraffic)].count(stand->name)) << stand->name;
            const FleetAircraft& a = *byRegistration.at(pt->second);
            EXPECT_NE(match.find(fmt::format("={}= {}", a.expect["step"].get<int>(), a.expect["title"].get<std::string>())),
                      std::string::npos)
                << match;
        } else {
            ++fromSchedules;
            EXPECT_TRUE(useOf[static_cast<int>(DemoStandUse::schedules)].count(stand->name)) << stand->name;
            // A registration with a livery of its own is matched at step 1, the airline and type
            // alone at step 2.
            const auto entry = scheduledRegistration.find(callsign);
            ASSERT_NE(entry, scheduledRegistration.end()) << "no schedule entry of now";
            EXPECT_NE(match.find(entry->second.empty() ? "=2= " : "=1= "), std::string::npos) << match;
        }
    }
    EXPECT_GE(fromSchedules, 10);
    EXPECT_GE(fromParkedTraffic, 5);
    // One every 50 ticks (0.5 s), live creations first; the first fill (until the first pause
    // of 5 s) places them all.
    std::sort(created.begin(), created.end());
    for (std::size_t i = 1; i < created.size(); ++i)
        EXPECT_GE(created[i] - created[i - 1], 0.45) << i;
    std::size_t firstFill = 1;
    while (firstFill < created.size() && created[firstFill] - created[firstFill - 1] < 5)
        ++firstFill;
    EXPECT_GE(firstFill, 15u);
    EXPECT_LT(created[firstFill - 1] - created.front(), 0.5 * static_cast<double>(firstFill) + 10);

    // Live aircraft park on free stands, never on one a static aircraft holds.
    int liveParked = 0;
    for (const TraceObject* o : shown.runObjects()) {
        if (o->user || o->tail.empty() || gf_isStaticAircraft(*o))
            continue;
        SCOPED_TRACE(o->tail);
        const TraceSample& last = o->samples.back();
        const TraceStand* stand = gf_standWithin(stands, last.lat, last.lon, 2.5);
        if (!stand || !last.onGround)
            continue;
        ++liveParked;
        EXPECT_TRUE(useOf[static_cast<int>(DemoStandUse::flights)].count(stand->name)) << stand->name;
        for (const TraceObject* other : shown.runObjects()) {
            if (other != o && gf_isStaticAircraft(*other) && staticStand[other->tail] == stand) {
                EXPECT_TRUE(other->samples.back().time < o->samples.front().time ||
                            other->samples.front().time > last.time)
                    << other->tail << " stood on " << stand->name << " with it";
            }
        }
    }
    EXPECT_GE(liveParked, 1);
    EXPECT_NE(log.find("arrived at stand"), std::string::npos);

    // The static aircraft whose outbound flight showed up live left its stand when it did.
    const auto lt_object = [&](const std::string& tail) -> const TraceObject* {
        for (const TraceObject* o : shown.runObjects())
            if (o->tail == tail)
                return o;
        return nullptr;
    };
    // Its tail is the inbound callsign while it stays through the next half-hour, the outbound one
    // in the entry's last half-hour.
    const TraceObject* leaving = lt_object(inbound + "*");
    if (!leaving)
        leaving = lt_object(outbound + "*");
    const TraceObject* outboundLive = lt_object(outbound);
    ASSERT_NE(leaving, nullptr) << inbound << "* or " << outbound << "* never placed on " << scheduledStand;
    const int placedHalfHour = lt_slot(leaving->samples.front().time).second;
    const bool stays = scheduledHalfHours.find(fmt::format(",{},", placedHalfHour + 1)) != std::string::npos;
    EXPECT_EQ(leaving->tail, (stays ? inbound : outbound) + "*") << "placed in half-hour " << placedHalfHour;
    ASSERT_NE(outboundLive, nullptr) << outbound << " never shown";
    std::string aboutIt;
    for (std::size_t at = log.find(inbound); at != std::string::npos; at = log.find(inbound, at + 1))
        aboutIt += log.substr(log.rfind('\n', at) + 1, log.find('\n', at) - log.rfind('\n', at)) ;
    EXPECT_LT(leaving->samples.back().time, outboundLive->samples.front().time + 3)
        << fmt::format("{} left {:.1f} s after {} showed, {:.1f} s after the start\n", inbound,
                       leaving->samples.back().time - outboundLive->samples.front().time, outbound,
                       outboundLive->samples.front().time - *to.epoch)
        << aboutIt;
    EXPECT_GT(leaving->samples.back().time, outboundLive->samples.front().time - 10);

    // The re-park ran and logged its summary lines.
    EXPECT_NE(log.find("new parking position"), std::string::npos) << log;
    EXPECT_NE(log.find("Parking adjustments: "), std::string::npos) << log;

    // Nothing below the ground or jumping.
    std::map<std::string, double> cgOf;
    for (const FleetLivery& l : fleet.liveries)
        cgOf[l.title] = l.staticCgHeight;
    for (const TraceObject* o : shown.runObjects()) {
        if (o->user)
            continue;
        SCOPED_TRACE(o->tail);
        const double lowest = airport.elevationFt + cgOf[o->title] - 1;
        for (std::size_t i = 0; i < o->samples.size(); ++i) {
            const TraceSample& s = o->samples[i];
            ASSERT_GE(s.altFt, lowest) << "below the ground at " << s.time;
            if (i > 0 && s.frame == o->samples[i - 1].frame + shown.frameStep) {
                const TraceSample& p = o->samples[i - 1];
                ASSERT_LT(lf_metres(p.lat, p.lon, s.lat, s.lon), s.onGround ? 8.0 : 30.0) << "a jump at " << s.time;
            }
        }
    }

    // The key never shows.
    EXPECT_EQ(log.find(KEY), std::string::npos);
    EXPECT_EQ(first.output.find(KEY), std::string::npos);
    EXPECT_EQ(qlbytest::readFile(dir / "screen.txt").find(KEY), std::string::npos);

    // The learned file was saved on the way out, by the program.
    EXPECT_NE(log.find("'airports/learned/thirdparty/unknown/EGLL.xml' saved"), std::string::npos) << log;
    EXPECT_NE(qlbytest::readFile(dir / "screen.txt").find("'airports/learned/thirdparty/unknown/EGLL.xml' saved with"),
              std::string::npos);
    EXPECT_NE(qlbytest::readFile(learned).find(R"(value="QLBY_P3D")"), std::string::npos);

    // The second run keeps it (the layout leaves it alone) and reads it back.
    const std::string saved = qlbytest::readFile(learned);
    gf_layoutDemo(airport, fleet, lo);
    EXPECT_EQ(qlbytest::readFile(learned), saved);
    std::filesystem::remove(trace);
    const RunResult second = lf_run(env, lo.programFolder, dir.path(), 30, "London Heathrow, unknown (learned)");
    EXPECT_EQ(second.code, 0) << second.log;
    EXPECT_EQ(second.log.find("Airports scan successful"), std::string::npos) << "the scan runs once";
    EXPECT_NE(second.log.find("Read from learned airport file: 'airports/learned/thirdparty/unknown/EGLL.xml'"),
              std::string::npos)
        << second.log;
    EXPECT_TRUE(second.screenShowed);
    EXPECT_EQ(second.log.find(KEY), std::string::npos);
}
