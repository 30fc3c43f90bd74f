#pragma once
// Lays out everything a run of the program against SimWorld and the stand-in server needs, as a
// user's machine would have it: the program folder (docs, the enciphered data files, the
// RealTraffic key file, the park airport list, and the airport's learned file of earlier visits,
// kept once the program has saved its own), a Prepar3D v5
// installation under the Windows root (the registry entry, Scenery, simobjects.cfg, add-ons.cfg
// with an AI package whose aircraft.cfg files hold the fleet's liveries, scenery.cfg with an
// add-on scenery folder whose BGL file holds the airport's stands: the first run's airport scan
// generates the airport's parking file from it), the program's first settings (the first run
// scans liveries and add-on airports), and the SimWorld scenario with the user
// aircraft parked on the airport's user stand. Used by the demo and the whole-run test.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/e2e/airportlayout.h"
#include "tools/lib/e2e/trafficgen.h"

struct DemoLayoutOptions {
    std::filesystem::path programFolder;   // host path
    std::filesystem::path windowsRoot;     // host path of the Windows drives (QLBY_WINDOWS_ROOT)
    std::filesystem::path dataDownloads;   // host folder with airports.enc, dbase.enc, AIG-regcodes.enc
    std::filesystem::path simScenarioFile; // where the SimWorld scenario is written
    std::string appData = "C:\\Users\\pilot\\AppData\\Roaming";  // APPDATA of the run (a Windows path)
    double frameRate = 30;
    int traceEveryFrames = 1;
    bool keepSettings = true;  // an existing parameters.xml stays as the user left it
    bool learnedFile = true;   // the airport's learned file with the stands' schedules (gf_demoStandUse)
    std::vector<std::pair<std::string, std::string>> settings;  // further first settings (name, value)
};

// The Windows path of the Prepar3D installation that the layout makes.
constexpr const char* DEMO_P3D_PATH = "C:\\Program Files\\Lockheed Martin\\Prepar3D v5";

// The publisher of the parking file that the airport scan generates from the demo's scenery (no
// known publisher's name is in its path).
constexpr const char* DEMO_SCENERY_PUBLISHER = "unknown";
// The airport's learned file below the program folder, in the folder of that publisher.
std::filesystem::path gf_demoLearnedFile(const std::string& icao);

// The Windows path of the airport's add-on scenery folder that the layout makes.
std::string gf_demoSceneryFolder(const std::string& icao);

// What the layout tools take from their command line.
struct DemoLayoutArgs {
    std::string layouts = "data/runways.json";
    std::string airport = "EGLL";
    std::string fleetFile = "data/demo-fleet.json";
    DemoLayoutOptions options;
};
class ToolArgs;
// Takes the current option of args into out when it is --program, --windows-root, --data,
// --sim-scenario, --layouts, --airport, --fleet, --frame-rate or --trace-every (reading its value);
// false for any other option.
bool gf_takeDemoLayoutArg(ToolArgs& args, DemoLayoutArgs& out);
// Whether the four folders and files a layout needs were given.
bool gf_demoLayoutArgsComplete(const DemoLayoutArgs& args);

// Throws std::runtime_error (or std::filesystem::filesystem_error) when a file cannot be made.
void gf_layoutDemo(const AirportLayout& airport, const Fleet& fleet, const DemoLayoutOptions& options);
