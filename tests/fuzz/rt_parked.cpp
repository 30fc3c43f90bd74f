// RealTraffic parked-traffic answer (/v4/traffic, parkedtraffic) through the Traffic Reader's
// loop: a pending request, as the static parking posts it, is answered with the input.
// Oracles: the request ends with 0, 1 or a status the answer holds, and only 0 brings records;
// no exception leaves the loop; every record holds only what could be read.
#include <cstdint>
#include <mutex>

#include <fmt/format.h>

#include "realtraffic/trafficreader.h"
#include "support/fuzzsupport.h"
#include "support/rtfuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("rt_parked");
    qlbyfuzz::rtSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view answer = qlbyfuzz::bytes(data, size);
    qlbyfuzz::RtScript script;
    script.answers[qlbyfuzz::RtKind::history] = {""};
    script.answers[qlbyfuzz::RtKind::parked] = {std::string(answer)};
    qlbyfuzz::rtBegin(script);
    TrafficReader& tr = g_trafficReader;
    {
        std::lock_guard lock(tr.ptMutex);
        tr.ptPosted.number += 1;
        tr.ptPosted.box = gf_rtBoxAround(Lalo{qlbyfuzz::RT_USER_LAT, qlbyfuzz::RT_USER_LON}, 3.0);
        tr.ptPosted.userStand = "EDDL_568";
        tr.ptStatus = -1;
        tr.ptRecords.clear();
    }
    tr.ptRequest = true;
    int status = 0;
    try {
        tr.receive(status);
    } catch (...) {
        qlbyfuzz::unexpectedException("TrafficReader::receive");
    }
    qlbyfuzz::rtEnd();
    const int pt = tr.ptStatus;
    qlbyfuzz::check(pt != -1, "the parked-traffic request was not answered");
    if (pt != 0 && pt != 1)
        qlbyfuzz::rtCheckStatus(pt, answer, "the parked-traffic request");
    qlbyfuzz::check(pt == 0 || tr.ptRecords.empty(), fmt::format("status {} with {} records", pt, tr.ptRecords.size()));
    for (const PtRecord& r : tr.ptRecords) {
        qlbyfuzz::rtCheckParkedRecord(r);
        qlbyfuzz::check(r.stand != "EDDL_568", "a parked record on the user's reserved stand");
    }
    return 0;
}
