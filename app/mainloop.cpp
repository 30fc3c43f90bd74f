// The main loop of a run and its duties.
#include "app/mainloop.h"

#include "app/controller.h"
#include "app/controllertasks.h"
#include "app/editinput.h"
#include "app/runflags.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/range.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/timetexts.h"
#include "liveries/uncreatable.h"
#include "platform/win/timer.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/trafficreader.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/acmessages.h"
#include "traffic/autorange.h"
#include "traffic/coupledcs.h"
#include "traffic/ghosts.h"
#include "traffic/parkairportlist.h"
#include "traffic/parkedcounts.h"
#include "traffic/parkingdriver.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <mutex>
#include <numbers>
#include <string>

#include <fmt/format.h>

using namespace std::chrono_literals;

// Drives a run in ticks of about 10 ms and removes traffic that gets too close to the user or to
// other traffic. lf_mainLoop paces the ticks; lf_tick takes the not-running path or, once per
// simulator second, calls lf_everySecond and then picks the rarer duties by g_secondCount.
// Requests arrive as atomic flags that a duty takes and clears. g_trafficTablesMutex guards the
// aircraft lists: the helpers in the unnamed namespace that walk them rely on the caller holding
// it, while lf_updateCounters, lf_finishReread and gf_handleStaticParking take it themselves.
bool g_notRunningLogged = false;
std::int32_t g_notRunningTicks = 100;
std::atomic<bool> g_reparkPhase{false};
Lalo g_lastStaticCheckPos{};

