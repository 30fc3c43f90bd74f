#pragma once
// aircraft.cfg / sim.cfg livery reader: turns the [fltsim.N] sections of one file into liveries and
// records every rejection in the scan's report lists. Called by the scan tasks, many at a time.
#include "liveries/liverydata.h"

#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The types of the paths one file's sections name (model, texture and flight-model paths repeat
// from section to section); local to one task.
class PathTypeCache {
public:
    std::unordered_map<std::string, std::filesystem::file_type> types;
};

// A report list shared by the scan tasks; each addition takes the list's own mutex once.
class ScanReportList {
public:
    std::mutex mutex;
    std::list<std::string> items;

    void add(std::string text)
    {
        std::lock_guard lock(mutex);
        items.push_back(std::move(text));
    }
    // Controller thread, after the tasks have ended.
    void clear() { items.clear(); }
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
};

extern ScanReportList g_noFltsimFiles;        // files without any [fltsim.N] section
extern ScanReportList g_invalidCfgFiles;      // InvalidAircraftCfgFiles.txt
extern ScanReportList g_incompleteSections;   // IncompleFltsimSections.txt
extern ScanReportList g_invalidAirlineCodes;  // InvalidAirlineCodes.txt
extern ScanReportList g_invalidAircraftCodes; // InvalidAircraftCodes.txt
extern ScanReportList g_typeFixLines;         // Fixes.txt

// Titles claimed in the current scan.
extern std::mutex g_scanTitlesMutex;
extern std::unordered_set<std::string> g_scanTitles;

// Line tests. The key must be the whole word before '=' (compared without case); the value is the
// text after '=' without surrounding white space and never empty. Linear in the line's length.
std::string lf_keyValue(std::string_view line, std::string_view lowerCaseKey);
bool lf_matchTitle(std::string_view line, std::string& value);
bool lf_matchSim(std::string_view line, std::string& value);
bool lf_matchModel(std::string_view line, std::string& value);
bool lf_matchTexture(std::string_view line, std::string& value);
bool lf_matchAtcId(std::string_view line, std::string& value);
bool lf_matchAtcParkingTypes(std::string_view line, std::string& value);
std::string lf_atcModelValue(std::string_view line);
bool lf_hasAtcIdKey(std::string_view line);
bool lf_hasAtcParkingTypesKey(std::string_view line);

// Section number of a header line, "10000" for a damaged header, empty for any other line.
std::string lf_fltSimNumber(std::string_view line);
// False when the file must be skipped.
bool lf_checkFltSimNumbers(const std::vector<std::string>& lines, const std::string& filePath);
// ICAO type of a regular file (first atc_model line), empty when none can be used.
std::string lf_readAtcModel(const std::string& filePath, const std::vector<std::string>& lines);
// ICAO type of an IVAO file from its folder name ...\IVAO_MTL\IVAO_<type>\aircraft.cfg.
std::string lf_ivaoModelFromPath(const std::string& filePath);

// All liveries of a regular file, in the livery order.
LiveryList lf_splitFltSimSections(int32_t priority, const std::vector<std::string>& lines, const std::string& type,
                                  const std::string& filePath, const std::string& folder);
// All liveries of an IVAO file, in section order.
LiveryList lf_splitIvaoFltSimSections(int32_t priority, const std::vector<std::string>& lines,
                                      const std::string& type, const std::string& filePath,
                                      const std::string& folder);
// One section (header line first); may drop trailing lines of the buffer. Path tests go through
// the cache when one is given.
LiveryList lf_procesFltSimSection(int32_t priority, std::vector<std::string>& section, const std::string& type,
                                  const std::string& filePath, const std::string& folder,
                                  PathTypeCache* paths = nullptr);
LiveryData lf_procesIvaoFltSimSection(int32_t priority, std::vector<std::string>& section, const std::string& type,
                                      const std::string& filePath, const std::string& folder,
                                      PathTypeCache* paths = nullptr);

// The record with these values when its title is still free in this scan, else the empty record.
LiveryData gf_claimLivery(int32_t priority, std::string airl, std::string type, bool cargo, std::string title,
                          std::string atcid);

void lf_addInvalidCfgFile(std::string text);
void lf_addIncompleteSection(std::string text);
void lf_addTypeFixLine(std::string text);
void lf_addInvalidAirline(const std::string& code, const std::string& filePath, const std::string& header);
void lf_addInvalidAircraftCode(const std::string& code, const std::string& filePath);
bool lf_isDontUseTitle(const std::string& title);
bool lf_checkIvaoAtcId(const std::string& atcId, std::string& result);

// Empties every report list of the scan, the taken titles and the titles to drop (controller thread).
void lf_clearScanLists();
