/*
 * Fills the airport table from deciphered XML and answers lookups by code and by position.
 * gf_readAirports decrypts the text and hands it to gf_readAirportsText, which appends each usable
 * element and sorts the table by code, the order gf_findAirport's binary search depends on. The
 * position searches walk the whole table, and gf_closestAirport may also compare parking stands,
 * which can mean a download. Results point into g_airports, so they stay valid only until the
 * table is filled again or reset.
 */
#include "scenery/airports.h"

#include "core/datafiles.h"
#include "core/usererror.h"
#include "core/folders.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "platform/win/paths.h"
#include "scenery/apffind.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

std::vector<Airport> g_airports;

namespace {

// Set only at the end of a complete read, so a read that threw is tried again by the next call,
// while a valid document without usable airports counts as read.
bool g_airportsRead = false;

// A decimal number from the start of the text (leading blanks skipped, trailing characters
// ignored). No number (also "nan"), or one outside the range of a double (also "inf"), is an error.
double lf_number(const char* text)
{
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    // std::from_chars takes no plus sign, so it is cut off first. It stays in front of a minus:
    // "+-5" then fails instead of being read as -5.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-')
        s.remove_prefix(1);
    double v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The texts "inf" and "nan" convert without an error code, hence the separate tests on the
    // value. ptr is not looked at, so "12.5ft" gives 12.5.
    if (ec == std::errc::result_out_of_range || std::isinf(v))
        throw std::out_of_range(fmt::format("'{}' is out of range", text));
    if (ec != std::errc() || std::isnan(v))
        throw std::invalid_argument(fmt::format("'{}' is no number", text));
    return v;
}

void lf_readAirportElement(const pugi::xml_node& element, const std::string& code)
{
    const pugi::xml_attribute lat = element.attribute("lat");
    const pugi::xml_attribute lon = element.attribute("lon");
    const pugi::xml_attribute alt = element.attribute("alt");
    if (!lat || !lon || !alt) {
        gf_logLine(fmt::format("Missing lat/lon/alt for airport '{}'", code));
        return;
    }
    // The entry joins the table only after all three numbers have parsed; an attribute that is
    // present but empty ends in the catch.
    try {
        Airport a;
        a.alt = lf_number(alt.value());
        a.lat = lf_number(lat.value());
        a.lon = lf_number(lon.value());
        a.code = code;
        a.iata = element.attribute("iata").value();
        g_airports.push_back(std::move(a));
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("Error parsing coordinates for airport '{}': {}", code, e.what()));
    }
}

// The nearest parkpos of a parking file's document; 100 nm when there is none.
double lf_nearestStand(const pugi::xml_document& doc, const Lalo& position, std::string& standId)
{
    double best = 100;
    for (pugi::xml_node p : doc.child("parkpositions").children("parkpos")) {
        const Lalo at{p.attribute("latitude").as_double(0), p.attribute("longitude").as_double(0)};
        const double d = gf_distanceNm(position, at);
        if (d < best) {
            best = d;
            standId = p.attribute("id").value();
        }
    }
    return best;
}

}  // namespace

std::string Airport::airportDisplayName() const
{
    std::string text = code.empty() ? std::string("?") : code;
    if (!iata.empty())
        text += fmt::format(" ({})", iata);
    return text;
}

void gf_readAirportsText(std::string_view xmlText, const std::string& xmlPath)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result loaded = doc.load_buffer(xmlText.data(), xmlText.size());
    if (!loaded)
        throw std::runtime_error(fmt::format("{} not loaded: {}", xmlPath, loaded.description()));
    const pugi::xml_node root = doc.child("airports");
    if (!root)
        throw std::runtime_error(fmt::format("Missing <airports> root in: {}", xmlPath));
    // Elements are added to whatever the table already holds, and the sort then covers all of it.
    // std::sort is not stable, so the order among equal codes is unspecified.
    for (pugi::xml_node e : root.children("airport"))
        lf_readAirportElement(e, e.attribute("code").value());
    std::sort(g_airports.begin(), g_airports.end(),
              [](const Airport& a, const Airport& b) { return a.code < b.code; });
    gf_logLine(fmt::format("{} airports read", g_airports.size()));
}

const Airport* gf_findAirport(std::string_view code)
{
    auto it = std::lower_bound(g_airports.begin(), g_airports.end(), code,
                               [](const Airport& a, std::string_view c) { return a.code < c; });
    // lower_bound gives the first code not less than the one sought, so equality must still be
    // checked: with EDDL and EDDM in the table, "EDDLA" lands on EDDM and yields nullptr.
    return it != g_airports.end() && it->code == code ? &*it : nullptr;
}

