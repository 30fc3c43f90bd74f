// The RealTraffic stand-in server: scenario traffic, faults, transcript, downloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <fmt/core.h>
#include <httplib.h>

#include "common/testsupport.h"
#include "tools/lib/rtserver/rtserver.h"

using nlohmann::json;

namespace {

// Drives RtServer over loopback HTTP and checks its JSON answers and the transcript it keeps of
// the requests. A clock set by the test stands in for real time, so a flight's position follows
// from the clock minus the scenario's epoch and can be worked out by hand. Served holds the usual
// order of calls: set clock and scenario, start, connect, log in, then put the GUID of that login
// into later requests. Faults and scenario edits are applied while the server runs. The last two
// tests call the parser and the time function directly, without a server.
constexpr double kNow = 1'700'000'000.0;

// Every answer holds a report of the requested moment itself.
const char* kScenario = R"({
  "rrl": 50, "wrrl": 60, "epoch": 1699999900, "reports": {"interval": 0},
  "account": {"type": 2, "expiryDays": 3, "licenses": ["good key"]},
  "flights": [
    {"hexid": "3c6444", "callsign": "DLH4AB", "registration": "D-AIBA", "type": "A320",
     "origin": "FRA", "destination": "DUS", "category": "A3",
     "points": [{"t": 0, "lat": 51.0, "lon": 6.0, "alt": 10000, "gs": 300, "track": 90, "vs": -1000},
                {"t": 200, "lat": 51.0, "lon": 8.0, "alt": 6000, "gs": 260, "track": 90, "vs": -1000}]},
    {"hexid": "4ba976", "callsign": "THY1", "type": "B738", "source": "X_mlat",
     "points": [{"t": 150, "lat": 51.0, "lon": 7.0, "alt": 3000, "gs": 200, "track": 10}]},
    {"hexid": "aaaaaa", "callsign": "FAR1", "type": "B738",
     "points": [{"t": 0, "lat": 40.0, "lon": 7.0, "alt": 3000, "gs": 200, "track": 10},
                {"t": 500, "lat": 40.5, "lon": 7.0, "alt": 3000, "gs": 200, "track": 10}]}
  ],
  "parked": [{"hexid": "406f75", "lat": 51.47, "lon": -0.47, "stand": "EGLL_568", "type": "B789",
              "registration": "G-ZBKI", "callsign": "BAW1", "ago": 1800},
             {"hexid": "406d4e", "lat": 51.50442, "lon": 0.04697, "stand": "EGLC_6", "type": "E190", "ago": 600},
             {"hexid": "400aaa", "lat": 53.36, "lon": -2.27, "stand": "EGCC_1", "type": "A320", "ago": 600}],
  "stations": [{"icao": "EDDL", "lat": 51.28, "lon": 6.77, "qnh": 1009},
               {"icao": "EDDK", "lat": 50.87, "lon": 7.14, "qnh": "29.92"}]
})";

// Members are destroyed in reverse order, so the client closes its connection while the server
// object still exists.
struct Served {
    RtServer server;
    std::unique_ptr<httplib::Client> client;
    std::string guid;

    Served()
    {
        // A fixed clock makes each moment exact: kNow minus the scenario's epoch 1699999900 is 100
        // s.
        server.setClock([] { return kNow; });
        server.setScenario(gf_parseRtScenario(kScenario));
        int port = server.start();
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        // A request that gets no answer ends after 5 s with an empty Result instead of holding up
        // the test run.
        client->set_read_timeout(5, 0);
        // The key travels percent-encoded; decoded it is "good key", the one licence the scenario
        // accepts.
        json a = post("/v4/auth", "license=good%20key&software=QLBY_P3D_11.2.0");
        // value() throws on a json that is no object, so a login without any answer ends the test
        // here. An object without the member leaves guid empty, which the first test asserts
        // against.
        guid = a.value("GUID", "");
    }
    // Hands out the plain Result, so that tests of cut or dropped answers can tell a failed
    // transfer from a bad body. post() builds on it.
    httplib::Result raw(const std::string& path, const std::string& body)
    {
        return client->Post(path.c_str(), body, "application/x-www-form-urlencoded");
    }
    json post(const std::string& path, const std::string& body)
    {
        auto r = raw(path, body);
        if (!r)
            return json();
        // With exceptions off, invalid JSON comes back as a discarded value rather than a throw.
        // The HTTP status is not looked at: the tests read the "status" member of the body.
        return json::parse(r->body, nullptr, false);
    }
    // Spans latitude 50 to 52 and longitude 5 to 9. The two flights at latitude 51 lie inside it,
    // FAR1 at latitude 40 far outside.
    std::string box() const { return "top=52.00&bottom=50.00&left=5.00&right=9.00"; }
};

}  // namespace

