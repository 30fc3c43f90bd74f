// The shipped registration list AIG-regcodes.xml (after its decryption) through
// gf_readAigRegcodesText.
// Oracles: the reader raises nothing; every entry has a title, never the title of the entry
// before it; registrations are sorted and distinct; a document that does not load gives no entry.
#include <algorithm>
#include <cstdint>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "liveries/regcodes.h"
#include "support/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("aigregcodes");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = qlbyfuzz::bytes(data, size);
    RegcodeList entries;
    bool ok = false;
    try {
        ok = gf_readAigRegcodesText(input, entries);
    } catch (...) {
        qlbyfuzz::unexpectedException("gf_readAigRegcodesText");
    }
    const std::string* previous = nullptr;
    for (const RegcodeEntry& e : entries) {
        qlbyfuzz::check(!e.title.empty(), "an entry without a title");
        qlbyfuzz::check(!previous || *previous != e.title, fmt::format("the title '{}' twice in a row", e.title));
        qlbyfuzz::check(std::is_sorted(e.regs.begin(), e.regs.end()) &&
                            std::adjacent_find(e.regs.begin(), e.regs.end()) == e.regs.end(),
                        fmt::format("the registrations of '{}' are not sorted and distinct", e.title));
        previous = &e.title;
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(input.data(), input.size()))
        qlbyfuzz::check(!ok && entries.empty(), "a document that does not load gave entries");
    return 0;
}
