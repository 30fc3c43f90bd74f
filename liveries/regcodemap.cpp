/*
 * Fills the map from registration to installed title that the matcher asks first, and the list of
 * titles that are not to be used. Registrations come from the scanned liveries, from the AIG data
 * and from the files in g_myRegcodesFolder. Inline registrations never displace an existing entry,
 * while merged files do, so the source merged last wins. Entries without registrations serve the
 * other purpose: lf_readDontUseTitles collects their titles.
 */
#include "core/datafiles.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/messageline.h"
#include "core/textfiles.h"
#include "liveries/liverydata.h"
#include "liveries/liveryindex.h"
#include "liveries/regcodes.h"
#include "platform/win/paths.h"

#include <filesystem>
#include <fmt/format.h>

namespace fs = std::filesystem;

// The titles here and in g_specialLiveries are views into the title index, so both must be rebuilt
// whenever the index is.
StringMap<std::string_view> g_regcodeTitles;
std::vector<std::string_view> g_specialLiveries;
// Owns its strings, because the entries they are taken from are gone after reading.
std::vector<std::string> g_dontUseTitles;
std::vector<std::string> g_offlineRegcodeLines;

namespace {

std::filesystem::path lf_offlineRegcodesPath()
{
    return g_outputInfoFolder / g_offlineRegcodesName;
}

// The plaintext of input/AIG-regcodes.enc, decrypted in memory; wiped when it goes.
class AigPlaintext {
public:
    std::string text;
    bool ok = false;
    // A caller must test ok before using text, and must not keep views into text beyond the life
    // of this object.
    AigPlaintext() { ok = gf_decryptDataFileToMemory(g_aigRegcodesEncPath, text); }
    ~AigPlaintext() { gf_wipeText(text); }
    // A copy would be a second plaintext in memory, so copying is ruled out.
    AigPlaintext(const AigPlaintext&) = delete;
    AigPlaintext& operator=(const AigPlaintext&) = delete;
};

void lf_readAigDontUseTitles(std::string_view aigXml)
{
    RegcodeList entries;
    // A false result does not discard the entries read so far; they are still used below.
    if (!gf_readAigRegcodesText(aigXml, entries))
        gf_logLine(fmt::format("There were errors in processing the file '{}', see the Log.txt", g_aigRegcodesXmlPath.string()));
    size_t added = 0;
    for (RegcodeEntry& entry : entries)
        if (entry.regs.empty()) {
            g_dontUseTitles.push_back(std::move(entry.title));
            ++added;
        }
    gf_logLine(fmt::format("{} don't use title{} read", added, gf_pluralSuffix(static_cast<std::uint64_t>(added))));
}

void lf_readMyDontUseTitles()
{
    RegcodeList entries;
    // One faulty line makes the result false, yet the good lines of all files read are in entries
    // and count.
    if (!gf_readRegcodeFiles(g_myRegcodesFolder.string(), entries))
        gf_logLine(fmt::format("There were errors in processing the regcode files in folder '{}', see the Log.txt",
                               g_myRegcodesFolder.string()));
    size_t added = 0;
    for (RegcodeEntry& entry : entries)
        if (entry.regs.empty()) {
            // An entry has no registrations when its line consists of a title alone.
            g_dontUseTitles.push_back(std::move(entry.title));
            ++added;
        }
    gf_logLine(fmt::format("{} don't use title{} read from files in {}", added,
                           gf_pluralSuffix(static_cast<std::uint64_t>(added)), g_myRegcodesFolder.string()));
}

}  // namespace

// Needs a filled g_scannedLiveries and a built title index. The first livery with a given atcid
// keeps it: if A and B share one, A stays in the map and B goes into the clash report.
void lf_addInlineRegcodes()
{
    std::vector<std::string> lines;
    for (const LiveryData& livery : g_scannedLiveries) {
        if (livery.atcid.empty())
            continue;
        // The map must hold the view from the index; one of livery.title would dangle once the
        // scanned list is cleared.
        std::string_view title = gf_findIndexedTitle(livery.title);
        if (title.empty()) {
            lines.push_back(fmt::format("==> [{}] {} '{}' not available, system error, should not happen?",
                                        fmt::format("{:3} {:4}", livery.airl, livery.type), livery.atcid,
                                        livery.title));
            continue;
        }
        auto [it, inserted] = g_regcodeTitles.try_emplace(livery.atcid, title);
        // The same registration with the same title again is no clash.
        if (!inserted && it->second != title)
            lines.push_back(fmt::format("{} '{}' => already in use by '{}'", livery.atcid, livery.title, it->second));
    }
    if (lines.empty())
        return;
    // The folder may be gone, since lf_removePreviousScanFiles removes it when it is empty.
    fs::create_directories(gf_hostPath(g_outputErrorsFolder));
    gf_writeLinesToFile(lines, g_inlineRegcodesPath);
    gf_logLine(fmt::format("{} in-line regcode clashes, see '{}'", lines.size(), g_inlineRegcodesPath.string()));
}

