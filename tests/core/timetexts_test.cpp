// The program clock, the UTC time texts and the half-hour and week slots.
#include "common/manualclock.h"
#include "core/timetexts.h"

#include <gtest/gtest.h>

#include <limits>

using qlbytest::ManualClock;

namespace {

// Pins the program clock to known instants and checks the texts and slot numbers derived from it.
// Times are seconds since 1970 in UTC, built by adding hours, minutes and seconds to this Monday
// midnight. ManualClock replaces the wall time, while three globals decide whether the program
// follows the data time instead. Slots are half hours of the day, 0 to 47, combined with a weekday
// from 1 for Monday to 7 for Sunday.
constexpr std::int64_t MIDNIGHT_2026_10_05 = 1791158400;  // Mon Okt 05 2026 00:00:00

// Sets the three globals for one scope. The destructor writes the defaults, not the earlier
// values, so instances must not be nested.
struct ClockInputs {
    ClockInputs(bool professional, bool shifted, double dataTime)
    {
        g_rtProfessional = professional;
        g_timeShifted = shifted;
        g_lastDataTime = dataTime;
    }
    ~ClockInputs()
    {
        g_rtProfessional = false;
        g_timeShifted = false;
        g_lastDataTime = 0.0;
    }
};

TEST(TimeTexts, UtcTextsAndTheirCuts)
{
    EXPECT_EQ(gf_utcTimeText(0), "Thu Jan 01 00:00:00 1970");
    EXPECT_EQ(gf_utcTimeText(MIDNIGHT_2026_10_05 + 7 * 3600 + 4 * 60 + 9), "Mon Okt 05 07:04:09 2026");
    // Times before 1970 and times too large for a calendar date give a fixed text instead of
    // failing.
    EXPECT_EQ(gf_utcTimeText(-1), "Invalid time");
    EXPECT_EQ(gf_utcTimeText(std::numeric_limits<std::int64_t>::max()), "Invalid time");

    ManualClock clock(ManualClock::Mode::autoAdvance, MIDNIGHT_2026_10_05 + 13 * 3600 + 5);
    EXPECT_EQ(gf_systemClockText(), "13:00:05");
    EXPECT_EQ(gf_programClockText(), "13:00:05");
    EXPECT_EQ(gf_dateText(), "Okt 05, 2026");
    EXPECT_EQ(gf_now(), MIDNIGHT_2026_10_05 + 13 * 3600 + 5);
}

TEST(TimeTexts, ProgramClockFollowsTheDataTimeOnlyWhenShiftedOnAProfessionalAccount)
{
    const std::int64_t wall = MIDNIGHT_2026_10_05 + 12 * 3600;
    ManualClock clock(ManualClock::Mode::autoAdvance, wall);
    struct Case {
        bool professional, shifted;
        double dataTime;
        std::int64_t now;
        const char* text;
    } cases[] = {
        {false, true, MIDNIGHT_2026_10_05 + 0.4, wall, "12:00:00"},
        {true, false, MIDNIGHT_2026_10_05 + 0.4, wall, "12:00:00"},
        {true, true, 0.0, wall, "12:00:00"},
        {true, true, MIDNIGHT_2026_10_05 + 0.4, MIDNIGHT_2026_10_05, "<<< 00:00:00"},
        {true, true, MIDNIGHT_2026_10_05 + 0.6, MIDNIGHT_2026_10_05 + 1, "<<< 00:00:01"},
        {true, true, std::numeric_limits<double>::quiet_NaN(), wall, "12:00:00"},
        {true, true, std::numeric_limits<double>::infinity(), wall, "12:00:00"},
        {true, true, 1e300, wall, "12:00:00"},
        {true, true, -5000.0, wall, "12:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataTime);
        ClockInputs inputs(c.professional, c.shifted, c.dataTime);
        EXPECT_EQ(gf_now(), c.now);
        EXPECT_EQ(gf_programClockText(), c.text);
    }
}

TEST(TimeTexts, HalfHourAndWeekSlots)
{
    const std::int64_t monday = MIDNIGHT_2026_10_05;
    auto at = [&](int h, int m, int s) { return monday + h * 3600 + m * 60 + s; };
    struct Case {
        int h, m, s;
        std::uint32_t slot;
    } cases[] = {{10, 29, 29, 20}, {10, 29, 30, 21}, {10, 59, 59, 21}, {11, 0, 0, 22}, {23, 45, 0, 47}, {23, 59, 59, 47}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s);
        EXPECT_EQ(gf_halfHourSlotOf(at(c.h, c.m, c.s)), c.slot);
    }
    EXPECT_EQ(gf_weekSlotOf(at(9, 40, 0)), gf_makeWeekSlot(19, 1));
    EXPECT_EQ(gf_slotWeekday(gf_weekSlotOf(monday - 1)), 7u);  // Sunday
    EXPECT_EQ(gf_slotHalfHour(gf_weekSlotOf(monday - 1)), 47u);
    EXPECT_EQ(gf_weekSlotOf(-1), gf_makeWeekSlot(INVALID_SLOT, INVALID_SLOT));

    // Monday 21:30 minus six days is a Tuesday, hence half hour 21 * 2 + 1 = 43 and weekday 2.
    ManualClock clock(ManualClock::Mode::autoAdvance, at(21, 30, 0) - 6 * 86400);  // Tuesday before
    EXPECT_EQ(gf_weekSlotNow(), gf_makeWeekSlot(43, 2));
    EXPECT_EQ(gf_halfHourSlotNow(), 43u);
}

}  // namespace
