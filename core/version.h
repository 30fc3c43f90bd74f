#pragma once
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

// A version major.minor.patch; compares major first.
struct VersionData {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;

    VersionData() = default;
    constexpr VersionData(std::int32_t ma, std::int32_t mi, std::int32_t pa) : major(ma), minor(mi), patch(pa) {}
    // "11.2.0" (three digit runs separated by any single characters), else a JSON object with
    // "major", "minor", "patch"; anything else is 0.0.0. Never throws: an error is logged as
    // "VersionData exception: {}" and the values read so far are kept.
    explicit VersionData(std::string_view text);
    std::string toString() const;  // "{}.{}.{}"
    friend auto operator<=>(const VersionData&, const VersionData&) = default;
};

// The running program's version, 11.2.0.
extern const VersionData g_programVersion;
