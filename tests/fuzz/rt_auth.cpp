// RealTraffic login and logout answers (/v4/auth, /v4/deauth): authenticate and then
// deauthenticate, each answered with the input.
// Oracles: neither raises; a refused login reports 0 or one of the refusing statuses 400, 402,
// 404, 405, 500; a login that succeeds has a login identifier, which the logout sends escaped in
// its form body.
#include <cstdint>

#include <fmt/format.h>

#include "realtraffic/weatherreader.h"
#include "support/fuzzsupport.h"
#include "support/rtfuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("rt_auth");
    qlbyfuzz::rtSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view answer = qlbyfuzz::bytes(data, size);
    qlbyfuzz::RtScript script;
    script.answers[qlbyfuzz::RtKind::auth] = {std::string(answer)};
    script.answers[qlbyfuzz::RtKind::deauth] = {std::string(answer)};
    qlbyfuzz::rtBegin(script);
    WeatherReader& r = g_weatherReader;
    r.GUID.clear();
    int status = 0;
    bool loggedIn = false;
    try {
        loggedIn = r.authenticate(status);
    } catch (...) {
        qlbyfuzz::unexpectedException("authenticate");
    }
    if (loggedIn) {
        qlbyfuzz::check(status == 0 && !r.GUID.empty(), fmt::format("a login with status {} and no identifier", status));
    } else {
        qlbyfuzz::check(status == 0 || status == 400 || status == 402 || status == 404 || status == 405 || status == 500,
                        fmt::format("a refused login with status {}", status));
        qlbyfuzz::check(r.GUID.empty(), "a refused login with an identifier");
    }
    try {
        r.deauthenticate();
    } catch (...) {
        qlbyfuzz::unexpectedException("deauthenticate");
    }
    qlbyfuzz::rtEnd();
    for (const auto& [kind, body] : script.requests)
        if (kind == qlbyfuzz::RtKind::deauth)
            qlbyfuzz::rtCheckFormBody(body, {"GUID"}, "the logout");
    return 0;
}
