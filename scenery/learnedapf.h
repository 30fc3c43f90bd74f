#pragma once
// Learned parking files below airports/learned: where an airport's learned file lies, and the
// merge of one into the freshly read stand table (its settings, stands made by hand, changed
// radii and cargo flags, new schedule entries; a handmade file replaces all stands). Controller
// thread.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "records/stand.h"
#include "scenery/apffile.h"

// The one mapping from a parking file's publisher to the folder of its learned file, used by the
// reader and by the save: "stock" -> airports/learned/stock, "simaddon" ->
// airports/learned/simaddon, any other publisher -> airports/learned/thirdparty/<publisher>; a
// publisher that is no single folder name (empty, "." or "..", a separator, ':', a character a
// file name cannot hold or a control character) is taken as "unknown". The file is ICAO.xml.
// Empty for an empty ICAO code, and for one that is no file name or leads out of
// airports/learned.
std::filesystem::path lf_learnedApfPath(std::string_view icao, std::string_view publisher);
// The publisher as one folder name below airports/learned/thirdparty ("unknown" when it is none).
std::string gf_publisherFolderName(std::string_view publisher);

// What a learned file leaves for the caller to apply, since its owner lies above this module.
struct LearnedFollowUp {
    bool autoRangeDue = false;  // AUTO_RANGE was switched on: the automatic range is to be applied
};

// Merges the learned file into the table (info: the park file just read). A file that does not
// load is copied to its name with "0" before the extension and logged; a file without author,
// date or version in its meta block is passed over silently. Exceptions end the merge with the
// log line "lf_readLearned: {}"; what was merged until then stays. True when the file loaded and was
// read ("Read from learned airport file: '{}'" logged).
bool lf_readLearned(const std::filesystem::path& learnedPath, const ApfInfo& info, std::vector<Stand>& stands,
                    bool& handmade, LearnedFollowUp& followUp);
// Merges one parkpos of a learned file into the stand of that name; false when the stand's name
// is not the id.
bool lf_mergeLearnedStand(const std::string& id, const pugi::xml_node& parkpos, Stand& stand);
// The learned entry is already in the schedule: same day, real flag, registration, airline and
// type, and a half-hour in common.
bool lf_sameStandOption(const StandOption& learned, const StandOption& existing);
