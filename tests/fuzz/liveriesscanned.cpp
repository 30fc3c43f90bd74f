// output/LiveriesScanned.xml through lf_readLiveriesScanned, then written by
// lf_writeLiveriesScanned and read back.
// Oracles: a file the reader refuses raises UserErrorException 51, 52, 533 or 999 and nothing
// else; the records read are sorted; the file the writer makes of them reads back the same records.
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "core/folders.h"
#include "core/usererror.h"
#include "liveries/liverydata.h"
#include "support/fuzzsupport.h"

namespace {

// False after a refused file (with its number checked).
bool lf_read()
{
    try {
        lf_readLiveriesScanned();
        return true;
    } catch (const UserErrorException& e) {
        const int code = std::atoi(e.what());
        qlbyfuzz::check(code == 51 || code == 52 || code == 533 || code == 999, fmt::format("user error {}", e.what()));
        return false;
    } catch (...) {
        qlbyfuzz::unexpectedException("lf_readLiveriesScanned");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("liveriesscanned");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qlbyfuzz::writeFile(g_liveriesScannedXmlPath, qlbyfuzz::bytes(data, size));
    if (!lf_read())
        return 0;
    qlbyfuzz::check(!g_scannedLiveries.empty(), "a file read without liveries");
    const LiveryList first = g_scannedLiveries;
    const LiveryData* previous = nullptr;
    for (const LiveryData& l : first) {
        qlbyfuzz::check(l.priority == 0, "a record read back with a priority");
        qlbyfuzz::check(!previous || !(l < *previous), "the records are not sorted");
        previous = &l;
    }
    try {
        lf_writeLiveriesScanned();
    } catch (...) {
        qlbyfuzz::unexpectedException("lf_writeLiveriesScanned");
    }
    qlbyfuzz::check(lf_read(), "the file the writer made is refused");
    qlbyfuzz::check(g_scannedLiveries == first, "the file the writer made reads other records");
    return 0;
}
