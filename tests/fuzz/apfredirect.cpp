// A redirect file airports/my_thirdparty/EGLL.txt through lf_readApfRedirect and gf_findApf.
// Oracles: a path taken is a local path below airports\ or a server path below archive/ (no "..",
// drive, leading separator or control character), ends in its first ".xml" and begins the file's
// first line; its URL form holds only unreserved characters, '/' and %XX escapes; gf_findApf
// answers that path, and without it (no other file, no server) nothing.
#include <cstdint>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "scenery/apffind.h"
#include "support/fuzzsupport.h"

namespace {

bool lf_urlCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
           c == '~' || c == '/' || c == '%';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("apfredirect");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = qlbyfuzz::bytes(data, size);
    qlbyfuzz::writeFile("airports/my_thirdparty/EGLL.txt", input);
    std::string path;
    bool taken = false;
    std::string found;
    try {
        taken = lf_readApfRedirect("airports/my_thirdparty/EGLL.txt", path);
        found = gf_findApf("EGLL");
    } catch (...) {
        qlbyfuzz::unexpectedException("lf_readApfRedirect");
    }
    qlbyfuzz::check(found == (taken ? path : std::string()), fmt::format("gf_findApf answers '{}'", found));
    if (!taken)
        return 0;
    qlbyfuzz::check(gf_isLocalApfPath(path) || gf_isServerApfPath(path), fmt::format("the path '{}' was taken", path));
    qlbyfuzz::check(path.ends_with(".xml") && path.find(".xml") == path.size() - 4, fmt::format("'{}' is not cut after .xml", path));
    qlbyfuzz::check(input.starts_with(path), fmt::format("'{}' does not begin the first line", path));
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        qlbyfuzz::check(c >= 0x20 && c != 0x7F && c != ':', fmt::format("'{}' holds the byte {}", path, c));
    }
    for (const std::string& part : {std::string("/../"), std::string("\\..\\"), std::string("/..\\"), std::string("\\../")})
        qlbyfuzz::check(("/" + path + "/").find(part) == std::string::npos, fmt::format("'{}' leads upwards", path));
    const std::string url = gf_percentEncodePath(path);
    for (const char c : url)
        qlbyfuzz::check(lf_urlCharacter(c), fmt::format("the URL form '{}' holds '{}'", url, c));
    return 0;
}
