#pragma once
// The park airport: the airport whose stands the traffic manager fills, and the user's stand there.
// The traffic manager chooses it and keeps the list (controller thread); the RealTraffic readers
// and the window read it.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geodesy.h"
#include "scenery/airports.h"

// One entry of my_park_airports.txt.
struct ParkAirport {
    std::string icao;
    std::string reservedStand;
    double lat = 0;
    double lon = 0;
    double distanceNm = 0;  // from the user aircraft
};

// Sorted by distance from the user; the first entry is the current park airport. Written on the
// controller thread under g_parkAirportMutex (the window thread reads it under that mutex too).
extern std::vector<ParkAirport> g_parkAirports;

// The current park airport (empty code when none) and its ICAO code. Written on the controller
// thread under g_parkAirportMutex; other threads read copies under it (gf_parkAirportCopy).
extern std::mutex g_parkAirportMutex;
extern Airport g_parkAirport;
extern std::string g_parkAirportIcao;
// A copy taken under the mutex; none when no park airport is set.
std::optional<Airport> gf_parkAirportCopy();
// Empties the park airport record and its code.
void gf_clearParkAirport();

// The user's reserved stand at the park airport, empty when none; written on the controller thread
// under g_parkAirportMutex, read elsewhere through gf_userStandCopy.
extern std::string g_userStand;
std::string gf_userStandCopy();

// Puts the airport at the front of g_parkAirports (a new entry with an empty reserved stand, or the
// existing one unchanged) and writes a new entry into my_park_airports.txt (gf_writeParkAirportEntry).
void gf_addParkAirport(std::string_view icao, const Lalo& position);
// Writes the first park airport's entry ("ICAO", or "ICAO,stand") into airports/my_park_airports.txt:
// it takes the place of the lines of that code (the first one and any doubles, which the reader
// would skip or take instead), or it is added when there is none ("{}:{} updated stand" or
// "{}:{} new entry"; a missing file is created, "{} created with {}"). The other lines stay as
// they are, those the reader skips included; repeated lines are dropped and the lines sorted by
// their codes (the lines of one code in their order, so that the reader takes the same one), then
// written beside the file and renamed over it, so a failed write (an alert) keeps the old file. A
// reserved stand that gf_standNameFitsParkList refuses is left out of the entry. Nothing happens
// while the list is empty.
void gf_writeParkAirportEntry();
// The stand name can be a reserved stand of my_park_airports.txt: it holds no comma and no control
// character (CR and LF included), which would break the line.
bool gf_standNameFitsParkList(std::string_view stand);
