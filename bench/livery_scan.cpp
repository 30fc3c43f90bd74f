// The livery scan of a generated tree of 2,000 aircraft.cfg files with 20,000 liveries, next to
// merely reading the same files.
#include "core/helpers.h"
#include "core/textfiles.h"
#include "liveries/cfgreader.h"
#include "liveries/dbase.h"
#include "liveries/liverydata.h"
#include "liveries/liveryscan.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// With g_liveriesPerFile this gives 2000 x 10 = 20,000 liveries.
constexpr int g_files = 2000;
constexpr int g_liveriesPerFile = 10;

// Both arrays have ten entries and are indexed without a check: types by f % 10, airlines directly
// by the livery number. More than ten liveries per file would read past the end of g_airlines.
const char* const g_types[] = {"A320", "A321", "B738", "B77W", "A359", "E190", "CRJ9", "AT76", "DH8D", "B789"};
const char* const g_airlines[] = {"DLH", "BAW", "AFR", "KLM", "RYR", "EZY", "UAE", "QTR", "SAS", "IBE"};

// The tree, built once per process in a temporary folder that is removed at exit.
class GeneratedTree {
public:
    // Besides writing the files, this changes the process: it moves the current folder and fills
    // the global type and airline tables and the task limit. Benchmarks therefore call lf_tree()
    // before they use any of these.
    GeneratedTree()
    {
        root = fs::temp_directory_path() / fmt::format("qlby-livery-bench-{}", ::getpid());
        // Removes what an earlier process with the same id may have left behind.
        fs::remove_all(root);
        for (int f = 0; f < g_files; ++f) {
            // File 23 takes g_types[3], so its folder is B77W_0023.
            const char* type = g_types[f % 10];
            fs::path folder = root / "SimObjects" / "Airplanes" / fmt::format("{}_{:04}", type, f);
            // The model and texture folders are named after the model= and texture= values in the
            // cfg, so each livery refers to folders that exist.
            fs::create_directories(folder / "model.main");
            std::string cfg = fmt::format("[General]\natc_type=GENERATED\natc_model={}\nperformance=none\n\n", type);
            // File and livery number both go into the title and registration, which keeps them
            // unique: file 23, livery 4 becomes "Generated RYR B77W livery 23-4" with atc_id
            // G-0023E.
            for (int l = 0; l < g_liveriesPerFile; ++l) {
                fs::create_directories(folder / fmt::format("texture.{}", l));
                cfg += fmt::format(
                    "[fltsim.{}]\ntitle=Generated {} {} livery {}-{}\nsim=plane\nmodel=main\ntexture={}\n"
                    "atc_airline=Generated\natc_id=G-{:04}{}\natc_parking_types=GATE,RAMP\natc_parking_codes={}\n"
                    "ui_manufacturer=Generated\nui_type={}\ndescription=A generated livery for the benchmark\n\n",
                    l, g_airlines[l], type, f, l, l, f, static_cast<char>('A' + l), g_airlines[l], type);
            }
            cfg += "[contact_points]\npoint.0=1, 40, 0, -10, 1500, 0, 1, 50, 0.3, 2.5, 0.8, 4, 4, 0, 220, 250\n";
            std::ofstream(folder / "aircraft.cfg", std::ios::binary) << cfg;
            std::ofstream(folder / "plane.air", std::ios::binary) << "air";
            files.push_back(folder / "aircraft.cfg");
        }
        // Saved before the move into the work folder, so the destructor can go back. Relative
        // output paths now land inside the temporary tree.
        previous = fs::current_path();
        fs::create_directories(root / "work" / "output" / "info");
        fs::current_path(root / "work");
        for (const char* t : g_types)
            g_knownTypes.insert(t);
        // The large and heavy sets together hold each of the ten generated types exactly once,
        // seven and three.
        g_largeTypes = {"A320", "A321", "B738", "E190", "CRJ9", "AT76", "DH8D"};
        g_heavyTypes = {"B77W", "A359", "B789"};
        for (const char* a : g_airlines)
            g_icaoAirlines.insert(a);
        // hardware_concurrency() may return 0 when the number is unknown; at least one task must
        // be allowed.
        g_maxRunningTasks = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    }
    ~GeneratedTree()
    {
        // The error_code overloads report failure without throwing, which a destructor must not
        // do. The current folder is left first because it lies inside the tree being removed.
        std::error_code ec;
        fs::current_path(previous, ec);
        fs::remove_all(root, ec);
    }
    std::string airplanes() const { return (root / "SimObjects" / "Airplanes").string(); }