TEST(RtServer, TrafficIsInterpolatedAtTheRequestedMomentInsideTheBox)
{
    Served s;
    ASSERT_FALSE(s.guid.empty());
    // now - epoch = 100 s: half way along the first flight; the second starts at 150 s.
    json live = s.post("/v4/traffic", "GUID=" + s.guid + "&" + s.box() + "&querytype=locationtraffic&toffset=0");
    ASSERT_EQ(live.value("status", 0), 200);
    EXPECT_EQ(live.value("rrl", 0), 50);
    // One aircraft is left: THY1 has its first point at 150 s, and FAR1 is at latitude 40.1 by
    // now, outside the box.
    ASSERT_EQ(live["data"].size(), 1u);
    const json& a = live["data"]["3c6444"];
    ASSERT_EQ(a.size(), 48u);
    EXPECT_EQ(a[0], "3c6444");
    // 100 s of 200 s is the fraction 0.5: longitude 6 + 0.5 x 2 = 7, altitude 10000 - 0.5 x 4000 =
    // 8000, speed 300 - 0.5 x 40 = 280.
    EXPECT_DOUBLE_EQ(a[2].get<double>(), 7.0);
    EXPECT_EQ(a[4].get<int>(), 8000);
    EXPECT_DOUBLE_EQ(a[5].get<double>(), 280.0);
    // The report interval is 0, so the stamp is the requested moment itself and the position needs
    // no allowance for age.
    EXPECT_DOUBLE_EQ(a[10].get<double>(), kNow);
    EXPECT_EQ(a[13], "DLH4AB");
    // The first flight names no source in the scenario, so this is the default one.
    EXPECT_EQ(a[17], "X_adsb_icao");
    EXPECT_EQ(a[28], "A3");

    // toffset is in minutes: -1 looks 60 s ahead, where the second flight has started.
    json ahead = s.post("/v4/traffic", "GUID=" + s.guid + "&" + s.box() + "&querytype=locationtraffic&toffset=-1");
    // The moment is now 160 s. DLH4AB flies until 200 s, and THY1 still counts 10 s after its
    // single point.
    ASSERT_EQ(ahead["data"].size(), 2u);
    const json& mlat = ahead["data"]["4ba976"];
    // This flight's source is X_mlat. Element 20 is filled for an airborne aircraft of the default
    // source, as the schedule test checks, but stays null here.
    EXPECT_TRUE(mlat[20].is_null());
    // Here the answer holds the four-letter text "null", not a JSON null, so a reader has to
    // compare a string.
    EXPECT_EQ(mlat[11], "null");
}

TEST(RtServer, HistoryBuffersAreSixSecondsApartAndParkedTrafficComesFromTheList)
{
    Served s;
    json h = s.post("/v4/traffic",
                    "GUID=" + s.guid + "&" + s.box() + "&querytype=locationtraffic&toffset=0&buffercount=5&buffertime=6");
    ASSERT_EQ(h.value("status", 0), 200);
    // buffer_0 is the newest and buffer_4 the oldest, 24 s back. That is scenario time 100 down to
    // 76 s, well within the first flight.
    for (int k = 0; k < 5; ++k) {
        const json& b = h["data"][fmt::format("buffer_{}", k)];
        ASSERT_TRUE(b.contains("3c6444")) << k;
        EXPECT_DOUBLE_EQ(b["3c6444"][10].get<double>(), kNow - 6 * k);
    }
    // As the service does, the answer also holds aircraft parked around the box (London City,
    // 16 nm east of it), not those far away (Manchester).
    json p = s.post("/v4/traffic", "GUID=" + s.guid +
                                       "&top=51.52&bottom=51.42&left=-0.55&right=-0.39&querytype=parkedtraffic&toffset=0");
    ASSERT_EQ(p["data"].size(), 2u);
    EXPECT_TRUE(p["data"].contains("406d4e"));
    const json& e = p["data"]["406f75"];
    // A parked entry is a short list of 7 elements, not the 48 of a flying aircraft, so the same
    // index means something else in the two.
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[2], "EGLL_568");
    // "ago" counts back from the clock: 1800 s before kNow.
    EXPECT_DOUBLE_EQ(e[5].get<double>(), kNow - 1800);
    EXPECT_EQ(e[6], "BAW1");
}

