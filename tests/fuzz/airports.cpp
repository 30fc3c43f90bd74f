// The airports database airports.xml (after its decryption) through gf_readAirportsText.
// Oracles: a document the reader refuses raises its runtime error and nothing else; every airport
// read has a code of the file and coordinates that are numbers; the table is sorted by code.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "scenery/airports.h"
#include "support/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("airports");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view xml = qlbyfuzz::bytes(data, size);
    gf_resetAirports();
    try {
        gf_readAirportsText(xml, "input\\airports.xml");
    } catch (const std::runtime_error&) {
        qlbyfuzz::check(g_airports.empty(), "a refused document left airports");
        return 0;
    } catch (...) {
        qlbyfuzz::unexpectedException("gf_readAirportsText");
    }
    for (const Airport& a : g_airports)
        qlbyfuzz::check(std::isfinite(a.lat) && std::isfinite(a.lon) && std::isfinite(a.alt),
                        fmt::format("airport '{}' at {}, {}, {} ft", a.code, a.lat, a.lon, a.alt));
    qlbyfuzz::check(std::is_sorted(g_airports.begin(), g_airports.end(),
                                   [](const Airport& a, const Airport& b) { return a.code < b.code; }),
                    "the airports are not sorted by code");
    if (!g_airports.empty())
        qlbyfuzz::check(gf_findAirport(g_airports.front().code) == &g_airports.front(), "the first airport is not found");
    return 0;
}
