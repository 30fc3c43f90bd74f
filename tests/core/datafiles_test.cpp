// Data files: decryption, the data-file key, downloads and the update check against the
// stand-in download server.
#include "common/datakey.h"
#include "common/workfolder.h"
#include "core/datafiles.h"
#include "core/folders.h"
#include "core/settings.h"
#include "tools/lib/encdata.h"
#include "tools/lib/rtserver/rtserver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include <cstdlib>
#include <filesystem>

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

// Test bytes that depend on their position, so lost or swapped chunks show. The i / 7 term breaks
// the 256-byte period of the product: byte 0 is 0, but byte 4096, the first of the second chunk,
// is 585 & 0xff = 73.
std::string lf_pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return s;
}

}  // namespace

TEST(Decryption, RoundTripIsByteExactAtChunkBoundaries)
{
    const DataKey key = qlbytest::randomDataKey();
    // The sizes lie on, just below and just above the 4096-byte chunk limit, plus the empty input
    // and a multiple of the chunk size.
    for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 3u * 4096u, 10000u}) {
        SCOPED_TRACE(size);
        const std::string plain = lf_pattern(size);
        const std::string enc = gf_encipherBytes(key.bytes, plain);
        // Rounds up, so 4097 bytes need two chunks. An empty input still has one chunk, which
        // carries the end mark.
        const std::size_t chunks = size == 0 ? 1 : (size + 4095) / 4096;
        // The stream is a 24-byte header plus 17 extra bytes per chunk: 4097 bytes become 24 +
        // 4097 + 34 = 4155.
        EXPECT_EQ(enc.size(), 24 + size + 17 * chunks);
        EXPECT_EQ(gf_decryptBytes(key, enc), plain);
    }
}

