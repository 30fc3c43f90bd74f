// The service's parked traffic at the park airport, served by the RealTraffic stand-in: its
// aircraft become static choices on free stands, displace parked-traffic statics that came
// earlier, and the request's failures cost no run.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/apfbuilder.h"
#include "common/testsupport.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "realtraffic/trafficreader.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "staticfixture.h"
#include "traffic/merge.h"
#include "traffic/parkcalc.h"
#include "traffic/parkingdriver.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

using staticfixture::at;

namespace {

// Sets the parked-traffic answer of a test server, runs calculateStaticParking and checks which
// choice lies on g_staticStack for each stand, which static aircraft are sent away and what was
// logged. Stands and aircraft already in the tables are set up before the run, since the
// calculation weighs the records against them. Further tests make the server refuse or delay the
// request, and the last one feeds a recorded answer if that file exists. The tests set answers and
// faults on session->server, which is why withServer returns true.
class ParkedStaticsTest : public StaticParkingTest {
protected:
    bool withServer() const override { return true; }
    // Returns the first choice for the stand, or null when it has none, so tests assert on null
    // before they read a field. The pointer leads into g_staticStack and holds only until that
    // table changes.
    static const StaticChoice* choiceOn(int32_t stand) {
        for (const StaticChoice& c : g_staticStack)
            if (c.standNumber == stand)
                return &c;
        return nullptr;
    }
};

}  // namespace

