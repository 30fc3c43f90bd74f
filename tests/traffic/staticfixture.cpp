/*
 * Puts the program's global tables, settings and clock into a known state around EGLL for a static
 * parking test and gives the tests short ways to fill them. SetUp creates a work folder or a
 * server session, builds a small livery index and replaces the airport list, which TearDown puts
 * back. A test adds its stands first, then calls link(), and only then places live or static
 * aircraft by stand number. Tests with a server hand over a parked list, which also moves the
 * current week slot to the real clock.
 */
#include "staticfixture.h"

#include <fmt/format.h>

#include "common/testsupport.h"
#include "core/clock.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "core/timetexts.h"
#include "liveries/dbase.h"
#include "liveries/liverydata.h"
#include "liveries/liveryindex.h"
#include "realtraffic/parkedtraffic.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/trafficreader.h"
#include "scenery/apffile.h"
#include "scenery/apfread.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/merge.h"
#include "traffic/parkairportlist.h"
#include "traffic/parkcalc.h"
#include "traffic/parkingdriver.h"
#include "traffic/standsearch.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

namespace staticfixture {

// A minute of latitude is 1852 m, so 40 m north is 40 / 1852 / 60 = 0.00036 degrees. Meridians
// converge away from the equator, so the eastward part is divided by the cosine of the latitude.
Lalo at(double north, double east) {
    return Lalo{kEgll.lat + north / 1852.0 / 60.0, kEgll.lon + east / 1852.0 / 60.0 / std::cos(kEgll.lat * DEG2RAD)};
}

StandOption entry(const std::string& airline, const std::string& type, const std::string& reg, const std::string& callsign,
                  int32_t day, std::initializer_list<int> halfHours, bool soft, const std::string& callsign2) {
    StandOption option;
    option.airline = airline;
    option.type = type;
    option.reg = reg;
    option.callsign = callsign;
    option.callsign2 = callsign2;
    option.day = day;
    // Bit h stands for half-hour h, so {19, 20, 21} sets bits 19 to 21. The shifted one has 64
    // bits because half-hours run to 47, beyond an int.
    for (const int h : halfHours)
        option.halfHours |= uint64_t{1} << h;
    option.source = 1;
    option.real = soft ? 0 : 1;
    return option;
}

}  // namespace staticfixture

void StaticParkingTest::SetUp() {
    // One of the two exists for the whole test, never both; logText() relies on that.
    if (withServer())
        session = std::make_unique<rttest::RtSession>(R"({"rrl": 50, "wrrl": 50})");
    else
        work = std::make_unique<qlbytest::WorkFolder>();
    TrafficTest::SetUp();
    g_knownTypes.insert({"A388", "B789", "A359"});
    g_heavyTypes.insert({"A388", "B789", "A359"});
    // Half wingspans are kept in nautical miles: 39.9 m is about 0.0215.
    g_halfWingspans["A388"] = 39.9 / 1852;
    g_halfWingspans["B789"] = 30.2 / 1852;
    g_scannedLiveries = {
        LiveryData("BAW", "A320", "Test A320 British Airways", "", 0, false),
        LiveryData("DLH", "A320", "Test A320 Lufthansa", "", 0, false),
        LiveryData("KLM", "A320", "Test A320 KLM", "", 0, false),
        LiveryData("BAW", "B744", "Test B744 British Airways", "", 0, false),
        LiveryData("BAW", "A388", "Test A388 British Airways", "", 0, false),
        LiveryData("BAW", "B789", "Test B789 British Airways", "", 0, false),
        LiveryData("ZZZ", "A320", "Test A320 house colours", "", 0, false),
    };
    // The scanned list is only input: it is sorted, turned into the index and the maps, then
    // emptied.
    g_scannedLiveries.sort();
    lf_buildLiveryIndex();
    lf_buildMatchMaps();
    lf_buildTypeMaps();
    g_scannedLiveries.clear();
    MATCHING_DEPTH.value = 4;

    m_savedAirports = g_airports;
    g_airports = {Airport{"EGLL", "LHR", staticfixture::kEgll.lat, staticfixture::kEgll.lon, 83}};
    lf_setParkAirport("EGLL");
    // With -1 the ordinary parking_percentage applies; a custom value of 0 or more replaces it.
    CUSTOM_PARKING_PERCENTAGE.value = -1;
    parking_percentage.value = 30;
    MAX_PARK_SEL.value = 500;
    MAX_FIT.value = 47;
    WEEK.value = false;
    PARK_SOFT.value = true;
    PARK_FAKE.value = false;
    RT_PARKTRAFFIC_ONLY.value = false;
    INITIAL_LOAD_ONLY.value = false;
    // The half-hour comes first, then the day, with Monday as 1 and Sunday as 7.
    g_dayHalfHourNow = gf_makeWeekSlot(20, 3);
    g_staticNumber = 0;
    g_keptStatics.clear();
    g_staticRemovals.clear();
    g_liveParkedList.clear();
    g_seenCallsigns.clear();
    g_seenHexids.clear();
    g_staticParkingBusy = false;
    g_parkedTrafficRefused = false;
    if (!withServer())
        g_rtParkedTimeoutMs = 100;  // no Traffic Reader: the request times out soon
}