namespace {

constexpr double FEET_PER_NM = 6076.11549;

// The system timer at 1 ms for the lifetime of the object.
struct TimerResolution {
    TimerResolution() { gf_timeBeginPeriod(1); }
    ~TimerResolution() { gf_timeEndPeriod(1); }
    // A copy would end the 1 ms period twice for one begin; the system expects the two calls in
    // matching pairs.
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;
};

// Folds an angle in radians by at most one turn, so the input must lie within three pi of zero.
// Bearing 10° minus heading 350° is -340° and comes back as 20°.
double lf_normalise(double angle)
{
    if (angle > std::numbers::pi)
        angle -= 2 * std::numbers::pi;
    else if (angle < -std::numbers::pi)
        angle += 2 * std::numbers::pi;
    return angle;
}

// 1e-8 degrees of latitude is about one millimetre, so rounding noise does not count as movement.
bool lf_moved(const Lalo& a, const Lalo& b) { return std::fabs(a.lat - b.lat) >= 1e-8 || std::fabs(a.lon - b.lon) >= 1e-8; }

bool lf_active(const AcRecord& ac) { return ac.spawnState == SpawnState::active; }

Lalo lf_posOf(const LiveAc& ac) { return Lalo{ac.pose.latitude, ac.pose.longitude}; }

CollisionUser lf_collisionUser()
{
    const UserAcData& u = g_userAcSnapshot;
    return CollisionUser{Lalo{u.latitude, u.longitude}, u.heading, u.altitude, u.altAboveGround};
}

// One hexid of the identity list per second: coupled callsigns and static duplicates.
void lf_identityCheck()
{
    // With no live aircraft the list is kept for later; otherwise the front hexid is dropped below
    // even when no aircraft has it.
    if (g_identityCheckList.empty() || g_liveAcs.empty())
        return;
    if (LiveAc* ac = gf_findLiveAc(g_identityCheckList.front())) {
        if (!ac->coupledLookedUp) {
            lf_searchForCoupledCsAroundThisTime(g_dayHalfHourNow.load(), *ac);
            ac->coupledLookedUp = true;
        }
        ac->removeStaticDuplicates(ac->touchedDown);
    }
    g_identityCheckList.erase(g_identityCheckList.begin());
}

void lf_flushStatic()
{
    // The exchange reads and clears the request in one step: several requests before it make one
    // flush, and one that comes after it waits for the next second.
    if (!g_flushStaticRequested.exchange(false))
        return;
    removeAllStatic();
    gf_showFlushStatic();
    // No new static aircraft after a flush: ILO goes on, saved like a click on its box, so that the
    // box, the setting and parameters.xml agree.
    if (!INITIAL_LOAD_ONLY.value) {
        INITIAL_LOAD_ONLY.value = true;
        INITIAL_LOAD_ONLY.save();
        INITIAL_LOAD_ONLY.showCheck();
        gf_invalidateBand(g_optionsBandRect);
    }
}

// At most one removal per second for the user aircraft's safety.
void lf_avoidUserCollision()
{
    const CollisionUser user = lf_collisionUser();
    if (g_userOnGround.load()) {
        if (!COLLISION_USER_GND.value)
            return;
        // Without a known span the user counts as a point, and the aircraft's half span alone sets
        // the distance.
        const double userHalfSpan = gf_userHalfSpanCopy().value_or(0.0);
        for (LiveAc& ac : g_liveAcs) {
            if (ac.touchedDown && lf_active(ac) && gf_groundConflict(user.pos, userHalfSpan, lf_posOf(ac), ac.halfSpan, 1.15)) {
                ac.removeAircraftFromSim();
                return;
            }
        }
        // Static aircraft stand still, so they are gone through again once the user has moved;
        // live ones move themselves and are tested above every second.
        if (!lf_moved(user.pos, g_lastStaticCheckPos))
            return;
        g_lastStaticCheckPos = user.pos;
        for (StaticAc& ac : g_staticAcs) {
            if (lf_active(ac) && gf_groundConflict(user.pos, userHalfSpan, Lalo{ac.standLat, ac.standLon}, ac.halfSpan, 1.1)) {
                ac.removeAircraftFromSim();
                return;
            }
        }
        return;
    }
    if (!COLLISION_USER_AIR.value)
        return;
    for (LiveAc& ac : g_liveAcs) {
        if (!lf_active(ac))
            continue;
        const Lalo pos = lf_posOf(ac);
        if (gf_runwayConflict(user, pos, ac.touchedDown) || gf_trafficConflict(user, pos, ac.pose.altitude, ac.pose.heading)) {
            ac.removeAircraftFromSim();
            return;
        }
    }
}

void lf_avoidLiveStaticCollisions()
{
    if (!COLLISION_LIVE_PARKED_GND.value || g_liveAcs.empty() || g_staticAcs.empty())
        return;
    for (LiveAc& ac : g_liveAcs) {
        const bool moving = ac.motionState == MotionState::taxi || ac.motionState == MotionState::parking;
        if (ac.touchedDown && moving && lf_active(ac) && lf_moved(lf_posOf(ac), ac.collisionCheckPos))
            ac.avoidStaticCollision();
    }
}

void lf_blockCallsign()
{
    if (!g_blockRequested.exchange(false))
        return;
    // The request is already used up here, so an empty callsign drops it. The match is exact,
    // letter case included.
    const std::string callsign = BLOCK_CALLSIGN.value;
    if (callsign.empty())
        return;
    auto it = std::find_if(g_liveAcs.begin(), g_liveAcs.end(),
                           [&](const LiveAc& ac) { return lf_active(ac) && ac.callsign == callsign; });
    if (it != g_liveAcs.end())
        it->removeAircraftFromSim();
}

// Every 61 s: a static twin of a landed live aircraft (callsign + "*", or its registration).
void lf_twinCheck()
{
    for (const LiveAc& live : g_liveAcs) {
        if (!live.touchedDown || !lf_active(live))
            continue;
        const std::string twinCallsign = live.callsign + "*";
        for (StaticAc& ac : g_staticAcs) {
            // Without the test for an empty registration, a live aircraft that has none would
            // match a static one that has none either.
            const bool twin = ac.callsign == twinCallsign || (!live.registration.empty() && ac.registration == live.registration);
            if (twin && lf_active(ac)) {
                ac.removeAircraftFromSim();
                return;
            }
        }
    }
}

void lf_simTimeRule()
{
    if (!g_rtProfessional.load() || !SIM_TIME.value)
        return;
    const std::int64_t t = g_simUtcSeconds.load();
    // Simulator time normally advances about a second between two calls, so a step of 30 s or more
    // either way is taken as a changed clock. Simulator time 7259 s behind the system gives a
    // shift of 120 minutes; ahead of it, the clamp gives 0. The upper limit keeps the cast to int
    // in range.
    if (std::llabs(t - g_lastSimTime.load()) >= 30) {
        const std::int64_t minutes = std::clamp<std::int64_t>((gf_systemSeconds() - t) / 60, 0, INT_MAX);
        lf_setTimeShift(static_cast<int>(minutes), false);
    }
    g_lastSimTime = t;
}

}  // namespace

