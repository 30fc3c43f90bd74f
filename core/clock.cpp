/*
 * Sends every time query and sleep through one atomic pointer to a set of three functions. A null
 * pointer means the real clock. gf_setClock completes a set, stores it in a list and publishes its
 * address; gf_resetClock only puts the null back and leaves the list alone.
 */
#include "core/clock.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace {

ClockFunctions lf_realClock()
{
    return ClockFunctions{
        [] { return std::chrono::steady_clock::now(); },
        [](SteadyTime deadline) { std::this_thread::sleep_until(deadline); },
        [] { return std::chrono::system_clock::now(); },
    };
}

// Installed clocks stay alive for the life of the process, so a thread that is still inside a
// call of the previous clock never sees it destroyed.
std::mutex g_clockMutex;
// A list, because push_back leaves the addresses of earlier entries valid; a vector could move
// them while a reader holds one.
std::list<ClockFunctions> g_clockStore;
const ClockFunctions g_realClock = lf_realClock();
std::atomic<const ClockFunctions*> g_currentClock{nullptr};

const ClockFunctions& lf_clock()
{
    const ClockFunctions* c = g_currentClock.load(std::memory_order_acquire);
    return c ? *c : g_realClock;
}

}  // namespace

void gf_setClock(ClockFunctions clock)
{
    ClockFunctions real = lf_realClock();
    if (!clock.steadyNow)
        clock.steadyNow = real.steadyNow;
    if (!clock.sleepUntil)
        clock.sleepUntil = real.sleepUntil;
    if (!clock.systemNow)
        clock.systemNow = real.systemNow;
    // Serialises installers only; readers rely on the release store below and the acquire load in
    // lf_clock.
    std::lock_guard lock(g_clockMutex);
    g_clockStore.push_back(std::move(clock));
    g_currentClock.store(&g_clockStore.back(), std::memory_order_release);
}

void gf_resetClock() { g_currentClock.store(nullptr, std::memory_order_release); }

SteadyTime gf_steadyNow() { return lf_clock().steadyNow(); }

void gf_sleepUntil(SteadyTime deadline) { lf_clock().sleepUntil(deadline); }

void gf_sleepFor(std::chrono::nanoseconds duration)
{
    // Fetched once, so the current time and the sleep use the same clock even if another is
    // installed in between.
    const ClockFunctions& c = lf_clock();
    c.sleepUntil(c.steadyNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration));
}

SystemTime gf_systemNow() { return lf_clock().systemNow(); }

std::int64_t gf_systemSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(gf_systemNow().time_since_epoch()).count();
}
