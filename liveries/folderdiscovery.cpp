/*
 * Collects SimObjects folders from two Prepar3D configuration files and appends them to the
 * caller's vector, leaving earlier entries in place. The add-ons.cfg route takes two stages: its
 * sections yield package folders, and the add-on.xml in each package yields the SimObjects
 * folders. The simobjects.cfg route takes folders straight from its sections. Both share one
 * section walker and differ in the tests and the handler they pass to it. The first route catches
 * and logs standard exceptions, while the second lets them reach the caller.
 */
#include "liveries/liveryscan.h"

#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/range.h"
#include "core/settings.h"
#include "core/textfiles.h"
#include "platform/win/paths.h"

#include <fmt/format.h>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Plain, case-sensitive substring test, which is why callers list several spellings of one word.
bool lf_containsAny(std::string_view line, std::initializer_list<std::string_view> parts)
{
    for (std::string_view part : parts)
        if (line.find(part) != std::string_view::npos)
            return true;
    return false;
}

bool lf_hasPathKey(std::string_view line)
{
    return lf_containsAny(line, {"Path", "PATH", "path"});
}

// Windows absolute: a drive letter or a leading separator.
bool lf_isAbsoluteWindowsPath(std::string_view path)
{
    if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return true;
    return !path.empty() && (path[0] == '\\' || path[0] == '/');
}

// An absolute value ignores the base, and a separator is added only when the base lacks one:
// "D:\Pkg" and "add-on.xml" give "D:\Pkg\add-on.xml".
std::string lf_joinWindows(std::string_view base, std::string_view value)
{
    if (lf_isAbsoluteWindowsPath(value) || base.empty())
        return std::string(value);
    std::string out(base);
    if (out.back() != '\\' && out.back() != '/')
        out += '\\';
    out += value;
    return out;
}

// Whether a Windows path names an existing entry; a failure other than not-found throws.
bool lf_exists(const std::string& windowsPath)
{
    std::error_code ec;
    fs::path host = gf_hostPath(windowsPath);
    fs::file_status st = fs::status(host, ec);
    // The library may set ec for a missing path too, so the file type decides whether this is a
    // real failure.
    if (ec && st.type() != fs::file_type::not_found)
        throw fs::filesystem_error("cannot read the state of", host, ec);
    return st.type() != fs::file_type::not_found;
}

// Hands the lines of each section (the lines after a header up to the next header, without
// the lines left out) to the handler.
void lf_walkSections(const std::vector<std::string>& lines, const std::function<bool(std::string_view)>& isHeader,
                     const std::function<bool(std::string_view)>& isLeftOut,
                     const std::function<void(const std::vector<std::string>&)>& handler)
{
    // Lines before the first header are dropped, and a section without kept lines never reaches
    // the handler. The header test comes first, so a line that passes both tests opens a section.
    std::vector<std::string> section;
    bool inSection = false;
    for (const std::string& line : lines) {
        if (isHeader(line)) {
            if (!section.empty())
                handler(section);
            section.clear();
            inSection = true;
        } else if (inSection && !isLeftOut(line)) {
            section.push_back(line);
        }
    }
    // No header follows the last section, so it is handed over here.
    if (!section.empty())
        handler(section);
}

// The SimObjects folders an add-on.xml declares. A relative <Path> is relative to the package.
void lf_readAddOnXml(const std::string& packageFolder, const std::string& addOnXml, std::vector<std::string>& folders)
{
    std::vector<std::string> lines;
    lines.reserve(4048);
    if (!gf_readExtTextFileToStringVector(gf_hostPath(addOnXml), lines)) {
        gf_logLine(addOnXml + " not found!");
        return;
    }
    // The path is expected on the line right after the one that mentions SimObjects. That next
    // line uses up the mark whatever it holds and is not itself tested for the word, so a path
    // such as "SimObjects\AI" does not mark the line below it.
    bool marked = false;
    for (const std::string& line : lines) {
        if (marked) {
            marked = false;
            std::string path = gf_extractPathTag(line);
            if (path.empty() || lf_containsAny(path, {"Lights Reborn", "Aerosoft Geneva Professional"}))
                continue;
            gf_logLine(fmt::format("      Simobjects found:{}", path));
            // With package "D:\Pkg", a path "SimObjects\AI" becomes "D:\Pkg\SimObjects\AI".
            folders.push_back(lf_joinWindows(packageFolder, path));
        } else if (lf_containsAny(line, {"SimObjects", "SIMOBJECTS", "Simobjects", "simobjects"})) {
            marked = true;
        }
    }
}

}  // namespace

