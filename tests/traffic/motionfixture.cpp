/*
 * Places live aircraft with a given stream of samples in the world and moves them tick by tick, so
 * that tests control time themselves. mover fills an aircraft and its pose, step runs the update
 * and advances g_tickCount, and the results are read from the aircraft or from the queued client
 * events. The settings and traffic globals outlast a test, so SetUp gives them fixed values each
 * time.
 */
#include "motionfixture.h"

#include <mutex>

#include "core/geodesy.h"
#include "core/settings.h"
#include "realtraffic/weatherreader.h"
#include "simlink/simlink.h"
#include "scenery/parkairport.h"
#include "traffic/staticparking.h"
#include "traffic/standlearning.h"
#include "traffic/tick.h"

void MotionTest::SetUp() {
    TrafficTest::SetUp();
    // Sample times in the tests count from this tick.
    setTick(10000);
    g_qnh = 1013;
    g_rangeNm = 40.0;
    g_parkFileLoaded = false;
    g_softLearningAllowed = true;
    g_standChangeCount = 0;
    MAX_HOLDING_MINUTES.value = 5;
    STRAIGHT_PBS_ONLY.value = false;
    LEARN_SOFT.value = false;
}

void MotionTest::TearDown() {
    g_parkFileLoaded = false;
    TrafficTest::TearDown();
}

LiveAc& MotionTest::mover(uint32_t hexid, const std::string& callsign, const std::vector<PosSample>& samples,
                          MotionState state, const std::string& type) {
    // at(0) throws on an empty list, so at least one sample is required.
    LiveAc& ac = addLive(hexid, callsign, SpawnState::active, samples.at(0), type);
    for (size_t i = 1; i < samples.size(); ++i)
        ac.stream.push_back(samples[i]);
    const CategoryValues& values = gf_categoryValues(ac.category);
    ac.standTaxiKt = values.standTaxiKt;
    ac.climbStepMax = values.climbStepMax;
    // The aircraft is already in the list, so the first one gets 101.
    ac.objectid = 100 + static_cast<uint32_t>(g_liveAcs.size());
    ac.motionState = state;
    ac.prevMotionState = state;
    const PosSample& first = samples.front();
    ac.touchedDown = !first.airborne;
    ac.pose.latitude = first.lat;
    ac.pose.longitude = first.lon;
    ac.pose.altitude = first.alt;
    // With two or more samples the nose points along the first leg; a single sample gives only its
    // own track.
    ac.pose.heading = samples.size() > 1 ? gf_initialBearing(Lalo{first.lat, first.lon}, Lalo{samples[1].lat, samples[1].lon})
                                         : first.track * DEG2RAD;
    ac.agl = first.airborne ? first.alt : 0;
    return ac;
}

void MotionTest::step(int n) {
    for (int i = 0; i < n; ++i) {
        // The update runs before the tick advances: from 10000, step(1800) updates at 10000 to
        // 11799 and leaves the tick at 11800.
        lf_updateAllLiveAc();
        setTick(g_tickCount.load() + 1);
    }
}

bool MotionTest::stepUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (done())
            return true;
        step(1);
    }
    // The condition is checked once more after the last step, so a limit of 0 still tests it.
    return done();
}

std::vector<uint32_t> MotionTest::eventData(uint32_t objectId, uint32_t eventId) {
    std::vector<uint32_t> data;
    for (const ClientEvent& e : trafficfixture::queuedEvents())
        if (e.objectId == objectId && e.eventId == eventId)
            data.push_back(e.data);
    return data;
}

std::vector<uint32_t> MotionTest::lastLights(uint32_t objectId) {
    const std::vector<ClientEvent> events = trafficfixture::queuedEvents();
    // Searches from the end for a cabin light event with a nav light event six places before it,
    // and returns the data of those seven in queue order. The test i < 6 keeps the unsigned i - 6
    // from wrapping round.
    for (size_t i = events.size(); i-- > 0;) {
        if (events[i].objectId != objectId || events[i].eventId != EVENT_CABIN_LIGHTS_SET || i < 6 ||
            events[i - 6].eventId != EVENT_NAV_LIGHTS_SET)
            continue;
        std::vector<uint32_t> lights;
        for (size_t k = i - 6; k <= i; ++k)
            lights.push_back(events[k].data);
        return lights;
    }
    return {};
}

Stand& MotionTest::addStand(const std::string& name, double lat, double lon, double headingDeg, double radiusMetres,
                            bool cargo) {
    Stand& stand = g_stands.emplace_back(name, std::vector<StandOption>{}, lat, lon, headingDeg * DEG2RAD,
                                         radiusMetres, cargo, false, false);
    // Numbers start at 1, as the stand is already in the list.
    stand.number = static_cast<int32_t>(g_stands.size());
    return stand;
}

void MotionTest::setParkAirport(const std::string& code, double lat, double lon, double elevation) {
    std::lock_guard lock(g_parkAirportMutex);
    g_parkAirport.code = code;
    g_parkAirport.lat = lat;
    g_parkAirport.lon = lon;
    g_parkAirport.alt = elevation;
    g_parkAirportIcao = code;
}

PosSample motionfixture::towards(const PosSample& from, double bearingDeg, double nm, double alt, double gs, int32_t tick) {
    // gf_destinationPoint takes feet: 0.05 nm becomes about 304.
    const Lalo p = gf_destinationPoint(Lalo{from.lat, from.lon}, bearingDeg * DEG2RAD, nm * 6076.11549);
    return trafficfixture::sample(p.lat, p.lon, alt, gs, bearingDeg, tick);
}
