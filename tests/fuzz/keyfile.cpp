// The RealTraffic key file (RealTraffic.lic) through gf_findRtLicense: the input as the only
// key file (in the working folder), then as the application's key file beside a working
// folder's file with another key.
// Oracles: the result is the key the first line holds, or UserErrorException 899, 900 or 901
// and no other exception; an error text never quotes the file (a 901 names the problem in the
// program's own words only).
#include <cstdint>
#include <cstdlib>
#include <regex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/usererror.h"
#include "realtraffic/licensefile.h"
#include "support/fuzzsupport.h"

namespace {

std::filesystem::path g_appFile;

// The key of the first line as an independent reading sees it; empty when none.
std::string lf_expectedKey(std::string_view file)
{
    const std::string_view first = file.substr(0, file.find('\n'));
    nlohmann::json j = nlohmann::json::parse(first, nullptr, false);
    if (!j.is_object())
        return {};
    auto it = j.find("License");
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void lf_find(std::string_view file, bool withOtherKey)
{
    std::string message;
    int code = 0;
    try {
        gf_findRtLicense();
    } catch (const UserErrorException& e) {
        message = e.what();
        code = std::atoi(e.what());
    } catch (...) {
        qlbyfuzz::unexpectedException("gf_findRtLicense");
    }
    const std::string key = lf_expectedKey(file);
    if (code == 0) {
        qlbyfuzz::check(!g_rtLicense.empty() && g_rtLicense == key, "a key the first line does not hold");
        return;
    }
    qlbyfuzz::check(g_rtLicense.empty(), "an error with a key taken");
    qlbyfuzz::check(code == 899 || code == 901 || (code == 900 && withOtherKey), fmt::format("error {}", message));
    // Every error text is one of the program's own, with the paths of the files only.
    static const std::regex texts(
        "899: No (RealTraffic license file found: neither '[^']*' nor '[^']*' exists|valid RealTraffic license "
        "found in '[^']*')|900: You have two different RT licenses\\. One from RealTraffic and one here\\. See "
        "Log\\.txt\\.|901: No license found in '[^']*RealTraffic\\.lic'\\. Problem: (the first line is no valid "
        "JSON \\((error at byte \\d+|parser error \\d+)\\)|the first line is a JSON [a-z]+, not an object|"
        "\"License\" is a JSON [a-z]+, not a text)");
    qlbyfuzz::check(std::regex_match(message, texts), fmt::format("error text '{}'", message));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("keyfile");
    g_appFile = qlbyfuzz::scratch() / "appdata" / "InsideSystems" / "RealTraffic.lic";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file = qlbyfuzz::bytes(data, size);
    std::error_code ec;
    std::filesystem::remove(g_appFile, ec);
    qlbyfuzz::writeFile("RealTraffic.lic", file);
    lf_find(file, false);

    qlbyfuzz::writeFile(g_appFile, file);
    qlbyfuzz::writeFile("RealTraffic.lic", R"({"License":"another key"})" "\n");
    lf_find(file, true);
    return 0;
}