// Splits at the first '=', so a later one stays part of the path. Each matching line adds a
// package, and a section may add several.
void lf_extractPackagePaths(const std::vector<std::string>& section, std::vector<std::string>& packages)
{
    for (const std::string& line : section) {
        if (!lf_hasPathKey(line))
            continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        gf_logLine(fmt::format("path found:{}", value));
        packages.push_back(gf_trim(value));
    }
}

// The try block spans the whole read, so a throw for one package ends the loop over the rest;
// folders appended before it stay in the vector.
void lf_readP3DAddOnsAircraft(std::vector<std::string>& folders)
{
    try {
        const fs::path appData = gf_appDataPath();
        const std::string appDataText = appData.empty() ? std::string() : appData.string() + "\\";
        const std::string cfgPath =
            fmt::format("{}Lockheed Martin\\Prepar3D v{}\\add-ons.cfg", appDataText, gf_simMajorVersion());
        gf_logLine(fmt::format("\nReading {} for AI add-on packages...", cfgPath));
        // Remembered so that the count below leaves out folders the caller already had.
        const size_t before = folders.size();
        std::vector<std::string> lines;
        lines.reserve(4048);
        if (!gf_readExtTextFileToStringVector(gf_hostPath(cfgPath), lines)) {
            gf_logLine(cfgPath + " not found!");
        } else {
            std::vector<std::string> packages;
            lf_walkSections(
                lines, [](std::string_view line) { return lf_containsAny(line, {"Package", "PACKAGE"}); },
                [](std::string_view line) { return lf_containsAny(line, {"Required", "REQUIRED"}); },
                [&](const std::vector<std::string>& section) { lf_extractPackagePaths(section, packages); });
            for (const std::string& package : packages) {
                const std::string addOnXml = lf_joinWindows(package, "add-on.xml");
                // A package without add-on.xml is passed over without a message, but a state that
                // cannot be read throws and ends in the catch below.
                if (!lf_exists(addOnXml))
                    continue;
                gf_logLine(fmt::format("   exploring {}", addOnXml));
                lf_readAddOnXml(package, addOnXml, folders);
            }
        }
        const size_t found = folders.size() - before;
        gf_logLine(fmt::format("{} AI add-on package{} found", found, gf_pluralSuffix(static_cast<std::uint64_t>(found))));
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("sys error exception {} in {}, no AI add-on packages found", e.what(),
                                "lf_readP3DAddOnsAircraft"));
    }
}

// A line without "SimObjects" gives its value unchanged. One with it is joined to the simulator
// folder, unless it also names one of the listed subfolders: with "C:\P3D" installed,
// "Path=SimObjects\AI" gives "C:\P3D\SimObjects\AI", while "Path=SimObjects\Boats" adds nothing.
void lf_extractSimObjectsPaths(const std::vector<std::string>& section, std::vector<std::string>& folders)
{
    for (const std::string& line : section) {
        if (!lf_hasPathKey(line))
            continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string value = gf_trim(std::string_view(line).substr(equals + 1));
        if (line.find("SimObjects") == std::string::npos) {
            folders.push_back(std::move(value));
        } else if (!lf_containsAny(line, {"Airplanes", "Avatars", "Rotorcraft", "GroundVehicles", "Boats", "Animals",
                                          "Misc", "Submersible", "Weapons", "Countermeasures"})) {
            folders.push_back(lf_joinWindows(SIM_INSTALL_PATH.value.get(), value));
        }
    }
}

void lf_readSimObjectsCfg(std::vector<std::string>& folders)
{
    const std::string cfgPath =
        fmt::format("C:\\ProgramData\\Lockheed Martin\\Prepar3D v{}\\simobjects.cfg", gf_simMajorVersion());
    // A missing file ends the read quietly; the message further down is for a file that exists but
    // could not be read.
    if (!lf_exists(cfgPath))
        return;
    gf_logLine(fmt::format("\nReading {} for AI add-on packages...", cfgPath));
    const size_t before = folders.size();
    std::vector<std::string> lines;
    lines.reserve(4048);
    if (!gf_readExtTextFileToStringVector(gf_hostPath(cfgPath), lines)) {
        gf_logLine(cfgPath + " not found!");
        return;
    }
    // Title lines are left out because their free text could pass the path test, as "Title=Flight
    // Path" would.
    lf_walkSections(
        lines, [](std::string_view line) { return lf_containsAny(line, {"Entry", "ENTRY"}); },
        [](std::string_view line) { return lf_containsAny(line, {"Title", "Required"}); },
        [&](const std::vector<std::string>& section) { lf_extractSimObjectsPaths(section, folders); });
    gf_logLine(fmt::format("{} AI add-on packages found", folders.size() - before));
}
