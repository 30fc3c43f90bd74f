// Real answers of the RealTraffic service go through the client without errors.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/testsupport.h"
#include "core/clock.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "realtraffic/parkedtraffic.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "common/rtsession.h"
#include "scenery/parkairport.h"

using nlohmann::json;
using rttest::RtSession;

namespace {

// Use it only after QLBY_NEED_REALDATA, since realdataDir() may be empty.
std::filesystem::path lf_sample(const char* name)
{
    return qlbytest::realdataDir() / "realtraffic" / name;
}

// The samples' own waits are 2 s; these answers say 50 ms.
void lf_shortWaits(RtServer& server)
{
    // Just the two wait fields are replaced; the rest of each sample stays as captured.
    RtFault f;
    f.patch = json{{"rrl", 50}, {"wrrl", 50}};
    server.setFault("/v4/", f);
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the test running.
#define QLBY_NEED_REALDATA()                                          \
    if (qlbytest::realdataDir().empty())                              \
    GTEST_SKIP() << "no real samples on this machine"

}  // namespace

// Takes a captured login answer through the client, then a METAR answer, and finally reads the QNH
// out of several captured weather answers without a request.
TEST(RtRealData, LoginAndWeatherAnswers)
{
    QLBY_NEED_REALDATA();
    RtSession s(R"({"wrrl": 50})");
    const json auth = json::parse(qlbytest::readFile(lf_sample("auth.json")));
    s.server.setCanned("/v4/auth", auth.dump());
    lf_shortWaits(s.server);
    s.server.setCanned("/v4/nearestmetar", qlbytest::readFile(lf_sample("nearestmetar.json")));
    ASSERT_TRUE(s.login());
    EXPECT_EQ(g_weatherReader.GUID, auth["GUID"].get<std::string>());
    EXPECT_TRUE(g_rtProfessional);
    // rfind with position 0 returns 0 only if the text starts with this prefix, so what follows it
    // is left open.
    EXPECT_EQ(g_mainWindow.g_rtAccountText.get().rfind("RT professional license, ", 0), 0u);

    int status = 0;
    // No weather reader thread runs in this test; the METAR request is made directly, with the
    // short wait set by hand.
    g_weatherReader.wrrl = 50;
    EXPECT_TRUE(g_weatherReader.nearestmetar(status));
    EXPECT_EQ(g_weatherReader.metarStation, "EDDL");

    // A qnh of 0 means that no exact value is laid down. Then the result only has to lie between
    // 930 and 1080, as for weather-KLAX.json, while weather-EDDL.json has to give exactly 1012.
    struct Case {
        const char* file;
        int qnh;
    } cases[] = {{"weather-EDDL.json", 1012}, {"weather-info-error.json", 1022}, {"weather-tinydelta.json", 1013},
                 {"weather-file-requested.json", 1013}, {"weather-history.json", 0}, {"weather-KLAX.json", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const json answer = json::parse(qlbytest::readFile(lf_sample(c.file)));
        ASSERT_EQ(answer.value("status", 0), 200);
        const int q = extractQNH(answer["data"]);
        if (c.qnh) {
            EXPECT_EQ(q, c.qnh);
        } else {
            EXPECT_GE(q, 930);
            EXPECT_LE(q, 1080);
        }
    }
    // Errors are logged with "===>" in front, so one search covers the login and the METAR
    // request.
    EXPECT_EQ(s.log().find("===>"), std::string::npos) << s.log();
}

// Runs the traffic reader on captured history and live answers and compares the first live batch
// with a table, aircraft by aircraft. Clock and park airport have to be in place before the reader
// starts, as its results depend on them.
TEST(RtRealData, LiveAndHistoryTraffic)
{
    QLBY_NEED_REALDATA();
    RtSession s(R"({"rrl": 50})");
    s.server.setCanned("/v4/traffic:history", qlbytest::readFile(lf_sample("traffic-history.json")));
    s.server.setCanned("/v4/traffic:live", qlbytest::readFile(lf_sample("traffic-live.json")));
    lf_shortWaits(s.server);
    // Wider than the 37 nm to the farthest aircraft on the ground in the table, so the 5 nm rule
    // and not this range decides about it.
    g_rangeNm = 100.0;
    // The wall clock of the capture ("dataepoch"); waits stay real.
    gf_setClock(ClockFunctions{nullptr, nullptr, [] { return SystemTime(std::chrono::seconds(1724517662)); }});
    // Düsseldorf as the park airport, its parking file loaded.
    {
        // Airport and code change under one lock, so a thread that takes the mutex sees a matching
        // pair.
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirport = Airport{"EDDL", "DUS", 51.2895, 6.76678, 147};
        g_parkAirportIcao = "EDDL";
    }
    ASSERT_TRUE(s.login());
    g_trafficReader.parkElevation = 147.0;
    gf_startTrafficReaderThread();
    ASSERT_TRUE(s.server.waitForRequests("live", 2, std::chrono::seconds(5)));
    // The reader has to be gone before the clock and the park airport are reset; otherwise it
    // could process an answer with the wrong time or without an airport.
    ASSERT_TRUE(s.stopReaders());
    gf_resetClock();
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirport = Airport{};
        g_parkAirportIcao.clear();
    }

    std::vector<rttest::Batch> b = s.batches();
    // b[0] to b[4] are the history from buffer_4 down to buffer_0, b[5] is the first live answer.
    // Waiting for a second live request above gave the reader time to take in the first one.
    ASSERT_GE(b.size(), 6u);
    EXPECT_TRUE(b[0].records.empty()) << "the sample holds no buffer_4";
    for (int j = 1; j < 5; ++j)
        EXPECT_GT(b[j].records.size(), 5u) << "buffer_" << 4 - j;
    // Each of the 18 aircraft of the live answer as the capture holds it, through the reader's
    // rules: altitude 0 on the ground, a track of 0 taken from the true heading of an ADS-B
    // report, and aircraft on the ground kept only within 5 nm of the park airport.
    struct Expected {
        std::uint32_t hexid;
        const char* callsign;
        const char* type;
        double alt;  // feet; 0 on the ground
        double track;
        // False for the four aircraft on the ground too far from the airport, which leaves 14 of
        // the 18. TKJ2WT is on the ground as well but is kept.
        bool kept;
    } expected[] = {
        {0x896456, "UAE31V", "A388", 25825, 133.38, true},
        {0x4ba976, "TKJ3VU", "B738", 3650, 230.63, true},
        {0x3d37cd, "DETJP", "C172", 1000, 157, true},
        {0x48c122, "RYR75ZZ", "B738", 38000, 290.17, true},
        {0x3d0972, "DEBVE", "A210", 1625, 62, true},
        {0x3986e0, "AFR18TC", "E170", 3325, 233.93, true},
        {0x3ffa97, "DMXTD", "C42", 1950, 237.88, true},
        {0x3d1543, "DEGHN", "C172", 6250, 300.87, true},
        {0x4bb84d, "PGT31FP", "A20N", 0, 337.5, true},  // taxiing at EDDL, track from the true heading
        {0x4008f2, "BAW1DL", "A319", 0, 360, true},     // true heading 0 stands for 360
        {0x3d18a1, "DEHOR", "P28A", 1400, 135, true},
        {0x3e5e47, "DKAXB", "DIMO", 1325, 77, true},
        {0x3d2a5c, "DEOHG", "DR40", 1800, 84, true},
        {0x4d2527, "WZZ8344", "A21N", 0, 0, false},  // on the ground at Dortmund, 37 nm away
        {0xff0231, "D4492_", "ASW20", 0, 231, false},  // a glider on the ground 9 nm away
        {0x4ba8c3, "TKJ2WT", "B738", 0, 241, true},
        {0xff19d5, "DKAFN_", "ASW20", 0, 252, false},  // gliders on the ground 20 nm away
        {0xff1c74, "D3866_", "ASW20", 0, 89, false},
    };
    const std::vector<TrafficRecord>& live = b[5].records;
    std::size_t kept = 0;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.callsign);
        // Looked up by hexid, so the order of the records in the batch does not matter.
        const auto it = std::find_if(live.begin(), live.end(), [&](const TrafficRecord& r) { return r.hexid == e.hexid; });
        // Has to be an ASSERT: if an expected aircraft is missing, the test ends here before the
        // end iterator is dereferenced below.
        ASSERT_EQ(it != live.end(), e.kept);
        if (!e.kept)
            continue;
        ++kept;
        EXPECT_EQ(it->ac.callsign, e.callsign);
        EXPECT_EQ(it->ac.type, e.type);
        EXPECT_DOUBLE_EQ(it->pos.alt, e.alt);
        // Airborne has to agree with the altitude: BAW1DL at 0 ft is not, DETJP at 1000 ft is.
        EXPECT_EQ(it->pos.airborne, e.alt > 0);
        EXPECT_NEAR(it->pos.track, e.track, 1e-9);
    }
    // Finds what the loop cannot: a record that is not in the table, or an aircraft entered twice.
    EXPECT_EQ(live.size(), kept);
    EXPECT_EQ(s.log().find("processLine"), std::string::npos) << s.log();
    EXPECT_EQ(s.log().find("===>"), std::string::npos) << s.log();
}

