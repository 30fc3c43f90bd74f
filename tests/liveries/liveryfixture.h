#pragma once
// Shared fixture of the livery tests: a working folder of its own, a small aircraft database,
// empty scan lists and indexes, and a builder for aircraft folders with their model, texture and
// flight-model entries.
#include "common/testsupport.h"
#include "common/workfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qlbytest {

// Resets every table of the livery subsystem and of the aircraft database.
void resetLiveryState();
// Known types A320 A20N B738 (Large), B744 B77W (Heavy), C172 PA28 (Light), C25A (Buzjets),
// R44 EC35 (Rotorcraft), F16 (HighPerf); airlines DLH EWG BAW RYR KLM ZZZ; the fix B737F -> B738.
void loadSmallDbase();
// The aircraft database the program ships: data/dbase.xml.
void loadShippedDbase();

class LiveryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The log so far, and whether it holds the line exactly (without its line end).
    std::string log() const { return work->log(); }
    bool logHas(std::string_view line) const;
    std::vector<std::string> logLines() const;
    std::filesystem::path root() const { return work->path(); }

    std::unique_ptr<WorkFolder> work;
};

// Writes an aircraft folder: the cfg text as <folder>/<cfgName>, and for every name "model.X" or
// "texture.X" a folder, for every "X.air" a file.
void writeAircraft(const std::filesystem::path& folder, std::string_view cfgText,
                   std::initializer_list<std::string_view> entries, std::string_view cfgName = "aircraft.cfg");
// One [fltsim.N] section with the usual keys; empty values leave the key out.
std::string fltsim(int number, std::string_view title, std::string_view parkingCodes, std::string_view atcId = {},
                   std::string_view parkingTypes = {}, std::string_view model = "m", std::string_view texture = "t",
                   std::string_view sim = "plane");

}  // namespace qlbytest
