/*
 * Holds the list of park airports, the current one and the user's stand behind a single mutex, and
 * carries the front entry of the list over into a text file. Other threads get whole copies, so
 * they never hold a reference into data that the controller thread changes. Adding an airport
 * moves or inserts it at the front, and only a new one leads to a write. The write copies the
 * front entry under the mutex and does its slow file work after releasing it. The file is rebuilt
 * in memory, written to a temporary name and then renamed over the old one.
 */
#include "scenery/parkairport.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include <fmt/format.h>

#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "platform/win/paths.h"
#include "platform/win/textmode.h"

std::vector<ParkAirport> g_parkAirports;
std::mutex g_parkAirportMutex;
Airport g_parkAirport;
std::string g_parkAirportIcao;
std::string g_userStand;

std::optional<Airport> gf_parkAirportCopy() {
    std::lock_guard lock(g_parkAirportMutex);
    // The code, not the record, tells whether an airport is set, so whoever sets one must change
    // both under the same lock.
    if (g_parkAirportIcao.empty())
        return std::nullopt;
    return g_parkAirport;
}

void gf_clearParkAirport() {
    // Record and code are emptied under one lock, so gf_parkAirportCopy can't return an empty
    // record as a valid airport. The list and the user's stand stay.
    std::lock_guard lock(g_parkAirportMutex);
    g_parkAirport = Airport{};
    g_parkAirportIcao.clear();
}

std::string gf_userStandCopy() {
    std::lock_guard lock(g_parkAirportMutex);
    return g_userStand;
}

void gf_addParkAirport(std::string_view icao, const Lalo& position) {
    {
        std::lock_guard lock(g_parkAirportMutex);
        const auto found = std::find_if(g_parkAirports.begin(), g_parkAirports.end(),
                                        [&](const ParkAirport& airport) { return airport.icao == icao; });
        if (found != g_parkAirports.end()) {
            // Brings the found entry to the front and keeps the order of the others: A, B, C with
            // C found becomes C, A, B. The given position is not used and the file is not written.
            std::rotate(g_parkAirports.begin(), found, found + 1);
            return;
        }
        g_parkAirports.insert(g_parkAirports.begin(),
                              ParkAirport{std::string(icao), {}, position.lat, position.lon, 0});
    }
    // Must stay outside the block above: gf_writeParkAirportEntry locks the same mutex, which is
    // not recursive.
    gf_writeParkAirportEntry();
}

bool gf_standNameFitsParkList(std::string_view stand) {
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and
    // count as control characters. An empty name passes.
    return std::none_of(stand.begin(), stand.end(),
                        [](char c) { return c == ',' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

namespace {
constexpr const char* FILE_NAME = "my_park_airports.txt";

// The code of a line as the reader takes it: its first field, trimmed.
std::string lf_lineCode(const std::string& line) {
    // A line without fields gets the empty code, which sorts it to the top.
    const std::vector<std::string> fields = gf_splitTrim(line, ',');
    return fields.empty() ? std::string() : fields.front();
}
}  // namespace

void gf_writeParkAirportEntry() {
    ParkAirport first;
    {
        std::lock_guard lock(g_parkAirportMutex);
        if (g_parkAirports.empty())
            return;
        first = g_parkAirports.front();
    }
    std::string entry = first.icao;
    if (!first.reservedStand.empty() && gf_standNameFitsParkList(first.reservedStand))
        entry += "," + first.reservedStand;

    const std::filesystem::path target = gf_hostPath(g_myParkAirportsPath);
    std::vector<std::string> lines;
    WinTextIfstream in(target);
    if (in.is_open()) {
        bool replaced = false;
        // With the entry "EDDF,C3", the lines "EDDF,A1", "KJFK", "EDDF,B2" become "EDDF,C3",
        // "KJFK".
        for (std::string line; std::getline(in, line);) {
            if (lf_lineCode(line) != first.icao) {
                lines.push_back(std::move(line));
            } else if (!replaced) {
                lines.push_back(entry);
                replaced = true;
            }
        }
        // Closed before the rename below, since Windows can refuse to replace a file that is open.
        in.close();
        if (replaced) {
            gf_logLine(fmt::format("{}:{} updated stand", FILE_NAME, entry));
        } else {
            lines.insert(lines.begin(), entry);
            gf_logLine(fmt::format("{}:{} new entry", FILE_NAME, entry));
        }
    } else {
        lines.push_back(entry);
        gf_logLine(fmt::format("{} created with {}", FILE_NAME, entry));
    }
    // Without repeated lines, sorted by their codes; the lines of one code keep their order, so
    // that the reader takes the same one of them as before.
    std::unordered_set<std::string> seen;
    std::erase_if(lines, [&](const std::string& line) { return !seen.insert(line).second; });
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return lf_lineCode(a) < lf_lineCode(b); });

    // Written beside the file and renamed over it: a failed write keeps the old file.
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    std::error_code error;
    // The error is not looked at here, because a folder that is still missing shows when the
    // temporary file fails to open.
    std::filesystem::create_directories(target.parent_path(), error);
    {
        WinTextOfstream out(temporary);
        if (!out.is_open()) {
            gf_logAlert(fmt::format("could not save to '{}'", target.string()));
            return;
        }
        for (const std::string& line : lines)
            out << line << '\n';
        // Pushes the buffered text out now, so that a full disk shows in the stream state tested
        // next and not only in the destructor, where it would go unnoticed.
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temporary, error);
            gf_logAlert(fmt::format("could not save to '{}'", target.string()));
            return;
        }
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        gf_logAlert(fmt::format("could not save to '{}': {}", target.string(), error.message()));
        // Comes after the alert because it overwrites error, whose message the alert needs.
        std::filesystem::remove(temporary, error);
    }
}
