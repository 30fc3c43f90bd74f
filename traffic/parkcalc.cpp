// The static parking calculation: budget, parked traffic, schedule search.
#include "traffic/parkcalc.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <fmt/format.h>
#include <gsl/gsl>

#include "core/geodesy.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "realtraffic/parkedtraffic.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/trafficreader.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/merge.h"
#include "traffic/parkedcounts.h"
#include "traffic/parkingdriver.h"
#include "traffic/staticparking.h"
#include "traffic/standsearch.h"
#include "traffic/tables.h"

// Chooses the stands of the park airport that get a static aircraft and leaves the choices on
// g_staticStack. calculateStaticParking runs the steps: it clears the stands' marks, marks the
// user's stands, places the service's parked traffic and then lets the schedule search fill what
// is left of the budget. The steps work together through the stack and the stand flags
// staticChosen, excluded and userReserved, so parked traffic placed first counts against the
// budget of the search. At the end the stack is sorted by time parked and cut to the budget,
// except with RT_PARKTRAFFIC_ONLY, which skips budget and search.
int32_t g_maxWindowReal = 0;
int32_t g_maxWindowSoft = -1;
bool g_parkedTrafficRefused = false;

namespace {
// 110 m / 1852 m per nautical mile = 0.059395, as the distances here are in nautical miles.
constexpr double kParkedStandReachNm = 0.05939524838012959;  // 110 m

// The caller's lock, not owned; null while no ParkingTablesLock is alive.
std::unique_lock<std::mutex>* g_parkingTablesLock = nullptr;

std::string lf_text(const std::string& text) { return gf_rtLogText(text, 64); }

const char* lf_dayName(uint32_t weekday) {
    static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return weekday >= 1 && weekday <= 7 ? names[weekday - 1] : "???";
}

// Counts the flags and not the stack, since lf_searchWindows needs the total while the candidates
// of the current window are still in their own list.
int64_t lf_chosenStands() {
    return std::count_if(g_stands.begin(), g_stands.end(), [](const Stand& stand) { return stand.staticChosen; });
}

Lalo lf_standPosition(int32_t number) {
    const Stand* stand = gf_standByNumber(number);
    return stand ? Lalo{stand->latitude, stand->longitude} : Lalo{0, 0};
}

// The stand gets a choice: chosen, its neighbours excluded.
void lf_markChosen(Stand& stand) {
    stand.staticChosen = true;
    // A neighbour number without a stand is skipped. Being excluded is not final for parked
    // traffic: lf_placeParkTraffic still takes such a stand when the wingspans leave room.
    for (const int32_t neighbour : stand.neighbours)
        if (Stand* next = gf_standByNumber(neighbour))
            next->excluded = true;
}

// The record's aircraft is one of the live aircraft: by hexid, callsign (or it with '_') or
// registration.
bool lf_ptMatchesLive(const PtRecord& record) {
    // The live callsign "ABC1_" matches the record "ABC1". Registrations are compared only when
    // the record has one, otherwise any two aircraft without a registration would match.
    return std::any_of(g_liveAcs.begin(), g_liveAcs.end(), [&](const LiveAc& ac) {
        return ac.hexid == record.hexid || ac.callsign == record.ac.callsign || ac.callsign == record.ac.callsign + "_" ||
               (!record.ac.registration.empty() && ac.registration == record.ac.registration);
    });
}

// -1 stands for "no average" and cannot be mixed up with a stored one, since lf_storeAverage gives
// 0 or more.
void lf_setHoursNone(std::atomic<float>& field) {
    if (field.load() != -1.0f)
        field = -1.0f;
}
}  // namespace

// Keeps the pointer that was set before, so that these objects can be nested. The lock must
// outlive this object, because only its address is stored.
ParkingTablesLock::ParkingTablesLock(std::unique_lock<std::mutex>& lock) : m_previous(g_parkingTablesLock) {
    g_parkingTablesLock = &lock;
}

ParkingTablesLock::~ParkingTablesLock() { g_parkingTablesLock = m_previous; }

