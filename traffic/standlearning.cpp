// Helpers of the stand learning from live aircraft.
#include "traffic/standlearning.h"

#include <stdexcept>

#include "core/mainwindow.h"
#include "records/stand.h"
#include "traffic/tables.h"

bool g_softLearningAllowed = true;
int32_t g_standChangeCount = 0;

void gf_countStandChange() {
    ++g_standChangeCount;
    if (g_mainWindow.g_windowUpdateCount.load() != g_standChangeCount) {
        g_mainWindow.g_windowUpdateCount = g_standChangeCount;
        gf_invalidateBand(g_statsBandRect);
    }
}

bool lf_markLearned(WeekSlot slot, uint32_t hexid, bool force) {
    const auto halfHour = static_cast<int32_t>(gf_slotHalfHour(slot));
    for (auto& entry : g_learnedAircraft) {
        if (entry.first != hexid)
            continue;
        if (!force && (halfHour - entry.second + 48) % 48 <= 2)
            return false;
        entry.second = halfHour;
        return true;
    }
    g_learnedAircraft.emplace_back(hexid, halfHour);
    return true;
}

bool lf_optionBooksRegistration(const StandOption& option, int32_t day, int32_t halfHour,
                                const std::string& registration) {
    if (halfHour < 0 || halfHour > 47)
        throw std::out_of_range("invalid bitset position");
    if (option.index == 0 || option.day != day || option.real == 0 || option.reg != registration)
        return false;
    auto bit = [&option](int32_t h) { return ((option.halfHours >> h) & 1u) != 0; };
    return bit(halfHour) || bit((halfHour + 47) % 48) || bit((halfHour + 1) % 48);
}

// The rating of the stands against the schedules comes with the stand search of the parking
// files; until then no stand is chosen.
Stand* lf_chooseStandForLive(WeekSlot slot, const AcRecord& aircraft, bool retry) { return nullptr; }
