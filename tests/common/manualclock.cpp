/*
 * Replaces the program's clock with one whose time is set by the test. Steady and wall time
 * advance together under one mutex, while setting the wall time leaves the steady time alone. In
 * autoAdvance mode a sleep moves the time to its deadline at once; otherwise the sleeper blocks
 * until advance() gets there.
 */
#include "common/manualclock.h"

#include <thread>

namespace qlbytest {

ManualClock::ManualClock(Mode mode, std::int64_t wallSeconds)
    : m_mode(mode), m_steady(std::chrono::hours(1000)), m_wall(std::chrono::seconds(wallSeconds))
{
    // The functions capture this, so the object must outlive every use of the clock.
    gf_setClock(ClockFunctions{
        [this] { return steadyNow(); },
        [this](SteadyTime deadline) { sleepUntil(deadline); },
        [this] { return systemNow(); },
    });
}

ManualClock::~ManualClock() { gf_resetClock(); }

void ManualClock::advance(std::chrono::nanoseconds by)
{
    {
        std::lock_guard lock(m_mutex);
        auto d = std::chrono::duration_cast<SteadyTime::duration>(by);
        m_steady += d;
        m_wall += std::chrono::duration_cast<SystemTime::duration>(by);
    }
    // Wakes the sleepers so that each checks its own deadline again.
    m_cv.notify_all();
}

void ManualClock::setWallSeconds(std::int64_t seconds) { setWallTime(SystemTime(std::chrono::seconds(seconds))); }

void ManualClock::setWallTime(SystemTime time)
{
    std::lock_guard lock(m_mutex);
    m_wall = time;
}

SteadyTime ManualClock::steadyNow() const
{
    std::lock_guard lock(m_mutex);
    return m_steady;
}

SystemTime ManualClock::systemNow() const
{
    std::lock_guard lock(m_mutex);
    return m_wall;
}

std::int64_t ManualClock::sleepCount() const
{
    std::lock_guard lock(m_mutex);
    return m_sleepCount;
}

int ManualClock::sleepers() const
{
    std::lock_guard lock(m_mutex);
    return m_sleepers;
}

bool ManualClock::waitForSleepers(int n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_sleepers >= n; });
}

void ManualClock::sleepUntil(SteadyTime deadline)
{
    {
        std::unique_lock lock(m_mutex);
        ++m_sleepCount;
        if (m_mode == Mode::autoAdvance) {
            // A deadline already reached must not turn the time back.
            if (deadline > m_steady) {
                auto d = deadline - m_steady;
                m_steady = deadline;
                m_wall += std::chrono::duration_cast<SystemTime::duration>(d);
            }
        } else {
            ++m_sleepers;
            // Sleepers and waitForSleepers() share one condition variable, so this lets a waiting
            // test see the new count. The wait then releases the mutex, without which advance()
            // could not move the time.
            m_cv.notify_all();
            m_cv.wait(lock, [&] { return m_steady >= deadline; });
            --m_sleepers;
        }
    }
    m_cv.notify_all();
    std::this_thread::yield();
}

}  // namespace qlbytest
