// Registration-code lists (my_regcodes text files, the AIG list) and the registration map with
// its two reports.
#include "common/datakey.h"
#include "core/datafileskey.h"
#include "core/folders.h"
#include "liveries/liverydata.h"
#include "liveries/liveryfixture.h"
#include "liveries/liveryindex.h"
#include "liveries/regcodes.h"
#include "tools/lib/encdata.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <fmt/format.h>

using namespace qlbytest;
using ::testing::ElementsAre;

namespace {

// Flattens an entry to "title|regs|special" so that whole lists compare as plain strings: two
// codes without the flag give "T2|D-ABCD,D-ABCE|", a title alone gives "Before||".
std::string entryText(const RegcodeEntry& e)
{
    std::string regs;
    for (const std::string& r : e.regs)
        regs += (regs.empty() ? "" : ",") + r;
    return fmt::format("{}|{}|{}", e.title, regs, e.special ? "special" : "");
}

std::vector<std::string> entryTexts(const RegcodeList& list)
{
    std::vector<std::string> out;
    for (const RegcodeEntry& e : list)
        out.push_back(entryText(e));
    return out;
}

class Regcodes : public LiveryTest {
protected:
    // The key environment is built after the base set-up and dropped before the base tear-down, so
    // it lives wholly inside the base fixture's lifetime.
    void SetUp() override
    {
        LiveryTest::SetUp();
        env.emplace();
    }
    void TearDown() override
    {
        env.reset();
        LiveryTest::TearDown();
    }
    // Writes input/AIG-regcodes.enc from the XML text, enciphered with the test key.
    void writeAig(std::string_view liveries)
    {
        // Callers pass just the livery elements; the root element is added here. env must hold a
        // value, since its key enciphers the text.
        std::string xml = "<?xml version=\"1.0\"?>\n<AIG-regcodes>\n" + std::string(liveries) + "</AIG-regcodes>\n";
        writeFile(root() / g_aigRegcodesEncPath, gf_encipherBytes(env->key.bytes, xml));
    }
    // Installs the liveries and builds the index and match maps from them, as the processing does.
    void install(std::initializer_list<LiveryData> liveries)
    {
        g_scannedLiveries = liveries;
        g_scannedLiveries.sort();
        lf_buildLiveryIndex();
        lf_buildMatchMaps();
    }
    // Gives "-" for a code that has no title. find is used because operator[] would insert the
    // code it looks for.
    std::string mapped(const std::string& reg) const
    {
        auto it = g_regcodeTitles.find(reg);
        return it == g_regcodeTitles.end() ? "-" : std::string(it->second);
    }
    std::optional<qlbytest::KeyEnvironment> env;
};

}  // namespace

// A line whose codes are all unusable is dropped: T6 has 2 characters, T7 has 13. T8 keeps its
// good code beside an empty one. A lone code makes a title special, and so does a trailing "#"; T4
// counts as one code because its repeat is removed. "#comment" is an ordinary title here, and an
// empty title is kept too.
TEST_F(Regcodes, TextFileLineForms)
{
    writeFile(root() / "input/my_regcodes/list.txt",
              "Title only\n   \nT1;D-ABCD\nT2;D-ABCD,D-ABCE\nT3;D-ABCE, D-ABCD ;#\nT4;D-ABCD,D-ABCD\nT5;\n"
              "T6;AB\nT7;ABCDEFGHIJKLM\nT8;D-ABCD,;#\nT9;a;b;c\n#comment;D-XXXX\r\n;D-EMPT\nT10;AB,CD\n");
    // The upper-case extension is read; the .bak file and the subfolder below are not.
    writeFile(root() / "input/my_regcodes/more.TXT", "Upper;G-ABCD\n");
    writeFile(root() / "input/my_regcodes/list.txt.bak", "Backup;G-BBBB\n");
    writeFile(root() / "input/my_regcodes/sub/inner.txt", "Inner;G-CCCC\n");
    RegcodeList entries;
    entries.push_back({"Before", {}, false});
    // False comes back here as well as for the folder that does not exist, so the outcome has to
    // be judged by the list and the log.
    EXPECT_FALSE(gf_readRegcodeFiles("input\\my_regcodes", entries));
    std::vector<std::string> got = entryTexts(entries);
    // The order in which a folder's files are read is not fixed, so the new entries are sorted.
    // The first place is left out to show that reading appends to the list.
    std::sort(got.begin() + 1, got.end());
    EXPECT_THAT(got, ElementsAre("Before||", "#comment|D-XXXX|special", "T1|D-ABCD|special", "T2|D-ABCD,D-ABCE|",
                                 "T3|D-ABCD,D-ABCE|special", "T4|D-ABCD|special", "T8|D-ABCD|special", "Title only||",
                                 "Upper|G-ABCD|special", "|D-EMPT|special"));
    EXPECT_TRUE(logHas("===> wrong regcode length 'AB' in input\\my_regcodes\\list.txt"));
    EXPECT_TRUE(logHas("===> wrong regcode length 'ABCDEFGHIJKLM' in input\\my_regcodes\\list.txt"));
    EXPECT_TRUE(logHas("===> wrong regcode length '' in input\\my_regcodes\\list.txt"));
    EXPECT_TRUE(logHas("===> input\\my_regcodes\\list.txt: wrong format 'T9;a;b;c'"));
    EXPECT_TRUE(logHas("===> input\\my_regcodes\\list.txt ; regs empty?"));
    // Ten is the size of the whole list: nine entries read plus "Before".
    EXPECT_TRUE(logHas("10 liveries"));

    RegcodeList none;
    EXPECT_FALSE(gf_readRegcodeFiles("input\\missing", none));
    EXPECT_NE(log().find("===> Error reading regcode files in input\\missing, what: "), std::string::npos);
}

