#pragma once
// The airports database: every airport by ICAO code, IATA code, position and elevation, read
// once per process from the enciphered input/airports.enc; and the closest-airport rule.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Airport {
public:
    std::string code;  // ICAO code
    std::string iata;  // empty when the file gives none
    double lat = 0;    // degrees
    double lon = 0;    // degrees
    double alt = 0;    // feet

    // "EDDL (DUS)", the bare code without IATA code, "?" for an empty code.
    std::string airportDisplayName() const;
};

// Sorted by code (ascending bytes); built once per process, read-only afterwards.
extern std::vector<Airport> g_airports;

// Reads the table once per process (later calls return at once); true when it holds an airport.
// The plaintext is decrypted in memory. A document that does not load or has no <airports>
// root throws UserErrorException 88.
bool gf_readAirports();
// Reads airports from the XML text into g_airports (gf_readAirports after the decryption);
// xmlPath names the document in messages. Throws like gf_readAirports (not wrapped in 88).
void gf_readAirportsText(std::string_view xmlText, const std::string& xmlPath);
// Forgets the table and the read flag (tests).
void gf_resetAirports();
// The first airport with this code; nullptr when there is none.
const Airport* gf_findAirport(std::string_view code);

// The airport at a position: the nearest within 5 nm in code order; when that choice displaced an
// earlier one, the one whose nearest parking stand is closer. Empty when none is within 5 nm.
std::optional<std::reference_wrapper<const Airport>> gf_closestAirport(double lat, double lon);
// The nearest airport within maxNm of a position (the distance rule of gf_closestAirport without
// its parking-file comparison, so it reads no file); nullptr when there is none.
const Airport* gf_nearestAirport(double lat, double lon, double maxNm);
// Distance in nm from the position to the nearest stand of the airport's parking file, 100 when
// there is none; standId receives that stand's id (unchanged when none is nearer than 100 nm).
double gf_readDestApfForClosestStand(const Airport& airport, double lat, double lon, std::string& standId);
