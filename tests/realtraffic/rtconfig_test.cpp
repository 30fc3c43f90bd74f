// Where the client connects and how it treats what comes back: addresses, TLS, encoding, log texts.
#include <gtest/gtest.h>

#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/mainwindow.h"
#include "realtraffic/licensefile.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/weatherreader.h"
#include "realtraffic/rtreader.h"
#include "realtraffic/rtrequest.h"
#include "tools/lib/rtserver/rtserver.h"

#include <curl/curl.h>

// https is accepted for any host as long as there is one, plain http only for this machine:
// localhost, [::1] and addresses in 127.x.x.x.
TEST(RtConfig, PlainHttpOnlyOnLoopback)
{
    struct Case {
        const char* base;
        bool allowed;
    } cases[] = {
        {"https://rtw.flyrealtraffic.com", true},
        {"HTTPS://rtw.example.org:8443/api", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.1.2.3", true},
        {"http://localhost:9000", true},
        {"http://[::1]:9000", true},
        {"http://10.0.0.1:8080", false},
        {"http://127.0.0.1.example.com", false},
        {"http://localhost.example.com", false},
        {"http://user@example.com", false},
        {"http://127.0.0.256", false},
        {"ftp://127.0.0.1", false},
        {"rtw.flyrealtraffic.com", false},
        {"https://", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_rtServerAllowed(c.base), c.allowed) << c.base;

    // Setting a forbidden address does not throw; the exception comes when the base is read.
    gf_setRtServerBase("http://192.0.2.7/");
    EXPECT_THROW(gf_rtServerBase(), std::runtime_error);
    gf_setRtServerBase("http://127.0.0.1:1234/");
    // The trailing slash is removed, so that a path such as /v4/auth can be appended directly.
    EXPECT_EQ(gf_rtServerBase(), "http://127.0.0.1:1234");
    gf_setRtServerBase("");
}

TEST(RtConfig, FormValuesLogTextsAndServerWaits)
{
    EXPECT_EQ(gf_rtFormValue("45518882-b1ed-40bd-91c1-8e13662d28d6"), "45518882-b1ed-40bd-91c1-8e13662d28d6");
    EXPECT_EQ(gf_rtFormValue("-0.47"), "-0.47");
    EXPECT_EQ(gf_rtFormValue("QLBY_P3D~11.2.0"), "QLBY_P3D~11.2.0");
    // Space, &, =, + and % have a meaning in a form body and would alter the fields if sent as
    // they are. The é is encoded byte by byte, C3 and A9.
    EXPECT_EQ(gf_rtFormValue("a b&c=d+e%\xC3\xA9"), "a%20b%26c%3Dd%2Be%25%C3%A9");

    // Control characters become visible escapes, so a server's text cannot break a log line in
    // two.
    EXPECT_EQ(gf_rtLogText("line\r\nnext\tx\x01\x7F"), "line\\r\\nnext\\tx\\x01\\x7F");
    EXPECT_EQ(gf_rtLogText("abcdef", 4), "abcd...");
    // The é takes bytes 3 and 4; a limit of 3 would split it, so the cut moves back to 2.
    EXPECT_EQ(gf_rtLogText("ab\xC3\xA9z", 3), "ab...") << "never half a UTF-8 character";

    // Zero and negative waits become the default of 2000 ms, others are held between 50 and 60000.
    // 1LL << 40 does not fit into a 32-bit int, so the limit has to be applied before narrowing.
    struct Case {
        long long ms;
        int used;
    } waits[] = {{0, 2000}, {-5, 2000}, {1, 50}, {50, 50}, {2000, 2000}, {60000, 60000}, {1LL << 40, 60000}};
    for (const Case& c : waits)
        EXPECT_EQ(gf_rtClampWait(c.ms), c.used) << c.ms;
}

// The same server is tried with its own certificate as CA file, with no CA file and with an
// unrelated certificate. Only the first may log in.
TEST(RtConfig, TlsCertificateIsVerified)
{
    qlbytest::WorkFolder work;
    gf_makeSelfSignedCert(work / "server.pem", work / "server.key");
    gf_makeSelfSignedCert(work / "other.pem", work / "other.key");
    RtServer server;
    server.setScenario(gf_parseRtScenario(R"({"wrrl": 50})"));
    server.startTls(work / "server.pem", work / "server.key");
    ASSERT_EQ(server.baseUrl().rfind("https://127.0.0.1:", 0), 0u);
    gf_setRtServerBase(server.baseUrl());
    g_rtLicense = "tls key";

    struct Case {
        const char* caFile;
        bool loggedIn;
    } cases[] = {{"server.pem", true}, {"", false}, {"other.pem", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caFile);
        // Without the reset a round could carry over the login state of the one before.
        g_weatherReader.reset();
        gf_setRtCaFile(*c.caFile ? (work / c.caFile).string() : "");
        int status = 0;
        EXPECT_EQ(g_weatherReader.authenticate(status), c.loggedIn);
        // A failed handshake brings no answer from the API, so the status stays 0 there too.
        EXPECT_EQ(status, 0);
    }
    // Only the trusted connection reached the server.
    EXPECT_EQ(server.requests("auth").size(), 1u);
    const std::string log = work.log();
    EXPECT_NE(log.find("Authentication failed: SSL peer certificate or SSH remote key was not OK"), std::string::npos) << log;
    // The license key must not appear in the log, even when the login fails.
    EXPECT_EQ(log.find("tls key"), std::string::npos);

    gf_setRtCaFile("");
    gf_setRtServerBase("");
    server.stop();
    g_mainWindow.g_rtAuthenticated = false;
}

// Checks that leaving the CA file unset keeps libcurl's own bundle and does not turn verification
// off.
TEST(RtConfig, WithoutCaFileTheBuiltInBundleStays)
{
    CurlHandle handle = gf_newCurlHandle("test");
    CURL* h = static_cast<CURL*>(handle.get());
    const char* builtIn = nullptr;
    curl_easy_getinfo(h, CURLINFO_CAINFO, &builtIn);
    if (!builtIn || !*builtIn)
        GTEST_SKIP() << "this libcurl has no built-in CA bundle";
    qlbytest::WorkFolder work;
    gf_makeSelfSignedCert(work / "server.pem", work / "server.key");
    RtServer server;
    server.startTls(work / "server.pem", work / "server.key");
    gf_setRtServerBase(server.baseUrl());
    gf_setRtCaFile("");
    const std::string body = "GUID=x";
    std::string answer;
    gf_rtSetPostOptions(h, "test", true, "/v4/traffic", body, answer, nullptr);
    // What the TLS layer reports it verifies against.
    std::string verbose;
    // The plus turns the lambda into a plain function pointer. curl_easy_setopt takes variable
    // arguments and would otherwise be handed the lambda object.
    auto lt_debug = +[](CURL*, curl_infotype type, char* data, size_t size, void* out) -> int {
        // The data is not null-terminated, so it is appended with its size.
        if (type == CURLINFO_TEXT)
            static_cast<std::string*>(out)->append(data, size);
        return 0;
    };
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, lt_debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &verbose);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    // The refusal shows that verification is on, but not against which bundle; the path in curl's
    // own messages settles that.
    EXPECT_EQ(curl_easy_perform(h), CURLE_PEER_FAILED_VERIFICATION);  // self-signed, not in the bundle
    EXPECT_NE(verbose.find(fmt::format("CAfile: {}", builtIn)), std::string::npos) << verbose;
    gf_setRtServerBase("");
    server.stop();
}
