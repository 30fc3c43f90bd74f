// The frame flush: one frame's position writes (and events) sent to the simulator.
#include "platform/simconnect/simworld.h"
#include "simlink/simlink.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <stdexcept>

namespace {

// A simulator with `count` of our aircraft, connected and registered as the SimClient thread does.
struct FlushSetup {
    SimWorld world;
    std::vector<std::uint32_t> ids;

    // Brings the connection up in order: start the world, open, define the data, create the
    // aircraft, step the frames until they appear, then collect their ids.
    explicit FlushSetup(int count) : world(lf_scenario())
    {
        world.start();
        HANDLE h = nullptr;
        // A throw here leaves the destructor unrun, since the object was never finished; only the
        // members are destroyed.
        if (FAILED(SimConnect_Open(&h, "QLBY_P3D", nullptr, 0, nullptr, 0)))
            throw std::runtime_error("no simulator");
        // Stored before lf_defineSimData, which gets no handle as an argument.
        g_hSimConnect = h;
        lf_defineSimData();
        for (int i = 0; i < count; ++i)
            SimConnect_AICreateNonATCAircraft(h, "Bench Airliner", fmt::format("B{}", i).c_str(),
                                              SimInitPosition{51.0 + i * 1e-4, 6.0, 3000, 0, 0, 90, 0, 250}, 104);
        world.stepFrames(world.scenario().appearFrames);
        // The user's own aircraft is left out, so that fill() writes only to the created ones.
        for (const SimObjectState& o : world.objects())
            if (!o.user)
                ids.push_back(o.id);
        g_userObjectId = world.scenario().userObjectId;
        SimConnect_CallDispatch(h, [](SimRecv*, std::uint32_t, void*) {}, nullptr);
    }
    ~FlushSetup()
    {
        // Closed in the body because the member world is destroyed right after it.
        SimConnect_Close(g_hSimConnect);
        g_hSimConnect = nullptr;
    }
    static SimScenario lf_scenario()
    {
        SimScenario s;
        // Frames are advanced by hand with stepFrames, so none run in the middle of a measurement.
        s.autoFrames = false;
        s.titles = {{"Bench Airliner"}};
        return s;
    }
    void fill(int tick)
    {
        // Each aircraft gets a new position on each tick: index 2 at tick 1 is written at latitude
        // 51.000201 and altitude 3001.
        for (std::size_t i = 0; i < ids.size(); ++i)
            g_positionFill->push_back(PositionWrite{
                AiPositionData{51.0 + i * 1e-4 + tick * 1e-6, 6.0, -0.05, 0.0, 1.57, 3000.0 + tick, 10, 250}, ids[i]});
        // Hands the filled buffer to the flushing side; without the swap lf_flushSimQueues would
        // not see these writes.
        gf_swapPositionBuffers();
    }
};

void BM_FrameFlushPositions(benchmark::State& state)
{
    FlushSetup setup(static_cast<int>(state.range(0)));
    gf_initSimLink(5);
    int tick = 0;
    for (auto _ : state) {
        // Filling is kept out of the time, so only the flush is measured.
        state.PauseTiming();
        setup.fill(++tick);
        state.ResumeTiming();
        lf_flushSimQueues();
    }
    // Counts positions, not frames: with the argument 1000, each pass adds 1000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameFlushPositions)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A busy frame: 1000 positions and a light set for 20 aircraft.
void BM_FrameFlushPositionsAndEvents(benchmark::State& state)
{
    FlushSetup setup(1000);
    gf_initSimLink(5);
    int tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.fill(++tick);
        // Uses the first 20 ids, so the set-up needs at least that many aircraft. The third light
        // follows the lowest bit of tick and so changes on every frame.
        for (int i = 0; i < 20; ++i)
            gf_queueLightStates(setup.ids[static_cast<std::size_t>(i)], LightStates{1, 1, tick & 1, 0, 1, 1, 0});
        state.ResumeTiming();
        lf_flushSimQueues();
    }
}
BENCHMARK(BM_FrameFlushPositionsAndEvents)->Unit(benchmark::kMicrosecond);

// The traffic manager's side: 1000 appends and the end-of-tick swap.
void BM_FillAndSwap(benchmark::State& state)
{
    FlushSetup setup(1000);
    gf_initSimLink(5);
    int tick = 0;
    for (auto _ : state) {
        // Here fill() is timed, swap included, and no flush runs in between.
        setup.fill(++tick);
        benchmark::DoNotOptimize(g_positionFlush->data());
    }
}
BENCHMARK(BM_FillAndSwap)->Unit(benchmark::kMicrosecond);

}  // namespace
