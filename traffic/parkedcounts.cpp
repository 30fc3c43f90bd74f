// Parked aircraft counts and average parked hours.
#include "traffic/parkedcounts.h"

#include "core/mainwindow.h"
#include "core/settings.h"
#include "traffic/tables.h"

namespace {
// Counts the parked live and static aircraft and keeps their average parked hours for the
// statistics band. Each count reads the current slot once, adds up the half-hours since parking
// and may hand the sum to lf_storeAverage.
std::int32_t lf_slotNumber(WeekSlot slot)
{
    return static_cast<std::int32_t>(gf_slotWeekday(slot) * 48 + gf_slotHalfHour(slot));
}

// Stores the average (sum / (2 x count) + 0.5 hours, 0 for none) and repaints on a change.
void lf_storeAverage(std::atomic<float>& field, std::int64_t halfHours, std::int32_t count)
{
    // Two aircraft parked for 3 and 6 half-hours give 9 / (2 * 2) + 0.5 = 2.75 hours.
    const float hours = count == 0 ? 0.0f : static_cast<float>(static_cast<double>(halfHours) / (2.0 * count) + 0.5);
    if (field.load() != hours) {
        field = hours;
        gf_invalidateBand(g_statsBandRect);
    }
}
}  // namespace

std::int32_t gf_halfHoursParked(WeekSlot since, WeekSlot now)
{
    // C++ keeps the sign in %, hence the second + 336. From day 7, half-hour 47 (383) to day 1,
    // half-hour 1 (49) the difference is -334, which becomes 2. The result is 0 to 335, so a full
    // week reads as 0.
    return ((lf_slotNumber(now) - lf_slotNumber(since)) % 336 + 336) % 336;
}

std::int32_t gf_countLiveParked(bool withHours)
{
    std::int32_t count = 0;
    std::int64_t halfHours = 0;
    const WeekSlot now = g_dayHalfHourNow.load();
    for (const LiveAc& ac : g_liveAcs) {
        if (ac.motionState != MotionState::parked || ac.spawnState != SpawnState::active)
            continue;
        ++count;
        halfHours += gf_halfHoursParked(ac.parkedSince, now);
    }
    if (withHours)
        lf_storeAverage(g_mainWindow.g_liveParkedHours, halfHours, count);
    return count;
}

std::int32_t gf_countStaticParked(bool withAverage)
{
    std::int32_t count = 0;
    std::int64_t halfHours = 0;
    const WeekSlot now = g_dayHalfHourNow.load();
    for (const StaticAc& ac : g_staticAcs) {
        if (ac.spawnState != SpawnState::active && ac.spawnState != SpawnState::removingfromsim)
            continue;
        ++count;
        halfHours += gf_halfHoursParked(ac.parkedSince, now);
    }
    if (withAverage && !WEEK.value)
        lf_storeAverage(g_mainWindow.g_staticParkedHours, halfHours, count);
    return count;
}
