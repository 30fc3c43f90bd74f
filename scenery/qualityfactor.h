#pragma once
// How well the stand schedules of an airport are filled (the quality factor), and the fake
// traffic that fills every stand with one made-up soft entry of now. Controller thread.
#include <cstdint>
#include <string_view>
#include <vector>

#include "records/stand.h"

// The packed quality factor of the table (gf_packQualityFactor): Qf_real and Qf_soft 0..100; -1
// (both halves -1) when no stand has a schedule entry. Fake entries count for nothing.
int64_t gf_qualityFactor(const std::vector<Stand>& stands);
// Appends at most one fake entry ("FAKE{n}", "REGFAKE{n}", soft, source 1, the current weekday
// and half-hour) to every stand: a pair of the candidate list of the stand's kind or of the
// ICAO code's first letter whose type fits the stand, drawn with g_rng.
void lf_addFakeTraffic(std::string_view icao, std::vector<Stand>& stands);
