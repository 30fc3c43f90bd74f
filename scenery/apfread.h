#pragma once
// Reading the park airport's parking file into the stand table: the file itself (local, or
// downloaded to airports/park_airport.xml), its learned file, fake traffic, the numbering of the
// stands and their neighbours, and what the log and the window show of it. Controller thread.
#include <cstdint>
#include <string>
#include <vector>

#include "records/stand.h"
#include "scenery/apffile.h"

// What a read leaves for the traffic manager, which owns the state named here.
struct ApfReadFollowUp {
    // The read got to its end (also with "no stands found"): the file counts as loaded
    // (g_parkFileLoaded) and the Traffic Reader's park elevation becomes ApfInfo::altitude.
    bool completed = false;
    // A learned file switched AUTO_RANGE on: the automatic range is to be applied.
    bool autoRangeDue = false;
};

// Reads the file at path (gf_findApf's answer) for the park airport g_parkAirportIcao into the
// cleared table, info and packed quality factor; g_parkAirport's elevation becomes the file's
// altitude. Empty on success, else the error text: "gf_readApf: xml is empty", "gf_readApf: no
// park airport set", a refused path, a failed download, "{path}: could not load file: {local}",
// "{path}: refused to load (...)" for a meta block without author, date or version, "gf_readApf:
// {exception}" (among them 65 for a missing altitude and 94 for a repeated stand id; the stands
// read until then stay), or "no stands found". At most MAX_APF_STANDS stands are read.
std::string gf_readApf(const std::string& path, ApfInfo& info, int64_t& qualityFactor, std::vector<Stand>& stands,
                       ApfReadFollowUp& followUp);

// Numbers the stands 1..n in table order and fills every stand's neighbours (ascending numbers):
// the stands B with radius(A) + radius(B) > 1.1 x the distance between them. The pairs are found
// through a sweep over the latitudes, so spread stands cost n log n, not n squared.
void gf_numberAndLinkStands(std::vector<Stand>& stands);
