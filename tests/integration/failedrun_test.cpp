// A run that fails as a new user's first run may: the program from its own folder, headless,
// against SimWorld, with the RealTraffic server unreachable. The window says why through the
// restart countdown, and the failed run leaves the user's settings as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <pugixml.hpp>

#include "common/childprocess.h"
#include "common/testsupport.h"
#include "tools/lib/e2e/airportlayout.h"
#include "tools/lib/e2e/demolayout.h"
#include "tools/lib/e2e/trafficgen.h"
#include "tools/lib/rtserver/rtserver.h"

using namespace std::chrono_literals;

namespace {

const std::string SOURCE = QLBY_SOURCE_DIR;
const std::string BINARY = QLBY_BINARY_DIR;

std::map<std::string, std::string> lf_settings(const std::filesystem::path& file)
{
    std::map<std::string, std::string> values;
    pugi::xml_document doc;
    if (doc.load_file(file.c_str()))
        for (pugi::xml_node p : doc.child("parameters").children("parameter"))
            values.emplace(p.attribute("name").value(), p.attribute("value").value());
    return values;
}

// The texts of the message band in the last dump of the headless window.
std::string lf_messageLine(const std::filesystem::path& dump)
{
    std::string line;
    for (const std::string& l : qlbytest::splitLines(qlbytest::readFile(dump)))
        if (l.rfind("text\tmessage\t", 0) == 0)
            line = l.substr(l.rfind('\t') + 1);
    return line;
}

}  // namespace

TEST(FailedRun, TheCauseStaysOnScreenThroughTheCountdownAndNoSettingIsLost)
{
    qlbytest::TempDir dir;
    DemoLayoutOptions lo;
    lo.programFolder = dir / "program";
    lo.windowsRoot = dir / "windows";
    lo.dataDownloads = BINARY + "/data/downloads";
    lo.simScenarioFile = dir / "sim.json";
    // A manual time shift the user keeps between runs.
    lo.settings = {{"AUTO_RANGE", "false"}, {"RANGE", "10"}, {"KEEP_SIM_TIME_PAR", "true"}, {"TIME_SHIFT_HOURS", "2"}};
    gf_layoutDemo(gf_readAirportLayout(SOURCE + "/data/runways.json", "EGLL"), gf_readFleet(SOURCE + "/data/demo-fleet.json"),
                  lo);
    const std::filesystem::path settingsFile = lo.windowsRoot / "c/Users/pilot/AppData/Roaming/QLBY_P3D/parameters.xml";
    const std::map<std::string, std::string> before = lf_settings(settingsFile);
    ASSERT_EQ(before.at("TIME_SHIFT_HOURS"), "2");

    std::string unreachable;
    {
        RtServer server;
        server.start();
        unreachable = server.baseUrl();
    }
    const std::filesystem::path dump = dir / "screen.txt";
    std::map<std::string, std::string> env{{"QLBY_WINDOWS_ROOT", lo.windowsRoot.string()},
                                           {"APPDATA", lo.appData},
                                           {"QLBY_DATA_KEY_FILE", SOURCE + "/data/test-data.key"},
                                           {"QLBY_DATA_KEY", ""},
                                           {"QLBY_DOWNLOAD_SERVER", ""},
                                           {"QLBY_RT_SERVER", unreachable},
                                           {"QLBY_SIM_SCENARIO", lo.simScenarioFile.string()},
                                           {"QLBY_UI", "headless"},
                                           {"QLBY_UI_DUMP", dump.string()},
                                           {"XDG_RUNTIME_DIR", (dir / "run").string()}};
    std::filesystem::create_directories(dir / "run");
    qlbytest::ChildProcess program(BINARY + "/QLBY_P3D", {}, lo.programFolder, env, dir / "output.txt");

    // The countdown of the restart, second by second, with the cause in front.
    const std::string cause = "Authentication at the RT server failed: Couldn't connect to server - Restarting after ";
    std::set<std::string> seen;
    const auto end = std::chrono::steady_clock::now() + 45s;
    while (std::chrono::steady_clock::now() < end && program.running() && !seen.count("3 seconds")) {
        const std::string line = lf_messageLine(dump);
        if (line.rfind(cause, 0) == 0)
            seen.insert(line.substr(cause.size()));
        std::this_thread::sleep_for(50ms);
    }
    const std::string log = qlbytest::readFile(lo.programFolder / "Log.txt");
    EXPECT_TRUE(seen.count("14 seconds") && seen.count("8 seconds") && seen.count("3 seconds"))
        << "shown: " << seen.size() << " of the seconds; the line now: " << lf_messageLine(dump) << "\n" << log;
    EXPECT_NE(log.find("Authentication failed: Couldn't connect to server"), std::string::npos) << log;

    // The close box during the countdown ends the program.
    program.signal(SIGINT);
    const std::optional<int> code = program.wait(30s);
    ASSERT_TRUE(code.has_value()) << qlbytest::readFile(lo.programFolder / "Log.txt");
    EXPECT_EQ(*code, 0);

    // The first start-up scanned the liveries and the add-on airports to their end and switched
    // both scans off; every other setting the user had is as it was.
    const std::map<std::string, std::string> after = lf_settings(settingsFile);
    for (const auto& [name, value] : before) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(after.count(name));
        EXPECT_EQ(after.at(name), name == "SCAN_LIVERIES" || name == "SCAN_AIRPORTS" ? "false" : value);
    }
}
