/*
 * Turns the lines of aircraft.cfg files into livery records. The type comes from lf_readAtcModel
 * or, for IVAO files, from the folder name through lf_ivaoModelFromPath, and is handed to the
 * matching splitter. The splitter cuts the lines into [fltsim.N] sections and passes each to its
 * section reader, which checks keys and paths, settles the airline and ends in gf_claimLivery.
 * Problems go to shared report lists. Claimed titles are shared too, under a mutex, and block
 * later liveries of the same title until lf_clearScanLists empties them.
 */
#include "liveries/cfgreader.h"

#include "core/helpers.h"
#include "core/log.h"
#include "liveries/dbase.h"
#include "liveries/liveryscan.h"
#include "liveries/regcodes.h"
#include "platform/win/asciicase.h"
#include "platform/win/paths.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <limits>
#include <system_error>

namespace fs = std::filesystem;

ScanReportList g_noFltsimFiles;
ScanReportList g_invalidCfgFiles;
ScanReportList g_incompleteSections;
ScanReportList g_invalidAirlineCodes;
ScanReportList g_invalidAircraftCodes;
ScanReportList g_typeFixLines;

// Guards g_scanTitles; it is held for the insertion in gf_claimLivery and for the clearing in
// lf_clearScanLists.
std::mutex g_scanTitlesMutex;
std::unordered_set<std::string> g_scanTitles;