bool gf_groundConflict(const Lalo& user, double userHalfSpan, const Lalo& aircraft, double halfSpan, double factor)
{
    // At the sum of both half spans the wing tips would meet side by side; the factor adds room.
    // Two half spans of 0.01 nm and factor 1.15 give 0.023 nm, about 140 ft.
    return gf_distanceNm(user, aircraft) <= (userHalfSpan + halfSpan) * factor;
}

bool gf_runwayConflict(const CollisionUser& user, const Lalo& aircraft, bool touchedDown)
{
    if (!touchedDown || user.altAboveGround >= 500)
        return false;
    const double d = gf_distanceNm(user.pos, aircraft);
    if (d > 1.0)
        return false;
    const double r = lf_normalise(gf_initialBearing(user.pos, aircraft) - user.heading);
    // The distance times the sine of the angle off the nose is the offset sideways from the
    // heading line. At 0.5 nm, 0.9° off gives about 48 ft, a conflict; 1° off gives about 53 ft,
    // none.
    return std::sin(std::fabs(r)) * d * FEET_PER_NM <= 50;
}

bool gf_trafficConflict(const CollisionUser& user, const Lalo& aircraft, double altitude, double heading)
{
    const double d = gf_distanceNm(user.pos, aircraft);
    if (d > 4.0 || std::fabs(altitude - user.altitude) >= 1000)
        return false;
    const double a = lf_normalise(heading - gf_initialBearing(user.pos, aircraft)) * 180 / std::numbers::pi;
    // The cosine of v equals the sine of |a|, so the product below is how far the aircraft's track
    // passes from the user. An aircraft flying straight at the user has |a| = 180° and a miss
    // distance of 0. At 2 nm, 177° gives about 636 ft, a conflict; 176° gives about 848 ft, none.
    const double v = std::fabs(std::fabs(a) - 90);
    return std::cos(v * std::numbers::pi / 180) * d * FEET_PER_NM <= 700;
}

void lf_finishReread()
{
    // While static parking is busy the request stays up, and a later call tries again: every 15 s
    // in flight, every 100 ticks when the flight is not running.
    if (!g_rereadRequested.load() || g_staticParkingBusy.load())
        return;
    std::string text;
    bool show;
    {
        std::lock_guard tables(g_trafficTablesMutex);
        show = gf_checkParkAirports(true, text);
    }
    if (show)
        gf_showMessage(text, true);
    gf_uiEnable(rereadButton.hwnd, true);
    gf_uiEnable(DESTINATION.hwnd, true);
    g_rereadRequested = false;
}

void lf_updateCounters()
{
    std::int32_t parked, statics;
    std::uint64_t active;
    {
        std::lock_guard tables(g_trafficTablesMutex);
        parked = gf_countLiveParked(true);
        active = static_cast<std::uint64_t>(std::count_if(g_liveAcs.begin(), g_liveAcs.end(), [](const LiveAc& ac) {
            return lf_active(ac) && ac.motionState != MotionState::parked;
        }));
        statics = gf_countStaticParked(true);
    }
    MainWindow& w = g_mainWindow;
    if (active != w.g_liveActiveCount.load()) {
        w.g_liveActiveCount = active;
        gf_invalidateBand(g_statusBandRect);
    }
    // A negative count would become a huge unsigned number in the cast, so it is raised to 0
    // first.
    const auto staticCount = static_cast<std::uint64_t>(std::max(statics, 0));
    const auto parkedCount = static_cast<std::uint64_t>(std::max(parked, 0));
    if (staticCount != w.g_staticCount.load() || parkedCount != w.g_liveParkedCount.load()) {
        w.g_staticCount = staticCount;
        w.g_liveParkedCount = parkedCount;
        gf_invalidateBand(g_statsBandRect);
        std::lock_guard tables(g_trafficTablesMutex);
        gf_showFlushStatic();
    }
}