TEST(RtServer, EachAircraftReportsOnItsOwnScheduleAsTheServiceDoes)
{
    // The default reports: an airliner in the air, one taxiing and one standing on the ground.
    double now = 1'700'000'000.0;
    RtServer server;
    // The server reads the test's own variable through this reference, so now is declared before
    // the server and outlives it. The test changes it between requests only, as lt_post waits for
    // the answer.
    server.setClock([&now] { return now; });
    server.setScenario(gf_parseRtScenario(R"({"epoch": 1700000000, "flights": [
      {"hexid": "3c6444", "callsign": "DLH4AB", "type": "A320",
       "points": [{"t": 0, "lat": 51.0, "lon": 6.0, "alt": 10000, "gs": 300, "track": 90},
                  {"t": 400, "lat": 51.0, "lon": 9.0, "alt": 10000, "gs": 300, "track": 90}]},
      {"hexid": "4ba976", "callsign": "THY1", "type": "B738",
       "points": [{"t": 0, "lat": 51.2, "lon": 6.7, "alt": 0, "gs": 15, "track": 120, "ground": true},
                  {"t": 400, "lat": 51.18, "lon": 6.76, "alt": 0, "gs": 15, "track": 120, "ground": true}]},
      {"hexid": "4ba977", "callsign": "THY2", "type": "B738",
       "points": [{"t": 0, "lat": 51.28, "lon": 6.75, "alt": 0, "gs": 0, "track": 234, "ground": true}]}]})"));
    httplib::Client client("127.0.0.1", server.start());
    auto lt_post = [&](const std::string& body) {
        auto r = client.Post("/v4/traffic", body, "application/x-www-form-urlencoded");
        return r ? json::parse(r->body, nullptr, false) : json();
    };
    const std::string box = "GUID=x&top=52&bottom=50&left=5&right=10&querytype=locationtraffic&toffset=0";
    // With the check off, the fixed GUID=x in the box text is accepted and no login is needed.
    server.editScenario([](RtScenario& sc) { sc.account.checkGuid = false; });
    EXPECT_TRUE(lt_post(box)["data"].empty()) << "no report is 2.5 s old yet";

    // Collects, per aircraft, how old its report was at each poll. The limits below are checked on
    // these ages, not on positions.
    std::map<std::string, std::vector<double>> ages;
    std::map<std::string, json> last;
    // From 10 s to 298 s in steps of 2 s makes 145 polls, so each aircraft is seen shortly after a
    // report as well as shortly before the next one.
    for (now = 1'700'000'010.0; now < 1'700'000'300.0; now += 2) {
        const json a = lt_post(box);
        for (const auto& [hex, e] : a["data"].items()) {
            const double stamp = e[10].get<double>();
            ages[hex].push_back(a["dataepoch"].get<double>() - stamp);
            // A report comes unchanged on every poll until the aircraft's next one.
            if (last.count(hex) && last[hex][10] == e[10]) {
                // An equal stamp must mean an equal report in all its elements: the position is
                // not interpolated afresh between two reports.
                EXPECT_EQ(last[hex], e) << hex;
            }
            last[hex] = e;
        }
    }
    // Has to come before the minima and maxima: those dereference the iterators, which an empty
    // list would not allow.
    ASSERT_EQ(ages.size(), 3u);
    const auto [airMin, airMax] = std::minmax_element(ages["3c6444"].begin(), ages["3c6444"].end());
    // An airborne report is 2.5 s old when it first appears and is replaced within another 1.9 s,
    // so ages run from 2.5 to 4.4 s. The 1e-6 covers rounding, as doubles near 1.7e9 lie about
    // 2.4e-7 apart.
    EXPECT_GE(*airMin, 2.5 - 1e-6);
    EXPECT_LE(*airMax, 2.5 + 1.9 + 1e-6);
    // Taxiing aircraft report less often: up to 5.7 s on top of the 2.5 s, or 8.2 s.
    EXPECT_LE(*std::max_element(ages["4ba976"].begin(), ages["4ba976"].end()), 2.5 + 5.7 + 1e-6);
    const double standingMax = *std::max_element(ages["4ba977"].begin(), ages["4ba977"].end());
    EXPECT_GT(standingMax, 10);  // a standing aircraft reports seldom
    EXPECT_LE(standingMax, 60);

    // A surface report: track 0, heading in element 25 alone, altitude 0.
    const json& ground = last["4ba977"];
    EXPECT_EQ(ground[3].get<double>(), 0);
    EXPECT_EQ(ground[4].get<double>(), 0);
    // 234 is the track given in the scenario. It has moved here, while element 3 reads 0.
    EXPECT_DOUBLE_EQ(ground[25].get<double>(), 234);
    EXPECT_EQ(ground[14], 1);
    for (int i : {18, 19, 20, 21, 22, 23, 24, 26})
        EXPECT_TRUE(ground[static_cast<size_t>(i)].is_null()) << i;
    // The airborne aircraft has the same default source, so the nulls above come from being on the
    // ground.
    EXPECT_FALSE(last["3c6444"][20].is_null());
    // Element by element like the surface reports of the service, where its answers are at hand.
    if (!qlbytest::realdataDir().empty()) {
        const json real = json::parse(qlbytest::readFile(qlbytest::realdataDir() / "realtraffic/traffic-live.json"));
        int compared = 0;
        for (const auto& [hex, e] : real["data"].items()) {
            // The recorded answer also holds airborne aircraft and other sources, whose elements
            // are filled differently.
            if (e[14] != 1 || e[17] != "X_adsb_icao")
                continue;
            ++compared;
            for (size_t i = 0; i < 48; ++i) {
                // Leaves 30 of the 48 elements to compare: 0 to 26, 28, 33 and 47.
                if (i == 27 || (i >= 29 && i != 33 && i != 47))
                    continue;  // receiver figures that differ from one report to the next
                // Types are compared, not values, since the recording shows other aircraft.
                // type_name() gives "number" for integers and floating point alike, so 0 and 0.0
                // agree.
                EXPECT_EQ(e[i].type_name(), std::string(ground[i].type_name())) << hex << " element " << i;
            }
            EXPECT_EQ(e[3].get<double>(), 0) << hex;
        }
        // Without a minimum, a recording with no matching aircraft would pass with nothing
        // compared.
        EXPECT_GE(compared, 2);
    }

    // History buffers repeat a report until the next one, as the service's do.
    const json h = lt_post(box + "&buffercount=5&buffertime=6");
    // A set keeps equal stamps once. The five buffers span 24 s and this aircraft reports seldom,
    // so some of them must share a report.
    std::set<double> stamps;
    int buffers = 0;
    for (const auto& [name, b] : h["data"].items()) {
        ++buffers;
        if (b.contains("4ba977"))
            stamps.insert(b["4ba977"][10].get<double>());
    }
    EXPECT_EQ(buffers, 5);
    EXPECT_LT(stamps.size(), 5u);
}