namespace {

// The white space of the aircraft.cfg patterns.
bool lf_isSpace(char c)
{
    // Naming the characters keeps the test independent of the locale and defined for negative char
    // values, which std::isspace is not.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool lf_isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool lf_contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Leaves value untouched when the line does not match, so the section readers can offer the same
// variable line after line until one fills it. A key with nothing after its '=' counts as no
// match.
bool lf_matchKey(std::string_view line, std::string_view key, std::string& value)
{
    std::string found = lf_keyValue(line, key);
    if (found.empty())
        return false;
    value = std::move(found);
    return true;
}

// The section number of a full header line "[fltsim.<digits>]" with optional white space around,
// the tag compared without case; empty when the line is not such a header.
std::string_view lf_headerDigits(std::string_view line)
{
    size_t b = 0;
    while (b < line.size() && lf_isSpace(line[b]))
        ++b;
    size_t e = line.size();
    while (e > b && lf_isSpace(line[e - 1]))
        --e;
    std::string_view core = line.substr(b, e - b);
    constexpr std::string_view tag = "[fltsim.";
    // The tag has 8 characters, so the shortest header is "[fltsim.0]" with 10; "[fltsim.]" fails
    // the size test.
    if (!gf_startsWithNoCase(core, tag) || core.size() < tag.size() + 2 || core.back() != ']')
        return {};
    std::string_view digits = core.substr(tag.size(), core.size() - tag.size() - 1);
    // A sign or letter, as in "[fltsim.-1]" or "[fltsim.x]", makes the result empty;
    // lf_fltSimNumber deals with such headers. The returned view points into the caller's line and
    // is valid only as long as that text.
    for (char c : digits)
        if (c < '0' || c > '9')
            return {};
    return digits;
}

// A folder of the Windows path text joined with one name.
std::string lf_join(const std::string& folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    std::string out = folder;
    if (out.back() != '\\' && out.back() != '/')
        out += '\\';
    out += name;
    return out;
}

// The type of what a Windows path text names; not_found for a missing path. Any other failure to
// read the state throws the file-system error.
fs::file_type lf_statPath(const std::string& windowsPath)
{
    std::error_code ec;
    fs::path host = gf_hostPath(windowsPath);
    fs::file_status st = fs::status(host, ec);
    // status may set ec for a path that is simply missing, so not_found is let through as an
    // answer and only other failures throw.
    if (ec && st.type() != fs::file_type::not_found)
        throw fs::filesystem_error("cannot read the state of", host, ec);
    return st.type();
}

// Looks a path up in the cache before asking the file system; without a cache it asks each time.
// Missing paths are remembered as well, so a section naming the same absent folder costs no second
// query. The key is the path text as written, and a query that throws stores nothing.
fs::file_type lf_pathType(const std::string& windowsPath, PathTypeCache* paths)
{
    if (!paths)
        return lf_statPath(windowsPath);
    if (auto known = paths->types.find(windowsPath); known != paths->types.end())
        return known->second;
    fs::file_type type = lf_statPath(windowsPath);
    paths->types.emplace(windowsPath, type);
    return type;
}

bool lf_isFolder(const std::string& windowsPath, PathTypeCache* paths)
{
    return lf_pathType(windowsPath, paths) == fs::file_type::directory;
}

bool lf_isRegularFile(const std::string& windowsPath, PathTypeCache* paths)
{
    return lf_pathType(windowsPath, paths) == fs::file_type::regular;
}

// "model.<value>"; an empty value names the folder "model" itself, as Windows resolves "model.".
std::string lf_dottedName(std::string_view stem, const std::string& value)
{
    if (value.empty())
        return std::string(stem);
    return fmt::format("{}.{}", stem, value);
}

// Type of a used atc_model or IVAO name: known, fixed, or reported and empty.
std::string lf_checkType(const std::string& value, const std::string& filePath)
{
    // Known types are tested first, so the fix table cannot alter a type that is already valid.
    // The empty result tells the caller that the file has no usable type, which has then been
    // reported.
    if (!value.empty() && g_knownTypes.contains(value))
        return value;
    if (auto fix = g_typeFixes.find(value); fix != g_typeFixes.end()) {
        lf_addTypeFixLine(fmt::format("Model fix: {} found in {} changed into {}", value, filePath, fix->second));
        return fix->second;
    }
    lf_addInvalidAircraftCode(value, filePath);
    return {};
}

// Drops trailing empty lines and trailing comment lines ("//...") of a section.
void lf_dropTrailingLines(std::vector<std::string>& section)
{
    // The header stops the loop at the latest, since lf_fltSimNumber accepts neither an empty line
    // nor one starting with "//". A line holding only blanks is not empty and stops it too.
    while (!section.empty()) {
        const std::string& last = section.back();
        if (last.empty() || (last.size() >= 2 && last[0] == '/' && last[1] == '/'))
            section.pop_back();
        else
            break;
    }
}

// The atc id rule shared by both readers: pieces non-empty, at most 12 characters, no '*'.
bool lf_validAtcId(std::string_view value, std::string& result)
{
    std::vector<std::string> pieces = gf_splitTrim(std::string(value), ',');
    if (pieces.empty())
        return false;
    for (const std::string& p : pieces)
        if (p.empty() || p.size() > 12 || p.find('*') != std::string::npos)
            return false;
    // Only a single piece is stored. With "N1,N2" the function returns true but leaves result as
    // it was, so the section goes on without a registration and without a report.
    if (pieces.size() == 1)
        result = pieces.front();
    return true;
}

// Merges a sorted list into the result in the livery order.
void lf_mergeInto(LiveryList& result, LiveryList&& more)
{
    result.merge(more);
}

}  // namespace

// Returns the trimmed text after "key =", or an empty string when the key differs or the value is
// empty; callers cannot tell these two apart. Only the line is folded to lower case, so the key
// must be passed in lower case. "  Title = Blue one " with key "title" gives "Blue one".
std::string lf_keyValue(std::string_view line, std::string_view lowerCaseKey)
{
    const size_t n = line.size();
    size_t i = 0;
    while (i < n && lf_isSpace(line[i]))
        ++i;
    // i is at most n, so the subtraction cannot wrap, and the test keeps line[i + k] in range.
    if (n - i < lowerCaseKey.size())
        return {};
    for (size_t k = 0; k < lowerCaseKey.size(); ++k)
        if (gf_asciiLower(line[i + k]) != lowerCaseKey[k])
            return {};
    i += lowerCaseKey.size();
    while (i < n && lf_isSpace(line[i]))
        ++i;
    // Requiring '=' right after the key and optional blanks keeps a longer key from matching its
    // own beginning, such as "model_name=x" for "model".
    if (i >= n || line[i] != '=')
        return {};
    ++i;
    while (i < n && lf_isSpace(line[i]))
        ++i;
    size_t e = n;
    while (e > i && lf_isSpace(line[e - 1]))
        --e;
    std::string_view value = line.substr(i, e - i);
    // The value is one line of text: a line break inside it fails the whole line.
    if (value.empty() || value.find_first_of("\r\n") != std::string_view::npos)
        return {};
    return std::string(value);
}

bool lf_matchTitle(std::string_view line, std::string& value) { return lf_matchKey(line, "title", value); }
bool lf_matchSim(std::string_view line, std::string& value) { return lf_matchKey(line, "sim", value); }
bool lf_matchModel(std::string_view line, std::string& value) { return lf_matchKey(line, "model", value); }
bool lf_matchTexture(std::string_view line, std::string& value) { return lf_matchKey(line, "texture", value); }
bool lf_matchAtcId(std::string_view line, std::string& value) { return lf_matchKey(line, "atc_id", value); }
bool lf_matchAtcParkingTypes(std::string_view line, std::string& value)
{
    return lf_matchKey(line, "atc_parking_types", value);
}
std::string lf_atcModelValue(std::string_view line) { return lf_keyValue(line, "atc_model"); }
// Looks for the text anywhere in the line and with exact case. The readers call it after a first
// atc_id was stored, so a second key counts as a duplicate even when its value is empty, which
// lf_matchAtcId would not see.
bool lf_hasAtcIdKey(std::string_view line) { return lf_contains(line, "atc_id="); }
bool lf_hasAtcParkingTypesKey(std::string_view line) { return lf_contains(line, "atc_parking_types"); }

// Returns the section number as text, or an empty string when the line is no header.
// lf_checkFltSimNumbers and the section splitter share it, so both agree on what a header is; a
// commented-out header counts for neither.
std::string lf_fltSimNumber(std::string_view line)
{
    if (line.size() >= 2 && line[0] == '/' && line[1] == '/')
        return {};
    if (std::string_view digits = lf_headerDigits(line); !digits.empty())
        return std::string(digits);
    if (lf_contains(line, "[fltsim.") || lf_contains(line, "[FLTSIM."))
        return "10000";
    return {};
}

// False means that the file's numbers are unusable. A file with no header is noted in its own list
// but gives true, and the splitters then find no section in it.
bool lf_checkFltSimNumbers(const std::vector<std::string>& lines, const std::string& filePath)
{
    bool anyHeader = false;
    bool outOfRange = false;
    for (const std::string& line : lines) {
        std::string text = lf_fltSimNumber(line);
        if (text.empty())
            continue;
        anyHeader = true;
        int32_t number = 0;
        const char* first = text.data();
        const char* last = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(first, last, number);
        // The text holds digits only, so this is reached by numbers too large for int32, such as
        // "[fltsim.9999999999]".
        if (ec != std::errc{} || ptr == first) {
            gf_logAlert(fmt::format("fltsim num {} incorrect", line));
            return false;
        }
        // The unsigned comparison covers both ends at once, since a negative number would turn
        // into a very large one. The loop goes on so that a later number that cannot be parsed is
        // still found.
        if (static_cast<uint32_t>(number) > 10000u)
            outOfRange = true;
    }
    if (!anyHeader) {
        g_noFltsimFiles.add(filePath);
        return true;
    }
    if (outOfRange) {
        lf_addInvalidCfgFile(
            fmt::format("{} contains a [fltsim.x] section with a number < 0 or > {}", filePath, "10000"));
        return false;
    }
    return true;
}

// The first line with a non-empty atc_model decides, wherever it stands in the file, even if its
// type is then rejected. An empty result means a missing or an unknown type; each is reported to
// its own list.
std::string lf_readAtcModel(const std::string& filePath, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        std::string value = lf_atcModelValue(line);
        if (!value.empty())
            return lf_checkType(value, filePath);
    }
    lf_addInvalidCfgFile("Line atc_model= is missing in [General] section of " + filePath);
    return {};
}

