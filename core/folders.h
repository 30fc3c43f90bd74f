#pragma once
// Fixed names of the program's files and folders. All are relative to the working folder (the
// program's own folder) except the program data folder and the settings file. Map a name through
// gf_hostPath (platform/win/paths.h) when accessing it.
#include <filesystem>
#include <string>

// The per-user roaming application data folder; empty after the alert
// "Could not find the AppData path".
std::filesystem::path gf_appDataPath();

using FsPath = std::filesystem::path;

extern const FsPath g_docsFolder;                 // docs
extern const FsPath g_logFileName;                // Log.txt
extern const FsPath g_rtLicenseFileName;          // RealTraffic.lic
extern const FsPath g_rtLicenseFolderName;        // InsideSystems
extern const FsPath g_versionsJsonName;           // versions.json
extern const FsPath g_installerName;              // install_new_version.exe
extern const FsPath g_tbloName;                   // TBLO
extern const FsPath g_inputFolder;                // input
extern const std::string g_airportsEncName;       // airports.enc
extern const std::string g_dbaseEncName;          // dbase.enc
extern const std::string g_aigRegcodesEncName;    // AIG-regcodes.enc
extern const FsPath g_airportsEncPath;            // input/airports.enc
extern const FsPath g_airportsXmlPath;            // input/airports.xml
extern const FsPath g_dbaseEncPath;               // input/dbase.enc
extern const FsPath g_dbaseXmlPath;               // input/dbase.xml
extern const FsPath g_aigRegcodesEncPath;         // input/AIG-regcodes.enc
extern const FsPath g_aigRegcodesXmlPath;         // input/AIG-regcodes.xml
extern const FsPath g_airportsP3dXmlPath;         // input/airports_p3d.xml
extern const FsPath g_myRegcodesFolder;           // input/my_regcodes
extern const FsPath g_outputFolder;               // output
extern const FsPath g_liveriesScannedXmlPath;     // output/LiveriesScanned.xml
extern const FsPath g_outputInfoFolder;           // output/info
extern const FsPath g_airportsScanLogPath;        // output/info/AirportsScanLog.txt
extern const FsPath g_aircraftCfgWithNoFltsimSectionPath;  // output/info/AircraftCfgWithNoFltsimSection.txt
extern const FsPath g_airlineModelConversionsPath;         // output/info/AirlineModelConversions.txt
extern const FsPath g_offlineRegcodesName;        // OfflineRegcodes.txt (joined to output/info)
extern const FsPath g_outputErrorsFolder;         // output/errors
extern const FsPath g_inlineRegcodesPath;         // output/errors/InlineRegcodes.txt
extern const FsPath g_invalidAirlineCodesPath;    // output/errors/InvalidAirlineCodes.txt
extern const FsPath g_invalidAircraftCodesPath;   // output/errors/InvalidAircraftCodes.txt
extern const FsPath g_fixesPath;                  // output/errors/Fixes.txt
extern const FsPath g_invalidAircraftCfgFilesPath;  // output/errors/InvalidAircraftCfgFiles.txt
extern const FsPath g_incompleFltsimSectionsPath;   // output/errors/IncompleFltsimSections.txt
extern const FsPath g_airportsFolder;             // airports
extern const FsPath g_learnedFolder;              // airports/learned
extern const FsPath g_learnedStockFolder;         // airports/learned/stock
extern const FsPath g_learnedSimaddonFolder;      // airports/learned/simaddon
extern const FsPath g_learnedThirdpartyFolder;    // airports/learned/thirdparty
extern const FsPath g_myOrbxFolder;               // airports/my_ORBX
extern const FsPath g_myThirdpartyFolder;         // airports/my_thirdparty
extern const FsPath g_myParkAirportsPath;         // airports/my_park_airports.txt

// <app data>/QLBY_P3D (QLBY_P3D in the working folder when the app data folder is unknown) and
// its parameters.xml. Fixed at start; tests may point them elsewhere before using settings.
extern FsPath g_programDataFolder;
extern std::string g_parametersXmlPath;
