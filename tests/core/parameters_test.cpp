// Loading, repairing and saving parameters.xml.
#include "common/logcapture.h"
#include "common/workfolder.h"
#include "common/testsupport.h"
#include "core/folders.h"
#include "core/parameters.h"
#include "core/settings.h"
#include "core/stopstate.h"

#include <gtest/gtest.h>

#include <functional>
#include <pugixml.hpp>

#include <fmt/format.h>

#include <thread>

using qlbytest::LogCapture;
using qlbytest::TempDir;

namespace {

// Tests the life of parameters.xml: created with defaults, read with repairs, saved key by key,
// and replaced when unreadable. The settings are global objects, so a load changes them for later
// tests too, and a test sets the values it depends on. The fixture redirects g_parametersXmlPath
// to a temporary folder. Tests write a file with lf_file, load or save, then compare the settings,
// the log and the entries read back by lf_fileEntries. The table of defaults is the reference for
// both content and order.
struct Expected {
    const char* key;
    const char* value;  // as written in the file
    // Null when the log shows the value just as the file does.
    const char* logged;
};

// Every stored setting with its default, in the order a new file records them.
const std::vector<Expected>& lf_defaults()
{
    // Built on first use and then shared. The order matters, because a new file and its log are
    // compared with it line by line; a new setting has to be added at its own place.
    static const std::vector<Expected> table = [] {
        std::vector<Expected> t;
        // Switches come first, then numbers, then texts. The colon in LAST_EPOCH_TIME: belongs to
        // the key.
        for (auto [k, v] : std::vector<std::pair<const char*, const char*>>{
                 {"SIM_TIME", "false"}, {"KEEP_SIM_TIME_PAR", "false"}, {"RT_PARKTRAFFIC_ONLY", "false"},
                 {"AFG_AUTOMATIC", "true"}, {"COLLISION_USER_AIR", "true"}, {"COLLISION_USER_GND", "true"},
                 {"COLLISION_LIVE_PARKED_GND", "false"}, {"SUPPRESS_STUB", "true"}, {"LOG", "true"},
                 {"ALWAYS_ON_TOP", "false"}, {"SCAN_LIVERIES", "true"}, {"LIG_AUTOMATIC", "true"},
                 {"LIG_PRIORITIZE", "false"}, {"SCAN_AIRPORTS", "true"}, {"LIGHT_AIRCRAFT", "true"},
                 {"HELICOPTERS", "true"}, {"HIGH_PERF_AIRCRAFT", "true"}, {"NAV_LIGHTS_WHILE_PARKED", "true"},
                 {"AUTO_RANGE", "true"}, {"LEARN_SOFT", "true"}, {"STRAIGHT_PBS_ONLY", "false"},
                 {"PARK_SOFT", "true"}, {"PARK_FAKE", "false"}, {"WEEK", "false"}, {"INITIAL_LOAD_ONLY", "false"},
                 {"GUID_CHANGES", "true"},
                 {"CUSTOM_PARKING_PERCENTAGE", "-1"}, {"MAIN_WINDOW_X", "400"}, {"MAIN_WINDOW_Y", "20"},
                 {"LATERAL_RANGE", "40"}, {"AIRPORT_RANGE", "20"}, {"AUTO_RANGE_ABOVE_HEIGHT", "49000"},
                 {"AIRPORT_HEIGHT", "18000"}, {"LAST_EPOCH_TIME:", "0"}, {"HOLDING_THRESHOLD_METERS", "250"},
                 {"MAX_HOLDING_MINUTES", "20"}, {"CUSTOM_MAX_PARK", "-1"}, {"MAX_LIVE", "-1"}, {"P3D_VERSION", "5"},
                 {"MATCHING_DEPTH", "4"}, {"RANGE", "40"}, {"MAX_FIT", "47"}, {"AR_ABOVE_HEIGHT", "48000"},
                 {"MAX_PARK_SEL", "500"}, {"MAX_LIVE_SEL", "500"}, {"AIRP_RANGE", "20"}, {"AIRP_HEIGHT", "18000"},
                 {"TIME_SHIFT_DAYS", "0"}, {"TIME_SHIFT_HOURS", "0"}, {"TIME_SHIFT_MINS", "0"}})
            t.push_back({k, v, nullptr});
        // Text settings start empty and are logged in quotes, unlike the entries above.
        for (const char* k : {"PROGRAM_VERSION", "SIM_INSTALL_PATH", "PROGRAM_INSTALL_PATH", "AIG_VERSION",
                              "DBASE_VERSION", "AIRPORTS_VERSION", "DESTINATION", "BLOCK_CALLSIGN"})
            t.push_back({k, "", "\"\""});
        return t;
    }();
    return table;
}

// Keeps file order and duplicates, which a map would lose. A file that fails to parse is reported
// as a test failure and gives an empty list.
std::vector<std::pair<std::string, std::string>> lf_fileEntries(const std::filesystem::path& path)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(path.c_str()));
    std::vector<std::pair<std::string, std::string>> out;
    for (pugi::xml_node p : doc.child("parameters").children())
        out.emplace_back(p.attribute("name").value(), p.attribute("value").value());
    return out;
}

