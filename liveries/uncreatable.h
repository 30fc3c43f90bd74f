#pragma once
// What the matcher learns while traffic runs: liveries the simulator could not create, the livery
// kept per live aircraft, the aircraft without a match, and the match summary. Controller thread.
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Titles the simulator failed to create, in failure order (own copies; never cleared).
extern std::vector<std::string> g_failedLiveries;
// "<type> <airline>" of every failed creation.
extern std::set<std::string> g_failedAcTexts;
// hexid -> the title a live aircraft was given in this run (a view into the livery index).
extern std::unordered_map<std::uint32_t, std::string_view> g_keptLiveries;
// "<aimoText> <registration>" of live aircraft without a match.
extern std::set<std::string> g_unmatchedAcTexts;

bool gf_isFailedLivery(std::string_view title);
// The kept title of the hexid; empty when none, or when it failed meanwhile (the entry is erased).
std::string_view gf_keptLiveryOf(std::uint32_t hexid);
// The simulator could not create the aircraft: shows it, remembers the title; the twentieth and
// every later failure throws UserErrorException 81. Nothing happens while the run is stopping.
void gf_recordUncreatableLivery(std::string_view callsign, std::string_view title, std::string_view type,
                                std::string_view airline);
// "  " + each entry of g_failedAcTexts.
std::list<std::string> gf_uncreatableList();
void gf_logUnmatched();
void gf_clearUnmatched();
void gf_logMatchSummary();
