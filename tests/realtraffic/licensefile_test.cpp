// The RealTraffic key file: which file counts, what is read, and that the key never reaches the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/usererror.h"
#include "realtraffic/licensefile.h"

namespace {

// The working folder with an application data folder of its own.
struct KeyFiles {
    // Declared first, since the constructor builds the other paths from this folder.
    qlbytest::WorkFolder work;
    std::filesystem::path appFile;
    // Stays without a value when APPDATA was not set, so the destructor can tell an unset variable
    // from one that was set and remove it again.
    std::optional<std::string> oldAppData;

    KeyFiles()
    {
        if (const char* v = std::getenv("APPDATA"))
            oldAppData = v;
        // Moves the application data folder below the working folder, so a real key file on the
        // machine that runs the tests has no influence.
        setenv("APPDATA", (work.path() / "appdata").c_str(), 1);
        appFile = work.path() / "appdata" / "InsideSystems" / "RealTraffic.lic";
    }
    ~KeyFiles()
    {
        if (oldAppData)
            setenv("APPDATA", oldAppData->c_str(), 1);
        else
            unsetenv("APPDATA");
    }
    void app(const std::string& text) { qlbytest::writeFile(appFile, text); }
    void here(const std::string& text) { qlbytest::writeFile(work.path() / "RealTraffic.lic", text); }
    // The error number of gf_findRtLicense, 0 when it succeeded.
    int find(std::string* message = nullptr)
    {
        try {
            gf_findRtLicense();
            return 0;
        } catch (const UserErrorException& e) {
            if (message)
                *message = e.what();
            // atoi reads the leading digits, so a message has to begin with its number to be
            // counted: a text starting with "901" gives 901. Other kinds of exceptions are not
            // caught here and fail the test.
            return std::atoi(e.what());
        }
    }
};

}  // namespace

TEST(RtLicense, ChoosesTheApplicationFileAndNeverLogsTheKey)
{
    struct Case {
        const char* name;
        const char* app;   // nullptr: no file
        const char* here;  // nullptr: no file
        int error;
        const char* key;
        const char* logged;  // a text the log holds
    } cases[] = {
        {"only the working folder's file", nullptr, R"({"License":"KEY-HERE","Name":"x"})", 0, "KEY-HERE",
         "Your RealTraffic license was taken from 'RealTraffic.lic'"},
        {"both with the same key", R"({"License":"KEY-APP"})", R"({"License":"KEY-APP"})", 0, "KEY-APP",
         "InsideSystems/RealTraffic.lic'"},
        {"working folder's file is the template", R"({"License":"KEY-APP"})",
         R"({"License":"fill in your license here","Name":"x"})", 0, "KEY-APP", "taken from"},
        {"two different keys", R"({"License":"KEY-APP"})", R"({"License":"KEY-HERE"})", 900, "",
         "===> Two different RT licenses found:"},
        {"application file without key wins", "{}", R"({"License":"KEY-HERE"})", 899, "", "No valid RealTraffic license in"},
        {"no file at all", nullptr, nullptr, 899, "", ""},
        {"an empty file", "", nullptr, 899, "", ""},
        {"only the template", nullptr, R"({"License":"fill in your license here"})", 899, "", ""},
        {"later lines are ignored", R"({"License":"KEY-APP"})" "\nthis is { not json", nullptr, 0, "KEY-APP", ""},
        // A temporary folder's name holds digits and '-' only: this key's text cannot occur in it.
        {"a number as key", R"({"License":9876.5})", nullptr, 901, "", ""},
        {"an array as first line", R"(["KEY-APP"])", nullptr, 901, "", ""},
        {"an empty array as key", R"({"License":[]})", nullptr, 899, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets new folders, so no key file and no log line of the row before can decide
        // its result.
        KeyFiles f;
        if (c.app)
            f.app(c.app);
        if (c.here)
            f.here(c.here);
        EXPECT_EQ(f.find(), c.error);
        // The key is a global that outlives f. After a failing row this also shows that the key of
        // an earlier row, such as KEY-APP, was not left standing.
        EXPECT_EQ(g_rtLicense, c.key);
        const std::string log = f.work.log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // Every row looks for all three texts and not only for its own key, because with two
        // different files either key could slip into the log.
        for (const char* key : {"KEY-APP", "KEY-HERE", "9876.5"})
            EXPECT_EQ(log.find(key), std::string::npos) << log;
    }
}

TEST(RtLicense, BrokenJsonReportsWhereItBrokeButNotTheBytes)
{
    KeyFiles f;
    f.here(R"({"License":"SECRET-KEY-123)");  // the closing quote is missing
    std::string message;
    EXPECT_EQ(f.find(&message), 901);
    EXPECT_NE(message.find("No license found in 'RealTraffic.lic'. Problem: "), std::string::npos) << message;
    EXPECT_NE(message.find("byte"), std::string::npos) << message;
    // The parser's own message quotes the text it read last, which here is the key itself, so that
    // message must not be passed on whole.
    EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
    EXPECT_EQ(f.work.log().find("SECRET"), std::string::npos);

    f.here(R"({"License":true})");
    EXPECT_EQ(f.find(&message), 901);
    // Naming the kind of value found tells the user what is wrong without showing the value.
    EXPECT_NE(message.find("boolean"), std::string::npos) << message;

    // Numbers beyond the range of a double are refused by the parser with an error of another kind.
    for (const char* line : {R"({"License": 1e400})", R"({"License":"SECRET-KEY-123","Name":-1e400})"}) {
        SCOPED_TRACE(line);
        // The largest double is about 1.8e308, so 1e400 overflows. nlohmann throws out_of_range
        // for it and not parse_error; a handler for parse errors alone would let it escape, and
        // find() would not catch it either.
        f.here(line);
        EXPECT_EQ(f.find(&message), 901);
        EXPECT_NE(message.find("No license found in 'RealTraffic.lic'. Problem: "), std::string::npos) << message;
        // In the second line the key stands before the bad number, so the parser has already read
        // it when it fails.
        EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
        EXPECT_EQ(message.find("1e400"), std::string::npos) << message;
        // The failed read must leave no key behind, although the second line holds a well-formed
        // one.
        EXPECT_EQ(g_rtLicense, "");
    }
}
