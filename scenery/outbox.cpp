// Publishers of add-on sceneries and the outbox: the publisher of a BGL file from its path, the
// archive entries of a publisher, and the copies of generated files suited for offline learning
// in the folder TBLO.
#include "scenery/addonscan.h"

#include "core/datafiles.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/parameters.h"
#include "liveries/dbase.h"
#include "platform/win/asciicase.h"
#include "platform/win/paths.h"
#include "scenery/apffile.h"
#include "scenery/apffind.h"

#include <fmt/format.h>

#include <charconv>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Both copy functions append this to their alert after formatting, so the text never passes
// through a format string.
const std::string g_outboxMailAddress = "airports@quillaby.example";

namespace {

// Exactly four characters, each A-Z or 0-9: "KJFK" and "K1G4" pass, "kjfk" and "KJFK1" do not.
// lf_listApfFiles relies on this to leave out other XML files of a folder.
bool lf_isIcaoCode(std::string_view text)
{
    if (text.size() != 4)
        return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

bool lf_exists(const fs::path& path)
{
    // With an error code, a file that is simply absent gives false and no error. Other failures,
    // such as a denied access, are thrown with the unmapped path, so a caller can't take them for
    // "absent".
    std::error_code ec;
    const bool exists = fs::exists(gf_hostPath(path), ec);
    if (ec)
        throw fs::filesystem_error("exists", path, ec);
    return exists;
}

// Copies the suited files of one folder to TBLO; a redirect beside a copied file leaves the
// redirect alone in the folder. Counts the copies and the airports that need no learning.
void lf_copyToOutbox(const fs::path& folder, const std::vector<std::string>& icaos, bool orbx, std::size_t& copied,
                     std::size_t& notNeeded)
{
    for (const std::string& icao : icaos) {
        // Each check downloads a file. False also stands for a failed download or an unreadable
        // file, so those airports are counted in notNeeded as well.
        if (!lf_offlineLearningCheck(icao)) {
            ++notNeeded;
            continue;
        }
        const fs::path source = folder / gf_icaoXmlPath(icao);
        const fs::path target = g_tbloName / gf_icaoXmlPath(icao);
        // An earlier copy in TBLO is overwritten. This overload throws on a file system error,
        // which ends the loop for the remaining airports too.
        if (!fs::copy_file(gf_hostPath(source), gf_hostPath(target), fs::copy_options::overwrite_existing)) {
            gf_logAlert(orbx ? fmt::format("failed to copy {}", source.string())
                             : fmt::format("'{}' failed to copy '{}'", source.string(), target.string()));
            continue;
        }
        gf_logLine(fmt::format("{} copied to {}", icao, target.string()));
        ++copied;
        // This comes after the copy on purpose: the source is deleted only once its content is in
        // TBLO.
        if (lf_exists(folder / lf_icaoTxtPath(icao))) {
            std::error_code ec;
            fs::remove(gf_hostPath(source), ec);
            if (ec)
                throw fs::filesystem_error("remove", source, ec);
        }
    }
}

}  // namespace

// The ORBX test comes before the table, so a path that holds both ORBX and a name from
// g_publishers gives "simaddon". In the table the first group with a matching name wins, and the
// group's first name is returned whichever name matched: for a group {"a", "b"}, a path containing
// "b" gives "a".
std::string lf_publisherFromPath(const std::string& path)
{
    if (path.find("ORBX") != std::string::npos || lf_containsNoCase(path, "ORBX")) {
        lf_addScanLogLine(fmt::format("from filename => publisher {}", "simaddon"));
        return "simaddon";
    }
    for (const std::vector<std::string>& group : g_publishers)
        for (const std::string& name : group)
            if (lf_containsNoCase(path, name))
                return group.front();
    return "unknown";
}

// An empty part counts as contained in any text, so an empty name in g_publishers would match
// every path.
bool lf_containsNoCase(std::string_view text, std::string_view part)
{
    if (part.empty())
        return true;
    // The sum on the left keeps the unsigned arithmetic from wrapping when part is longer than
    // text; the loop then doesn't run. For 5 characters and a part of 3, the starts 0, 1 and 2 are
    // tried.
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at)
        if (gf_startsWithNoCase(text.substr(at), part))
            return true;
    return false;
}

// An entry is the code followed by a stand count: "KJFK12" with icao "KJFK" sets standCount to 12.
// The result tells only whether the code matched, in exact case. With an unreadable number it is
// still true, an alert is logged and standCount keeps its old value, so the caller must set it
// beforehand.
bool lf_matchArchivedIcao(std::string_view publisher, std::string_view icao, int& standCount, std::string_view entry)
{
    if (entry.size() < icao.size() || entry.substr(0, icao.size()) != icao)
        return false;
    // The number is taken from the fifth character on, whatever the length of icao, so the codes
    // must have four characters. An entry that is the bare code leaves an empty number, which is
    // reported as invalid. Characters after the digits are ignored.
    const std::string_view number = entry.size() > 4 ? entry.substr(4) : std::string_view();
    int value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc())
        standCount = value;
    else
        gf_logAlert(fmt::format("{} {} {} {}", publisher, icao, entry, "invalid number"));
    return true;
}

