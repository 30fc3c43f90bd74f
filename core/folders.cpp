#include "core/folders.h"

#include "core/log.h"
#include "platform/win/appdata.h"

std::filesystem::path gf_appDataPath()
{
    if (auto folder = gf_queryAppDataFolder())
        return *folder;
    gf_logAlert("Could not find the AppData path");
    return {};
}

const FsPath g_docsFolder = "docs";
const FsPath g_logFileName = "Log.txt";
const FsPath g_rtLicenseFileName = "RealTraffic.lic";
const FsPath g_rtLicenseFolderName = "InsideSystems";
const FsPath g_versionsJsonName = "versions.json";
const FsPath g_installerName = "install_new_version.exe";
const FsPath g_tbloName = "TBLO";
const FsPath g_inputFolder = "input";
const std::string g_airportsEncName = "airports.enc";
const std::string g_dbaseEncName = "dbase.enc";
const std::string g_aigRegcodesEncName = "AIG-regcodes.enc";
const FsPath g_airportsEncPath = g_inputFolder / g_airportsEncName;
const FsPath g_airportsXmlPath = g_inputFolder / "airports.xml";
const FsPath g_dbaseEncPath = g_inputFolder / g_dbaseEncName;
const FsPath g_dbaseXmlPath = g_inputFolder / "dbase.xml";
const FsPath g_aigRegcodesEncPath = g_inputFolder / g_aigRegcodesEncName;
const FsPath g_aigRegcodesXmlPath = g_inputFolder / "AIG-regcodes.xml";
const FsPath g_airportsP3dXmlPath = g_inputFolder / "airports_p3d.xml";
const FsPath g_myRegcodesFolder = g_inputFolder / "my_regcodes";
const FsPath g_outputFolder = "output";
const FsPath g_liveriesScannedXmlPath = g_outputFolder / "LiveriesScanned.xml";
const FsPath g_outputInfoFolder = g_outputFolder / "info";
const FsPath g_airportsScanLogPath = g_outputInfoFolder / "AirportsScanLog.txt";
const FsPath g_aircraftCfgWithNoFltsimSectionPath = g_outputInfoFolder / "AircraftCfgWithNoFltsimSection.txt";
const FsPath g_airlineModelConversionsPath = g_outputInfoFolder / "AirlineModelConversions.txt";
const FsPath g_offlineRegcodesName = "OfflineRegcodes.txt";
const FsPath g_outputErrorsFolder = g_outputFolder / "errors";
const FsPath g_inlineRegcodesPath = g_outputErrorsFolder / "InlineRegcodes.txt";
const FsPath g_invalidAirlineCodesPath = g_outputErrorsFolder / "InvalidAirlineCodes.txt";
const FsPath g_invalidAircraftCodesPath = g_outputErrorsFolder / "InvalidAircraftCodes.txt";
const FsPath g_fixesPath = g_outputErrorsFolder / "Fixes.txt";
const FsPath g_invalidAircraftCfgFilesPath = g_outputErrorsFolder / "InvalidAircraftCfgFiles.txt";
const FsPath g_incompleFltsimSectionsPath = g_outputErrorsFolder / "IncompleFltsimSections.txt";
const FsPath g_airportsFolder = "airports";
const FsPath g_learnedFolder = g_airportsFolder / "learned";
const FsPath g_learnedStockFolder = g_learnedFolder / "stock";
const FsPath g_learnedSimaddonFolder = g_learnedFolder / "simaddon";
const FsPath g_learnedThirdpartyFolder = g_learnedFolder / "thirdparty";
const FsPath g_myOrbxFolder = g_airportsFolder / "my_ORBX";
const FsPath g_myThirdpartyFolder = g_airportsFolder / "my_thirdparty";
const FsPath g_myParkAirportsPath = g_airportsFolder / "my_park_airports.txt";

FsPath g_programDataFolder = gf_appDataPath() / "QLBY_P3D";
std::string g_parametersXmlPath = (g_programDataFolder / "parameters.xml").string();
