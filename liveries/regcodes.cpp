/*
 * Parses lists that tie a livery title to registrations, from semicolon-separated text files or
 * from the AIG XML, into one common RegcodeList. The readers append to the caller's list and log
 * what they reject. A false result means that something was faulty, not that the list is empty, so
 * callers can go on with the entries they got. An entry without registrations is kept on purpose,
 * as it marks a title not to be used.
 */
#include "liveries/regcodes.h"

#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/parameters.h"
#include "core/textfiles.h"
#include "platform/win/asciicase.h"
#include "platform/win/paths.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <pugixml.hpp>

namespace fs = std::filesystem;

namespace {

// Both limits are included. The check applies to the text files; registrations from the XML are
// taken as they are.
bool lf_validRegLength(const std::string& reg)
{
    return reg.size() >= 3 && reg.size() <= 12;
}

std::string_view lf_liveryWord(size_t count)
{
    return count == 1 ? "livery" : "liveries";
}

// The registrations of a list text: split at ',', trimmed, ascending, distinct (empty pieces kept).
std::vector<std::string> lf_regList(std::string_view text)
{
    std::vector<std::string> regs = gf_splitComma(text);
    // Sorting brings equal registrations together, which std::unique needs: "B,A,B" becomes A, B.
    std::sort(regs.begin(), regs.end());
    regs.erase(std::unique(regs.begin(), regs.end()), regs.end());
    return regs;
}

// One line of a my_regcodes file; false when it is a faulty line.
bool lf_readRegcodeLine(const std::string& line, const std::string& filePath, RegcodeList& entries)
{
    // A line is "title", "title;regs" or "title;regs;#"; a fourth piece makes it faulty.
    std::vector<std::string> pieces = gf_splitTrim(line, ';');
    if (pieces.size() >= 4) {
        gf_logAlert(fmt::format("{}: wrong format '{}'", filePath, line));
        return false;
    }
    if (pieces.size() == 1) {
        // The empty registration list is what lf_readMyDontUseTitles looks for.
        if (!pieces[0].empty())
            entries.push_back(RegcodeEntry{pieces[0], {}, false});
        return true;
    }
    if (pieces.empty())
        return true;
    std::vector<std::string> regs = lf_regList(pieces[1]);
    if (regs.empty())
        return true;
    bool ok = true;
    // A single distinct registration makes the livery special even without '#'. So "T;N123" is
    // special, "T;N123,N124" is not, and "T;N123,N124;#" is.
    if (regs.size() == 1) {
        if (!lf_validRegLength(regs[0])) {
            gf_logAlert(fmt::format("wrong regcode length '{}' in {}", regs[0], filePath));
            return false;
        }
        entries.push_back(RegcodeEntry{pieces[0], std::move(regs), true});
        return true;
    }
    std::vector<std::string> kept;
    kept.reserve(regs.size());
    for (std::string& reg : regs) {
        // Registrations are judged one by one: "AB,N123" keeps N123, logs AB and makes the line
        // count as faulty.
        if (lf_validRegLength(reg)) {
            kept.push_back(std::move(reg));
        } else {
            gf_logAlert(fmt::format("wrong regcode length '{}' in {}", reg, filePath));
            ok = false;
        }
    }
    // Every registration was rejected, so ok is already false. Adding the entry anyway would turn
    // it into a title not to be used.
    if (kept.empty()) {
        gf_logAlert(fmt::format("{} ; regs empty?", filePath));
        return ok;
    }
    bool special = pieces.size() == 3 && pieces[2] == "#";
    entries.push_back(RegcodeEntry{pieces[0], std::move(kept), special});
    return ok;
}

}  // namespace

// Reads the files directly in the folder, not in subfolders, with the extension in any case. A
// faulty line does not stop the reading, but an exception does; entries read before it stay in the
// list.
bool gf_readRegcodeFiles(const std::string& folder, RegcodeList& entries)
{
    bool ok = true;
    try {
        for (const fs::directory_entry& entry : fs::directory_iterator(gf_hostPath(folder))) {
            if (!entry.is_regular_file() || gf_asciiUppered(entry.path().extension().string()) != ".TXT")
                continue;
            std::string filePath = folder + "\\" + entry.path().filename().string();
            gf_logLine(fmt::format("Processing regcodes file '{}'", filePath));
            TextFile file;
            file.path = gf_hostPath(filePath);
            for (const std::string& line : file.readLines(256)) {
                if (line.empty())
                    continue;
                if (!lf_readRegcodeLine(line, filePath, entries))
                    ok = false;
            }
        }
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("Error reading regcode files in {}, what: {}", folder, e.what()));
        return false;
    }
    // Counts the whole list, so the number is right only if the caller passed an empty one.
    gf_logLine(fmt::format("{} {}", entries.size(), lf_liveryWord(entries.size())));
    return ok;
}

namespace {

bool lf_readAigDocument(const pugi::xml_document& doc, RegcodeList& entries)
{
    const std::string path = g_aigRegcodesXmlPath.string();
    bool ok = true;
    std::string previous;
    // A document without the expected root gives no liveries and still returns true, as pugixml
    // yields an empty range for a missing node.
    for (pugi::xml_node livery : doc.child("AIG-regcodes").children("livery")) {
        std::string title = livery.attribute("title").value();
        if (title.empty())
            continue;
        // Only neighbours are compared: of A, A, B, A the second A is dropped, while the last one
        // is kept.
        if (title == previous) {
            gf_logAlert(fmt::format("SAME AS PREVIOUS title '{}'", title));
            ok = false;
            continue;
        }
        entries.push_back(RegcodeEntry{title, lf_regList(livery.attribute("reg").value()),
                                       livery.attribute("special").as_bool(false)});
        // Must follow the push_back, since the move leaves title without a reliable value.
        previous = std::move(title);
    }
    gf_logLine(fmt::format("{} {} read from {}", entries.size(), lf_liveryWord(entries.size()), path));
    return ok;
}

}  // namespace

bool gf_readAigRegcodes(RegcodeList& entries)
{
    pugi::xml_document doc;
    if (!gf_loadXmlDocument(doc, g_aigRegcodesXmlPath)) {
        gf_logAlert(fmt::format("Failed to load {}", g_aigRegcodesXmlPath.string()));
        return false;
    }
    return lf_readAigDocument(doc, entries);
}

// For text already in memory. The entries own their strings, so the caller may wipe the text
// afterwards.
bool gf_readAigRegcodesText(std::string_view xml, RegcodeList& entries)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) {
        gf_logAlert(fmt::format("Failed to load {}", g_aigRegcodesXmlPath.string()));
        return false;
    }
    return lf_readAigDocument(doc, entries);
}
