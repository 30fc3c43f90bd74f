#pragma once
// The decoder of scenery BGL files: the airports of a file's airport sections with their name,
// altitude, parking positions and helipads, linked to an archived parking file of the scenery's
// publisher (a redirect ICAO.txt) and/or written as a generated parking file ICAO.xml into
// airports/my_ORBX ("simaddon") or airports/my_thirdparty. One task per file, on its own thread.
#include <atomic>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/apffile.h"

// Set whenever a parking file is generated or a redirect written; never cleared.
extern std::atomic<bool> g_scanFoundAirports;

// The scan's pre-test: the file opens, has at least 57 bytes, names 1 or more section headers that
// lie inside it, and one of them is an airport section (type 3).
bool lf_hasAirportSection(const std::string& path);

// The body of one scan task: decodes every airport of the file (a Windows path text). Gives the
// task slot back on every way out; a failure of the file is logged as the alert
// "Exception in lf_processBGLfile: {}" and passed on.
void lf_processBGLfile(const std::string& path);

// The whole stream as little-endian 32-bit words, a last partial word filled with zero bytes.
std::vector<uint32_t> lf_readFileAsWords(std::istream& in);

// The ident of an encoded ICAO or region code; valid only for 4 characters without a blank.
std::string lf_decodeIdentifierOrRegionCode(uint32_t value, bool& valid);
// The stand name prefix of a parking item's 6-bit name index.
std::string lf_parkingNamePrefix(uint32_t index);
// A name of the simulator's single-byte code page (Windows-1252) as UTF-8, control bytes and the
// code page's unassigned bytes dropped.
std::string lf_ansiNameToUtf8(std::string_view ansi);

// The archive lookups of the linking, relative to the download server's base: archive/simaddon/
// ICAO.xml when the airport is in the database's simaddon list; archive/thirdparty/<publisher>/
// ICAO.xml when the publisher's archive list has the airport (archivedCount: its stand count).
// Otherwise none, with a scan-log line.
std::optional<std::string> lf_archivedSimaddonPath(const std::string& icao);
std::optional<std::string> lf_archivedThirdpartyPath(const std::string& publisher, const std::string& icao,
                                                     int& archivedCount);
// The publisher as one URL path segment: every byte but letters, digits, "-._~" percent-encoded,
// and the dots too when the segment would be "." or "..".
std::string lf_urlSegment(std::string_view text);
// Links the airport (its BGLpath and publisher set from the path) to its archived file under the
// archive mutex; true when the redirect was written.
bool lf_linkArchivedAirport(AirportFile& airport, int& archivedCount, const std::string& path);
