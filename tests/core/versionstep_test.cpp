// The version step at start-up: first run, same version, program updates with clean-up and
// migration of old settings.
#include "common/workfolder.h"
#include "core/settings.h"
#include "core/versionstep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

// Runs the start-up version step in a temporary working folder and checks files, settings, the
// saved parameters and the log afterwards. The stored PROGRAM_VERSION selects the path: none means
// first run, an equal or newer one leaves old files alone, an older one triggers clean-up and
// forced scans, and a sufficiently old one also migrates settings. Each path ends with the current
// version stored. This text is what the key file must contain when no key of the user's is found.
constexpr const char* c_template = R"({"License":"fill in your license here","Name":"unknown"})";

class VersionStep : public ::testing::Test {
protected:
    // The step looks for the user's own key file below APPDATA, so this points to an empty
    // temporary folder and keeps the real profile out of the test.
    void SetUp() override { ::setenv("APPDATA", appData.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("APPDATA"); }

    static bool ownerOnly(const fs::path& p)
    {
        const auto perms = fs::status(p).permissions();
        return (perms & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
    }
    // Leftovers of older versions in the working folder.
    void plantOldFiles()
    {
        for (const char* f : {"EHAM.xml", "LFPG1.xml", "versions.json", "input/airports_p3d.xml",
                              "install_new_version.exe", "TO_BE_LEARNED_OFFLINE/x/EDDL.xml", "notes.txt"})
            qlbytest::writeFile(work / f, "x");
        // A folder with a name like an airport file; the clean-up must remove files only and leave
        // it in place.
        fs::create_directories(work / "ABCD.xml");
        qlbytest::writeFile(work / "RealTraffic.lic", "{\"License\":\"mine\"}");
    }

    qlbytest::WorkFolder work;
    qlbytest::TempDir appData;
};

}  // namespace

TEST_F(VersionStep, FirstRunWithoutKeyFileWritesTheTemplate)
{
    // No version is stored beforehand, which makes this a first run.
    gf_programVersionStep();
    EXPECT_EQ(PROGRAM_VERSION.value.get(), "11.2.0");
    EXPECT_THAT(work.parameters(), HasSubstr(R"(name="PROGRAM_VERSION" value="11.2.0")"));
    EXPECT_EQ(qlbytest::readFile(work / "RealTraffic.lic"), c_template);
    EXPECT_TRUE(ownerOnly(work / "RealTraffic.lic"));
    EXPECT_THAT(work.log(), HasSubstr("A RealTraffic license file 'RealTraffic.lic' has been created for you "
                                      "to fill in your license key"));
}

TEST_F(VersionStep, FirstRunCopiesTheUsersKeyFileOwnerOnlyWithoutLoggingIt)
{
    const std::string secret = R"({"License":"ABCDEF-SECRET-123","Name":"Pilot"})";
    const fs::path source = appData / "InsideSystems/RealTraffic.lic";
    qlbytest::writeFile(source, secret);
    // The source is opened to everybody on purpose: the copy has to be owner-only and must not
    // inherit these permissions.
    fs::permissions(source, fs::perms::all);
    gf_programVersionStep();
    EXPECT_EQ(qlbytest::readFile(work / "RealTraffic.lic"), secret);
    EXPECT_TRUE(ownerOnly(work / "RealTraffic.lic"));
    const std::string log = work.log();
    EXPECT_THAT(log, HasSubstr("Copied your '" + source.string() + "' to here"));
    EXPECT_THAT(log, Not(HasSubstr("ABCDEF-SECRET")));
    EXPECT_FALSE(fs::exists(work / "RealTraffic.lic.tmp"));
}

TEST_F(VersionStep, FirstRunKeepsAKeyFileAlreadyThere)
{
    // The content is not even valid JSON, yet the file stays: its presence alone decides, and a
    // key below APPDATA does not replace it.
    qlbytest::writeFile(work / "RealTraffic.lic", "mine");
    qlbytest::writeFile(appData / "InsideSystems/RealTraffic.lic", "theirs");
    gf_programVersionStep();
    EXPECT_EQ(qlbytest::readFile(work / "RealTraffic.lic"), "mine");
}

TEST_F(VersionStep, SameOrNewerVersionOnlyReplacesAMissingKeyFile)
{
    // The newer version stands for a downgrade. It is treated like an equal one, and the stored
    // version still goes back to 11.2.0.
    for (const char* stored : {"11.2.0", "12.0.0"}) {
        SCOPED_TRACE(stored);
        plantOldFiles();
        // plantOldFiles also writes a key file, so it has to be removed again before the step can
        // replace it.
        fs::remove(work / "RealTraffic.lic");
        PROGRAM_VERSION.value = stored;
        MAX_LIVE.value = 20;
        // Off beforehand, so the later check shows that only a real update switches the scan on.
        SCAN_LIVERIES.value = false;
        gf_programVersionStep();
        EXPECT_EQ(PROGRAM_VERSION.value.get(), "11.2.0");
        EXPECT_TRUE(fs::exists(work / "EHAM.xml"));
        EXPECT_TRUE(fs::exists(work / "versions.json"));
        EXPECT_TRUE(fs::exists(work / "TO_BE_LEARNED_OFFLINE"));
        EXPECT_FALSE(SCAN_LIVERIES.value);
        EXPECT_EQ(qlbytest::readFile(work / "RealTraffic.lic"), c_template);
    }
    EXPECT_THAT(work.log(), Not(HasSubstr("version update")));
}

TEST_F(VersionStep, UpdateFromRecentVersionCleansUpAndForcesScansWithoutMigration)
{
    plantOldFiles();
    PROGRAM_VERSION.value = "11.1.0";
    SCAN_LIVERIES.value = false;
    SCAN_AIRPORTS.value = false;
    MAX_LIVE.value = 20;
    // Migration would turn the 20 in MAX_LIVE into 25 here. Comparing with the earlier selection
    // shows that 11.1.0 is too recent for that.
    const int liveSel = MAX_LIVE_SEL.value;
    gf_programVersionStep();

    EXPECT_EQ(PROGRAM_VERSION.value.get(), "11.2.0");
    EXPECT_THAT(work.log(), HasSubstr("This is a version update from 11.1.0 -> 11.2.0"));
    for (const char* gone : {"EHAM.xml", "versions.json", "input/airports_p3d.xml", "install_new_version.exe",
                             "TO_BE_LEARNED_OFFLINE"})
        EXPECT_FALSE(fs::exists(work / gone)) << gone;
    // Airport files count as old only with a four-letter name: EHAM.xml goes, LFPG1.xml stays.
    for (const char* kept : {"LFPG1.xml", "ABCD.xml", "notes.txt", "RealTraffic.lic"})
        EXPECT_TRUE(fs::exists(work / kept)) << kept;
    EXPECT_TRUE(SCAN_LIVERIES.value);
    EXPECT_TRUE(SCAN_AIRPORTS.value);
    const std::string params = work.parameters();
    EXPECT_THAT(params, HasSubstr(R"(name="SCAN_LIVERIES" value="true")"));
    EXPECT_THAT(params, HasSubstr(R"(name="SCAN_AIRPORTS" value="true")"));
    EXPECT_EQ(MAX_LIVE_SEL.value, liveSel);
    // The quote after the name matters, since MAX_LIVE alone would also match MAX_LIVE_SEL.
    EXPECT_THAT(params, HasSubstr(R"(name="MAX_LIVE")"));
}

TEST_F(VersionStep, UpdateFromOldVersionMigratesTheOldSettings)
{
    PROGRAM_VERSION.value = "11.0.1";
    CUSTOM_MAX_PARK.value = -1;
    MAX_LIVE.value = 20;
    AIRPORT_RANGE.value = 12;
    LATERAL_RANGE.value = 40;
    // The old settings are saved first so that the parameters file really holds entries for the
    // migration to remove.
    for (IntParameter* p : {&CUSTOM_MAX_PARK, &MAX_LIVE, &AIRPORT_RANGE, &LATERAL_RANGE})
        p->save();
    // These start values differ from the expected results, so a migration that did nothing would
    // be noticed.
    MAX_PARK_SEL.value = 0;
    MAX_LIVE_SEL.value = 0;
    RANGE.value = 2;
    gf_programVersionStep();

    // Each old value goes to the nearest choice: -1 becomes 500, 20 becomes 25 and an airport
    // range of 12 becomes 10. The lateral range of 40 is already a choice of RANGE and stays.
    EXPECT_EQ(MAX_PARK_SEL.value, 500);
    EXPECT_EQ(MAX_LIVE_SEL.value, 25);
    EXPECT_EQ(AIRP_RANGE.value, 10);
    EXPECT_EQ(RANGE.value, 40);
    const std::string params = work.parameters();
    EXPECT_THAT(params, HasSubstr(R"(name="MAX_LIVE_SEL" value="25")"));
    for (const char* old : {"\"CUSTOM_MAX_PARK\"", "\"MAX_LIVE\"", "\"LATERAL_RANGE\"", "\"AIRPORT_RANGE\"",
                            "\"AUTO_RANGE_ABOVE_HEIGHT\"", "\"AIRPORT_HEIGHT\""})
        EXPECT_THAT(params, Not(HasSubstr(old)));
    EXPECT_THAT(work.log(), HasSubstr("Parameter 'MAX_LIVE' removed"));
}

TEST(VersionStepBuckets, OldValuesMapToTheDropDownChoices)
{
    // Counts switch about halfway between two choices, so 17 still gives 10 and 18 gives 25. Zero
    // maps to itself while 1 already gives 10. Negative counts and those from 300 on become 500,
    // but 299 is still 100.
    const std::pair<int, int> counts[] = {{-1, 500}, {300, 500}, {0, 0},   {1, 10},   {17, 10},  {18, 25},
                                          {37, 25},  {38, 50},   {62, 50}, {63, 75},  {87, 75},  {88, 100},
                                          {299, 100}};
    for (auto [v, want] : counts)
        EXPECT_EQ(gf_countBucket(v), want) << v;
    // Ranges are held to 5..30 in steps of 5. The last step comes a little early: 26 gives 25, but
    // 27 already gives 30.
    const std::pair<int, int> ranges[] = {{-5, 5}, {7, 5},   {8, 10},  {12, 10}, {13, 15}, {17, 15},
                                          {18, 20}, {22, 20}, {23, 25}, {26, 25}, {27, 30}, {500, 30}};
    for (auto [v, want] : ranges)
        EXPECT_EQ(gf_airportRangeBucket(v), want) << v;
}
