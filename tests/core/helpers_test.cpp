// Splitting, trimming, formatters, folders and task slots.
#include "common/logcapture.h"
#include "common/testsupport.h"
#include "core/helpers.h"

#include <gtest/gtest.h>
#include <gsl/gsl>
#include <pugixml.hpp>

#include <set>
#include <thread>

using Strings = std::vector<std::string>;

namespace {

// Pins down the small text, number, random, folder and threading helpers by their edge cases. Most
// tests are plain input and output pairs. The random and task slot tests also depend on shared
// state: the generator g_rng, and the counters g_maxRunningTasks and g_runningTasks, which the
// last test sets itself. The folder test works in a temporary directory and reads messages through
// a captured log.
TEST(Helpers, UserErrorMessages)
{
    // Code 99 leaves the text bare; the other codes tried here are put in front of it.
    EXPECT_STREQ(UserErrorException(99, "x").what(), "x");
    EXPECT_STREQ(UserErrorException(41, "x").what(), "41: x");
    try {
        throw UserErrorException(5, "No access");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "5: No access");
    }
}

TEST(Helpers, SplitAndTrim)
{
    // Empty text gives no pieces, but each comma adds one, so "," gives two empty pieces. Both
    // split functions must agree on every row.
    struct Case {
        const char* text;
        Strings pieces;
    } cases[] = {
        {"", {}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {" , ", {"", ""}},
        {" a , b ", {"a", "b"}},
        {" a ,b,", {"a", "b", ""}},
        {"\tEDDF\r\n", {"EDDF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gf_splitComma(c.text), c.pieces);
        std::list<std::string> list = gf_splitCommaToList(c.text);
        EXPECT_EQ(Strings(list.begin(), list.end()), c.pieces);
    }
    EXPECT_EQ(gf_splitTrim("a | b|", '|'), (Strings{"a", "b", ""}));
    EXPECT_EQ(gf_trim(" \t"), "");
    // These bytes are a UTF-8 no-break space. Trimming leaves it alone, as it does the vertical
    // tab below.
    EXPECT_EQ(gf_trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
    EXPECT_EQ(gf_trim("\vx "), "\vx");

    // The binding is a copy of the pair, so the function can change the text in place.
    for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{{"A, B ,C", "A,B,C"}, {"A,B", "A,B"}, {"", ""}, {" ", ""}}) {
        gf_normaliseCommaList(in);
        EXPECT_EQ(in, out);
    }
}

TEST(Helpers, SmallFormatters)
{
    EXPECT_EQ(gf_pluralSuffix(1), "");
    // Negative counts take no suffix, while zero does.
    EXPECT_EQ(gf_pluralSuffix(-3), "");
    EXPECT_EQ(gf_pluralSuffix(std::int64_t{-3}), "");
    EXPECT_EQ(gf_pluralSuffix(0), "s");
    EXPECT_EQ(gf_pluralSuffix(2), "s");
    EXPECT_EQ(gf_pluralSuffix(std::uint64_t{1}), "");
    EXPECT_EQ(gf_pluralSuffix(std::uint64_t{0}), "s");
    EXPECT_EQ(gf_percent(1, 3), 33);
    EXPECT_EQ(gf_percent(2, 3), 67);
    EXPECT_EQ(gf_percent(5, 0), 0);
    EXPECT_EQ(gf_percent(5, -2), 0);
    // The percentage of 2^40 out of 1 does not fit the result type, so it throws instead of
    // wrapping.
    EXPECT_THROW(gf_percent(std::int64_t{1} << 40, 1), gsl::narrowing_error);
    EXPECT_EQ(gf_floatText(3.0f), "3");
    EXPECT_EQ(gf_floatText(2.5f), "2.5");
    EXPECT_EQ(gf_floatText(0.0f), "0");
    EXPECT_EQ(gf_uintToText(4294967295u), "4294967295");
    EXPECT_TRUE(gf_equalsIgnoringStars("**ABC**", "ABC"));
    EXPECT_FALSE(gf_equalsIgnoringStars("ABC", "abc"));
    // Stars are dropped, not matched as wildcards: "AB*C" becomes "ABC", which is not "ABCD".
    EXPECT_FALSE(gf_equalsIgnoringStars("AB*C", "ABCD"));
    EXPECT_TRUE(gf_equalsUpper("DLH", "dLh"));
    // Only the second text is raised to upper case, so a lower-case first text cannot match.
    EXPECT_FALSE(gf_equalsUpper("dlh", "dlh"));
    EXPECT_EQ(gf_extractPathTag("<Path>My Folder </Path>"), "My Folder ");
    EXPECT_EQ(gf_extractPathTag("</Path><Path>x</Path>"), "");
    EXPECT_EQ(gf_extractPathTag("<Path>x"), "");
    EXPECT_EQ(gf_extractPathTag("<Path></Path>"), "");

    // 34 stars, a 12-character padded title and 34 stars make 80, the same length as the 70 + 10
    // stars of the untitled line below.
    EXPECT_EQ(gf_bannerLine(70, 0, true, false, "parameters"), "\n" + std::string(34, '*') + " parameters " + std::string(34, '*'));
    EXPECT_EQ(gf_bannerLine(70, 10, false, true, ""), std::string(80, '*') + "\n");
    // The two halves are equal, so an odd width of 5 rounds up to 6.
    EXPECT_EQ(gf_bannerLine(5, 0, false, false, ""), std::string(6, '*'));
    EXPECT_EQ(gf_bannerLine(10, 0, true, true, "a title that is too long"), "a title that is too long\n");
}

TEST(Helpers, RandomHelpersDrawFromTheThreadsGenerator)
{
    Strings one{"x"};
    std::mt19937 before = g_rng;
    gf_shuffledCopy(one);
    EXPECT_EQ(one, Strings{"x"});
    // Comparing generator states shows that a one-element list costs no random number.
    EXPECT_EQ(before, g_rng) << "nothing drawn";

    Strings list{"a", "b", "c", "d"};
    std::set<Strings> orders;
    for (int i = 0; i < 200; ++i) {
        Strings copy = list;
        gf_shuffledCopy(copy);
        EXPECT_EQ(std::multiset<std::string>(copy.begin(), copy.end()), std::multiset<std::string>(list.begin(), list.end()));
        orders.insert(copy);
    }
    // Four elements have 24 orders; over 200 shuffles more than half must turn up.
    EXPECT_GT(orders.size(), 12u);

    std::set<double> values;
    for (int i = 0; i < 100; ++i)
        values.insert(gf_jitter(100.0, 10.0));
    // The result is one of the two ends, with nothing in between.
    EXPECT_EQ(values, (std::set<double>{90.0, 110.0}));
    before = g_rng;
    EXPECT_EQ(gf_jitter(100.0, 0.0), 100.0);
    EXPECT_NE(before, g_rng) << "drawn all the same";

    std::mt19937 other;
    // The lambda names g_rng inside the new thread, so it copies that thread's own generator. The
    // join makes the copy complete before it is compared.
    std::thread([&] { other = g_rng; }).join();
    EXPECT_NE(other, g_rng);
}

TEST(Helpers, FoldersAndAttributes)
{
    qlbytest::TempDir dir;
    qlbytest::writeFile(dir / "f/a.txt", "a");
    qlbytest::writeFile(dir / "f/b.txt", "b");
    qlbytest::writeFile(dir / "f/sub/c.txt", "c");
    // Two, because neither the subfolder nor the file inside it counts.
    EXPECT_EQ(gf_countDirEntries(dir / "f"), 2u);
    EXPECT_EQ(gf_countDirEntries(dir / "missing"), 0u);

    qlbytest::LogCapture log;
    gf_cleanFolder(dir / "missing");
    EXPECT_EQ(log.body().at(0), "Cleaning folder: " + (dir / "missing").string());
    EXPECT_THROW(
        {
            try {
                // The non-empty subfolder cannot be removed, and the filesystem error arrives as a
                // user error with code 5.
                gf_cleanFolder(dir / "f");
            } catch (const UserErrorException& e) {
                EXPECT_EQ(std::string(e.what()).rfind("5: Filesystem error: ", 0), 0u) << e.what();
                throw;
            }
        },
        UserErrorException);
    std::filesystem::remove_all(dir / "f/sub");
    // The failed attempt may already have deleted the other files, so a new one guarantees there
    // is something to clean.
    qlbytest::writeFile(dir / "f/d.txt", "d");
    gf_cleanFolder(dir / "f");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "f"));

    pugi::xml_document doc;
    doc.load_string("<a x=\"1\" x=\"2\"/>");
    EXPECT_EQ(gf_attributeText(doc.child("a"), "x"), "1");
    EXPECT_EQ(gf_attributeText(doc.child("a"), "y"), "");
    EXPECT_EQ(gf_attributeText(pugi::xml_node(), "x"), "");
}

TEST(Helpers, TaskSlotsLimitRunningTasks)
{
    g_maxRunningTasks = 2;
    g_runningTasks = 0;
    std::atomic<int> peak{0}, running{0};
    std::vector<std::thread> tasks;
    for (int i = 0; i < 12; ++i) {
        gf_waitForTaskSlot();
        // Counted by the launching thread before the task starts; counted inside the task, the
        // next wait could see a free slot that is already taken.
        g_runningTasks.fetch_add(1);
        tasks.emplace_back([&] {
            int now = ++running;
            int p = peak.load();
            // A failed exchange reloads p, so the loop ends once the peak is at least as high as
            // now.
            while (now > p && !peak.compare_exchange_weak(p, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Must come before the slot is given back, or a newly admitted task would be counted
            // beside this one and the peak could read 3.
            --running;
            gf_taskFinished();
        });
    }
    for (auto& t : tasks)
        t.join();
    EXPECT_LE(peak.load(), 2);
    EXPECT_EQ(g_runningTasks.load(), 0);
    g_maxRunningTasks = 1;
}

}  // namespace
