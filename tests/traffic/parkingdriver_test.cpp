// The static parking driver: the park airport in sight, the read of its parking file, its
// release, and the order of the park airport list.
#include "common/apfbuilder.h"
#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/geodesy.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "realtraffic/trafficreader.h"
#include "scenery/apffile.h"
#include "scenery/airports.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/parkingdriver.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr double FT_PER_NM = 6076.11549;
const Lalo EDDL{51.28, 6.77};
const Lalo EDDK{50.87, 7.14};

class ParkingDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedAirports = g_airports;
        g_airports = {Airport{"EDDK", "CGN", EDDK.lat, EDDK.lon, 302}, Airport{"EDDL", "DUS", EDDL.lat, EDDL.lon, 147}};
        g_parkAirports = {ParkAirport{"EDDL", "", EDDL.lat, EDDL.lon, 0}};
        gf_clearParkAirport();
        AIRP_RANGE.value = 20;
        AIRP_HEIGHT.value = 18000;
        DESTINATION.value = std::string();
    }
    void TearDown() override
    {
        g_airports = m_savedAirports;
        g_parkAirports.clear();
        gf_clearParkAirport();
    }
    // The user aircraft at a bearing (degrees) and distance (nm) from a point.
    static void placeUser(const Lalo& from, double bearingDeg, double nm, double heightFt)
    {
        const Lalo pos = gf_destinationPoint(from, bearingDeg * 3.14159265358979 / 180, nm * FT_PER_NM);
        UserAcData user{};
        user.latitude = pos.lat;
        user.longitude = pos.lon;
        user.altAboveGround = heightFt;
        gf_setUserAcSnapshot(user);
        g_userOnGround = heightFt == 0;
    }
    static std::string parkIcao() { return gf_parkAirportCopy() ? gf_parkAirportCopy()->code : std::string(); }
    qlbytest::WorkFolder m_work;
    std::vector<Airport> m_savedAirports;
};

TEST_F(ParkingDriverTest, TheFirstParkAirportInSightIsTakenAndGivenUpOutOfSight)
{
    placeUser(EDDL, 90, 25, 3000);
    gf_handleStaticParking(true);
    EXPECT_EQ(parkIcao(), "") << "25 nm is beyond AIRP_RANGE";
    placeUser(EDDL, 90, 10, 20000);
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "") << "above AIRP_HEIGHT";
    placeUser(EDDL, 90, 10, 3000);
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "EDDL");
    EXPECT_NE(m_work.log().find("EDDL in sight at 10.0 nm"), std::string::npos);
    EXPECT_NE(m_work.log().find("The park airport is EDDL (DUS)"), std::string::npos);
    placeUser(EDDL, 90, 19, 3000);
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "EDDL") << "still in sight";
    placeUser(EDDL, 90, 21, 3000);
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "");
    EXPECT_NE(m_work.log().find("EDDL (DUS) is out of sight (21.0 nm), parked aircraft will be removed"), std::string::npos);
}

TEST_F(ParkingDriverTest, OnTheGroundTheParkAirportStays)
{
    placeUser(EDDL, 0, 0.5, 0);
    gf_handleStaticParking(true);
    EXPECT_EQ(parkIcao(), "EDDL");
    placeUser(EDDL, 0, 30, 0);
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "EDDL");
}

TEST_F(ParkingDriverTest, ANearerParkAirportInSightReplacesTheCurrentOne)
{
    g_parkAirports.push_back(ParkAirport{"EDDK", "", EDDK.lat, EDDK.lon, 0});
    const double toEddl = gf_initialBearing(EDDK, EDDL) * 180 / 3.14159265358979;
    const double between = gf_distanceNm(EDDK, EDDL);
    placeUser(EDDK, toEddl, between - 8, 3000);  // 8 nm from EDDL
    gf_handleStaticParking(false);
    ASSERT_EQ(parkIcao(), "EDDL");
    placeUser(EDDK, toEddl, between / 2 - 1, 3000);  // both in sight, EDDK nearer
    gf_handleStaticParking(false);
    EXPECT_EQ(g_parkAirports.front().icao, "EDDK") << "the list follows the distance";
    EXPECT_EQ(parkIcao(), "") << "EDDL is given up first";
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "EDDK");
}

TEST_F(ParkingDriverTest, WithADestinationTheListKeepsItsOrder)
{
    g_parkAirports = {ParkAirport{"EDDK", "", EDDK.lat, EDDK.lon, 0}, ParkAirport{"EDDL", "", EDDL.lat, EDDL.lon, 0}};
    DESTINATION.value = std::string("EDDK");
    placeUser(EDDL, 0, 40, 30000);
    gf_handleStaticParking(false);
    EXPECT_EQ(g_parkAirports.front().icao, "EDDK");
    DESTINATION.value = std::string();
    placeUser(EDDL, 0, 40.5, 30000);
    gf_handleStaticParking(false);
    EXPECT_EQ(g_parkAirports.front().icao, "EDDL");
}

TEST_F(ParkingDriverTest, TheParkAirportsFileIsReadIntoTheStandTable)
{
    qlbytest::ApfBuilder apf;
    apf.param("airport_name", "Duesseldorf").param("publisher", "ACME").param("altitude", "147");
    apf.stand("A1", EDDL.lat, EDDL.lon, {{"radius", "30"}}).stand("A2", EDDL.lat + 0.001, EDDL.lon, {{"radius", "30"}});
    apf.write(m_work / "airports/my_thirdparty/EDDL.xml");
    g_trafficReader.parkElevation.reset();
    placeUser(EDDL, 90, 10, 3000);
    gf_handleStaticParking(false);
    ASSERT_EQ(parkIcao(), "EDDL");
    ASSERT_EQ(g_stands.size(), 2u);
    EXPECT_EQ(g_stands[1].number, 2);
    EXPECT_TRUE(g_parkFileLoaded.load());
    EXPECT_EQ(g_trafficReader.parkElevation.load(), 147.0);
    EXPECT_EQ(gf_parkAirportCopy()->alt, 147);
    EXPECT_EQ(g_parkApfInfo.airport_name, "Duesseldorf");
    EXPECT_TRUE(g_mainWindow.g_windowParkFileRead.load());
    EXPECT_EQ(g_mainWindow.g_windowParkAirportName.get(), "Duesseldorf");

    placeUser(EDDL, 90, 21, 3000);
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "");
    EXPECT_TRUE(g_stands.empty());
    EXPECT_FALSE(g_parkFileLoaded.load());
    EXPECT_FALSE(g_trafficReader.parkElevation.load());
    EXPECT_EQ(g_mainWindow.g_windowStandCount.load(), 0u);
    EXPECT_EQ(g_parkApfInfo.publisher, "");

    // Without a parking file the airport stays the park airport for the live traffic.
    std::filesystem::remove(m_work / "airports/my_thirdparty/EDDL.xml");
    placeUser(EDDL, 90, 10, 3000);
    gf_handleStaticParking(false);
    EXPECT_EQ(parkIcao(), "EDDL");
    EXPECT_TRUE(g_stands.empty());
    EXPECT_FALSE(g_parkFileLoaded.load());
    EXPECT_NE(m_work.log().find("lf_readParkedFile EDDL not found"), std::string::npos);
}

}  // namespace
