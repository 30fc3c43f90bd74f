/*
 * Runs Xvfb as a child process and learns its display from the output file. The constructor polls
 * that file until a number appears, the process ends or time runs out; the destructor ends the
 * child.
 */
#include "common/xvfb.h"

#include "common/testsupport.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <map>
#include <sstream>
#include <vector>

namespace qlbytest {

namespace {
const char* const XVFB = "/usr/bin/Xvfb";

// The line of digits Xvfb writes once it listens (-displayfd); empty until then.
std::string lf_displayNumber(const std::filesystem::path& output)
{
    std::istringstream in(readFile(output));
    std::string line;
    while (std::getline(in, line)) {
        // The length and digit tests skip other output in the same file, such as warnings.
        if (!line.empty() && line.size() < 6 &&
            std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); }))
            return line;
    }
    return {};
}
}  // namespace

bool XvfbServer::available()
{
    return std::filesystem::exists(XVFB);
}

XvfbServer::XvfbServer(const std::filesystem::path& folder)
{
    using namespace std::chrono_literals;
    // Xvfb picks a free display itself and writes its number to stdout.
    std::filesystem::path output = folder / "xvfb.out";
    m_process = std::make_unique<ChildProcess>(
        XVFB, std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1400x700x24", "-nolisten", "tcp"}, folder,
        std::map<std::string, std::string>{}, output);
    std::string number;
    waitFor([&] {
        number = lf_displayNumber(output);
        // A process that has already ended stops the wait early instead of using up the 20
        // seconds.
        return !number.empty() || !m_process->running();
    },
            20s);
    // The process is checked again, since it may have written its number and then ended; m_display
    // stays empty in that case.
    if (!number.empty() && m_process->running())
        m_display = ":" + number;
}

XvfbServer::~XvfbServer()
{
    if (m_process) {
        m_process->signal(SIGTERM);
        m_process->wait(std::chrono::milliseconds(5000));
    }
}

}  // namespace qlbytest