// Requests the captured parked aircraft of one airport and checks that each record has been given
// a stand and a slot within the limits.
TEST(RtRealData, ParkedTrafficAtHeathrow)
{
    QLBY_NEED_REALDATA();
    RtSession s(R"({"rrl": 50})");
    s.server.setCanned("/v4/traffic:parked", qlbytest::readFile(lf_sample("traffic-parked-EGLL.json")));
    lf_shortWaits(s.server);
    // Emptied first, so that the type sets hold nothing but what the sample brings.
    gf_clearDbase();
    const json sample = json::parse(qlbytest::readFile(lf_sample("traffic-parked-EGLL.json")));
    // Element 3 of an entry is the aircraft type. Each one is entered as both known and heavy, so
    // the result does not depend on a livery database on the machine.
    for (const auto& [hex, e] : sample["data"].items()) {
        g_knownTypes.insert(e[3].get<std::string>());
        g_heavyTypes.insert(e[3].get<std::string>());
    }
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirport = Airport{"EGLL", "LHR", 51.4706, -0.461941, 83};
        g_parkAirportIcao = "EGLL";
    }
    // The slot check below uses this same 47 as its upper limit.
    MAX_FIT.value = 47;
    RT_PARKTRAFFIC_ONLY.value = true;
    ASSERT_TRUE(s.login());
    gf_startTrafficReaderThread();
    // Called while the traffic reader runs. The records are read right afterwards, so the call may
    // return only once they are in place.
    EXPECT_TRUE(gf_requestParkedTraffic());
    const size_t n = g_trafficReader.ptRecords.size();
    EXPECT_GT(n, 50u);
    for (const PtRecord& r : g_trafficReader.ptRecords) {
        EXPECT_FALSE(r.stand.empty());
        EXPECT_GE(r.slot, 0);
        EXPECT_LE(r.slot, 47);
    }
    EXPECT_EQ(s.log().find("processParkedTrafficLine"), std::string::npos) << s.log();
    // The setting, the type sets and the park airport are globals that outlive the test, so they
    // are put back for the tests that follow.
    RT_PARKTRAFFIC_ONLY.value = false;
    gf_clearDbase();
    // Declared after the session and therefore released before the session is destroyed.
    std::lock_guard lock(g_parkAirportMutex);
    g_parkAirport = Airport{};
    g_parkAirportIcao.clear();
}
