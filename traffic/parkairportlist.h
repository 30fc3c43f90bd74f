#pragma once
// Reading the user's park airports (airports/my_park_airports.txt and the airports of the
// airports/my_thirdparty folder) into g_parkAirports, and the check after a Re-read.
// Controller thread.
#include <string>

// Rebuilds g_parkAirports; false when an unknown airport was met or the reading failed.
bool lf_readMyParkAirports();
// Appends the airports named by the files directly in airports/my_thirdparty.
void lf_addThirdpartyParkAirports();
// Takes the airport of the airports database with that code as the current park airport
// (g_parkAirport, g_parkAirportIcao) and logs it; false, and nothing changed, for an unknown code.
bool lf_setParkAirport(const std::string& icao);
// Reads the list again; with adjust, a new reserved stand at the current park airport replaces
// the old one. True when message holds the text to show.
bool gf_checkParkAirports(bool adjust, std::string& message);
