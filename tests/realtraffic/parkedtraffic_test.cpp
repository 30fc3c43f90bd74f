// Parked traffic: the records of a parked-traffic answer and the request of the static parking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "common/manualclock.h"
#include "common/workfolder.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/timetexts.h"
#include "liveries/dbase.h"
#include "realtraffic/parkedtraffic.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/trafficreader.h"
#include "common/rtsession.h"
#include "scenery/parkairport.h"

using nlohmann::json;
using rttest::RtSession;

namespace {

// Tests parked traffic in two steps. The RtParkedRecords tests hand single entries to
// processParkedTrafficLine, with a small aircraft database in place, and check the record made
// from each. The RtParkedTraffic tests run gf_requestParkedTraffic, mostly against a test server
// and a running reader thread, and look at the records left in g_trafficReader. Database, park
// airport, user's stand and time-out are global: ParkedSession sets up the first three before the
// reader starts, and puts the airport, stand and time-out back at its end.
constexpr double kParkLat = 51.4700, kParkLon = -0.4543;

// A small aircraft database: heavies and one airliner, and two registrations.
struct Dbase {
    // The type sets and records are global, so they are emptied before they are filled and again
    // at the end. A type missing here, such as C172, makes an entry drop.
    Dbase()
    {
        gf_clearDbase();
        for (const char* t : {"B789", "B744", "A388", "A320"})
            g_knownTypes.insert(t);
        for (const char* t : {"B789", "B744", "A388"})
            g_heavyTypes.insert(t);
        g_largeTypes.insert("A320");
        g_dbaseRecords["G-ZBKI"] = DbaseRecord{"BAW", "B789", "", false};
        // The third text is the operator, which goes before the first one as airline: N812AA gives
        // ENY and not AAL.
        g_dbaseRecords["N812AA"] = DbaseRecord{"AAL", "A320", "ENY", false};
    }
    ~Dbase() { gf_clearDbase(); }
};

void lf_setParkAirport(bool set)
{
    std::lock_guard lock(g_parkAirportMutex);
    g_parkAirport = Airport{};
    g_parkAirportIcao.clear();
    if (set) {
        g_parkAirport.code = g_parkAirportIcao = "EGLL";
        g_parkAirport.lat = kParkLat;
        g_parkAirport.lon = kParkLon;
        g_parkAirport.alt = 83;
    }
}

// 2024-08-31 10:29:29 UTC and the seconds around it.
constexpr std::int64_t kT = 1725100169;

json lf_entry(double time = kT)
{
    // The order is latitude, longitude, stand, type, registration, time and callsign; the tests
    // change single places by their index.
    return json::array({51.468492, -0.475082, "EGLL_568", "B744", "G-ABCD", time, "BAW123"});
}

// Runs one entry through the reader. The hexid is not part of the entry but its key in the answer,
// so it is passed on its own. An entry yields one record or none.
std::optional<PtRecord> lf_parse(const std::string& key, const json& entry)
{
    *g_trafficReader.ptItem = entry;
    std::vector<PtRecord> out;
    g_trafficReader.processParkedTrafficLine(key, out);
    EXPECT_LE(out.size(), 1u);
    if (out.empty())
        return std::nullopt;
    return out.front();
}

}  // namespace

