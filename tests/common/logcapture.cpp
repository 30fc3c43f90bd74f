/*
 * Directs the program's log into a temporary folder while the object lives; each query reads the
 * file anew, so nothing is cached between calls.
 */
#include "common/logcapture.h"

#include "core/log.h"

#include <algorithm>

namespace qlbytest {

LogCapture::LogCapture() : m_path(m_dir / "Log.txt") { gf_openLogAt(m_path); }

LogCapture::~LogCapture() { gf_closeLog(); }

std::string LogCapture::bytes() const { return readFile(m_path); }

std::vector<std::string> LogCapture::lines() const
{
    return splitLines(bytes());
}

std::vector<std::string> LogCapture::body() const
{
    std::vector<std::string> all = lines();
    // Erasing from an empty vector is undefined, hence the check.
    if (!all.empty())
        all.erase(all.begin());
    return all;
}

bool LogCapture::contains(const std::string& line) const
{
    auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
}

}  // namespace qlbytest