// Returns bare codes without the extension, from this folder only and not its subfolders. A
// missing folder gives an empty list. The extension may be in any case, the code must be upper
// case, and the order is whatever the directory iterator delivers, so callers must not expect it
// sorted.
std::vector<std::string> lf_listApfFiles(const std::string& folder)
{
    std::vector<std::string> icaos;
    icaos.reserve(512);
    const fs::path host = gf_hostPath(folder);
    if (!fs::exists(host))
        return icaos;
    for (const fs::directory_entry& entry : fs::directory_iterator(host)) {
        if (!entry.is_regular_file() || gf_asciiUppered(entry.path().extension().string()) != ".XML")
            continue;
        const std::string stem = entry.path().stem().string();
        if (lf_isIcaoCode(stem))
            icaos.push_back(stem);
    }
    return icaos;
}

// Suited means that the downloaded stock file has a Qf_real or Qf_soft of at least 0 and an
// RT_traffic_week of at least 30. For example, real -1, soft 12 and week 34 pass, while week 29 or
// no week at all fails. The probe file is removed on each returning path.
bool lf_offlineLearningCheck(const std::string& icao)
{
    // The probe goes to a file of the system's temporary folder, so that a file of that name in
    // the working folder stays as it is.
    const fs::path probe =
        fs::temp_directory_path() / fmt::format("qlby-outbox-{:08x}{:08x}-{}", g_rng(), g_rng(), gf_icaoXmlPath(icao));
    const std::string url = gf_downloadsUrl() + "archive/stock/" + lf_icaoXmlName(icao);
    gf_logLine(url);
    bool downloaded;
    {
        // The block ends the downloader's life before the probe is loaded or removed.
        Downloader downloader;
        downloaded = downloader.download(url, probe, false);
    }
    if (!downloaded) {
        gf_logAlert(fmt::format("Failed to download {}", probe.string()));
        std::error_code ignored;
        // The download may have left a partial file or none, so the outcome of this removal
        // doesn't matter. After a successful download a failing removal is thrown instead.
        fs::remove(probe, ignored);
        return false;
    }
    bool suited = false;
    pugi::xml_document document;
    if (!gf_loadXmlDocument(document, probe)) {
        gf_logAlert(fmt::format("Failed to load {}", probe.string()));
    } else {
        // An absent factor is treated like -1, the value gf_qualityFactor gives for a table
        // without schedule entries.
        const int32_t real = lf_apfIntParameter(document, "Qf_real").value_or(-1);
        const int32_t soft = lf_apfIntParameter(document, "Qf_soft").value_or(-1);
        if (real >= 0 || soft >= 0) {
            const std::optional<int32_t> weeks = lf_apfIntParameter(document, "RT_traffic_week");
            suited = weeks && *weeks >= 30;
        }
    }
    std::error_code ec;
    fs::remove(probe, ec);
    if (ec)
        throw fs::filesystem_error("remove", probe, ec);
    if (!suited)
        gf_logAlert(fmt::format("{} not suitable for offline learning", icao));
    return suited;
}

void lf_copyOrbxToOutbox(const std::vector<std::string>& icaos)
{
    if (icaos.empty())
        return;
    std::size_t copied = 0, notNeeded = 0;
    lf_copyToOutbox(g_myOrbxFolder, icaos, true, copied, notNeeded);
    MainWindow& w = g_mainWindow;
    // True only when each airport was either copied or needed no learning: 3 copied and 2 not
    // needed out of 5 give true, one failed copy gives false.
    w.g_windowOrbxDone = copied + notNeeded == icaos.size();
    gf_invalidateBand(g_statusBandRect);
    // Counts everything in TBLO, including files from earlier calls, so the request to mail can
    // appear even when this call copied nothing.
    const std::uint64_t outbox = gf_countDirEntries(g_tbloName);
    w.g_outboxFileCount = outbox;
    if (outbox > 0)
        gf_logAlert(fmt::format("\nzip folder '{}', and mail to ", g_tbloName.string()) + g_outboxMailAddress);
    else
        gf_logLine("All your ORBX airports are done, no off line learning needed.");
}

// Works like lf_copyOrbxToOutbox on the third-party folder, but sets no done flag and removes TBLO
// when it ends up empty.
void lf_copyThirdpartyToOutbox(const std::vector<std::string>& icaos)
{
    if (icaos.empty())
        return;
    std::size_t copied = 0, notNeeded = 0;
    lf_copyToOutbox(g_myThirdpartyFolder, icaos, false, copied, notNeeded);
    MainWindow& w = g_mainWindow;
    const std::uint64_t outbox = gf_countDirEntries(g_tbloName);
    w.g_outboxFileCount = outbox;
    if (outbox > 0) {
        gf_logAlert(fmt::format("\nzip folder '{}', and mail to ", g_tbloName.string()) + g_outboxMailAddress);
        return;
    }
    gf_logLine("All your third party airports are done, no off line learning needed.");
    std::error_code ec;
    // remove deletes a directory only when it is empty, which the count of 0 has just shown. A
    // file that appears in between makes it fail and throw rather than get lost. A missing folder
    // is no error.
    fs::remove(gf_hostPath(g_tbloName), ec);
    if (ec)
        throw fs::filesystem_error("remove", g_tbloName, ec);
}
