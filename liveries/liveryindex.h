#pragma once
// Livery indexes built once per process from the scanned liveries: the index that owns every
// title, the pax/cargo match maps (airline -> type -> titles) and type maps (type -> titles), and
// the installed types of the Light, Buzjets and Rotorcraft categories. Controller thread only.
#include "liveries/stringhash.h"
#include "records/accategory.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class IndexedLivery {
public:
    std::string title;  // the one owned copy of the title
    bool cargo = false;
};

using TitleViews = std::vector<std::string_view>;
using TypeTitleMap = StringMap<TitleViews>;

// airline -> type -> liveries, titles ascending within a vector.
extern StringMap<StringMap<std::vector<IndexedLivery>>> g_liveryIndex;
// [0] pax, [1] cargo: airline -> type -> title views.
extern std::array<StringMap<TypeTitleMap>, 2> g_matchMaps;
// [0] pax, [1] cargo: type -> title views of all airlines.
extern std::array<TypeTitleMap, 2> g_typeMaps;
extern std::vector<std::string> g_lightTypeList;
extern std::vector<std::string> g_buzjetTypeList;
extern std::vector<std::string> g_rotorcraftTypeList;
// True once the indexes of this process are built.
extern bool g_liveriesProcessed;

// Builds every index from output/LiveriesScanned.xml, once per process.
void lf_processScannedLiveries();
void lf_buildLiveryIndex();
void lf_buildMatchMaps();
void lf_buildTypeMaps();
void lf_reportCategory(AcCategory category);
void lf_logTypeList(bool isLight, bool isBuzjet, bool isRotorcraft, const std::vector<std::string>& types);

// The stored title equal to the text byte for byte; an empty view when no livery has it.
std::string_view gf_findIndexedTitle(std::string_view title);
bool gf_airlineTypeInstalled(std::string_view airline, std::string_view type);
// The first three characters of every airline key of the index.
std::vector<std::string> gf_indexedAirlinePrefixes();
std::string gf_randomLightType();
std::string gf_randomBuzjetType();
std::string gf_randomRotorcraftType();

// Empties every index and every holder of title views. Controller thread only (a rescan asked for
// in the window is queued to the controller).
void gf_clearLiveryIndexes();
// Reserves the capacities of the indexes, the first time only.
void gf_reserveLiveryIndexes();
