// How the login and the reader threads end, and what that does to the run.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "common/manualclock.h"
#include "core/mainwindow.h"
#include "core/stopstate.h"
#include "core/usererror.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "common/rtsession.h"

using rttest::RtSession;

namespace {

// One flight and one station, so a good traffic answer gives a batch with exactly one record,
// which the broken-answer test checks. The 50 ms in rrl and wrrl keep the polls close together and
// the tests short.
const char* kScenario = R"({
  "rrl": 50, "wrrl": 50,
  "flights": [{"hexid": "3c6444", "callsign": "DLH4AB", "type": "A320",
               "points": [{"t": -600, "lat": 51.4, "lon": 6.8, "alt": 9000, "gs": 280, "track": 0}]}],
  "stations": [{"icao": "EDDL", "lat": 51.28, "lon": 6.77, "qnh": 1013}]
})";

}  // namespace

// Each row makes one endpoint fail and starts both readers. The failing thread has to request the
// stop, set exit reason and countdown and leave its cause for the restart, while the healthy one
// ends without a word in the log.
TEST(RtReaderThreads, AFailingReaderStopsTheOtherAndEndsTheRun)
{
    struct Case {
        const char* name;
        const char* target;
        RtFault fault;
        const char* logged;
        ExitReason reason;
        int countdown;
        const char* failed;  // the thread reported as failed
    };
    // Neither patch leaves a usable int in "status": one is null, the other 1e10, far above the
    // 2147483647 of a 32-bit int. The rows below expect both to be treated as error 100.
    RtFault noStatus;
    noStatus.patch = nlohmann::json{{"status", nullptr}};
    RtFault hugeStatus;
    hugeStatus.patch = nlohmann::json{{"status", 1e10}};
    auto lt_status = [](int s) {
        RtFault f;
        f.status = s;
        return f;
    };
    // A 401 leads to ReaderError with a countdown of 15, the other rows to SystemError with 0. The
    // METAR request belongs to the weather thread, so its fault is reported under "Weather
    // Reader". Keep the five characters "===> " at the start of each text: the check of the exit
    // cause skips them with c.logged + 5.
    const Case cases[] = {
        {"traffic 401", "/v4/traffic:live", lt_status(401), "===> re-authentication to RT API is needed, restart QLBY_P3D",
         ExitReason::ReaderError, 15, "Traffic Reader"},
        {"traffic 403", "/v4/traffic:live", lt_status(403), "===> Traffic RT API: No data for this license type",
         ExitReason::SystemError, 0, "Traffic Reader"},
        {"traffic 400", "/v4/traffic:live", lt_status(400), "===> Traffic RT API: parameter fault", ExitReason::SystemError,
         0, "Traffic Reader"},
        {"traffic answer without status", "/v4/traffic:live", noStatus, "===> Traffic RT API error: 100",
         ExitReason::SystemError, 0, "Traffic Reader"},
        {"traffic status beyond int", "/v4/traffic:live", hugeStatus, "===> Traffic RT API error: 100",
         ExitReason::SystemError, 0, "Traffic Reader"},
        {"weather status beyond int", "/v4/weather", hugeStatus, "===> Weather RT API error: 100",
         ExitReason::SystemError, 0, "Weather Reader"},
        {"weather 401", "/v4/weather", lt_status(401), "===> re-authentication to RT API is needed, restart QLBY_P3D",
         ExitReason::ReaderError, 15, "Weather Reader"},
        {"METAR 400", "/v4/nearestmetar", lt_status(400), "===> Weather RT API: parameter fault", ExitReason::SystemError, 0,
         "Weather Reader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtSession s(kScenario);
        // Set before the login, yet the login still has to succeed, because none of the targets is
        // /v4/auth.
        s.server.setFault(c.target, c.fault);
        ASSERT_TRUE(s.login());
        s.startReaders();
        // The test requests no stop itself, so the flag can only come from the reader that failed.
        ASSERT_TRUE(qlbytest::waitFor([] { return g_stopRequested.load(); }));
        // The other reader notices its stop request, ends with 9999 and reports nothing.
        ASSERT_TRUE(gf_awaitRtReadersStopped(std::chrono::seconds(5)));
        // Both lamps have to show stopped, also that of the reader without a fault. They are
        // waited for rather than read once, so a lamp that changes a moment later still passes.
        EXPECT_TRUE(qlbytest::waitFor([] {
            return g_mainWindow.g_trafficLamp == LAMP_STOPPED && g_mainWindow.g_weatherLamp == LAMP_STOPPED;
        }));
        EXPECT_EQ(g_exitReason.load(), c.reason);
        EXPECT_EQ(g_restartCountdown.load(), c.countdown);
        const std::string log = s.log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find(fmt::format("The {} has stopped with an error", c.failed)), std::string::npos) << log;
        // What the restart keeps on the error line.
        EXPECT_EQ(gf_exitCause(), fmt::format("The {} has stopped with an error: {}", c.failed, c.logged + 5));
        // The std::string makes this a comparison of texts; two const char* would be compared by
        // address.
        const char* other = std::string(c.failed) == "Traffic Reader" ? "Weather" : "Traffic";
        EXPECT_EQ(log.find(fmt::format("{} RT API", other)), std::string::npos) << log;
        EXPECT_EQ(log.find(fmt::format("The {} Reader has stopped", other)), std::string::npos) << log;
    }
}

