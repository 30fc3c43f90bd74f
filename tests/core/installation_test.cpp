// The Prepar3D installation lookup against the registry stand-in.
#include "common/testsupport.h"
#include "core/installation.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"

#include <gtest/gtest.h>

namespace {

// Tests the Prepar3D lookup and the registry key class on a text file instead of a real registry.
// The fixture points the Windows root at a temporary folder, and each test writes registry text
// there before it queries. The root is cleared in TearDown, while the folder still exists, because
// m_root is destroyed only afterwards.
class InstallationTest : public ::testing::Test {
protected:
    void SetUp() override { gf_setWindowsRoot(m_root.path()); }
    void TearDown() override { gf_setWindowsRoot({}); }
    void registry(const std::string& text) { qlbytest::writeFile(gf_registryFileName(), text); }
    qlbytest::TempDir m_root;
};

// Backslashes are doubled once for C++ and once for the registry text, so the value read has
// single ones. This key names its hive and V6 below does not; both forms are accepted.
const char* const V5 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\n"
                       "\"SetupPath\"=\"C:\\\\Program Files\\\\Lockheed Martin\\\\Prepar3D v5\\\\\"\n";
const char* const V6 = "[SOFTWARE\\Lockheed Martin\\Prepar3D v6]\n"
                       "\"SetupPath\"=\"D:\\\\P3D v6\"\n";

TEST_F(InstallationTest, VersionsFoundInThe64BitView)
{
    // The key alone decides whether a version is installed, while the path also needs a plain
    // string value. A key without SetupPath therefore counts as installed with an empty path.
    struct Case {
        const char* name;
        std::string file;
        bool v5, v6;
        std::string path5, path6;
    } cases[] = {
        {"no registry file", "", false, false, "", ""},
        {"v5 only", V5, true, false, "C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\", ""},
        {"v6 only", V6, false, true, "", "D:\\P3D v6"},
        {"both", std::string(V5) + V6, true, true, "C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\", "D:\\P3D v6"},
        {"32-bit view only", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Lockheed Martin\\Prepar3D v5]\n\"SetupPath\"=\"C:\\\\x\"\n",
         false, false, "", ""},
        {"key without SetupPath", "[SOFTWARE\\Lockheed Martin\\Prepar3D v5]\n\"Other\"=\"x\"\n", true, false, "", ""},
        {"SetupPath not a plain string", "[SOFTWARE\\Lockheed Martin\\Prepar3D v6]\n\"SetupPath\"=expand:\"%ProgramFiles%\\\\P3D\"\n",
         false, true, "", ""},
        {"other case", "[software\\LOCKHEED MARTIN\\prepar3d V6]\n\"setuppath\"=\"E:\\\\P3D\"\n", false, true, "", "E:\\P3D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, so nothing from the case before can answer the queries.
        std::filesystem::remove(gf_registryFileName());
        if (!c.file.empty())
            registry(c.file);
        EXPECT_EQ(gf_p3dInstalled(5), c.v5);
        EXPECT_EQ(gf_p3dInstalled(6), c.v6);
        EXPECT_EQ(gf_p3dSetupPath(5), std::filesystem::path(c.path5));
        EXPECT_EQ(gf_p3dSetupPath(6), std::filesystem::path(c.path6));
    }
}

TEST_F(InstallationTest, RegistryFailuresNameTheCall)
{
    // The key is stored under WOW6432Node, so the same subkey name fails in the 64-bit view and
    // opens in the 32-bit one.
    registry("[SOFTWARE\\WOW6432Node\\Vendor\\App]\n\"Count\"=dword:0000002a\n\"Name\"=\"a \\\"quoted\\\" text\"\n");
    RegKey key;
    try {
        key.open(RegHive::localMachine, "SOFTWARE\\Vendor\\App", RegView::view64);
        FAIL() << "opened";
    } catch (const RegException& e) {
        EXPECT_STREQ(e.what(), "RegOpenKeyExW failed.");
        EXPECT_EQ(e.code, REG_ERROR_FILE_NOT_FOUND);
    }
    // The object can be used again after a failed open.
    key.open(RegHive::localMachine, "SOFTWARE\\Vendor\\App", RegView::view32);
    // Value names ignore case, and the escaped quotes come back as plain ones.
    EXPECT_EQ(key.getStringValue("name"), "a \"quoted\" text");
    try {
        key.getStringValue("Count");
        FAIL() << "read a dword as text";
    } catch (const RegException& e) {
        EXPECT_STREQ(e.what(), "RegGetValueW failed.");
        EXPECT_EQ(e.code, REG_ERROR_UNSUPPORTED_TYPE);
    }
    EXPECT_THROW(key.getStringValue("Missing"), RegException);
    key.close();
    // Closing leaves the object usable but without a key, so a read throws.
    EXPECT_THROW(key.getStringValue("Name"), RegException);
    // A key exists when a key below it is listed, as in the registry.
    key.open(RegHive::localMachine, "SOFTWARE\\Vendor", RegView::view32);
    EXPECT_TRUE(key.isOpen());
}

}  // namespace
