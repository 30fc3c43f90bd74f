// RealTraffic live traffic answer (/v4/traffic, locationtraffic) through the Traffic Reader's
// loop: after an empty history answer, one live poll gets the input.
// Oracles: the loop ends by the stop or with a status the answer holds; no exception leaves
// it; every record handed over holds only what could be read.
#include <cstdint>

#include "realtraffic/trafficreader.h"
#include "support/fuzzsupport.h"
#include "support/rtfuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("rt_traffic");
    qlbyfuzz::rtSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view answer = qlbyfuzz::bytes(data, size);
    qlbyfuzz::RtScript script;
    script.answers[qlbyfuzz::RtKind::history] = {""};
    script.answers[qlbyfuzz::RtKind::live] = {std::string(answer)};
    qlbyfuzz::rtBegin(script);
    int status = 0;
    try {
        g_trafficReader.receive(status);
    } catch (...) {
        qlbyfuzz::unexpectedException("TrafficReader::receive");
    }
    qlbyfuzz::rtEnd();
    qlbyfuzz::rtCheckStatus(status, answer, "the live poll");
    for (const auto& batch : script.batches)
        for (const TrafficRecord& r : batch)
            qlbyfuzz::rtCheckTrafficRecord(r);
    return 0;
}