TEST(RtServer, LoginChecksKeyExpiryAndGuid)
{
    Served s;
    // An unknown key gives 404, while the right key on an expired account gives 402 further down.
    EXPECT_EQ(s.post("/v4/auth", "license=other&software=x").value("status", 0), 404);
    EXPECT_EQ(s.post("/v4/traffic", "GUID=nope&" + s.box() + "&querytype=locationtraffic&toffset=0").value("status", 0),
              401);
    // The GUID is valid here, so the 400 comes from "top=x", which is no number.
    EXPECT_EQ(s.post("/v4/traffic", "GUID=" + s.guid + "&top=x&bottom=1&left=1&right=2&querytype=locationtraffic")
                  .value("status", 0),
              400);
    json m = s.post("/v4/nearestmetar", "GUID=" + s.guid + "&toffset=0&lat=51.2000&lon=6.8000");
    ASSERT_EQ(m["data"].size(), 2u);
    // Stations come nearest first: EDDL lies 0.08 degrees of latitude away, EDDK 0.33.
    EXPECT_EQ(m["data"][0]["ICAO"], "EDDL");
    json w = s.post("/v4/weather", "GUID=" + s.guid + "&querytype=locwx&toffset=0&lat=51.2&lon=6.8&alt=0&airports=EDDK");
    // The QNH is passed on as the scenario wrote it, here a text and not a number, so a reader
    // must cope with both.
    EXPECT_EQ(w["data"]["QNH"], "29.92");
    json d = s.post("/v4/deauth", "GUID=" + s.guid);
    EXPECT_EQ(d.value("status", 0), 200);
    EXPECT_TRUE(s.server.sessions().empty());
    // The first logout removed the session, so the same GUID is now unknown.
    EXPECT_EQ(s.post("/v4/deauth", "GUID=" + s.guid).value("status", 0), 401);

    s.server.editScenario([](RtScenario& sc) { sc.account.expiryDays = -1; });
    EXPECT_EQ(s.post("/v4/auth", "license=good%20key&software=x").value("status", 0), 402);

    std::vector<RtRequest> auths = s.server.requests("auth");
    // Three logins were recorded: the one in Served, the wrong key and the expired account.
    // Refused ones count too.
    ASSERT_EQ(auths.size(), 3u);
    // field() gives the decoded value, while body keeps the bytes as they were sent.
    EXPECT_EQ(auths[0].field("license"), "good key");
    EXPECT_EQ(auths[0].body, "license=good%20key&software=QLBY_P3D_11.2.0");
}

