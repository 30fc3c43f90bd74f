// One scenery BGL file through the scan's pre-test lf_hasAirportSection and the decoding task
// lf_processBGLfile, as the airport scan runs them (publisher "unknown": every airport with stands
// is generated into airports/my_thirdparty).
// Oracles: the task raises nothing but its documented std::exception (the file abandoned) and
// gives its slot back on every way out; every generated file is named by a code of four capital
// letters or digits, loads, names P3D in its meta block, has an airport name of UTF-8 without
// control characters and an altitude of -20 to 10000 ft, counts its stands right and holds them
// with unique names in byte order, each with a position on the globe, a finite heading, a radius
// of a helipad above 0 or of a stand from 1 to 200 m, and each read back by the program's stand
// reader; the scan log reports each generated file with its number of stands; a found airport is
// a generated file.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/folders.h"
#include "core/helpers.h"
#include "platform/win/paths.h"
#include "platform/win/utf8.h"
#include "scenery/addonscan.h"
#include "scenery/apffile.h"
#include "scenery/bgldecoder.h"
#include "support/fuzzsupport.h"

namespace fs = std::filesystem;

namespace {

const std::string lc_path = "E:\\Addons\\Fuzz Airport\\scenery\\AIRPORT.bgl";

bool lf_isCode(const std::string& stem)
{
    if (stem.size() != 4)
        return false;
    for (char c : stem)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

double lf_number(const pugi::xml_node& node, const char* name)
{
    const pugi::xml_attribute a = node.attribute(name);
    qlbyfuzz::check(bool(a), fmt::format("parkpos {} without {}", node.attribute("id").value(), name));
    return a.as_double(std::nan(""));
}

void lf_checkGenerated(const fs::path& file, const std::vector<std::string>& scanLog)
{
    const std::string stem = file.stem().string();
    qlbyfuzz::check(file.extension() == ".xml" && lf_isCode(stem), fmt::format("generated file '{}'", file.string()));
    pugi::xml_document doc;
    qlbyfuzz::check(bool(doc.load_file(file.c_str())), fmt::format("{} does not load", stem));
    qlbyfuzz::check(bool(doc.select_node("/meta/info[@name='P3D']")), fmt::format("{} names no P3D", stem));
    std::map<std::string, std::string> parameters;
    for (pugi::xml_node p : doc.child("parameters").children("parameter"))
        parameters[p.attribute("name").value()] = p.attribute("value").value();
    const std::string& name = parameters["airport_name"];
    std::string error;
    qlbyfuzz::check(gf_decodeUtf8(name, nullptr, &error), fmt::format("{} name is no UTF-8: {}", stem, error));
    for (char c : name)
        qlbyfuzz::check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, fmt::format("{} name has a control character", stem));
    const int altitude = gf_apfIntText(parameters["altitude"]);
    qlbyfuzz::check(altitude >= -20 && altitude <= 10000, fmt::format("{} altitude {}", stem, altitude));
    qlbyfuzz::check(parameters["publisher"] == "unknown" && parameters["BGLpath"] == lc_path, fmt::format("{} publisher", stem));

    std::vector<Stand> readBack;
    std::string previous;
    std::size_t count = 0;
    for (pugi::xml_node p : doc.child("parkpositions").children("parkpos")) {
        const std::string id = p.attribute("id").value();
        qlbyfuzz::check(count == 0 || previous < id, fmt::format("{}: {} after {}", stem, id, previous));
        previous = id;
        ++count;
        const double lat = lf_number(p, "latitude"), lon = lf_number(p, "longitude");
        const double heading = lf_number(p, "heading"), radius = lf_number(p, "radius");
        qlbyfuzz::check(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180, fmt::format("{} {} at {}, {}", stem, id, lat, lon));
        qlbyfuzz::check(std::isfinite(heading), fmt::format("{} {} heading {}", stem, id, heading));
        const bool heli = p.attribute("heli").as_bool(false);
        qlbyfuzz::check(heli ? radius >= 0 && std::isfinite(radius) : radius >= 1 && radius <= 200,
                        fmt::format("{} {} radius {}", stem, id, radius));
        lf_readParkpos(p, id, 1, readBack);
    }
    qlbyfuzz::check(count > 0 && fmt::format("{}", count) == parameters["num_parkpos"], fmt::format("{} counts {}", stem, count));
    qlbyfuzz::check(readBack.size() == count, fmt::format("{}: {} of {} stands read back", stem, readBack.size(), count));
    const std::string line = fmt::format("Generated {}.xml: {} position", stem, count);
    bool reported = false;
    for (const std::string& l : scanLog)
        reported |= l.starts_with(line);
    qlbyfuzz::check(reported, fmt::format("no scan-log line '{}'", line));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("bgl");
    fs::create_directories(g_myThirdpartyFolder);
    fs::create_directories(g_myOrbxFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qlbyfuzz::emptyFolder(g_myThirdpartyFolder);
    qlbyfuzz::emptyFolder(g_myOrbxFolder);
    {
        std::lock_guard lock(g_scanLogMutex);
        g_scanLog.clear();
    }
    g_scanFoundAirports = false;
    qlbyfuzz::writeFile(gf_hostPath(lc_path), qlbyfuzz::bytes(data, size));

    lf_hasAirportSection(lc_path);
    g_runningTasks = 1;
    try {
        lf_processBGLfile(lc_path);
    } catch (const std::exception&) {
        // The file is abandoned; what was written before stays and is checked below.
    } catch (...) {
        qlbyfuzz::unexpectedException("lf_processBGLfile");
    }
    qlbyfuzz::check(g_runningTasks.load() == 0, "the task kept its slot");

    std::vector<std::string> scanLog;
    {
        std::lock_guard lock(g_scanLogMutex);
        scanLog = g_scanLog;
    }
    qlbyfuzz::check(fs::is_empty(g_myOrbxFolder), "a file of an unknown publisher in my_ORBX");
    std::size_t files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(g_myThirdpartyFolder)) {
        lf_checkGenerated(e.path(), scanLog);
        ++files;
    }
    qlbyfuzz::check(g_scanFoundAirports.load() == (files > 0), fmt::format("found {} with {} files", g_scanFoundAirports.load(), files));
    return 0;
}
