// Hand-over of the Traffic Reader's batches to the traffic manager.
#include "realtraffic/handover.h"

#include <algorithm>
#include <cmath>

#include "realtraffic/trafficreader.h"

std::mutex g_trafficMutex;
std::vector<TrafficRecord> g_trafficHandover;
bool g_managerReady = false;
std::atomic<int32_t> g_tickCount{0};
RtMergeHistory g_rtMergeHistory = nullptr;

void gf_mergeTraffic(int delaySeconds)
{
    std::vector<TrafficRecord>& records = g_trafficReader.records;
    if (records.empty()) {
        g_trafficReader.lastDataTime = 0;
        return;
    }
    // Kept per thread so that later batches reuse its capacity.
    thread_local std::vector<double> times;
    times.clear();
    times.reserve(std::max<size_t>(256, records.size()));
    for (const TrafficRecord& record : records)
        times.push_back(record.time);
    std::sort(times.begin(), times.end());
    // With an even count this is the upper of the two middle values.
    const double median = times[times.size() / 2];
    const int32_t now = g_tickCount.load(std::memory_order_relaxed);
    for (TrafficRecord& record : records) {
        // Age against the median in tenths of a second, ten ticks each. A record 2.5 s older gives
        // 25; with delay 30 and now 5000 it plays at 3000 + 5000 - 250 = 7750.
        const auto older = static_cast<int32_t>(std::trunc((record.time - median) * -10.0));
        record.pos.playOutTick = delaySeconds * 100 + now - 10 * older;
    }
    if (delaySeconds == 30) {
        std::lock_guard lock(g_trafficMutex);
        // The swap leaves records with the empty list; otherwise the clear at the end drops the
        // batch.
        if (g_managerReady && g_trafficHandover.empty())
            g_trafficHandover.swap(records);
    } else if (g_rtMergeHistory) {
        try {
            g_rtMergeHistory(records);
        } catch (...) {
            // Keeps the list empty for the next batch even when the merge throws.
            records.clear();
            throw;
        }
    }
    records.clear();
}