    fs::path root;
    fs::path previous;
    std::vector<fs::path> files;
};

GeneratedTree& lf_tree()
{
    static GeneratedTree tree;
    return tree;
}

void BM_ReadCfgFiles(benchmark::State& state)
{
    GeneratedTree& tree = lf_tree();
    size_t lines = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter shows the lines of one pass.
        lines = 0;
        for (const fs::path& file : tree.files) {
            // A new vector for each file, so its reservation is part of the measured cost.
            std::vector<std::string> content;
            content.reserve(4048);
            gf_readTextFileAs(gf_detectCharset(file), file, content);
            lines += content.size();
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["files"] = static_cast<double>(tree.files.size());
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ReadCfgFiles)->Unit(benchmark::kMillisecond);

// The task body of every file, one after the other on this thread: reading and parsing without
// the walk and the task threads.
void BM_FileTasksSerial(benchmark::State& state)
{
    GeneratedTree& tree = lf_tree();
    size_t found = 0;
    for (auto _ : state) {
        // Clears what the previous pass collected, so that each pass begins with the same empty
        // lists.
        lf_clearScanLists();
        found = 0;
        for (const fs::path& file : tree.files) {
            g_runningTasks.fetch_add(1);  // the task gives its slot back
            // Rebuilds the path with backslashes from the airplanes folder and the name of the
            // file's own folder, for example ...\A320_0000\aircraft.cfg.
            found += lf_searchLiveriesinFile(1, fmt::format("{}\\{}\\aircraft.cfg", tree.airplanes(),
                                                            file.parent_path().filename().string()))
                         .size();
        }
    }
    lf_clearScanLists();
    state.counters["liveries"] = static_cast<double>(found);
}
BENCHMARK(BM_FileTasksSerial)->Unit(benchmark::kMillisecond);

// The walk with its tasks, at most `tasks` at a time (0: one per hardware thread).
void BM_ScanFolder(benchmark::State& state)
{
    GeneratedTree& tree = lf_tree();
    // Read after lf_tree(), whose constructor sets the limit; an argument of 0 leaves that value
    // in place.
    const int32_t saved = g_maxRunningTasks;
    if (state.range(0) > 0)
        g_maxRunningTasks = static_cast<int32_t>(state.range(0));
    size_t found = 0;
    for (auto _ : state) {
        lf_clearScanLists();
        g_scannedLiveries.clear();
        lf_scanFolder(1, tree.airplanes());
        found = g_scannedLiveries.size();
    }
    // Restored for later benchmarks. For the argument 0 the tasks counter below reads this value,
    // which is the one the passes used.
    g_maxRunningTasks = saved;
    lf_clearScanLists();
    g_scannedLiveries.clear();
    state.counters["liveries"] = static_cast<double>(found);
    state.counters["tasks"] = static_cast<double>(state.range(0) > 0 ? state.range(0) : g_maxRunningTasks.load());
}
// Wall-clock time is used because the work runs on task threads, which the CPU time of the
// benchmark thread would not include.
BENCHMARK(BM_ScanFolder)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole scan of one folder: walk, database corrections, sort, LiveriesScanned.xml, reports.
void BM_ScanFolders(benchmark::State& state)
{
    GeneratedTree& tree = lf_tree();
    for (auto _ : state) {
        ScanResult result = lf_scanFolders({tree.airplanes()});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ScanFolders)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
