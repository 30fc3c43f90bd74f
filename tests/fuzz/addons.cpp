// Automatic aircraft folder discovery: the input, split at lines "--8<--", as the user's
// add-ons.cfg, the add-on.xml of the package D:\AI\Pkg and the simulator's simobjects.cfg,
// read by lf_readP3DAddOnsAircraft and lf_readSimObjectsCfg.
// Oracles: neither reader raises (each file is readable and the simulator version known); every
// folder found is one line's text, never empty from add-on.xml, never a folder of the simulator's
// own objects from simobjects.cfg.
#include <cstdint>

#include <fmt/format.h>

#include "liveries/liveryscan.h"
#include "platform/win/paths.h"
#include "support/fuzzsupport.h"

namespace {

const std::filesystem::path& lf_addOnsCfg()
{
    static const std::filesystem::path p =
        qlbyfuzz::scratch() / "appdata" / "Lockheed Martin" / "Prepar3D v5" / "add-ons.cfg";
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("addons");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = qlbyfuzz::splitParts(qlbyfuzz::bytes(data, size), 3);
    qlbyfuzz::writeFile(lf_addOnsCfg(), parts[0]);
    qlbyfuzz::writeFile(gf_hostPath("D:\\AI\\Pkg\\add-on.xml"), parts[1]);
    qlbyfuzz::writeFile(gf_hostPath("C:\\ProgramData\\Lockheed Martin\\Prepar3D v5\\simobjects.cfg"), parts[2]);

    std::vector<std::string> addOnFolders;
    try {
        lf_readP3DAddOnsAircraft(addOnFolders);
    } catch (...) {
        qlbyfuzz::unexpectedException("lf_readP3DAddOnsAircraft");
    }
    for (const std::string& f : addOnFolders)
        qlbyfuzz::check(!f.empty() && f.find('\n') == std::string::npos, fmt::format("add-on folder '{}'", f));

    std::vector<std::string> simFolders;
    try {
        lf_readSimObjectsCfg(simFolders);
    } catch (...) {
        qlbyfuzz::unexpectedException("lf_readSimObjectsCfg");
    }
    for (const std::string& f : simFolders) {
        qlbyfuzz::check(f.find('\n') == std::string::npos, fmt::format("simobjects folder '{}'", f));
        qlbyfuzz::check(f.find("SimObjects\\Airplanes") == std::string::npos,
                        fmt::format("the simulator's own folder '{}'", f));
    }
    return 0;
}