TEST(RtServer, FaultsApplyToTheMostSpecificTargetAndRunOut)
{
    Served s;
    std::string live = "GUID=" + s.guid + "&" + s.box() + "&querytype=locationtraffic&toffset=0";
    RtFault f;
    f.status = 406;
    f.message = "slow down";
    f.times = 1;
    // The target is a path with a request kind behind the colon. It beats the wider "/v4/" below
    // for as long as it has uses left, here one.
    s.server.setFault("/v4/traffic:live", f);
    RtFault other;
    other.status = 500;
    s.server.setFault("/v4/", other);

    json first = s.post("/v4/traffic", live);
    EXPECT_EQ(first.value("status", 0), 406);
    EXPECT_EQ(first.value("message", ""), "slow down");
    EXPECT_EQ(s.post("/v4/traffic", live).value("status", 0), 500);  // ran out: the folder's fault is next
    s.server.clearFaults();
    EXPECT_EQ(s.post("/v4/traffic", live).value("status", 0), 200);

    RtFault cut;
    cut.body = RtBodyFault::truncated;
    s.server.setFault("/v4/traffic", cut);
    auto r = s.raw("/v4/traffic", live);
    // The HTTP transfer itself completes; only the JSON inside is cut short.
    ASSERT_TRUE(r);
    EXPECT_TRUE(json::parse(r->body, nullptr, false).is_discarded());

    RtFault noStatus;
    // A null in the patch removes the member, as in a JSON merge patch; the other members stay.
    noStatus.patch = json{{"status", nullptr}};
    s.server.setFault("/v4/traffic", noStatus);
    json patched = s.post("/v4/traffic", live);
    EXPECT_FALSE(patched.contains("status"));
    EXPECT_TRUE(patched.contains("data"));

    RtFault drop;
    drop.drop = true;
    drop.delayMs = 150;
    s.server.setFault("/v4/traffic", drop);
    auto t0 = std::chrono::steady_clock::now();
    auto dropped = s.raw("/v4/traffic", live);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
    // Either outcome will do: no result at all, or one with an empty body.
    EXPECT_FALSE(dropped && dropped->body.size() > 0);

    std::vector<RtRequest> t = s.server.transcript();
    ASSERT_GE(t.size(), 2u);
    // Entry 0 is the login made by Served, so the first live request is entry 1.
    EXPECT_EQ(t[1].kind, "live");
    EXPECT_EQ(t[1].field("top"), "52.00");
    EXPECT_EQ(t[1].status, 406);
}

