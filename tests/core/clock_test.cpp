// The replaceable clock and the manual test clock that drives waits of other threads.
#include "common/manualclock.h"
#include "core/clock.h"
#include "core/timetexts.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using qlbytest::ManualClock;

namespace {

TEST(Clock, RealClockSleeps)
{
    gf_resetClock();
    auto t0 = gf_steadyNow();
    gf_sleepFor(5ms);
    EXPECT_GE(gf_steadyNow() - t0, 5ms);
    auto wall = std::chrono::system_clock::now();
    EXPECT_LE(std::chrono::abs(gf_systemNow() - wall), 2s);
}

TEST(Clock, AutoAdvanceJumpsOverSleeps)
{
    ManualClock clock(ManualClock::Mode::autoAdvance, 1000);
    auto t0 = gf_steadyNow();
    for (int i = 0; i < 100; ++i)
        gf_sleepFor(100ms);  // a ten-second poll loop, at once
    EXPECT_EQ(gf_steadyNow() - t0, 10s);
    EXPECT_EQ(gf_systemSeconds(), 1010);
    EXPECT_EQ(gf_now(), 1010);
    EXPECT_EQ(clock.sleepCount(), 100);
    gf_sleepUntil(t0);  // a deadline in the past does not go back
    EXPECT_EQ(gf_steadyNow() - t0, 10s);
}

TEST(Clock, ManualModeWakesSleepersWhenAdvanced)
{
    ManualClock clock(ManualClock::Mode::manual);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        gf_sleepFor(15s);
        woke = true;
    });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(14s);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(woke);
    clock.advance(1s);
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(clock.sleepers(), 0);
}

}  // namespace
