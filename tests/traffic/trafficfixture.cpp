/*
 * Resets the traffic manager's global tables, queues, flags and settings before a test, and builds
 * the records and aircraft that tests put into them. TrafficTest::SetUp does the reset and then
 * fills a small aircraft database; WorldTest runs it first and adds a started SimWorld with its
 * own connection in g_hSimConnect. The queue readers return copies made under g_simConnectMutex,
 * so a test can examine them without holding the lock. All this state is global and outlives a
 * fixture, so a test's starting point rests on SetUp and not on what the test before it left.
 */
#include "trafficfixture.h"

#include "common/programview.h"

#include <algorithm>
#include <mutex>

#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/uncreatable.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/acmessages.h"
#include "traffic/ghosts.h"
#include "traffic/merge.h"
#include "traffic/standsearch.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

namespace trafficfixture {

TrafficRecord record(uint32_t hexid, double time, double lat, double lon, double alt, double gs, double track,
                     const std::string& callsign, const std::string& type, const std::string& registration) {
    TrafficRecord r;
    r.hexid = hexid;
    r.time = time;
    r.ac.callsign = callsign;
    r.ac.type = type;
    r.ac.registration = registration;
    r.pos = sample(lat, lon, alt, gs, track, 0);
    return r;
}

PosSample sample(double lat, double lon, double alt, double gs, double track, int32_t playOutTick) {
    PosSample s;
    s.lat = lat;
    s.lon = lon;
    s.alt = alt;
    s.gs = gs;
    s.track = track;
    // The ground speed doubles as tas, so a sample carries no wind.
    s.tas = gs;
    // Altitude alone decides this: alt 0 gives a ground sample, alt 100 an airborne one.
    s.airborne = alt > 0;
    s.playOutTick = playOutTick;
    return s;
}

std::vector<ClientEvent> queuedEvents() {
    std::lock_guard lock(g_simConnectMutex);
    return g_simEvents;
}

std::vector<uint32_t> queuedRemovals() {
    std::lock_guard lock(g_simConnectMutex);
    return g_simRemovals;
}

std::vector<CreationRequest> queuedCreations() {
    std::lock_guard lock(g_simConnectMutex);
    return g_simCreations;
}

// Takes g_simConnectMutex itself, so call it without holding that lock, as SetUp and TearDown do.
void clearSimQueues() {
    std::lock_guard lock(g_simConnectMutex);
    g_simEvents.clear();
    g_simRemovals.clear();
    g_simCreations.clear();
    g_positionBuffers[0].clear();
    g_positionBuffers[1].clear();
}

}  // namespace trafficfixture

static void lf_fillDatabase() {
    g_knownTypes = {"A320", "B744", "C172", "EC35", "F16", "CL60", "GLID"};
    g_largeTypes = {"A320"};
    g_heavyTypes = {"B744"};
    g_buzjetTypes = {"CL60"};
    g_rotorcraftTypes = {"EC35"};
    g_highPerfTypes = {"F16"};
    // Metres divided by 1852 give nautical miles: 17.9 m becomes about 0.0097. Types without an
    // entry here, such as EC35, are still known types.
    g_halfWingspans = {{"A320", 17.9 / 1852}, {"B744", 32.2 / 1852}, {"C172", 5.5 / 1852}};
    g_dbaseRecords.clear();
    g_dbaseRecords["D-AIZA"] = DbaseRecord{"DLH", "A320", "", false};
    // B748 is absent from g_knownTypes, so this record names a type the tables above do not know.
    g_dbaseRecords["D-ABYA"] = DbaseRecord{"DLH", "B748", "", false};
    g_dbaseRecords["OE-LBA"] = DbaseRecord{"AUA", "A320", "", false};
    g_dbaseRecords["D-AIBA"] = DbaseRecord{"EWG", "A320", "DLH", false};
    g_dbaseRecords["N401UP"] = DbaseRecord{"UPS", "B744", "", true};
}