// Damages a stream in different places and expects the exact error for each, so that a cut, a
// wrong key and trailing data stay distinguishable.
TEST(Decryption, DamagedStreamsAreRefused)
{
    const DataKey key = qlbytest::randomDataKey();
    const std::string plain = lf_pattern(9000);  // three chunks
    // The plaintext splits into 4096 + 4096 + 808 bytes, so the stream is 24 + 9000 + 51 = 9075
    // bytes long and its last chunk takes 825 of them.
    const std::string good = gf_encipherBytes(key.bytes, plain);
    // 8192 bytes fill two chunks exactly. The false argument leaves out the final tag, so the data
    // decrypts but its end is not marked.
    const std::string noFinal = gf_encipherBytes(key.bytes, lf_pattern(8192), false);
    const std::string fullFinal = gf_encipherBytes(key.bytes, lf_pattern(8192));
    struct Case {
        const char* what;
        std::string bytes;
        const DataKey* key;
        const char* error;
    };
    const DataKey wrong = qlbytest::randomDataKey();
    // The expected error follows from where the damage lies. Cutting at 24 + 4113 leaves one whole
    // chunk that decrypts, and just the end is missing. An extra byte after a full final chunk is
    // left over once that chunk is read, while after a short one it is read along and spoils the
    // chunk. Byte 5000 lies in the second chunk, so the first one still decrypts.
    const Case cases[] = {
        {"wrong key", good, &wrong, "Decryption failed"},
        {"empty file", "", &key, "Invalid header or key"},
        {"short header", good.substr(0, 10), &key, "Invalid header or key"},
        {"header only", good.substr(0, 24), &key, "Stream ends before its final chunk"},
        {"cut inside a chunk", good.substr(0, good.size() - 100), &key, "Decryption failed"},
        {"cut after a full chunk", good.substr(0, 24 + 4113), &key, "Stream ends before its final chunk"},
        {"full chunks without final tag", noFinal, &key, "Stream ends before its final chunk"},
        {"data after a full final chunk", fullFinal + "x", &key, "Data after the final chunk"},
        {"data after a short final chunk", good + "x", &key, "Decryption failed"},  // read with the chunk
        {"flipped byte", [&] { std::string s = good; s[5000] ^= 1; return s; }(), &key, "Decryption failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            gf_decryptBytes(*c.key, c.bytes);
            // Reached when no exception came. ADD_FAILURE records it and lets the remaining cases
            // run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(Decryption, DataFileLeavesNoPlaintextOnAnyFailure)
{
    qlbytest::WorkFolder work;
    const DataKey key = qlbytest::randomDataKey();
    // The file functions below take no key argument; they find the key through this environment,
    // which has to outlive the calls.
    qlbytest::KeyEnvironment env(key);
    const std::string plain = lf_pattern(5000);
    const std::string enc = gf_encipherBytes(key.bytes, plain);

    qlbytest::writeFile(work / "input/dbase.enc", enc);
    ASSERT_TRUE(gf_decryptDataFile("input/dbase.enc", "input/dbase.xml"));
    EXPECT_EQ(qlbytest::readFile(work / "input/dbase.xml"), plain);
    std::string memory;
    ASSERT_TRUE(gf_decryptDataFileToMemory("input/dbase.enc", memory));
    EXPECT_EQ(memory, plain);

    // A truncated file over an existing plaintext: the old plaintext goes too, nothing stays.
    qlbytest::writeFile(work / "input/dbase.enc", enc.substr(0, enc.size() - 1));
    // The missing byte belongs to the second chunk (5000 = 4096 + 904). The first chunk still
    // decrypts, so the failure comes when good plaintext already exists and has to be discarded.
    EXPECT_FALSE(gf_decryptDataFile("input/dbase.enc", "input/dbase.xml"));
    EXPECT_FALSE(fs::exists(work / "input/dbase.xml"));
    EXPECT_FALSE(gf_decryptDataFileToMemory("input/dbase.enc", memory));
    // The string still held the plaintext of the successful call above, so an empty one proves
    // that failure clears it.
    EXPECT_TRUE(memory.empty());
    // Listing the folder also catches temporary files whose names the test does not know.
    for (const auto& e : fs::directory_iterator(work / "input"))
        EXPECT_EQ(e.path().filename(), "dbase.enc");

    EXPECT_FALSE(gf_decryptDataFile("input/missing.enc", "input/missing.xml"));
    const std::string log = work.log();
    EXPECT_THAT(log, HasSubstr("gf_streamDecrypt exception: Decryption failed"));
    EXPECT_THAT(log, HasSubstr("gf_streamDecrypt exception: Could not open input file: input/missing.enc"));
}

TEST(DataKey, ComesFromTheEnvironmentOrAKeyFile)
{
    qlbytest::TempDir dir;
    const DataKey key = qlbytest::randomDataKey();
    std::string upper = qlbytest::hexOf(key);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper-case digits, a leading blank and a CR LF at the end are accepted, as in a key pasted
    // by hand or saved by an editor.
    EXPECT_EQ(gf_parseDataKey(" " + upper + "\r\n").bytes, key.bytes);

    ::unsetenv("QLBY_DATA_KEY");
    ::unsetenv("QLBY_DATA_KEY_FILE");
    // Both variables were removed first, because one inherited from the calling shell would supply
    // a key and hide the exception.
    EXPECT_THROW(gf_dataKey(), std::runtime_error);
    qlbytest::writeFile(dir / "key", qlbytest::hexOf(key) + "\n");
    ::setenv("QLBY_DATA_KEY_FILE", (dir / "key").c_str(), 1);
    EXPECT_EQ(gf_dataKey().bytes, key.bytes);
    ::setenv("QLBY_DATA_KEY", qlbytest::hexOf(qlbytest::randomDataKey()).c_str(), 1);
    EXPECT_NE(gf_dataKey().bytes, key.bytes);  // the variable wins over the file
    ::unsetenv("QLBY_DATA_KEY");
    ::unsetenv("QLBY_DATA_KEY_FILE");

    // The bad keys are an empty text, 62 digits, 66 digits, and 64 characters of which the first
    // two are not hex. The last one has the right length, so counting characters alone would let
    // it through.
    for (const std::string& bad : {std::string(), qlbytest::hexOf(key).substr(2), qlbytest::hexOf(key) + "00",
                                  "zz" + qlbytest::hexOf(key).substr(2)}) {
        try {
            gf_parseDataKey(bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "data-file key must be 64 hex digits");  // the text never shows
        }
    }
}

TEST(DataKey, TheShippedTestKeyDecryptsTheBuiltDataFiles)
{
    const fs::path downloads = fs::path(QLBY_BINARY_DIR) / "data/downloads";
    // The encrypted files come from the build; without them the test is skipped rather than
    // failed.
    if (!fs::exists(downloads / "dbase.enc"))
        GTEST_SKIP() << "data files not built";
    const DataKey key = gf_readDataKeyFile(fs::path(QLBY_SOURCE_DIR) / "data/test-data.key");
    for (const char* name : {"airports", "dbase", "AIG-regcodes"}) {
        SCOPED_TRACE(name);
        // Compares with the XML in the source tree byte for byte, so this also fails when the
        // built files are older than their sources or were made with a different key.
        EXPECT_EQ(gf_streamDecryptToMemory(key, downloads / (std::string(name) + ".enc")),
                  qlbytest::readFile(fs::path(QLBY_SOURCE_DIR) / "data" / (std::string(name) + ".xml")));
    }
}

TEST(Downloader, RefusesPlainHttpBeyondLoopbackAndUnwritableTargets)
{
    qlbytest::WorkFolder work;
    RtServer server;
    Downloader d;  // released before the server, which waits for its kept-alive connection
    // Names under .invalid never resolve, so false alone could also mean a failed lookup; the log
    // checks below prove the refusal. The third address merely begins like loopback, which catches
    // a check that compares prefixes instead of the whole host. The ftp one is on loopback and
    // fails for its scheme.
    EXPECT_FALSE(d.download("http://example.invalid/versions.json", "versions.json", false));
    EXPECT_FALSE(d.download("ftp://127.0.0.1/versions.json", "versions.json", false));
    EXPECT_FALSE(d.download("http://127.0.0.1.example.invalid/versions.json", "versions.json", false));
    EXPECT_THAT(work.log(), HasSubstr("Refused to download 'http://example.invalid/versions.json'"));
    EXPECT_THAT(work.log(), HasSubstr("Refused to download 'http://127.0.0.1.example.invalid/versions.json'"));

    server.setDownloadFolder("/downloads/", work / "served");
    qlbytest::writeFile(work / "served/a.bin", "abc");
    server.start();
    // The file exists on the server, so the missing target folder is what makes this fail.
    EXPECT_FALSE(d.download(server.baseUrl() + "/downloads/a.bin", "no/such/folder/a.bin", true));
    EXPECT_THAT(work.log(), HasSubstr("Could not open output file: no/such/folder/a.bin"));
    EXPECT_TRUE(d.download(server.baseUrl() + "/downloads/a.bin", "a.bin", true));
    EXPECT_EQ(qlbytest::readFile(work / "a.bin"), "abc");
    EXPECT_EQ(server.transcript().back().header("User-Agent"), "QLBY");

    // A failed transfer leaves the previous file as it was.
    qlbytest::writeFile(work / "served/a.bin", "new contents");
    RtFault dropped;
    dropped.drop = true;
    server.setFault("/downloads/a.bin", dropped);
    EXPECT_FALSE(d.download(server.baseUrl() + "/downloads/a.bin", "a.bin", true));
    EXPECT_FALSE(d.download(server.baseUrl() + "/downloads/missing.bin", "a.bin", true));  // 404
    // The server now holds "new contents", so "abc" shows that neither the dropped transfer nor
    // the 404 answer touched the target.
    EXPECT_EQ(qlbytest::readFile(work / "a.bin"), "abc");
    EXPECT_FALSE(fs::exists(work / "a.bin.download"));
}

// Runs the same download twice against a self-signed certificate, first without and then with that
// certificate named as the trusted authority. Since nothing else changes, the first refusal must
// come from the missing trust.
TEST(Downloader, VerifiesTheServerCertificate)
{
    qlbytest::WorkFolder work;
    gf_makeSelfSignedCert(work / "cert.pem", work / "key.pem");
    RtServer server;
    server.setDownloadFolder("/downloads/", work / "served");
    qlbytest::writeFile(work / "served/a.bin", "abc");
    server.startTls(work / "cert.pem", work / "key.pem");
    const std::string url = server.baseUrl() + "/downloads/a.bin";
    ASSERT_TRUE(url.starts_with("https://"));
    {
        Downloader d;
        EXPECT_FALSE(d.download(url, "a.bin", true));  // not signed by a trusted authority
        EXPECT_FALSE(fs::exists(work / "a.bin"));
    }
    ::setenv("QLBY_DOWNLOAD_CAFILE", (work / "cert.pem").c_str(), 1);
    {
        // A second Downloader, created once the variable is set. Both live in inner blocks so that
        // they are released before the server.
        Downloader d;
        EXPECT_TRUE(d.download(url, "a.bin", true));
    }
    ::unsetenv("QLBY_DOWNLOAD_CAFILE");
    EXPECT_EQ(qlbytest::readFile(work / "a.bin"), "abc");
}

// ---- the update check -----------------------------------------------------------------------

class UpdateCheck : public ::testing::Test {
protected:
    // Every test starts with three files at version 1.0.0 on the server and none installed.
    // Publishing after start() works, and the tests use this to change files between two update
    // runs.
    void SetUp() override
    {
        server.setDownloadFolder("/downloads/", served);
        server.start();
        ::setenv("QLBY_DOWNLOAD_SERVER", (server.baseUrl() + "/downloads").c_str(), 1);
        fs::create_directories(work / "input");
        for (const char* name : {"airports", "aig", "dbase"})
            publish(name, "1.0.0", std::string("<").append(name).append(" v1/>"));
    }
    void TearDown() override { ::unsetenv("QLBY_DOWNLOAD_SERVER"); }

    // The key names the entry in versions.json; the file name follows from it except for "aig",
    // which is stored as AIG-regcodes.enc.
    static std::string fileOf(const std::string& key)
    {
        return key == "aig" ? "AIG-regcodes.enc" : key + ".enc";
    }
    // Puts a data file and its version on the server.
    void publish(const std::string& key, const std::string& version, const std::string& plain)
    {
        const VersionData v(version);
        versions[key] = {{"major", v.major}, {"minor", v.minor}, {"patch", v.patch}};
        qlbytest::writeFile(served / fileOf(key), gf_encipherBytes(key_.bytes, plain));
        qlbytest::writeFile(served / "versions.json", versions.dump());
    }
    // Returns the encrypted bytes, or an empty string when the file is not installed.
    std::string installed(const std::string& key) const
    {
        return qlbytest::readFile(work / "input" / fileOf(key));
    }
    std::string served_(const std::string& key) const { return qlbytest::readFile(served / fileOf(key)); }
    // Keeps the order of the requests, so a test can check the sequence as well as the set.
    std::vector<std::string> downloadedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& r : server.transcript())
            paths.push_back(r.path);
        return paths;
    }

    // The order of these members matters: env needs key_, and served needs work. The server comes
    // last and is therefore destroyed first, before its folder is removed.
    qlbytest::WorkFolder work;
    DataKey key_ = qlbytest::randomDataKey();
    qlbytest::KeyEnvironment env{key_};
    fs::path served = work / "served";
    nlohmann::json versions = nlohmann::json::object();
    RtServer server;
};

TEST_F(UpdateCheck, FirstRunDownloadsEverythingAndRecordsTheVersions)
{
    gf_updateDataFiles();
    for (const char* key : {"airports", "aig", "dbase"})
        EXPECT_EQ(installed(key), served_(key)) << key;
    EXPECT_EQ(AIRPORTS_VERSION.value.get(), "1.0.0");
    EXPECT_EQ(AIG_VERSION.value.get(), "1.0.0");
    EXPECT_EQ(DBASE_VERSION.value.get(), "1.0.0");
    // Checks the settings file too, since a version held just in memory would be lost at the next
    // start.
    EXPECT_THAT(work.parameters(), HasSubstr(R"(name="DBASE_VERSION" value="1.0.0")"));
    EXPECT_THAT(work.log(), HasSubstr("dbase updated to 1.0.0"));
    // The downloaded list is a temporary file and must be gone after the run.
    EXPECT_FALSE(fs::exists(work / "versions.json"));
    for (const auto& e : fs::directory_iterator(work / "input"))
        EXPECT_EQ(e.path().extension(), ".enc") << e.path();  // no partial or unverified copies
}

TEST_F(UpdateCheck, EqualVersionsAreUpToDateAndANewerOneIsDownloaded)
{
    gf_updateDataFiles();
    // Drops the requests of the first run, so the list below shows the second run alone.
    server.clearTranscript();
    publish("dbase", "1.2.0", "<dbase v2/>");
    gf_updateDataFiles();
    // Comparing the whole list proves that airports and aig, whose versions are equal, were not
    // requested.
    EXPECT_EQ(downloadedPaths(), (std::vector<std::string>{"/downloads/versions.json", "/downloads/dbase.enc"}));
    EXPECT_EQ(installed("dbase"), served_("dbase"));
    EXPECT_EQ(DBASE_VERSION.value.get(), "1.2.0");
    const std::string log = work.log();
    EXPECT_THAT(log, HasSubstr("airports version up-to-date"));
    EXPECT_THAT(log, HasSubstr("aig version up-to-date"));
    EXPECT_THAT(log, HasSubstr("dbase updated to 1.2.0"));
}

TEST_F(UpdateCheck, AMissingFileIsFetchedAgainEvenWithANewerSetting)
{
    gf_updateDataFiles();
    // The setting is now above the server's 1.0.0, so a comparison of versions alone would skip
    // the file. Its absence must force the download, and the setting then falls back to the
    // version really installed.
    AIRPORTS_VERSION.value = "9.0.0";
    fs::remove(work / "input/airports.enc");
    gf_updateDataFiles();
    EXPECT_EQ(installed("airports"), served_("airports"));
    EXPECT_EQ(AIRPORTS_VERSION.value.get(), "1.0.0");
}

TEST_F(UpdateCheck, AMissingMemberSkipsOnlyThatFile)
{
    versions.erase("aig");
    // Writes the list directly, because publish() would put the entry back. The aig file itself
    // stays on the server, so its absence from input/ shows that the list decides.
    qlbytest::writeFile(served / "versions.json", versions.dump());
    gf_updateDataFiles();
    EXPECT_THAT(work.log(), HasSubstr("===> aig version not found"));
    EXPECT_FALSE(fs::exists(work / "input/AIG-regcodes.enc"));
    EXPECT_TRUE(AIG_VERSION.value.empty());
    EXPECT_EQ(installed("airports"), served_("airports"));
    EXPECT_EQ(installed("dbase"), served_("dbase"));
}

TEST_F(UpdateCheck, FailedOrDamagedDownloadsKeepTheInstalledFileAndItsVersion)
{
    gf_updateDataFiles();
    const std::string good = installed("dbase");
    // The content is larger than a chunk: 20000 bytes make five, so a truncated body can still
    // contain whole chunks that decrypt.
    publish("dbase", "2.0.0", lf_pattern(20000));
    struct Case {
        const char* what;
        RtFault fault;
    };
    RtFault notFound;
    notFound.status = 404;
    RtFault truncated;
    truncated.body = RtBodyFault::truncated;
    RtFault dropped;
    dropped.drop = true;
    RtFault empty;
    empty.body = RtBodyFault::empty;
    for (const Case& c : {Case{"404", notFound}, Case{"truncated", truncated}, Case{"dropped", dropped},
                          Case{"empty", empty}}) {
        SCOPED_TRACE(c.what);
        // Each round replaces the fault for the same path and tries the update to 2.0.0 again.
        // That works because a failed round leaves the setting at 1.0.0; had it recorded 2.0.0,
        // the next round would find nothing to do.
        server.setFault("/downloads/dbase.enc", c.fault);
        gf_updateDataFiles();
        EXPECT_EQ(installed("dbase"), good);
        EXPECT_EQ(DBASE_VERSION.value.get(), "1.0.0");
        EXPECT_THAT(work.parameters(), HasSubstr(R"(name="DBASE_VERSION" value="1.0.0")"));
        // Both intermediate names are checked: the finished download awaiting its check, and the
        // partial transfer.
        EXPECT_FALSE(fs::exists(work / "input/dbase.enc.new"));
        EXPECT_FALSE(fs::exists(work / "input/dbase.enc.new.download"));
    }
    EXPECT_THAT(work.log(), HasSubstr("===> Downloading '" + server.baseUrl() + "/downloads/dbase.enc' failed !"));
    // Together with the line before, this shows that both failures occurred: a transfer that
    // failed, and one that arrived but did not pass as a data file.
    EXPECT_THAT(work.log(), HasSubstr("is not a valid data file"));

    server.clearFaults();
    // With the faults gone the same update succeeds, so the failed rounds left nothing behind that
    // blocks it.
    gf_updateDataFiles();
    EXPECT_EQ(installed("dbase"), served_("dbase"));
    EXPECT_EQ(DBASE_VERSION.value.get(), "2.0.0");
}

TEST_F(UpdateCheck, ABadVersionListIsAFailedDownload)
{
    gf_updateDataFiles();
    publish("dbase", "2.0.0", "<dbase v2/>");
    // Still the 1.0.0 file, as publish() writes to the server's folder and not to input/.
    const std::string good = installed("dbase");
    // The second list has a valid airports entry next to a dbase entry without patch, so one bad
    // entry spoils the run for dbase even when another is complete.
    const std::string lists[] = {
        "{\"dbase\": ",                                                     // not JSON
        R"({"airports": {"major": 1, "minor": 0, "patch": 0}, "dbase": {"major": 2, "minor": 0}})",  // field missing
        R"({"dbase": {"major": "2", "minor": 0, "patch": 0}})",            // not a number
        R"({"dbase": [2, 0, 0]})",                                         // not an object
    };
    for (const std::string& list : lists) {
        SCOPED_TRACE(list);
        qlbytest::writeFile(served / "versions.json", list);
        gf_updateDataFiles();
        // The server really offers a newer dbase file, so an unchanged one shows that the bad list
        // stopped the update.
        EXPECT_EQ(installed("dbase"), good);
        EXPECT_EQ(DBASE_VERSION.value.get(), "1.0.0");
        EXPECT_FALSE(fs::exists(work / "versions.json"));
    }
    EXPECT_THAT(work.log(), HasSubstr("===> Downloading version info from my web site failed!"));

    RtFault unavailable;
    unavailable.status = 503;
    server.setFault("/downloads/versions.json", unavailable);
    server.clearTranscript();
    gf_updateDataFiles();
    // One request in the transcript means that without a list no data file is asked for.
    EXPECT_EQ(downloadedPaths(), std::vector<std::string>{"/downloads/versions.json"});
}

TEST(VersionsJson, EveryFieldIsAnIntOrTheListIsRefused)
{
    auto lt_read = [](const std::string& text) {
        std::istringstream in(text);
        return gf_readVersionsJson(in);
    };
    const auto remote = lt_read(R"({"aig": {"major": 2147483647, "minor": -2147483648, "patch": 0}})");
    // The result is indexed in the order airports, aig; an entry missing from the list is empty
    // and does not count as an error.
    EXPECT_FALSE(remote[0]);
    // These are the limits of a 32-bit int and must pass unchanged.
    EXPECT_EQ(remote[1], VersionData(2147483647, -2147483648, 0));
    // The values lie one past the int limit, one past the signed 64-bit limit, at the unsigned
    // 64-bit limit, and between two integers. Cut down to 32 bits, the third would turn into -1
    // and the second into 0, which look like ordinary numbers, so the range has to be checked
    // before converting.
    for (const char* field : {"2147483648", "9223372036854775808", "18446744073709551615", "1.5"}) {
        SCOPED_TRACE(field);
        // Doubled braces are fmt's escape for literal ones; the single pair takes the field.
        EXPECT_THROW(lt_read(fmt::format(R"({{"dbase": {{"major": {}, "minor": 0, "patch": 0}}}})", field)),
                     std::runtime_error);
    }
}

TEST_F(UpdateCheck, NoServerConfiguredChecksNothing)
{
    ::unsetenv("QLBY_DOWNLOAD_SERVER");
    gf_updateDataFiles();
    // The server is running and has files to offer, so an empty transcript proves that no request
    // was made.
    EXPECT_TRUE(server.transcript().empty());
    EXPECT_THAT(work.log(), HasSubstr("No download server configured (QLBY_DOWNLOAD_SERVER): data files not checked"));
    EXPECT_FALSE(fs::exists(work / "input/dbase.enc"));
}
