// The static parking driver: which airport is the park airport, the read of its parking file,
// the calculation, and giving static parking up.
#include "traffic/parkingdriver.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/settingchanges.h"
#include "core/settings.h"
#include "core/timetexts.h"
#include "realtraffic/trafficreader.h"
#include "scenery/airports.h"
#include "scenery/apffile.h"
#include "scenery/apffind.h"
#include "scenery/apfread.h"
#include "scenery/parkairport.h"
#include "scenery/trafficweek.h"
#include "simlink/simlink.h"
#include "traffic/autorange.h"
#include "traffic/ghosts.h"
#include "traffic/learnedsave.h"
#include "traffic/merge.h"
#include "traffic/parkairportlist.h"
#include "traffic/parkcalc.h"
#include "traffic/parkedcounts.h"
#include "traffic/standlearning.h"
#include "traffic/standsearch.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

// Picks the park airport from the user aircraft's position, has its parking file read and the
// static aircraft calculated, and gives the airport up again when it is out of sight or a nearer
// one comes up. gf_handleStaticParking is the entry and does one step per call: it ends a finished
// placement, runs a pending calculation, or checks the position. Picking an airport normally only
// sets g_parkRecalcPending, and the next call reads and calculates, so that traffic ids can be
// collected in between. Giving up goes through lf_closeParkAirport, which saves learned changes
// before it empties the tables.
bool g_parkRecalcPending = false;

