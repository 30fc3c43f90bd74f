// The park airport's parking file through gf_readApf: the input is the file
// airports/my_thirdparty/EGLL.xml and, after a line "--8<--", its learned file
// airports/learned/stock/EGLL.xml (the learned file of the publisher "stock"), with fake traffic on.
// Oracles: the result is empty, "no stands found" or one of the documented error texts (a file
// not loaded, a meta block refused, user errors 65 and 94, the narrowing error of the size test);
// a read that got to its end says so and one that did not does not; a table read is bounded,
// numbered 1..n, its stands have finite positions that are not both 0 and half-hours below 48,
// its neighbour lists are sorted, without the stand itself, within the table and mutual; with a
// learned file the quality factor is the merged table's (-1, or its parts within 0..100); the
// table written as a full file reads back with the same stands at the same places.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "core/settings.h"
#include "scenery/apffile.h"
#include "scenery/apfread.h"
#include "scenery/parkairport.h"
#include "scenery/qualityfactor.h"
#include "support/fuzzsupport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* FILE_PATH = "airports/my_thirdparty/EGLL.xml";
constexpr const char* LEARNED_PATH = "airports/learned/stock/EGLL.xml";

bool lf_documentedError(const std::string& result)
{
    if (result.starts_with(fmt::format("{}: could not load file: ", FILE_PATH)) ||
        result.starts_with(fmt::format("{}: refused to load (", FILE_PATH)))
        return true;
    return result == "gf_readApf: 65: Parameter altitude not found" || result == "gf_readApf: narrowing_error" ||
           (result.starts_with("gf_readApf: 94: Parking position ") && result.ends_with(" appears more than once?"));
}

void lf_checkTable(const std::vector<Stand>& stands)
{
    qlbyfuzz::check(stands.size() <= MAX_APF_STANDS, fmt::format("{} stands", stands.size()));
    for (std::size_t i = 0; i < stands.size(); ++i) {
        const Stand& s = stands[i];
        qlbyfuzz::check(s.number == static_cast<int32_t>(i + 1), fmt::format("stand {} has the number {}", i + 1, s.number));
        qlbyfuzz::check(std::isfinite(s.latitude) && std::isfinite(s.longitude) && !(s.latitude == 0 && s.longitude == 0),
                        fmt::format("stand {} at {}, {}", s.name, s.latitude, s.longitude));
        qlbyfuzz::check(s.options.size() <= MAX_STAND_OPTIONS + 1, fmt::format("stand {} has {} entries", s.name, s.options.size()));
        for (const StandOption& o : s.options)
            qlbyfuzz::check(o.halfHours >> 48 == 0, fmt::format("stand {} has half-hours above 47", s.name));
        qlbyfuzz::check(std::is_sorted(s.neighbours.begin(), s.neighbours.end()) &&
                            std::adjacent_find(s.neighbours.begin(), s.neighbours.end()) == s.neighbours.end(),
                        fmt::format("the neighbours of {} are not sorted and unique", s.name));
        for (const int32_t n : s.neighbours) {
            qlbyfuzz::check(n >= 1 && n <= static_cast<int32_t>(stands.size()) && n != s.number,
                            fmt::format("stand {} has the neighbour {}", s.name, n));
            const std::vector<int32_t>& back = stands[static_cast<std::size_t>(n - 1)].neighbours;
            qlbyfuzz::check(std::binary_search(back.begin(), back.end(), s.number),
                            fmt::format("stand {} is no neighbour of its neighbour {}", s.name, n));
        }
    }
}

// With a learned file the factor is the one of the merged table (fake entries count for nothing):
// -1, or both parts within 0..100.
void lf_checkQuality(int64_t packed, const std::vector<Stand>& stands)
{
    qlbyfuzz::check(packed == gf_qualityFactor(stands), "the quality factor is not the merged table's");
    const int32_t real = gf_qualityFactorReal(packed), soft = gf_qualityFactorSoft(packed);
    qlbyfuzz::check(packed == -1 || (real >= 0 && real <= 100 && soft >= 0 && soft <= 100),
                    fmt::format("quality factor {}/{}", real, soft));
}

// The table written as a full file and read back (without the learned file) holds the same
// stands; a stand whose six-decimal position is 0, 0 is not read again.
void lf_checkRoundTrip(const std::vector<Stand>& stands)
{
    AirportFile file;
    file.ICAO = "EGLL";
    file.publisher = "stock";
    file.altitude = 83;
    file.stands = stands;
    const bool handmade = g_apfHandmade;
    g_apfHandmade = false;
    qlbyfuzz::check(gf_writeApf(file, "airports/my_thirdparty/BACK.xml", APF_FULL), "the full file is not written");
    fs::remove(LEARNED_PATH);
    std::vector<Stand> back;
    ApfInfo info;
    int64_t quality = 0;
    ApfReadFollowUp followUp;
    const std::string result = gf_readApf("airports/my_thirdparty/BACK.xml", info, quality, back, followUp);
    g_apfHandmade = handmade;
    std::vector<const Stand*> expected;
    for (const Stand& s : stands)
        if (std::stod(fmt::format("{:.6f}", s.latitude)) != 0 || std::stod(fmt::format("{:.6f}", s.longitude)) != 0)
            expected.push_back(&s);
    qlbyfuzz::check(result == (expected.empty() ? "no stands found" : ""), fmt::format("the full file reads back with '{}'", result));
    qlbyfuzz::check(back.size() == expected.size(), fmt::format("{} stands written, {} read back", expected.size(), back.size()));
    for (std::size_t i = 0; i < back.size(); ++i) {
        const Stand& a = *expected[i];
        const Stand& b = back[i];
        qlbyfuzz::check(a.name == b.name && std::fabs(a.latitude - b.latitude) <= 5e-7 && std::fabs(a.longitude - b.longitude) <= 5e-7 &&
                            a.heli == b.heli && a.ramp == b.ramp && (a.heli || a.cargo == b.cargo),
                        fmt::format("stand {} reads back as {}", a.name, b.name));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("apf");
    qlbyfuzz::loadShippedDbase();
    std::lock_guard lock(g_parkAirportMutex);
    g_parkAirport = Airport{"EGLL", "LHR", 51.47, -0.45, 83};
    g_parkAirportIcao = "EGLL";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string_view> parts = qlbyfuzz::splitParts(qlbyfuzz::bytes(data, size), 2);
    qlbyfuzz::writeFile(FILE_PATH, parts[0]);
    fs::remove(LEARNED_PATH);
    if (!parts[1].empty())
        qlbyfuzz::writeFile(LEARNED_PATH, parts[1]);
    PARK_FAKE.value = true;
    g_apfHandmade = false;
    std::vector<Stand> stands;
    ApfInfo info;
    int64_t quality = 0;
    ApfReadFollowUp followUp;
    std::string result;
    try {
        result = gf_readApf(FILE_PATH, info, quality, stands, followUp);
    } catch (...) {
        qlbyfuzz::unexpectedException("gf_readApf");
    }
    if (!result.empty() && result != "no stands found") {
        qlbyfuzz::check(lf_documentedError(result), fmt::format("undocumented result '{}'", result));
        qlbyfuzz::check(!followUp.completed, "a failed read counts as complete");
        return 0;
    }
    qlbyfuzz::check(followUp.completed, "a read without error is not complete");
    qlbyfuzz::check(stands.empty() == (result == "no stands found"), "stands and 'no stands found' disagree");
    lf_checkTable(stands);
    if (info.publisher == "stock" && !parts[1].empty())
        lf_checkQuality(quality, stands);
    lf_checkRoundTrip(stands);
    return 0;
}
