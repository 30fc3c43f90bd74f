#pragma once
// Shared fixture of the add-on airport scan tests: a working folder with the program's folders, a
// Windows root of its own with a Prepar3D v5 installation path, empty publisher and archive
// tables, an empty scan log and free task slots; and readers of what a scan leaves behind.
#include "common/testsupport.h"
#include "common/workfolder.h"
#include "tools/lib/bgl/bglwriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qlbytest {

// A parking file read back: its parameters by name and its parkpos elements' attributes in file
// order.
struct ApfContent {
    bool loaded = false;
    std::map<std::string, std::string> parameters;
    std::vector<std::map<std::string, std::string>> stands;
    std::vector<std::string> standIds() const;
};
ApfContent readApfContent(const std::filesystem::path& file);

// One airport with a name and the given parking items and helipads (list after the helipads).
BglFile bglAirport(const std::string& ident, const std::string& name, const std::vector<BglParking>& parkings,
                   const std::vector<BglHelipad>& helipads = {}, BglForm form = BglForm::current);
// A gate "g<number>" of type GATE_SMALL at a position near 47 N 8 E (metres north of it).
BglParking bglGate(uint32_t number, double northM = 0, float radiusM = 20, float headingDeg = 90);

class ScanTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The Windows path text of a file or folder below the test's drive E:.
    static std::string winPath(const std::string& rel);
    // Writes a BGL file at a Windows path; returns the path.
    static std::string writeBgl(const std::string& windowsPath, const BglFile& file);
    // Runs the decoder's task body as the walk would (the slot taken first) and expects the slot
    // back; answers the exception's text, empty when none escaped.
    static std::string decode(const std::string& windowsPath);
    std::vector<std::string> scanLog() const;
    std::string log() const { return work->log(); }
    std::vector<std::string> logLines() const;
    std::filesystem::path root() const { return work->path(); }

    std::unique_ptr<WorkFolder> work;
};

}  // namespace qlbytest