namespace {
Lalo g_lastDriverPosition{};

// All distances are renewed before the sort and under the same lock, so no reader sees a
// half-sorted list; airports at equal distance keep their order.
void lf_sortParkAirportsByDistance(const Lalo& position)
{
    std::lock_guard lock(g_parkAirportMutex);
    for (ParkAirport& airport : g_parkAirports)
        airport.distanceNm = gf_distanceNm(Lalo{airport.lat, airport.lon}, position);
    std::stable_sort(g_parkAirports.begin(), g_parkAirports.end(),
                     [](const ParkAirport& a, const ParkAirport& b) { return a.distanceNm < b.distanceNm; });
}

// Returns a copy, which stays valid after the mutex is let go and the list changes.
std::optional<ParkAirport> lf_firstParkAirport()
{
    std::lock_guard lock(g_parkAirportMutex);
    if (g_parkAirports.empty())
        return std::nullopt;
    return g_parkAirports.front();
}

// Both limits are inclusive. The driver passes height 0 on the ground, so there only the distance
// matters unless AIRP_HEIGHT is negative.
bool lf_inSight(double distanceNm, double heightFt)
{
    return distanceNm <= AIRP_RANGE.value.load() && heightFt <= AIRP_HEIGHT.value.load();
}

std::string lf_parkIcao()
{
    std::lock_guard lock(g_parkAirportMutex);
    return g_parkAirportIcao;
}

void lf_setUserStand(std::string stand)
{
    std::lock_guard lock(g_parkAirportMutex);
    g_userStand = std::move(stand);
}

// The collecting of the live traffic's callsigns and hexids starts; the file is read and the
// calculation made at the next call.
void lf_startParkCalculation()
{
    gf_disableParkingControls();
    g_trafficReader.collectIds.exchange(true);
}

void lf_readAndCalculate()
{
    // An empty text means success. On an error the airport is closed again, so the next driver
    // call starts with no park airport.
    if (const std::string error = lf_readParkedFile(); error.empty()) {
        calculateStaticParking();
    } else {
        gf_showMessage(error, true);
        lf_closeParkAirport();
    }
}

// The user aircraft stands at the park airport: on the first call of a run the file is read and
// the calculation made at once, later at the next call.
void lf_parkHere(bool first)
{
    if (first) {
        // Without this a calculation still pending would run again at the next call.
        g_parkRecalcPending = false;
        lf_readAndCalculate();
        gf_uiEnable(DESTINATION.hwnd, true);
    } else {
        g_parkRecalcPending = true;
        lf_startParkCalculation();
    }
}

// No park airport yet: on the ground the airport the user aircraft stands at when it has a parking
// file; in the air the first of the list once it is in sight.
void lf_checkInSight(const Lalo& position, double heightFt, bool first)
{
    if (g_userOnGround.load()) {
        const auto closest = gf_closestAirport(position.lat, position.lon);
        if (!closest) {
            gf_showMessage("User aircraft on the ground, no airport in sight", true);
            return;
        }
        const std::string code = closest->get().code;
        // Without a parking file the user only gets a message and no park airport is set, so each
        // driver call on the ground tries again.
        if (gf_apfExists(code)) {
            gf_logLine(fmt::format("User aircraft on the ground at {}", code));
            if (lf_setParkAirport(code))
                lf_parkHere(first);
        } else {
            gf_showMessage(fmt::format("User aircraft on the ground at {}, no airport file found", code), true);
        }
        return;
    }
    gf_uiEnable(DESTINATION.hwnd, true);
    const std::optional<ParkAirport> firstAirport = lf_firstParkAirport();
    if (!firstAirport)
        return;
    const double d = gf_distanceNm(position, Lalo{firstAirport->lat, firstAirport->lon});
    // The distance was computed afresh, as the stored one may be old. Sight is tested first
    // because lf_setParkAirport already changes the park airport.
    if (!lf_inSight(d, heightFt) || !lf_setParkAirport(firstAirport->icao))
        return;
    gf_showMessage(fmt::format("{} in sight at {:.1F} nm", firstAirport->icao, d), true);
    g_parkRecalcPending = true;
    lf_startParkCalculation();
}

// The park airport is given up when it is out of sight, or when another park airport in sight is
// nearer; never while the user aircraft is on the ground.
void lf_checkOutOfSight(const Lalo& position, double heightFt, const Airport& park)
{
    if (g_userOnGround.load())
        return;
    const double d0 = gf_distanceNm(position, Lalo{park.lat, park.lon});
    if (lf_inSight(d0, heightFt)) {
        const std::optional<ParkAirport> first = lf_firstParkAirport();
        // The first entry is the nearest one only while DESTINATION is empty; otherwise the list
        // is not sorted by distance.
        if (!first || first->icao == park.code)
            return;
        const double d1 = gf_distanceNm(position, Lalo{first->lat, first->lon});
        // With the park airport at 12 nm and the first entry at 9 nm, both in sight, the park
        // airport is given up; equal distances do the same. The new airport is not set here: the
        // next driver call finds none set and takes it through lf_checkInSight.
        if (lf_inSight(d1, heightFt) && d0 >= d1) {
            gf_logLine(fmt::format("\n{} {} is in sight ({:.1F} nm), parked aircraft at {} will be removed first",
                                   gf_programClockText(), first->icao, d1, park.airportDisplayName()));
            gf_clearStaticParking();
        }
        return;
    }
    gf_logLine(fmt::format("\n{} {} is out of sight ({:.1F} nm), parked aircraft will be removed", gf_programClockText(),
                           park.airportDisplayName(), d0));
    gf_clearStaticParking();
}

// The user's stand at the park airport goes into the park airport list: the park airport's entry
// comes first (an entry further down is moved there, never doubled) and takes the stand the user
// aircraft stands on.
void lf_noteUserStandInList(const Airport& park)
{
    const UserAcData user = g_userAcSnapshot;
    const std::string standing = gf_standNameAt(Lalo{user.latitude, user.longitude});
    bool write = false;
    {
        std::lock_guard lock(g_parkAirportMutex);
        // When the entry is already first, only a changed stand is written. An empty name, away
        // from any stand, leaves the old reservation alone.
        if (!g_parkAirports.empty() && g_parkAirports.front().icao == park.code) {
            ParkAirport& entry = g_parkAirports.front();
            if (!standing.empty() && standing != entry.reservedStand) {
                entry.reservedStand = standing;
                write = true;
            }
        } else {
            const auto found = std::find_if(g_parkAirports.begin(), g_parkAirports.end(),
                                            [&](const ParkAirport& entry) { return entry.icao == park.code; });
            if (found != g_parkAirports.end()) {
                // Moves one entry to the front and keeps the order of the others: A, B, C with C
                // found becomes C, A, B.
                std::rotate(g_parkAirports.begin(), found, found + 1);
                if (!standing.empty())
                    g_parkAirports.front().reservedStand = standing;
            } else {
                g_parkAirports.insert(g_parkAirports.begin(), ParkAirport{park.code, standing, park.lat, park.lon, 0});
            }
            // The new order must be written even if the stand did not change.
            write = true;
        }
    }
    // Done after the mutex is let go, so that writing the file does not hold up others who need
    // the list.
    if (write)
        gf_writeParkAirportEntry();
}

// The soft learning of live aircraft: allowed for a file of poor real quality or few stands;
// otherwise LEARN_SOFT is switched off for the airport (not saved; the learned file keeps it).
void lf_applySoftLearning()
{
    // One condition is enough: quality 60 with 15 stands allows it, quality 45 with 20 stands does
    // not.
    if (gf_qualityFactorReal(g_apfQualityFactor) < 45 || g_stands.size() < 20) {
        g_softLearningAllowed = true;
        gf_uiEnable(LEARN_SOFT.hwnd, true);
        return;
    }
    g_softLearningAllowed = false;
    if (LEARN_SOFT.value) {
        LEARN_SOFT.value = false;
        LEARN_SOFT.showCheck();
        gf_uiEnable(LEARN_SOFT.hwnd, false);
        // Makes lf_closeParkAirport save the learned file when this airport is given up.
        g_learnedParamsChanged = true;
    }
}

void lf_applyReservedStand()
{
    std::string reserved;
    {
        std::lock_guard lock(g_parkAirportMutex);
        // Only the first entry counts, and only if it is the park airport; a reservation for
        // another airport must not be applied to these stands.
        if (!g_parkAirports.empty() && g_parkAirports.front().icao == g_parkAirportIcao)
            reserved = g_parkAirports.front().reservedStand;
    }
    // A reserved name missing from the file just read gives an empty user stand, so
    // lf_markUserStands has nothing to look up.
    const bool found = !reserved.empty() && gf_findStandByName(reserved) != g_stands.end();
    lf_setUserStand(found ? reserved : std::string());
    g_mainWindow.g_windowUserStandFound = found;
    gf_invalidateBand(g_statsBandRect);
}
}  // namespace

