/*
 * Counts heap allocations by replacing the global operator new, and adds ready-made parked
 * aircraft to the static table. The count only grows, so callers compare two readings.
 */
#include "benchsupport.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "traffic/tables.h"

static std::atomic<uint64_t> g_allocations{0};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order is enough, as the counter guards no other data.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so one byte is requested
    // instead.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

uint64_t gf_heapAllocations() { return g_allocations.load(std::memory_order_relaxed); }

void gf_benchAddParkedStatics(int count) {
    for (int i = 0; i < count; ++i) {
        AcData identity;
        identity.callsign = "STA" + std::to_string(i) + "*";
        identity.type = "A320";
        AcRecord record(std::move(identity));
        record.hexid = static_cast<uint32_t>(i + 1);
        // All are put on the same spot; hexid and object id differ.
        StaticAc& ac = g_staticAcs.emplace_back(std::move(record), 50.3, 8.3, 0.0, i + 1, false);
        ac.spawnState = SpawnState::active;
        ac.objectid = 1000 + static_cast<uint32_t>(i);
    }
}