TEST_F(ParkedStaticsTest, ParkedAircraftBecomeChoicesOnFreeStandsAndTheLaterArrivalHoldsAStand) {
    // The stands lie 300 m apart, well over the 110 m limit for a match, so a record can fit one
    // stand only.
    for (int i = 1; i <= 6; ++i)
        addStand(fmt::format("P{}", i), at(300.0 * i, 0));
    link();
    CUSTOM_PARKING_PERCENTAGE.value = 100;
    const Lalo far = at(0, 2000);
    // The last number of a record is its parking time in half-hours: the 2 of BAW11 comes back as
    // halfHoursParked.
    serveParked({
        {"400001", "EGLL_1", at(300, 5), "BAW11", "", "A320", 2},
        {"400002", "EGLL_2", at(600, 0), "BAW22", "", "A320", 0},  // later than the static on P2
        {"400003", "EGLL_3", at(900, 0), "BAW33", "", "A320", 3},  // earlier than the static on P3
        {"400004", "EGLL_4", at(1200, 0), "BAW44", "", "A320", 1},  // its own static stands there
        {"400005", "EGLL_5", at(1500, 0), "N12345", "", "A320", 4},
        {"400006", "EGLL_6", at(1800, 0), "KLM77", "", "A320", 0},   // seen flying meanwhile
        {"400007", "EGLL_7", at(1800, 0), "DLH55", "", "A320", 1},   // a live aircraft
        {"400008", "EGLL_999", far, "BAW99", "", "A320", 5},         // no stand within 110 m
    });
    const WeekSlot now = g_dayHalfHourNow.load();
    // Goes back from now by a number of half-hours, across the start of the week if need be.
    // Adding 336, the half-hours of a week, keeps the key from going negative: Monday slot 0 less
    // 1 gives 335, which is half-hour 47 of weekday 7.
    auto lt_before = [&](int halfHours) {
        const int key = static_cast<int>((gf_slotWeekday(now) - 1) * 48 + gf_slotHalfHour(now)) - halfHours + 336;
        return gf_makeWeekSlot(static_cast<uint32_t>(key % 336 % 48), static_cast<uint32_t>(key % 336 / 48 + 1));
    };
    // Parked one half-hour ago, while BAW22 has stood for 0, so the record is the later arrival.
    // On P3 it is the reverse: the static came just now, BAW33 three half-hours ago.
    StaticAc& displaced = staticOn(2, "KLM9*", SpawnState::active, 0, lt_before(1));
    // Copied now, so that the check after the run does not depend on the reference once more
    // aircraft have been added.
    const uint32_t displacedObject = displaced.objectid;
    staticOn(3, "KLM8*", SpawnState::active, 0, lt_before(0)).ptHexid = 0x400111;
    staticOn(4, "BAW44*", SpawnState::active, 0, lt_before(1));
    // The hexid differs from the 400007 of the record, so it is the callsign that rules DLH55 out.
    addLive(0x3C0055, "DLH55", SpawnState::active, trafficfixture::sample(51, 7, 3000, 250, 90, 0));
    {
        std::lock_guard lock(g_trafficReader.seenMutex);
        // Callsigns are kept here with a trailing underscore. The set has its own mutex, released
        // before the calculation starts.
        g_trafficReader.seenCallsigns.insert("KLM77_");
    }

    calculateStaticParking();

    // Eight records less the flying KLM77, the live DLH55 and BAW99 without a stand.
    EXPECT_TRUE(logged("5 parking positions from PT")) << logText();
    EXPECT_TRUE(logged(fmt::format("[EGLL_999  :   400008 BAW99                , hh:5 ===> no stand for PT {:.6f},{:.6f}",
                                   far.lat, far.lon)));
    ASSERT_NE(choiceOn(1), nullptr);
    EXPECT_EQ(choiceOn(1)->callsign, "BAW11");
    EXPECT_EQ(choiceOn(1)->airline, "BAW") << "from the callsign";
    EXPECT_EQ(choiceOn(1)->kind, 0);
    EXPECT_EQ(choiceOn(1)->ptHexid, 0x400001u);
    EXPECT_EQ(choiceOn(1)->halfHoursParked, 2);
    EXPECT_TRUE(choiceOn(1)->stays);
    // P2: the record came after the static aircraft, which goes.
    ASSERT_NE(choiceOn(2), nullptr);
    EXPECT_EQ(choiceOn(2)->callsign, "BAW22");
    EXPECT_EQ(g_staticAcs[0].spawnState, SpawnState::removingfromsim);
    // Removal takes two marks: the state of the aircraft and its object id in the queue.
    EXPECT_NE(std::find(g_removeQueue.begin(), g_removeQueue.end(), displacedObject), g_removeQueue.end());
    // P3: the static aircraft came later and stays; a choice of it stands for it.
    ASSERT_NE(choiceOn(3), nullptr);
    // The choice carries the callsign without the star of the static aircraft, and the hexid of
    // that aircraft, not the 400003 of the record.
    EXPECT_EQ(choiceOn(3)->callsign, "KLM8");
    EXPECT_EQ(choiceOn(3)->ptHexid, 0x400111u);
    EXPECT_EQ(choiceOn(3)->halfHoursParked, 0);
    EXPECT_EQ(g_staticAcs[1].spawnState, SpawnState::active);
    // P4: the record's own static aircraft does not stop it.
    ASSERT_NE(choiceOn(4), nullptr);
    EXPECT_EQ(choiceOn(4)->callsign, "BAW44");
    ASSERT_NE(choiceOn(5), nullptr);
    // N12345 does not begin with an airline code, so it gets PVT.
    EXPECT_EQ(choiceOn(5)->airline, "PVT");
    EXPECT_EQ(choiceOn(6), nullptr) << "KLM77 flies, DLH55 is live";
    EXPECT_TRUE(g_stands[0].staticChosen);
    EXPECT_FALSE(g_stands[2].staticChosen) << "the stand of a static aircraft that stays keeps its marks";
}

TEST_F(ParkedStaticsTest, RefusedRequestsCostNoRunAndAfterA403NoneIsMade) {
    addStand("P1", at(0, 0));
    link();
    serveParked({{"400001", "EGLL_1", at(0, 0), "BAW11", "", "A320", 0}});
    RtFault fault;
    fault.status = 400;
    // The fault hits one request only; the next one gets the served answer again.
    fault.times = 1;
    session->server.setFault("/v4/traffic:parked", fault);
    calculateStaticParking();
    EXPECT_TRUE(logged("===> calculateStaticParking: RT API parameter fault"));
    EXPECT_TRUE(logged("0 parking positions from PT"));
    calculateStaticParking();
    EXPECT_TRUE(logged("1 parking position from PT")) << "asked again after a 400";

    fault.status = 403;
    fault.times = 0;
    session->server.setFault("/v4/traffic:parked", fault);
    calculateStaticParking();
    EXPECT_TRUE(logged("===> calculateStaticParking: No data for this license type"));
    EXPECT_TRUE(g_parkedTrafficRefused);
    // Taken after the refused request, so an equal count after another run proves that none was
    // sent.
    const size_t asked = session->server.requests("parked").size();
    calculateStaticParking();
    EXPECT_EQ(session->server.requests("parked").size(), asked) << "no more requests in this run";
}

