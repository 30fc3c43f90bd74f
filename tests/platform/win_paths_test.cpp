// Windows path texts mapped to host paths.
#include "common/testsupport.h"
#include "platform/win/appdata.h"
#include "platform/win/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// Checks how Windows path texts turn into host paths below a temporary root folder. The fixture
// installs that root before each test and hands over an empty path afterwards, so this
// process-wide setting ends with the test that made it. The tests compare gf_hostPath and
// gf_queryAppDataFolder with paths built by hand from root(). Some create files first, because the
// names found on disk decide the spelling of the result.
class WinPaths : public ::testing::Test {
protected:
    void SetUp() override { gf_setWindowsRoot(m_root.path()); }
    void TearDown() override { gf_setWindowsRoot({}); }
    fs::path root() const { return m_root.path(); }
    qlbytest::TempDir m_root;
};

TEST_F(WinPaths, DrivesSeparatorsAndHostPaths)
{
    struct Case {
        const char* text;
        fs::path want;
    } cases[] = {
        {"C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\", root() / "c/Program Files/Lockheed Martin/Prepar3D v5"},
        {"d:/Scenery\\World", root() / "d/Scenery/World"},
        {"C:", root() / "c"},
        {"C:relative\\x", root() / "c/relative/x"},
        {"\\Users\\x", root() / "c/Users/x"},
        {"\\\\server\\share\\f.txt", root() / "unc/server/share/f.txt"},
        {"airports\\learned\\EDDF.xml", "airports/learned/EDDF.xml"},
        {".\\input\\.\\dbase.enc", "input/dbase.enc"},
        {"/tmp/qlby/x", "/tmp/qlby/x"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_hostPath(c.text), c.want) << c.text;
    fs::path mapped = gf_hostPath("C:\\a\\b");
    // The result is fed back in: a path that was mapped once must come out unchanged and not be
    // nested below the root a second time.
    EXPECT_EQ(gf_hostPath(mapped), mapped) << "idempotent";
}

TEST_F(WinPaths, MissingComponentsFoundIgnoringCase)
{
    qlbytest::writeFile(root() / "c/Program Files/Lockheed Martin/Prepar3D v5/SimObjects/Airplanes/B738/aircraft.cfg", "x");
    const fs::path base = root() / "c/Program Files/Lockheed Martin/Prepar3D v5";
    EXPECT_EQ(gf_hostPath("c:\\PROGRAM FILES\\lockheed martin\\prepar3d V5\\simobjects\\AIRPLANES\\b738\\Aircraft.CFG"),
              base / "SimObjects/Airplanes/B738/aircraft.cfg");
    // A missing tail keeps its own spelling below the last component found.
    EXPECT_EQ(gf_hostPath("C:\\program files\\Lockheed Martin\\Prepar3D v5\\New Folder\\File.txt"), base / "New Folder/File.txt");
    // An exact match wins over another spelling.
    qlbytest::writeFile(root() / "c/data/file.txt", "lower");
    // The two names differ only in case, so this part needs a host file system that tells them
    // apart.
    qlbytest::writeFile(root() / "c/data/FILE.txt", "upper");
    EXPECT_EQ(gf_hostPath("C:\\data\\FILE.txt"), root() / "c/data/FILE.txt");
    // "File.txt" matches neither name exactly; 'F' (0x46) sorts before 'f' (0x66), so FILE.txt is
    // taken.
    EXPECT_EQ(gf_hostPath("C:\\data\\File.txt"), root() / "c/data/FILE.txt") << "the first in byte order";

    // Relative paths stay relative to the working folder.
    fs::path cwd = fs::current_path();
    // A relative path is looked up from the process's working folder, so the test has to move into
    // the root for the call.
    fs::current_path(root());
    qlbytest::writeFile(root() / "Input/My_Regcodes/A.TXT", "x");
    fs::path rel = gf_hostPath("input\\my_regcodes\\a.txt");
    // The old folder is restored before the check, so a failing expectation cannot leave later
    // tests in a folder that is about to go.
    fs::current_path(cwd);
    EXPECT_EQ(rel, "Input/My_Regcodes/A.TXT");
}

TEST_F(WinPaths, ApplicationDataFolder)
{
    const char* saved = std::getenv("APPDATA");
    // The text is copied because the pointer from getenv may become invalid once the variable is
    // changed; afterwards saved only tells whether the variable existed.
    std::string keep = saved ? saved : "";
    ::unsetenv("APPDATA");
    const char* user = std::getenv("USER");
    auto folder = gf_queryAppDataFolder();
    // Without APPDATA the folder is built from USER, so on a machine where USER is not set there
    // is nothing definite to expect.
    if (user && *user) {
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, root() / "c/Users" / user / "AppData/Roaming");
    }
    ::setenv("APPDATA", "C:\\Users\\pilot\\AppData\\Roaming", 1);
    EXPECT_EQ(gf_queryAppDataFolder(), root() / "c/Users/pilot/AppData/Roaming");
    ::setenv("APPDATA", "/srv/appdata", 1);
    EXPECT_EQ(gf_queryAppDataFolder(), fs::path("/srv/appdata"));
    if (saved)
        ::setenv("APPDATA", keep.c_str(), 1);
    else
        ::unsetenv("APPDATA");
}

}  // namespace