// Values go in as they are, so a caller must escape XML characters itself. The root name can be
// changed to build a file the program does not accept.
std::string lf_file(const std::vector<std::pair<std::string, std::string>>& entries, const char* root = "parameters")
{
    std::string xml = fmt::format("<?xml version=\"1.0\"?>\n<{}>\n", root);
    for (const auto& [k, v] : entries)
        xml += fmt::format("\t<parameter name=\"{}\" value=\"{}\" />\n", k, v);
    return xml + fmt::format("</{}>\n", root);
}

class ParametersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A stop requested by an earlier test would otherwise still be in force here.
        gf_resetStopState();
        m_savedPath = g_parametersXmlPath;
        g_parametersXmlPath = (m_dir / "QLBY_P3D/parameters.xml").string();
        // Only the folder is made. Without a file, a test that writes none sees a first start.
        std::filesystem::create_directories(m_dir / "QLBY_P3D");
    }
    void TearDown() override { g_parametersXmlPath = m_savedPath; }
    std::filesystem::path file() const { return g_parametersXmlPath; }

    TempDir m_dir;
    std::string m_savedPath;
};

TEST_F(ParametersTest, FirstStartWritesEveryDefaultInListOrderAndLogsIt)
{
    // Values other than the defaults, so the test fails if the load leaves the settings in memory
    // as they were.
    RANGE.value = 7;
    BLOCK_CALLSIGN.value = "X";
    LogCapture log;
    gf_loadParameters();

    std::vector<std::pair<std::string, std::string>> want;
    for (const Expected& e : lf_defaults())
        want.emplace_back(e.key, e.value);
    EXPECT_EQ(lf_fileEntries(file()), want);
    EXPECT_EQ(RANGE.value, 40);
    EXPECT_EQ(BLOCK_CALLSIGN.value.get(), "");

    std::vector<std::string> body = log.body();
    std::vector<std::string> lines;
    // The banner begins with a line break, which shows as an empty line.
    lines.push_back("");
    lines.push_back(std::string(34, '*') + " parameters " + std::string(34, '*'));
    lines.push_back(g_parametersXmlPath + " not found, default values taken:");
    for (const Expected& e : lf_defaults())
        lines.push_back(fmt::format("{}={}", e.key, e.logged ? e.logged : e.value));
    // The values are logged before the file is written, so this line follows them.
    lines.push_back(fmt::format("'{}' saved", g_parametersXmlPath));
    // No window: every value shown in a control finds none.
    for (int id : {32808, 32818, 32853, 32820, 32846, 32847, 32840, 32841, 32859, 32860, 32861, 32828})
        lines.push_back(fmt::format("GetDlgItem failed for ID {}", id));
    // Closes the block at the same 80 characters as the title line.
    lines.push_back(std::string(80, '*'));
    lines.push_back("");
    EXPECT_EQ(body, lines);
    // An empty line ending in CR LF puts a CR between two LFs, so two LFs in a row would mean a
    // bare one had slipped through.
    EXPECT_EQ(log.bytes().find("\n\n"), std::string::npos) << "every line end is CR LF";
}

