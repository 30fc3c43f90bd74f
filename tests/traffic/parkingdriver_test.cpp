// The static parking driver: the park airport in sight (in the air) or under the user aircraft (on
// the ground), the read of its parking file and the calculation, its release, and the order of the
// park airport list.
#include "common/apfbuilder.h"
#include "common/manualclock.h"
#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/geodesy.h"
#include "core/mainwindow.h"
#include "core/settingchanges.h"
#include "core/settings.h"
#include "realtraffic/trafficreader.h"
#include "scenery/airports.h"
#include "scenery/apffile.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/parkingdriver.h"
#include "traffic/standlearning.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"
#include "trafficfixture.h"

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

// Moves the user aircraft, calls gf_handleStaticParking and checks after each call which park
// airport is held. In the air the work is spread over calls: one takes the airport and sets
// g_parkRecalcPending, the next reads the file and calculates, and a later one releases the
// airport once it is out of sight. On the ground at the start of a run, a single call does both
// steps. The position must be placed before the call that is to see it, and a parking file must
// exist before the call that reads it.
constexpr double FT_PER_NM = 6076.11549;
const Lalo EDDL{51.28, 6.77};
const Lalo EDDK{50.87, 7.14};

// Both airports are known, but only EDDL is on the park airport list unless a test adds EDDK. They
// lie about 28 nm apart, so with the range of 20 nm both are in sight only around the middle
// between them.
class ParkingDriverTest : public TrafficTest {
protected:
    void SetUp() override
    {
        // The work folder is made before the base SetUp and dropped after the base TearDown, so it
        // exists during both.
        m_work = std::make_unique<qlbytest::WorkFolder>();
        TrafficTest::SetUp();
        m_savedAirports = g_airports;
        g_airports = {Airport{"EDDK", "CGN", EDDK.lat, EDDK.lon, 302}, Airport{"EDDL", "DUS", EDDL.lat, EDDL.lon, 147}};
        g_parkAirports = {ParkAirport{"EDDL", "", EDDL.lat, EDDL.lon, 0}};
        AIRP_RANGE.value = 20;
        AIRP_HEIGHT.value = 18000;
        DESTINATION.value = std::string();
        // These flags are global and carry the progress of the driver, so a value left by an
        // earlier test would change what the first call does.
        g_parkRecalcPending = false;
        g_parkFileLoaded = false;
        g_staticParkingBusy = false;
        g_userOnGroundKnown = true;
        g_trafficReader.collectIds = false;
        g_dayHalfHourNow = gf_makeWeekSlot(20, 3);
    }
    void TearDown() override
    {
        // Comes first, while the airport table and the list are still those of the test.
        gf_clearStaticParking();
        g_airports = m_savedAirports;
        g_parkAirports.clear();
        g_userOnGroundKnown = false;
        TrafficTest::TearDown();
        m_work.reset();
    }
    // The user aircraft at a bearing (degrees) and distance (nm) from a point; on the ground at 0 ft.
    static void placeUser(const Lalo& from, double bearingDeg, double nm, double heightFt)
    {
        // gf_destinationPoint takes radians and feet, hence both conversions; 10 nm become about
        // 60761 ft.
        const Lalo pos = gf_destinationPoint(from, bearingDeg * DEG2RAD, nm * FT_PER_NM);
        UserAcData user{};
        user.latitude = pos.lat;
        user.longitude = pos.lon;
        user.altAboveGround = heightFt;
        gf_setUserAcSnapshot(user);
        // The position is set twice, in the snapshot and in g_userAcData, so that both agree.
        // Height exactly 0 means on the ground; there is no separate argument for it.
        std::lock_guard lock(g_simConnectMutex);
        g_userAcData = user;
        g_userOnGround = heightFt == 0;
    }
    static std::string parkIcao() { return gf_parkAirportCopy() ? gf_parkAirportCopy()->code : std::string(); }
    // A parking file of EDDL with n stands 60 m apart (north of the airport's position).
    void writeEddl(int n, const std::string& qfReal = "", const std::string& publisher = "ACME") const
    {
        qlbytest::ApfBuilder apf;
        apf.param("airport_name", "Duesseldorf").param("publisher", publisher).param("altitude", "147");
        if (!qfReal.empty())
            apf.param("Qf_real", qfReal);
        // 60 m are 60 / 1852 nm, and a nautical mile is a sixtieth of a degree of latitude, so a
        // step is about 0.00054 degrees. With a radius of 25 m neighbouring stands do not overlap.
        for (int i = 0; i < n; ++i)
            apf.stand(fmt::format("B{}", i + 1), EDDL.lat + i * 60 / 1852.0 / 60, EDDL.lon, {{"radius", "25"}});
        apf.write(m_work->path() / "airports/my_thirdparty/EDDL.xml");
    }
    bool logged(const std::string& text) const { return m_work->log().find(text) != std::string::npos; }

    qlbytest::ManualClock m_clock;  // the parked-traffic wait of the calculation passes at once
    std::unique_ptr<qlbytest::WorkFolder> m_work;
    std::vector<Airport> m_savedAirports;
};

