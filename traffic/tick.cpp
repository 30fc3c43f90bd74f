// The traffic manager's 10 ms step.
#include "traffic/tick.h"

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "liveries/uncreatable.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "simlink/simlink.h"
#include "traffic/acmessages.h"
#include "traffic/merge.h"
#include "traffic/parkcalc.h"
#include "traffic/parkingdriver.h"
#include "scenery/apffile.h"
#include "scenery/parkairport.h"
#include "traffic/staticparking.h"
#include "traffic/standlearning.h"
#include "traffic/standsearch.h"
#include "traffic/tables.h"
#include "traffic/userstand.h"
#include "core/mainwindow.h"

// Runs the 10 ms step under g_trafficTablesMutex, moving aircraft from incoming records to
// creation requests. A hexid on g_spawnList becomes a CreationRequest in g_liveCreationQueue, and
// lf_paceSimRequests later sends it on at its own slower rate. Pacing runs before spawning within
// a tick, so a request built now leaves in a later tick at the earliest. The tick counter goes up
// only at the end, so the pacing sees the same number as the rest of the step.
static CreationRequest lf_creationRequestOf(const LiveAc& ac) {
    CreationRequest request;
    request.initPos.latitude = ac.pose.latitude;
    request.initPos.longitude = ac.pose.longitude;
    request.initPos.altitude = ac.pose.altitude;
    // The three angles are converted from radians, so a heading of 1.5708 becomes about 90, while
    // latitude and longitude are copied unconverted.
    request.initPos.pitch = ac.pose.pitch * RAD2DEG;
    request.initPos.bank = ac.pose.bank * RAD2DEG;
    request.initPos.heading = ac.pose.heading * RAD2DEG;
    // Only the front stream record decides, and an aircraft with no records yet is created on the
    // ground.
    request.initPos.onGround = (ac.stream.empty() || !ac.stream.front().airborne) ? 1 : 0;
    request.initPos.airspeed = 0;
    request.callsign = ac.callsign;
    request.title = ac.liveryTitle;
    request.hexid = ac.hexid;
    return request;
}

// The hexid is popped before the checks, so an entry that no longer qualifies is dropped, not
// retried. Rows are looked up by hexid because erasing from g_liveAcs shifts them, which would
// leave a stored pointer on the wrong aircraft.
static void lf_spawnOne() {
    if (g_spawnList.empty())
        return;
    const uint32_t hexid = g_spawnList.back();
    g_spawnList.pop_back();
    LiveAc* ac = gf_findLiveAc(hexid);
    if (!ac || ac->spawnState != SpawnState::adding2sim || ac->deleteFlag || ac->withdrawnFlag)
        return;
    if (ac->cancelFlag) {
        // Removed before its request was built: take it back instead of creating it.
        ac->cancelFlag = false;
        // This only marks the row; a later pass of lf_updateAllLiveAc releases its hold and erases
        // it.
        ac->withdrawnFlag = true;
        return;
    }
    // An empty callsign only raises the alert; the request is still queued.
    if (ac->callsign.empty())
        gf_logAlert(fmt::format("{} {} objectid = 0?", "lf_handleAddingStack", ac->acText()));
    g_liveCreationQueue.push_back(lf_creationRequestOf(*ac));
}

static void lf_requestAircraftInRange() {
    bool failed = false;
    {
        // The handle check and the call share one lock. The result is carried out of the block so
        // that the logging and error handling run without g_simConnectMutex. Success here only
        // means the request was sent, as SimConnect answers later.
        std::lock_guard lock(g_simConnectMutex);
        if (g_hSimConnect && !g_simConnectError.load())
            failed = FAILED(SimConnect_RequestDataOnSimObjectType(g_hSimConnect, REQUEST_AC_IN_RANGE,
                                                                  DEFINE_AC_IN_RANGE,
                                                                  static_cast<uint32_t>(g_rangeMetres.load()),
                                                                  SIM_OBJECT_TYPE_AIRCRAFT));
    }
    if (failed) {
        gf_logAlert("SimConnect request ac within range fails");
        gf_simConnectRequestError();
    }
}

void lf_handleAddingStack() {
    std::lock_guard tables(g_trafficTablesMutex);
    const int32_t t = g_tickCount.load(std::memory_order_relaxed);
    gf_drainAcMessages();
    gf_followUserStand();
    lf_updateAllLiveAc();
    lf_paceSimRequests();
    {
        std::lock_guard lock(g_trafficMutex);
        // Two merges per tick cap the rate at 200 records a second: a backlog of 300 needs 150
        // ticks, or 1.5 s. The rest stay in the hand-over, and g_trafficMutex is held during both
        // merges.
        for (int merged = 0; merged < 2 && !g_trafficHandover.empty(); ++merged) {
            TrafficRecord record = std::move(g_trafficHandover.back());
            g_trafficHandover.pop_back();
            mergeTrafficRecord(std::move(record));
        }
    }
    lf_spawnOne();
    // Once a second normally, every 200 ms during a flare: tick 40 asks only with a flare in
    // progress, tick 100 asks either way.
    if (t % 100 == 0 || (t % 20 == 0 && gf_flareInProgress()))
        lf_requestAircraftInRange();
    if (t % 100 == 0)
        gf_setUserAcSnapshot(gf_requestUserAcData());
    g_tickCount.store(t + 1, std::memory_order_relaxed);
}

