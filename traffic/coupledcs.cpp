// The coupled callsigns of a live aircraft, from the stands' schedules around now.
#include "traffic/coupledcs.h"

#include <algorithm>
#include <exception>
#include <string>

#include <fmt/format.h>

#include "core/log.h"
#include "traffic/liveac.h"
#include "traffic/tables.h"

namespace {
// Bits of the half-hours from first to last (0..47).
std::uint64_t lf_halfHourWindow(int first, int last)
{
    // The one must be 64 bits wide to reach bit 47; a first above last gives 0.
    std::uint64_t bits = 0;
    for (int h = first; h <= last; ++h)
        bits |= std::uint64_t{1} << h;
    return bits;
}
}  // namespace

// Takes the first schedule entry that fits weekday, time window, airline and callsign and copies
// both its callsigns into the aircraft. Without a match the old pair stays; an exception ends in
// the log.
void lf_searchForCoupledCsAroundThisTime(WeekSlot slot, LiveAc& ac)
{
    try {
        const int width = ac.category == AcCategory::Heavy ? 14 : 10;
        const int halfHour = static_cast<int>(gf_slotHalfHour(slot));
        const int weekday = static_cast<int>(gf_slotWeekday(slot));
        // The window is cut at the ends of the day: half-hour 3 with a width of 10 gives bits 0 to
        // 13.
        const std::uint64_t window = lf_halfHourWindow(std::max(0, halfHour - width), std::min(halfHour + width, 47));
        std::string callsign = ac.callsign;
        // A ghost is looked up under the callsign without its underscore.
        if (!callsign.empty() && callsign.back() == '_')
            callsign.pop_back();
        for (const Stand& stand : g_stands) {
            for (const StandOption& option : stand.options) {
                if (option.index < 1 || option.day != weekday || (option.halfHours & window) == 0 ||
                    option.airline != ac.airline || option.callsign2.empty())
                    continue;
                if (option.callsign != callsign && option.callsign2 != callsign)
                    continue;
                ac.coupledCallsign1 = option.callsign;
                ac.coupledCallsign2 = option.callsign2;
                return;
            }
        }
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{}: {}", "lf_searchForCoupledCsAroundThisTime", e.what()));
    }
}