TEST_F(ParkingDriverTest, InTheAirTheFirstParkAirportInSightIsReadAtTheNextCallAndGivenUpOutOfSight)
{
    writeEddl(2);
    placeUser(EDDL, 90, 20.1, 3000);
    gf_handleStaticParking(true);
    EXPECT_EQ(parkIcao(), "") << "beyond AIRP_RANGE";
    placeUser(EDDL, 90, 10, 20000);
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "") << "above AIRP_HEIGHT";
    placeUser(EDDL, 90, 20, 5000);
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "EDDL") << "the range is inclusive";
    EXPECT_TRUE(logged("EDDL in sight at 20.0 nm"));
    EXPECT_TRUE(logged("The park airport is EDDL (DUS)"));
    EXPECT_TRUE(g_parkRecalcPending);
    EXPECT_TRUE(g_staticParkingBusy.load()) << "the parking controls are disabled";
    EXPECT_TRUE(g_trafficReader.collectIds.load()) << "the live traffic's ids are collected until the calculation";
    EXPECT_TRUE(g_stands.empty()) << "the file is read at the next call";

    // The user has not moved: the pending flag alone makes this call read the file and calculate.
    gf_handleStaticParking(false);
    EXPECT_FALSE(g_parkRecalcPending);
    ASSERT_EQ(g_stands.size(), 2u);
    EXPECT_TRUE(g_parkFileLoaded.load());
    EXPECT_EQ(g_trafficReader.parkElevation.load(), 147.0);
    EXPECT_FALSE(g_trafficReader.collectIds.load()) << "the calculation took the collected ids";
    EXPECT_TRUE(logged("no parking positions found"));
    EXPECT_FALSE(g_staticParkingBusy.load());
    EXPECT_TRUE(g_mainWindow.g_windowParkFileRead.load());

    placeUser(EDDL, 90, 19, 3000);
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "EDDL") << "still in sight";
    // One mile beyond the range. Releasing also empties the stands, the file information and the
    // window's stand count, checked below.
    placeUser(EDDL, 90, 21, 3000);
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "");
    EXPECT_TRUE(logged("EDDL (DUS) is out of sight (21.0 nm), parked aircraft will be removed"));
    EXPECT_TRUE(g_stands.empty());
    EXPECT_FALSE(g_parkFileLoaded.load());
    EXPECT_FALSE(g_trafficReader.parkElevation.load());
    EXPECT_EQ(g_mainWindow.g_windowStandCount.load(), 0u);
    EXPECT_EQ(g_parkApfInfo.publisher, "");
}

TEST_F(ParkingDriverTest, OnTheGroundTheAirportWithAFileIsTakenAtOnceAndKept)
{
    // 7 nm would be in sight in the air, but on the ground it is too far to count as being at
    // EDDL; 1 nm from EDDK is near enough.
    placeUser(EDDL, 0, 7, 0);
    gf_handleStaticParking(true);
    EXPECT_TRUE(logged("User aircraft on the ground, no airport in sight"));
    placeUser(EDDK, 0, 1, 0);
    gf_handleStaticParking(true);
    EXPECT_TRUE(logged("User aircraft on the ground at EDDK, no airport file found"));
    EXPECT_EQ(parkIcao(), "");

    // On a stand of EDDL at the start of the run: read and calculated in the same call, and the
    // stand becomes the reserved stand of EDDL in the list and its file.
    writeEddl(3);
    qlbytest::writeFile(m_work->path() / "airports/my_park_airports.txt", "EDDK\r\nEDDL,B1\r\n");
    g_parkAirports = {ParkAirport{"EDDK", "", EDDK.lat, EDDK.lon, 0}, ParkAirport{"EDDL", "B1", EDDL.lat, EDDL.lon, 0}};
    DESTINATION.value = std::string("EDDK");  // keeps the list's order
    // Two steps of 60 m north of the airport's position is exactly where writeEddl puts B3.
    placeUser(Lalo{EDDL.lat + 2 * 60 / 1852.0 / 60, EDDL.lon}, 0, 0, 0);
    gf_handleStaticParking(true);
    EXPECT_TRUE(logged("User aircraft on the ground at EDDL"));
    EXPECT_EQ(parkIcao(), "EDDL");
    EXPECT_EQ(g_stands.size(), 3u);
    EXPECT_TRUE(logged("no parking positions found")) << "calculated in the same call";
    ASSERT_EQ(g_parkAirports.size(), 2u) << "the entry moved to the front, not doubled";
    EXPECT_EQ(g_parkAirports.front().icao, "EDDL");
    EXPECT_EQ(g_parkAirports.front().reservedStand, "B3");
    EXPECT_EQ(gf_userStandCopy(), "B3");
    EXPECT_TRUE(g_mainWindow.g_windowUserStandFound.load());
    // The file changes only in the stand, from B1 to B3; the move to the front happens in the list
    // in memory.
    EXPECT_EQ(qlbytest::readFile(m_work->path() / "airports/my_park_airports.txt"), "EDDK\r\nEDDL,B3\r\n");

    // In the air this distance would release the airport.
    placeUser(EDDL, 0, 30, 0);
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "EDDL") << "on the ground the park airport is never given up";

    // Given up: the user's stand goes with it.
    gf_clearStaticParking();
    EXPECT_EQ(gf_userStandCopy(), "");
    EXPECT_EQ(parkIcao(), "");
}