std::string lf_readParkedFile()
{
    g_stands.clear();
    gf_clearStandNameCache();
    const std::string icao = lf_parkIcao();
    const std::string path = gf_findApf(icao);
    // Both early returns leave the stands empty and the window's fields untouched;
    // lf_readAndCalculate then resets the window through lf_closeParkAirport.
    if (path.empty())
        return fmt::format("{} {} not found", "lf_readParkedFile", icao);
    // The word is searched in the whole path, so a folder name with it also refuses the file.
    if (path.size() >= 7 && path.find("unknown") != std::string::npos)
        return fmt::format("{} {} has publisher:{}, {}", "lf_readParkedFile", icao, "unknown", path);
    // Reset before the read, so nothing of the previous airport remains if the read stops early.
    g_parkApfInfo = ApfInfo{};
    g_apfQualityFactor = -1;
    ApfReadFollowUp followUp;
    std::string result = gf_readApf(path, g_parkApfInfo, g_apfQualityFactor, g_stands, followUp);
    // The read has replaced the stands, and lf_noteUserStandInList below looks up stand names
    // again.
    gf_clearStandNameCache();
    // Depends on the follow-up and not on the result text. The loaded flag is what later lets
    // lf_closeParkAirport save learned changes.
    if (followUp.completed) {
        g_parkFileLoaded.exchange(true);
        g_trafficReader.parkElevation = static_cast<double>(g_parkApfInfo.altitude);
    }
    if (followUp.autoRangeDue)
        gf_autoRange();
    if (result.empty()) {
        lf_applySoftLearning();
        // Comes before lf_applyReservedStand, which reads the first list entry: the stand noted
        // here becomes the user's stand in the same read.
        if (g_userOnGroundKnown.load())
            if (const std::optional<Airport> park = gf_parkAirportCopy())
                lf_noteUserStandInList(*park);
        // May move the stands in memory, so pointers and iterators to them from before this line
        // are no longer valid.
        g_stands.shrink_to_fit();
        lf_applyReservedStand();
    }
    MainWindow& w = g_mainWindow;
    w.g_windowParkFileRead = result.empty();
    w.g_windowParkAirportName = g_parkApfInfo.airport_name;
    gf_invalidateBand(g_statsBandRect);
    // Freshly read stands count as unchanged; a count left over would make lf_closeParkAirport
    // save without need.
    g_standChangeCount = 0;
    if (w.g_windowUpdateCount.load() != 0) {
        w.g_windowUpdateCount = 0;
        gf_invalidateBand(g_statsBandRect);
    }
    return result;
}

