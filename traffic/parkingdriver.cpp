// The static parking driver. It takes the first park airport in sight as the park airport (for
// the live traffic's ground rule and its stands), reads the airport's parking file into the stand
// table, gives the airport up when it is out of sight, keeps the park airport list in order and
// the window's parking counts up to date; no static aircraft is calculated yet.
#include "traffic/parkingdriver.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/settings.h"
#include "core/timetexts.h"
#include "realtraffic/trafficreader.h"
#include "scenery/apffile.h"
#include "scenery/apffind.h"
#include "scenery/apfread.h"
#include "scenery/parkairport.h"
#include "scenery/trafficweek.h"
#include "simlink/simlink.h"
#include "traffic/autorange.h"
#include "traffic/ghosts.h"
#include "traffic/parkairportlist.h"
#include "traffic/parkedcounts.h"
#include "traffic/standsearch.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

namespace {
Lalo g_lastDriverPosition{};

void lf_sortParkAirportsByDistance(const Lalo& position)
{
    std::lock_guard lock(g_parkAirportMutex);
    for (ParkAirport& airport : g_parkAirports)
        airport.distanceNm = gf_distanceNm(Lalo{airport.lat, airport.lon}, position);
    std::stable_sort(g_parkAirports.begin(), g_parkAirports.end(),
                     [](const ParkAirport& a, const ParkAirport& b) { return a.distanceNm < b.distanceNm; });
}

void lf_refreshParkingCounts()
{
    gf_countStaticParked(true);
    gf_countLiveParked(true);
}

std::optional<ParkAirport> lf_firstParkAirport()
{
    std::lock_guard lock(g_parkAirportMutex);
    if (g_parkAirports.empty())
        return std::nullopt;
    return g_parkAirports.front();
}

bool lf_inSight(double distanceNm, double heightFt)
{
    return distanceNm <= AIRP_RANGE.value.load() && heightFt <= AIRP_HEIGHT.value.load();
}

// Reads the park airport's parking file into the stand table; empty on success, else the error
// text. What the reader leaves to the traffic manager is applied here: the file counts as loaded,
// the Traffic Reader gets the airport's elevation, a learned AUTO_RANGE takes effect.
std::string lf_readParkedFile()
{
    g_stands.clear();
    gf_clearStandNameCache();
    g_parkApfInfo = ApfInfo{};
    g_apfQualityFactor = -1;
    const std::string icao = [] {
        std::lock_guard lock(g_parkAirportMutex);
        return g_parkAirportIcao;
    }();
    const std::string path = gf_findApf(icao);
    if (path.empty())
        return fmt::format("{} {} not found", "lf_readParkedFile", icao);
    ApfReadFollowUp followUp;
    std::string result = gf_readApf(path, g_parkApfInfo, g_apfQualityFactor, g_stands, followUp);
    gf_clearStandNameCache();
    if (followUp.completed) {
        g_parkFileLoaded.exchange(true);
        g_trafficReader.parkElevation = static_cast<double>(g_parkApfInfo.altitude);
    }
    if (followUp.autoRangeDue)
        gf_autoRange();
    g_stands.shrink_to_fit();
    g_mainWindow.g_windowParkFileRead = result.empty();
    g_mainWindow.g_windowParkAirportName = g_parkApfInfo.airport_name;
    gf_invalidateBand(g_statsBandRect);
    return result;
}

// No park airport yet: the first of the list becomes it once it is in sight, and its parking file
// is read.
void lf_checkInSight(const Lalo& position, double heightFt)
{
    if (!g_userOnGround.load())
        gf_uiEnable(DESTINATION.hwnd, true);
    const std::optional<ParkAirport> first = lf_firstParkAirport();
    if (!first)
        return;
    const double d = gf_distanceNm(position, Lalo{first->lat, first->lon});
    if (!lf_inSight(d, heightFt) || !lf_setParkAirport(first->icao))
        return;
    gf_showMessage(fmt::format("{} in sight at {:.1F} nm", first->icao, d), true);
    if (const std::string error = lf_readParkedFile(); !error.empty())
        gf_showMessage(error, true);
}

// The park airport is given up when it is out of sight, or when another park airport in sight is
// nearer.
void lf_checkOutOfSight(const Lalo& position, double heightFt, const Airport& park)
{
    if (g_userOnGround.load())
        return;
    const double d0 = gf_distanceNm(position, Lalo{park.lat, park.lon});
    if (lf_inSight(d0, heightFt)) {
        const std::optional<ParkAirport> first = lf_firstParkAirport();
        if (!first || first->icao == park.code)
            return;
        const double d1 = gf_distanceNm(position, Lalo{first->lat, first->lon});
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
}  // namespace

void gf_handleStaticParking(bool /*first*/)
{
    if (g_staticParkingBusy.load() && g_staticStack.empty()) {
        gf_enableParkingControls();
        gf_clearMessage();
        lf_refreshParkingCounts();
    }
    const UserAcData& user = g_userAcSnapshot;
    if (!gf_positionKnown(user.latitude, user.longitude))
        return;
    const Lalo position{user.latitude, user.longitude};
    bool listed;
    {
        std::lock_guard lock(g_parkAirportMutex);
        listed = !g_parkAirports.empty();
    }
    if (listed && (std::fabs(position.lat - g_lastDriverPosition.lat) >= 1e-8 ||
                                    std::fabs(position.lon - g_lastDriverPosition.lon) >= 1e-8)) {
        g_lastDriverPosition = position;
        if (DESTINATION.value.empty())
            lf_sortParkAirportsByDistance(position);
    }
    const double height = g_userOnGround.load() ? 0.0 : user.altAboveGround;
    if (const std::optional<Airport> park = gf_parkAirportCopy())
        lf_checkOutOfSight(position, height, *park);
    else
        lf_checkInSight(position, height);
    gf_countLiveParked(true);
}

void gf_adjustParking(bool /*parkTrafficOnly*/)
{
    // Without a parking file no stand holds a static aircraft: there is nothing to adjust.
    lf_refreshParkingCounts();
}

void gf_clearStaticParking()
{
    g_staticStack.clear();
    removeAllStatic();
    for (LiveAc& ac : g_liveAcs) {
        const MotionState m = ac.motionState;
        if (m != MotionState::parked && m != MotionState::pushing_back && m != MotionState::pushed_back &&
            m != MotionState::taxi && m != MotionState::take_off)
            continue;
        gf_releaseLiveHold(ac);
        ac.standLat = ac.standLon = ac.standHeading = 0;
        ac.standId = 0;
        ac.standConfirmed = false;
        gf_withdrawOrRemove(ac, g_liveCreationQueue);
    }
    std::erase_if(g_liveAcs, [](const LiveAc& ac) { return ac.withdrawnFlag; });
    gf_clearParkAirport();
    g_apfHandmade = false;
    g_parkFileLoaded = false;
    g_rtTrafficWeek = 0;
    g_trafficReader.parkElevation.reset();
    g_stands.clear();
    gf_clearStandNameCache();
    g_parkApfInfo = ApfInfo{};
    g_apfQualityFactor = -1;
    gf_uiEnable(flushStaticButton.hwnd, false);
    gf_uiEnable(parking_percentage.hwnd, false);
    MainWindow& w = g_mainWindow;
    w.g_windowParkAirportName = std::string();
    w.g_windowParkPublisher = std::string();
    w.g_windowParkQuality = std::string();
    w.g_windowParkHandmade = false;
    w.g_windowStandCount = 0;
    w.g_windowParkFileRead = false;
    w.g_windowUserStandFound = false;
    gf_invalidateBand(g_statsBandRect);
}

void gf_disableParkingControls()
{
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
    g_staticParkingBusy = false;
    g_mainWindow.g_windowReparkMinutes = 19;
    gf_invalidateBand(g_optionsBandRect);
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
    const bool flushable = std::any_of(g_staticAcs.begin(), g_staticAcs.end(), [](const StaticAc& ac) {
        return ac.spawnState != SpawnState::removingfromsim;
    });
    gf_uiEnable(flushStaticButton.hwnd, flushable && !g_staticParkingBusy.load());
}

void gf_applyParkTrafficOnly()
{
    bool on = RT_PARKTRAFFIC_ONLY.value;
    for (const ParameterControl* c : std::initializer_list<const ParameterControl*>{
             &parking_percentage, &MAX_FIT_FL, &INITIAL_LOAD_ONLY, &PARK_SOFT, &PARK_FAKE, &WEEK})
        gf_uiEnable(c->hwnd, !on);
    if (on) {
        gf_clearControlText(parking_percentage.controlId);
        gf_clearControlText(MAX_FIT_FL.controlId);
    } else {
        parking_percentage.showValue();
        MAX_FIT_FL.showValue();
    }
    gf_invalidateBand(g_optionsBandRect);
}
