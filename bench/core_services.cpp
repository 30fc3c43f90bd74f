// Hot paths of the core services: path mapping (every file access of the scans), geodesy (every
// live aircraft on every 10 ms tick), log lines and reading a configuration file of any encoding.
#include "core/geodesy.h"
#include "core/log.h"
#include "core/textfiles.h"
#include "platform/win/paths.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder of its own for each instance (a static one lives beside those of single benchmarks).
struct TempFolder {
    // The counter belongs to all instances, so a static folder and one made inside a benchmark get
    // different names within the same process.
    static inline int s_count = 0;
    fs::path path = fs::temp_directory_path() / fmt::format("qlbybench-{}-{}", ::getpid(), s_count++);
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
    fs::path operator/(const char* rel) const { return path / rel; }
};

void lf_write(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    // The unnamed stream is destroyed at the end of the statement, so the bytes are on file before
    // anyone reads them.
    std::ofstream(p, std::ios::binary) << bytes;
}

struct Tree {
    TempFolder dir;
    Tree()
    {
        // The root is the temporary folder, so files written under its "c" folder stand for paths
        // on drive C.
        gf_setWindowsRoot(dir.path);
        lf_write(dir / "c/Program Files/Lockheed Martin/Prepar3D v5/SimObjects/Airplanes/B738/aircraft.cfg",
                            "[fltsim.0]\r\ntitle=Boeing 737-800\r\n");
        std::string cfg;
        for (int i = 0; i < 40; ++i)
            cfg += fmt::format("[fltsim.{}]\r\ntitle=Airline {} 737\r\natc_airline=X{}\r\nui_variation=Livery {}\r\n\r\n", i, i, i, i);
        lf_write(dir / "c/aircraft.cfg", cfg);
    }
    // This body runs before the member dir is destroyed, so the root is reset while the folder
    // still exists.
    ~Tree() { gf_setWindowsRoot({}); }
};

// Built on the first call and then shared; callers call it before their loop, so the set-up is not
// timed.
Tree& lf_tree()
{
    static Tree tree;
    return tree;
}

void BM_hostPathExactCase(benchmark::State& state)
{
    lf_tree();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            gf_hostPath("C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\SimObjects\\Airplanes\\B738\\aircraft.cfg"));
}
BENCHMARK(BM_hostPathExactCase);

// Names the same file as BM_hostPathExactCase, with other letter case in every folder and in the
// file name, so the two results can be compared.
void BM_hostPathOtherCase(benchmark::State& state)
{
    lf_tree();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            gf_hostPath("c:\\program files\\lockheed martin\\prepar3d v5\\simobjects\\airplanes\\b738\\AIRCRAFT.CFG"));
}
BENCHMARK(BM_hostPathOtherCase);

void BM_distanceAndBearing(benchmark::State& state)
{
    Lalo a{50.0333, 8.5706}, b{51.4775, -0.4614};
    for (auto _ : state) {
        benchmark::DoNotOptimize(gf_distanceNm(a, b));
        benchmark::DoNotOptimize(gf_initialBearing(a, b));
        // Changes the input on each pass so that the result can't be computed once and reused; a
        // million passes move the point by only 0.001 degrees.
        a.lon += 1e-9;
    }
}
BENCHMARK(BM_distanceAndBearing);

void BM_destinationPoint(benchmark::State& state)
{
    Lalo a{50.0333, 8.5706};
    double bearing = 1.0;
    for (auto _ : state) {
        // The bearing is in radians and the distance in feet, as in lf_ahead of the motion
        // benchmark.
        benchmark::DoNotOptimize(gf_destinationPoint(a, bearing, 42.0));
        bearing += 1e-6;
    }
}
BENCHMARK(BM_destinationPoint);

void BM_logLine(benchmark::State& state)
{
    // Declared before the log is opened and destroyed after gf_closeLog, so the folder isn't
    // removed while the log is open.
    TempFolder dir;
    gf_openLogAt(dir / "Log.txt");
    const std::string line = "DLH4AB  : A320     arrived at stand V155 after 12 minutes of taxi";
    for (auto _ : state)
        gf_logLine(line);
    gf_closeLog();
}
BENCHMARK(BM_logLine);

void BM_readAircraftCfg(benchmark::State& state)
{
    lf_tree();
    std::vector<std::string> lines;
    for (auto _ : state) {
        // clear() keeps the capacity, so a pass starts empty but with its storage still there.
        lines.clear();
        gf_readExtTextFileToStringVector("C:\\aircraft.cfg", lines);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_readAircraftCfg);

}  // namespace