void StaticParkingTest::TearDown() {
    // The reader threads must end before the session they work with is destroyed.
    if (session) {
        session->stopReaders();
        session.reset();
    }
    gf_clearStaticParking();
    gf_clearLiveryIndexes();
    g_airports = m_savedAirports;
    // SetUp cuts this wait to 100 ms when there is no server, and later tests must not inherit
    // that.
    g_rtParkedTimeoutMs = 10000;
    g_parkedTrafficRefused = false;
    TrafficTest::TearDown();
    work.reset();
}

Stand& StaticParkingTest::addStand(const std::string& name, const Lalo& position, double radiusMetres, double headingDeg) {
    Stand& stand = g_stands.emplace_back(name, std::vector<StandOption>{}, position.lat, position.lon, headingDeg * DEG2RAD,
                                         radiusMetres, false, false, false);
    // The size after the insertion is the number, so stands count from 1 and stand n is g_stands[n
    // - 1].
    stand.number = static_cast<int32_t>(g_stands.size());
    return stand;
}

// Call it after the last addStand(), because neighbours depend on the whole table. Entry indexes
// start again at 1 on each stand.
void StaticParkingTest::link() {
    gf_numberAndLinkStands(g_stands);
    for (Stand& stand : g_stands) {
        int32_t index = 0;
        for (StandOption& option : stand.options)
            option.index = ++index;
    }
    gf_clearStandNameCache();
}

// The stand must exist, since its position is read unchecked. Ids follow the table size: the first
// aircraft gets hexid 0x400000, taken before the insertion, and objectid 501, taken after it.
LiveAc& StaticParkingTest::liveOn(int32_t standNumber, const std::string& callsign, MotionState state,
                                  const std::string& type) {
    const Stand* stand = gf_standByNumber(standNumber);
    LiveAc& ac = addLive(0x400000 + static_cast<uint32_t>(g_liveAcs.size()), callsign, SpawnState::active,
                         trafficfixture::sample(stand->latitude, stand->longitude, 0, 0, 0, 1 << 30), type);
    ac.standId = standNumber;
    ac.motionState = state;
    ac.objectid = 500 + static_cast<uint32_t>(g_liveAcs.size());
    return ac;
}

// Unlike liveOn(), this accepts a number without a stand and then leaves the stand position unset
// here. The airline is cut from the callsign: DLH5* gives DLH.
StaticAc& StaticParkingTest::staticOn(int32_t standNumber, const std::string& callsign, SpawnState state, int32_t kind,
                                      WeekSlot since, const std::string& type) {
    const Stand* stand = gf_standByNumber(standNumber);
    StaticAc& ac = addStatic(9000 + static_cast<uint32_t>(g_staticAcs.size()), callsign, state, standNumber);
    ac.type = type;
    ac.airline = callsign.substr(0, 3);
    ac.kind = kind;
    ac.parkedSince = since;
    ac.objectid = 700 + static_cast<uint32_t>(g_staticAcs.size());
    if (stand) {
        ac.standLat = stand->latitude;
        ac.standLon = stand->longitude;
    }
    return ac;
}

// Works only where withServer() is true, because session is used directly.
void StaticParkingTest::serveParked(const std::vector<Parked>& parked) {
    const std::int64_t now = gf_systemSeconds();
    session->server.editScenario([&](RtScenario& scenario) {
        scenario.parked.clear();
        for (const Parked& p : parked) {
            RtParkedAc ac;
            ac.hexid = p.hexid;
            ac.lat = p.position.lat;
            ac.lon = p.position.lon;
            ac.stand = p.stand;
            ac.type = p.type;
            ac.registration = p.registration;
            ac.callsign = p.callsign;
            // In the middle of the half-hour that lies the age before the current one.
            const int slot = static_cast<int>(gf_halfHourSlotOf(now)) - p.ageHalfHours;
            std::int64_t day = now - now % 86400;
            // An age reaching past midnight wraps once: slot 1 less an age of 3 is -2, which
            // becomes slot 46 of the day before. Ages up to 48 half-hours therefore work at any
            // time of day.
            const int s = slot < 0 ? slot + 48 : slot;
            if (slot < 0)
                day -= 86400;
            // Even slots begin on the hour and odd ones at half past, so slot 18 gives 9:15 and
            // slot 19 gives 9:45.
            ac.time = static_cast<double>(day + (s / 2) * 3600 + (s % 2 ? 2700 : 900));
            scenario.parked.push_back(ac);
        }
    });
    // Only the first call logs in and starts the reader; later calls just exchange the list. A
    // failed ASSERT leaves this function, not the calling test.
    if (!g_trafficReader.receiving.load()) {
        ASSERT_TRUE(session->login());
        gf_startTrafficReaderThread();
        ASSERT_TRUE(qlbytest::waitFor([] { return g_trafficReader.receiving.load(); }));
    }
    // The ages were counted back from the system clock, so the fixed Wednesday slot has to give
    // way to the real one.
    g_dayHalfHourNow = gf_weekSlotNow();
}

std::string StaticParkingTest::logText() const { return work ? work->log() : session->log(); }
