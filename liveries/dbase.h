#pragma once
// The aircraft database: aircraft types and their categories and wing spans, airline codes,
// type fixes, similar types, scenery publishers and archived airports, and registrations. Read
// once per process from the enciphered input/dbase.enc by gf_readDbase; read-only afterwards.
#include "records/accategory.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What the database knows of one registration.
class DbaseRecord {
public:
    std::string airl;  // ICAO airline code
    std::string type;  // ICAO type code
    std::string opr;   // ICAO code of the operating airline, empty when none is named
    bool cargo = false;
};

// One add-on scenery publisher with its archived airports ("EGLL412": ICAO code, then the number
// of stands of the archived parking file).
class ThirdPartyEntry {
public:
    std::string pub;
    std::vector<std::string> arpts;
};

using CodeSet = std::set<std::string, std::less<>>;

extern CodeSet g_knownTypes;
extern CodeSet g_largeTypes;
extern CodeSet g_heavyTypes;
extern CodeSet g_buzjetTypes;
extern CodeSet g_highPerfTypes;
extern CodeSet g_rotorcraftTypes;
extern CodeSet g_icaoAirlines;
extern std::vector<std::vector<std::string>> g_similarTypeGroups;
extern std::vector<std::vector<std::string>> g_publishers;
extern std::map<std::string, double, std::less<>> g_halfWingspans;  // nm
extern double g_maxHalfWingspan;                                     // nm, 0 when none
extern std::array<double, 6> g_categoryHalfWingspans;               // nm, by AcCategory
extern std::unordered_map<std::string, std::string> g_typeFixes;    // wrong -> correct type code
extern CodeSet g_simaddonAirports;
extern std::vector<ThirdPartyEntry> g_thirdParties;
extern std::unordered_map<std::string, DbaseRecord> g_dbaseRecords;  // registration -> record
// Filled by gf_buildSimilarTypes:
extern std::unordered_map<std::string, std::vector<std::string>> g_installedSimilarTypes;
extern std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>>
    g_airlineSimilarTypes;
extern const std::vector<std::string> g_emptyTypeList;
extern std::vector<std::string> g_randomTypeList;

// Decrypts input/dbase.enc in memory and reads every section. Throws std::runtime_error
// "{} not available" / "{} stream decrypt failed", UserErrorException 60 (not loadable) and 61
// (a required section yields no code).
void gf_readDbase();
// Reads the database from its XML text (gf_readDbase after the decryption); xmlPath names the
// document in messages.
void gf_readDbaseText(std::string_view xmlText, const std::string& xmlPath);
// Empties every table of this header (the tables of a new read, and tests).
void gf_clearDbase();

AcCategory gf_typeCategory(std::string_view type);
bool gf_isKnownType(std::string_view type);
bool gf_isKnownAirline(std::string_view code);
// Half wing span in nm: the type's own, else the average of its category.
double gf_halfWingspanNm(std::string_view type);
// The keys under which a registration is looked up, in the order of trial: for a registration of
// 5 or more characters that does not begin with 'N' and has no '-': "DA-BCD", "D-ABCD"; always
// the registration itself last.
std::vector<std::string> gf_regcodeKeys(std::string_view registration);
std::optional<DbaseRecord> gf_findDbaseRecord(std::string_view registration);
std::string gf_dbaseAirline(std::string_view registration);
std::string gf_dbaseOperator(std::string_view registration);
// A registration of the database of at most 5 characters that occurs in the text.
std::optional<std::string> gf_dbaseRegcodeInText(std::string_view text);

// Builds g_installedSimilarTypes and g_airlineSimilarTypes from the livery indexes (controller
// thread, after the type maps are built).
void gf_buildSimilarTypes();
// The installed alternatives of g_airlineSimilarTypes for airline and type, shuffled with g_rng;
// g_emptyTypeList when there are none.
std::vector<std::string> gf_similarTypes(std::string_view airline, std::string_view type);
// One-element g_randomTypeList of the type that source returns; g_emptyTypeList when it returns
// an empty text. Controller thread only.
const std::vector<std::string>& gf_randomTypeList(const std::function<std::string()>& source);