void lf_notRunningTick()
{
    // Runs on the first tick of the phase; lf_everySecond lowers the flag again at the first
    // second after the flight resumes.
    if (!g_notRunningLogged) {
        gf_setManagerReady(false);
        g_notRunningLogged = true;
        g_notRunningTicks = 100;
        gf_clearPositionBuffers();
        gf_logLine(fmt::format("{} Flight not running", gf_systemClockText()));
    }
    gf_handleAcMessages();
    // 100 ticks of 10 ms make about one second. g_secondCount does not advance here, so the
    // periodic duties stay where they were until the flight resumes.
    if (--g_notRunningTicks <= 0) {
        lf_finishReread();
        gf_updateTrafficBox();
        g_notRunningTicks = 100;
        lf_updateCounters();
        g_dayHalfHourNow.exchange(gf_weekSlotNow());
    }
}

void lf_everySecond()
{
    if (g_notRunningLogged) {
        g_notRunningLogged = false;
        gf_logLine(fmt::format("{} Flight resumed", gf_systemClockText()));
        gf_setManagerReady(true);
    }
    gf_tickMessageClock();
    // This takes the tables lock itself, so it runs before the lock below, which covers the five
    // duties after it.
    lf_updateCounters();
    g_dayHalfHourNow.exchange(gf_weekSlotNow());
    lf_simTimeRule();
    ++g_secondCount;
    std::lock_guard tables(g_trafficTablesMutex);
    lf_identityCheck();
    lf_flushStatic();
    lf_avoidUserCollision();
    lf_avoidLiveStaticCollisions();
    lf_blockCallsign();
}

std::int32_t gf_reparkPeriodS(const char* text)
{
    constexpr std::int32_t standard = 1200;
    if (!text || !*text)
        return standard;
    std::int32_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    // The caller tests the period at multiples of 15 s, hence the last condition: 20 would come
    // due every 60 s. "30s" fails on the text left over, "+30" because from_chars accepts no plus
    // sign, and an overflow sets the error; each gives 1200.
    if (error != std::errc() || at != end || value < 15 || value > standard || value % 15 != 0)
        return standard;
    return value;
}