bool gf_readAirports()
{
    if (g_airportsRead)
        return !g_airports.empty();
    std::string xml;
    // Declared after xml, so it is destroyed first and wipes the plaintext on every way out,
    // exceptions included.
    struct Wipe {
        std::string& text;
        ~Wipe() { gf_wipeText(text); }
    } wipe{xml};
    try {
        // Decrypted in memory: input/airports.xml never reaches the disk. A failed decryption
        // leaves the text empty and shows up as the load error below.
        gf_decryptDataFileToMemory(g_airportsEncPath, xml);
        if (g_airports.capacity() < 40000)
            g_airports.reserve(40000);
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{} exception : {}", "gf_readAirports", e.what()));
        throw;
    }
    try {
        if (xml.empty())
            throw std::runtime_error(fmt::format("{} not loaded: {}", g_airportsXmlPath.string(), "No document element found"));
        gf_readAirportsText(xml, g_airportsXmlPath.string());
    } catch (const std::exception& e) {
        throw UserErrorException(88, e.what());
    }
    if (g_airports.empty())
        std::vector<Airport>().swap(g_airports);
    else
        g_airports.shrink_to_fit();
    g_airportsRead = true;
    return !g_airports.empty();
}

void gf_resetAirports()
{
    std::vector<Airport>().swap(g_airports);
    g_airportsRead = false;
}

std::optional<std::reference_wrapper<const Airport>> gf_closestAirport(double lat, double lon)
{
    const Lalo position{lat, lon};
    const Airport* choice = nullptr;
    const Airport* neighbour = nullptr;
    double c = 100;
    for (const Airport& x : g_airports) {
        const double d = gf_distanceNm(position, Lalo{x.lat, x.lon});
        // A neighbour is an airport that was the choice until a nearer one came later in the
        // table. Distances of 4, 3 and 2 nm in that order leave the 3 nm airport as neighbour; in
        // the order 2, 3, 4 there is none and no parking file is read.
        if (d <= 5 && d < c) {
            if (choice)
                neighbour = choice;
            choice = &x;
            c = d;
        }
    }
    if (!choice)
        return std::nullopt;
    if (!neighbour)
        return std::cref(*choice);
    gf_logLine(fmt::format("Airport {} is closest, neighbour is {}", choice->code, neighbour->code));
    std::string s1, s2;
    const double m = gf_readDestApfForClosestStand(*choice, lat, lon, s1);
    const double o = gf_readDestApfForClosestStand(*neighbour, lat, lon, s2);
    // A missing or unreadable parking file counts as 100, so a tie, such as neither airport having
    // one, keeps the nearer airport.
    if (m <= o)
        return std::cref(*choice);
    gf_logLine(fmt::format("Airport {} is closest, but stand {} at neighbouring airport {} is closer at {:.0F} meters ...",
                           choice->code, s2, neighbour->code, o * 1852));
    return std::cref(*neighbour);
}

const Airport* gf_nearestAirport(double lat, double lon, double maxNm)
{
    const Lalo position{lat, lon};
    const double maxLatDeg = maxNm / 60.0;
    const Airport* nearest = nullptr;
    double best = maxNm;
    for (const Airport& x : g_airports) {
        // One degree of latitude is about 60 nm, so this cheap test drops far airports before the
        // distance is computed; for 5 nm the band is 0.083 degrees.
        if (std::abs(x.lat - lat) > maxLatDeg)
            continue;
        const double d = gf_distanceNm(position, Lalo{x.lat, x.lon});
        // The test for an empty nearest admits an airport at exactly maxNm, which d < best would
        // refuse as best starts there.
        if (d <= maxNm && (!nearest || d < best)) {
            best = d;
            nearest = &x;
        }
    }
    return nearest;
}

double gf_readDestApfForClosestStand(const Airport& airport, double lat, double lon, std::string& standId)
{
    try {
        const std::string path = gf_findApf(airport.code);
        if (path.empty())
            return 100;
        // Only a path beginning with "airports" is read in place; any other is fetched to the
        // fixed name airport.xml. Failures, exceptions included, return 100, so gf_closestAirport
        // can compare the results without further checks.
        const bool downloaded = !path.starts_with("airports");
        const std::string local = downloaded ? std::string("airport.xml") : path;
        if (downloaded && !lf_downloadApf(path, local).empty())
            return 100;
        pugi::xml_document doc;
        if (!doc.load_file(gf_hostPath(local).c_str()))
            return 100;  // a downloaded airport.xml stays for inspection
        double best = 100;
        if (doc.child("parkpositions"))
            best = lf_nearestStand(doc, Lalo{lat, lon}, standId);
        if (downloaded)
            gf_removeFile(local);
        return best;
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{}: {}", "gf_readDestApfForClosestStand", e.what()));
        return 100;
    }
}
