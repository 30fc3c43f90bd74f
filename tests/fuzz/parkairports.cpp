// The user's airports/my_park_airports.txt through lf_readMyParkAirports, then the entry of the
// first park airport written back (gf_writeParkAirportEntry) and the file read again.
// Oracles: nothing escapes the reader; the list holds no code twice and only codes of the airports
// database, each entry with the trimmed fields of one line of the file; after the write the file
// has no repeated line, the first airport's entry reads back as written (its stand left out when
// it would break the line) and every other entry of the list reads back unchanged.
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/helpers.h"
#include "scenery/airports.h"
#include "scenery/parkairport.h"
#include "support/fuzzsupport.h"
#include "traffic/parkairportlist.h"

namespace {

std::vector<std::string> lf_entries() {
    std::vector<std::string> out;
    for (const ParkAirport& p : g_parkAirports)
        out.push_back(p.icao + "|" + p.reservedStand);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qlbyfuzz::setUp("parkairports");
    g_airports = {Airport{"EDDL", "DUS", 51.28, 6.77, 147}, Airport{"EGLL", "LHR", 51.47, -0.45, 83},
                  Airport{"EHAM", "AMS", 52.31, 4.76, -11}, Airport{"KJFK", "JFK", 40.64, -73.78, 13},
                  Airport{"LFPG", "CDG", 49.01, 2.55, 392}};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = "airports/my_park_airports.txt";
    qlbyfuzz::writeFile(file, qlbyfuzz::bytes(data, size));
    try {
        lf_readMyParkAirports();
    } catch (...) {
        qlbyfuzz::unexpectedException("lf_readMyParkAirports");
    }
    const std::vector<std::string> before = lf_entries();
    std::set<std::string> codes;
    for (const ParkAirport& p : g_parkAirports) {
        qlbyfuzz::check(codes.insert(p.icao).second, fmt::format("{} twice in the list", p.icao));
        qlbyfuzz::check(gf_findAirport(p.icao) != nullptr, fmt::format("{} is no airport", p.icao));
        qlbyfuzz::check(p.icao == gf_trim(p.icao) && p.reservedStand == gf_trim(p.reservedStand) &&
                            p.reservedStand.find(',') == std::string::npos,
                        fmt::format("'{}' '{}' are no trimmed fields", p.icao, p.reservedStand));
    }
    if (g_parkAirports.empty())
        return 0;
    const ParkAirport first = g_parkAirports.front();
    try {
        gf_writeParkAirportEntry();
    } catch (...) {
        qlbyfuzz::unexpectedException("gf_writeParkAirportEntry");
    }
    std::istringstream written(qlbyfuzz::readFile(file));
    std::set<std::string> lines;
    for (std::string line; std::getline(written, line);)
        qlbyfuzz::check(lines.insert(line).second, fmt::format("the line '{}' is written twice", line));
    try {
        lf_readMyParkAirports();
    } catch (...) {
        qlbyfuzz::unexpectedException("lf_readMyParkAirports");
    }
    const std::vector<std::string> after = lf_entries();
    const std::string entry =
        first.icao + "|" + (gf_standNameFitsParkList(first.reservedStand) ? first.reservedStand : std::string());
    qlbyfuzz::check(std::find(after.begin(), after.end(), entry) != after.end(), fmt::format("the entry {} is not read back", entry));
    for (const std::string& other : before)
        if (!other.starts_with(first.icao + "|"))
            qlbyfuzz::check(std::find(after.begin(), after.end(), other) != after.end(),
                            fmt::format("the entry {} was lost", other));
    qlbyfuzz::check(after.size() == before.size(), fmt::format("{} entries before, {} after", before.size(), after.size()));
    return 0;
}
