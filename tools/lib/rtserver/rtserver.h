#pragma once
// Stand-in for the RealTraffic v4 API and the data download server, on loopback.
//
//   RtServer server;
//   server.setScenario(gf_parseRtScenario(text));
//   int port = server.start();                       // HTTP on 127.0.0.1, port 0 = any free port
//   server.setFault("/v4/traffic:live", fault);      // per target, see below
//   server.waitForRequests("live", 3, 2s);
//   for (const RtRequest& r : server.transcript()) ...
//
// Targets name what a fault or a canned answer applies to: a path ("/v4/auth",
// "/downloads/versions.json"), a path with the kind of traffic request ("/v4/traffic:live",
// "/v4/traffic:history", "/v4/traffic:parked") or a folder ending in '/' ("/downloads/", "/v4/").
// The most specific target wins: path:kind, path, then the folders from the deepest up.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/lib/rtserver/rtscenario.h"

struct RtRequest {
    std::string method;
    std::string path;
    // auth, deauth, live, history, parked, nearestmetar, weather, download or other
    std::string kind;
    std::string body;                                         // as received
    std::vector<std::pair<std::string, std::string>> fields;  // form fields, decoded, in order
    std::vector<std::pair<std::string, std::string>> headers;
    double atMs = 0;      // steady milliseconds since the server started
    int status = 0;       // the answer's "status" member (API) or HTTP status (downloads); 0: none
    std::string answer;   // the body sent

    // The first field of that name, empty when missing.
    std::string field(std::string_view name) const;
    bool hasField(std::string_view name) const;
    std::string header(std::string_view name) const;  // case-insensitive name
};

class RtServer {
public:
    RtServer();
    ~RtServer();
    RtServer(const RtServer&) = delete;
    RtServer& operator=(const RtServer&) = delete;

    // Scenario and its faults/canned answers; an epoch of 0 becomes the clock's time now.
    void setScenario(RtScenario scenario);
    void editScenario(const std::function<void(RtScenario&)>& change);
    RtScenario scenario() const;
    // Wall clock, seconds since 1970 (default: the system clock).
    void setClock(std::function<double()> clock);

    // Files below folder are answered to GET/HEAD requests of prefix + relative path.
    void setDownloadFolder(std::string prefix, std::filesystem::path folder);

    void setFault(const std::string& target, RtFault fault);
    void clearFault(const std::string& target);
    void clearFaults();
    void setCanned(const std::string& target, std::string body);
    void clearCanned(const std::string& target);

    // Listens on 127.0.0.1; returns the port. Throws when it cannot bind.
    int start(int port = 0);
    int startTls(const std::filesystem::path& certFile, const std::filesystem::path& keyFile, int port = 0);
    void stop();
    int port() const;
    std::string baseUrl() const;  // http(s)://127.0.0.1:<port>

    std::vector<RtRequest> transcript() const;
    std::vector<RtRequest> requests(std::string_view kind) const;
    void clearTranscript();
    // Waits until at least count requests of that kind (empty: any) were answered.
    bool waitForRequests(std::string_view kind, size_t count, std::chrono::milliseconds timeout) const;
    // GUIDs of the logins that are open.
    std::vector<std::string> sessions() const;
    // Called with every answered request (from the server's threads).
    void setRequestObserver(std::function<void(const RtRequest&)> observer);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Percent-decoding of one form value ('+' is a blank).
std::string gf_rtFormDecode(std::string_view text);
std::vector<std::pair<std::string, std::string>> gf_rtParseForm(std::string_view body);

// A self-signed certificate (EC P-256) for 127.0.0.1 and localhost, valid for a day, written as
// PEM files. Throws std::runtime_error on failure.
void gf_makeSelfSignedCert(const std::filesystem::path& certFile, const std::filesystem::path& keyFile,
                           const std::string& commonName = "QLBY stand-in");
