#pragma once
// The livery scan: folder discovery, one task per aircraft.cfg file, the reports, and
// output/LiveriesScanned.xml. Runs on the controller thread; the tasks on their own threads.
#include "liveries/liverydata.h"

#include <filesystem>
#include <list>
#include <string>
#include <vector>

// Scans when SCAN_LIVERIES asks for it, then builds the livery indexes. Throws UserErrorException
// 48 (manual mode without folders), 43 / 53 (no livery found, automatic / manual).
void gf_scanLiveries();

enum class ScanResult { found, nothingFound, stopped };

// Scans the folders (Windows path texts) in order with rising priorities; writes
// LiveriesScanned.xml and the reports when liveries were found. A stop request during the scan
// gives stopped and writes nothing. The scan lists are empty again on every way out.
ScanResult lf_scanFolders(const std::vector<std::string>& folders);
void lf_removePreviousScanFiles();

// One folder tree: one task per aircraft.cfg / sim.cfg, results merged into g_scannedLiveries.
void lf_scanFolder(int32_t priority, const std::string& folder);
LiveryList lf_searchLiveriesinFile(int32_t priority, const std::string& filePath);
LiveryList lf_searchIvaoLiveriesinFile(int32_t priority, const std::string& filePath);
// Writes the lines of a text file; false when it cannot be written.
bool gf_writeListToFile(const std::filesystem::path& path, const std::list<std::string>& lines);

// Automatic discovery: the SimObjects folders of the add-on packages in add-ons.cfg, then the
// entries of simobjects.cfg.
void lf_readP3DAddOnsAircraft(std::vector<std::string>& folders);
void lf_extractPackagePaths(const std::vector<std::string>& section, std::vector<std::string>& packages);
void lf_readSimObjectsCfg(std::vector<std::string>& folders);
void lf_extractSimObjectsPaths(const std::vector<std::string>& section, std::vector<std::string>& folders);

// Database corrections of the scan ("AirlineModelConversions.txt").
extern std::vector<std::string> g_dbaseCorrections;
// Brings airline, type and cargo flag of liveries with a known registration in line with the
// aircraft database.
void lf_correctFromDbase();
// Writes the report files of the scan and their summary in the log.
void lf_writeScanReports();
void lf_writeFixesReport();
