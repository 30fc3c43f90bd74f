// The meta block written into and read back from the program's XML files.
#include "common/logcapture.h"
#include "common/manualclock.h"
#include "core/meta.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Writes the meta block into XML documents, reads single entries back into global parameter slots,
// and checks what happens with unsuitable nodes and incomplete entries. The last entry of the
// block depends on the global g_simName, which this guard sets for one scope. On leaving, the
// guard puts back "MSFS", not the value found before, so guards should not be nested. The slots
// keep their values between tests, so a test sets those whose clearing it wants to see.
struct SimName {
    explicit SimName(const char* name) { g_simName = std::string(name); }
    ~SimName() { g_simName = std::string("MSFS"); }
};

// Returns the entries in document order, so tests can check positions as well as contents. A
// missing attribute reads as empty text.
std::vector<std::pair<std::string, std::string>> lf_entries(const pugi::xml_node& meta)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (pugi::xml_node info : meta.children("info"))
        out.emplace_back(info.attribute("name").value(), info.attribute("value").value());
    return out;
}

TEST(Meta, RoundTripThroughAFile)
{
    qlbytest::ManualClock clock(qlbytest::ManualClock::Mode::autoAdvance, 1791158400);  // Okt 05, 2026
    SimName sim("P3D");
    pugi::xml_document doc;
    doc.append_child("airport");
    ASSERT_TRUE(gf_writeMeta(doc));
    // The block goes after the children already there.
    EXPECT_EQ(doc.last_child().name(), std::string("meta"));
    auto entries = lf_entries(doc.child("meta"));
    // Stops the test here if the count is wrong, since the lines below index up to 4.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"author", "QLBY_P3D"}));
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"version", "11.2.0"}));
    EXPECT_EQ(entries[2], (std::pair<std::string, std::string>{"date", "Okt 05, 2026"}));
    EXPECT_EQ(entries[3].first, "copyright");
    EXPECT_FALSE(entries[3].second.empty());
    EXPECT_EQ(entries[4], (std::pair<std::string, std::string>{"P3D", "v5/v6"}));

    // Saving to text and parsing it again shows that the entries survive the file format, not just
    // the tree in memory.
    std::ostringstream saved;
    doc.save(saved);
    pugi::xml_document back;
    ASSERT_TRUE(back.load_string(saved.str().c_str()));
    EXPECT_TRUE(gf_readMetaInfo(back, META_AUTHOR));
    // The arguments may come in either order.
    EXPECT_TRUE(gf_readMetaInfo(META_DATE, back));
    EXPECT_TRUE(gf_readMetaInfo(back, META_VERSION));
    EXPECT_EQ(META_AUTHOR.value.get(), "QLBY_P3D");
    EXPECT_EQ(META_DATE.value.get(), "Okt 05, 2026");
    EXPECT_EQ(META_VERSION.value.get(), "11.2.0");
    // The block was written for P3D, so it has no entry under the other simulator's name.
    EXPECT_FALSE(gf_readMetaInfo(back, META_MSFS));
}

TEST(Meta, SimulatorEntryAndNodesThatTakeNoBlock)
{
    // XPLANE is recorded under the MSFS name with the value 2024, so the entry name does not
    // always equal the simulator name.
    for (auto [name, entry] : std::vector<std::pair<const char*, std::pair<std::string, std::string>>>{
             {"MSFS", {"MSFS", "2020"}}, {"XPLANE", {"MSFS", "2024"}}, {"P3D", {"P3D", "v5/v6"}}}) {
        SimName sim(name);
        pugi::xml_document doc;
        ASSERT_TRUE(gf_writeMeta(doc));
        EXPECT_EQ(lf_entries(doc.child("meta")).back(), entry) << name;
    }
    pugi::xml_document doc;
    EXPECT_FALSE(gf_writeMeta(pugi::xml_node()));
    pugi::xml_node text = doc.append_child(pugi::node_pcdata);
    EXPECT_FALSE(gf_writeMeta(text));
    // The refused calls added nothing: the text node is still the only child.
    EXPECT_EQ(std::distance(doc.begin(), doc.end()), 1);
}

TEST(Meta, ReadingMissingAndPartialEntries)
{
    pugi::xml_document doc;
    doc.load_string("<meta><info name=\"author\"/></meta>");
    // Old contents make it visible that a read overwrites the slot even when it finds nothing.
    META_AUTHOR.value = std::string("stale");
    META_DATE.value = std::string("stale");
    // An entry without a value counts as found and gives empty text; a missing entry also gives
    // empty text but returns false.
    EXPECT_TRUE(gf_readMetaInfo(doc, META_AUTHOR));
    EXPECT_EQ(META_AUTHOR.value.get(), "");
    EXPECT_FALSE(gf_readMetaInfo(doc, META_DATE));
    EXPECT_EQ(META_DATE.value.get(), "");

    pugi::xml_document nested;
    nested.load_string("<airport><meta><info name=\"author\" value=\"x\"/></meta></airport>");
    // The block must be a direct child of the node passed in; it is not searched for deeper down.
    EXPECT_FALSE(gf_readMetaInfo(nested, META_AUTHOR));

    pugi::xml_document quoted;
    // An apostrophe in the name would break a lookup that pasted it into a quoted query.
    quoted.load_string("<meta><info name=\"a'b\" value=\"q\"/></meta>");
    StringParameter slot("a'b", "");
    EXPECT_TRUE(gf_readMetaInfo(quoted, slot));
    EXPECT_EQ(slot.value.get(), "q");
}

}  // namespace