// The initialisation runs before the clearing, so entries it puts into these tables do not reach
// the test. g_trafficTablesMutex is then held to the end, and the other mutexes are taken inside
// it, one at a time in short scopes.
void TrafficTest::SetUp() {
    gf_initTrafficManager();
    std::lock_guard tables(g_trafficTablesMutex);
    g_liveAcs.clear();
    g_staticAcs.clear();
    g_stands.clear();
    gf_clearStandNameCache();
    g_spawnList.clear();
    g_removeQueue.clear();
    g_liveCreationQueue.clear();
    g_staticCreationQueue.clear();
    g_ghostCallsigns.clear();
    g_identityCheckList.clear();
    g_learnedAircraft.clear();
    g_staticStack.clear();
    {
        std::lock_guard lock(g_acMessageMutex);
        g_acMessages.clear();
        g_lightsQueue.clear();
    }
    {
        std::lock_guard lock(g_trafficMutex);
        g_trafficHandover.clear();
        g_managerReady = true;
    }
    g_keptLiveries.clear();
    g_unmatchedAcTexts.clear();
    gf_setUserAcSnapshot(UserAcData{});
    {
        std::lock_guard lock(g_simConnectMutex);
        g_userAcData = UserAcData{};
    }
    g_userOnGround = true;
    gf_clearParkAirport();
    g_userStand.clear();
    trafficfixture::clearSimQueues();
    g_simFrameRate = 40.0f;
    // Set one by one because a setting changed by an earlier test would otherwise carry over into
    // this one.
    LOG.value = true;
    MAX_LIVE_SEL.value = 500;
    BLOCK_CALLSIGN.value = "";
    GUID_CHANGES.value = true;
    LIGHT_AIRCRAFT.value = true;
    HIGH_PERF_AIRCRAFT.value = true;
    HELICOPTERS.value = true;
    COLLISION_USER_AIR.value = true;
    COLLISION_USER_GND.value = true;
    NAV_LIGHTS_WHILE_PARKED.value = false;
    lf_fillDatabase();
}

void TrafficTest::TearDown() { trafficfixture::clearSimQueues(); }

// The airline is the first three characters of the callsign, so "DLH123" gives "DLH"; a shorter
// callsign is used whole. The spawn state is set after construction and so replaces the
// constructor's.
LiveAc& TrafficTest::addLive(uint32_t hexid, const std::string& callsign, SpawnState state, const PosSample& first,
                             const std::string& type) {
    AcData identity;
    identity.callsign = callsign;
    identity.coupledCallsign1 = callsign;
    identity.type = type;
    identity.airline = callsign.substr(0, 3);
    AcRecord record(std::move(identity));
    record.hexid = hexid;
    LiveAc& ac = g_liveAcs.emplace_back(first, std::move(record), 1000.0);
    ac.spawnState = state;
    return ac;
}

// The number is stored as the hexid. Each static aircraft gets the same coordinates, so a test
// that needs them apart must move them through the returned reference.
StaticAc& TrafficTest::addStatic(uint32_t number, const std::string& callsign, SpawnState state,
                                 int32_t standNumber) {
    AcData identity;
    identity.callsign = callsign;
    identity.type = "A320";
    AcRecord record(std::move(identity));
    record.hexid = number;
    StaticAc& ac = g_staticAcs.emplace_back(std::move(record), 51.0, 7.0, 0.0, standNumber, false);
    ac.spawnState = state;
    return ac;
}

// Appending to a deque leaves its existing elements in place, so views handed out earlier stay
// valid until the fixture is destroyed.
std::string_view TrafficTest::title(const std::string& text) { return m_titles.emplace_back(text); }

void TrafficTest::ticks(int n) {
    for (int i = 0; i < n; ++i)
        lf_handleAddingStack();
}

void TrafficTest::setTick(int32_t tick) { g_tickCount.store(tick); }

// SetUp calls this on the finished object, so a derived fixture's override takes effect.
SimScenario WorldTest::scenario() const {
    SimScenario s;
    s.frameRate = 0;
    return s;
}

void WorldTest::SetUp() {
    TrafficTest::SetUp();
    world = std::make_unique<SimWorld>(scenario());
    world->start();
    std::lock_guard lock(g_simConnectMutex);
    // A failed open ends SetUp here; googletest then skips the test body but still runs TearDown.
    ASSERT_TRUE(SUCCEEDED(SimConnect_Open(&g_hSimConnect, "traffic test", nullptr, 0, nullptr, 0)));
    g_simConnectError = false;
}

// The connection is closed while the world still runs, and the null check covers an open that
// failed. The lock ends with the inner scope because the base TearDown takes the same mutex.
void WorldTest::TearDown() {
    {
        std::lock_guard lock(g_simConnectMutex);
        if (g_hSimConnect)
            SimConnect_Close(g_hSimConnect);
        g_hSimConnect = nullptr;
    }
    g_simConnectError = false;
    world->stop();
    TrafficTest::TearDown();
}

std::vector<std::string> WorldTest::lines(const std::string& prefix) const {
    return qlbytest::callsStartingWith(*world, prefix);
}

int WorldTest::count(const std::string& prefix) const { return static_cast<int>(lines(prefix).size()); }