TEST_F(ParametersTest, ReadsBoolsIntsAndTextsAndRepairsTheFile)
{
    struct Case {
        const char* key;
        const char* text;  // nullptr: no value attribute
        std::function<void()> check;
    };
    // Switches go by their first character: "yes" and "1" are true, while " true" with its leading
    // space is false. Numbers skip leading spaces, accept hexadecimal and are pulled into the
    // setting's range, so 99999 becomes 100. A missing number does not take the default:
    // MATCHING_DEPTH becomes 1, not 4.
    std::vector<Case> cases{
        {"LOG", "no", [] { EXPECT_FALSE(LOG.value); }},
        {"SIM_TIME", "True", [] { EXPECT_TRUE(SIM_TIME.value); }},
        {"WEEK", "yes", [] { EXPECT_TRUE(WEEK.value); }},
        {"PARK_FAKE", "1", [] { EXPECT_TRUE(PARK_FAKE.value); }},
        {"SCAN_LIVERIES", " true", [] { EXPECT_FALSE(SCAN_LIVERIES.value); }},
        {"AUTO_RANGE", "", [] { EXPECT_FALSE(AUTO_RANGE.value); }},
        {"MAX_FIT", "0x10", [] { EXPECT_EQ(MAX_FIT.value, 16); }},
        {"P3D_VERSION", "abc", [] { EXPECT_EQ(P3D_VERSION.value, 5); }},
        {"MATCHING_DEPTH", nullptr, [] { EXPECT_EQ(MATCHING_DEPTH.value, 1); }},
        {"RANGE", "99999", [] { EXPECT_EQ(RANGE.value, 100); }},
        {"AIRP_RANGE", "7", [] { EXPECT_EQ(AIRP_RANGE.value, 7); }},
        {"MAIN_WINDOW_X", "-99999999999", [] { EXPECT_EQ(MAIN_WINDOW_X.value, -30000); }},
        {"CUSTOM_MAX_PARK", "  42", [] { EXPECT_EQ(CUSTOM_MAX_PARK.value, 42); }},
        {"SIM_INSTALL_PATH", "C:\\P3D v5 &amp; more", [] { EXPECT_EQ(SIM_INSTALL_PATH.value.get(), "C:\\P3D v5 & more"); }},
        {"DESTINATION", nullptr, [] { EXPECT_EQ(DESTINATION.value.get(), ""); }},
    };
    std::string xml = "<?xml version=\"1.0\"?>\n<parameters>\n";
    // Written in table order, which lets the checks below match entry i with case i.
    for (const Case& c : cases)
        xml += c.text ? fmt::format("\t<parameter name=\"{}\" value=\"{}\" />\n", c.key, c.text)
                      : fmt::format("\t<parameter name=\"{}\" />\n", c.key);
    // Placed after the known keys, so its index is the number of cases.
    xml += "\t<parameter name=\"UNKNOWN_KEY\" value=\"kept\" />\n</parameters>\n";
    qlbytest::writeFile(file(), xml);

    LogCapture log;
    gf_loadParameters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        c.check();
    }
    EXPECT_TRUE(log.contains(fmt::format("from '{}'", g_parametersXmlPath)));
    // The log shows the value in use after limiting, not the 99999 in the file.
    EXPECT_TRUE(log.contains("RANGE=100"));
    EXPECT_TRUE(log.contains("SIM_INSTALL_PATH=\"C:\\P3D v5 & more\""));

    // The file keeps its entries (values as they were), the unknown key, and gains every
    // missing key at its end in list order.
    auto entries = lf_fileEntries(file());
    // Guards the indexing below, which reaches one past the cases.
    ASSERT_GE(entries.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(entries[i].first, cases[i].key);
    // The spelling in the file is left alone, although the setting itself is simply true.
    EXPECT_EQ(entries[1].second, "True");
    EXPECT_EQ(entries[cases.size()], (std::pair<std::string, std::string>{"UNKNOWN_KEY", "kept"}));
    std::vector<std::string> appended;
    // Everything after the unknown key was added by the load.
    for (std::size_t i = cases.size() + 1; i < entries.size(); ++i)
        appended.push_back(entries[i].first);
    std::vector<std::string> want;
    // What should have been added is the table of defaults without the keys the file already had.
    for (const Expected& e : lf_defaults()) {
        bool present = std::any_of(cases.begin(), cases.end(), [&](const Case& c) { return c.key == std::string(e.key); });
        if (!present)
            want.push_back(e.key);
    }
    EXPECT_EQ(appended, want);
    EXPECT_EQ(entries.back().second, "");  // BLOCK_CALLSIGN with its default
}

