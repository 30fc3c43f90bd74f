#pragma once
// A run's surroundings for the controller tests: a working folder with its log and settings, a
// Windows root of its own, and the run's shared state back to its state at program start.
#include "common/testsupport.h"
#include "common/workfolder.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace qlbytest {

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The log so far, with the line ends of the Windows text mode made plain.
    std::string log() const;
    // How often a whole line equals text.
    int logLineCount(const std::string& text) const;
    // The message line's texts.
    static std::string messageText();
    static std::string errorText();
    // The traffic manager takes handed-over traffic (the main loop runs); read under its mutex.
    static bool managerReady();
    // Waits (real time) until the condition holds; false on timeout.
    static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The shipped data files of the build, a key file and a RealTraffic key in the working folder.
    void installDataFiles() const;
    void writeRtLicense(const std::string& key = "test-key") const;
    void writeRegistry(const std::string& text) const;
    // A Prepar3D installation C:\P3D under the Windows root with one livery of an A320 (Lufthansa,
    // D-AIZA), named in SIM_INSTALL_PATH and lfolder0 (manual livery scan).
    void installSimulator() const;
    // Everything a run's start-up needs: data files, key, simulator installation, docs folder.
    void prepareRun() const;

    const std::filesystem::path& windowsRoot() const { return m_root.path(); }
    const std::filesystem::path& workFolder() const { return m_work->path(); }

private:
    TempDir m_root;
    std::optional<WorkFolder> m_work;
};

}  // namespace qlbytest
