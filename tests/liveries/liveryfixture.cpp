/*
 * Gives each livery test a clean start: the tables of the subsystem are globals, so they are
 * emptied before and after every test, and a small database is loaded into them. SetUp creates the
 * working folder first, then the folders inside it, then resets the tables and fills them. A test
 * that needs the shipped database loads it over the small one. The free functions at the end put
 * aircraft folders and their cfg text on disk for the scan to find.
 */
#include "liveries/liveryfixture.h"

#include "core/helpers.h"
#include "core/stopstate.h"
#include "liveries/cfgreader.h"
#include "liveries/dbase.h"
#include "liveries/liverydata.h"
#include "liveries/liveryindex.h"
#include "liveries/liveryscan.h"
#include "liveries/matcher.h"
#include "liveries/regcodes.h"
#include "liveries/uncreatable.h"

#include <fmt/format.h>
#include <algorithm>

namespace fs = std::filesystem;

namespace qlbytest {

void resetLiveryState()
{
    gf_clearDbase();
    lf_clearScanLists();
    g_scannedLiveries.clear();
    gf_clearLiveryIndexes();
    g_liveriesProcessed = false;
    g_offlineRegcodeLines.clear();
    g_failedLiveries.clear();
    g_failedAcTexts.clear();
    g_unmatchedAcTexts.clear();
    g_matchStepCounts.fill(0);
    gf_resetStopState();
}

void loadSmallDbase()
{
    // The assignments replace these sets but leave the other database tables alone, so a reset has
    // to come first. C172 and PA28 are in no category set and thereby count as Light.
    g_knownTypes = {"A320", "A20N", "B738", "B744", "B77W", "C172", "PA28", "C25A", "R44", "EC35", "F16"};
    g_largeTypes = {"A320", "A20N", "B738"};
    g_heavyTypes = {"B744", "B77W"};
    g_buzjetTypes = {"C25A"};
    g_rotorcraftTypes = {"R44", "EC35"};
    g_highPerfTypes = {"F16"};
    g_icaoAirlines = {"DLH", "EWG", "BAW", "RYR", "KLM", "ZZZ"};
    g_typeFixes = {{"B737F", "B738"}};
}

void loadShippedDbase()
{
    // SetUp has already loaded the small database, whose entries must not mix with the shipped
    // ones.
    gf_clearDbase();
    gf_readDbaseText(readFile(fs::path(QLBY_SOURCE_DIR) / "data/dbase.xml"), "input/dbase.xml");
}

void LiveryTest::SetUp()
{
    work = std::make_unique<WorkFolder>();
    // The folders the controller creates at start-up.
    std::filesystem::create_directories(work->path() / "output" / "info");
    std::filesystem::create_directories(work->path() / "input" / "my_regcodes");
    resetLiveryState();
    loadSmallDbase();
    g_maxRunningTasks = 4;
}

void LiveryTest::TearDown()
{
    resetLiveryState();
    // From here on log() and root() must not be called, since both go through this pointer.
    work.reset();
}

std::vector<std::string> LiveryTest::logLines() const
{
    return splitLines(log());
}

bool LiveryTest::logHas(std::string_view line) const
{
    const std::vector<std::string> lines = logLines();
    // The whole line has to match; a part of a line is not enough.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void writeAircraft(const fs::path& folder, std::string_view cfgText, std::initializer_list<std::string_view> entries,
                   std::string_view cfgName)
{
    writeFile(folder / fs::path(cfgName), cfgText);
    for (std::string_view entry : entries) {
        // Only these two spellings make a file. Any other name, such as model.m, becomes a folder.
        if (entry.ends_with(".air") || entry.ends_with(".AIR"))
            writeFile(folder / fs::path(entry), "air");
        else
            fs::create_directories(folder / fs::path(entry));
    }
}

std::string fltsim(int number, std::string_view title, std::string_view parkingCodes, std::string_view atcId,
                   std::string_view parkingTypes, std::string_view model, std::string_view texture,
                   std::string_view sim)
{
    // These keys are written even when their value is empty. Only the three optional keys below
    // are left out.
    std::string text = fmt::format("[fltsim.{}]\ntitle={}\nsim={}\nmodel={}\ntexture={}\n", number, title, sim, model,
                                   texture);
    if (!parkingCodes.empty())
        text += fmt::format("atc_parking_codes={}\n", parkingCodes);
    if (!atcId.empty())
        text += fmt::format("atc_id={}\n", atcId);
    if (!parkingTypes.empty())
        text += fmt::format("atc_parking_types={}\n", parkingTypes);
    return text + "\n";
}

}  // namespace qlbytest