TEST_F(ParametersTest, DuplicateKeysReadAndSaveTheFirstOnly)
{
    qlbytest::writeFile(file(), lf_file({{"RANGE", "10"}, {"RANGE", "20"}}));
    LogCapture log;
    gf_loadParameters();
    EXPECT_EQ(RANGE.value, 10);
    RANGE.value = 25;
    RANGE.save();
    auto entries = lf_fileEntries(file());
    // The save changes the entry that the load reads. Changing the second one instead would lose
    // the new value at the next start.
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"RANGE", "25"}));
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"RANGE", "20"}));
    EXPECT_EQ(log.body().back(), "RANGE=25");
}

// Folder settings differ from the rest: an empty one is taken out of the file, and a missing one
// is neither added nor logged.
TEST_F(ParametersTest, EmptyFolderKeysLeaveTheFileAndMissingOnesAreNotAdded)
{
    qlbytest::writeFile(file(), lf_file({{"lfolder3", ""}, {"afolder0", "D:\\Scenery"}}));
    LogCapture log;
    gf_loadParameters();
    EXPECT_EQ(afolder0.value.get(), "D:\\Scenery");
    EXPECT_TRUE(log.contains("Parameter 'lfolder3' removed"));
    EXPECT_TRUE(log.contains("afolder0=\"D:\\Scenery\""));
    EXPECT_FALSE(log.contains("lfolder0=\"\""));
    // Apart from afolder0, no key of either folder family may remain, so the defaults added by the
    // load are checked as well.
    for (const auto& [k, v] : lf_fileEntries(file()))
        EXPECT_TRUE(k == "afolder0" || (k.find("lfolder") == std::string::npos && k.find("afolder") == std::string::npos)) << k;
}

TEST_F(ParametersTest, DuplicateEmptyFolderKeysGoAtOnceAndTheWrittenFileLoadsUnchanged)
{
    // The first lfolder2 is empty and decides the value, yet a later duplicate holds a path.
    qlbytest::writeFile(file(), lf_file({{"lfolder2", ""}, {"LOG", "true"}, {"lfolder2", ""}, {"lfolder2", "D:\\AI"}}));
    LogCapture log;
    gf_loadParameters();
    EXPECT_EQ(lfolder2.value.get(), "");
    // All three entries must go. If the one with the path stayed, the next load would find it
    // first and bring back a folder that this load had read as empty.
    EXPECT_EQ(qlbytest::countOf(qlbytest::readFile(file()), "lfolder2"), 0);
    const std::string first = qlbytest::readFile(file());
    // The second load has nothing left to repair, so the bytes must not change.
    gf_loadParameters();
    EXPECT_EQ(qlbytest::readFile(file()), first);
    EXPECT_EQ(lfolder2.value.get(), "");
}