// Reads the path from its end: file name, then the IVAO_ folder, then the parent folder, cutting
// off each part once it matches. "C:\x\IVAO_MTL\IVAO_B744F\aircraft.cfg" yields "B744F", which is
// shortened to "B744" and passed to lf_checkType. A path of another shape is reported and gives an
// empty type.
std::string lf_ivaoModelFromPath(const std::string& filePath)
{
    // <anything>\IVAO_MTL\IVAO_<word characters>\aircraft?cfg, compared without case.
    std::string_view p = filePath;
    constexpr size_t fileLen = std::string_view("aircraft.cfg").size();
    auto lt_fail = [&] {
        g_invalidAircraftCodes.add("  " + filePath);
        return std::string();
    };
    // One character more than the file name guarantees that the substr below stays in range and
    // that a separator can precede the name.
    if (p.size() < fileLen + 1 || p.find_first_of("\r\n") != std::string_view::npos)
        return lt_fail();
    std::string_view file = p.substr(p.size() - fileLen);
    if (!gf_startsWithNoCase(file, "aircraft") || !gf_equalsNoCase(file.substr(9), "cfg"))
        return lt_fail();
    p.remove_suffix(fileLen);
    if (p.empty() || p.back() != '\\')
        return lt_fail();
    p.remove_suffix(1);
    size_t slash = p.rfind('\\');
    if (slash == std::string_view::npos)
        return lt_fail();
    std::string_view folder = p.substr(slash + 1);
    // A size of 5 means that nothing follows "IVAO_".
    if (!gf_startsWithNoCase(folder, "IVAO_") || folder.size() == 5)
        return lt_fail();
    std::string_view word = folder.substr(5);
    if (!std::all_of(word.begin(), word.end(), lf_isWordChar))
        return lt_fail();
    p = p.substr(0, slash);
    constexpr std::string_view mtl = "\\IVAO_MTL";
    if (p.size() < mtl.size() + 1 || !gf_equalsNoCase(p.substr(p.size() - mtl.size()), mtl))
        return lt_fail();

    std::string name(word);
    // Only a lower-case 'w' is dropped: "B738w" becomes "B738", while "B77W" stays. This comes
    // before the name comparisons, so "B744Fw" also ends as "B744".
    if (!name.empty() && name.back() == 'w')
        name.pop_back();
    if (name == "B744F" || name == "T154M")
        name.pop_back();
    else if (name == "T154B2")
        name = "T154";
    else if (name == "GLID_SH" || name == "GLID_A13" || name == "GLID_A25" || name == "GLID_KA6" ||
             name == "GLID_KA8" || name == "GLID_L13")
        name = "GLID";
    return lf_checkType(name, filePath);
}