TEST(RtParkedRecords, ReadsTheEntryAndTheDatabaseIdentity)
{
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::function<void(const std::optional<PtRecord>&)> check;
    };
    // Makes a check for one slot; slot is captured by value because the check runs after this call
    // has returned. Slots count the half hours of the UTC day, and times are rounded first:
    // 10:29:29 lies in slot 20, which begins at 10:00, while 10:29:30 already counts as 10:30 and
    // gives slot 21.
    auto lt_slot = [](int slot) {
        return [slot](const std::optional<PtRecord>& r) { ASSERT_TRUE(r); EXPECT_EQ(r->slot, slot); };
    };
    auto lt_dropped = [](const std::optional<PtRecord>& r) { EXPECT_FALSE(r); };
    const Case cases[] = {
        {"10:29:29", [](json&) {}, lt_slot(20)},
        {"10:29:30", [](json& e) { e[5] = kT + 1; }, lt_slot(21)},
        {"10:59:59", [](json& e) { e[5] = kT + 30 * 60; }, lt_slot(21)},
        {"10:29:29.6 rounds up", [](json& e) { e[5] = kT + 0.6; }, lt_slot(21)},
        {"23:45:00", [](json& e) { e[5] = kT - 10 * 3600 - 29 * 60 - 29 + 23 * 3600 + 45 * 60; }, lt_slot(47)},
        {"the whole entry",
         [](json&) {},
         [](const auto& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ(r->hexid, 0x406f75u);
             EXPECT_DOUBLE_EQ(r->lat, 51.468492);
             EXPECT_EQ(r->stand, "EGLL_568");
             EXPECT_EQ(r->ac.type, "B744");
             EXPECT_EQ(r->ac.registration, "G-ABCD");
             EXPECT_EQ(r->ac.callsign, "BAW123");
             EXPECT_TRUE(r->ac.airline.empty());
         }},
        {"texts lose their control characters",
         [](json& e) {
             e[2] = "EGLL\n_568";
             e[3] = "B7\t44";
             e[4] = "G-AB\rCD";
             e[6] = "BAW\n123";
         },
         [](const auto& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ(r->stand, "EGLL_568");
             EXPECT_EQ(r->ac.type, "B744");
             EXPECT_EQ(r->ac.registration, "G-ABCD");
             EXPECT_EQ(r->ac.callsign, "BAW123");
         }},
        {"B747 is read as B744", [](json& e) { e[3] = "B747"; }, [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->ac.type, "B744"); }},
        {"the database sets airline and type", [](json& e) { e[3] = "B747"; e[4] = "G-ZBKI"; e[6] = "null"; },
         [](const auto& r) {
             ASSERT_TRUE(r);
             // The database wins over the entry: the B747 sent by the service would otherwise be
             // read as B744.
             EXPECT_EQ(r->ac.type, "B789");
             EXPECT_EQ(r->ac.airline, "BAW");
             // The entry has no callsign, so the registration found in the database takes its
             // place.
             EXPECT_EQ(r->ac.callsign, "G-ZBKI");
         }},
        {"the operator is the airline", [](json& e) { e[4] = "N812AA"; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->ac.airline, "ENY"); EXPECT_EQ(r->ac.type, "A320"); }},
        {"a callsign found as registration", [](json& e) { e[4] = "null"; e[6] = "N812AA"; },
         [](const auto& r) {
             ASSERT_TRUE(r);
             // The entry has no registration, but its callsign is one the database knows. It is
             // taken over as registration, and the airline and type follow from that record.
             EXPECT_EQ(r->ac.registration, "N812AA");
             EXPECT_EQ(r->ac.airline, "ENY");
         }},
        {"a dot before the callsign", [](json& e) { e[6] = ".ABC123"; }, [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->ac.callsign, "ABC123"); }},
        {"five zeros in the callsign", [](json& e) { e[6] = "AB00000C"; }, [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->ac.callsign, ""); }},
        {"nine-character callsign", [](json& e) { e[6] = "ABCDEFGHI"; }, [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->ac.callsign, ""); }},
        {"13-character registration is emptied, the record stays", [](json& e) { e[4] = "ABCDEFGHIJKLM"; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->ac.registration, ""); EXPECT_EQ(r->ac.callsign, "BAW123"); }},
        {"integer position", [](json& e) { e[0] = 51; e[1] = 0; }, lt_dropped},
        {"unknown type", [](json& e) { e[3] = "C172"; }, lt_dropped},
        {"type ZZZZ", [](json& e) { e[3] = "ZZZZ"; }, lt_dropped},
        {"stand that is no text", [](json& e) { e[2] = 568; }, lt_dropped},
    };
    Dbase db;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each row, so the log checked below holds only what this row wrote.
        qlbytest::WorkFolder work;
        json e = lf_entry();
        c.change(e);
        c.check(lf_parse("406f75", e));
        // Leaving out an entry is normal and must stay silent; lines with this mark are kept for
        // real errors.
        EXPECT_EQ(work.log().find("===>"), std::string::npos) << work.log();
    }
}

TEST(RtParkedRecords, StaticHexidsAndBrokenTimeStamps)
{
    Dbase db;
    qlbytest::WorkFolder work;
    // The key 2710 is hexadecimal for 10000, a static aircraft. Reading any field of the empty
    // array would fail and be logged, so the silence shows that the hexid is checked first.
    EXPECT_FALSE(lf_parse("2710", json::array()));  // dropped before anything is read
    EXPECT_EQ(work.log().find("===>"), std::string::npos);
    json e = lf_entry();
    e[5] = "yesterday";
    EXPECT_FALSE(lf_parse("406f75", e));
    // Far beyond what any integer type for seconds can hold, so it has to be refused before it is
    // converted.
    e[5] = 1e300;
    EXPECT_FALSE(lf_parse("406f75", e));
    const std::string log = work.log();
    const size_t first = log.find("===> processParkedTrafficLine: ");
    ASSERT_NE(first, std::string::npos) << log;
    // Both bad times, the text and the number, must leave a line of their own.
    EXPECT_NE(log.find("===> processParkedTrafficLine: ", first + 1), std::string::npos) << log;
}