TEST_F(ParametersTest, WrongRootIsKeptAsBadAndAFreshFileWritten)
{
    const std::string xml = lf_file({{"RANGE", "10"}}, "settings");
    struct Case {
        const char* name;
        std::function<void()> use;
        // A load fills the fresh file with every default, while a single save writes just its own
        // key.
        std::size_t entries;  // in the fresh file
    } cases[] = {
        {"the load", [] { gf_loadParameters(); }, lf_defaults().size()},
        {"a single-key save", [] { LOG.value = false; LOG.save(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the copy left by the first case could satisfy the check in the second.
        std::filesystem::remove(file().string() + ".bad");
        qlbytest::writeFile(file(), xml);
        LogCapture log;
        c.use();
        // The 10 under the wrong root is not used. In the second case nothing is loaded, so this
        // is the 40 left by the first case.
        EXPECT_EQ(RANGE.value, 40);
        EXPECT_EQ(qlbytest::readFile(file().string() + ".bad"), xml);
        // One root, "parameters": a file the next load reads.
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(file().c_str()));
        EXPECT_STREQ(doc.document_element().name(), "parameters");
        // A second root beside the first would make the document malformed.
        EXPECT_FALSE(doc.document_element().next_sibling());
        EXPECT_EQ(lf_fileEntries(file()).size(), c.entries);
    }
}

TEST_F(ParametersTest, UnreadableFileIsKeptBesideTheNewDefaults)
{
    // A run before this one (a restart in the same process) had a folder.
    qlbytest::writeFile(file(), lf_file({{"lfolder1", "D:\\AI"}}));
    gf_loadParameters();
    ASSERT_EQ(lfolder1.value.get(), "D:\\AI");
    // Cut off inside a tag, as after an interrupted write, so parsing fails although the value 10
    // can be seen.
    const std::string broken = "<parameters><parameter name=\"RANGE\" value=\"10\"";
    qlbytest::writeFile(file(), broken);
    LogCapture log;
    gf_loadParameters();
    EXPECT_EQ(RANGE.value, 40);
    // The folder from the earlier load must be cleared in memory too, even though folder keys do
    // not appear in the fresh file.
    EXPECT_EQ(lfolder1.value.get(), "");
    // The broken text is kept byte for byte, so its contents can still be recovered by hand.
    EXPECT_EQ(qlbytest::readFile(file().string() + ".bad"), broken);
    EXPECT_EQ(lf_fileEntries(file()).size(), lf_defaults().size());
}

TEST_F(ParametersTest, SingleKeySavesKeepOtherKeysAndSurviveADeletedFile)
{
    qlbytest::writeFile(file(), lf_file({{"UNKNOWN", "x"}, {"LOG", "true"}}));
    LogCapture log;
    LOG.value = false;
    // Saved without a load first: the save works on the file as it stands, so the unknown key
    // survives and LOG keeps its position.
    LOG.save();
    DESTINATION.setAndSave("EDDF");
    MAX_LIVE_SEL.value = 25;
    MAX_LIVE_SEL.save();
    // Keys new to the file are added at the end in the order they were saved.
    EXPECT_EQ(lf_fileEntries(file()), (std::vector<std::pair<std::string, std::string>>{
                                          {"UNKNOWN", "x"}, {"LOG", "false"}, {"DESTINATION", "EDDF"}, {"MAX_LIVE_SEL", "25"}}));
    EXPECT_EQ(log.body(), (std::vector<std::string>{"LOG=false", "DESTINATION=\"EDDF\"", "MAX_LIVE_SEL=25"}));

    std::filesystem::remove(file());
    RANGE.value = 12;
    // With the file gone, the save creates one that holds this key alone and does not bring back
    // the others.
    RANGE.save();
    EXPECT_EQ(lf_fileEntries(file()), (std::vector<std::pair<std::string, std::string>>{{"RANGE", "12"}}));

    EXPECT_TRUE(RANGE.removeFromFile());
    // The first call took the entry out, so the second finds nothing and says so.
    EXPECT_FALSE(RANGE.removeFromFile());
    EXPECT_TRUE(lf_fileEntries(file()).empty());
    EXPECT_EQ(log.body().back(), "Parameter 'RANGE' removed");
    // Counts whatever lies beside parameters.xml, so a temporary file left by a save or a removal
    // would show.
    std::size_t tempFiles = 0;
    for (const auto& e : std::filesystem::directory_iterator(file().parent_path()))
        tempFiles += e.path().filename() != "parameters.xml";
    EXPECT_EQ(tempFiles, 0u);
}

// Each save reads the whole file, changes one key and writes it back. Two of them overlapping
// without a lock would drop each other's key, and the load on the main thread rewrites the same
// file as well.
TEST_F(ParametersTest, SavesFromTwoThreadsLoseNothing)
{
    qlbytest::writeFile(file(), lf_file({}));
    LogCapture log;
    std::thread a([] {
        for (int i = 0; i < 50; ++i) {
            TIME_SHIFT_MINS.value = i;
            TIME_SHIFT_MINS.save();
        }
    });
    std::thread b([] {
        for (int i = 0; i < 50; ++i) {
            BLOCK_CALLSIGN.value = fmt::format("CS{}", i);
            BLOCK_CALLSIGN.save();
            // The copy may coincide with the load writing the same text, so the value has to come
            // out whole: either empty or starting with CS, never a mixture.
            std::string seen = BLOCK_CALLSIGN.value;  // read while the load writes it
            EXPECT_TRUE(seen.empty() || seen.rfind("CS", 0) == 0) << seen;
        }
    });
    gf_loadParameters();
    a.join();
    b.join();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file().c_str()));
    auto valueOf = [&](const char* key) {
        for (pugi::xml_node p : doc.child("parameters").children())
            if (std::string(p.attribute("name").value()) == key)
                return std::string(p.attribute("value").value());
        // Cannot be confused with an entry whose value is empty.
        return std::string("<missing>");
    };
    // The load may have read either value, but the last save of each thread is in the file.
    EXPECT_EQ(valueOf("TIME_SHIFT_MINS"), "49");
    EXPECT_EQ(valueOf("BLOCK_CALLSIGN"), "CS49");
}