TEST(RtServer, DownloadFolderServesFilesOnlyBelowIt)
{
    qlbytest::TempDir dir;
    qlbytest::writeFile(dir / "files/versions.json", R"({"dbase": {"major": 1}})");
    qlbytest::writeFile(dir / "files/P3D/archive/stock/EDDL.xml", "<airport/>");
    // Lies beside the served folder "files", one level above what the server may hand out.
    qlbytest::writeFile(dir / "secret.txt", "no");
    // Downloads need neither a scenario nor a login.
    RtServer server;
    server.setDownloadFolder("/downloads", dir / "files");
    httplib::Client c("127.0.0.1", server.start());

    auto v = c.Get("/downloads/versions.json", {{"User-Agent", "QLBY"}});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->status, 200);
    EXPECT_EQ(v->body, R"({"dbase": {"major": 1}})");
    EXPECT_EQ(c.Get("/downloads/P3D/archive/stock/EDDL.xml")->body, "<airport/>");
    EXPECT_EQ(c.Get("/downloads/missing.enc")->status, 404);
    // Three spellings of the way up: plain dots, encoded dots and encoded slashes. The last climbs
    // twice, from P3D to files and from there to the folder with secret.txt.
    for (const char* escape : {"/downloads/../secret.txt", "/downloads/%2e%2e/secret.txt", "/downloads/P3D/..%2f..%2fsecret.txt"}) {
        auto r = c.Get(escape);
        // The exact refusal is left open, but an answer must arrive and must not carry the file's
        // text.
        EXPECT_TRUE(r && r->status != 200 && r->body != "no") << escape;
    }

    RtFault f;
    f.status = 503;
    f.message = "maintenance";
    // A target ending in a slash covers what lies below it, so versions.json, one level up, is
    // still served.
    server.setFault("/downloads/P3D/", f);
    auto failed = c.Get("/downloads/P3D/archive/stock/EDDL.xml");
    EXPECT_EQ(failed->status, 503);
    EXPECT_EQ(c.Get("/downloads/versions.json")->status, 200);

    std::vector<RtRequest> t = server.requests("download");
    ASSERT_FALSE(t.empty());
    // The client sent "User-Agent"; the lookup works with the name in lower case.
    EXPECT_EQ(t[0].header("user-agent"), "QLBY");
    EXPECT_EQ(t.back().status, 200);
}

TEST(RtServer, ScenarioErrorsNameTheProblem)
{
    struct Case {
        const char* text;
        // Part of the message the parser must throw. The cases also fix limits: two points at t =
        // 5 are refused, so times must ascend strictly, and element 48 is one past the last.
        const char* says;
    } cases[] = {
        {R"([1,2])", "must be a JSON object"},
        {R"({"flights": [{"callsign": "X", "points": [{"t": 0}]}]})", "no hexid"},
        {R"({"flights": [{"hexid": "a1", "points": []}]})", "no points"},
        {R"({"flights": [{"hexid": "a1", "points": [{"t": 5}, {"t": 5}]}]})", "ascend"},
        {R"({"flights": [{"hexid": "a1", "elements": {"48": 1}, "points": [{"t": 0}]}]})", "0..47"},
        {R"({"rrl": "fast"})", "'rrl' must be a number"},
        {R"({"faults": {"/v4/auth": {"body": "chopped"}}})", "unknown body fault"},
        {R"({"reports": {"jitter": 1.5}})", "'jitter' must lie in 0..1"},
        {R"({"reports": {"standingInterval": 0}})", "intervals must be above 0"},
    };
    for (const Case& c : cases) {
        try {
            gf_parseRtScenario(c.text);
            // Reached only when the parser accepts the text, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(RtServer, ScenarioTimeFoldsIntoTheLoop)
{
    RtScenario once;
    RtScenario looped;
    looped.loop = 300;
    EXPECT_DOUBLE_EQ(gf_rtScenarioTime(once, 1000, 1500), 500);
    // Without a loop the time is the plain difference and may be negative: 900 - 1000 = -100.
    EXPECT_DOUBLE_EQ(gf_rtScenarioTime(once, 1000, 900), -100);
    // 500 s into a loop of 300 s is 200 s into its second round.
    EXPECT_DOUBLE_EQ(gf_rtScenarioTime(looped, 1000, 1500), 200);
    // -100 folds up to -100 + 300 = 200. A plain fmod would keep the minus sign.
    EXPECT_DOUBLE_EQ(gf_rtScenarioTime(looped, 1000, 900), 200);  // before the epoch: the loop's end
}