namespace {

// Seconds since 1970 of a moment `age` half hours before the current half hour (its middle).
std::int64_t lf_timeOfAge(std::int64_t now, int age)
{
    const int s = static_cast<int>(gf_halfHourSlotOf(now));
    std::int64_t day = now - now % 86400;
    // Slots below 0 belong to the day before: in slot 1 an age of 3 gives -2, which becomes slot
    // 46 of yesterday. One step back is enough for ages below 48; the list below goes up to 10.
    int j = s - age;
    if (j < 0) {
        j += 48;
        day -= 86400;
    }
    // An even slot starts on the hour and an odd one at half past; the middle is 900 or 2700
    // seconds into the hour. Slot 21 gives 10 hours and 2700 s, which is 10:45. Staying in the
    // middle keeps rounding from moving the time into a neighbouring slot.
    return day + (j / 2) * 3600 + (j % 2 ? 2700 : 900);
}

// A logged-in session with seven parked aircraft on the test server and a reader thread that is
// receiving. Members end in reverse order, so the session is gone before the database it reads
// from is cleared.
struct ParkedSession {
    Dbase db;
    RtSession s{R"({"rrl": 50, "wrrl": 50})"};
    std::int64_t now = gf_systemSeconds();

    ParkedSession()
    {
        lf_setParkAirport(true);
        g_userStand = "EGLL_999";
        // stand, callsign, age in half hours
        const std::tuple<const char*, const char*, int> parked[] = {
            {"EGLL_1", "BAW1", 0}, {"EGLL_1", "BAW2", 2},  // the same stand: the younger stays
            {"EGLL_2", "BAW1", 1},                         // the same callsign: dropped
            {"EGLL_3", "", 3},     {"EGLL_4", "", 1},      // no callsigns: both stay
            {"EGLL_5", "BAW5", 10}, {"EGLL_999", "BAW9", 0},  // the user's stand: never kept
        };
        s.server.editScenario([&](RtScenario& sc) {
            int n = 0;
            for (const auto& [stand, cs, age] : parked) {
                RtParkedAc p;
                // The hexids count up from 406f00. n is raised here, so the latitude below uses
                // the new value and each aircraft stands 0.001 degrees north of the one before.
                p.hexid = fmt::format("40{:04x}", 0x6f00 + n++);
                p.lat = kParkLat + 0.001 * n;
                p.lon = kParkLon;
                p.stand = stand;
                p.type = "B789";
                // Without registrations, only stand and callsign can show two entries to be
                // duplicates.
                p.registration = "null";
                p.callsign = cs;
                p.time = static_cast<double>(lf_timeOfAge(now, age));
                sc.parked.push_back(p);
            }
        });
        EXPECT_TRUE(s.login());
        gf_startTrafficReaderThread();
        // Tests may ask only once the reader is receiving; a request that no reader serves runs
        // into its time-out.
        EXPECT_TRUE(qlbytest::waitFor([] { return g_trafficReader.receiving.load(); }));
    }
    ~ParkedSession()
    {
        lf_setParkAirport(false);
        g_userStand.clear();
        // Put back here as well, since a test that shortens the time-out may end early on a failed
        // assertion.
        g_rtParkedTimeoutMs = 10000;
    }
    // The stands and ages of the answer, or "false" when the request answered false.
    std::string request()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The expected ages hold for one half hour. If a new one begins during the request,
            // the answer may be off by one and is thrown away; a second change would need the next
            // try to meet another boundary.
            const std::uint32_t before = gf_halfHourSlotNow();
            const bool ok = gf_requestParkedTraffic();
            if (gf_halfHourSlotNow() != before)
                continue;  // a half hour began meanwhile: ask again
            if (!ok)
                return "false";
            std::string out;
            // In the finished answer slot holds the age in half hours, not the half hour of the
            // day that a single parsed entry carries.
            for (const PtRecord& r : g_trafficReader.ptRecords)
                out += fmt::format("{}:{} ", r.stand, r.slot);
            return out;
        }
        return "slot changed twice";
    }
};

}  // namespace

