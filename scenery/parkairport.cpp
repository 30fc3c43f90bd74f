#include "scenery/parkairport.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "core/folders.h"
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
    if (g_parkAirportIcao.empty())
        return std::nullopt;
    return g_parkAirport;
}

void gf_clearParkAirport() {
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
            std::rotate(g_parkAirports.begin(), found, found + 1);
            return;
        }
        g_parkAirports.insert(g_parkAirports.begin(),
                              ParkAirport{std::string(icao), {}, position.lat, position.lon, 0});
    }
    lf_writeMyParkAirports();
}

bool gf_standNameFitsParkList(std::string_view stand) {
    return std::none_of(stand.begin(), stand.end(),
                        [](char c) { return c == ',' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

void lf_writeMyParkAirports() {
    const std::filesystem::path target = gf_hostPath(g_myParkAirportsPath);
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    std::vector<ParkAirport> airports;
    {
        std::lock_guard lock(g_parkAirportMutex);
        airports = g_parkAirports;
    }
    // A failed write keeps the old file; the temporary one goes.
    std::error_code error;
    {
        WinTextOfstream out(temporary);
        if (!out.is_open()) {
            gf_logAlert(fmt::format("could not save to '{}'", target.string()));
            return;
        }
        for (const ParkAirport& airport : airports) {
            out << airport.icao;
            if (!airport.reservedStand.empty() && gf_standNameFitsParkList(airport.reservedStand))
                out << ',' << airport.reservedStand;
            out << '\n';
        }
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
        std::filesystem::remove(temporary, error);
    }
}
