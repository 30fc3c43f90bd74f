// versions.json (the download server's list of data-file versions) through gf_readVersionsJson,
// and the same text as a stored version setting through VersionData.
// Oracles: the list raises only its runtime error or the JSON parser's exception; a version it
// reports is the three whole numbers the file gives; VersionData never raises.
#include <cstdint>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/datafiles.h"
#include "core/version.h"
#include "support/fuzzsupport.h"

namespace {

// The field as the file gives it, when it is a whole number in the int range.
std::optional<std::int32_t> lf_field(const nlohmann::json& member, const char* name)
{
    auto it = member.find(name);
    if (it == member.end())
        return std::nullopt;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                   ? std::optional<std::int32_t>(static_cast<std::int32_t>(it->get<std::uint64_t>()))
                   : std::nullopt;
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()
                   ? std::optional<std::int32_t>(static_cast<std::int32_t>(v))
                   : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("versions");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = qlbyfuzz::bytes(data, size);
    std::array<std::optional<VersionData>, 3> remote;
    bool read = false;
    try {
        std::istringstream in{std::string(text)};
        remote = gf_readVersionsJson(in);
        read = true;
    } catch (const std::runtime_error&) {
    } catch (const nlohmann::json::exception&) {
    } catch (...) {
        qlbyfuzz::unexpectedException("gf_readVersionsJson");
    }
    if (read) {
        std::istringstream in{std::string(text)};
        nlohmann::json doc;
        in >> doc;
        const char* keys[] = {"airports", "aig", "dbase"};
        for (std::size_t i = 0; i < 3; ++i) {
            if (!remote[i])
                continue;
            const nlohmann::json& member = doc.at(keys[i]);
            const VersionData& v = *remote[i];
            qlbyfuzz::check(lf_field(member, "major") == v.major && lf_field(member, "minor") == v.minor &&
                                lf_field(member, "patch") == v.patch,
                            fmt::format("{} read as {} from {}", keys[i], v.toString(), member.dump()));
        }
    }
    try {
        VersionData setting(text);
        (void)setting;
    } catch (...) {
        qlbyfuzz::unexpectedException("VersionData");
    }
    return 0;
}
