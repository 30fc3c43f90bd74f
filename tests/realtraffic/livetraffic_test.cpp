// Live traffic records: one aircraft array of a traffic answer -> one traffic record, or none.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/manualclock.h"
#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/settings.h"
#include "realtraffic/livetraffic.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/rtjson.h"
#include "realtraffic/trafficreader.h"
#include "records/acmessages.h"
#include "scenery/parkairport.h"
#include "tools/lib/rtserver/rtscenario.h"

using nlohmann::json;

namespace {

// Feeds hand-made aircraft arrays to the traffic reader and checks the record that comes out, or
// that none does. A Reader puts the global reader state, the settings and the message list back to
// known values and sets the clock to a fixed start. lf_report builds a plausible array, a test
// changes single elements of it, and lf_parse hands it to processLine. Because the state is
// global, the Reader has to exist first, and changes to the QNH, the offset or the park airport
// come after it. The last test reads the status of whole answers.
constexpr double kLat = 51.3, kLon = 6.8;

// Sets the park airport to the test position with the given elevation, or clears it when there is
// none. The traffic reader holds an elevation of its own, so both are changed together; otherwise
// the ground check could work with a field that is no longer set.
void lf_setParkAirport(std::optional<double> elevation)
{
    std::lock_guard lock(g_parkAirportMutex);
    g_parkAirport = Airport{};
    g_parkAirportIcao.clear();
    if (elevation) {
        g_parkAirport.code = g_parkAirportIcao = "EDDL";
        g_parkAirport.lat = kLat;
        g_parkAirport.lon = kLon;
        g_parkAirport.alt = *elevation;
    }
    g_trafficReader.parkElevation = elevation;
}

// The time of lf_report's reports: the clock of the tests stands there.
constexpr std::int64_t kReportTime = 1'724'517'659;

// The surroundings of one test: a working folder with its log, a clock and a reader in a known
// state. Everything the constructor sets is global and would otherwise carry over from the test
// before. The destructor removes the park airport again, so that tests elsewhere do not inherit
// it.
struct Reader {
    qlbytest::WorkFolder work;
    qlbytest::ManualClock clock{qlbytest::ManualClock::Mode::autoAdvance, kReportTime};
    Reader()
    {
        TrafficReader& tr = g_trafficReader;
        tr.ownPosition.set(Lalo{kLat, kLon});
        tr.qnh = 1013;
        tr.collectIds = false;
        tr.blockedOnce = true;
        // Unusable times are logged once a minute, and each Reader starts its clock at the same
        // moment. Without this reset, a line logged in an earlier test would suppress the first
        // one here.
        tr.badTimeLoggedAt = {};
        tr.toffset = 0;
        tr.records.clear();
        g_rangeNm = 40.0;
        BLOCK_CALLSIGN.value = std::string();
        // The reader remembers which callsign it announced as blocked; a name left from an earlier
        // test would make a new block look announced already.
        g_announcedBlockedCallsign = std::string();
        lf_setParkAirport(std::nullopt);
        std::lock_guard lock(g_acMessageMutex);
        g_acMessages.clear();
    }
    ~Reader() { lf_setParkAirport(std::nullopt); }
};

// A plausible ADS-B report of an airliner near the user at 12000 ft and 300 kt.
json lf_report()
{
    RtFlight f;
    f.hexid = "3c6444";
    f.callsign = "DLH4AB";
    f.registration = "D-AIBA";
    f.type = "A320";
    f.origin = "FRA";
    f.destination = "DUS";
    RtFlightPoint p;
    // 0.05 degrees of latitude are 3 nautical miles, well inside the range of 40 set by Reader.
    // The row "beyond the range" uses a whole degree, which is 60.
    p.lat = kLat + 0.05;
    p.lon = kLon;
    p.alt = 12000;
    p.gs = 300;
    p.track = 120;
    p.vs = -800;
    json a = gf_rtAircraftArray(f, p, 0, 1'724'517'659.5);
    // These two are written by element number once the array is built; tests change other elements
    // in the same way.
    a[20] = 330;   // TAS
    a[23] = 0.88;  // roll
    return a;
}

// Runs one array through processLine as if it had just been received. The list is emptied first,
// so a record found afterwards can only come from this call, and no record means that the report
// was dropped. More than one record fails the test, though the first is still returned.
std::optional<TrafficRecord> lf_parse(const json& a)
{
    TrafficReader& tr = g_trafficReader;
    *tr.item = a;
    tr.records.clear();
    tr.processLine();
    if (tr.records.empty())
        return std::nullopt;
    EXPECT_EQ(tr.records.size(), 1u);
    return tr.records.front();
}

}  // namespace

TEST(RtLiveRecords, ReadsAndFiltersEachElementAsTheServiceMeansIt)
{
    using Check = std::function<void(const std::optional<TrafficRecord>&)>;
    auto lt_dropped = [](const std::optional<TrafficRecord>& r) { EXPECT_FALSE(r.has_value()); };
    struct Case {
        const char* name;
        std::function<void(json&)> change;  // may also set the QNH and the park airport
        Check check;
    };
    // Some rows sit right at a limit. Hexids are hexadecimal texts: 2710 is 10000 and belongs to
    // static aircraft, while 2711 (10001) is kept. Each hPa above 1013 adds 30 ft, so QNH 1023
    // gives 10 * 30 = 300 ft. A registration of 13 characters drops the report, but "D-AIBA" with
    // seven line feeds, also 13, is kept, since the length counts after cleaning. A report may
    // lack either registration or callsign, but not both.
    const Case cases[] = {
        {"a plain airborne report", [](json&) {},
         [](const auto& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ(r->hexid, 0x3c6444u);
             EXPECT_EQ(r->ac.callsign, "DLH4AB");
             EXPECT_EQ(r->ac.registration, "D-AIBA");
             EXPECT_EQ(r->ac.type, "A320");
             EXPECT_EQ(r->ac.origin, "FRA");
             // The airline is left open here, even though the callsign starts with letters that
             // could name one.
             EXPECT_TRUE(r->ac.airline.empty());
             EXPECT_DOUBLE_EQ(r->time, 1'724'517'659.5);
             // At QNH 1013 the reported altitude is taken over without a correction.
             EXPECT_DOUBLE_EQ(r->pos.alt, 12000);
             EXPECT_TRUE(r->pos.airborne);
             EXPECT_DOUBLE_EQ(r->pos.tas, 330);
             EXPECT_DOUBLE_EQ(r->pos.vs, -800);
             // The bank is in radians and has the opposite sign of the reported roll: 0.88 degrees
             // become about -0.01536.
             EXPECT_NEAR(*r->pos.bank, -0.88 * M_PI / 180, 1e-12);
             EXPECT_TRUE(r->pos.trueHeadingKnown);  // the provider-prefixed adsb_icao source gives it
         }},
        {"hexid 10000 is a static aircraft's", [](json& a) { a[0] = "2710"; }, lt_dropped},
        {"hexid without hex digits", [](json& a) { a[0] = "zz"; }, lt_dropped},
        {"hexid 10001", [](json& a) { a[0] = "2711"; }, [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->hexid, 10001u); }},
        {"hexid beyond 32 bits", [](json& a) { a[0] = "1ffffffff"; }, lt_dropped},
        {"QNH 1023 lifts 3000 ft by 300 ft", [](json& a) { a[4] = 3000; g_trafficReader.qnh = 1023; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_DOUBLE_EQ(r->pos.alt, 3300); }},
        {"altitude from element 18 when 4 is no number", [](json& a) { a[4] = "ground"; a[18] = 4000; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_DOUBLE_EQ(r->pos.alt, 4000); }},
        {"800 ft at 30 kt is on the ground, far from a park airport", [](json& a) { a[4] = 800; a[5] = 30; }, lt_dropped},
        {"140 ft at 100 kt over a field of 100 ft is on the ground",
         [](json& a) { a[4] = 140; a[5] = 100; a[23] = 15; lf_setParkAirport(100.0); },
         [](const auto& r) {
             ASSERT_TRUE(r);
             // 140 ft over a field of 100 ft leaves 40 ft of height, which at 100 kt counts as
             // standing on the ground: the altitude becomes 0 and the reported roll of 15 is
             // ignored. The next row differs only in its 130 kt and keeps its 140 ft.
             EXPECT_DOUBLE_EQ(r->pos.alt, 0);
             EXPECT_FALSE(r->pos.airborne);
             EXPECT_FALSE(r->pos.bank.has_value());
         }},
        {"140 ft at 130 kt over a field of 100 ft flies", [](json& a) { a[4] = 140; a[5] = 130; lf_setParkAirport(100.0); },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_DOUBLE_EQ(r->pos.alt, 140); }},
        {"no TAS at 12000 ft", [](json& a) { a[20] = nullptr; }, [](const auto& r) { ASSERT_TRUE(r); EXPECT_DOUBLE_EQ(r->pos.tas, 350); }},
        {"TAS -1 at exactly 2000 ft", [](json& a) { a[20] = -1; a[4] = 2000; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_DOUBLE_EQ(r->pos.tas, 180); }},
        {"roll 15 degrees", [](json& a) { a[23] = 15; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_NEAR(*r->pos.bank, -0.2618, 1e-4); }},
        {"roll -1 is unknown", [](json& a) { a[23] = -1; }, [](const auto& r) { ASSERT_TRUE(r); EXPECT_FALSE(r->pos.bank); }},
        {"true heading 0 of an adsb_icao source", [](json& a) { a[17] = "adsb_icao"; a[25] = 0; a[3] = 0; },
         [](const auto& r) {
             ASSERT_TRUE(r);
             EXPECT_TRUE(r->pos.trueHeadingKnown);
             // North is given as a full turn and not as 0. The true heading is in radians and the
             // track in degrees, so the same direction reads 2 pi here and 360 below.
             EXPECT_DOUBLE_EQ(*r->pos.trueHeading, 2 * M_PI);
             EXPECT_DOUBLE_EQ(r->pos.track, 360.0);  // a track of 0 takes the true heading
         }},
        {"true heading of a provider-prefixed adsb_icao source", [](json& a) { a[17] = "X_adsb_icao"; a[25] = 90.0; },
         [](const auto& r) {
             ASSERT_TRUE(r);
             EXPECT_TRUE(r->pos.trueHeadingKnown);
             EXPECT_DOUBLE_EQ(*r->pos.trueHeading, M_PI / 2);
         }},
        {"no true heading from an mlat source", [](json& a) { a[17] = "X_mlat"; a[25] = 90.0; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_FALSE(r->pos.trueHeadingKnown); }},
        {"true heading 400 drops the report", [](json& a) { a[17] = "adsb_icao"; a[25] = 400; }, lt_dropped},
        {"registration of 13 characters", [](json& a) { a[9] = "ABCDEFGHIJKLM"; }, lt_dropped},
        {"registration null", [](json& a) { a[9] = "null"; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_TRUE(r->ac.registration.empty()); }},
        {"callsign with @", [](json& a) { a[13] = "DLH@1"; }, [](const auto& r) { ASSERT_TRUE(r); EXPECT_TRUE(r->ac.callsign.empty()); }},
        {"callsign AIRPORT1", [](json& a) { a[13] = "AIRPORT1"; }, lt_dropped},
        {"neither registration nor callsign", [](json& a) { a[13] = "null"; a[9] = "null"; }, lt_dropped},
        {"emitter category C1", [](json& a) { a[28] = "C1"; }, lt_dropped},
        {"a glider of category A3", [](json& a) { a[28] = "A3"; a[8] = "GLID"; }, lt_dropped},
        {"a glider without category", [](json& a) { a[28] = ""; a[8] = "GLID"; }, [](const auto& r) { EXPECT_TRUE(r); }},
        {"type ZZZZ", [](json& a) { a[8] = "ZZZZ"; }, lt_dropped},
        {"origin null", [](json& a) { a[11] = "null"; }, [](const auto& r) { ASSERT_TRUE(r); EXPECT_TRUE(r->ac.origin.empty()); }},
        {"texts lose their control characters",
         [](json& a) {
             // The control characters stand in the middle of the texts, so trimming the ends would
             // not be enough; line breaks, tabs and DEL all have to go.
             a[13] = "CFG\n2PL";
             a[9] = "D-AI\tBA\x7F";
             a[8] = "A3\r20";
             a[11] = "\x1B[2JFRA";
             a[12] = "DU\xC2\x85S";  // U+0085, a C1 line break
         },
         [](const auto& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ(r->ac.callsign, "CFG2PL");
             EXPECT_EQ(r->ac.registration, "D-AIBA");
             EXPECT_EQ(r->ac.type, "A320");
             // Only the escape byte is a control character; the printable rest of the sequence
             // stays.
             EXPECT_EQ(r->ac.origin, "[2JFRA");
             // U+0085 takes two bytes in UTF-8, C2 85, and both must go; removing one of them
             // would leave invalid text.
             EXPECT_EQ(r->ac.destination, "DUS");
         }},
        {"long texts are cut at a character boundary",
         [](json& a) {
             a[11] = std::string(31, 'O') + "\xC3\xA9";  // the é would end at byte 33
             a[12] = std::string(100, 'D');
             a[9] = "null";
             a[13] = std::string(40, 'C');
         },
         [](const auto& r) {
             ASSERT_TRUE(r);
             // 31 letters and the two bytes of the é make 33. A cut at 32 would keep half of that
             // character, so it goes as a whole and 31 bytes remain.
             EXPECT_EQ(r->ac.origin, std::string(31, 'O'));
             EXPECT_EQ(r->ac.destination, std::string(32, 'D'));
             // An overlong callsign is shortened and the report kept, unlike an overlong
             // registration, which drops the report.
             EXPECT_EQ(r->ac.callsign, std::string(32, 'C'));
         }},
        {"a registration that is short once cleaned", [](json& a) { a[9] = "D-AIBA\n\n\n\n\n\n\n"; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->ac.registration, "D-AIBA"); }},
        {"latitude beyond 90", [](json& a) { a[1] = 91.0; }, lt_dropped},
        {"position 0,0", [](json& a) { a[1] = 0.0; a[2] = 0.00005; }, lt_dropped},
        {"beyond the range", [](json& a) { a[1] = kLat + 1.0; }, lt_dropped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for every row and before c.change, because some rows change globals: a QNH of
        // 1023 or a field at 100 ft must not reach the next row, and a Reader made later would
        // undo the change.
        Reader reader;
        json a = lf_report();
        c.change(a);
        c.check(lf_parse(a));
        // Filters drop silently; only errors of a wrong kind of value are logged.
        EXPECT_EQ(reader.work.log().find("processLine"), std::string::npos);
    }
}