// Later entries override earlier ones. If a registration points to A and an entry for B lists it
// too, the map then points to B, the change is reported and replaced goes up by one. Repeating the
// same title changes nothing and is not counted.
void lf_mergeRegcodes(RegcodeList entries)
{
    size_t added = 0;
    size_t replaced = 0;
    size_t special = 0;
    for (const RegcodeEntry& entry : entries) {
        std::string_view title = gf_findIndexedTitle(entry.title);
        // Titles that are not installed are skipped without a line in the report.
        if (title.empty())
            continue;
        for (const std::string& reg : entry.regs) {
            auto [it, inserted] = g_regcodeTitles.try_emplace(reg, title);
            if (inserted) {
                ++added;
            } else if (it->second != title) {
                // The line has to be built before the assignment below, as it names the old title.
                g_offlineRegcodeLines.push_back(
                    fmt::format("   regcode {} for '{}', instead of the same for '{}'", reg, title, it->second));
                it->second = title;
                ++replaced;
            }
        }
        // Counted once per entry, however many registrations it has. gf_pickTitle avoids these
        // titles, which leaves them mainly to aircraft with a matching registration.
        if (entry.special) {
            g_specialLiveries.push_back(title);
            ++special;
        }
    }
    std::string summary =
        fmt::format("{} new regcode{} added", added, gf_pluralSuffix(static_cast<std::uint64_t>(added)));
    if (replaced != 0)
        summary += fmt::format(", {} regcode{} replaced", replaced, gf_pluralSuffix(static_cast<std::uint64_t>(replaced)));
    if (special != 0)
        summary += fmt::format(", {} regcode{} defined as special", special,
                               gf_pluralSuffix(static_cast<std::uint64_t>(special)));
    g_offlineRegcodeLines.push_back(std::move(summary));
}

void lf_mergeAigRegcodes(std::string_view aigXml)
{
    g_offlineRegcodeLines.push_back(fmt::format("Processing file {}", g_aigRegcodesXmlPath.string()));
    RegcodeList entries;
    if (!gf_readAigRegcodesText(aigXml, entries))
        g_offlineRegcodeLines.push_back(
            fmt::format("There were errors processing the AIG-regcode file '{}', see Log.txt", g_aigRegcodesXmlPath.string()));
    lf_mergeRegcodes(std::move(entries));
}

void lf_mergeMyRegcodes()
{
    if (gf_countDirEntries(gf_hostPath(g_myRegcodesFolder)) == 0)
        return;
    g_offlineRegcodeLines.push_back(fmt::format("Processing files in {}", g_myRegcodesFolder.string()));
    RegcodeList entries;
    if (!gf_readRegcodeFiles(g_myRegcodesFolder.string(), entries))
        gf_showMessage(fmt::format("There were errors processing the regcode files in folder '{}', see Log.txt",
                                   g_myRegcodesFolder.string()),
                       true);
    lf_mergeRegcodes(std::move(entries));
}

void lf_processOfflineRegcodes()
{
    try {
        // The lines belong to one run; without this, those of an earlier run would appear in the
        // report again.
        g_offlineRegcodeLines.clear();
        {
            // The inner block ends the life of the plaintext before the other files are read and
            // the report is written.
            AigPlaintext aig;
            if (!aig.ok)
                return;
            lf_mergeAigRegcodes(aig.text);
        }
        // Comes after the AIG data so that the entries of this folder win where both name the same
        // registration.
        lf_mergeMyRegcodes();
        const std::filesystem::path reportPath = lf_offlineRegcodesPath();
        // Removed first, so that a failed write cannot leave an old report looking current.
        gf_removeFile(reportPath);
        if (!g_offlineRegcodeLines.empty()) {
            gf_writeLinesToFile(g_offlineRegcodeLines, reportPath);
            gf_logLine(fmt::format("Offline regcode files processed, results can be found in '{}'", reportPath.string()));
        }
        if (!g_specialLiveries.empty())
            gf_logLine(fmt::format("{} special liveries", g_specialLiveries.size()));
    } catch (const std::exception& e) {
        // The caller learns nothing of an exception, and registrations merged before it stay in
        // the map.
        gf_logAlert(fmt::format("exception: {}", e.what()));
    }
}

// Adds to g_dontUseTitles without clearing it. The two sources are independent: if the AIG data
// cannot be decrypted, the folder is still read.
void lf_readDontUseTitles()
{
    try {
        {
            AigPlaintext aig;
            if (aig.ok)
                lf_readAigDontUseTitles(aig.text);
        }
        if (gf_countDirEntries(gf_hostPath(g_myRegcodesFolder)) > 0)
            lf_readMyDontUseTitles();
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("exception: {}", e.what()));
    }
}
