// The park airport list from airports/my_park_airports.txt and the my_thirdparty folder, and the
// parked-aircraft counts of the statistics band.
#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/mainwindow.h"
#include "scenery/airports.h"
#include "scenery/parkairport.h"
#include "traffic/parkairportlist.h"
#include "traffic/parkedcounts.h"
#include "simlink/simlink.h"
#include "traffic/parkingdriver.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Writes my_park_airports.txt and my_thirdparty files into a work folder, runs the reader, the
// check or the writer on them, and compares g_parkAirports, the rewritten file and the log with
// what is expected. SetUp fills g_airports with three airports, and a code outside that table is
// reported as unknown or left out. The reader fills g_parkAirports, and the writer takes its first
// entry back into the file. The last two tests also use the stand, live and static tables, which
// the fixture does not restore, so they empty them themselves.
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
    // Counts whole lines, not substrings, so a message with extra text does not match. getline
    // strips only the line feed, hence the second comparison with a trailing carriage return. The
    // count runs over the log of the whole test, so an expected 1 also proves that a later read
    // did not repeat the message.
    int logCount(const std::string& line) const
    {
        std::istringstream in(m_work.log());
        int n = 0;
        for (std::string l; std::getline(in, l);)
            n += l == line || l == line + "\r";
        return n;
    }
    // Shows the list in its order, in the notation of the file: the code alone without a reserved
    // stand, else code and stand with a comma. Positions are not part of it and are checked apart.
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
    // Blanks around code and stand are trimmed, so " EHAM " is a double of the first line, and the
    // carriage return after A12 goes too. The empty line leaves no trace, three fields are a
    // syntax error, and codes are case-sensitive: "eham" is not EHAM.
    writeList("EHAM,D7\n EHAM \n\nEHAM,D7,x\n  LFPG ,  A12 \r\neham\n   \n");
    EXPECT_FALSE(lf_readMyParkAirports()) << "an unknown airport";
    EXPECT_EQ(entries(), (std::vector<std::string>{"EHAM,D7", "LFPG,A12"}));
    EXPECT_EQ(logCount("===> my_park_airports.txt:EHAM double, skipped"), 1);
    EXPECT_EQ(logCount("===> my_park_airports.txt:EHAM,D7,x wrong syntax, skipped"), 1);
    EXPECT_EQ(logCount("airport eham is unknown"), 1);
    EXPECT_EQ(logCount("airport  is unknown"), 1) << "a line of blanks is an entry with an empty code";
    EXPECT_EQ(logCount("2 park airports read from 'my_park_airports.txt'"), 1);
    // The file holds no coordinates; the latitude is that of the LFPG row in g_airports.
    EXPECT_NEAR(g_parkAirports[1].lat, 49.01, 1e-9);

    // A second read replaces the list instead of adding to it, otherwise EHAM and LFPG would still
    // be there.
    writeList("EDDL\n");
    EXPECT_TRUE(lf_readMyParkAirports());
    EXPECT_EQ(entries(), std::vector<std::string>{"EDDL"});
    EXPECT_EQ(logCount("1 park airport read from 'my_park_airports.txt'"), 1);
}

TEST_F(ParkAirportListTest, HandMadeFilesAddTheirAirportsOnce)
{
    // An XML and a text file of the same code give one entry. ZZZZ is not in g_airports and is
    // passed over without turning the result to false, unlike an unknown code in the list file.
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
    // The failed check leaves the message alone, so it must be emptied here or the text of the
    // first call would still stand in it.
    writeList("XXXX\n");
    message.clear();
    EXPECT_FALSE(gf_checkParkAirports(true, message));
    EXPECT_EQ(message, "");
}

