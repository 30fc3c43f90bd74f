// The add-on airport scan of a generated tree of 2,000 scenery BGL files (one airport each with
// 80 stands, 2 helipads and 300 further subrecords, about 25 KB a file), next to merely reading
// the same files.
#include "core/folders.h"
#include "core/helpers.h"
#include "scenery/addonscan.h"
#include "scenery/bgldecoder.h"
#include "tools/lib/bgl/bglwriter.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int g_files = 2000;
constexpr int g_stands = 80;
constexpr int g_fillers = 300;

// A four-character code of capital letters and digits for the file's number.
std::string lf_code(int n)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string code = "Q";
    for (int i = 0; i < 3; ++i) {
        code += digits[n % 36];
        n /= 36;
    }
    return code;
}

// The tree, built once per process in a temporary folder that is removed at exit.
class GeneratedTree {
public:
    GeneratedTree()
    {
        root = fs::temp_directory_path() / fmt::format("qlby-airport-bench-{}", ::getpid());
        fs::remove_all(root);
        for (int f = 0; f < g_files; ++f) {
            BglFile file;
            BglAirport& a = file.airports.emplace_back();
            a.ident = lf_code(f);
            a.lat = 40 + f * 0.01;
            a.lon = 8;
            a.altitudeMm = 400000;
            a.subrecords.push_back(gf_bglName(fmt::format("Generated airport {}", f)));
            for (int h = 0; h < 2; ++h) {
                BglHelipad pad;
                pad.lat = a.lat + 0.001 * h;
                pad.lon = a.lon - 0.002;
                pad.widthM = 20;
                a.subrecords.push_back(gf_bglHelipad(pad));
            }
            for (int i = 0; i < g_fillers; ++i)
                a.subrecords.push_back(gf_bglFiller(static_cast<uint16_t>(0x0011 + i % 8), 58));
            std::vector<BglParking> items;
            for (int s = 0; s < g_stands; ++s) {
                BglParking p;
                p.nameIndex = 10;
                p.number = static_cast<uint32_t>(s + 1);
                p.type = 8 + s % 3;
                p.lat = a.lat + 0.0004 * s;
                p.lon = a.lon + 0.001;
                p.radiusM = 25;
                p.headingDeg = static_cast<float>(s * 7 % 360);
                p.airlineCodes = {"DLH", "SWR"};
                items.push_back(p);
            }
            a.subrecords.push_back(gf_bglParkingList(items, a));
            const fs::path path = root / "Addons" / fmt::format("Publisher {}", f % 40) / a.ident / "scenery" / (a.ident + ".bgl");
            gf_writeBgl(file, path);
            files.push_back(path);
        }
        previous = fs::current_path();
        fs::create_directories(root / "work" / g_myThirdpartyFolder);
        fs::create_directories(root / "work" / g_myOrbxFolder);
        fs::current_path(root / "work");
        g_maxRunningTasks = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
        g_stockAirportsPath = "C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\Scenery";
    }
    ~GeneratedTree()
    {
        std::error_code ec;
        fs::current_path(previous, ec);
        fs::remove_all(root, ec);
    }
    std::string addons() const { return (root / "Addons").string(); }

    fs::path root;
    fs::path previous;
    std::vector<fs::path> files;
};

GeneratedTree& lf_tree()
{
    static GeneratedTree tree;
    return tree;
}

void lf_clearScanLog()
{
    std::lock_guard lock(g_scanLogMutex);
    g_scanLog.clear();
}

void BM_ReadBglFiles(benchmark::State& state)
{
    GeneratedTree& tree = lf_tree();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const fs::path& file : tree.files) {
            std::ifstream in(file, std::ios::binary);
            const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            bytes += content.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = static_cast<double>(tree.files.size());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ReadBglFiles)->Unit(benchmark::kMillisecond);

// The pre-test of the walk on every file.
void BM_AirportSectionTest(benchmark::State& state)
{
    GeneratedTree& tree = lf_tree();
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const fs::path& file : tree.files)
            found += lf_hasAirportSection(file.string()) ? 1 : 0;
    }
    state.counters["airports"] = found;
}
BENCHMARK(BM_AirportSectionTest)->Unit(benchmark::kMillisecond);

// The task body of every file, one after the other on this thread: decoding and writing the
// parking files without the walk and the task threads.
void BM_DecodeSerial(benchmark::State& state)
{
    GeneratedTree& tree = lf_tree();
    for (auto _ : state) {
        lf_clearScanLog();
        for (const fs::path& file : tree.files) {
            g_runningTasks.fetch_add(1);  // the task gives its slot back
            lf_processBGLfile(file.string());
        }
    }
    lf_clearScanLog();
}
BENCHMARK(BM_DecodeSerial)->Unit(benchmark::kMillisecond);

// The walk with its tasks, at most `tasks` at a time (0: one per hardware thread).
void BM_ScanFolder(benchmark::State& state)
{
    GeneratedTree& tree = lf_tree();
    const int32_t saved = g_maxRunningTasks;
    if (state.range(0) > 0)
        g_maxRunningTasks = static_cast<int32_t>(state.range(0));
    std::size_t generated = 0;
    for (auto _ : state) {
        lf_clearScanLog();
        lf_scanFolderForAirports(tree.addons());
        std::lock_guard lock(g_scanLogMutex);
        generated = static_cast<std::size_t>(
            std::count_if(g_scanLog.begin(), g_scanLog.end(), [](const std::string& l) { return l.starts_with("Generated "); }));
    }
    g_maxRunningTasks = saved;
    lf_clearScanLog();
    state.counters["generated"] = static_cast<double>(generated);
    state.counters["tasks"] = static_cast<double>(state.range(0) > 0 ? state.range(0) : g_maxRunningTasks.load());
}
BENCHMARK(BM_ScanFolder)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