TEST(RtLiveRecords, TimeOfDroppedReportsAndValuesOfAWrongKind)
{
    Reader reader;
    json a = lf_report();
    a[0] = "2710";
    a[10] = 1'724'517'123.25;
    EXPECT_FALSE(lf_parse(a));
    // The aircraft is dropped for its static hexid, yet the time of its report is taken over, so
    // the data time also moves on with reports that yield no record.
    EXPECT_DOUBLE_EQ(g_trafficReader.lastDataTime.load(), 1'724'517'123.25);

    // An object has a size as an array does, here 48, but nlohmann throws type_error when it is
    // indexed by a number. processLine has to turn that into a log line and not let it end the
    // reader.
    json object = json::object();
    for (int i = 0; i < 48; ++i)
        object[std::to_string(i)] = i;
    EXPECT_FALSE(lf_parse(object));
    EXPECT_NE(reader.work.log().find("processLine: "), std::string::npos);
}

TEST(RtLiveRecords, ReportsWithoutAUsableTimeAreDroppedWithOneLineAMinute)
{
    struct Case {
        const char* name;
        json time;
        // How far in the past the traffic is asked for. An offset of 600 minutes moves the
        // expected time back by 36000 s, so a report ten hours old is on time; 40320 minutes are
        // 28 days, which puts a current report four weeks off.
        int toffsetMinutes;
        bool kept;
        // nullptr means that no line of processLine may appear at all.
        const char* logged;
    } cases[] = {
        {"now", kReportTime + 0.5, 0, true, nullptr},
        {"23 hours ago", kReportTime - 23 * 3600.0, 0, true, nullptr},
        {"far in the future", 1e20, 0, false, "reported at 100000000000000000000, more than a day from now"},
        {"far in the past", -1e20, 0, false, "more than a day from now"},
        {"two days ahead", kReportTime + 2 * 86400.0, 0, false, "more than a day from now"},
        {"ten hours ago, asked for ten hours ago", kReportTime - 36000.0, 600, true, nullptr},
        {"now, asked for four weeks ago", kReportTime + 0.5, 40320, false, "more than a day from now"},
        {"no time stamp", nullptr, 0, false, "without a usable time stamp"},
        {"a text", "1724517659", 0, false, "without a usable time stamp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader;
        g_trafficReader.toffset = c.toffsetMinutes;
        // A marker that no row uses as its time: if it is still there afterwards, the report's
        // time was not taken over.
        g_trafficReader.lastDataTime = 1.0;
        json a = lf_report();
        a[10] = c.time;
        EXPECT_EQ(lf_parse(a).has_value(), c.kept);
        // A dropped report leaves the data time alone: no clock or tick is built from it.
        if (!c.kept) {
            EXPECT_DOUBLE_EQ(g_trafficReader.lastDataTime.load(), 1.0);
        }
        const std::string log = reader.work.log();
        if (c.logged) {
            // The line names the aircraft by its hexid and comes exactly once for each dropped
            // report, whichever cause applies.
            EXPECT_EQ(qlbytest::countOf(log, "processLine: aircraft 3c6444 "), 1) << log;
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("processLine"), std::string::npos) << log;
        }
    }

    // The same cause is logged once a minute; the other cause has a line of its own.
    Reader reader;
    json far = lf_report();
    far[10] = 1e20;
    json none = lf_report();
    none[10] = nullptr;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(lf_parse(far));
        EXPECT_FALSE(lf_parse(none));
        // The rounds run at 0, 20 and 40 seconds, all within one minute. After the third step the
        // clock stands at 60, so the next report of the same cause, below the loop, is logged
        // again.
        reader.clock.advance(std::chrono::seconds(20));
    }
    EXPECT_EQ(qlbytest::countOf(reader.work.log(), "more than a day from now"), 1);
    EXPECT_EQ(qlbytest::countOf(reader.work.log(), "without a usable time stamp"), 1);
    EXPECT_FALSE(lf_parse(far));
    EXPECT_EQ(qlbytest::countOf(reader.work.log(), "more than a day from now"), 2);
    EXPECT_TRUE(lf_parse(lf_report())) << "the reader goes on";
}