void lf_periodicDuties()
{
    static const std::int32_t reparkPeriod = gf_reparkPeriodS(std::getenv("QLBY_REPARK_SECONDS"));
    const std::int32_t s = g_secondCount.load();
    // A re-park takes two calls. A request raised at 1200 s, at the end of this method, starts the
    // first phase at 1215 s, and the parking itself follows at 1230 s.
    if (g_reparkRequested.load()) {
        if (!g_reparkPhase.load()) {
            g_reparkPhase = true;
            {
                std::lock_guard tables(g_trafficTablesMutex);
                gf_disableParkingControls();
            }
            g_trafficReader.collectIds = true;
        } else {
            g_reparkPhase = false;
            gf_clearErrorLine();
            gf_clearMessage();
            bool standsLoaded;
            {
                std::lock_guard tables(g_trafficTablesMutex);
                standsLoaded = !g_stands.empty();
            }
            // The re-park takes the tables lock itself: it lets it go while it waits for the
            // service's parked traffic.
            if (gf_parkAirportCopy() && standsLoaded) {
                gf_adjustParking(g_reparkParkTrafficOnly.load());
                g_reparkParkTrafficOnly = false;
            }
            g_reparkRequested = false;
        }
    }
    if (s % 30 == 0) {
        if (AUTO_RANGE.value)
            gf_autoRange();
        // The flag is raised further down at multiples of 1200, after this check, so what is
        // logged at 1200 s is cleared at 1230 s.
        if (g_unmatchedReportDue.exchange(false)) {
            std::lock_guard tables(g_trafficTablesMutex);
            gf_clearUnmatched();
        }
    }
    if (s % 60 == 0) {
        // Gives 19 at 60 s, 1 at 1140 s and 20 at 1200 s; lf_paintOptionLabels does not show the
        // 20.
        g_mainWindow.g_windowReparkMinutes = 20 - (s / 60) % 20;
        gf_invalidateBand(g_optionsBandRect);
    }
    if (s % 1200 == 0) {
        {
            std::lock_guard tables(g_trafficTablesMutex);
            gf_logUnmatched();
        }
        g_unmatchedReportDue = true;
    }
    if (s % reparkPeriod == 0 && g_parkFileLoaded.load() && (!INITIAL_LOAD_ONLY.value || RT_PARKTRAFFIC_ONLY.value) &&
        !g_reparkRequested.load())
        g_reparkRequested = true;
    if (s % 86400 == 0) {
        // Starting again at 0 keeps the rhythm of the duties, as 86400 is a multiple of 15, 16,
        // 30, 60 and 1200; the 61 s check alone shifts.
        g_secondCount = 0;
        gf_logMatchSummary();
        std::lock_guard tables(g_trafficTablesMutex);
        g_keptLiveries.clear();
    }
}

bool lf_tick()
{
    if (!g_flightRunning.load() || g_simConnectError.load()) {
        lf_notRunningTick();
        return !lf_stopSeen();
    }
    lf_handleAddingStack();
    bool second = true;
    // Takes and clears the flag in one step, so a simulator second is handled once. Two that
    // arrive before the same tick count as one.
    if (!g_simSecondTick.compare_exchange_strong(second, false))
        return true;
    lf_everySecond();
    if (lf_stopSeen())
        return false;
    const std::int32_t s = g_secondCount.load();
    // This branch returns, so a second that is also a multiple of 16 or 61, such as 240 or 915,
    // goes without those duties.
    if (s % 15 == 0) {
        gf_updateRtLamps();
        const UserAcData user = g_userAcSnapshot;
        g_trafficReader.ownPosition.set(Lalo{user.latitude, user.longitude});
        gf_updateTrafficBox();
        if (!gf_userStandCopy().empty()) {
            std::lock_guard tables(g_trafficTablesMutex);
            gf_clearUserStand();
        }
        lf_finishReread();
        lf_periodicDuties();
        return true;
    }
    // Held off between the two phases of a re-park: with the first phase at 1215 s, the call due
    // at 1216 s is skipped.
    if (s % 16 == 0 && !g_reparkPhase.load())
        gf_handleStaticParking(false);  // takes the tables lock itself
    if (s % 61 == 0) {
        std::lock_guard tables(g_trafficTablesMutex);
        lf_twinCheck();
    }
    return true;
}

void lf_mainLoop()
{
    gf_handleStaticParking(true);  // takes the tables lock itself
    gf_updateRtLamps();
    g_secondCount = 0;
    SteadyTime deadline = gf_steadyNow() + 10ms;
    g_dayHalfHourNow.exchange(gf_weekSlotNow());
    gf_setManagerReady(true);
    TimerResolution resolution;
    bool running = lf_tick();
    while (running) {
        gf_runControllerTasks();
        // A loop that is late does not sleep and makes up its missed ticks one after the other.
        if (deadline - gf_steadyNow() >= 1ms)
            gf_sleepUntil(deadline);
        // A waiting simulator second restarts the 10 ms grid from now, which also drops any
        // backlog; the tick below then handles it.
        if (g_simSecondTick.load())
            deadline = gf_steadyNow();
        deadline += 10ms;
        running = lf_tick();
    }
    gf_runControllerTasks();
}