TEST(RtParkedTraffic, AnswerIsAgedSortedAndFreedOfDuplicates)
{
    ParkedSession p;
    MAX_FIT.value = 47;
    RT_PARKTRAFFIC_ONLY.value = false;
    EXPECT_EQ(p.request(), "EGLL_1:0 EGLL_4:1 EGLL_3:3 EGLL_5:10 ");
    MAX_FIT.value = 2;
    // An age equal to the limit would still fit; here 0 and 1 stay while 3 and 10 go.
    EXPECT_EQ(p.request(), "EGLL_1:0 EGLL_4:1 ");
    RT_PARKTRAFFIC_ONLY.value = true;
    // With only parked traffic in use the age limit no longer applies, although MAX_FIT is still
    // 2.
    EXPECT_EQ(p.request(), "EGLL_1:0 EGLL_4:1 EGLL_3:3 EGLL_5:10 ");
    RT_PARKTRAFFIC_ONLY.value = false;
    MAX_FIT.value = 47;

    std::vector<RtRequest> r = p.s.server.requests("parked");
    ASSERT_EQ(r.size(), 3u);
    // The box reaches 0.05 degrees of latitude to each side, 51.47 giving 51.52 and 51.42, and
    // about 0.08 degrees of longitude, which is roughly the same distance at this latitude. The
    // values are sent with two decimals.
    EXPECT_EQ(r[0].body, fmt::format("GUID={}&top=51.52&bottom=51.42&left=-0.53&right=-0.37&querytype=parkedtraffic&toffset=0",
                                     g_trafficReader.GUID));
}

TEST(RtParkedTraffic, ServiceStatusesReachTheStaticParking)
{
    ParkedSession p;
    // There are three outcomes. 406 only logs the server's message and is no failure, 401 and 500
    // make the request answer false, and 403 and 400 reach the caller as a std::runtime_error
    // whose text is compared.
    struct Case {
        int status;
        std::string result;  // request() or the runtime error's text
        const char* logged;
    } cases[] = {
        {406, "", "===> parkedtraffic msg: later"},
        {401, "false", "===> RT Parkedtraffic: re-authentication to RT API is needed QLBY_P3D"},
        {500, "false", "===> RT Parkedtraffic error status: 500"},
        {403, "No data for this license type", ""},
        {400, "RT API parameter fault", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        RtFault f;
        f.status = c.status;
        f.message = "later";
        // All rows share one session, so each also shows that the reader still answers after the
        // status before it.
        p.s.server.setFault("/v4/traffic:parked", f);
        std::string result;
        try {
            result = p.request();
        } catch (const std::runtime_error& e) {
            result = e.what();
        }
        EXPECT_EQ(result, c.result);
        if (*c.logged) {
            EXPECT_NE(p.s.log().find(c.logged), std::string::npos) << p.s.log();
        }
    }
}

TEST(RtParkedTraffic, ALateAnswerAfterTheTimeOutIsDiscarded)
{
    ParkedSession p;
    MAX_FIT.value = 47;
    g_rtParkedTimeoutMs = 300;
    RtFault slow;
    slow.delayMs = 1000;
    // Only the first request is slow: it takes 1000 ms against a time-out of 300, and the one at
    // the end is served normally.
    slow.times = 1;
    p.s.server.setFault("/v4/traffic:parked", slow);
    {
        std::lock_guard lock(g_trafficReader.ptMutex);
        // Emptied first, so a record found after the time-out could only come from the late
        // answer.
        g_trafficReader.ptRecords.clear();
    }
    EXPECT_FALSE(gf_requestParkedTraffic());
    EXPECT_NE(p.s.log().find("ParkedTraffic receiving timed out after 300 ms"), std::string::npos);
    ASSERT_TRUE(p.s.server.waitForRequests("parked", 1, std::chrono::seconds(3)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the reader has the late answer now
    // The late answer must not set a status either, or a following request could take it for its
    // own.
    EXPECT_EQ(g_trafficReader.ptStatus, -1);
    {
        std::lock_guard lock(g_trafficReader.ptMutex);
        EXPECT_TRUE(g_trafficReader.ptRecords.empty());
    }
    g_rtParkedTimeoutMs = 10000;
    // The next request has to get its own complete answer, which shows that the abandoned one left
    // nothing behind that blocks or confuses it.
    EXPECT_EQ(p.request(), "EGLL_1:0 EGLL_4:1 EGLL_3:3 EGLL_5:10 ");
}

TEST(RtParkedTraffic, NoAnswerWithoutARunningReader)
{
    qlbytest::WorkFolder work;
    lf_setParkAirport(true);
    qlbytest::ManualClock clock;
    const SteadyTime start = clock.steadyNow();
    EXPECT_FALSE(gf_requestParkedTraffic());
    // No reader thread was started, so nobody serves the request. Measured on the test clock, the
    // wait is the 10000 ms time-out plus at least 100 and less than 300 ms.
    EXPECT_GE(clock.steadyNow() - start, std::chrono::milliseconds(10100));
    EXPECT_LT(clock.steadyNow() - start, std::chrono::milliseconds(10300));
    // Here the time-out is written in seconds, while the 300 ms of the test above appear in
    // milliseconds.
    EXPECT_NE(work.log().find("ParkedTraffic receiving timed out after 10 seconds"), std::string::npos);
    lf_setParkAirport(false);
}
