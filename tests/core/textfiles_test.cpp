// Charset detection, reading files of every encoding, and the text writers.
#include "common/logcapture.h"
#include "common/testsupport.h"
#include "core/textfiles.h"

#include <gtest/gtest.h>

#include <fstream>

using qlbytest::TempDir;
using qlbytest::writeFile;
using Lines = std::vector<std::string>;

namespace {

// Writes small files in various encodings to a temporary folder and checks how they are
// classified, split into lines and written back. Detection looks at the first bytes only, and its
// result decides how the reader decodes the file, so a wrong charset would also spoil the lines.
// UTF-16 input comes from this helper, which emits each code unit as two bytes in the chosen
// order; the BOM takes the same path and so always matches the text. Failures are reported by
// return value and log, in some calls by an exception.
std::string lf_utf16(std::u16string_view text, bool littleEndian, bool bom = true)
{
    std::string out;
    auto put = [&](char16_t u) {
        if (littleEndian) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        } else {
            out += static_cast<char>(u >> 8);
            out += static_cast<char>(u & 0xFF);
        }
    };
    if (bom)
        put(0xFEFF);
    for (char16_t u : text)
        put(u);
    return out;
}

TEST(Charset, DetectedFromTheFirstBytes)
{
    TempDir dir;
    std::string utf8Cut(1025, 'x');
    utf8Cut += "\xE2\x82\xAC";  // a 3-byte character on bytes 1026..1028
    // The two long texts differ by one leading byte. Here the 3-byte character ends on byte 1027
    // and counts as UTF-8; in the other it ends on byte 1028, its last byte is not looked at, and
    // the incomplete sequence makes the whole file ANSI.
    std::string utf8Whole(1024, 'x');
    utf8Whole += "\xE2\x82\xAC";
    struct Case {
        const char* name;
        std::string bytes;
        Charset want;
    } cases[] = {
        {"empty", "", Charset::none_found},
        {"one byte", "a", Charset::none_found},
        {"two bytes FF FE", "\xFF\xFE", Charset::Unicode},
        {"two bytes FE FF", "\xFE\xFF", Charset::Unicode_big_endian},
        {"two bytes of BOM", "\xEF\xBB", Charset::ANSI},
        {"ascii", "[fltsim.0]\r\ntitle=x\r\n", Charset::UTF8_without_BOM},
        {"utf-8 bom", "\xEF\xBB\xBFtitle=\xC3\xA9", Charset::UTF8_with_BOM},
        {"utf-8", "title=Caf\xC3\xA9 \xF0\x9F\x98\x80", Charset::UTF8_without_BOM},
        {"latin-1", "title=Caf\xE9", Charset::ANSI},
        {"bad continuation", "a\xC3(", Charset::ANSI},
        {"utf-8 cut by the probe", utf8Cut, Charset::ANSI},
        {"utf-8 ending at the probe", utf8Whole, Charset::UTF8_without_BOM},
        {"utf-16 le", lf_utf16(u"a=b", true), Charset::Unicode},
        {"utf-16 be", lf_utf16(u"a=b", false), Charset::Unicode_big_endian},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "f.cfg", c.bytes);
        EXPECT_EQ(gf_detectCharset(dir / "f.cfg"), c.want);
    }
    qlbytest::LogCapture log;
    // A missing file gives the same result as an empty one; only the log tells them apart.
    EXPECT_EQ(gf_detectCharset(dir / "missing.cfg"), Charset::none_found);
    EXPECT_EQ(log.body().at(0),
              "Cannot open file " + (dir / "missing.cfg").string() + " for character encoding. Win32 error: 2");
    EXPECT_EQ(gf_charsetName(Charset::Unicode_big_endian), "Unicode_big_endian");
    // A number without a charset name throws instead of giving a placeholder text.
    EXPECT_THROW(gf_charsetName(static_cast<Charset>(6)), std::out_of_range);
}