TEST_F(ParkAirportListTest, TheFirstParkAirportsEntryIsWrittenIntoTheFile)
{
    const std::filesystem::path file = m_work.path() / "airports" / "my_park_airports.txt";
    // The expected texts have their lines in ascending order and end them with CR LF, whatever the
    // input had: KJFK lands between EHAM and LFPG, and lower case comes last.
    struct Case {
        const char* before;  // nullptr: no file
        ParkAirport first;
        const char* after;
        const char* logged;
    } cases[] = {
        {"LFPG\nEHAM,D3\n", {"EHAM", "D7"}, "EHAM,D7\r\nLFPG\r\n", "my_park_airports.txt:EHAM,D7 updated stand"},
        {"EHAM,D7\nLFPG\n", {"KJFK", ""}, "EHAM,D7\r\nKJFK\r\nLFPG\r\n", "my_park_airports.txt:KJFK new entry"},
        {nullptr, {"EHAM", "D7"}, "EHAM,D7\r\n", "my_park_airports.txt created with EHAM,D7"},
        // Doubles of the code go (the reader would take "EHAM" first); skipped lines stay.
        {"EHAM\nLFPG\nEHAM,D3\nXXXX,1,2\neham\nLFPG\n", {"EHAM", "D7"}, "EHAM,D7\r\nLFPG\r\nXXXX,1,2\r\neham\r\n",
         "my_park_airports.txt:EHAM,D7 updated stand"},
        // A stand name that would break the line is left out.
        {"EHAM,D3\n", {"EHAM", "D7,X"}, "EHAM\r\n", "my_park_airports.txt:EHAM updated stand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        std::filesystem::remove(file);
        if (c.before)
            writeList(c.before);
        // Only the front entry is written. LFPG as the second one is not added, as the case
        // without a file shows.
        g_parkAirports = {c.first, ParkAirport{"LFPG", "", 49.01, 2.55, 0}};
        // Two cases log the same "EHAM,D7 updated stand", so the count is taken before the call
        // and must grow by exactly one.
        const int logged = logCount(c.logged);
        gf_writeParkAirportEntry();
        EXPECT_EQ(qlbytest::readFile(file), c.after);
        EXPECT_EQ(logCount(c.logged), logged + 1);
    }
    // Read back: the entry is the one the reader takes.
    writeList("LFPG\nEHAM,D3\nEHAM\n");
    g_parkAirports = {ParkAirport{"EHAM", "D7", 52.31, 4.76, 0}};
    gf_writeParkAirportEntry();
    EXPECT_TRUE(lf_readMyParkAirports());
    EXPECT_EQ(entries(), (std::vector<std::string>{"EHAM,D7", "LFPG"}));

    // A file that cannot be replaced stays as it was.
    std::filesystem::create_directories(m_work.path() / "airports" / "my_park_airports.txt.tmp");
    // A directory now occupies the .tmp name, which cannot be opened as a file for writing, so
    // this save fails before the list file is touched.
    g_parkAirports = {ParkAirport{"EDDL", "", 51.28, 6.77, 0}};
    gf_writeParkAirportEntry();
    EXPECT_EQ(qlbytest::readFile(file), "EHAM,D7\r\nLFPG\r\n");
    EXPECT_NE(m_work.log().find("===> could not save to"), std::string::npos);
}

TEST_F(ParkAirportListTest, ADestinationIsPutFirstAndANewOneWritten)
{
    const std::filesystem::path file = m_work.path() / "airports" / "my_park_airports.txt";
    writeList("LFPG\nEHAM,D3\n");
    EXPECT_TRUE(lf_readMyParkAirports());
    // The position 0,0 is ignored for an airport already listed; its latitude stays 52.31.
    gf_addParkAirport("EHAM", Lalo{0, 0});
    EXPECT_EQ(entries(), (std::vector<std::string>{"EHAM,D3", "LFPG"})) << "moved first, unchanged";
    EXPECT_NEAR(g_parkAirports.front().lat, 52.31, 1e-9);
    // The bare line feeds and the old order prove it, as a rewrite would have sorted the lines and
    // ended them with CR LF.
    EXPECT_EQ(qlbytest::readFile(file), "LFPG\nEHAM,D3\n") << "the file is not written";
    gf_addParkAirport("EDDL", Lalo{51.28, 6.77});
    EXPECT_EQ(entries(), (std::vector<std::string>{"EDDL", "EHAM,D3", "LFPG"}));
    EXPECT_EQ(qlbytest::readFile(file), "EDDL\r\nEHAM,D3\r\nLFPG\r\n");
}

TEST_F(ParkAirportListTest, AReReadChangesTheReservedStandWhileTheUserIsOffStands)
{
    gf_initTrafficManager();
    g_stands.clear();
    for (const char* name : {"D3", "D7"}) {
        Stand& stand = g_stands.emplace_back(name, std::vector<StandOption>{}, 51.28, 6.77, 0.0, 30, false, false, false);
        // Stand numbers start at 1, so D3 is number 1 and D7 number 2, which is the standId of the
        // occupant below.
        stand.number = static_cast<int32_t>(g_stands.size());
    }
    g_stands[0].userReserved = true;
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirport = g_airports[0];
        g_parkAirportIcao = "EDDL";
        g_userStand = "D3";
    }
    g_userOnGroundKnown = true;
    g_staticParkingBusy = false;
    g_mainWindow.g_windowUserStand = std::string();  // airborne, or on no stand
    StaticAc occupant;
    occupant.spawnState = SpawnState::active;
    occupant.standId = 2;
    occupant.objectid = 77;
    g_staticAcs = {occupant};
    writeList("EDDL,D7\n");
    std::string message;
    EXPECT_TRUE(gf_checkParkAirports(true, message));
    EXPECT_EQ(message, "reserved stand changed from 'D3' to 'D7'");
    EXPECT_EQ(gf_userStandCopy(), "D7");
    EXPECT_FALSE(g_stands[0].userReserved);
    EXPECT_TRUE(g_stands[1].userReserved);
    EXPECT_EQ(g_staticAcs[0].spawnState, SpawnState::removingfromsim) << "the aircraft on D7 goes";

    // On a stand nothing changes.
    g_mainWindow.g_windowUserStand = std::string("D3");
    // The file now asks for D3 while D7 is reserved, a difference that would be applied if the
    // user were off stands.
    writeList("EDDL,D3\n");
    message.clear();
    EXPECT_TRUE(gf_checkParkAirports(true, message));
    EXPECT_EQ(message, "park airports and stands are okay");
    EXPECT_EQ(gf_userStandCopy(), "D7");
    g_mainWindow.g_windowUserStand = std::string();
    g_staticAcs.clear();
    g_stands.clear();
    g_removeQueue.clear();
    g_userOnGroundKnown = false;
    gf_clearParkAirport();
    std::lock_guard lock(g_parkAirportMutex);
    g_userStand.clear();
}

