// The stands of a park airport's parking file: numbering and the neighbour search over tables of
// an airport's size, spread on a grid of 60 m (the usual case) and, as the worst, all stacked on
// one spot (every pair overlaps, so the answer itself is quadratic).
#include "records/stand.h"
#include "scenery/apfread.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<Stand> lf_grid(int n, double spacingMetres)
{
    std::vector<Stand> stands;
    stands.reserve(static_cast<std::size_t>(n));
    const double degree = spacingMetres / 1852.0 / 60.0;
    for (int i = 0; i < n; ++i)
        stands.emplace_back(std::to_string(i), std::vector<StandOption>{}, 51.47 + (i % 64) * degree, -0.45 + (i / 64) * degree * 1.6, 0,
                            25.0, false, false, false);
    return stands;
}

void BM_NeighboursSpread(benchmark::State& state)
{
    std::vector<Stand> stands = lf_grid(static_cast<int>(state.range(0)), 60);
    for (auto _ : state) {
        gf_numberAndLinkStands(stands);
        benchmark::DoNotOptimize(stands.data());
    }
    state.counters["stands"] = static_cast<double>(stands.size());
}
BENCHMARK(BM_NeighboursSpread)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_NeighboursStacked(benchmark::State& state)
{
    std::vector<Stand> stands = lf_grid(static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        gf_numberAndLinkStands(stands);
        benchmark::DoNotOptimize(stands.data());
    }
}
BENCHMARK(BM_NeighboursStacked)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
