// The park airport list from airports/my_park_airports.txt and the my_thirdparty folder, and the
// parked-aircraft counts of the statistics band.
#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/mainwindow.h"
#include "scenery/airports.h"
#include "scenery/parkairport.h"
#include "traffic/parkairportlist.h"
#include "traffic/parkedcounts.h"
#include "traffic/tables.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class ParkAirportListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedAirports = g_airports;
        g_airports = {Airport{"EDDL", "DUS", 51.28, 6.77, 147}, Airport{"EHAM", "AMS", 52.31, 4.76, -11},
                      Airport{"LFPG", "CDG", 49.01, 2.55, 392}};
        g_parkAirports.clear();
    }
    void TearDown() override
    {
        g_airports = m_savedAirports;
        g_parkAirports.clear();
    }
    void writeList(const std::string& text) const { qlbytest::writeFile(m_work.path() / "airports" / "my_park_airports.txt", text); }
    int logCount(const std::string& line) const
    {
        std::istringstream in(m_work.log());
        int n = 0;
        for (std::string l; std::getline(in, l);)
            n += l == line || l == line + "\r";
        return n;
    }
    static std::vector<std::string> entries()
    {
        std::vector<std::string> out;
        for (const ParkAirport& p : g_parkAirports)
            out.push_back(p.reservedStand.empty() ? p.icao : p.icao + "," + p.reservedStand);
        return out;
    }
    qlbytest::WorkFolder m_work;
    std::vector<Airport> m_savedAirports;
};

TEST_F(ParkAirportListTest, LinesOfTheFile)
{
    writeList("EHAM,D7\n EHAM \n\nEHAM,D7,x\n  LFPG ,  A12 \r\neham\n   \n");
    EXPECT_FALSE(lf_readMyParkAirports()) << "an unknown airport";
    EXPECT_EQ(entries(), (std::vector<std::string>{"EHAM,D7", "LFPG,A12"}));
    EXPECT_EQ(logCount("===> my_park_airports.txt:EHAM double, skipped"), 1);
    EXPECT_EQ(logCount("===> my_park_airports.txt:EHAM,D7,x wrong syntax, skipped"), 1);
    EXPECT_EQ(logCount("airport eham is unknown"), 1);
    EXPECT_EQ(logCount("airport  is unknown"), 1) << "a line of blanks is an entry with an empty code";
    EXPECT_EQ(logCount("2 park airports read from 'my_park_airports.txt'"), 1);
    EXPECT_NEAR(g_parkAirports[1].lat, 49.01, 1e-9);

    writeList("EDDL\n");
    EXPECT_TRUE(lf_readMyParkAirports());
    EXPECT_EQ(entries(), std::vector<std::string>{"EDDL"});
    EXPECT_EQ(logCount("1 park airport read from 'my_park_airports.txt'"), 1);
}

TEST_F(ParkAirportListTest, HandMadeFilesAddTheirAirportsOnce)
{
    qlbytest::writeFile(m_work.path() / "airports" / "my_thirdparty" / "EHAM.xml", "<x/>");
    qlbytest::writeFile(m_work.path() / "airports" / "my_thirdparty" / "EHAM.txt", "redirect");
    qlbytest::writeFile(m_work.path() / "airports" / "my_thirdparty" / "ZZZZ.xml", "<x/>");
    EXPECT_TRUE(lf_readMyParkAirports()) << "a missing list file is no error";
    EXPECT_EQ(entries(), std::vector<std::string>{"EHAM"});
    EXPECT_EQ(logCount("1 park airport added from my_thirdparty folder(-s)"), 1);
    writeList("EHAM,D3\n");
    EXPECT_TRUE(lf_readMyParkAirports());
    EXPECT_EQ(entries(), std::vector<std::string>{"EHAM,D3"}) << "the stand of the file is kept";
}

TEST_F(ParkAirportListTest, ReReadWithoutParkAirportIsOkay)
{
    writeList("EDDL,B5\n");
    std::string message;
    EXPECT_TRUE(gf_checkParkAirports(true, message));
    EXPECT_EQ(message, "park airports and stands are okay");
    writeList("XXXX\n");
    message.clear();
    EXPECT_FALSE(gf_checkParkAirports(true, message));
    EXPECT_EQ(message, "");
}

TEST_F(ParkAirportListTest, ParkedCountsAndAverageHours)
{
    g_liveAcs.clear();
    g_staticAcs.clear();
    g_dayHalfHourNow = gf_makeWeekSlot(2, 1);  // Monday 01:00
    StaticAc parked;
    parked.spawnState = SpawnState::active;
    parked.parkedSince = gf_makeWeekSlot(46, 7);  // Sunday 23:00: 4 half-hours across the week's end
    g_staticAcs.push_back(parked);
    StaticAc leaving = parked;
    leaving.spawnState = SpawnState::removingfromsim;
    leaving.parkedSince = gf_makeWeekSlot(2, 1);
    g_staticAcs.push_back(leaving);
    StaticAc queued = parked;
    queued.spawnState = SpawnState::adding2sim;
    g_staticAcs.push_back(queued);
    EXPECT_EQ(gf_countStaticParked(true), 2);
    EXPECT_FLOAT_EQ(g_mainWindow.g_staticParkedHours.load(), 4.0f / 4 + 0.5f);

    LiveAc live;
    live.spawnState = SpawnState::active;
    live.motionState = MotionState::parked;
    live.parkedSince = gf_makeWeekSlot(46, 7);
    g_liveAcs.push_back(live);
    live.motionState = MotionState::taxi;
    g_liveAcs.push_back(live);
    EXPECT_EQ(gf_countLiveParked(true), 1);
    EXPECT_FLOAT_EQ(g_mainWindow.g_liveParkedHours.load(), 2.5f);
    g_liveAcs.clear();
    EXPECT_EQ(gf_countLiveParked(true), 0);
    EXPECT_FLOAT_EQ(g_mainWindow.g_liveParkedHours.load(), 0.0f);
    g_staticAcs.clear();
}

}  // namespace
