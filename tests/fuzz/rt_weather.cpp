// RealTraffic weather answer (/v4/weather) through the Weather Reader's loop: the nearest
// METAR request finds a station, then the weather request gets the input.
// Oracles: the loop ends by the stop or with a status the answer holds; no exception leaves
// it; a published QNH lies within 930..1080 hPa.
#include <cstdint>

#include <fmt/format.h>

#include "core/mainwindow.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "support/fuzzsupport.h"
#include "support/rtfuzz.h"
#include "traffic/tables.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("rt_weather");
    qlbyfuzz::rtSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view answer = qlbyfuzz::bytes(data, size);
    qlbyfuzz::RtScript script;
    script.answers[qlbyfuzz::RtKind::metar] = {R"({"status":200,"data":[{"ICAO":"EDDL"}]})"};
    script.answers[qlbyfuzz::RtKind::weather] = {std::string(answer)};
    qlbyfuzz::rtBegin(script);
    g_qnh = 0;
    int status = 0;
    try {
        g_weatherReader.receive(status);
    } catch (...) {
        qlbyfuzz::unexpectedException("WeatherReader::receive");
    }
    qlbyfuzz::rtEnd();
    qlbyfuzz::rtCheckStatus(status, answer, "the weather request");
    const int published = g_mainWindow.g_windowQnh;
    qlbyfuzz::check(published == 0 || (published >= 930 && published <= 1080),
                    fmt::format("QNH {} published", published));
    qlbyfuzz::check(g_qnh == published && g_trafficReader.qnh == (published ? published : 1013),
                    "the QNH was not published to all three places");
    return 0;
}
