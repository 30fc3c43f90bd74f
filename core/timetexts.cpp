/*
 * Supplies the program's current time and turns times into UTC texts and into half-hour and week
 * slots. The time comes from the system clock or, while both flags are set, from the last data
 * time, which gf_now and gf_programClockText obtain through lf_dataTime. Conversions go through
 * lf_toUtc, so a time out of range ends as "Invalid time" or INVALID_SLOT. The two flags and the
 * time are separate atomics, read one after another without a lock.
 */
#include "core/timetexts.h"

#include "core/clock.h"

#include <array>
#include <cmath>
#include <ctime>
#include <optional>

#include <fmt/format.h>

std::atomic<bool> g_rtProfessional{false};
std::atomic<bool> g_timeShifted{false};
std::atomic<double> g_lastDataTime{0.0};

namespace {

// The latest time the Windows conversion accepts (Dec 31 3000 23:59:59).
constexpr std::int64_t MAX_CONVERTIBLE_TIME = 32535215999;

bool lf_toUtc(std::int64_t time, std::tm& out)
{
    if (time < 0 || time > MAX_CONVERTIBLE_TIME)
        return false;
    std::time_t t = static_cast<std::time_t>(time);
    return ::gmtime_r(&t, &out) != nullptr;
}

// The data time when the program clock follows it.
std::optional<std::int64_t> lf_dataTime()
{
    if (!g_rtProfessional.load() || !g_timeShifted.load())
        return std::nullopt;
    double t = std::round(g_lastDataTime.load());
    // NaN passes both comparisons, so isfinite has to reject it before the cast, which is
    // undefined for values an int64 cannot hold.
    if (!std::isfinite(t) || t <= 0.0 || t > static_cast<double>(MAX_CONVERTIBLE_TIME))
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::string lf_clockPart(const std::string& text)
{
    if (text.size() != 24)
        return text;
    // In the 24-character form the time starts at 24 - 13 = 11 and takes 8 characters; "Invalid
    // time" has 12 characters and was returned whole above.
    return text.substr(text.size() - 13, 8);
}

}  // namespace

std::int64_t gf_now()
{
    if (auto t = lf_dataTime())
        return *t;
    return gf_systemSeconds();
}

std::string gf_utcTimeText(std::int64_t time)
{
    static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"};
    std::tm tm{};
    if (!lf_toUtc(time, tm))
        return "Invalid time";
    const char* day = (tm.tm_wday >= 0 && tm.tm_wday < 7) ? days[static_cast<std::size_t>(tm.tm_wday)] : "???";
    const char* month = (tm.tm_mon >= 0 && tm.tm_mon < 12) ? months[static_cast<std::size_t>(tm.tm_mon)] : "???";
    return fmt::format("{:3} {:3} {:02} {:02}:{:02}:{:02} {:4}", day, month, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec, tm.tm_year + 1900);
}

std::string gf_systemClockText() { return lf_clockPart(gf_utcTimeText(gf_systemSeconds())); }

std::string gf_dateText()
{
    std::string text = gf_utcTimeText(gf_systemSeconds());
    if (text.size() != 24)
        return text;
    // In "Thu Jan 01 00:00:00 1970", offset 4 gives "Jan 01" and offset 20 gives "1970".
    return fmt::format("{}, {}", text.substr(4, 6), text.substr(20, 4));
}

std::string gf_programClockText()
{
    if (auto t = lf_dataTime())
        return fmt::format("<<< {}", lf_clockPart(gf_utcTimeText(*t)));
    return lf_clockPart(gf_utcTimeText(gf_systemSeconds()));
}

std::uint32_t gf_halfHourSlotOf(std::int64_t time)
{
    std::tm tm{};
    if (!lf_toUtc(time, tm))
        return INVALID_SLOT;
    std::uint32_t slot = 2u * static_cast<std::uint32_t>(tm.tm_hour);
    // 10:29:29 stays in slot 20, 10:29:30 moves to 21, and 23:59:59 gives 47.
    if (tm.tm_min >= 30 || (tm.tm_min == 29 && tm.tm_sec >= 30))
        ++slot;
    return slot % 48u;
}

WeekSlot gf_weekSlotOf(std::int64_t time)
{
    std::tm tm{};
    std::uint32_t weekday = INVALID_SLOT;
    // tm_wday counts from Sunday as 0, so Sunday becomes 7 and the other days keep their number.
    if (lf_toUtc(time, tm))
        weekday = tm.tm_wday == 0 ? 7u : static_cast<std::uint32_t>(tm.tm_wday);
    return gf_makeWeekSlot(gf_halfHourSlotOf(time), weekday);
}

std::uint32_t gf_halfHourSlotNow() { return gf_halfHourSlotOf(gf_now()); }

// The clock is read once, so both halves of the slot describe the same instant.
WeekSlot gf_weekSlotNow() { return gf_weekSlotOf(gf_now()); }
