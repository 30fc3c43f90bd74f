// The learned parking file: saved when the park airport is left, in the folder of its file's
// publisher, with what was learned, and read back at the next visit.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "common/apfbuilder.h"
#include "common/manualclock.h"
#include "common/testsupport.h"
#include "core/mainwindow.h"
#include "core/settingchanges.h"
#include "core/settings.h"
#include "scenery/apffile.h"
#include "scenery/parkairport.h"
#include "scenery/qualityfactor.h"
#include "staticfixture.h"
#include "traffic/learnedsave.h"
#include "traffic/parkairportlist.h"
#include "traffic/parkingdriver.h"
#include "traffic/schedules.h"
#include "traffic/standlearning.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

using staticfixture::at;

namespace {

// Fixture for a full visit: writeParkFile creates the airport's file, lf_setParkAirport and
// lf_readParkedFile load it, and gf_clearStaticParking or lf_saveLearnedFile writes the learned
// part. File paths are taken relative to the work folder of the base fixture.
class LearnedSaveTest : public StaticParkingTest {
protected:
    void SetUp() override {
        StaticParkingTest::SetUp();
        // The large number is a whole count of days (20454 * 86400), so the time of day comes from
        // 3723 = 3600 + 2 * 60 + 3. Saved messages begin with that time, and a fixed clock lets
        // the tests compare the whole line.
        clock.setWallSeconds(1767225600 + 3723);  // 01:02:03 UTC
    }
    // EGLL's parking file with three stands, each with an entry of the file.
    void writeParkFile(const std::string& publisher) const {
        qlbytest::ApfBuilder apf;
        apf.param("airport_name", "Heathrow").param("publisher", publisher).param("altitude", "83");
        for (int i = 0; i < 3; ++i) {
            const Lalo p = at(300.0 * i, 0);
            apf.stand(fmt::format("S{}", i + 1), p.lat, p.lon, {{"radius", "30"}});
            // The entry belongs to the stand added just before it, so this call must follow
            // stand(). The G-FIL prefix keeps the file's own entries apart from the learned G-LRN
            // ones when the saved text is searched.
            apf.opt({{"reg", fmt::format("G-FIL{}", i)}, {"airl", "BAW"}, {"type", "A320"}, {"day", "3"}, {"hh", "10"}});
        }
        // The location is the same for each publisher. The folder of the learned file therefore
        // follows from the publisher parameter and not from where the parking file lies.
        apf.write(work->path() / "airports/my_thirdparty/EGLL.xml");
    }
    // Airline and type equal those of the file's entries; only callsign and registration vary, and
    // the hexid is the same for each record.
    static AcRecord aircraft(const std::string& callsign, const std::string& registration) {
        AcData identity;
        identity.callsign = callsign;
        identity.registration = registration;
        identity.airline = "BAW";
        identity.type = "A320";
        AcRecord record(identity);
        record.hexid = 0x400001;
        return record;
    }
    std::string readBack(const std::string& path) const { return qlbytest::readFile(work->path() / path); }
    std::string messageLine() const {
        // The text is copied while the lock is held, so the caller gets its own string and needs
        // no lock for comparing it.
        std::lock_guard lock(g_mainWindow.messageMutex);
        return g_mainWindow.g_windowMessageText;
    }

    // As a member the clock exists before SetUp and lasts until after TearDown, so it covers a
    // save made there as well.
    qlbytest::ManualClock clock;
};

}  // namespace