bool lf_requestParkedTraffic(std::string_view caller) {
    if (g_parkedTrafficRefused)
        return false;
    // Only a lock that is really held is let go; unlocking a std::unique_lock that does not own
    // its mutex throws.
    std::unique_lock<std::mutex>* tables = g_parkingTablesLock && g_parkingTablesLock->owns_lock() ? g_parkingTablesLock : nullptr;
    // Takes the lock again in its destructor, so the caller gets it back on each way out of the
    // block, also when something not derived from std::exception is thrown.
    struct Relock {
        std::unique_lock<std::mutex>* lock;
        ~Relock() {
            if (lock)
                lock->lock();
        }
    };
    // Filled while the tables are unlocked and logged only after the block, when the lock is held
    // again.
    std::string failure;
    bool ok = false;
    {
        // From here other threads may change the tables, so a caller must not keep pointers,
        // references or iterators into them across this call.
        if (tables)
            tables->unlock();
        Relock relock{tables};
        try {
            ok = gf_requestParkedTraffic();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (failure.empty())
        return ok;
    gf_logAlert(fmt::format("{}: {}", caller, failure));
    // Looked at only after an exception; other failures leave later requests allowed.
    if (g_trafficReader.ptStatus.load() == 403)
        g_parkedTrafficRefused = true;
    return false;
}

// Aircraft in other spawn states are only listed for removal. The entry itself is not erased from
// g_staticAcs here, so references to it stay valid in lf_placeParkTraffic.
void lf_takeStaticOff(StaticAc& ac) {
    if (ac.spawnState == SpawnState::active || ac.spawnState == SpawnState::adding2sim)
        ac.removeAircraftFromSim();
    g_staticRemovals.push_back(StaticRemoval{ac.callsign, ac.standId});
}

int64_t parkBudget() {
    MainWindow& w = g_mainWindow;
    const auto n = static_cast<int64_t>(g_stands.size());
    // With no static aircraft allowed the window still shows the wanted percentage, not a computed
    // share of 0.
    if (MAX_PARK_SEL.value <= 0) {
        g_parkBudget = 0;
        w.g_parkBudget = 0;
        w.g_parkBudgetPercent = parking_percentage.value.load();
        gf_invalidateBand(g_statsBandRect);
        return 0;
    }
    // A custom percentage of 0 counts as set; only a negative one falls back to
    // parking_percentage.
    const int32_t p = CUSTOM_PARKING_PERCENTAGE.value >= 0 ? CUSTOM_PARKING_PERCENTAGE.value.load() : parking_percentage.value.load();
    int64_t raw = 1;
    // 12 stands at 30 % give 3.6, rounded to 4. 3 stands at 10 % would round to 0 and so keep the
    // 1 from above, while 3 stands at 60 % give 1.8, rounded to 2.
    if (n > 3 || (n > 1 && p >= 50))
        raw = gsl::narrow<int32_t>(std::round(p * static_cast<double>(n) / 100.0));
    const int64_t budget = std::min<int64_t>(MAX_PARK_SEL.value, raw);
    g_parkBudget = static_cast<int32_t>(budget);
    w.g_parkBudget = static_cast<int>(budget);
    // The share is taken from the capped budget: 100 stands at 40 % with MAX_PARK_SEL 25 show the
    // share of 25, not of 40.
    w.g_parkBudgetPercent = gf_percent(budget, n);
    gf_invalidateBand(g_statsBandRect);
    return budget;
}

// The slot is loaded once and returned, so the whole calculation works with the slot that was
// logged, even if the clock moves on meanwhile. Half-hour 17 is logged as 17 * 0.5 + 0.5 = 9
// hours.
WeekSlot lf_logDayAndTime() {
    const WeekSlot slot = g_dayHalfHourNow.load();
    const uint32_t day = gf_slotWeekday(slot);
    gf_logLine(fmt::format("\n{} (utc) It is day {} ({}), {} hours", gf_programClockText(), day, lf_dayName(day),
                           gf_floatText(static_cast<float>(gf_slotHalfHour(slot) * 0.5 + 0.5))));
    return slot;
}

void lf_markUserStands() {
    const std::string reserved = gf_userStandCopy();
    if (!reserved.empty())
        if (auto stand = gf_findStandByName(reserved); stand != g_stands.end())
            stand->userReserved = true;
    // The position is copied under its mutex, which is free again before the stand lookup.
    Lalo user;
    {
        std::lock_guard lock(g_simConnectMutex);
        user = Lalo{g_userAcData.latitude, g_userAcData.longitude};
    }
    const std::string standing = gf_standNameAt(user);
    // The reserved stand and the one the user aircraft is on may differ; then both are marked and
    // kept free of static aircraft.
    if (!standing.empty() && standing != reserved)
        if (auto stand = gf_findStandByName(standing); stand != g_stands.end())
            stand->userReserved = true;
}

void lf_placeParkTraffic() {
    // Called even when RT_PARKTRAFFIC_ONLY ignores the result, because it also refreshes the
    // budget shown in the window.
    const int64_t budget = parkBudget();
    const bool ptOnly = RT_PARKTRAFFIC_ONLY.value;
    if (budget == 0 && !ptOnly)
        return;
    // Works on a copy, so that ptMutex is not held during the stand searches, the logging and the
    // removals below.
    std::vector<PtRecord> records;
    {
        std::lock_guard lock(g_trafficReader.ptMutex);
        records = g_trafficReader.ptRecords;
    }
    const WeekSlot now = g_dayHalfHourNow.load();
    for (const PtRecord& record : records) {
        // The stack may also hold choices for static aircraft that stay; they use up budget like
        // new ones.
        if (!ptOnly && static_cast<int64_t>(g_staticStack.size()) >= budget)
            break;
        const std::string& callsign = record.ac.callsign;
        if (callsign.empty())
            continue;
        // An aircraft that is or was seen in the live traffic must not appear a second time as a
        // parked one.
        if (g_seenHexids.count(record.hexid) || g_seenCallsigns.count(callsign) || g_seenCallsigns.count(callsign + "_") ||
            lf_ptMatchesLive(record))
            continue;
        AcData identity = record.ac;
        // The airline is filled in before the stand search, which gets the aircraft as a whole;
        // "PVT" is used when the callsign has no airline prefix.
        if (identity.airline.empty()) {
            if (const auto prefix = gf_callsignAirlinePrefix(callsign))
                identity.airline = *prefix;
            else
                identity.airline = "PVT";
        }
        // The database is asked only for the cargo flag; without a registration or a record the
        // aircraft counts as not cargo.
        const std::optional<DbaseRecord> dbase =
            record.ac.registration.empty() ? std::nullopt : gf_findDbaseRecord(record.ac.registration);
        AcRecord aircraft(std::move(identity));
        aircraft.cargo = dbase && dbase->cargo;

        const Lalo position{record.lat, record.lon};
        const auto found = findFreeStand(position, aircraft, kParkedStandReachNm, false);
        if (found == g_stands.end()) {
            gf_logIndented(fmt::format("[{:10}: {:8x} {:8} {:12}, hh:{} ===> no stand for PT {}", lf_text(record.stand),
                                       record.hexid, lf_text(callsign), lf_text(record.ac.registration), record.slot,
                                       fmt::format("{:.6f},{:.6f}", record.lat, record.lon)));
            continue;
        }
        Stand& stand = *found;
        // The record is dropped here and not moved to another stand.
        if (stand.userReserved || stand.staticChosen)
            continue;
        // An excluded stand has a chosen neighbour, but may still do if the two half wingspans fit
        // between the stands. Half spans of 18 m and 30 m need 48 m (0.0259 nm): stands 50 m apart
        // (0.0270 nm) pass, 45 m apart (0.0243 nm) clash. An exact fit passes.
        if (stand.excluded) {
            bool clash = false;
            for (const int32_t neighbour : stand.neighbours)
                for (const StaticChoice& choice : g_staticStack)
                    if (choice.standNumber == neighbour &&
                        gf_halfWingspanNm(choice.type) + aircraft.halfSpan >
                            gf_distanceNm(Lalo{stand.latitude, stand.longitude}, lf_standPosition(neighbour)))
                        clash = true;
            if (clash)
                continue;
        }
        // Another aircraft of the parked traffic stands there as a static aircraft: the later
        // arrival holds the stand (by their ages, across the end of the week).
        const std::string starred = callsign + "*";
        // Looks for a different aircraft: the record's own static aircraft has the same callsign
        // with '*', and one already being removed no longer holds the stand.
        const auto other = std::find_if(g_staticAcs.begin(), g_staticAcs.end(), [&](const StaticAc& ac) {
            return ac.kind == 0 && ac.standId == stand.number && ac.callsign != starred &&
                   ac.spawnState != SpawnState::removingfromsim;
        });
        if (other != g_staticAcs.end()) {
            // Both ages are in half-hours. With a static aircraft parked for 10, a record of 14
            // came earlier and loses, while a record of 10 or 6 takes the stand.
            const int32_t staticAge = gf_halfHoursParked(other->parkedSince, now);
            if (record.slot > staticAge) {
                // The last character of the static callsign, its '*', is cut off, as choices carry
                // the plain callsign.
                g_staticStack.push_back(StaticChoice{other->ptHexid, 0, stand.number, staticAge, other->airline, other->type,
                                                     other->callsign.substr(0, other->callsign.size() - 1), std::string(),
                                                     other->registration, true});
                continue;
            }
            lf_takeStaticOff(*other);
        }
        g_staticStack.push_back(StaticChoice{record.hexid, 0, stand.number, record.slot, aircraft.airline, aircraft.type,
                                             aircraft.callsign, std::string(), aircraft.registration, true});
        // Later records now skip this stand and must pass the wingspan test on its neighbours.
        lf_markChosen(stand);
    }
}

bool lf_searchWindows(WeekSlot slot, int32_t real, int64_t count, std::vector<StaticChoice>& candidates) {
    // Nothing wanted counts as reached and leaves g_maxWindowReal and g_maxWindowSoft as they
    // were.
    if (count == 0)
        return true;
    const int64_t before = lf_chosenStands();
    const int32_t maxFit = MAX_FIT.value;
    bool result = false;
    int32_t i = 0;
    for (;; ++i) {
        lf_searchStands(slot, real, i, candidates);
        // The total includes stands chosen before this pass, so count is the whole budget and not
        // the part still open; `before` serves only the log below.
        if (lf_chosenStands() >= count) {
            result = true;
            break;
        }
        g_staticStack.insert(g_staticStack.end(), candidates.begin(), candidates.end());
        candidates.clear();
        // With MAX_FIT 2 the windows 0, 1 and 2 are searched; if none reaches count, i ends as 3,
        // which tells "ran out" from "reached in the last window".
        if (i + 1 > maxFit) {
            i = maxFit + 1;
            break;
        }
    }
    if (real == 1) {
        g_maxWindowReal = i;
        g_maxWindowSoft = -1;
    } else {
        g_maxWindowSoft = i;
    }
    const int64_t found = lf_chosenStands() - before;
    if (found > 0) {
        const uint32_t halfHour = gf_slotHalfHour(slot);
        // Window i is logged as i * 0.5 + 0.5 hours: window 0 as 0.5, window 3 as 2.
        gf_logLine(fmt::format(
            "{} {} position{} found, Max fit={} hours{}{}", found, real == 1 ? "real" : "soft", gf_pluralSuffix(found),
            gf_floatText(static_cast<float>(maxFit * 0.5 + 0.5)),
            WEEK.value ? std::string(", week") : fmt::format(", day {}", gf_slotWeekday(slot)),
            fmt::format(", hh:{} or {} hrs, fit: {} hour", halfHour, gf_floatText(static_cast<float>(halfHour * 0.5 + 0.5)),
                        gf_floatText(static_cast<float>(i * 0.5 + 0.5)))));
    }
    // A real pass, or a soft pass that found nothing, clears the mark again.
    const bool softShown = real == 0 && found > 0;
    if (g_mainWindow.g_windowSoftOnly.load() != softShown) {
        g_mainWindow.g_windowSoftOnly = softShown;
        gf_invalidateBand(g_statsBandRect);
    }
    return result;
}

void lf_searchPass(WeekSlot slot, int64_t budget, int64_t extra, int32_t real) {
    std::vector<StaticChoice> candidates;
    candidates.reserve(512);
    // When the windows ran out, their candidates are already on the stack and there is nothing
    // left to draw from.
    if (!lf_searchWindows(slot, real, budget, candidates))
        return;
    // Only the last window is shuffled, and the cut takes from the end, so the closer windows keep
    // their places. With budget 10, extra 2, 5 choices on the stack and 6 candidates, 11 are cut
    // to 8 and 3 random candidates remain.
    std::shuffle(candidates.begin(), candidates.end(), g_rng);
    g_staticStack.insert(g_staticStack.end(), candidates.begin(), candidates.end());
    const int64_t room = std::max<int64_t>(budget - extra, 0);
    if (static_cast<int64_t>(g_staticStack.size()) > room)
        g_staticStack.resize(static_cast<size_t>(room));
}

void lf_searchSchedules(WeekSlot slot, int64_t budget, int64_t extra) {
    // Reset here because a pass with nothing to search does not touch them.
    g_maxWindowReal = 0;
    g_maxWindowSoft = -1;
    lf_searchPass(slot, budget, extra, 1);
    if (static_cast<int64_t>(g_staticStack.size()) + extra < budget && (PARK_SOFT.value || PARK_FAKE.value))
        lf_searchPass(slot, budget, extra, 0);
}

// Needs the caller's ParkingTablesLock, since the parked-traffic request in the middle lets the
// tables go for a while.
void calculateStaticParking() {
    const WeekSlot slot = lf_logDayAndTime();
    gf_showMessage("Making changes to airport parking parameters is disabled while static parking takes place ...", false);
    g_staticStack.clear();
    g_keptStatics.clear();
    g_liveParkedList.clear();
    MainWindow& w = g_mainWindow;
    lf_setHoursNone(w.g_staticParkedHours);
    lf_setHoursNone(w.g_liveParkedHours);
    w.g_windowSoftOnly = false;
    gf_invalidateBand(g_statsBandRect);
    // Must come before lf_placeParkTraffic, which leaves out the aircraft seen in the traffic.
    gf_takeSeenTrafficIds();
    // The marks are cleared before lf_markUserStands sets them; the other way round the user's
    // stands would be lost.
    for (Stand& stand : g_stands)
        stand.staticChosen = stand.userReserved = stand.excluded = false;
    lf_markUserStands();
    gf_applyParkTrafficOnly();

    const bool ptOnly = RT_PARKTRAFFIC_ONLY.value;
    if (MAX_PARK_SEL.value > 0) {
        // A failed request is no end: the schedule search can still fill the whole budget.
        if (lf_requestParkedTraffic("calculateStaticParking"))
            lf_placeParkTraffic();
        if (!ptOnly)
            gf_logLine(fmt::format("{} parking position{} from PT", g_staticStack.size(),
                                   gf_pluralSuffix(static_cast<uint64_t>(g_staticStack.size()))));
    }
    if (!ptOnly) {
        const int64_t budget = parkBudget();
        // Extra is 0 because all choices made so far are on the stack itself.
        if (static_cast<int64_t>(g_staticStack.size()) < budget)
            lf_searchSchedules(slot, budget, 0);
        // Sorted upwards first, so that the cut drops the aircraft parked longest: with budget 3,
        // the ages 8, 2, 30 and 5 become 2, 5 and 8.
        std::stable_sort(g_staticStack.begin(), g_staticStack.end(),
                         [](const StaticChoice& a, const StaticChoice& b) { return a.halfHoursParked < b.halfHoursParked; });
        if (static_cast<int64_t>(g_staticStack.size()) > budget)
            g_staticStack.resize(static_cast<size_t>(std::max<int64_t>(budget, 0)));
    }
    // Erasing moves the entries of g_staticAcs, so it waits until lf_placeParkTraffic is done with
    // its iterators.
    std::erase_if(g_staticAcs, [](const StaticAc& ac) { return ac.withdrawnFlag; });
    // With an empty stack there is no placement to wait for, so the controls are released at once.
    if (g_staticStack.empty()) {
        gf_logLine("no parking positions found");
        gf_enableParkingControls();
        return;
    }
    const auto k = static_cast<int64_t>(g_staticStack.size());
    const auto n = static_cast<int64_t>(g_stands.size());
    const int32_t share = n == 0 ? 0 : gsl::narrow<int32_t>(std::round(static_cast<double>(k) * 100.0 / static_cast<double>(n)));
    if (ptOnly)
        gf_logLine(fmt::format("{} positions from RT parktraffic only\n", k));
    else
        gf_logLine(fmt::format("{} positions ({}% vs wanted {}%, with Max fit={} hours)\n", k, share,
                               parking_percentage.value.load(), gf_floatText(static_cast<float>(MAX_FIT.value * 0.5 + 0.5))));
    // Turned round for the placement: the ages 2, 5, 8 become 8, 5, 2, with the shortest stay at
    // the back.
    std::stable_sort(g_staticStack.begin(), g_staticStack.end(),
                     [](const StaticChoice& a, const StaticChoice& b) { return a.halfHoursParked > b.halfHoursParked; });
    // Needed even if the controls were disabled before, since gf_applyParkTrafficOnly above may
    // have enabled some of them. They come back when gf_handleStaticParking finds the stack empty.
    gf_disableParkingControls();
}
