// A whole RealTraffic run over HTTP on loopback: login, history, live polls, weather, logout.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "common/manualclock.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "realtraffic/licensefile.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "common/rtsession.h"

using rttest::RtSession;

namespace {

// Runs the program's own login, readers and logout against an RtServer on loopback, then compares
// the server's transcript, the traffic batches handed on and the log. The scenario built here is a
// format string, hence the doubled braces, and takes the days left on the account. RtSession
// supplies the server and the steps: login() comes first because it obtains the GUID that the
// readers send, and the readers are stopped before the logout. Much of what is checked lives in
// globals such as g_mainWindow, g_trafficReader and g_weatherReader.
std::string lf_scenario(double expiryDays)
{
    // One airliner passing north of the user, reported afresh at every request, and a METAR station.
    return fmt::format(R"({{
      "rrl": 50, "wrrl": 60, "reports": {{"interval": 0}},
      "account": {{"type": 2, "expiryDays": {}}},
      "flights": [{{"hexid": "3c6444", "callsign": "DLH4AB", "registration": "D-AIBA", "type": "A320",
                    "points": [{{"t": -600, "lat": 51.5, "lon": 6.0, "alt": 9000, "gs": 280, "track": 90}},
                               {{"t": 600, "lat": 51.5, "lon": 7.6, "alt": 9000, "gs": 280, "track": 90}}]}}],
      "stations": [{{"icao": "EDDL", "lat": 51.28, "lon": 6.77, "qnh": 1009}}]
    }})",
                       expiryDays);
}

}  // namespace

