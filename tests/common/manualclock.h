#pragma once
// A clock for tests: installs itself as the program's clock (core/clock.h) for its lifetime.
// Steady and wall time start at fixed values and move only when told:
//   - autoAdvance (default): a sleep of the program moves the clock to its deadline at once;
//   - manual: a sleep blocks until advance() (from the test thread) passes its deadline.
// Install it before starting the threads it drives, destroy it after they ended.
#include "core/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qlbytest {

class ManualClock {
public:
    enum class Mode { autoAdvance, manual };
    explicit ManualClock(Mode mode = Mode::autoAdvance, std::int64_t wallSeconds = 1767225600 /* 2026-01-01 */);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    // Moves steady and wall time forward together and wakes the sleepers that are due.
    void advance(std::chrono::nanoseconds by);
    // Sets the wall time (seconds since 1970); steady time is unaffected.
    void setWallSeconds(std::int64_t seconds);
    void setWallTime(SystemTime time);
    SteadyTime steadyNow() const;
    SystemTime systemNow() const;
    // Number of sleeps the program made so far, and how many threads are sleeping now.
    std::int64_t sleepCount() const;
    int sleepers() const;
    // Manual mode: waits (real time, at most timeout) until at least n threads sleep.
    bool waitForSleepers(int n, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;

private:
    void sleepUntil(SteadyTime deadline);

    Mode m_mode;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    SteadyTime m_steady;
    SystemTime m_wall;
    std::int64_t m_sleepCount = 0;
    int m_sleepers = 0;
};

}  // namespace qlbytest