TEST_F(ParkedStaticsTest, TheTablesAreFreeWhileTheDriverWaitsForTheParkedTraffic) {
    qlbytest::ApfBuilder apf;
    apf.param("airport_name", "Heathrow").param("publisher", "ACME").param("altitude", "83");
    // With a stand at the user's position the driver has a file to read and gets as far as the
    // request.
    apf.stand("A1", staticfixture::kEgll.lat, staticfixture::kEgll.lon, {{"radius", "30"}});
    apf.write(session->work.path() / "airports/my_thirdparty/EGLL.xml");
    serveParked({});
    RtFault slow;
    // The delay is the window for the test: the loop below tries for about 50 * 10 ms = 500 ms, so
    // it ends while the answer is still held back.
    slow.delayMs = 1500;
    session->server.setFault("/v4/traffic:parked", slow);
    g_parkRecalcPending = true;
    {
        UserAcData user{};
        user.latitude = staticfixture::kEgll.lat;
        user.longitude = staticfixture::kEgll.lon;
        gf_setUserAcSnapshot(user);
    }
    const auto lt_posted = [] {
        std::lock_guard lock(g_trafficReader.ptMutex);
        return g_trafficReader.ptPosted.number;
    };
    // Read before the thread starts; taken later, the number could already include the driver's
    // request and the wait would not end.
    const std::uint64_t before = lt_posted();
    std::thread driver([] { gf_handleStaticParking(false); });
    ASSERT_TRUE(qlbytest::waitFor([&] { return lt_posted() > before; }));
    bool free = false;
    for (int i = 0; i < 50 && !free; ++i) {
        // try_to_lock returns at once if the driver holds the tables, and a lock that was gained
        // is released at the end of each round.
        std::unique_lock tables(g_trafficTablesMutex, std::try_to_lock);
        free = tables.owns_lock();
        if (!free)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The answer is logged by the driver thread, so the log is complete only after the join.
    driver.join();
    EXPECT_TRUE(free) << "a history merge of the Traffic Reader could take the tables";
    EXPECT_TRUE(logged("0 parking positions from PT"));
}

TEST_F(ParkedStaticsTest, RealParkedTrafficAtHeathrow) {
    const std::filesystem::path file = std::filesystem::path(QLBY_REALDATA_DIR) / "realtraffic" / "traffic-parked-EGLL.json";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no real data at " << file;
    // A stand at every position the answer names at EGLL.
    const nlohmann::json answer = nlohmann::json::parse(qlbytest::readFile(file));
    std::set<std::string> stands;
    for (const auto& [hexid, a] : answer["data"].items()) {
        g_knownTypes.insert(a[3].get<std::string>());
        const std::string stand = a[2].get<std::string>();
        // Several aircraft can name the same stand. insert reports true only for a new name, so
        // each stand is added once, at the position of its first aircraft.
        if (stand.starts_with("EGLL_") && stands.insert(stand).second)
            addStand(stand, Lalo{a[0].get<double>(), a[1].get<double>()}, 40);
    }
    link();
    ASSERT_GT(g_stands.size(), 10u);
    serveParked({});
    // Replaces the empty answer set just before with the recorded text for the same path.
    session->server.setCanned("/v4/traffic:parked", qlbytest::readFile(file));
    RT_PARKTRAFFIC_ONLY.value = true;
    calculateStaticParking();
    EXPECT_TRUE(logged("positions from RT parktraffic only"));
    // Every aircraft of Heathrow stands on the stand the service names; those of other airports
    // find no stand.
    std::map<uint32_t, std::string> standOf;
    // The keys are hex text while a choice holds the number, so "400001" is stored as 0x400001.
    for (const auto& [hexid, a] : answer["data"].items())
        standOf[static_cast<uint32_t>(std::stoul(hexid, nullptr, 16))] = a[2].get<std::string>();
    for (const StaticChoice& choice : g_staticStack)
        EXPECT_EQ(standOf[choice.ptHexid], gf_standText(choice.standNumber));
    // Without this the loop above would also pass on an empty stack.
    EXPECT_GT(g_staticStack.size(), 10u);
    EXPECT_TRUE(logged("no stand for PT"));
    EXPECT_TRUE(logged("[EGLC_6"));
}
