// Versions from text and their order.
#include "common/logcapture.h"
#include "core/version.h"

#include <gtest/gtest.h>

namespace {

// Parses versions from dotted, dashed and JSON text and compares them member by member. Unusable
// text does not throw: members read before the error stay and the others are zero, as
// 1.2.99999999999 gives 1.2.0. 4294967297 is 2^32 + 1 and must not wrap round to 1.
TEST(Version, FromText)
{
    qlbytest::LogCapture log;
    struct Case {
        const char* text;
        VersionData want;
    } cases[] = {
        {"11.2.0", {11, 2, 0}}, {"11-2-0", {11, 2, 0}}, {"", {0, 0, 0}},  {"1.2", {0, 0, 0}},
        {"{\"major\":3}", {3, 0, 0}}, {"{\"major\":1,\"minor\":4,\"patch\":7}", {1, 4, 7}},
        {"[1,2,3]", {0, 0, 0}},   {"abc", {0, 0, 0}},   {"1.2.99999999999", {1, 2, 0}},
        // Members beyond the 32-bit range are errors; the members before them stay.
        {"{\"major\":11,\"minor\":21e10,\"patch\":1}", {11, 0, 0}}, {"{\"major\":4294967297}", {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionData(c.text), c.want) << c.text;
    auto body = log.body();
    // Several unusable texts give zeros without any message, so a zero version is not always
    // explained in the log.
    ASSERT_EQ(body.size(), 4u);
    EXPECT_EQ(body[0].rfind("VersionData exception: ", 0), 0u) << body[0];
    EXPECT_EQ(body[1], "VersionData exception: parse error in version string");
    EXPECT_EQ(body[2], "VersionData exception: version member \"minor\" is out of range");
    EXPECT_EQ(body[3], "VersionData exception: version member \"major\" is out of range");
    EXPECT_EQ(g_programVersion.toString(), "11.2.0");
}

TEST(Version, OrderIsMajorMinorPatch)
{
    // A higher patch must not outweigh a lower minor number.
    EXPECT_LT(VersionData(11, 1, 9), VersionData(11, 2, 0));
    EXPECT_LT(VersionData(10, 9, 9), VersionData(11, 0, 0));
    EXPECT_GT(VersionData(12, 0, 0), g_programVersion);
    EXPECT_EQ(VersionData("11.2.0"), g_programVersion);
}

}  // namespace