TEST_F(ParkingDriverTest, ANearerParkAirportInSightReplacesTheCurrentOne)
{
    g_parkAirports.push_back(ParkAirport{"EDDK", "", EDDK.lat, EDDK.lon, 0});
    // Converted to degrees because placeUser expects them.
    const double toEddl = gf_initialBearing(EDDK, EDDL) * RAD2DEG;
    const double between = gf_distanceNm(EDDK, EDDL);
    placeUser(EDDK, toEddl, between - 8, 3000);  // 8 nm from EDDL
    gf_handleStaticParking(false);
    ASSERT_EQ(parkIcao(), "EDDL");
    // No parking file was written in this test, so the read fails and the airport is released. The
    // call after it takes EDDL again, as it is still in sight.
    gf_handleStaticParking(false);  // the pending read: no file, released
    EXPECT_TRUE(logged("lf_readParkedFile EDDL not found"));
    gf_handleStaticParking(false);
    ASSERT_EQ(parkIcao(), "EDDL");
    // Cleared by hand, otherwise the next call would try the missing file again and release EDDL
    // for that reason instead of the nearer airport.
    g_parkRecalcPending = false;
    // About 13 nm from EDDK and 15 nm from EDDL.
    placeUser(EDDK, toEddl, between / 2 - 1, 3000);  // both in sight, EDDK nearer
    gf_handleStaticParking(false);
    EXPECT_EQ(g_parkAirports.front().icao, "EDDK") << "the list follows the distance";
    EXPECT_EQ(parkIcao(), "") << "EDDL is given up first";
    EXPECT_TRUE(logged(fmt::format("EDDK is in sight ({:.1F} nm), parked aircraft at EDDL (DUS) will be removed first", between / 2 - 1)));
    // The change takes two calls: the old airport goes in one, the new one is taken in the next.
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "EDDK");
}

TEST_F(ParkingDriverTest, WithADestinationTheListKeepsItsOrder)
{
    g_parkAirports = {ParkAirport{"EDDK", "", EDDK.lat, EDDK.lon, 0}, ParkAirport{"EDDL", "", EDDL.lat, EDDL.lon, 0}};
    DESTINATION.value = std::string("EDDK");
    // Too far and too high for either airport, so nothing is taken and only the order of the list
    // is tested. EDDL is the nearer one, yet EDDK stays in front.
    placeUser(EDDL, 0, 40, 30000);
    gf_handleStaticParking(false);
    EXPECT_EQ(g_parkAirports.front().icao, "EDDK");
    DESTINATION.value = std::string();
    placeUser(EDDL, 0, 40.5, 30000);
    gf_handleStaticParking(false);
    EXPECT_EQ(g_parkAirports.front().icao, "EDDL");
}

TEST_F(ParkingDriverTest, AFileOfAnUnknownPublisherIsRefused)
{
    writeEddl(2);
    // The XML file names ACME as its publisher, but the path in the text file decides: it is the
    // one the log reports as unknown.
    qlbytest::writeFile(m_work->path() / "airports/my_thirdparty/EDDL.txt", "airports\\unknown\\EDDL.xml\r\n");
    placeUser(EDDL, 90, 10, 3000);
    gf_handleStaticParking(false);
    // The first call takes the airport, this one reads the file and refuses it, which releases
    // EDDL.
    gf_handleStaticParking(false);
    EXPECT_TRUE(logged("lf_readParkedFile EDDL has publisher:unknown, airports\\unknown\\EDDL.xml"));
    EXPECT_EQ(parkIcao(), "");
    EXPECT_TRUE(g_stands.empty());
}

TEST_F(ParkingDriverTest, SoftLearningOnlyForAFileOfPoorQualityOrFewStands)
{
    // Either condition is enough: 19 stands at quality 60 allow learning, and so do 25 stands at
    // quality 44. Only 25 stands at 60 meet neither.
    struct Case {
        int stands;
        const char* qfReal;
        bool allowed;
    } cases[] = {{25, "60", false}, {19, "60", true}, {25, "44", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stands);
        writeEddl(c.stands, c.qfReal);
        // Set again in each round, because a case that forbids learning switches it off.
        LEARN_SOFT.value = true;
        g_learnedParamsChanged = false;
        placeUser(EDDL, 90, 10, 3000);
        gf_handleStaticParking(false);
        gf_handleStaticParking(false);
        ASSERT_EQ(g_stands.size(), static_cast<size_t>(c.stands));
        EXPECT_EQ(g_softLearningAllowed, c.allowed);
        EXPECT_EQ(LEARN_SOFT.value.load(), c.allowed) << "switched off for the airport";
        EXPECT_EQ(g_learnedParamsChanged.load(), !c.allowed) << "so that the learned file keeps it";
        g_learnedParamsChanged = false;  // nothing to save
        // Gives up EDDL so that the next round takes it anew and reads the file just rewritten
        // with other values.
        gf_clearStaticParking();
    }
}

}  // namespace
