#include "common/logcapture.h"

#include "core/log.h"

#include <algorithm>

namespace qlbytest {

LogCapture::LogCapture() : m_path(m_dir / "Log.txt") { gf_openLogAt(m_path); }

LogCapture::~LogCapture() { gf_closeLog(); }

std::string LogCapture::bytes() const { return readFile(m_path); }

std::vector<std::string> LogCapture::lines() const
{
    std::vector<std::string> out;
    std::string all = bytes();
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t nl = all.find('\n', start);
        if (nl == std::string::npos)
            nl = all.size();
        std::string line = all.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(std::move(line));
        start = nl + 1;
    }
    return out;
}

std::vector<std::string> LogCapture::body() const
{
    std::vector<std::string> all = lines();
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
