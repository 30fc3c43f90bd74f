// Cost of one static parking calculation (at airports of 500 and 200 stands) and of one re-park at
// an airport of 500 stands whose schedules fill the whole week (four aircraft a day on every stand). The parked-traffic request
// waits for the service and is left out (as after a refusal).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/parkchoice.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "realtraffic/trafficreader.h"
#include "records/stand.h"
#include "scenery/apfread.h"
#include "traffic/parkcalc.h"
#include "traffic/parkingdriver.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

namespace {

// Stands on a grid of 70 m; on each one four visits a day of 2 to 6 half-hours, by 50
// registrations of airline types, all week.
void lf_fillStands(int count) {
    g_stands.clear();
    // The fixed seed gives the same schedules on every run. Adding, removing or reordering a draw
    // below changes all that follow, and results are then no longer comparable.
    std::mt19937 rng(20240601);
    const char* types[] = {"A320", "B738", "A333", "B77W"};
    // Metres to nautical miles to degrees of latitude: 70 m is about 0.00063 degrees.
    const double degree = 70 / 1852.0 / 60.0;
    for (int i = 0; i < count; ++i) {
        std::vector<StandOption> schedule;
        for (int day = 1; day <= 7; ++day)
            for (int visit = 0; visit < 4; ++visit) {
                StandOption option;
                // One draw decides airline, type and registration together, so a registration
                // always has the same airline and type. On stand 0, n = 7 gives DLH, B77W and
                // G-B091.
                const unsigned n = rng() % 50;
                option.airline = n % 3 == 0 ? "BAW" : n % 3 == 1 ? "DLH" : "KLM";
                option.type = types[n % 4];
                // The stand's remainder by 13 fills the gaps between the multiples of 13, so
                // stands share registrations only if their indexes differ by a multiple of 13.
                option.reg = fmt::format("G-B{:03}", n * 13 + static_cast<unsigned>(i) % 13);
                option.callsign = fmt::format("{}{}", option.airline, 100 + n + static_cast<unsigned>(visit));
                option.callsign2 = fmt::format("{}{}", option.airline, 200 + n + static_cast<unsigned>(visit));
                // Each visit has its own window of 12 half-hours. It starts in the first six and
                // lasts 2 to 6, so it ends before the next visit begins.
                const int start = visit * 12 + static_cast<int>(rng() % 6);
                const int length = 2 + static_cast<int>(rng() % 5);
                // Sets one bit for each half-hour of the stay: a start of 14 and a length of 3 set
                // bits 14, 15 and 16. The test against 48 keeps the bits within one day.
                for (int h = start; h < start + length && h < 48; ++h)
                    option.halfHours |= uint64_t{1} << h;
                option.day = day;
                option.source = 1;
                option.real = visit == 3 ? 0 : 1;
                schedule.push_back(option);
            }
        // Rows of 25 stands. The factor 1.6 makes up for the shorter degree of longitude at this
        // latitude, 1 / cos(51.47) being about 1.6.
        g_stands.emplace_back(std::to_string(i), std::move(schedule), 51.47 + (i % 25) * degree,
                              -0.45 + (i / 25) * degree * 1.6, 0, 30.0, false, false, false);
    }
    gf_numberAndLinkStands(g_stands);
    for (Stand& stand : g_stands) {
        // Starts again on each stand, so the 7 x 4 options are numbered 1 to 28.
        int32_t index = 0;
        for (StandOption& option : stand.options)
            option.index = ++index;
    }
}

// Puts the global tables and settings into a known state, since the benchmarks share them. The
// stands come last, after types and wingspans are known.
void lf_setUp(int stands = 500) {
    gf_initTrafficManager();
    for (const char* type : {"A320", "B738", "A333", "B77W"})
        g_knownTypes.insert(type);
    // Half wingspans are kept in nautical miles: 17.9 m is about 0.0097.
    g_halfWingspans["A320"] = 17.9 / 1852;
    g_halfWingspans["B738"] = 17.9 / 1852;
    g_halfWingspans["A333"] = 30.2 / 1852;
    g_halfWingspans["B77W"] = 32.4 / 1852;
    g_liveAcs.clear();
    g_staticAcs.clear();
    parking_percentage.value = 30;
    CUSTOM_PARKING_PERCENTAGE.value = -1;
    MAX_PARK_SEL.value = 500;
    MAX_FIT.value = 47;
    PARK_SOFT.value = true;
    RT_PARKTRAFFIC_ONLY.value = false;
    LOG.value = false;
    // Each benchmark that calls lf_setUp sets this back to false at its end.
    g_parkedTrafficRefused = true;
    g_dayHalfHourNow = gf_makeWeekSlot(21, 3);
    lf_fillStands(stands);
}

// The stack's choices as active static aircraft, as after their placement.
void lf_parkTheStack() {
    g_staticAcs.clear();
    uint32_t number = 0;
    for (const StaticChoice& choice : g_staticStack) {
        ++number;
        StaticAc& ac = gf_benchParkChoice(choice, number, 100 + number);
        // The remainder keeps the half-hour between 1 and 21, so the time stays on the same day: 5
        // half-hours parked give 16, and 30 give 12.
        ac.parkedSince = gf_makeWeekSlot(static_cast<uint32_t>(21 - choice.halfHoursParked % 21), 3);
    }
    // The choices are aircraft now; left on the stack, they would still count as waiting to be
    // placed.
    g_staticStack.clear();
}

void BM_StaticParkingCalculation(benchmark::State& state) {
    lf_setUp(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        calculateStaticParking();
        benchmark::DoNotOptimize(g_staticStack.data());
    }
    state.counters["stands"] = static_cast<double>(g_stands.size());
    // The size after the last pass.
    state.counters["chosen"] = static_cast<double>(g_staticStack.size());
    g_parkedTrafficRefused = false;
}
BENCHMARK(BM_StaticParkingCalculation)->Arg(500)->Arg(200)->Unit(benchmark::kMillisecond);

// The parked traffic of an answer (one aircraft on each stand) placed as static choices at an
// airport of 200 stands, every stand wanted.
void BM_ParkedTrafficPlacement(benchmark::State& state) {
    lf_setUp(static_cast<int>(state.range(0)));
    CUSTOM_PARKING_PERCENTAGE.value = 100;
    std::vector<PtRecord> records;
    for (const Stand& stand : g_stands) {
        // The record's fields follow from the stand number: stand 7 gets BAW5007, an A320, G-P007
        // and slot 7, at the stand's own position.
        PtRecord& r = records.emplace_back();
        r.ac.callsign = fmt::format("BAW{}", 5000 + stand.number);
        r.ac.type = stand.number % 2 ? "A320" : "B738";
        r.ac.registration = fmt::format("G-P{:03}", stand.number);
        r.lat = stand.latitude;
        r.lon = stand.longitude;
        r.hexid = 0xc00000 + static_cast<uint32_t>(stand.number);
        r.slot = stand.number % 40;
        r.stand = "EGLL_" + stand.name;
    }
    {
        // The lock ends with this block and isn't held while lf_placeParkTraffic runs.
        std::lock_guard lock(g_trafficReader.ptMutex);
        g_trafficReader.ptRecords = records;
    }
    for (auto _ : state) {
        // Undoes the previous pass, since stands already chosen would leave nothing to place. This
        // reset is part of the measured time.
        g_staticStack.clear();
        for (Stand& stand : g_stands)
            stand.staticChosen = stand.userReserved = stand.excluded = false;
        lf_placeParkTraffic();
        benchmark::DoNotOptimize(g_staticStack.data());
    }
    state.counters["stands"] = static_cast<double>(g_stands.size());
    state.counters["chosen"] = static_cast<double>(g_staticStack.size());
    // Empties the shared records and restores the percentage, so that later benchmarks don't find
    // this traffic.
    std::lock_guard lock(g_trafficReader.ptMutex);
    g_trafficReader.ptRecords.clear();
    CUSTOM_PARKING_PERCENTAGE.value = -1;
    g_parkedTrafficRefused = false;
}
BENCHMARK(BM_ParkedTrafficPlacement)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Repark(benchmark::State& state) {
    lf_setUp();
    calculateStaticParking();
    lf_parkTheStack();
    // A copy of the parked state, from which each pass starts again.
    const std::vector<StaticAc> parked = g_staticAcs;
    g_dayHalfHourNow = gf_makeWeekSlot(22, 3);  // half an hour later
    size_t removed = 0, added = 0;
    for (auto _ : state) {
        // Restoring the aircraft and emptying the queue is not timed. Without it, a second pass
        // would re-park an airport that was already adjusted.
        state.PauseTiming();
        g_staticAcs = parked;
        g_removeQueue.clear();
        state.ResumeTiming();
        gf_adjustParking(false);
        removed = g_removeQueue.size();
        added = g_staticStack.size();
    }
    state.counters["statics"] = static_cast<double>(parked.size());
    state.counters["removed"] = static_cast<double>(removed);
    state.counters["added"] = static_cast<double>(added);
    g_parkedTrafficRefused = false;
}
BENCHMARK(BM_Repark)->Unit(benchmark::kMillisecond);

}  // namespace
