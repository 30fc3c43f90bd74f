// Cost of single traffic manager ticks at a busy airport: 500 live aircraft of generated traffic
// at London Heathrow in every phase (at their stands, pushing back, taxiing, holding, taking off,
// climbing, cruising, approaching, landing), each with the samples of its next five minutes, and
// 500 static aircraft that the static parking chose from the stands' schedules of a parking file
// of 600 stands (its stands and its learned file), written and read back as the program does. Reports the median, 99th percentile
// and largest time of one tick over five minutes of ticks (30000).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/geodesy.h"
#include "support/parkchoice.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "scenery/apffile.h"
#include "scenery/apfread.h"
#include "scenery/learnedapf.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "tools/lib/e2e/airportload.h"
#include "traffic/parkcalc.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

namespace {

constexpr int kLive = 500;
constexpr int kStatics = 500;
constexpr double kWindowStartS = 90;
constexpr double kWindowS = 300;
constexpr int kTicksPerSecond = 100;

// Four visits a day on every stand, all week, by the fleet's airliners.
std::vector<Stand> lf_scheduledStands(const AirportLoad& load) {
    std::vector<const FleetAircraft*> airliners;
    for (const FleetAircraft& a : load.fleet.aircraft)
        if (a.kind == "airliner" && !a.airline.empty())
            airliners.push_back(&a);
    std::mt19937 rng(20240601);
    std::vector<Stand> stands;
    for (const LayoutStand& s : load.layout.stands) {
        std::vector<StandOption> schedule;
        for (int day = 1; day <= 7; ++day)
            for (int visit = 0; visit < 4; ++visit) {
                const FleetAircraft& a = *airliners[rng() % airliners.size()];
                StandOption option;
                option.airline = a.airline;
                option.type = a.type;
                option.reg = a.registration;
                option.callsign = fmt::format("{}{}", a.airline, 100 + rng() % 900);
                option.callsign2 = fmt::format("{}{}", a.airline, 100 + rng() % 900);
                const int start = visit * 12 + static_cast<int>(rng() % 6);
                const int length = 4 + static_cast<int>(rng() % 8);
                for (int h = start; h < start + length && h < 48; ++h)
                    option.halfHours |= uint64_t{1} << h;
                option.day = day;
                option.source = 1;
                option.real = 1;
                option.index = static_cast<int32_t>(schedule.size()) + 1;
                schedule.push_back(option);
            }
        stands.emplace_back(s.name, std::move(schedule), s.position.lat, s.position.lon, s.headingDeg * DEG2RAD, 30.0,
                            false, false, false);
    }
    return stands;
}

// The airport's parking file (its stands) and its learned file (their schedules), written and read
// back into the stand table as the program does, in a folder of its own.
void lf_loadParkingFile(const AirportLoad& load) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / fmt::format("bench_airport_{}", getpid());
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    AirportFile file;
    file.ICAO = load.layout.icao;
    file.airport_name = load.layout.name;
    file.publisher = "bench";
    file.altitude = static_cast<int32_t>(load.layout.elevationFt);
    file.stands = lf_scheduledStands(load);
    const std::filesystem::path apf = "airports/my_thirdparty/EGLL.xml";
    const std::filesystem::path learned = lf_learnedApfPath(file.ICAO, file.publisher);
    std::filesystem::create_directories(apf.parent_path());
    std::filesystem::create_directories(learned.parent_path());
    const bool written = gf_writeApf(file, apf, APF_FULL) && gf_writeApf(file, learned, APF_LEARNED);
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao = load.layout.icao;
    }
    ApfReadFollowUp followUp;
    g_stands.clear();
    const std::string error =
        written ? gf_readApf(apf.string(), g_parkApfInfo, g_apfQualityFactor, g_stands, followUp) : "not written";
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);
    if (!error.empty())
        throw std::runtime_error(fmt::format("the parking file: {}", error));
}

// The static parking's choices as active static aircraft, as after their placement.
void lf_parkTheStack() {
    uint32_t number = 0;
    for (const StaticChoice& choice : g_staticStack) {
        if (static_cast<int>(g_staticAcs.size()) == kStatics)
            break;
        ++number;
        gf_benchParkChoice(choice, number, 2000 + number);
    }
    g_staticStack.clear();
}

