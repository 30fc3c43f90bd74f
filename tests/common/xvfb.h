#pragma once
// An X server of its own (Xvfb) on a free display number, for tests of the real window.
#include "common/childprocess.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qlbytest {

class XvfbServer {
public:
    // Starts Xvfb with one 1400 x 700 x 24 screen; display() is empty when that failed.
    explicit XvfbServer(const std::filesystem::path& folder);
    ~XvfbServer();
    const std::string& display() const { return m_display; }
    static bool available();

private:
    std::unique_ptr<ChildProcess> m_process;
    std::string m_display;
};

}  // namespace qlbytest