void lf_updateAllLiveAc() {
    bool erase = false;
    for (LiveAc& ac : g_liveAcs)
        if (ac.updateLiveAc())
            erase = true;
    // Erasing waits until the update loop is over, since it would invalidate the loop's iterators.
    // Both passes must test the same flags, so that no row disappears without gf_releaseLiveHold.
    if (erase) {
        for (const LiveAc& ac : g_liveAcs)
            if (ac.deleteFlag || ac.withdrawnFlag)
                gf_releaseLiveHold(ac);
        std::erase_if(g_liveAcs, [](const LiveAc& ac) { return ac.deleteFlag || ac.withdrawnFlag; });
    }
    gf_swapPositionBuffers();
}

void lf_paceSimRequests() {
    const int32_t t = g_tickCount.load(std::memory_order_relaxed);
    // The early return also gates the creations below, which works because 50 is a multiple of 10.
    // At tick 50 a removal goes out before a creation.
    if (t % 10 != 0)
        return;
    if (!g_removeQueue.empty()) {
        gf_queueRemoval(g_removeQueue.front());
        g_removeQueue.pop_front();
    }
    if (t % 50 != 0)
        return;
    // Waiting live requests hold back static ones and the placing of new statics. With three live
    // and one static queued at tick 50, the live ones go at 50, 100 and 150, the static one at
    // 200.
    if (!g_liveCreationQueue.empty()) {
        queueCreation(g_liveCreationQueue.front());
        g_liveCreationQueue.pop_front();
        return;
    }
    if (!g_staticCreationQueue.empty()) {
        queueCreation(g_staticCreationQueue.front());
        g_staticCreationQueue.pop_front();
    }
    if (!g_staticStack.empty())
        placeNextStatic();
}

void gf_initTrafficManager() {
    static bool reserved = false;
    if (reserved)
        return;
    reserved = true;
    g_rtMergeHistory = gf_mergeHistory;
    // This sets capacity, not a limit: a 513th aircraft still fits but moves the rows, so pointers
    // into the table must not be kept across additions.
    g_liveAcs.reserve(512);
    g_staticAcs.reserve(256);
    g_stands.reserve(512);
    g_staticStack.reserve(512);
    {
        std::lock_guard lock(g_acMessageMutex);
        g_acMessages.reserve(256);
    }
    g_lightsQueue.reserve(128);
    g_spawnList.reserve(64);
    g_ghostCallsigns.reserve(64);
    g_keptStatics.reserve(256);
    g_liveParkedList.reserve(64);
    g_staticRemovals.reserve(256);
    g_identityCheckList.reserve(64);
    g_learnedAircraft.reserve(64);
}

// Holding g_trafficTablesMutex throughout keeps a tick from running on half-emptied tables. The
// inner mutexes are taken one at a time after it, the same order as in the tick; reversing that
// elsewhere could deadlock. Clearing a vector keeps its reserved capacity, which matters because
// gf_initTrafficManager does nothing on a second call.
void gf_resetTrafficManager() {
    std::lock_guard tables(g_trafficTablesMutex);
    gf_clearParkAirport();
    g_trafficReader.parkElevation.reset();
    if (g_mainWindow.g_liveActiveCount != 0 || g_mainWindow.g_liveParkedCount != 0 || g_mainWindow.g_staticCount != 0) {
        g_mainWindow.g_liveActiveCount = 0;
        g_mainWindow.g_liveParkedCount = 0;
        g_mainWindow.g_staticCount = 0;
        gf_invalidateBand(g_statsBandRect);
    }
    {
        std::lock_guard lock(g_acMessageMutex);
        g_acMessages.clear();
        g_lightsQueue.clear();
    }
    g_ghostCallsigns.clear();
    g_staticStack.clear();
    g_keptLiveries.clear();
    g_spawnList.clear();
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirports.clear();
    }
    g_removeQueue.clear();
    g_liveCreationQueue.clear();
    g_staticCreationQueue.clear();
    g_staticRemovals.clear();
    g_staticAcs.clear();
    {
        std::lock_guard lock(g_trafficMutex);
        g_trafficHandover.clear();
    }
    g_staticParkingBusy = false;
    gf_invalidateBand(g_statsBandRect);
    g_learnedAircraft.clear();
    g_parkRecalcPending = false;
    g_softLearningAllowed = false;
    g_parkedTrafficRefused = false;
    g_liveAcs.clear();
    g_identityCheckList.clear();
    g_stands.clear();
    gf_clearStandNameCache();
    g_qnh = 1013;
    g_parkApfInfo = ApfInfo{};
    g_parkApfInfo.altitude = -1;
    g_standChangeCount = 0;
    g_mainWindow.g_windowUpdateCount = 0;
    g_dayHalfHourNow = 0;
    g_unmatchedAcTexts.clear();
}

// The flag shares its mutex with the traffic hand-over, so it cannot change while the tick merges
// records. gf_resetTrafficManager leaves it as it was.
void gf_setManagerReady(bool ready) {
    std::lock_guard lock(g_trafficMutex);
    g_managerReady = ready;
}