TEST_F(ParkAirportListTest, ParkedCountsAndAverageHours)
{
    g_liveAcs.clear();
    g_staticAcs.clear();
    // The first argument is the half-hour of the day, the second the weekday from 1. Now is slot 2
    // of the week; Sunday 23:00 is 6 * 48 + 46 = 334, and 2 - 334 + 336 gives 4 half-hours.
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
    // The queued aircraft is left out, the leaving one still counts. 4 and 0 half-hours over two
    // aircraft average 1.0 hour, and half an hour is added on top: 1.5.
    EXPECT_FLOAT_EQ(g_mainWindow.g_staticParkedHours.load(), 4.0f / 4 + 0.5f);

    LiveAc live;
    live.spawnState = SpawnState::active;
    live.motionState = MotionState::parked;
    live.parkedSince = gf_makeWeekSlot(46, 7);
    g_liveAcs.push_back(live);
    // The same aircraft again, but taxiing: it is not counted and does not change the average,
    // which is 2.0 plus 0.5 hours.
    live.motionState = MotionState::taxi;
    g_liveAcs.push_back(live);
    EXPECT_EQ(gf_countLiveParked(true), 1);
    EXPECT_FLOAT_EQ(g_mainWindow.g_liveParkedHours.load(), 2.5f);
    g_liveAcs.clear();
    EXPECT_EQ(gf_countLiveParked(true), 0);
    // An empty table gives 0, neither a division by zero nor the added half hour.
    EXPECT_FLOAT_EQ(g_mainWindow.g_liveParkedHours.load(), 0.0f);
    g_staticAcs.clear();
}

}  // namespace