TEST(XmlHelpers, AppendParameterOnlyToDocumentsAndElements)
{
    pugi::xml_document doc;
    // A null node is refused with a false result, and so is a text node, since it cannot have
    // children.
    EXPECT_FALSE(gf_appendXmlParameter(pugi::xml_node(), "K", "V"));
    pugi::xml_node root = doc.append_child("root");
    pugi::xml_node text = root.append_child(pugi::node_pcdata);
    EXPECT_FALSE(gf_appendXmlParameter(text, "K", "V"));
    // The value is passed unescaped and reads back the same; escaping is left to the XML library
    // when it saves.
    EXPECT_TRUE(gf_appendXmlParameter(root, "K", "a<b"));
    pugi::xml_node p = root.child("parameter");
    // The name is written before the value, as in the files built by lf_file.
    EXPECT_STREQ(p.first_attribute().name(), "name");
    EXPECT_STREQ(p.first_attribute().next_attribute().name(), "value");
    EXPECT_STREQ(p.attribute("value").value(), "a<b");

    TempDir dir;
    LogCapture log;
    EXPECT_TRUE(gf_saveXmlDocument(doc, dir / "x.xml"));
    // A missing folder is not created. The failure is returned and logged, not thrown.
    EXPECT_FALSE(gf_saveXmlDocument(doc, dir / "missing/x.xml"));
    EXPECT_EQ(log.body(), (std::vector<std::string>{fmt::format("'{}' saved", (dir / "x.xml").string()),
                                                    fmt::format("could not save to '{}'", (dir / "missing/x.xml").string())}));
}

}  // namespace

namespace {

// Runs the whole start sequence: load the file, do the version step, then derive the working range
// from the setting. The other tests call the load alone.
TEST(InitParameters, LoadsRunsTheVersionStepAndAppliesTheRange)
{
    qlbytest::WorkFolder work;
    qlbytest::writeFile(g_parametersXmlPath, lf_file({{"RANGE", "7"}, {"PROGRAM_VERSION", "11.2.0"}}));
    // Cleared so that a figure left by an earlier test cannot pass the check below.
    g_rangeMetres = 0;
    gf_initParameters();
    EXPECT_EQ(RANGE.value, 7);
    EXPECT_EQ(g_rangeNm, 7.0);
    // 7 nm is 12964 m, and the fixed margin of 10000 m brings it to 22964.
    EXPECT_EQ(g_rangeMetres, 7 * 1852 + 10000);
    // A relative path, so the key file is looked for in the current directory.
    EXPECT_TRUE(std::filesystem::exists("RealTraffic.lic")) << "the version step provides a key file";
}

}  // namespace