// Counterpart to the test above: these faults concern a single answer, so the reader logs them and
// polls on instead of ending the run.
TEST(RtReaderThreads, TheTrafficReaderSurvivesBrokenAnswers)
{
    struct Case {
        const char* name;
        RtFault fault;
        const char* logged;
    };
    // A status of 0 means that the row overrides no status. With times = 2 the fault ends after
    // two answers, which lets the test see the reader recover.
    auto lt_fault = [](RtBodyFault body, bool drop, int status, const char* message) {
        RtFault f;
        f.body = body;
        f.drop = drop;
        f.status = status;
        f.message = message;
        f.times = 2;
        return f;
    };
    // The literal "slow\x01" "down" is split because a hex escape takes in all hex digits that
    // follow: "\x01down" would start with the character 0x1d. The log has to show the control
    // character as the four visible characters \x01.
    const Case cases[] = {
        {"truncated", lt_fault(RtBodyFault::truncated, false, 0, ""), "===> receive: [json.exception.parse_error"},
        {"malformed", lt_fault(RtBodyFault::malformed, false, 0, ""), "===> receive: [json.exception.parse_error"},
        {"empty", lt_fault(RtBodyFault::empty, false, 0, ""), "===> traffic receive: empty content"},
        {"dropped", lt_fault(RtBodyFault::none, true, 0, ""), "===> curl traffic code:18 = Transferred a partial file"},
        {"406", lt_fault(RtBodyFault::none, false, 406, "slow\x01" "down"), " curl traffic msg: slow\\x01down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtSession s(kScenario);
        s.server.setFault("/v4/traffic:live", c.fault);
        ASSERT_TRUE(s.login());
        gf_startTrafficReaderThread();
        // Two broken answers, then good ones again: the reader polls on.
        ASSERT_TRUE(s.server.waitForRequests("live", 4, std::chrono::seconds(5)));
        // The reader is stopped before log and batches are read, so nothing is added while they
        // are checked.
        EXPECT_TRUE(s.stopReaders());
        EXPECT_FALSE(g_stopRequested);
        const std::string log = s.log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        std::vector<rttest::Batch> b = s.batches();
        // The history fills five batches, so a sixth comes from a live answer. Its single record
        // is the scenario's aircraft, which shows that a good answer was processed after the
        // broken ones.
        ASSERT_GE(b.size(), 6u);
        EXPECT_EQ(b.back().delay, 30);
        EXPECT_EQ(b.back().records.size(), 1u);
    }
}

// A failed login ends in one of three ways: a UserErrorException with number and text, a
// runtime_error when the server has no database, or a normal return with a stop request and an
// exit cause. Each row names the one it expects, and in none of them may the client count as
// authenticated.
TEST(RtReaderThreads, LoginFailuresShowTheirTextsOrRequestAReaderError)
{
    struct Case {
        const char* name;
        // Besides real status codes, -1 stands for a server that is stopped before the login, so
        // that the connection itself fails.
        int status;        // fault status of the login answer, 0: none
        bool wrongKey;
        bool expired;
        int userError;     // UserErrorException number, 0: none
        const char* text;  // shown and logged
        bool runtimeError;
        const char* cause;  // of the READER ERROR
    } cases[] = {
        {"expired", 0, false, true, 402, "Your RT license is expired", false, ""},
        {"unknown key", 0, true, false, 404, "RT did not recognize your license", false, ""},
        {"another login", 405, false, false, 405,
         "More than one RealTraffic session is not possible, do not run the RealTraffic app", false, ""},
        {"no database", 500, false, false, 0, "", true, ""},
        {"parameter fault", 400, false, false, 0, "The Authenticater has stopped with an error", false,
         "Authentication at the RT server failed: status 400"},
        {"server unreachable", -1, false, false, 0, "The Authenticater has stopped with an error", false,
         "Authentication at the RT server failed: Couldn't connect to server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtSession s(kScenario);
        // 405 uses the ready-made fault for a second login, other codes change just the status.
        // Rows with 0 set no fault; their failure comes from the account edited below.
        if (c.status == -1)
            s.server.stop();
        else if (c.status == 405)
            s.server.setFault("/v4/auth", gf_rtAnotherLoginFault());
        else if (c.status) {
            RtFault f;
            f.status = c.status;
            s.server.setFault("/v4/auth", f);
        }
        // The account is changed on the server side: a foreign key in the list makes the session's
        // own key unknown, and -1 days puts the expiry into the past.
        s.server.editScenario([&](RtScenario& sc) {
            if (c.wrongKey)
                sc.account.licenses = {"another key"};
            if (c.expired)
                sc.account.expiryDays = -1;
        });
        qlbytest::ManualClock clock;  // the 10 s pause passes at once
        const SteadyTime start = clock.steadyNow();
        int thrown = 0;
        bool runtime = false;
        try {
            // Called directly and not in a thread of its own, so that its exceptions arrive here.
            gf_authenticater();
        } catch (const UserErrorException& e) {
            // atoi stops at the colon, so "402: Your RT license is expired" gives 402.
            thrown = std::atoi(e.what());
            EXPECT_EQ(std::string(e.what()), fmt::format("{}: {}", c.userError, c.text));
        } catch (const std::runtime_error& e) {
            runtime = true;
            EXPECT_STREQ(e.what(), "No RT database connection");
        }
        EXPECT_EQ(thrown, c.userError);
        EXPECT_EQ(runtime, c.runtimeError);
        if (c.userError) {
            EXPECT_GE(clock.steadyNow() - start, std::chrono::seconds(10)) << "the text stays 10 s";
        }
        const std::string log = s.log();
        EXPECT_NE(log.find(c.text), std::string::npos) << log;
        EXPECT_FALSE(g_mainWindow.g_rtAuthenticated);
        // Only the rows that name a cause expect a stop request; where the login threw instead,
        // the flag has to stay clear.
        const bool readerError = *c.cause;
        EXPECT_EQ(g_stopRequested.load(), readerError);
        if (readerError) {
            EXPECT_EQ(g_exitReason.load(), ExitReason::ReaderError);
            EXPECT_EQ(g_restartCountdown.load(), 15);
            EXPECT_EQ(gf_exitCause(), c.cause);
        }
    }
}

// Two phases: first the transfer timeout is shorter than the stall and the reader has to carry on,
// then it is much longer and a stop request has to break into the waiting poll.
TEST(RtReaderThreads, AStalledServerHangsNeitherAReaderNorTheClosingDown)
{
    RtSession s(kScenario);
    ASSERT_TRUE(s.login());
    // Lowered only after the login, so the short limit applies to the polls alone. The 1000 ms
    // stall exceeds it, and times = 1 lets the next poll succeed.
    g_rtTransferTimeoutMs = 300;
    RtFault stall;
    stall.delayMs = 1000;
    stall.times = 1;
    s.server.setFault("/v4/traffic:live", stall);
    gf_startTrafficReaderThread();
    // The first live poll times out; the reader logs it and goes on polling.
    EXPECT_TRUE(qlbytest::waitFor([&] { return s.log().find("curl traffic code:28 = Timeout was reached") != std::string::npos; }));
    EXPECT_TRUE(g_trafficReader.receiving);

    // Now neither the timeout of 30 s nor the late answer after 10 s can end the poll in time. If
    // the thread is gone within 1.5 s, the stop request did it.
    g_rtTransferTimeoutMs = 30000;
    stall.delayMs = 10000;
    stall.times = -1;
    s.server.setFault("/v4/traffic:live", stall);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the reader waits inside a stalled poll now
    const auto t0 = std::chrono::steady_clock::now();
    gf_requestRtReadersStop();
    EXPECT_TRUE(gf_awaitRtReadersStopped(std::chrono::seconds(2)));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    EXPECT_FALSE(g_stopRequested) << "a stop request is no failure";
}

// gf_updateRtLamps compares the data with what it remembers for each lamp and writes the lamp only
// when the two differ.
TEST(RtReaderThreads, LampsFollowTheDataAndAreRepaintedOnlyOnAChange)
{
    RtSession s(kScenario);  // readers reset: both lamp memories say "receiving"
    // Set by hand because this test does not log in, and the lamps are updated only while
    // authenticated.
    g_mainWindow.g_rtAuthenticated = true;
    // The lamps are brought in line with the memories, so the first update sees a change from
    // receiving to waiting.
    g_mainWindow.g_weatherLamp = LAMP_RECEIVING;
    g_mainWindow.g_trafficLamp = LAMP_RECEIVING;
    gf_updateRtLamps();  // no weather and no traffic yet
    EXPECT_EQ(g_mainWindow.g_weatherLamp, LAMP_WAITING);
    EXPECT_EQ(g_mainWindow.g_trafficLamp, LAMP_WAITING);

    g_weatherReader.weatherOk = true;
    g_trafficReader.recordCount = 3;
    gf_updateRtLamps();
    EXPECT_EQ(g_mainWindow.g_weatherLamp, LAMP_RECEIVING);
    EXPECT_EQ(g_mainWindow.g_trafficLamp, LAMP_RECEIVING);
    // Changed behind the function's back: a needless repaint would turn it back to LAMP_RECEIVING.
    g_mainWindow.g_trafficLamp = LAMP_STOPPED;
    gf_updateRtLamps();  // the data did not change: the lamp is left alone
    EXPECT_EQ(g_mainWindow.g_trafficLamp, LAMP_STOPPED);

    g_mainWindow.g_rtAuthenticated = false;
    // No records would be a change to LAMP_WAITING, so it is the missing login that keeps the lamp
    // as it is.
    g_trafficReader.recordCount = 0;
    gf_updateRtLamps();  // only while logged in
    EXPECT_EQ(g_mainWindow.g_trafficLamp, LAMP_STOPPED);
}
