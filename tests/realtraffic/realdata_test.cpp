// Real answers of the RealTraffic service go through the client without errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/testsupport.h"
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

std::filesystem::path lf_sample(const char* name)
{
    return qlbytest::realdataDir() / "realtraffic" / name;
}

// The samples' own waits are 2 s; these answers say 50 ms.
void lf_shortWaits(RtServer& server)
{
    RtFault f;
    f.patch = json{{"rrl", 50}, {"wrrl", 50}};
    server.setFault("/v4/", f);
}

#define QLBY_NEED_REALDATA()                                          \
    if (qlbytest::realdataDir().empty())                              \
    GTEST_SKIP() << "no real samples on this machine"

}  // namespace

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
    EXPECT_EQ(g_mainWindow.g_rtAccountText.get().rfind("RT professional license, ", 0), 0u);

    int status = 0;
    g_weatherReader.wrrl = 50;
    EXPECT_TRUE(g_weatherReader.nearestmetar(status));
    EXPECT_EQ(g_weatherReader.metarStation, "EDDL");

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
    EXPECT_EQ(s.log().find("===>"), std::string::npos) << s.log();
}

TEST(RtRealData, LiveAndHistoryTraffic)
{
    QLBY_NEED_REALDATA();
    RtSession s(R"({"rrl": 50})");
    s.server.setCanned("/v4/traffic:history", qlbytest::readFile(lf_sample("traffic-history.json")));
    s.server.setCanned("/v4/traffic:live", qlbytest::readFile(lf_sample("traffic-live.json")));
    lf_shortWaits(s.server);
    g_rangeNm = 100.0;
    ASSERT_TRUE(s.login());
    gf_startTrafficReaderThread();
    ASSERT_TRUE(s.server.waitForRequests("live", 2, std::chrono::seconds(5)));
    ASSERT_TRUE(s.stopReaders());

    std::vector<rttest::Batch> b = s.batches();
    ASSERT_GE(b.size(), 6u);
    EXPECT_TRUE(b[0].records.empty()) << "the sample holds no buffer_4";
    for (int j = 1; j < 5; ++j)
        EXPECT_GT(b[j].records.size(), 5u) << "buffer_" << 4 - j;
    EXPECT_GT(b[5].records.size(), 5u);
    for (const TrafficRecord& r : b[5].records) {
        EXPECT_GT(r.hexid, 10000u);
        EXPECT_FALSE(r.ac.callsign.empty() && r.ac.registration.empty());
        EXPECT_GE(r.pos.lat, 50.0);
        EXPECT_LE(r.pos.lat, 53.0);
    }
    EXPECT_EQ(s.log().find("processLine"), std::string::npos) << s.log();
    EXPECT_EQ(s.log().find("===>"), std::string::npos) << s.log();
}

TEST(RtRealData, ParkedTrafficAtHeathrow)
{
    QLBY_NEED_REALDATA();
    RtSession s(R"({"rrl": 50})");
    s.server.setCanned("/v4/traffic:parked", qlbytest::readFile(lf_sample("traffic-parked-EGLL.json")));
    lf_shortWaits(s.server);
    gf_clearDbase();
    const json sample = json::parse(qlbytest::readFile(lf_sample("traffic-parked-EGLL.json")));
    for (const auto& [hex, e] : sample["data"].items()) {
        g_knownTypes.insert(e[3].get<std::string>());
        g_heavyTypes.insert(e[3].get<std::string>());
    }
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirport = Airport{"EGLL", "LHR", 51.4706, -0.461941, 83};
        g_parkAirportIcao = "EGLL";
    }
    MAX_FIT.value = 47;
    RT_PARKTRAFFIC_ONLY.value = true;
    ASSERT_TRUE(s.login());
    gf_startTrafficReaderThread();
    EXPECT_TRUE(gf_requestParkedTraffic());
    const size_t n = g_trafficReader.ptRecords.size();
    EXPECT_GT(n, 50u);
    for (const PtRecord& r : g_trafficReader.ptRecords) {
        EXPECT_FALSE(r.stand.empty());
        EXPECT_GE(r.slot, 0);
        EXPECT_LE(r.slot, 47);
    }
    EXPECT_EQ(s.log().find("processParkedTrafficLine"), std::string::npos) << s.log();
    RT_PARKTRAFFIC_ONLY.value = false;
    gf_clearDbase();
    std::lock_guard lock(g_parkAirportMutex);
    g_parkAirport = Airport{};
    g_parkAirportIcao.clear();
}
