#pragma once
// The static parking calculation at the park airport: the budget of static aircraft, the parked
// traffic of the service turned into choices, the schedule search by look-back windows (real
// entries first, then soft ones), the user's stands, and the parked-traffic request of the static
// parking. Controller thread, with g_trafficTablesMutex held by the caller.
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/timetexts.h"

struct StaticAc;
struct StaticChoice;

// The look-back window at which the real and the soft pass of the last search stopped (MAX_FIT + 1
// when a pass ran out of windows); 0 and -1 while unset.
extern int32_t g_maxWindowReal;
extern int32_t g_maxWindowSoft;
// The service refused parked traffic for this licence (403): no more requests in this run. Cleared
// by the reset before a restart.
extern bool g_parkedTrafficRefused;

// The lock on g_trafficTablesMutex of the static parking's caller (the driver, the re-park), for
// the time of one call: the parked-traffic request lets it go while it waits for the answer (up to
// 10 s), since the Traffic Reader needs the tables for its history merges meanwhile. Without one
// (tests) the request keeps whatever the caller holds.
class ParkingTablesLock {
public:
    explicit ParkingTablesLock(std::unique_lock<std::mutex>& lock);
    ~ParkingTablesLock();
    ParkingTablesLock(const ParkingTablesLock&) = delete;
    ParkingTablesLock& operator=(const ParkingTablesLock&) = delete;

private:
    std::unique_lock<std::mutex>* m_previous;
};

// gf_requestParkedTraffic with the tables lock let go meanwhile; an exception of the request (400,
// 403) is logged "{}: {}" with the caller's name and counts as a failed request, and after a 403
// no request is made any more in this run.
bool lf_requestParkedTraffic(std::string_view caller);

// The number of static aircraft wanted: the share of the stands (CUSTOM_PARKING_PERCENTAGE when
// set, else parking_percentage), at least 1 for up to 3 stands below 50 %, at most MAX_PARK_SEL;
// 0 with MAX_PARK_SEL 0. Sets g_parkBudget and the window's budget and share.
int64_t parkBudget();
// Calculates the static aircraft of the park airport's stands now and leaves them on
// g_staticStack for the placement, the parking controls disabled (or enabled again when nothing
// was found).
void calculateStaticParking();
// The parked traffic of the last answer (g_trafficReader.ptRecords) as choices on free stands
// within 110 m of each aircraft, up to the budget (all with RT_PARKTRAFFIC_ONLY). A static aircraft
// from parked traffic of another aircraft on the stand is removed when the record's aircraft came
// later (or at the same time), else it stays and a choice of it is pushed.
void lf_placeParkTraffic();
// The real pass and, while the stack (with extra aircraft counted outside it) is below the budget
// and PARK_SOFT or PARK_FAKE is on, the soft pass.
void lf_searchSchedules(WeekSlot slot, int64_t budget, int64_t extra);
// One pass (real 1, soft 0) over the look-back windows; the candidates of the window that reached
// the budget are shuffled onto the stack, which is cut to the budget less extra.
void lf_searchPass(WeekSlot slot, int64_t budget, int64_t extra, int32_t real);
// Looks back 0, 1, ... MAX_FIT half-hours until count stands are chosen; true when they are (that
// window's candidates are left in the list), false when the windows ran out (every window's
// candidates are on the stack).
bool lf_searchWindows(WeekSlot slot, int32_t real, int64_t count, std::vector<StaticChoice>& candidates);
// Marks the user's reserved stand and the stand the user aircraft stands on userReserved.
void lf_markUserStands();
// Logs the day line and answers g_dayHalfHourNow.
WeekSlot lf_logDayAndTime();
// Takes a static aircraft off its stand for the static parking: an active or queued one is removed
// at once (removeAircraftFromSim) and it is listed in g_staticRemovals.
void lf_takeStaticOff(StaticAc& ac);