// Hands every [fltsim.N] section of the lines to process; a section ends at the next header for which
// endsSection is true.
template <class EndsSection, class Process>
void lf_forEachFltSimSection(const std::vector<std::string>& lines, EndsSection endsSection, Process process)
{
    std::vector<std::string> section;
    section.reserve(48);
    bool inSection = false;
    // The section is passed by reference and may be shortened by the reader; clearing it
    // afterwards keeps its capacity for the next one.
    auto lt_process = [&] {
        process(section);
        section.clear();
    };
    for (const std::string& line : lines) {
        // Headers must be tested before endsSection, because they contain '[' themselves and would
        // otherwise close a section without opening the next.
        if (!lf_fltSimNumber(line).empty()) {
            if (!section.empty())
                lt_process();
            inSection = true;
            section.push_back(line);
        } else if (endsSection(line)) {
            if (inSection && !section.empty())
                lt_process();
            // Lines below a foreign header such as "[General]" are skipped until the next
            // [fltsim.N] header.
            inSection = false;
        } else if (inSection) {
            section.push_back(line);
        }
    }
    // The last section has no header after it to trigger its processing.
    if (inSection && !section.empty())
        lt_process();
}

// Only a '[' within the first six characters ends a section, so "title=[x" with its bracket at
// index 6 stays inside. Each section adds at most one livery, merged in livery order.
LiveryList lf_splitFltSimSections(int32_t priority, const std::vector<std::string>& lines, const std::string& type,
                                  const std::string& filePath, const std::string& folder)
{
    LiveryList result;
    // The cache lives for this one file, so its sections share the answers while a later call sees
    // the current state of the disk.
    PathTypeCache paths;
    lf_forEachFltSimSection(
        lines, [](const std::string& line) { return !line.empty() && line.substr(0, 6).find('[') != std::string::npos; },
        [&](std::vector<std::string>& section) {
            lf_mergeInto(result, lf_procesFltSimSection(priority, section, type, filePath, folder, &paths));
        });
    return result;
}

