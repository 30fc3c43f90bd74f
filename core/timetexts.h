#pragma once
// The program clock, the fixed-format UTC time texts and the week slots of the stand schedules.
// Times are whole seconds since 1970 (UTC).
#include <atomic>
#include <cstdint>
#include <string>

// A time of the week: half-hour 0..47 in the high 32 bits, weekday 1..7 (Monday 1) in the low.
// A half of 0xFFFFFFFF means the time could not be converted.
using WeekSlot = std::uint64_t;
constexpr std::uint32_t INVALID_SLOT = 0xFFFFFFFFu;
constexpr WeekSlot gf_makeWeekSlot(std::uint32_t halfHour, std::uint32_t weekday)
{
    return (static_cast<WeekSlot>(halfHour) << 32) | weekday;
}
constexpr std::uint32_t gf_slotHalfHour(WeekSlot slot) { return static_cast<std::uint32_t>(slot >> 32); }
constexpr std::uint32_t gf_slotWeekday(WeekSlot slot) { return static_cast<std::uint32_t>(slot & 0xFFFFFFFFu); }

// Inputs of the program clock: a professional RealTraffic account, a time shift set, and the
// time stamp of the last received traffic (0 until data arrived). The Traffic Reader's
// lastDataTime is this value.
extern std::atomic<bool> g_rtProfessional;
extern std::atomic<bool> g_timeShifted;
extern std::atomic<double> g_lastDataTime;

// The program clock: the rounded g_lastDataTime while a time shift runs on a professional
// account and that time is set and valid, else the system clock.
std::int64_t gf_now();
// "Thu Jan 01 00:00:00 1970" (October is "Okt"), or "Invalid time" for a negative time or one
// past the year 3000.
std::string gf_utcTimeText(std::int64_t time);
std::string gf_systemClockText();   // hh:mm:ss of the system clock
std::string gf_dateText();          // "Okt 05, 2026" of the system clock
std::string gf_programClockText();  // hh:mm:ss of the program clock, "<<< " first on data time
// The half-hour slot of a time: the second half of an hour starts at hh:29:30.
std::uint32_t gf_halfHourSlotOf(std::int64_t time);
WeekSlot gf_weekSlotOf(std::int64_t time);
std::uint32_t gf_halfHourSlotNow();
WeekSlot gf_weekSlotNow();
