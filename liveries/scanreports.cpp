/*
 * Overwrites scanned livery data with matching dbase records and turns the findings of a scan into
 * report files and log lines. The correction step changes the entries of g_scannedLiveries in
 * place and notes each change in g_dbaseCorrections. The report step then writes a file for each
 * non-empty list and names it in the log, so corrections must run first to be reported.
 */
#include "liveries/cfgreader.h"
#include "liveries/liveryscan.h"

#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/textfiles.h"
#include "liveries/dbase.h"
#include "platform/win/paths.h"

#include <fmt/format.h>

namespace fs = std::filesystem;

std::vector<std::string> g_dbaseCorrections;

namespace {

// Creates output/errors (one level) when it is missing; a failure throws the file-system error.
void lf_makeErrorsFolder()
{
    fs::create_directory(gf_hostPath(g_outputErrorsFolder));
}

// Sorts a report list and writes it, into output/errors unless told otherwise.
void lf_writeSorted(ScanReportList& list, const fs::path& path, bool errorsFolder)
{
    list.items.sort();
    if (errorsFolder)
        lf_makeErrorsFolder();
    gf_writeListToFile(path, list.items);
}

}  // namespace

void lf_correctFromDbase()
{
    for (LiveryData& livery : g_scannedLiveries) {
        // Without an ATC id there is no key for the dbase lookup, so the livery keeps what the
        // scan found.
        if (livery.atcid.empty())
            continue;
        std::optional<DbaseRecord> record = gf_findDbaseRecord(livery.atcid);
        if (!record)
            continue;
        // Each correction line is built before the assignment, because it shows the old value as
        // well as the new one.
        if (record->cargo != livery.cargo) {
            g_dbaseCorrections.push_back(
                fmt::format("{:80} {} cargo {} => {}", livery.title, livery.atcid, livery.cargo, record->cargo));
            livery.cargo = record->cargo;
        }
        // The operator takes precedence over the airline: an empty opr with airl "DLH" gives
        // "DLH", while opr "CLH" with airl "DLH" gives "CLH".
        const std::string& airline = record->opr.empty() ? record->airl : record->opr;
        if (airline != livery.airl) {
            g_dbaseCorrections.push_back(
                fmt::format("{:80} {} airl {} => {}", livery.title, livery.atcid, livery.airl, airline));
            livery.airl = airline;
        }
        if (record->type != livery.type) {
            g_dbaseCorrections.push_back(
                fmt::format("{:80} {} model {} => {}", livery.title, livery.atcid, livery.type, record->type));
            livery.type = record->type;
        }
    }
}

void lf_writeFixesReport()
{
    // A file-system error is caught and logged here, so it does not keep the later reports from
    // being written.
    try {
        fs::create_directories(gf_hostPath(g_fixesPath.parent_path()));
        gf_writeListToFile(g_fixesPath, g_typeFixLines.items);
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("Error writing file {}: {}", g_fixesPath.string(), e.what()));
    }
}

void lf_writeScanReports()
{
    const size_t airlines = g_invalidAirlineCodes.size();
    const size_t models = g_invalidAircraftCodes.size();
    const size_t fixes = g_typeFixLines.size();
    const size_t files = g_invalidCfgFiles.size();
    const size_t sections = g_incompleteSections.size();
    // The lists of empty aircraft.cfg files and dbase corrections stay out of this sum, since they
    // are information: a scan with only those logs "No errors".
    gf_logLine(airlines + models + fixes + files + sections != 0 ? "\nErrors:" : "\nNo errors");
    if (airlines != 0) {
        lf_writeSorted(g_invalidAirlineCodes, g_invalidAirlineCodesPath, true);
        gf_logLine(fmt::format("{} invalid airline code{}, see {}", airlines,
                               gf_pluralSuffix(static_cast<std::uint64_t>(airlines)), g_invalidAirlineCodesPath.string()));
    }
    if (models != 0) {
        lf_writeSorted(g_invalidAircraftCodes, g_invalidAircraftCodesPath, true);
        gf_logLine(fmt::format("{} invalid model code{}, see {}", models,
                               gf_pluralSuffix(static_cast<std::uint64_t>(models)), g_invalidAircraftCodesPath.string()));
    }
    if (fixes != 0) {
        lf_writeFixesReport();
        gf_logLine(fmt::format("{} code fixes, see {}", fixes, g_fixesPath.string()));
    }
    if (files != 0) {
        lf_writeSorted(g_invalidCfgFiles, g_invalidAircraftCfgFilesPath, true);
        gf_logLine(fmt::format("{} invalid aircraft.cfg files, see {}", files, g_invalidAircraftCfgFilesPath.string()));
    }
    if (sections != 0) {
        // unique drops only adjacent repeats, so the sort must come first. The logged count was
        // taken before this and includes the repeats.
        g_incompleteSections.items.sort();
        g_incompleteSections.items.unique();
        lf_makeErrorsFolder();
        gf_writeListToFile(g_incompleFltsimSectionsPath, g_incompleteSections.items);
        gf_logLine(fmt::format("{} incomplete [fltsim.x] sections, see {}", sections,
                               g_incompleFltsimSectionsPath.string()));
    }
    gf_logLine("\nInformation:");
    if (!g_noFltsimFiles.empty()) {
        // This report does not go into the errors folder, so that folder is not created for it.
        lf_writeSorted(g_noFltsimFiles, g_aircraftCfgWithNoFltsimSectionPath, false);
        gf_logLine(fmt::format("{} empty aircraft.cfg files, see {}", g_noFltsimFiles.size(),
                               g_aircraftCfgWithNoFltsimSectionPath.string()));
    }
    if (!g_dbaseCorrections.empty()) {
        gf_writeLinesToFile(g_dbaseCorrections, g_airlineModelConversionsPath);
        gf_logLine(fmt::format("{} liveries updated with real live data from dbase, see {}", g_dbaseCorrections.size(),
                               g_airlineModelConversionsPath.string()));
    }
}
