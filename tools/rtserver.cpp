// The RealTraffic and download stand-in server as a program, for the demo and for trying the
// client by hand:
//   rtserver [--scenario FILE] [--port N] [--downloads FOLDER [--prefix /downloads/]]
//            [--tls CERT KEY] [--log]
// Prints "listening on <base url>" once it accepts requests; ends on SIGINT or SIGTERM.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fmt/core.h>

#include "tools/lib/rtserver/rtserver.h"
#include "tools/lib/toolsupport.h"

namespace {

// A signal handler receives nothing but the signal number, so the flag that links it to main's
// waiting loop has to live outside both.
std::atomic<bool> g_quit{false};

// Just raises the flag. Stopping the server takes locks and allocations that are not permitted
// inside a signal handler, so main does it after its loop sees the flag.
void lf_onSignal(int)
{
    g_quit = true;
}

// Returns 2 so that main can end with "return lf_usage()"; a failure after the command line was
// read gives 1 instead.
int lf_usage()
{
    std::fputs("usage: rtserver [--scenario FILE] [--port N] [--downloads FOLDER [--prefix /downloads/]] "
               "[--tls CERT KEY] [--log]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string scenarioFile, downloads, prefix = "/downloads/", cert, key;
    int port = 0;
    bool log = false;
    for (ToolArgs args(argc, argv); args.next();) {
        const std::string& a = args.option();
        try {
            if (a == "--scenario")
                scenarioFile = args.value();
            else if (a == "--port")
                port = args.wholeNumber();
            else if (a == "--downloads")
                downloads = args.value();
            else if (a == "--prefix")
                prefix = args.value();
            else if (a == "--tls") {
                // The certificate comes first and the key second: each value() call takes the next
                // argument, so swapping these two lines would swap the files.
                cert = args.value();
                key = args.value();
            } else if (a == "--log")
                log = true;
            else
                return lf_usage();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "rtserver: %s\n", e.what());
            return lf_usage();
        }
    }
    try {
        RtServer server;
        // The scenario is read before the server starts, so an unreadable file ends the program
        // with 1 and the "listening" line is not printed.
        server.setScenario(scenarioFile.empty() ? RtScenario{} : gf_readRtScenario(scenarioFile));
        if (!downloads.empty())
            server.setDownloadFolder(prefix, downloads);
        if (log)
            server.setRequestObserver([](const RtRequest& r) {
                std::string fields;
                for (const auto& [k, v] : r.fields)
                    if (k != "license")  // the key stays off the screen
                        fields += fmt::format(" {}={}", k, v);
                std::printf("%s %s [%s] -> %d%s\n", r.method.c_str(), r.path.c_str(), r.kind.c_str(), r.status,
                            fields.c_str());
                std::fflush(stdout);
            });
        if (cert.empty())
            server.start(port);
        else
            server.startTls(cert, key, port);
        // The handlers are in place before the "listening" line goes out, so a script that waits
        // for that line can send SIGTERM at once and still get an orderly stop. The flush matters
        // for the same script, since piped output is otherwise held back.
        std::signal(SIGINT, lf_onSignal);
        std::signal(SIGTERM, lf_onSignal);
        std::printf("listening on %s\n", server.baseUrl().c_str());
        std::fflush(stdout);
        // Polls ten times a second, so stop() follows a signal by about 100 ms at the latest.
        while (!g_quit)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rtserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
