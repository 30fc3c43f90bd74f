// Parsing a live traffic answer of 1000 aircraft into traffic records, next to nlohmann-json's
// parse of the same text alone.
#include <benchmark/benchmark.h>

#include <random>

#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "realtraffic/trafficreader.h"
#include "tools/lib/rtserver/rtscenario.h"

using nlohmann::json;

namespace {

constexpr double kLat = 51.3, kLon = 6.8;

// A traffic answer as the service sends it: 1000 aircraft arrays within 60 nm of the user.
const std::string& lf_answer()
{
    // Built on the first call and then shared, so both benchmarks parse the same bytes and neither
    // timed loop pays for building them.
    static const std::string text = [] {
        // The fixed seed gives the same aircraft on every run, which keeps results comparable.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> off(-0.9, 0.9), alt(1500, 39000), gs(140, 480), trk(0, 360);
        const char* types[] = {"A320", "B738", "A388", "E190", "C172", "B77W", "A21N", "CRJ9"};
        json data = json::object();
        for (int i = 0; i < 1000; ++i) {
            RtFlight f;
            // The step of 37 keeps the ids distinct (i = 1 gives 300025). They are the keys of
            // data, so a duplicate would overwrite an aircraft and leave fewer than 1000.
            f.hexid = fmt::format("{:06x}", 0x300000 + i * 37);
            f.callsign = fmt::format("TST{}", 100 + i);
            f.registration = fmt::format("D-A{:03}", i);
            f.type = types[i % 8];
            f.origin = "FRA";
            f.destination = "DUS";
            if (i % 5 == 0)
                f.source = "X_mlat";
            RtFlightPoint p;
            p.lat = kLat + off(rng);
            // Degrees of longitude are shorter at this latitude, hence the factor: 0.9 degrees of
            // latitude are 54 nm, 1.35 degrees of longitude about 51 nm.
            p.lon = kLon + off(rng) * 1.5;
            p.alt = alt(rng);
            p.gs = gs(rng);
            p.track = trk(rng);
            p.vs = i % 3 == 0 ? -900 : 0;
            data[f.hexid] = gf_rtAircraftArray(f, p, i % 7 == 0 ? 1.5 : 0, 1'724'517'659.5);
        }
        json a{{"data", std::move(data)}, {"full_count", 20351}, {"source", "MemoryDB"}, {"rrl", 2000}, {"status", 200},
               {"dataepoch", 1724517662}};
        return a.dump();
    }();
    return text;
}

// The baseline: the difference to BM_ParseIntoRecords is the cost of turning the parsed arrays
// into records.
void BM_JsonParseOnly(benchmark::State& state)
{
    const std::string& text = lf_answer();
    for (auto _ : state) {
        json j = json::parse(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["aircraft"] = 1000;
}
BENCHMARK(BM_JsonParseOnly)->Unit(benchmark::kMicrosecond);

// What the Traffic Reader does with an answer: parse, then one record per aircraft array.
void BM_ParseIntoRecords(benchmark::State& state)
{
    const std::string& text = lf_answer();
    TrafficReader& tr = g_trafficReader;
    // The own position is the centre of the generated area, whose corners lie about 75 nm away,
    // inside the range of 100 set next.
    tr.ownPosition.set(Lalo{kLat, kLon});
    g_rangeNm = 100.0;
    size_t records = 0;
    for (auto _ : state) {
        json j = json::parse(text);
        for (json& element : j["data"]) {
            if (element.size() != 48)
                continue;
            *tr.item = std::move(element);
            // Works on the array just moved into tr.item. The move empties the element in j, which
            // does no harm as j is parsed anew in each iteration.
            tr.processLine();
        }
        // Counted before the clear, which lets each iteration start with no records; the clearing
        // itself is part of the measured time.
        records = tr.records.size();
        tr.records.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["records"] = static_cast<double>(records);
    // Iterations times 1000 per second, inverted, is seconds per aircraft: an iteration of 1 ms
    // shows as 1 microsecond.
    state.counters["per_aircraft"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseIntoRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
