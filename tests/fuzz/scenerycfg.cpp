// The simulator's scenery configuration: the input, split at a line "--8<--", as scenery.cfg and
// scenery_add-ons.xml of Prepar3D v5, read by lf_readSceneryCfg and lf_readSceneryAddOnsXml.
// Oracles: neither reader raises; every folder of scenery.cfg is one line's text: no line feed, no
// leading or trailing blank, none of the words that start an area or drop a line ("Area",
// "Title", "Layer", "Required" in their three spellings), nothing below the stock airports path,
// and, when it is an absolute path (it holds ":\"), no stock scenery name; every folder of
// scenery_add-ons.xml is the text between the tags of one line: not empty, no line feed and no
// closing tag.
#include <cstdint>
#include <initializer_list>

#include <fmt/format.h>

#include "core/settings.h"
#include "platform/win/paths.h"
#include "scenery/addonscan.h"
#include "support/fuzzsupport.h"

namespace {

const std::string lc_sim = "C:\\Program Files\\Lockheed Martin\\Prepar3D v5";
const std::string lc_config = "C:\\ProgramData\\Lockheed Martin\\Prepar3D v5\\";

bool lf_holdsAny(const std::string& text, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (text.find(w) != std::string::npos)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("scenerycfg");
    SIM_INSTALL_PATH.value = lc_sim;
    g_stockAirportsPath = lc_sim + "\\Scenery";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = qlbyfuzz::splitParts(qlbyfuzz::bytes(data, size), 2);
    qlbyfuzz::writeFile(gf_hostPath(lc_config + "scenery.cfg"), parts[0]);
    qlbyfuzz::writeFile(gf_hostPath(lc_config + "scenery_add-ons.xml"), parts[1]);

    std::vector<std::string> folders;
    try {
        lf_readSceneryCfg(folders);
    } catch (...) {
        qlbyfuzz::unexpectedException("lf_readSceneryCfg");
    }
    for (const std::string& f : folders) {
        const std::string what = fmt::format("scenery.cfg folder '{}'", f);
        qlbyfuzz::check(f.find('\n') == std::string::npos, what);
        qlbyfuzz::check(f.empty() || (f.front() != ' ' && f.front() != '\t' && f.back() != ' ' && f.back() != '\t'), what);
        qlbyfuzz::check(!lf_holdsAny(f, {"Area", "AREA", "area", "Title", "TITLE", "Layer", "LAYER", "Required", "REQUIRED"}),
                        what);
        qlbyfuzz::check(!lf_inStockAirportsPath(f), what + " lies below the stock airports");
        if (f.find(":\\") != std::string::npos && !f.starts_with(lc_sim + "\\"))
            qlbyfuzz::check(!lf_isStockSceneryPath(f), what + " is stock scenery");
    }

    std::vector<std::string> paths;
    try {
        lf_readSceneryAddOnsXml(paths);
    } catch (...) {
        qlbyfuzz::unexpectedException("lf_readSceneryAddOnsXml");
    }
    for (const std::string& p : paths)
        qlbyfuzz::check(!p.empty() && p.find('\n') == std::string::npos && p.find("</Path>") == std::string::npos,
                        fmt::format("scenery_add-ons.xml path '{}'", p));
    return 0;
}