TEST(TextFiles, ReadEveryEncodingToUtf8Lines)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        Lines want;
    } cases[] = {
        {"ansi keeps its bytes, drops CR", "title=Caf\xE9\r\nb\r\n", {"title=Caf\xE9", "b"}},
        {"utf-8 without final line feed", "a\nb", {"a", "b"}},
        {"utf-8 bom removed", "\xEF\xBB\xBF[x]\r\ny\r\n", {"[x]", "y"}},
        {"utf-16 le keeps CR", lf_utf16(u"a=\u00e9\r\nb=\U0001F600\r\n", true), {"a=\xC3\xA9\r", "b=\xF0\x9F\x98\x80\r"}},
        {"utf-16 be", lf_utf16(u"x\ny", false), {"x", "y"}},
        {"utf-16 bom only", "\xFF\xFE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "f.cfg", c.bytes);
        // Only the 8-bit encodings lose the CR before a line feed. UTF-16 lines keep it, so
        // callers that compare such lines have to expect a trailing CR. ANSI bytes are passed on
        // unconverted, so those lines need not be valid UTF-8.
        Lines lines;
        EXPECT_TRUE(gf_readExtTextFileToStringVector(dir / "f.cfg", lines));
        EXPECT_EQ(lines, c.want);
    }
    Lines lines;
    writeFile(dir / "one", "a");
    // One byte is too short to detect a charset, so this reader returns false, while asking
    // directly for none_found throws. Neither adds a line.
    EXPECT_FALSE(gf_readExtTextFileToStringVector(dir / "one", lines));
    EXPECT_THROW(gf_readTextFileAs(Charset::none_found, dir / "one", lines), std::runtime_error);
    EXPECT_TRUE(lines.empty());
}

TEST(TextFiles, InvalidOrCutOffUtf16IsAFailure)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        Lines keptLines;
        const char* message;
    } cases[] = {
        {"lone low surrogate", lf_utf16(u"ok\n\xDC00x\n", true), {"ok"}, "conversion from error from utf16 to utf8, code: 1113"},
        {"high surrogate without low", lf_utf16(u"ok\n\xD800x\n", false), {"ok"},
         "conversion from error from utf16 to utf8, code: 1113"},
        {"odd byte at the end", lf_utf16(u"ok\nab", true) + "c", {"ok", "ab"},
         "conversion from error from utf16 to utf8: the file ends in the middle of a UTF-16 character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qlbytest::LogCapture log;
        writeFile(dir / "f.cfg", c.bytes);
        Lines lines;
        EXPECT_FALSE(gf_readExtTextFileToStringVector(dir / "f.cfg", lines));
        // False does not mean empty: lines completed before the bad character stay in the vector.
        // With the odd trailing byte, the unfinished last line "ab" is kept as well.
        EXPECT_EQ(lines, c.keptLines);
        EXPECT_TRUE(log.contains(c.message));
    }
}

TEST(TextFiles, PlainReaderAndWritersUseCrLf)
{
    TempDir dir;
    EXPECT_TRUE(gf_writeLinesToFile({"EDDF,A12", "", "EGLL"}, dir / "list.txt"));
    EXPECT_EQ(qlbytest::readFile(dir / "list.txt"), "EDDF,A12\r\n\r\nEGLL\r\n");
    // The flag decides whether a line end is appended. Without it the text's own \n still becomes
    // \r\n, so the file has exactly one line end in both calls.
    EXPECT_TRUE(gf_writeTextFile("{\"a\":1}\n", dir / "t.lic", false));
    EXPECT_EQ(qlbytest::readFile(dir / "t.lic"), "{\"a\":1}\r\n");
    EXPECT_TRUE(gf_writeTextFile("x", dir / "t.lic", true));
    EXPECT_EQ(qlbytest::readFile(dir / "t.lic"), "x\r\n");
    // Missing parent folders are not created; the write just fails.
    EXPECT_FALSE(gf_writeTextFile("x", dir / "no/folder/t.txt", true));
    EXPECT_FALSE(gf_writeLinesToFile({"x"}, dir / "no/folder/t.txt"));

    TextFile file{dir / "list.txt", {"stale"}};
    EXPECT_EQ(file.readLines(512), (Lines{"EDDF,A12", "", "EGLL"}));
    // Old lines are dropped even if the file cannot be read, so stale content never passes for the
    // file's.
    TextFile missing{dir / "missing.txt", {"stale"}};
    EXPECT_TRUE(missing.readLines(1).empty());

    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2u) << "no temporary file is left behind";
}

}  // namespace
