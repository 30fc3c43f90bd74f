// Start-up cost of the shipped data files: decrypting them, reading the airports and the
// aircraft database, and the closest-airport scan over the whole table.
#include "core/datafiles.h"
#include "core/log.h"
#include "liveries/dbase.h"
#include "scenery/airports.h"
#include "tools/lib/encdata.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The shipped sources, found beside this file.
const std::filesystem::path c_data = std::filesystem::path(__FILE__).parent_path().parent_path() / "data";

// Copies the bytes unchanged, without line end conversion. A file that can't be opened gives an
// empty string, not an error.
std::string lf_read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void BM_DecryptAirports(benchmark::State& state)
{
    const DataKey key;
    // Enciphered once with the same key before the loop, so that only decryption is timed.
    const std::string enc = gf_encipherBytes(key.bytes, lf_read(c_data / "airports.xml"));
    for (auto _ : state) {
        std::string plain = gf_decryptBytes(key, enc);
        benchmark::DoNotOptimize(plain.data());
    }
    // The rate counts enciphered bytes, the size of enc once for each pass.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * enc.size()));
}
BENCHMARK(BM_DecryptAirports)->Unit(benchmark::kMillisecond);

void BM_ReadAirports(benchmark::State& state)
{
    const std::string xml = lf_read(c_data / "airports.xml");
    for (auto _ : state) {
        // Emptying the table is part of the timed pass. It makes each pass read into an empty
        // table, so the counter below shows the airports of one read and not a sum.
        gf_resetAirports();
        gf_readAirportsText(xml, "input/airports.xml");
    }
    state.counters["airports"] = static_cast<double>(g_airports.size());
}
BENCHMARK(BM_ReadAirports)->Unit(benchmark::kMillisecond);

void BM_ReadDbase(benchmark::State& state)
{
    const std::string xml = lf_read(c_data / "dbase.xml");
    for (auto _ : state) {
        // Cleared for the same reason as the airports: each pass has to start from an empty
        // database.
        gf_clearDbase();
        gf_readDbaseText(xml, "input/dbase.xml");
    }
    state.counters["types"] = static_cast<double>(g_knownTypes.size());
}
BENCHMARK(BM_ReadDbase)->Unit(benchmark::kMillisecond);

void BM_ClosestAirport(benchmark::State& state)
{
    // The airport table is global and BM_ReadAirports fills it too, so it is reset here to give
    // the same table whichever benchmarks ran before.
    gf_resetAirports();
    gf_readAirportsText(lf_read(c_data / "airports.xml"),
                        "input/airports.xml");
    for (auto _ : state)
        benchmark::DoNotOptimize(gf_closestAirport(51.2895, 6.7668));  // EDDL, no neighbour within 5 nm
}
BENCHMARK(BM_ClosestAirport)->Unit(benchmark::kMicrosecond);

}  // namespace