TEST(RtLiveRecords, CollectsIdentitiesWhileAsked)
{
    Reader reader;
    g_trafficReader.collectIds = true;
    {
        // Reader does not empty these two sets, so they are cleared here, under the mutex that
        // guards them.
        std::lock_guard lock(g_trafficReader.seenMutex);
        g_trafficReader.seenCallsigns.clear();
        g_trafficReader.seenHexids.clear();
    }
    json a = lf_report();
    EXPECT_TRUE(lf_parse(a));
    a[0] = "3c6445";
    // Without a callsign only the hexid can be collected, which is why two hexids but one callsign
    // are expected below.
    a[13] = "null";
    EXPECT_TRUE(lf_parse(a));
    // From here on a report still gives a record but leaves no trace in the sets.
    g_trafficReader.collectIds = false;
    a[0] = "3c6446";
    a[13] = "OTHER";
    EXPECT_TRUE(lf_parse(a));
    {
        std::lock_guard lock(g_trafficReader.seenMutex);
        EXPECT_EQ(g_trafficReader.seenCallsigns, (std::unordered_set<std::string>{"DLH4AB"}));
        EXPECT_EQ(g_trafficReader.seenHexids, (std::unordered_set<uint32_t>{0x3c6444, 0x3c6445}));
    }
    // A restart forgets them.
    gf_resetRtReaders();
    std::lock_guard lock(g_trafficReader.seenMutex);
    EXPECT_TRUE(g_trafficReader.seenCallsigns.empty());
    EXPECT_TRUE(g_trafficReader.seenHexids.empty());
}

