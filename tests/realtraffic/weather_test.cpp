// The Weather Reader: the QNH of weather answers and what the reader publishes.
#include <gtest/gtest.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "common/workfolder.h"
#include "core/mainwindow.h"
#include "core/stopstate.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "common/rtsession.h"
#include "traffic/tables.h"

using nlohmann::json;
using rttest::RtSession;

// Checks the way of a QNH from a weather answer to the places that use it. The first test feeds
// extractQNH directly; the others run the Weather Reader thread against an RtServer, where a
// nearestmetar answer yields the station and a weather request for it follows. Results show up in
// g_mainWindow, g_trafficReader, g_qnh and the log. Each of those runs needs a login first and
// stops the reader before most of its checks.
TEST(RtWeather, QnhOfTheWeatherAnswer)
{
    struct Case {
        const char* data;
        // 1013 stands for whatever cannot be read. A text counts by its leading number, so "-7x"
        // gives -7. 1081 is scaled as hundredths of inHg like 2992: 1081 x 0.33865307 = 366.08.
        // The number 29.92 is not scaled, just rounded to 30.
        int qnh;
        const char* logged;  // "" when nothing is logged
    } cases[] = {
        {R"({"QNH": 1009})", 1009, ""},
        {R"({"QNH": "1013.25"})", 1013, ""},
        {R"({"QNH": "2992"})", 1013, ""},  // hundredths of inHg: 2992 x 0.33865307 = 1013.249985
        {R"({"QNH": 29.92})", 30, ""},
        {R"({"QNH": 1012.5})", 1013, ""},   // halves away from zero
        {R"({"QNH": 1081})", 366, ""},
        {R"({"QNH": "-7x"})", -7, ""},
        {R"({"QNH": "Q1013"})", 1013, "===> extractQNH: Q1013"},
        {R"({"QNH": "99999999999"})", 1013, "===> extractQNH: 99999999999"},
        {R"({"QNH": true})", 1013, "===> No QNH found in data"},
        {R"({"ICAO": "EDDL"})", 1013, "===> No QNH found in data"},
        {R"(null)", 1013, "===> No QNH found in data"},
        {R"([1013])", 1013, "===> No QNH found in data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // A new work folder for each case means a new log, so a line from an earlier case cannot
        // satisfy or spoil the check.
        qlbytest::WorkFolder work;
        EXPECT_EQ(extractQNH(json::parse(c.data)), c.qnh);
        const std::string log = work.log();
        if (*c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("===>"), std::string::npos) << log;
        }
    }
}

namespace {

// The argument is pasted right behind the longitude, so it has to bring its own comma. EDDK is
// farther from the user and has a QNH of 1020, so using the wrong station would show.
std::string lf_scenario(const std::string& stationQnh)
{
    return fmt::format(R"({{"rrl": 50, "wrrl": 50,
        "stations": [{{"icao": "EDDL", "lat": 51.28, "lon": 6.77{}}},
                     {{"icao": "EDDK", "lat": 50.87, "lon": 7.14, "qnh": 1020}}]}})",
                       stationQnh);
}

// Runs the Weather Reader alone until it sent `weather` weather requests, then stops it.
void lf_runWeather(RtSession& s, size_t weather)
{
    // A failed ASSERT leaves this helper only; the calling test goes on with its checks.
    ASSERT_TRUE(s.login());
    gf_startWeatherReaderThread();
    // An EXPECT and not an ASSERT, so that the reader is stopped even when the requests did not
    // come in time.
    EXPECT_TRUE(s.server.waitForRequests("weather", weather, std::chrono::seconds(5)));
    EXPECT_TRUE(s.stopReaders());
}

}  // namespace

TEST(RtWeather, PublishesUsableQnhAndLogsTheRest)
{
    struct Case {
        const char* qnh;  // the station's QNH member in the scenario
        int published;    // 0: nothing published
        const char* logged;
    } cases[] = {
        {R"(, "qnh": 1009)", 1009, ""},
        {R"(, "qnh": "abc")", 1013, "===> extractQNH: abc"},
        {R"(, "qnh": null)", 1013, "===> No QNH found in data"},
        {R"(, "qnh": 29.92)", 0, "===> Strange QNH 30 found in {"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qnh);
        RtSession s(lf_scenario(c.qnh));
        // Two requests, because the second shows that the reader has gone on after the first
        // answer.
        lf_runWeather(s, 2);
        // An unreadable QNH is published as 1013. A readable but unusable one, 29.92 rounded to
        // 30, is not published: the window keeps 0 and the other two stay at 1013.
        EXPECT_EQ(g_mainWindow.g_windowQnh, c.published);
        EXPECT_EQ(g_trafficReader.qnh, c.published ? c.published : 1013);
        EXPECT_EQ(g_qnh, c.published ? c.published : 1013);
        EXPECT_EQ(g_mainWindow.g_weatherLamp, LAMP_STOPPED);
        EXPECT_EQ(g_weatherReader.metarStation, "EDDL");
        EXPECT_TRUE(g_weatherReader.weatherOk);
        const std::string log = s.log();
        if (*c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        // None of these answers may end the program.
        EXPECT_FALSE(g_stopRequested);
    }
}

TEST(RtWeather, NoStationMeansNoWeatherRequest)
{
    RtSession s(R"({"rrl": 50, "wrrl": 50, "stations": []})");
    ASSERT_TRUE(s.login());
    gf_startWeatherReaderThread();
    // Three requests show that the reader keeps asking for a station instead of giving up after an
    // empty list.
    ASSERT_TRUE(s.server.waitForRequests("nearestmetar", 3, std::chrono::seconds(5)));
    EXPECT_TRUE(s.stopReaders());
    EXPECT_TRUE(s.server.requests("weather").empty());
    EXPECT_TRUE(g_weatherReader.metarStation.empty());
    EXPECT_EQ(g_mainWindow.g_windowQnh, 0);
}

TEST(RtWeather, ServerTroubleIsLoggedAndTheReaderGoesOn)
{
    RtSession s(lf_scenario(R"(, "qnh": 1009)"));
    RtFault busy;
    busy.status = 500;
    busy.message = "no database\nconnection";
    // Has no limit on its uses, so each weather answer in this test is a 500.
    s.server.setFault("/v4/weather", busy);
    RtFault cut;
    cut.body = RtBodyFault::truncated;
    // Spoils the first nearestmetar answer only. The next one names the station, without which no
    // weather request would be sent.
    cut.times = 1;
    s.server.setFault("/v4/nearestmetar", cut);
    lf_runWeather(s, 3);
    EXPECT_FALSE(g_stopRequested);
    // The station has a QNH of 1009, but no weather answer ever delivered it.
    EXPECT_EQ(g_mainWindow.g_windowQnh, 0);
    const std::string log = s.log();
    EXPECT_NE(log.find("===> nearest metar: invalid JSON"), std::string::npos) << log;
    // The service's message is one log line, its control characters escaped.
    EXPECT_NE(log.find("===> 500 json weather no database\\nconnection"), std::string::npos) << log;
}
