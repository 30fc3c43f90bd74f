// The park airport list from my_park_airports.txt and the my_thirdparty folder.
#include "traffic/parkairportlist.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "platform/win/paths.h"
#include "platform/win/textmode.h"
#include "scenery/airports.h"
#include "simlink/simlink.h"
#include "traffic/ghosts.h"
#include "scenery/parkairport.h"
#include "traffic/staticparking.h"
#include "traffic/standsearch.h"
#include "traffic/tables.h"

namespace {
// Builds the list of park airports from a text file and from the file names in a folder, and keeps
// the current park airport and the user's reserved stand in step with it. A new list is put
// together without a lock and then replaces g_parkAirports in one go under g_parkAirportMutex;
// readers work on a copy. The file is read before the folder, so its first valid entry leads the
// list, and gf_checkParkAirports relies on that entry when it changes the stand.
constexpr const char* FILE_NAME = "my_park_airports.txt";

bool lf_listed(const std::vector<ParkAirport>& list, const std::string& code)
{
    return std::any_of(list.begin(), list.end(), [&](const ParkAirport& p) { return p.icao == code; });
}

// The list is written under g_parkAirportMutex (others read it there); it is built outside it.
void lf_publish(std::vector<ParkAirport> list)
{
    std::lock_guard lock(g_parkAirportMutex);
    g_parkAirports = std::move(list);
}

std::vector<ParkAirport> lf_parkAirportsCopy()
{
    // The copy is finished before the lock is released, so callers can walk it without holding the
    // mutex.
    std::lock_guard lock(g_parkAirportMutex);
    return g_parkAirports;
}

// Steps 2 to 5: the file's entries; false when an unknown airport was met.
bool lf_readFile(std::vector<ParkAirport>& list)
{
    bool ok = true;
    WinTextIfstream in(g_myParkAirportsPath);
    if (!in.is_open()) {
        // A missing file is only logged and the result stays true; the folder can still supply
        // airports.
        gf_logLine(fmt::format("{} not found", g_myParkAirportsPath.string()));
    } else {
        std::set<std::string> codes;
        std::string line;
        while (std::getline(in, line)) {
            const std::vector<std::string> fields = gf_splitTrim(line, ',');
            if (fields.empty())
                continue;
            // A line holds a code and, if wanted, a reserved stand: "EDDF, A12" gives two fields,
            // "EDDF" one.
            if (fields.size() > 2) {
                gf_logAlert(fmt::format("{}:{} wrong syntax, skipped", FILE_NAME, line));
                continue;
            }
            const std::string& code = fields[0];
            // The first entry of a code wins, so a different stand on a later line has no effect.
            if (codes.count(code)) {
                gf_logAlert(fmt::format("{}:{} double, skipped", FILE_NAME, code));
                continue;
            }
            const Airport* airport = gf_findAirport(code);
            if (!airport) {
                gf_showMessage(fmt::format("airport {} is unknown", code), true);
                // Only an unknown airport makes the result false; wrong syntax and doubles are
                // skipped without that. Reading goes on, so one run reports every unknown code.
                ok = false;
                continue;
            }
            list.push_back(ParkAirport{code, fields.size() == 2 ? fields[1] : std::string(), airport->lat, airport->lon, 0.0});
            codes.insert(code);
        }
    }
    const std::size_t n = list.size();
    if (n > 0) {
        gf_logLine(fmt::format("{} park airport{} read from '{}'", n, gf_pluralSuffix(static_cast<std::uint64_t>(n)), FILE_NAME));
        // Only a warning: the list is not cut.
        if (n > 3000)
            gf_showMessage(fmt::format("Warning: There are a lot of airports ({}), that will cost QLBY much cpu time and may cause stutters", n),
                           true);
    }
    return ok;
}
}  // namespace

namespace {
void lf_addThirdparty(std::vector<ParkAirport>& list)
{
    const std::filesystem::path folder = gf_hostPath(g_myThirdpartyFolder);
    if (!std::filesystem::is_directory(folder))
        return;
    std::uint64_t added = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        // The name without its extension is taken as the code, whatever the file contains:
        // EDDF.txt stands for EDDF.
        const std::string code = entry.path().stem().string();
        // An airport from the text file keeps its entry and its reserved stand, and two files with
        // the same stem add one airport.
        if (lf_listed(list, code))
            continue;
        // Names that are no known airport are passed over silently, unlike in the text file.
        if (const Airport* airport = gf_findAirport(code)) {
            list.push_back(ParkAirport{code, std::string(), airport->lat, airport->lon, 0.0});
            ++added;
        }
    }
    if (added > 0)
        gf_logLine(fmt::format("{} park airport{} added from my_thirdparty folder(-s)", added, gf_pluralSuffix(added)));
}
}  // namespace

void lf_addThirdpartyParkAirports()
{
    std::vector<ParkAirport> list = lf_parkAirportsCopy();
    lf_addThirdparty(list);
    lf_publish(std::move(list));
}

bool lf_readMyParkAirports()
{
    std::vector<ParkAirport> list;
    bool ok = false;
    try {
        ok = lf_readFile(list);
        lf_addThirdparty(list);
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{}: {}", "lf_readMyParkAirports", e.what()));
        ok = false;
    }
    // The entries read so far stay, also after an exception.
    lf_publish(std::move(list));
    return ok;
}

bool lf_setParkAirport(const std::string& icao)
{
    const Airport* airport = gf_findAirport(icao);
    // An unknown code leaves the current park airport unchanged.
    if (!airport)
        return false;
    {
        std::lock_guard lock(g_parkAirportMutex);
        // Airport and code change under one lock, so a reader holding the mutex sees a matching
        // pair.
        g_parkAirport = *airport;
        g_parkAirportIcao = airport->code;
    }
    gf_logLine(fmt::format("\nThe park airport is {}", airport->airportDisplayName()));
    return true;
}

bool gf_checkParkAirports(bool adjust, std::string& message)
{
    // The new list is already published at this point, even when the result is false; the stand is
    // then not touched and message is left as it was.
    if (!lf_readMyParkAirports())
        return false;
    const std::string parkIcao = [] {
        std::lock_guard lock(g_parkAirportMutex);
        return g_parkAirportIcao;
    }();
    const std::string oldStand = gf_userStandCopy();
    const std::vector<ParkAirport> list = lf_parkAirportsCopy();
    // The stand changes only if the first entry is the current park airport and reserves a
    // different stand, no stand is set in g_windowUserStand and the static parking is not busy. An
    // entry without a stand never clears the old one.
    if (adjust && g_userOnGroundKnown.load() && !g_staticParkingBusy.load() && !list.empty() &&
        list.front().icao == parkIcao && g_mainWindow.g_windowUserStand.empty() &&
        !list.front().reservedStand.empty() && list.front().reservedStand != oldStand) {
        const std::string newStand = list.front().reservedStand;
        message = fmt::format("reserved stand changed from '{}' to '{}'", oldStand, newStand);
        if (!oldStand.empty())
            if (auto it = gf_findStandByName(oldStand); it != g_stands.end())
                it->userReserved = false;
        {
            std::lock_guard lock(g_parkAirportMutex);
            g_userStand = newStand;
        }
        gf_clearUserStand();
        // The name was taken over even if no stand bears it; in that case no stand is marked.
        if (auto it = gf_findStandByName(newStand); it != g_stands.end())
            it->userReserved = true;
        gf_invalidateBand(g_statsBandRect);
    }
    // Text that the caller passed in is kept, so message should arrive empty.
    if (message.empty())
        message = "park airports and stands are okay";
    return true;
}
