// RealTraffic nearest-METAR answer (/v4/nearestmetar) through the Weather Reader's loop; a
// station found is sent with the weather request that follows.
// Oracles: the loop ends by the stop or with a status the answer holds; no exception leaves
// it; the station is a text of the answer and goes into the weather request's form body escaped,
// so the body keeps its fields.
#include <cstdint>

#include <fmt/format.h>

#include "realtraffic/weatherreader.h"
#include "support/fuzzsupport.h"
#include "support/rtfuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("rt_metar");
    qlbyfuzz::rtSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view answer = qlbyfuzz::bytes(data, size);
    qlbyfuzz::RtScript script;
    script.answers[qlbyfuzz::RtKind::metar] = {std::string(answer)};
    script.answers[qlbyfuzz::RtKind::weather] = {R"({"status":200,"data":{"QNH":1013}})"};
    qlbyfuzz::rtBegin(script);
    int status = 0;
    try {
        g_weatherReader.receive(status);
    } catch (...) {
        qlbyfuzz::unexpectedException("WeatherReader::receive");
    }
    qlbyfuzz::rtEnd();
    qlbyfuzz::rtCheckStatus(status, answer, "the nearest-METAR request");
    const std::string& station = g_weatherReader.metarStation;
    for (const auto& [kind, body] : script.requests) {
        if (kind == qlbyfuzz::RtKind::weather) {
            qlbyfuzz::check(!station.empty(), "a weather request without a station");
            qlbyfuzz::rtCheckFormBody(body, {"GUID", "querytype", "toffset", "lat", "lon", "alt", "airports"},
                                      "the weather request");
        }
    }
    return 0;
}