// Only neighbours are compared: D-AAAB is lost because its title repeats the one before, while the
// "A" after "B" stays as its own entry. Unlike in the text files, a single code does not make a
// title special, and the two-character X1 is accepted.
TEST_F(Regcodes, AigListRepeatsAndFlags)
{
    writeFile(root() / g_aigRegcodesXmlPath,
              "<AIG-regcodes>\n<livery title=\"A\" reg=\"D-AAAA\"/>\n<livery title=\"A\" reg=\"D-AAAB\"/>\n"
              "<livery title=\"\" reg=\"D-XXXX\"/>\n<livery title=\"B\" reg=\"X1\" special=\"yes\"/>\n"
              "<other title=\"C\"/>\n<livery title=\"A\" reg=\"D-AAAC, D-AAAD\"/>\n<livery title=\"Dont\"/>\n"
              "</AIG-regcodes>\n");
    RegcodeList entries;
    EXPECT_FALSE(gf_readAigRegcodes(entries));
    EXPECT_THAT(entryTexts(entries), ElementsAre("A|D-AAAA|", "B|X1|special", "A|D-AAAC,D-AAAD|", "Dont||"));
    EXPECT_TRUE(logHas("===> SAME AS PREVIOUS title 'A'"));
    EXPECT_TRUE(logHas("4 liveries read from input/AIG-regcodes.xml"));

    std::filesystem::remove(root() / g_aigRegcodesXmlPath);
    EXPECT_FALSE(gf_readAigRegcodes(entries));
    EXPECT_TRUE(logHas("===> Failed to load input/AIG-regcodes.xml"));
}

TEST_F(Regcodes, InlineClashesAndOfflineMerge)
{
    install({LiveryData("DLH", "A320", "DLH one", "D-ABCD", 1, false), LiveryData("DLH", "A320", "DLH two", "D-ABCD", 1, false),
             LiveryData("EWG", "A320", "EWG one", "D-AEWA", 1, false), LiveryData("EWG", "A320", "EWG two", "", 1, false),
             LiveryData("KLM", "B738", "KLM special", "", 1, false)});
    lf_addInlineRegcodes();
    EXPECT_EQ(mapped("D-ABCD"), "DLH one");
    EXPECT_EQ(readFile(root() / g_inlineRegcodesPath), "D-ABCD 'DLH two' => already in use by 'DLH one'\r\n");
    EXPECT_TRUE(logHas("1 in-line regcode clashes, see 'output/errors/InlineRegcodes.txt'"));

    // The AIG list is merged first and moves D-ABCD from 'DLH one' to 'EWG two'; the text file
    // then moves it on to 'DLH two', so the later source wins. A title that is not installed adds
    // no code.
    writeAig("<livery title=\"EWG two\" reg=\"D-ABCD\"/>\n<livery title=\"Not installed\" reg=\"D-NONE\"/>\n"
             "<livery title=\"KLM special\" reg=\"PH-AAA,PH-AAB\" special=\"1\"/>\n<livery title=\"Dont use\"/>\n");
    writeFile(root() / "input/my_regcodes/mine.txt", "DLH two;D-ABCD\nEWG one;D-NEW1,D-NEW2\n");
    lf_processOfflineRegcodes();
    EXPECT_EQ(mapped("D-ABCD"), "DLH two");
    EXPECT_EQ(mapped("D-NONE"), "-");
    EXPECT_EQ(mapped("PH-AAB"), "KLM special");
    EXPECT_EQ(mapped("D-NEW2"), "EWG one");
    EXPECT_THAT(g_specialLiveries, ElementsAre("KLM special", "DLH two"));
    EXPECT_THAT(g_offlineRegcodeLines,
                ElementsAre("Processing file input/AIG-regcodes.xml",
                            "   regcode D-ABCD for 'EWG two', instead of the same for 'DLH one'",
                            "2 new regcodes added, 1 regcode replaced, 1 regcode defined as special",
                            "Processing files in input/my_regcodes",
                            "   regcode D-ABCD for 'DLH two', instead of the same for 'EWG two'",
                            "2 new regcodes added, 1 regcode replaced, 1 regcode defined as special"));
    // The first 40 characters are the 38 of the heading plus its CR LF.
    EXPECT_EQ(readFile(root() / "output/info/OfflineRegcodes.txt").substr(0, 40), "Processing file input/AIG-regcodes.xml\r\n");
    EXPECT_FALSE(std::filesystem::exists(root() / g_aigRegcodesXmlPath)) << "plaintext on disk";
    EXPECT_TRUE(logHas("2 special liveries"));

    // The titles to drop come from both lists.
    lf_readDontUseTitles();
    EXPECT_THAT(g_dontUseTitles, ElementsAre("Dont use"));
}

// Without the AIG list not even mine.txt is merged, and the report of an earlier run keeps its
// text. The titles to drop are read independently of that, so 'Drop me' is still found.
TEST_F(Regcodes, WithoutTheAigFileNothingIsMerged)
{
    install({LiveryData("DLH", "A320", "DLH one", "", 1, false)});
    writeFile(root() / "input/my_regcodes/mine.txt", "DLH one;D-ABCD\nDrop me\n");
    writeFile(root() / "output/info/OfflineRegcodes.txt", "earlier");
    lf_processOfflineRegcodes();
    EXPECT_TRUE(g_regcodeTitles.empty());
    EXPECT_EQ(readFile(root() / "output/info/OfflineRegcodes.txt"), "earlier");

    lf_readDontUseTitles();
    EXPECT_THAT(g_dontUseTitles, ElementsAre("Drop me"));
    EXPECT_TRUE(logHas("1 don't use title read from files in input/my_regcodes"));
}
