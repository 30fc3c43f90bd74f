#pragma once
// Opens the program's log on a file of its own for one test and reads it back.
#include "common/testsupport.h"

#include <string>
#include <vector>

namespace qlbytest {

class LogCapture {
public:
    LogCapture();   // rotates nothing: a fresh folder; the header is the first line
    ~LogCapture();  // closes the log
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // The log's lines without their CR LF (the header included).
    std::vector<std::string> lines() const;
    // The lines after the header.
    std::vector<std::string> body() const;
    // The raw bytes of the file.
    std::string bytes() const;
    bool contains(const std::string& line) const;
    const std::filesystem::path& path() const { return m_path; }

private:
    TempDir m_dir;
    std::filesystem::path m_path;
};

}  // namespace qlbytest
