#pragma once
// Aircraft category of a type: decides performance values and whether aircraft are shown.
#include <cstdint>
#include <string_view>

enum class AcCategory : int32_t { Light = 0, Buzjets = 1, Large = 2, Heavy = 3, HighPerf = 4, Rotorcraft = 5 };

// "Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"; std::out_of_range for any other value.
std::string_view gf_categoryName(AcCategory category);
// Light by LIGHT_AIRCRAFT, HighPerf by HIGH_PERF_AIRCRAFT, Rotorcraft by HELICOPTERS, Buzjets, Large
// and Heavy always; any other value never.
bool gf_categoryEnabled(AcCategory category);