// Here a '[' anywhere in the line ends the section, and liveries are kept in file order rather
// than merged. The section reader signals a rejected section by a livery without an airline.
LiveryList lf_splitIvaoFltSimSections(int32_t priority, const std::vector<std::string>& lines,
                                      const std::string& type, const std::string& filePath,
                                      const std::string& folder)
{
    LiveryList result;
    PathTypeCache paths;
    lf_forEachFltSimSection(
        lines, [](const std::string& line) { return line.find('[') != std::string::npos; },
        [&](std::vector<std::string>& section) {
            LiveryData livery = lf_procesIvaoFltSimSection(priority, section, type, filePath, folder, &paths);
            if (!livery.airl.empty())
                result.push_back(std::move(livery));
        });
    return result;
}

// Returns one livery or an empty list. The first non-empty value of each key counts; a repeated
// title, atc_parking_codes, atc_parking_types or atc_id rejects the section, while a repeated
// model, sim or texture is ignored. After the loop the paths, the title and the airline are
// checked in that order, and the title is claimed last.
LiveryList lf_procesFltSimSection(int32_t priority, std::vector<std::string>& section, const std::string& type,
                                  const std::string& filePath, const std::string& folder, PathTypeCache* paths)
{
    try {
        LiveryList result;
        lf_dropTrailingLines(section);
        if (section.empty())
            return result;
        const std::string& header = section.front();
        std::string title, airline, parkingTypes, atcId, model, sim, texture;
        bool aborted = false;
        bool silent = false;
        for (const std::string& line : section) {
            if (title.empty() && lf_matchTitle(line, title))
                continue;
            std::string value;
            if (!title.empty() && lf_matchTitle(line, value)) {
                lf_addIncompleteSection(fmt::format("{} {} has more than one title key", folder, header));
                aborted = true;
                break;
            }
            // An unknown code leaves airline empty, so a later atc_parking_codes line gets its
            // chance and is not taken for a duplicate.
            if (airline.empty() && !(value = lf_keyValue(line, "atc_parking_codes")).empty()) {
                std::vector<std::string> codes = gf_splitComma(value);
                if (codes.empty())
                    continue;
                std::string code = codes.front();
                // A fourth letter X or C is cut before the lookup: "ABCX" and "ABCC" are both
                // looked up as "ABC".
                if (code.size() == 4 && (code[3] == 'X' || code[3] == 'C'))
                    code.resize(3);
                if (g_icaoAirlines.contains(code)) {
                    airline = code;
                } else if (code == "RFO") {
                    aborted = true;
                    // This code drops the section without a report, which is why the silent test
                    // after the loop comes before the missing-airline report.
                    silent = true;
                    break;
                } else {
                    lf_addInvalidAirline(code, filePath, header);
                }
                continue;
            }
            if (!airline.empty() && lf_contains(line, "atc_parking_codes")) {
                lf_addIncompleteSection(fmt::format("{} {} has more than one atc_parking_codes key", folder, header));
                aborted = true;
                break;
            }
            if (parkingTypes.empty() && lf_matchAtcParkingTypes(line, value)) {
                gf_normaliseCommaList(value);
                parkingTypes = gf_asciiUppered(value);
                continue;
            }
            if (!parkingTypes.empty() && lf_hasAtcParkingTypesKey(line)) {
                lf_addIncompleteSection(fmt::format("{} {} has more than one atc_parking_types key", folder, header));
                aborted = true;
                break;
            }
            if (atcId.empty() && lf_matchAtcId(line, value)) {
                // Only the part before the first ';' is used, so "N123;abc" is checked as "N123".
                // A failed check is reported but does not reject the section; it goes on without a
                // registration.
                if (size_t semi = value.find(';'); semi != std::string::npos)
                    value.resize(semi);
                if (!lf_validAtcId(value, atcId))
                    lf_addIncompleteSection(fmt::format("invalid atc_id={} in: {}", value, title));
                continue;
            }
            if (!atcId.empty() && lf_hasAtcIdKey(line)) {
                lf_addIncompleteSection(fmt::format("{}, {}, has more than one atc_id key", folder, header));
                aborted = true;
                break;
            }
            if (model.empty() && lf_matchModel(line, model))
                continue;
            if (sim.empty() && lf_matchSim(line, sim))
                continue;
            if (texture.empty())
                lf_matchTexture(line, texture);
        }
        if (aborted && silent)
            return result;
        // This report is not a rejection: the airline may still be found below through the
        // registration or become "PVT". An aborted section can also get here and so appear twice
        // in the list.
        if (airline.empty())
            lf_addIncompleteSection(
                fmt::format("{} {} icao_airline is missing, or it has invalid info ", filePath, header));
        if (aborted)
            return result;

        std::string modelFolder = lf_join(folder, lf_dottedName("model", model));
        std::string textureFolder = lf_join(folder, lf_dottedName("texture", texture));
        // Without a sim key the name becomes ".air" in the livery's folder, and the section fails
        // the test below unless such a file exists.
        std::string airFile = lf_join(folder, sim + ".air");
        if (!lf_isFolder(modelFolder, paths) || !lf_isFolder(textureFolder, paths) ||
            !lf_isRegularFile(airFile, paths)) {
            lf_addIncompleteSection(fmt::format("{} or related path does not exist: {}", modelFolder, header));
            return result;
        }
        if (title.empty()) {
            lf_addIncompleteSection(fmt::format("{} {} misses title", folder, header));
            return result;
        }
        if (lf_isDontUseTitle(title))
            return result;
        if (airline == "ZZZ")
            atcId.clear();
        // With no airline from the file, a registration is looked up in the database first. If
        // that finds nothing, or there is no registration, a Heavy type is rejected and other
        // types become "PVT". When the registration was missing, the title is also searched for
        // one.
        if (airline.empty()) {
            if (!atcId.empty()) {
                if (auto record = gf_findDbaseRecord(atcId)) {
                    airline = record->airl;
                } else if (gf_typeCategory(type) == AcCategory::Heavy) {
                    lf_addIncompleteSection(
                        fmt::format("'{}' '{}' has no airline and regcode not in dbase", folder, header));
                    return result;
                } else {
                    airline = "PVT";
                }
            } else {
                if (gf_typeCategory(type) == AcCategory::Heavy) {
                    lf_addIncompleteSection(fmt::format("'{}' '{}' has no airline and no regcode info", folder, header));
                    return result;
                }
                airline = "PVT";
                if (auto reg = gf_dbaseRegcodeInText(title))
                    atcId = *reg;
            }
        }
        // parkingTypes was upper-cased when stored, so "cargo" in any spelling counts, also as
        // part of a longer entry.
        bool cargo = lf_contains(parkingTypes, "CARGO");
        // Claiming comes after all other checks, so a rejected section does not use up its title
        // for a valid one elsewhere.
        LiveryData livery = gf_claimLivery(priority, airline, type, cargo, title, atcId);
        if (livery.empty()) {
            lf_addIncompleteSection(fmt::format("{} {} title '{}' already exists", folder, header, title));
            return result;
        }
        result.push_back(std::move(livery));
        return result;
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("Exception in lf_procesFltSimSection: {}, file: {}", e.what(), filePath));
        // Rethrowing ends the splitter as well, so the liveries already collected from this file
        // are not returned.
        throw;
    }
}