// Each flight from the window's start on: its samples due at their scenario times.
void lf_addLive(const AirportLoad& load) {
    uint32_t objectId = 10;
    for (const auto& f : load.scenario["flights"]) {
        std::vector<PosSample> samples;
        for (const auto& p : f["points"]) {
            const double t = p["t"].get<double>();
            if (t < kWindowStartS)
                continue;
            PosSample s;
            s.lat = p["lat"].get<double>();
            s.lon = p["lon"].get<double>();
            s.airborne = !p["ground"].get<bool>();
            s.alt = s.airborne ? p["alt"].get<double>() : 0;
            s.gs = p["gs"].get<double>();
            s.tas = s.gs;
            s.track = p["track"].get<double>();
            s.vs = p["vs"].get<double>();
            s.stationary = !s.airborne && s.gs < 1;
            s.playOutTick = static_cast<int32_t>((t - kWindowStartS) * kTicksPerSecond);
            samples.push_back(s);
        }
        if (samples.size() < 2)
            continue;
        AcData identity;
        identity.callsign = f["callsign"].get<std::string>();
        identity.registration = f["registration"].get<std::string>();
        identity.type = f["type"].get<std::string>();
        identity.airline = identity.callsign.substr(0, 3);
        AcRecord record(std::move(identity));
        record.hexid = static_cast<uint32_t>(std::stoul(f["hexid"].get<std::string>(), nullptr, 16));
        record.standTaxiKt = 4;
        record.climbStepMax = 0.6;
        const PosSample& first = samples.front();
        LiveAc& ac = g_liveAcs.emplace_back(first, std::move(record), 1000.0);
        for (size_t k = 1; k < samples.size(); ++k)
            ac.stream.push_back(samples[k]);
        ac.spawnState = SpawnState::active;
        ac.objectid = objectId++;
        ac.pose.latitude = first.lat;
        ac.pose.longitude = first.lon;
        ac.pose.altitude = first.alt;
        ac.pose.heading = first.track * DEG2RAD;
        ac.touchedDown = !first.airborne;
        ac.motionState = first.airborne ? MotionState::flying : MotionState::taxi;
        ac.agl = first.airborne ? first.alt - load.layout.elevationFt : 0;
        if (static_cast<int>(g_liveAcs.size()) == kLive)
            break;
    }
}

void lf_setUp() {
    const AirportLayout layout = gf_readAirportLayout(QLBY_SOURCE_DIR "/data/runways.json", "EGLL");
    const Fleet fleet = gf_readFleet(QLBY_SOURCE_DIR "/data/demo-fleet.json");
    AirportLoadOptions o;
    o.live = kLive;
    o.stands = 600;  // some stands stay free beside a neighbour of a larger type
    o.windowStartS = kWindowStartS;
    o.windowS = kWindowS;
    const AirportLoad load = gf_makeAirportLoad(layout, fleet, o);

    gf_initTrafficManager();
    g_liveAcs.clear();
    g_staticAcs.clear();
    g_tickCount = 0;
    for (const FleetLivery& l : fleet.liveries) {
        g_knownTypes.insert(l.type);
        g_halfWingspans[l.type] = 18.0 / 1852;
    }
    parking_percentage.value = 100;
    CUSTOM_PARKING_PERCENTAGE.value = -1;
    MAX_PARK_SEL.value = 500;
    MAX_FIT.value = 47;
    PARK_SOFT.value = true;
    RT_PARKTRAFFIC_ONLY.value = false;
    LOG.value = false;
    g_parkedTrafficRefused = true;  // the schedules alone; the parked-traffic request is left out
    g_dayHalfHourNow = gf_makeWeekSlot(21, 3);
    lf_loadParkingFile(load);
    calculateStaticParking();
    lf_parkTheStack();
    g_parkedTrafficRefused = false;
    lf_addLive(load);
    std::lock_guard lock(g_simConnectMutex);
    g_simEvents.clear();
    g_simEvents.reserve(1 << 16);
}

void BM_AirportTick(benchmark::State& state) {
    lf_setUp();
    for (int i = 0; i < 100; ++i)  // the first segments are set up
        lf_handleAddingStack();
    std::vector<std::pair<double, double>> start;
    for (const LiveAc& ac : g_liveAcs)
        start.emplace_back(ac.pose.latitude, ac.pose.longitude);
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(state.max_iterations));
    int sinceFlush = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lf_handleAddingStack();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (++sinceFlush == 100) {
            // The simulator link would have sent the queued events by now.
            state.PauseTiming();
            std::lock_guard lock(g_simConnectMutex);
            g_simEvents.clear();
            sinceFlush = 0;
            state.ResumeTiming();
        }
    }
    std::sort(micros.begin(), micros.end());
    const auto lt_at = [&](double q) { return micros[static_cast<size_t>(q * static_cast<double>(micros.size() - 1))]; };
    int air = 0, ground = 0, stationary = 0, moved = 0;
    for (size_t i = 0; i < g_liveAcs.size(); ++i) {
        const LiveAc& ac = g_liveAcs[i];
        moved += gf_distanceNm(Lalo{start[i].first, start[i].second}, Lalo{ac.pose.latitude, ac.pose.longitude}) > 0.01;
        air += !ac.touchedDown;
        ground += ac.touchedDown;
        stationary += !ac.stream.empty() && ac.stream.front().stationary;
    }
    state.counters["median_us"] = lt_at(0.5);
    state.counters["p99_us"] = lt_at(0.99);
    state.counters["max_us"] = micros.back();
    state.counters["live"] = static_cast<double>(g_liveAcs.size());
    state.counters["static"] = static_cast<double>(g_staticAcs.size());
    state.counters["stands"] = static_cast<double>(g_stands.size());
    state.counters["air_at_end"] = air;
    state.counters["ground_at_end"] = ground;
    state.counters["standing_at_end"] = stationary;
    state.counters["moved"] = moved;
}
// Five minutes of ticks: every aircraft keeps its samples to the end.
BENCHMARK(BM_AirportTick)->Unit(benchmark::kMicrosecond)->Iterations(static_cast<int64_t>(kWindowS) * kTicksPerSecond);

}  // namespace
