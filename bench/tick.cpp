// Cost of one traffic manager tick with 500 active live aircraft and 500 parked static aircraft.
#include <benchmark/benchmark.h>

#include "simlink/simlink.h"
#include "support/benchsupport.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

// Clears both tables first, because the benchmark library may call BM_Tick several times while it
// settles on an iteration count, and leftovers would add to the load.
static void lf_fillTables(int liveCount, int staticCount) {
    gf_initTrafficManager();
    g_liveAcs.clear();
    g_staticAcs.clear();
    for (int i = 0; i < liveCount; ++i) {
        AcData identity;
        identity.callsign = "BEN" + std::to_string(i);
        identity.type = "A320";
        AcRecord record(std::move(identity));
        record.hexid = 0x400000 + static_cast<uint32_t>(i);
        PosSample first;
        first.lat = 50 + i * 0.001;
        first.lon = 8;
        first.alt = 3000 + i;
        first.gs = 220;
        first.airborne = true;
        LiveAc& ac = g_liveAcs.emplace_back(first, std::move(record), 1000.0);
        // Each copy starts from first, so the offsets do not add up: k = 19 gives longitude 8.19
        // and playOutTick 3800.
        for (int k = 1; k < 20; ++k) {
            PosSample next = first;
            next.lon += k * 0.01;
            next.playOutTick = k * 200;
            ac.stream.push_back(next);
        }
        // The flying state is set directly instead of being reached through a spawn; object ids
        // count up from 10, so i = 499 gets 509.
        ac.spawnState = SpawnState::active;
        ac.motionState = MotionState::flying;
        ac.objectid = 10 + static_cast<uint32_t>(i);
        ac.pose.latitude = first.lat;
        ac.pose.longitude = first.lon;
        ac.pose.altitude = first.alt;
    }
    gf_benchAddParkedStatics(staticCount);
}

static void BM_Tick(benchmark::State& state) {
    lf_fillTables(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (int i = 0; i < 1000; ++i)  // the samples fall due; the position buffers reach their size
        lf_handleAddingStack();
    // Read after the warm-up, so the allocations made while buffers grow stay out of
    // allocations_per_tick.
    const uint64_t before = gf_heapAllocations();
    for (auto _ : state)
        lf_handleAddingStack();
    state.counters["allocations_per_tick"] =
        static_cast<double>(gf_heapAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["live"] = static_cast<double>(g_liveAcs.size());
    state.counters["static"] = static_cast<double>(g_staticAcs.size());
    // One item is one tick, so the reported rate is ticks per second, not aircraft per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Tick)->Args({500, 500})->Args({100, 100})->Unit(benchmark::kMicrosecond);
