// RealTraffic history answer (/v4/traffic with buffercount) through the Traffic Reader's loop:
// the first request of the loop gets the input, the first live poll ends it.
// Oracles: as for the live answer; the buffers go to the manager five times or not at all.
#include <cstdint>

#include <fmt/format.h>

#include "realtraffic/trafficreader.h"
#include "support/fuzzsupport.h"
#include "support/rtfuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("rt_history");
    qlbyfuzz::rtSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view answer = qlbyfuzz::bytes(data, size);
    qlbyfuzz::RtScript script;
    script.answers[qlbyfuzz::RtKind::history] = {std::string(answer)};
    qlbyfuzz::rtBegin(script);
    int status = 0;
    try {
        g_trafficReader.receive(status);
    } catch (...) {
        qlbyfuzz::unexpectedException("TrafficReader::receive");
    }
    qlbyfuzz::rtEnd();
    // A failed history request is logged and the live loop starts: the first poll stops it.
    qlbyfuzz::check(status == 9999, fmt::format("the reader ended with {} after the history answer", status));
    qlbyfuzz::check(script.batches.empty() || script.batches.size() == 5,
                    fmt::format("the history went to the manager in {} batches", script.batches.size()));
    for (const auto& batch : script.batches)
        for (const TrafficRecord& r : batch)
            qlbyfuzz::rtCheckTrafficRecord(r);
    return 0;
}
