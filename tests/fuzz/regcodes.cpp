// The user's registration lists (input/my_regcodes/*.TXT) through gf_readRegcodeFiles: the
// input, split at lines "--8<--", as the files a.txt and b.TXT.
// Oracles: the reader raises nothing; every entry is a title of the files with registrations
// of 3 to 12 characters, sorted and distinct; an entry without registrations has a title.
#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "core/helpers.h"
#include "liveries/regcodes.h"
#include "support/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("regcodes");
    std::filesystem::create_directories("input/my_regcodes");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = qlbyfuzz::bytes(data, size);
    const auto parts = qlbyfuzz::splitParts(input, 2);
    qlbyfuzz::emptyFolder("input/my_regcodes");
    qlbyfuzz::writeFile("input/my_regcodes/a.txt", parts[0]);
    if (!parts[1].empty())
        qlbyfuzz::writeFile("input/my_regcodes/b.TXT", parts[1]);
    RegcodeList entries;
    try {
        gf_readRegcodeFiles("input\\my_regcodes", entries);
    } catch (...) {
        qlbyfuzz::unexpectedException("gf_readRegcodeFiles");
    }
    for (const RegcodeEntry& e : entries) {
        qlbyfuzz::check(input.find(e.title) != std::string_view::npos && e.title.find(';') == std::string::npos &&
                            e.title == gf_trim(e.title),
                        fmt::format("the entry title '{}'", e.title));
        qlbyfuzz::check(!e.regs.empty() || !e.title.empty(), "an entry without title and registrations");
        qlbyfuzz::check(std::is_sorted(e.regs.begin(), e.regs.end()) &&
                            std::adjacent_find(e.regs.begin(), e.regs.end()) == e.regs.end(),
                        fmt::format("the registrations of '{}' are not sorted and distinct", e.title));
        for (const std::string& reg : e.regs)
            qlbyfuzz::check(reg.size() >= 3 && reg.size() <= 12 && reg.find_first_of(";,") == std::string::npos &&
                                reg == gf_trim(reg) && input.find(reg) != std::string_view::npos,
                            fmt::format("the registration '{}' of '{}'", reg, e.title));
    }
    return 0;
}