TEST(RtSession, RunTranscriptFromLoginToLogout)
{
    // The text counts whole days, so 3.5 still reads as 3 however long the test takes.
    RtSession s(lf_scenario(3.5));
    ASSERT_TRUE(s.login());
    EXPECT_EQ(g_mainWindow.g_rtAccountText.get(), "RT professional license, 3 days left");
    EXPECT_TRUE(g_rtProfessional);
    EXPECT_TRUE(g_mainWindow.g_rtAuthenticated);
    s.startReaders();
    // Waits for requests, not for a fixed time: four live polls give three gaps to measure.
    ASSERT_TRUE(s.server.waitForRequests("live", 4, std::chrono::seconds(5)));
    ASSERT_TRUE(s.server.waitForRequests("weather", 1, std::chrono::seconds(5)));
    // The server records a request before the reader has handled the answer, so the QNH has to be
    // waited for as well.
    EXPECT_TRUE(qlbytest::waitFor([] { return g_mainWindow.g_windowQnh == 1009; }));
    EXPECT_EQ(g_trafficReader.qnh, 1009);
    // Both readers must have ended before the logout, otherwise one could still send a request
    // after it; the transcript is expected to end with the deauth.
    ASSERT_TRUE(s.stopReaders());
    g_trafficReader.deauthenticate();
    EXPECT_FALSE(g_mainWindow.g_rtAuthenticated);
    EXPECT_TRUE(g_trafficReader.GUID.empty());
    EXPECT_TRUE(s.server.sessions().empty());

    std::vector<RtRequest> t = s.server.transcript();
    ASSERT_FALSE(t.empty());
    // The key goes percent-encoded into the login body only, and arrives unchanged.
    EXPECT_EQ(t.front().kind, "auth");
    // The key holds a space and the signs + & = %, which have a meaning of their own in a form
    // body. Unencoded, they would split or change the field.
    EXPECT_EQ(t.front().body, "license=test%20key%2B%26%3D%25&software=QLBY_P3D_11.2.0");
    EXPECT_EQ(t.front().field("license"), rttest::kKey);
    // Taken from the Weather Reader, because the logout has just emptied the GUID of
    // g_trafficReader.
    const std::string guid = g_weatherReader.GUID;
    ASSERT_EQ(guid.size(), 36u);

    // 40 nautical miles are 40/60 = 0.667 degrees of latitude: 51.3 + 0.667 gives 51.97 and 51.3 -
    // 0.667 gives 50.63. The width in longitude depends on the latitude, so left and right come
    // from the function.
    const RtBox box = gf_rtBoxAround(Lalo{rttest::kUserLat, rttest::kUserLon}, 40);
    std::vector<RtRequest> history = s.server.requests("history");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].body,
              fmt::format("GUID={}&top=51.97&bottom=50.63&left={:.2F}&right={:.2F}&querytype=locationtraffic&toffset=0"
                          "&buffercount=5&buffertime=6",
                          guid, box.left, box.right));

    std::vector<RtRequest> live = s.server.requests("live");
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(live[i].body, fmt::format("GUID={}&top=51.97&bottom=50.63&left={:.2F}&right={:.2F}"
                                            "&querytype=locationtraffic&toffset=0",
                                            guid, box.left, box.right));
        if (i > 0) {
            // rrl is 50 ms; one millisecond is allowed for the timing.
            EXPECT_GE(live[i].atMs - live[i - 1].atMs, 49.0) << "live polls are rrl apart";
        }
    }
    // The wait also applies between the history request and the first live poll.
    EXPECT_GT(live.front().atMs - history.front().atMs, 49.0);

    std::vector<RtRequest> metar = s.server.requests("nearestmetar");
    ASSERT_FALSE(metar.empty());
    EXPECT_EQ(metar[0].body, fmt::format("GUID={}&toffset=0&lat=51.3000&lon=6.8000", guid));
    std::vector<RtRequest> weather = s.server.requests("weather");
    // EDDL comes from the answer to the nearestmetar request, so that request has to precede this
    // one.
    EXPECT_EQ(weather[0].body, fmt::format("GUID={}&querytype=locwx&toffset=0&lat=51.3000&lon=6.8000&alt=3500&airports=EDDL", guid));
    EXPECT_EQ(t.back().kind, "deauth");
    EXPECT_EQ(t.back().body, "GUID=" + guid);

    // History buffers first, oldest first, then the live polls.
    std::vector<rttest::Batch> b = s.batches();
    // Five history buffers and at least one live poll.
    ASSERT_GE(b.size(), 6u);
    double previous = 0;
    for (int j = 0; j < 5; ++j) {
        // Batch 0 is buffer_4, 24 s old, with delay 0; batch 4 is buffer_0 with delay 24. Stamp
        // and delay grow together, so the history plays back at its true pace.
        EXPECT_EQ(b[j].delay, 6 * j);
        ASSERT_EQ(b[j].records.size(), 1u) << j;
        EXPECT_EQ(b[j].records[0].ac.callsign, "DLH4AB");
        if (j > 0) {
            EXPECT_NEAR(b[j].records[0].time - previous, 6.0, 0.05) << "buffer_" << 4 - j;
        }
        previous = b[j].records[0].time;
    }
    for (size_t j = 5; j < b.size(); ++j)
        EXPECT_EQ(b[j].delay, 30);
    // The live batches carry delay 30, one step of 6 s after the last history buffer.
    EXPECT_EQ(b[5].records.size(), 1u);

    const std::string log = s.log();
    EXPECT_NE(log.find("Authenticated at RT server 'rtw-standin'"), std::string::npos) << log;
    EXPECT_NE(log.find("Weather Reader connected"), std::string::npos);
    EXPECT_NE(log.find("Traffic Reader connected"), std::string::npos);
    EXPECT_NE(log.find("Session closed RT server 'rtw-standin'"), std::string::npos) << log;
    // Three days left is still too many for the warning.
    EXPECT_EQ(log.find("Warning: Your RT license will expire soon"), std::string::npos);
    // The key is looked for in its plain and in its encoded form, since the login body holds the
    // latter.
    EXPECT_EQ(log.find("test key"), std::string::npos) << "the key never reaches the log";
    EXPECT_EQ(log.find("test%20key"), std::string::npos);
    EXPECT_EQ(log.find(guid), std::string::npos) << "nor does the login";
}

TEST(RtSession, AccountTextsAndTheExpiryWarning)
{
    struct Case {
        // Half days keep the whole-day count steady: time passing during the test cannot tip it to
        // the next number.
        double days;
        int type;
        const char* text;
        bool warned;
    } cases[] = {
        {3.5, 2, "RT professional license, 3 days left", false},
        {1.5, 1, "RT standard license, 1 day left", true},
        {2.5, 2, "RT professional license, 2 days left", true},
    };
    for (const Case& c : cases) {
        RtSession s(lf_scenario(c.days));
        // Has to happen before the login, whose answer carries the account type.
        s.server.editScenario([&](RtScenario& sc) { sc.account.type = c.type; });
        ASSERT_TRUE(s.login());
        EXPECT_EQ(g_mainWindow.g_rtAccountText.get(), c.text);
        EXPECT_EQ(g_rtProfessional.load(), c.type == 2);
        // Warned at 2 whole days, not at 3; the account type plays no part in it.
        EXPECT_EQ(s.log().find("Warning: Your RT license will expire soon") != std::string::npos, c.warned) << c.text;
    }
}

