// aircraft.cfg / sim.cfg through the livery scan's file readers: the input as the aircraft.cfg
// of a regular aircraft folder and of an IVAO folder, each with the model., texture. folders
// and .air files its sections may name.
// Oracles: a reader raises nothing but the file-system error of a path test; every livery it
// returns has a title of the file, an airline, a known type and a usable ATC id; titles are
// unique and the regular reader's list is in the livery order.
#include <cstdint>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "core/helpers.h"
#include "core/textfiles.h"
#include "liveries/cfgreader.h"
#include "liveries/dbase.h"
#include "liveries/liveryscan.h"
#include "platform/win/paths.h"
#include "support/fuzzsupport.h"

namespace {

const std::string kRegular = "D:\\AI\\SimObjects\\Airplanes\\A320\\aircraft.cfg";
const std::string kIvao = "D:\\AI\\IVAO_MTL\\IVAO_A320\\aircraft.cfg";

void lf_makeAircraftFolder(const std::string& cfgPath)
{
    const std::filesystem::path folder = gf_hostPath(cfgPath).parent_path();
    for (const char* sub : {"model", "model.A", "texture", "texture.A", "texture.B"})
        std::filesystem::create_directories(folder / sub);
    for (const char* air : {"A320.air", "A.air", ".air"})
        qlbyfuzz::writeFile(folder / air, "air");
}

void lf_read(bool ivao, const std::string& cfgPath, std::string_view input)
{
    qlbyfuzz::writeFile(gf_hostPath(cfgPath), input);
    lf_clearScanLists();
    LiveryList found;
    ++g_runningTasks;  // the slot the task gives back
    try {
        found = ivao ? lf_searchIvaoLiveriesinFile(1, cfgPath) : lf_searchLiveriesinFile(1, cfgPath);
    } catch (const std::filesystem::filesystem_error&) {
        return;  // a path the file names could not be tested: the file is abandoned
    } catch (...) {
        qlbyfuzz::unexpectedException(ivao ? "lf_searchIvaoLiveriesinFile" : "lf_searchLiveriesinFile");
    }
    if (found.empty())
        return;
    std::vector<std::string> lines;
    gf_readExtTextFileToStringVector(gf_hostPath(cfgPath), lines);
    std::set<std::string> titles;
    const LiveryData* previous = nullptr;
    for (const LiveryData& l : found) {
        qlbyfuzz::check(!l.title.empty() && l.title.find_first_of("\r\n") == std::string::npos,
                        fmt::format("a livery titled '{}'", l.title));
        bool inFile = false;
        for (const std::string& line : lines)
            inFile = inFile || line.find(l.title) != std::string::npos;
        qlbyfuzz::check(inFile, fmt::format("the title '{}' is not in the file", l.title));
        qlbyfuzz::check(titles.insert(l.title).second, fmt::format("the title '{}' twice", l.title));
        qlbyfuzz::check(!l.airl.empty(), fmt::format("'{}' without an airline", l.title));
        qlbyfuzz::check(gf_isKnownType(l.type), fmt::format("'{}' of the type '{}'", l.title, l.type));
        qlbyfuzz::check(l.atcid.size() <= 12 && l.atcid.find_first_of("*,") == std::string::npos &&
                            l.atcid == gf_trim(l.atcid),
                        fmt::format("'{}' with the ATC id '{}'", l.title, l.atcid));
        qlbyfuzz::check(l.priority == 1, "a livery of another priority");
        // The regular reader merges its sections in the livery order; the IVAO one keeps the file's.
        qlbyfuzz::check(ivao || !previous || !(l < *previous), "the liveries are not in the livery order");
        previous = &l;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("cfgreader");
    qlbyfuzz::loadShippedDbase();
    lf_makeAircraftFolder(kRegular);
    lf_makeAircraftFolder(kIvao);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = qlbyfuzz::bytes(data, size);
    lf_read(false, kRegular, input);
    lf_read(true, kIvao, input);
    return 0;
}
