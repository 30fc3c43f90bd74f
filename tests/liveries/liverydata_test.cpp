// LiveriesScanned.xml: the writer's format, the round trip and the reader's errors.
#include "core/folders.h"
#include "core/usererror.h"
#include "liveries/liverydata.h"
#include "liveries/liveryfixture.h"

#include <gmock/gmock.h>

using namespace qlbytest;

namespace {

class LiveriesScanned : public LiveryTest {
protected:
    std::string file() const { return readFile(root() / g_liveriesScannedXmlPath); }
    // The meta element stands beside the liveries element and not around it, so the reader has to
    // find its section among several top-level elements.
    void writeXml(std::string_view liveries)
    {
        writeFile(root() / g_liveriesScannedXmlPath,
                  std::string("<?xml version=\"1.0\"?>\n<meta>\n\t<info name=\"author\" value=\"x\" />\n</meta>\n") +
                      std::string(liveries));
    }
    // The text of the exception lf_readLiveriesScanned throws, empty when none.
    std::string readError()
    {
        try {
            lf_readLiveriesScanned();
        } catch (const UserErrorException& e) {
            return e.what();
        }
        return {};
    }
};

}  // namespace

TEST_F(LiveriesScanned, WriterFormatAndRoundTrip)
{
    g_scannedLiveries = {
        LiveryData("DLH", "A320", "A320 Lufthansa <cargo> & \"more\"", "D-AIAB", 1, true),
        LiveryData("DLH", "A320", "A320 Lufthansa pax", "", 2, false),
        LiveryData("PVT", "C172", "Cessna", "", 3, false),
    };
    // A copy is needed for the comparison, because the global list is cleared and filled again by
    // the reader.
    const LiveryList written = g_scannedLiveries;
    lf_writeLiveriesScanned();
    std::string xml = file();
    // In attribute values <, & and the double quote are escaped, while > stays as it is.
    EXPECT_THAT(xml, ::testing::HasSubstr(
                         "<liv airl=\"DLH\" type=\"A320\" cargo=\"true\" title=\"A320 Lufthansa &lt;cargo> &amp; "
                         "&quot;more&quot;\" atcid=\"D-AIAB\" />"));
    // A cargo flag that is off and an empty atcid are left out, which the reader has to take as
    // false and empty.
    EXPECT_THAT(xml, ::testing::HasSubstr("<liv airl=\"DLH\" type=\"A320\" title=\"A320 Lufthansa pax\" />"));
    EXPECT_TRUE(logHas("3 liveries in output/LiveriesScanned.xml"));

    g_scannedLiveries.clear();
    lf_readLiveriesScanned();
    ASSERT_EQ(g_scannedLiveries.size(), written.size());
    auto it = written.begin();
    for (const LiveryData& l : g_scannedLiveries) {
        // The three liveries were written in the order the reader sorts them into, so the lists
        // can be compared side by side.
        EXPECT_EQ(l, *it);
        // The priorities 1 to 3 are not part of the file and come back as 0. The equality above
        // still holds, so it does not look at the priority.
        EXPECT_EQ(l.priority, 0);
        ++it;
    }
    EXPECT_TRUE(logHas("3 liveries read from output/LiveriesScanned.xml"));
}

TEST_F(LiveriesScanned, EmptyListWritesNothing)
{
    // SetUp has left the scan list empty. Writing it must not touch the file, or a scan without
    // results would wipe out the earlier one.
    writeFile(root() / g_liveriesScannedXmlPath, "earlier scan");
    lf_writeLiveriesScanned();
    EXPECT_EQ(file(), "earlier scan");
    EXPECT_EQ(log().find("liveries in"), std::string::npos);
}

TEST_F(LiveriesScanned, ReadSortsStablyAndReadsFlags)
{
    // The three entries titled Same differ only in atcid and cargo flag and have to keep their
    // file order. As their flags run off, on, off, cargo cannot be a sort key. The element other
    // is passed over.
    writeXml("<liveries>\n<other/>\n"
             "<liv airl=\"KLM\" type=\"B738\" title=\"K\" cargo=\"yes\"/>\n"
             "<liv airl=\"\" type=\"C172\" title=\"Empty airline\"/>\n"
             "<liv airl=\"DLH\" type=\"A320\" title=\"Same\" atcid=\"D-1\" cargo=\"false\"/>\n"
             "<liv airl=\"DLH\" type=\"A320\" title=\"Same\" atcid=\"D-2\" cargo=\"T\"/>\n"
             "<liv airl=\"DLH\" type=\"A320\" title=\"Same\" atcid=\"D-3\" cargo=\"no\"/>\n"
             "</liveries>\n");
    lf_readLiveriesScanned();
    std::vector<std::string> got;
    for (const LiveryData& l : g_scannedLiveries)
        got.push_back(l.airl + "|" + l.title + "|" + l.atcid + "|" + (l.cargo ? "c" : "p"));
    // The empty airline sorts first, and KLM moves from the first place to the last. The flags yes
    // and T count as cargo; false, no and a missing attribute do not.
    EXPECT_THAT(got, ::testing::ElementsAre("|Empty airline||p", "DLH|Same|D-1|p", "DLH|Same|D-2|c", "DLH|Same|D-3|p",
                                            "KLM|K||c"));
}

TEST_F(LiveriesScanned, ReadErrors)
{
    const std::string path = "output/LiveriesScanned.xml";
    EXPECT_EQ(readError(), "51: File " + path + " not found");
    // A file that cannot be parsed is reported in the same words as a missing one.
    writeFile(root() / g_liveriesScannedXmlPath, "not <xml");
    EXPECT_EQ(readError(), "51: File " + path + " not found");
    // This text is well-formed but has only the meta element, which separates a missing section
    // (52) from a section without any liv element (533) in the next case.
    writeXml("");
    EXPECT_EQ(readError(), "52: " + path + " does not contain a <liveries> section");
    writeXml("<liveries><livery title=\"x\"/></liveries>");
    EXPECT_EQ(readError(), "533: " + path + " does not contain liveries");
    writeXml("<liveries><liv airl=\"DLH\" type=\"A320\" title=\"ok\"/><liv airl=\"DLH\" type=\"A320\"/></liveries>");
    EXPECT_EQ(readError(), "999: Missing required attribute 'title' in <liv>");
    // The entry before the faulty one is already in the list when the error is thrown, so after a
    // failed read the list can be partly filled.
    EXPECT_EQ(g_scannedLiveries.size(), 1u);
}