TEST_F(LearnedSaveTest, SavedInThePublishersFolderWhenTheAirportIsLeftAndReadBackAtTheNextVisit) {
    // The publishers stock and simaddon have folders of their own directly under learned; another
    // name becomes a folder below thirdparty, with its spaces kept.
    struct Case {
        const char* publisher;
        const char* path;
    } cases[] = {{"stock", "airports/learned/stock/EGLL.xml"},
                 {"simaddon", "airports/learned/simaddon/EGLL.xml"},
                 {"ACME Sceneries", "airports/learned/thirdparty/ACME Sceneries/EGLL.xml"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.publisher);
        writeParkFile(c.publisher);
        lf_setParkAirport("EGLL");
        ASSERT_EQ(lf_readParkedFile(), "");
        ASSERT_TRUE(g_parkFileLoaded.load());
        // Learned: a visit on S1, an entry set aside by the schedule search (its aircraft flies right
        // now) on S3, and S2's radius; nothing on S2's schedule.
        ASSERT_TRUE(lt_addStandOption(1, aircraft("BAW1", "G-LRN1"), true, false, gf_makeWeekSlot(12, 3), false));
        // Stand numbers start at 1 while g_stands starts at 0, so stand 3 is g_stands[2].
        ASSERT_TRUE(lt_addStandOption(3, aircraft("BAW3", "G-LRN3"), true, false, gf_makeWeekSlot(14, 4), false));
        // An index of 0 marks the entry as set aside. It must still be saved, or an aircraft that
        // happens to be flying when the airport is left would be forgotten.
        g_stands[2].options.back().index = 0;
        // Radii are held in nautical miles: 35 m replaces the 30 of the file. radiusChanged is set
        // with it, and the saved file shows it as radius_change.
        g_stands[1].radius = 35 / 1852.0;
        g_stands[1].radiusChanged = true;
        // The two calls of lt_addStandOption are counted; writing the radius directly adds
        // nothing, so the message speaks of 2 updates and not 3.
        EXPECT_EQ(g_standChangeCount, 2);
        // Cleared so that the message below ends without the addition about parameter changes.
        g_learnedParamsChanged = false;

        // Leaving the airport does the saving; the test does not call lf_saveLearnedFile itself.
        gf_clearStaticParking();
        EXPECT_EQ(messageLine(), fmt::format("01:02:03 '{}' saved with 2 updates ", c.path));
        EXPECT_TRUE(logged(fmt::format("01:02:03 '{}' saved with 2 updates ", c.path)));
        // Both counters start again after a save, so the same updates are not reported a second
        // time.
        EXPECT_EQ(g_standChangeCount, 0);
        EXPECT_EQ(g_mainWindow.g_windowUpdateCount.load(), 0);
        const std::string saved = readBack(c.path);
        EXPECT_NE(saved.find("<info name=\"P3D\" value=\"v5/v6\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("G-LRN1"), std::string::npos);
        EXPECT_NE(saved.find("G-LRN3"), std::string::npos) << "an entry set aside is saved too";
        EXPECT_EQ(saved.find("G-FIL"), std::string::npos) << "the file's own entries are not";
        EXPECT_NE(saved.find("radius_change=\"true\""), std::string::npos);

        // The next visit merges it.
        lf_setParkAirport("EGLL");
        ASSERT_EQ(lf_readParkedFile(), "");
        ASSERT_EQ(g_stands.size(), 3u);
        // One entry from the parking file plus the learned one. The file's own entries are left
        // out of the learned file, so the merge does not bring them in twice.
        ASSERT_EQ(g_stands[0].options.size(), 2u);
        EXPECT_EQ(g_stands[0].options[1].reg, "G-LRN1");
        EXPECT_EQ(g_stands[0].options[1].source, 0);
        // The first argument of gf_makeWeekSlot is the half hour, and it comes back as a bit of
        // the mask: slot 12 gives 1 << 12 = 4096.
        EXPECT_EQ(g_stands[0].options[1].halfHours, uint64_t{1} << 12);
        ASSERT_EQ(g_stands[2].options.size(), 2u);
        EXPECT_EQ(g_stands[2].options[1].reg, "G-LRN3");
        // The 0 that set the entry aside is not kept over the visit: read back, it is an ordinary
        // second entry of its stand.
        EXPECT_EQ(g_stands[2].options[1].index, 2);
        // Converted back to metres and compared with a tolerance, as the value went through text
        // and two conversions.
        EXPECT_NEAR(g_stands[1].radius * 1852, 35, 1e-9);
        // Set to zero before the airport is left again, so this pass hands no updates on to the
        // next publisher.
        g_standChangeCount = 0;
        gf_clearStaticParking();
    }
}

TEST_F(LearnedSaveTest, MessageCountsTheUpdatesAndNamesAParameterChange) {
    writeParkFile("stock");
    lf_setParkAirport("EGLL");
    ASSERT_EQ(lf_readParkedFile(), "");
    // The counters are set by hand and no stand learns anything, so the message is tested apart
    // from the content. The airport stays loaded after lf_saveLearnedFile, which allows a second
    // save in the same visit.
    g_standChangeCount = 1;
    lf_saveLearnedFile();
    // The trailing space belongs to the expected text. When parameters changed, the addition
    // follows right after it.
    EXPECT_EQ(messageLine(), "01:02:03 'airports/learned/stock/EGLL.xml' saved with 1 update ");
    g_standChangeCount = 3;
    g_learnedParamsChanged = true;
    lf_saveLearnedFile();
    EXPECT_EQ(messageLine(),
              "01:02:03 'airports/learned/stock/EGLL.xml' saved with 3 updates and one or more parameter changes");
    EXPECT_FALSE(g_learnedParamsChanged.load());
    EXPECT_EQ(g_standChangeCount, 0);
    const std::string saved = readBack("airports/learned/stock/EGLL.xml");
    EXPECT_EQ(saved.find("<parkpos "), std::string::npos) << "no stand learned anything";
    EXPECT_NE(saved.find("name=\"parking_percentage\""), std::string::npos) << "the settings of the airport are kept";
}

TEST_F(LearnedSaveTest, AHandmadeFileIsSavedWhole) {
    writeParkFile("stock");
    lf_setParkAirport("EGLL");
    ASSERT_EQ(lf_readParkedFile(), "");
    // The flag is set after the file has been read, so the stands are the same as for an ordinary
    // file and only the way of saving differs: the G-FIL entries are now written too.
    g_apfHandmade = true;
    g_standChangeCount = 1;
    lf_saveLearnedFile();
    EXPECT_EQ(messageLine(), "01:02:03 handmade 'airports/learned/stock/EGLL.xml' saved with 1 update ");
    const std::string saved = readBack("airports/learned/stock/EGLL.xml");
    // Computed from the stands as they are after the save. The two values in the file match only
    // if saving leaves the stands unchanged.
    const int64_t quality = gf_qualityFactor(g_stands);
    for (const std::string& text :
         {std::string("name=\"handmade\""), std::string("G-FIL0"), std::string("G-FIL1"), std::string("G-FIL2"),
          fmt::format("name=\"Qf_real\" value=\"{}\"", gf_qualityFactorReal(quality)),
          fmt::format("name=\"Qf_soft\" value=\"{}\"", gf_qualityFactorSoft(quality))})
        EXPECT_NE(saved.find(text), std::string::npos) << text;
    // The flag is global, so it is put back before another test saves an ordinary file.
    g_apfHandmade = false;
}

TEST_F(LearnedSaveTest, AFolderThatCannotBeMadeFailsTheSaveAndTheRunGoesOn) {
    writeParkFile("ACME");
    lf_setParkAirport("EGLL");
    ASSERT_EQ(lf_readParkedFile(), "");
    std::filesystem::create_directories(work->path() / "airports/learned");
    // A regular file takes the name of the thirdparty folder, so the folder for ACME cannot be
    // created below it. A publisher other than stock or simaddon is needed for the path to lead
    // through here.
    qlbytest::writeFile(work->path() / "airports/learned/thirdparty", "a file where the folder belongs");
    g_standChangeCount = 4;
    g_learnedParamsChanged = true;
    EXPECT_NO_THROW(gf_clearStaticParking());
    EXPECT_EQ(messageLine(), "01:02:03 saving 'airports/learned/thirdparty/ACME/EGLL.xml' did not succeed");
    // The counters are cleared and the parking file counts as unloaded although nothing was
    // written: a failed save is not carried over to the next airport.
    EXPECT_EQ(g_standChangeCount, 0);
    EXPECT_FALSE(g_learnedParamsChanged.load());
    EXPECT_FALSE(g_parkFileLoaded.load());
}