bool lf_checkIvaoAtcId(const std::string& atcId, std::string& result)
{
    return lf_validAtcId(atcId, result);
}

// Works like lf_procesFltSimSection but reads no atc_parking_codes: the airline comes from the
// title or, failing that, from the registration's database record. There is no "PVT" fallback, so
// a section without either is rejected. A default livery stands for every rejection.
LiveryData lf_procesIvaoFltSimSection(int32_t priority, std::vector<std::string>& section, const std::string& type,
                                      const std::string& filePath, const std::string& folder, PathTypeCache* paths)
{
    lf_dropTrailingLines(section);
    if (section.empty())
        return {};
    const std::string& header = section.front();
    std::string title, parkingTypes, atcId, model, sim, texture;
    for (const std::string& line : section) {
        if (title.empty() && lf_matchTitle(line, title))
            continue;
        std::string value;
        if (!title.empty() && lf_matchTitle(line, value)) {
            lf_addIncompleteSection(fmt::format("{} {} has more than one title key", folder, header));
            return {};
        }
        // The parking types serve only to detect a repeated key here; the claim below passes false
        // for cargo.
        if (parkingTypes.empty() && lf_matchAtcParkingTypes(line, value)) {
            gf_normaliseCommaList(value);
            parkingTypes = gf_asciiUppered(value);
            continue;
        }
        if (!parkingTypes.empty() && lf_hasAtcParkingTypesKey(line)) {
            lf_addIncompleteSection(fmt::format("{} {} has more than one atc_parking_types key", folder, header));
            return {};
        }
        if (atcId.empty() && lf_matchAtcId(line, value)) {
            // Unlike in the other reader, nothing is cut at a ';' first, so the whole value has to
            // pass. A failure leaves atcId empty and the section continues.
            if (!lf_checkIvaoAtcId(value, atcId))
                lf_addIncompleteSection(fmt::format("invalid atc_id={} in {}", value, title));
            continue;
        }
        if (!atcId.empty() && lf_hasAtcIdKey(line)) {
            lf_addIncompleteSection(fmt::format("{}, {}, has more than one atc_id key", folder, header));
            return {};
        }
        if (model.empty() && lf_matchModel(line, model))
            continue;
        if (sim.empty() && lf_matchSim(line, sim))
            continue;
        if (texture.empty())
            lf_matchTexture(line, texture);
    }

    std::string modelFolder = lf_join(folder, lf_dottedName("model", model));
    std::string airFile = lf_join(folder, sim + ".air");
    std::string textureFolder = lf_join(folder, lf_dottedName("texture", texture));
    if (!lf_isFolder(modelFolder, paths)) {
        lf_addIncompleteSection(fmt::format("{} {} does not exist", modelFolder, header));
        return {};
    }
    if (!lf_isRegularFile(airFile, paths)) {
        lf_addIncompleteSection(fmt::format("{} {} does not exist", airFile, header));
        return {};
    }
    if (!lf_isFolder(textureFolder, paths)) {
        lf_addIncompleteSection(fmt::format("{} {} does not exist", textureFolder, header));
        return {};
    }
    if (title.empty()) {
        lf_addIncompleteSection(fmt::format("{} {} misses title", folder, header));
        return {};
    }
    if (lf_isDontUseTitle(title))
        return {};

    // The title names the airline right after the type: <type> [blanks] <3 word characters> ...
    std::string airline;
    bool titleNamesAirline = false;
    // With type "B738" and title "B738 ABC blue", i goes from 4 to 5 and the airline becomes
    // "ABC". The blanks are optional, so "B738ABC" gives the same.
    if (gf_startsWithNoCase(title, type) && title.find_first_of("\r\n") == std::string::npos) {
        size_t i = type.size();
        while (i < title.size() && lf_isSpace(title[i]))
            ++i;
        if (i + 3 <= title.size() && lf_isWordChar(title[i]) && lf_isWordChar(title[i + 1]) &&
            lf_isWordChar(title[i + 2])) {
            titleNamesAirline = true;
            airline = title.substr(i, 3);
        }
    }
    if (titleNamesAirline) {
        // A title that names an unknown airline rejects the section at once; the registration is
        // not tried as a substitute.
        if (!gf_isKnownAirline(airline)) {
            lf_addInvalidAirline(airline, filePath, header);
            return {};
        }
        if (airline == "ZZZ")
            atcId.clear();
    } else if (!atcId.empty()) {
        // The title gave no airline, so the registration must be in the database to supply one.
        auto record = gf_findDbaseRecord(atcId);
        if (!record) {
            lf_addIncompleteSection(fmt::format("{} {} misses airlinecode in title: {}, and regcode unknown {}", folder,
                                                header, title, atcId));
            return {};
        }
        airline = record->airl;
    } else {
        lf_addIncompleteSection(
            fmt::format("{} {} misses airlinecode in title: {}, and no regcode", folder, header, title));
        return {};
    }
    LiveryData livery = gf_claimLivery(priority, airline, type, false, title, atcId);
    if (livery.empty())
        lf_addIncompleteSection(fmt::format("{} {} title already exists: {}", folder, header, title));
    return livery;
}

