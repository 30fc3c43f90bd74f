#pragma once
// The program's clocks, replaceable by tests. Every wait of the program sleeps through
// gf_sleepFor/gf_sleepUntil and measures with gf_steadyNow; wall time comes from gf_systemNow.
// Tests install other function objects with gf_setClock (before the threads they drive start)
// and gf_resetClock afterwards; tests/common/manualclock.h has a ready-made manual clock.
#include <chrono>
#include <cstdint>
#include <functional>

using SteadyTime = std::chrono::steady_clock::time_point;
using SystemTime = std::chrono::system_clock::time_point;

struct ClockFunctions {
    std::function<SteadyTime()> steadyNow;
    std::function<void(SteadyTime)> sleepUntil;
    std::function<SystemTime()> systemNow;
};

void gf_setClock(ClockFunctions clock);  // a missing function keeps the real one
void gf_resetClock();

SteadyTime gf_steadyNow();
void gf_sleepUntil(SteadyTime deadline);
void gf_sleepFor(std::chrono::nanoseconds duration);
SystemTime gf_systemNow();
// Wall time in whole seconds since 1970 (UTC).
std::int64_t gf_systemSeconds();
