#pragma once
// Registration-code lists (input/my_regcodes/*.TXT and AIG-regcodes.xml) and the registration map
// built from them and from the scanned liveries' ATC ids.
#include "liveries/stringhash.h"

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class RegcodeEntry {
public:
    std::string title;              // livery title, byte-exact
    std::vector<std::string> regs;  // registrations, ascending, distinct
    bool special = false;           // reserved for its registrations
};

using RegcodeList = std::list<RegcodeEntry>;

// Reads every *.TXT file directly in the folder (Windows path text) and appends its entries.
// False when a line had the wrong format or a wrong registration length, or the read failed.
bool gf_readRegcodeFiles(const std::string& folder, RegcodeList& entries);
// Reads the decrypted input/AIG-regcodes.xml and appends its entries. False when the file does not
// load or a title repeats the one before it.
bool gf_readAigRegcodes(RegcodeList& entries);
// The same from the plaintext in memory (the enciphered file decrypted without touching the disk);
// the texts name input/AIG-regcodes.xml all the same.
bool gf_readAigRegcodesText(std::string_view xml, RegcodeList& entries);

// Registration -> installed livery title (a view into the livery index).
extern StringMap<std::string_view> g_regcodeTitles;
// Titles of installed special liveries, in merge order.
extern std::vector<std::string_view> g_specialLiveries;
// Titles the livery scan drops; filled at the start of each scan.
extern std::vector<std::string> g_dontUseTitles;
// The lines of output/info/OfflineRegcodes.txt of the latest processing.
extern std::vector<std::string> g_offlineRegcodeLines;

// Source 1: the ATC ids of the scanned liveries; writes output/errors/InlineRegcodes.txt on clashes.
void lf_addInlineRegcodes();
// Merges one list into the registration map and the special liveries.
void lf_mergeRegcodes(RegcodeList entries);
// Reads the AIG list from its decrypted text and merges it.
void lf_mergeAigRegcodes(std::string_view aigXml);
void lf_mergeMyRegcodes();
// Sources 2 and 3 and output/info/OfflineRegcodes.txt.
void lf_processOfflineRegcodes();
// Fills g_dontUseTitles from both lists.
void lf_readDontUseTitles();
