// Cost of one traffic manager tick with every live aircraft moving along its track: half of them
// taxiing with a turn at every other sample (ground curves), half flying a climbing and turning
// track, plus parked static aircraft.
#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>

#include "core/geodesy.h"
#include "simlink/simlink.h"
#include "support/benchsupport.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

// Makes the next sample of a track by copying from, moving it nm along the bearing and advancing
// its tick. The distance is converted to feet and the bearing to radians for gf_destinationPoint.
// True airspeed is set equal to ground speed, and any altitude above 0 counts as airborne.
static PosSample lf_ahead(const PosSample& from, double bearingDeg, double nm, double alt, double gs, double vs,
                          int32_t ticks) {
    const Lalo p = gf_destinationPoint(Lalo{from.lat, from.lon}, bearingDeg * DEG2RAD, nm * 6076.11549);
    PosSample s = from;
    s.lat = p.lat;
    s.lon = p.lon;
    s.alt = alt;
    s.gs = gs;
    s.tas = gs;
    s.vs = vs;
    s.track = bearingDeg;
    s.airborne = alt > 0;
    s.playOutTick = from.playOutTick + ticks;
    return s;
}

// Adds an aircraft as if the simulator had already created it: active, with an object id and a
// pose at the first sample. The returned reference is used only until the next aircraft is added.
static LiveAc& lf_addMover(int i, const PosSample& first) {
    AcData identity;
    identity.callsign = "MOV" + std::to_string(i);
    identity.airline = "MOV";
    identity.type = "A320";
    AcRecord record(std::move(identity));
    record.hexid = 0x400000 + static_cast<uint32_t>(i);
    record.standTaxiKt = 4;
    record.climbStepMax = 0.6;
    LiveAc& ac = g_liveAcs.emplace_back(first, std::move(record), 1000.0);
    ac.spawnState = SpawnState::active;
    // Parked statics get ids from 1000 up, so the two ranges stay apart for up to 990 live
    // aircraft.
    ac.objectid = 10 + static_cast<uint32_t>(i);
    ac.pose.latitude = first.lat;
    ac.pose.longitude = first.lon;
    ac.pose.altitude = first.alt;
    ac.touchedDown = !first.airborne;
    ac.motionState = first.airborne ? MotionState::flying : MotionState::taxi;
    ac.agl = first.airborne ? first.alt : 0;
    return ac;
}

static void lf_fillTables(int liveCount, int staticCount, int samples) {
    gf_initTrafficManager();
    g_liveAcs.clear();
    g_staticAcs.clear();
    g_tickCount = 0;
    for (int i = 0; i < liveCount; ++i) {
        // Odd indexes fly and even ones taxi, half of each.
        const bool air = i % 2 == 1;
        PosSample first;
        // Starting points form rows of 20, 0.05 degrees apart. Aircraft 23 is in row 1, column 3:
        // latitude 40.05, longitude 8.15, flying at 4460 ft.
        first.lat = 40 + (i / 20) * 0.05;
        first.lon = 8 + (i % 20) * 0.05;
        first.alt = air ? 4000 + 20 * i : 0;
        first.gs = air ? 250 : 15;
        first.tas = first.gs;
        first.airborne = air;
        LiveAc& ac = lf_addMover(i, first);
        double bearing = 90;
        double alt = first.alt;
        for (int k = 1; k < samples; ++k) {
            // The constructor has put the first sample into the stream, so back() is valid here.
            // lf_ahead returns a copy before push_back can move the samples.
            const PosSample& last = ac.stream.back();
            if (air) {
                // 8 s apart, turning 10 degrees either way, climbing and descending 1000 ft/min.
                bearing += (k % 2 == 0) ? 10 : -10;
                // The sign changes every 20 samples. A step is 1000 * 8 / 60 = 133 ft, so a track
                // stays between about 133 ft below and 2533 ft above its start and never reaches
                // the ground.
                const double vs = (k / 20) % 2 == 0 ? 1000 : -1000;
                alt += vs * 8 / 60;
                ac.stream.push_back(lf_ahead(last, bearing, 250.0 * 8 / 3600, alt, 250, vs, 800));
            } else {
                // 6 s apart at 15 kt, a 30 degree turn at every other sample.
                if (k % 2 == 0)
                    bearing += (k % 4 == 0) ? 30 : -30;
                // 15 kt for 6 s is 0.025 nm, and 6 s are 600 ticks of 10 ms. The bearing switches
                // between 90 and 60 degrees.
                ac.stream.push_back(lf_ahead(last, bearing, 15.0 * 6 / 3600, 0, 15, 0, 600));
            }
        }
        // Points the aircraft at its second sample, so it doesn't begin with a turn; a track of
        // one sample has no direction and gets 0.
        ac.pose.heading = ac.stream.size() > 1
                              ? gf_initialBearing(Lalo{first.lat, first.lon}, Lalo{ac.stream[1].lat, ac.stream[1].lon})
                              : 0;
    }
    gf_benchAddParkedStatics(staticCount);
    std::lock_guard lock(g_simConnectMutex);
    // Reserved in advance so that growing buffers don't show up as allocations of the tick.
    g_positionBuffers[0].reserve(512);
    g_positionBuffers[1].reserve(512);
    g_simEvents.clear();
    g_simEvents.reserve(1 << 16);
}

static void BM_MovingTick(benchmark::State& state) {
    const int live = static_cast<int>(state.range(0));
    // 200 samples give a ground track 199 x 600 = 119,400 ticks, well beyond the 100 warm-up and
    // 20,000 measured ones, so no aircraft runs out of track.
    lf_fillTables(live, static_cast<int>(state.range(1)), 200);
    for (int i = 0; i < 100; ++i)  // the first segments are set up
        lf_handleAddingStack();
    uint64_t allocations = 0;
    int64_t sinceFlush = 0;
    for (auto _ : state) {
        // The difference of two readings covers the tick alone and leaves out allocations made by
        // the set-up and the benchmark library.
        const uint64_t before = gf_heapAllocations();
        lf_handleAddingStack();
        allocations += gf_heapAllocations() - before;
        if (++sinceFlush == 1000) {
            // The simulator link would have sent the queued events by now.
            state.PauseTiming();
            std::lock_guard lock(g_simConnectMutex);
            // Clearing keeps the reserved capacity, so later ticks can queue events without
            // allocating.
            g_simEvents.clear();
            sinceFlush = 0;
            state.ResumeTiming();
        }
    }
    // Counted after the loop to show that the aircraft were still moving and the measurement
    // wasn't of idle ones.
    int moving = 0, onCurves = 0;
    for (const LiveAc& ac : g_liveAcs) {
        moving += ac.spawnState == SpawnState::active && !ac.stream.empty() && !ac.stream.front().stationary;
        onCurves += ac.curve.inUse();
    }
    state.counters["allocations_per_tick"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["live"] = static_cast<double>(g_liveAcs.size());
    state.counters["moving_at_end"] = moving;
    state.counters["on_curves_at_end"] = onCurves;
    // The library multiplies by the iterations and divides by the time: 500 aircraft at 100
    // microseconds a tick give 5 million a second.
    state.counters["aircraft_ticks"] =
        benchmark::Counter(static_cast<double>(live), benchmark::Counter::kIsIterationInvariantRate);
    state.SetItemsProcessed(state.iterations());
}
// Up to 60000 ticks (the ground tracks last 200 x 600 ticks).
BENCHMARK(BM_MovingTick)->Args({500, 500})->Args({100, 100})->Unit(benchmark::kMicrosecond)->Iterations(20000);
