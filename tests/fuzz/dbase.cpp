// The aircraft database dbase.xml (after its decryption) through gf_readDbaseText.
// Oracles: a document the reader refuses raises UserErrorException 60 or 61 and nothing else; a
// database read has every required set filled and wing spans that are numbers.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "core/usererror.h"
#include "liveries/dbase.h"
#include "support/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("dbase");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view xml = qlbyfuzz::bytes(data, size);
    gf_clearDbase();
    try {
        gf_readDbaseText(xml, "input\\dbase.xml");
    } catch (const UserErrorException& e) {
        const int code = std::atoi(e.what());
        qlbyfuzz::check(code == 60 || code == 61, fmt::format("user error {}", e.what()));
        return 0;
    } catch (...) {
        qlbyfuzz::unexpectedException("gf_readDbaseText");
    }
    for (const CodeSet* set : {&g_knownTypes, &g_highPerfTypes, &g_heavyTypes, &g_largeTypes, &g_buzjetTypes,
                               &g_rotorcraftTypes, &g_icaoAirlines, &g_simaddonAirports})
        qlbyfuzz::check(!set->empty(), "a required set is empty");
    for (const auto& [type, half] : g_halfWingspans)
        qlbyfuzz::check(std::isfinite(half) && g_knownTypes.count(type) == 1,
                        fmt::format("wing span {} of '{}'", half, type));
    qlbyfuzz::check(std::isfinite(g_maxHalfWingspan), "the largest wing span is no number");
    for (double half : g_categoryHalfWingspans)
        qlbyfuzz::check(std::isfinite(half), "a category's wing span is no number");
    for (const auto& [wrong, right] : g_typeFixes)
        qlbyfuzz::check(gf_isKnownType(right), fmt::format("fix {} -> {}", wrong, right));
    return 0;
}