TEST(RtLiveRecords, BlockedCallsignIsAnnouncedOnceAndReleasedWhenTheSettingChanges)
{
    Reader reader;
    json a = lf_report();
    BLOCK_CALLSIGN.value = std::string("DLH4AB");
    EXPECT_FALSE(lf_parse(a));
    // The same report is dropped again but must not add a second message; the list is checked for
    // exactly one entry below.
    EXPECT_FALSE(lf_parse(a));
    {
        std::lock_guard lock(g_acMessageMutex);
        ASSERT_EQ(g_acMessages.size(), 1u);
        EXPECT_EQ(g_acMessages[0].code, 5);
        EXPECT_EQ(g_acMessages[0].hexid, 0x3c6444u);
    }
    // The new setting names another aircraft, so the old one has to be let through and its release
    // logged, before the new one is even seen.
    BLOCK_CALLSIGN.value = std::string("BAW1");
    EXPECT_TRUE(lf_parse(a));  // DLH4AB flies again
    a[13] = "BAW1";
    EXPECT_FALSE(lf_parse(a));
    EXPECT_FALSE(lf_parse(a));

    const std::string log = reader.work.log();
    const size_t blocked = log.find("Reader: Live aircraft DLH4AB blocked");
    const size_t released = log.find("Reader: Live aircraft DLH4AB no longer blocked");
    const size_t next = log.find("Reader: Live aircraft BAW1 blocked");
    ASSERT_NE(blocked, std::string::npos) << log;
    ASSERT_NE(released, std::string::npos) << log;
    ASSERT_NE(next, std::string::npos) << log;
    EXPECT_LT(blocked, released);
    EXPECT_LT(released, next);
    // The search starts behind the last announcement, so a repeated line for the second BAW1
    // report would be found.
    EXPECT_EQ(log.find("blocked", next + std::string_view("Reader: Live aircraft BAW1 blocked").size()), std::string::npos) << "announced once\n" << log;
    std::lock_guard lock(g_acMessageMutex);
    // One message for each blocked aircraft; the release of DLH4AB only appears in the log.
    EXPECT_EQ(g_acMessages.size(), 2u);
}

TEST(RtAnswers, StatusIsAWholeIntOr100)
{
    // 100 stands for an answer without a usable status. 200.0 is accepted because it is whole,
    // while 200.5 is not. Large values need a range check before they are converted: 4294967496
    // cut to 32 bits would read as 200 and pass for success.
    const struct {
        const char* answer;
        int status;
    } cases[] = {
        {R"({"status":406})", 406},
        {R"({"status":200.0})", 200},
        {R"({})", 100},
        {R"([200])", 100},
        {R"({"status":1e10})", 100},
        {R"({"status":-1e10})", 100},
        {R"({"status":200.5})", 100},
        {R"({"status":4294967496})", 100},           // 2^32 + 200
        {R"({"status":18446744073709551615})", 100},  // the largest unsigned 64-bit number
        {R"({"status":18446744073709551616})", 100},  // 2^64: read as a double
    };
    for (const auto& c : cases)
        EXPECT_EQ(gf_rtStatusOf(json::parse(c.answer)), c.status) << c.answer;
    // A status that is a text does not become 100 but throws, so a caller has to be ready for
    // json::type_error.
    EXPECT_THROW(gf_rtStatusOf(json::parse(R"({"status":"200"})")), json::type_error);
}
