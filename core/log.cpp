#include "core/log.h"

#include "core/folders.h"
#include "core/stopstate.h"
#include "core/timetexts.h"
#include "core/clock.h"
#include "core/version.h"
#include "platform/win/paths.h"
#include "platform/win/textmode.h"

#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

// Function-local so that lines written during static initialisation find a closed log.
struct LogState {
    std::mutex mutex;
    WinTextOfstream stream;
};

LogState& lf_log()
{
    static LogState* state = new LogState;  // never destroyed: threads may log during exit
    return *state;
}

void lf_write(std::string_view prefix, std::string_view text)
{
    LogState& log = lf_log();
    std::lock_guard lock(log.mutex);
    if (!log.stream.is_open())
        return;
    log.stream << prefix << text << '\n';
    log.stream.flush();
}

// Log0.txt and Log00.txt beside the log: "0" inserted before the last '.' of the name.
void lf_rotateLog(const fs::path& logPath)
{
    std::string name = logPath.filename().string();
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return;
    fs::path older = logPath.parent_path() / (name.substr(0, dot) + "0" + name.substr(dot));
    fs::path oldest = logPath.parent_path() / (name.substr(0, dot) + "00" + name.substr(dot));
    fs::path hostLog = gf_hostPath(logPath), hostOlder = gf_hostPath(older), hostOldest = gf_hostPath(oldest);
    if (fs::exists(hostOlder))
        fs::copy_file(hostOlder, hostOldest, fs::copy_options::overwrite_existing);
    if (fs::exists(hostLog))
        fs::copy_file(hostLog, hostOlder, fs::copy_options::overwrite_existing);
}

}  // namespace

void gf_openLogAt(const fs::path& logPath)
{
    gf_closeLog();
    lf_rotateLog(logPath);
    LogState& log = lf_log();
    {
        std::lock_guard lock(log.mutex);
        log.stream.open(logPath);
        if (!log.stream.is_open())
            throw std::runtime_error("Failed to write file " + logPath.string());
    }
    gf_logLine(fmt::format("{} (utc) {} version {} for {}", gf_utcTimeText(gf_systemSeconds()), "QLBY_P3D",
                           g_programVersion.toString(), "Prepar3D v5/v6"));
}

void gf_openLog() { gf_openLogAt(g_logFileName); }

void gf_closeLog()
{
    LogState& log = lf_log();
    std::lock_guard lock(log.mutex);
    if (log.stream.is_open())
        log.stream.close();
    log.stream.clear();
}

bool gf_logIsOpen()
{
    LogState& log = lf_log();
    std::lock_guard lock(log.mutex);
    return log.stream.is_open();
}

void gf_logLine(std::string_view text) { lf_write({}, text); }
void gf_logAlert(std::string_view text) { lf_write("===> ", text); }
void gf_logIndented(std::string_view text) { lf_write("          ", text); }

void gf_logUnlessStopping(std::string_view text)
{
    if (g_stopRequested.load() || g_closeRequested.load())
        return;
    lf_write({}, text);
}