TEST(RtSession, LoginAnswerWithoutMembersStillLogsIn)
{
    RtSession s(lf_scenario(3));
    // A valid JSON answer with nothing in it, so each value used after the login is the program's
    // own default.
    s.server.setCanned("/v4/auth", "{}");
    qlbytest::ManualClock clock;  // the login's wait of 2000 ms passes at once
    ASSERT_TRUE(s.login());
    EXPECT_EQ(g_weatherReader.GUID, "empty GUID?");
    EXPECT_EQ(g_weatherReader.wrrl, 2000);
    EXPECT_FALSE(g_rtProfessional);
    // rfind with position 0 tests how the text begins. Without an expiry the day count is negative
    // and changes from day to day, so just the text around it is compared; a negative count takes
    // the singular "day".
    EXPECT_EQ(g_mainWindow.g_rtAccountText.get().rfind("RT standard license, -", 0), 0u) << g_mainWindow.g_rtAccountText.get();
    EXPECT_NE(g_mainWindow.g_rtAccountText.get().find(" day left"), std::string::npos);
    EXPECT_NE(s.log().find("Authenticated at RT server '?'"), std::string::npos);
    EXPECT_NE(s.log().find("Warning: Your RT license will expire soon"), std::string::npos);

    // An empty login identifier is no identifier either: the readers would send no request.
    s.server.setCanned("/v4/auth", R"({"status": 200, "GUID": ""})");
    ASSERT_TRUE(s.login());
    EXPECT_EQ(g_weatherReader.GUID, "empty GUID?");
}

TEST(RtSession, ServerWaitsAreClampedAndLogoutFailuresKeepTheLogin)
{
    RtSession s(lf_scenario(3));
    s.server.setCanned("/v4/auth", R"({"status": 200, "wrrl": 1, "GUID": "g-1", "type": 2, "expiry": 99999999999999})");
    ASSERT_TRUE(s.login());
    // The server asks for 1 ms and gets the lower limit of 50 ms, so a small value cannot make the
    // reader poll without pause.
    EXPECT_EQ(g_weatherReader.wrrl, 50);
    long long days = 0;
    // With now = 0 the result is 99999999999999 / 86400 = 1157407407 days. The same time in 100 ns
    // ticks would be about 1e21, beyond the 9.2e18 of a signed 64-bit number.
    const std::string text = gf_rtAccountText(true, 99999999999999LL, 0, days);
    EXPECT_EQ(days, 99999999999999LL / 86400) << "no overflow of the 100 ns ticks";
    EXPECT_EQ(text, fmt::format("RT professional license, {} days left", days));

    RtFault f;
    f.status = 401;
    s.server.setFault("/v4/deauth", f);
    g_trafficReader.deauthenticate();
    // A refused logout leaves flag and GUID as they were, so the logout can be tried again with
    // the same login.
    EXPECT_TRUE(g_mainWindow.g_rtAuthenticated);
    EXPECT_EQ(g_trafficReader.GUID, "g-1");
    EXPECT_NE(s.log().find("===> Deauthentication failed, status: 401"), std::string::npos);

    // A stalled server holds the logout only for its own short bound.
    RtFault stall;
    stall.delayMs = 5000;
    s.server.setFault("/v4/deauth", stall);
    // Must be well below the stall of 5000 ms. The 2 s limit below then tells a timeout from a
    // logout that waited for the server.
    g_rtLogoutTimeoutMs = 300;
    const auto t0 = std::chrono::steady_clock::now();
    g_trafficReader.deauthenticate();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_NE(s.log().find("Deauthentication failed: Timeout was reached"), std::string::npos) << s.log();
    // The timeout is a global, so the short value must not be left for later tests in the same
    // process.
    g_rtLogoutTimeoutMs = 5000;
}
