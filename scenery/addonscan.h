#pragma once
// The scan of the simulator's add-on airports (SCAN_AIRPORTS), run by the start-up of a run: the
// folders from scenery.cfg and scenery_add-ons.xml (AFG_AUTOMATIC) or the afolder settings, one
// decoding task per airport BGL file, the scan log output/info/AirportsScanLog.txt, and the outbox
// TBLO of generated files suited for offline learning. Controller thread; the tasks on their own.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// SIM_INSTALL_PATH\Scenery as Windows text, the simulator's stock airports: set by the start-up
// before the scan, which skips every path holding it; emptied by the reset before a restart.
// Controller thread.
extern std::string g_stockAirportsPath;

// Where the user sends the outbox folder.
extern const std::string g_outboxMailAddress;

// Scans the add-on airports, writes the scan log, switches SCAN_AIRPORTS off and saves it. Polls
// g_stopRequested and g_closeRequested. Throws UserErrorException 49 (manual mode without
// folders), 42 (an afolder setting points to the stock airports), 5 (a folder not emptied) and
// the file-system errors "exists", "create_directory" and "status".
void gf_scanAddonAirports();

// Scans the folders, writes the scan log, runs the outbox step; answers g_scanFoundAirports.
bool lf_runAirportScan(const std::vector<std::string>& folders);
// The sources of the folders: the non-empty afolder settings (the list cleared first), and the
// active Local entries of scenery.cfg and the <Path> entries of scenery_add-ons.xml (appended).
void lf_readAfolderParameters(std::vector<std::string>& folders);
void lf_readSceneryCfg(std::vector<std::string>& folders);
void lf_readSceneryAddOnsXml(std::vector<std::string>& folders);
void lf_readSceneryCfgArea(const std::vector<std::string>& lines, const std::string& simPath,
                           std::vector<std::string>& folders);
// The text holds the name of one of the simulator's stock scenery folders ("\World", "\0106", ...).
bool lf_isStockSceneryPath(std::string_view text);
// Scans every listed folder that exists and is no stock airports folder.
void lf_checkScanFolder(const std::vector<std::string>& folders);

// ---- the walk of one folder and the scan log ----

// Lines of the scan, in the order they were added; every access under g_scanLogMutex.
extern std::vector<std::string> g_scanLog;
extern std::mutex g_scanLogMutex;
void lf_addScanLogLine(std::string_view text);

// Walks the folder tree (directory links followed, each folder once) and decodes every airport
// BGL file in a task of its own, at most g_maxRunningTasks at once. Returns once every task it
// started has been collected; failures become scan-log lines.
void lf_scanFolderForAirports(const std::string& folder);
// ".BGL" or ".bgl", no other mix of cases.
bool lf_isBglFile(std::string_view extension);
// The text holds g_stockAirportsPath (case-sensitive; an empty stock path matches every text).
bool lf_inStockAirportsPath(std::string_view text);

// ---- publishers and the outbox ----

// "simaddon" for a path with ORBX in it (any case), else the first name of the first publisher
// group with a name in the path (ignoring case), else "unknown".
std::string lf_publisherFromPath(const std::string& path);
// part is empty or occurs in text, ASCII letters compared without case.
bool lf_containsNoCase(std::string_view text, std::string_view part);
// An archive entry ("EGLL412") of the airport: true when it begins with the code; its number from
// the fifth character on becomes standCount (an unreadable one is an alert and leaves it).
bool lf_matchArchivedIcao(std::string_view publisher, std::string_view icao, int& standCount, std::string_view entry);
// The ICAO codes of the folder's generated files: regular files NAME.xml (extension in any case)
// whose NAME is four capital letters or digits.
std::vector<std::string> lf_listApfFiles(const std::string& folder);
// The stock file of the airport on the download server has quality factors and at least 30 weeks
// of traffic: the airport is suited for offline learning.
bool lf_offlineLearningCheck(const std::string& icao);
// The outbox step: the generated files suited for offline learning are copied to TBLO.
void lf_copyOrbxToOutbox(const std::vector<std::string>& icaos);
void lf_copyThirdpartyToOutbox(const std::vector<std::string>& icaos);