void gf_handleStaticParking(bool first)
{
    std::unique_lock tables(g_trafficTablesMutex);
    // Declared after the lock and so destroyed before it, which keeps the stored pointer valid for
    // the whole call.
    ParkingTablesLock parkedTrafficWait(tables);
    // Busy with an empty stack means that the placement has used up its choices. It is also true
    // on the call after lf_startParkCalculation; the calculation below then disables the controls
    // again if it finds positions.
    if (g_staticParkingBusy.load() && g_staticStack.empty()) {
        gf_enableParkingControls();
        gf_clearMessage();
        gf_countStaticParked(true);
        gf_countLiveParked(true);
    }
    // The flag is cleared before the work, and the position check waits for the next call.
    if (g_parkRecalcPending) {
        gf_clearMessage();
        g_parkRecalcPending = false;
        lf_readAndCalculate();
        gf_uiEnable(DESTINATION.hwnd, true);
        return;
    }
    const UserAcData user = g_userAcSnapshot;
    if (!gf_positionKnown(user.latitude, user.longitude))
        return;
    const Lalo position{user.latitude, user.longitude};
    bool listed;
    {
        std::lock_guard lock(g_parkAirportMutex);
        listed = !g_parkAirports.empty();
    }
    // 1e-8 degrees is about 1 mm, so an aircraft standing still does not cause a new sort at every
    // call. With a DESTINATION set the order of the list is kept.
    if (listed && (std::fabs(position.lat - g_lastDriverPosition.lat) >= 1e-8 ||
                   std::fabs(position.lon - g_lastDriverPosition.lon) >= 1e-8)) {
        g_lastDriverPosition = position;
        if (DESTINATION.value.empty())
            lf_sortParkAirportsByDistance(position);
    }
    const double height = g_userOnGround.load() ? 0.0 : user.altAboveGround;
    // One call either checks the current park airport or looks for a new one, so a change of
    // airport takes more than one call.
    if (const std::optional<Airport> park = gf_parkAirportCopy())
        lf_checkOutOfSight(position, height, *park);
    else
        lf_checkInSight(position, height, first);
    gf_countLiveParked(true);
}

void gf_clearStaticParking()
{
    // Emptied first, so that no waiting choice is placed after the aircraft are gone.
    g_staticStack.clear();
    removeAllStatic();
    for (LiveAc& ac : g_liveAcs) {
        const MotionState m = ac.motionState;
        // Only aircraft on the ground and tied to the airport in these five states are taken off;
        // live aircraft in other states stay.
        if (m != MotionState::parked && m != MotionState::pushing_back && m != MotionState::pushed_back &&
            m != MotionState::taxi && m != MotionState::take_off)
            continue;
        // The hold is released while the aircraft still has its standId, which is zeroed just
        // below.
        gf_releaseLiveHold(ac);
        ac.standLat = ac.standLon = ac.standHeading = 0;
        ac.standId = 0;
        ac.standConfirmed = false;
        gf_withdrawOrRemove(ac, g_liveCreationQueue);
    }
    // Erased after the loop, since erasing inside it would invalidate the loop's iterators.
    std::erase_if(g_liveAcs, [](const LiveAc& ac) { return ac.withdrawnFlag; });
    lf_closeParkAirport();
    // The live maximum goes back from the selected value to g_maxLive, and the limit is applied at
    // once.
    if (MAX_LIVE_SEL.value != g_maxLive.load()) {
        MAX_LIVE_SEL.value = g_maxLive.load();
        MAX_LIVE_SEL.showValue();
        gf_limitLiveCount();
    }
}