// Returns an empty livery when the title is already taken. Otherwise the title stays claimed until
// lf_clearScanLists runs, whatever the caller does with the livery.
LiveryData gf_claimLivery(int32_t priority, std::string airl, std::string type, bool cargo, std::string title,
                          std::string atcid)
{
    bool added;
    {
        std::lock_guard lock(g_scanTitlesMutex);
        // Test and insertion are one step under the lock, so of two threads with the same title
        // only one gets true. The set receives a copy, which leaves title free to be moved into
        // the livery below.
        added = g_scanTitles.insert(title).second;
    }
    if (!added)
        return {};
    return LiveryData(std::move(airl), std::move(type), std::move(title), std::move(atcid), priority, cargo);
}

void lf_addInvalidCfgFile(std::string text) { g_invalidCfgFiles.add(std::move(text)); }
void lf_addIncompleteSection(std::string text) { g_incompleteSections.add(std::move(text)); }
void lf_addTypeFixLine(std::string text) { g_typeFixLines.add(std::move(text)); }

void lf_addInvalidAirline(const std::string& code, const std::string& filePath, const std::string& header)
{
    // The code is padded to 12 characters so that the paths line up in the report.
    g_invalidAirlineCodes.add(fmt::format("{:12} in {} {}", code, filePath, header));
}

void lf_addInvalidAircraftCode(const std::string& code, const std::string& filePath)
{
    g_invalidAircraftCodes.add(fmt::format("{:16} in {}", code, filePath));
}

bool lf_isDontUseTitle(const std::string& title)
{
    // The whole title has to be equal, with case counting; a part of it is not enough.
    return std::find(g_dontUseTitles.begin(), g_dontUseTitles.end(), title) != g_dontUseTitles.end();
}

// Resets what a scan collects. Without clearing the titles, a second scan would find each earlier
// title taken and reject its livery as a duplicate. The don't-use titles go as well, so they have
// to be filled again before lf_isDontUseTitle can find any.
void lf_clearScanLists()
{
    g_dbaseCorrections.clear();
    g_invalidAirlineCodes.clear();
    g_invalidAircraftCodes.clear();
    g_incompleteSections.clear();
    g_noFltsimFiles.clear();
    g_invalidCfgFiles.clear();
    g_typeFixLines.clear();
    {
        std::lock_guard lock(g_scanTitlesMutex);
        g_scanTitles.clear();
    }
    g_dontUseTitles.clear();
}