void lf_closeParkAirport()
{
    // Must stay first: the save needs the stands and the park airport, which are cleared below. A
    // file that was not fully read is not saved.
    if (g_parkFileLoaded.load() && (g_learnedParamsChanged.load() || g_standChangeCount > 0)) {
        lf_saveLearnedFile();
        g_standChangeCount = 0;
    }
    g_apfHandmade = false;
    g_parkFileLoaded.exchange(false);
    g_rtTrafficWeek = 0;
    gf_uiEnable(flushStaticButton.hwnd, false);
    gf_uiEnable(parking_percentage.hwnd, false);
    gf_clearParkAirport();
    g_trafficReader.parkElevation.reset();
    lf_setUserStand(std::string());
    MainWindow& w = g_mainWindow;
    if (w.g_windowUpdateCount.load() != 0) {
        w.g_windowUpdateCount = 0;
        gf_invalidateBand(g_statsBandRect);
    }
    g_staticRemovals.clear();
    g_staticStack.clear();
    g_stands.clear();
    gf_clearStandNameCache();
    g_parkApfInfo = ApfInfo{};
    g_apfQualityFactor = -1;
    w.g_windowParkAirportName = std::string();
    w.g_windowParkPublisher = std::string();
    w.g_windowParkQuality = std::string();
    w.g_windowParkHandmade = false;
    w.g_windowParkLearned = false;
    w.g_windowStandCount = 0;
    w.g_windowParkFileRead = false;
    w.g_windowUserStandFound = false;
    gf_invalidateBand(g_statsBandRect);
}

void gf_disableParkingControls()
{
    // Set before anything else, because gf_showFlushStatic keeps the flush button disabled while
    // it is true.
    g_staticParkingBusy = true;
    for (const ParameterControl* c : std::initializer_list<const ParameterControl*>{
             &parking_percentage, &INITIAL_LOAD_ONLY, &PARK_FAKE, &PARK_SOFT, &MAX_PARK_SEL, &MAX_LIVE_SEL,
             &RT_PARKTRAFFIC_ONLY, &MAX_FIT_FL, &WEEK, &flushStaticButton, &rereadButton})
        gf_uiEnable(c->hwnd, false);
    gf_clearMessage();
    gf_invalidateBand(g_optionsBandRect);
}

void gf_enableParkingControls()
{
    // Cleared first, otherwise gf_showFlushStatic below would leave the flush button disabled.
    g_staticParkingBusy = false;
    g_mainWindow.g_windowReparkMinutes = 19;
    gf_invalidateBand(g_optionsBandRect);
    // Only these three are enabled without a condition; gf_applyParkTrafficOnly decides on six
    // others and gf_showFlushStatic on the flush button.
    for (const ParameterControl* c : std::initializer_list<const ParameterControl*>{&MAX_PARK_SEL, &MAX_LIVE_SEL, &RT_PARKTRAFFIC_ONLY})
        gf_uiEnable(c->hwnd, true);
    gf_applyParkTrafficOnly();
    gf_showFlushStatic();
    gf_uiEnable(rereadButton.hwnd, true);
    gf_clearMessage();
    gf_invalidateBand(g_optionsBandRect);
}

void gf_showFlushStatic()
{
    // Aircraft already being removed do not count, as there is nothing left to flush for them.
    const bool flushable = std::any_of(g_staticAcs.begin(), g_staticAcs.end(), [](const StaticAc& ac) {
        return ac.spawnState != SpawnState::removingfromsim;
    });
    gf_uiEnable(flushStaticButton.hwnd, flushable && !g_staticParkingBusy.load());
}

void gf_applyParkTrafficOnly()
{
    bool on = RT_PARKTRAFFIC_ONLY.value;
    // These settings steer the schedule search, which does not run with RT_PARKTRAFFIC_ONLY, so
    // they are disabled while it is on. This also enables them when it is off, even during a
    // calculation.
    for (const ParameterControl* c : std::initializer_list<const ParameterControl*>{
             &parking_percentage, &MAX_FIT_FL, &INITIAL_LOAD_ONLY, &PARK_SOFT, &PARK_FAKE, &WEEK})
        gf_uiEnable(c->hwnd, !on);
    // Only the shown text is cleared; the settings keep their values, and showValue brings them
    // back when the option is switched off.
    if (on) {
        gf_clearControlText(parking_percentage.controlId);
        gf_clearControlText(MAX_FIT_FL.controlId);
    } else {
        parking_percentage.showValue();
        MAX_FIT_FL.showValue();
    }
    gf_invalidateBand(g_optionsBandRect);
}
