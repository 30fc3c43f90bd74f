// The walk of one scan folder: one decoding task per airport BGL file, within the task slots, and
// the scan log that the walk, the tasks and the publisher detection fill.
#include "scenery/addonscan.h"
#include "scenery/bgldecoder.h"

#include "core/helpers.h"
#include "core/stopstate.h"
#include "platform/win/paths.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <list>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

std::vector<std::string> g_scanLog;
std::mutex g_scanLogMutex;

namespace {

const std::string ALERT = "===> ";

// What a task let escape, as the text of its failure. The future carries a copy of the text and
// no exception object, whose last owner could otherwise be the task's thread, releasing it after
// the walk has read it.
using TaskOutcome = std::optional<std::string>;
using Pending = std::list<std::future<TaskOutcome>>;

TaskOutcome lf_runTask(const std::string& path)
{
    try {
        lf_processBGLfile(path);
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("unknown exception");
    }
}

// The Windows path text of an entry below the walk's root.
std::string lf_windowsPathOf(const std::string& folder, const fs::path& entry, const fs::path& root)
{
    std::string rel = entry.lexically_relative(root).generic_string();
    for (char& c : rel)
        if (c == '/')
            c = '\\';
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder + rel;
    return folder + '\\' + rel;
}

// Waits for the oldest task and raises its failure; the future leaves the list whatever its
// outcome.
void lf_collectOldest(Pending& pending)
{
    std::future<TaskOutcome> future = std::move(pending.front());
    pending.pop_front();
    const TaskOutcome failure = future.get();
    if (failure)
        throw std::runtime_error(*failure);
}

void lf_collectAll(Pending& pending, const std::string& folder)
{
    while (!pending.empty()) {
        try {
            lf_collectOldest(pending);
        } catch (const std::exception& e) {
            lf_addScanLogLine(fmt::format("{} airports search in {} aborted, futs outer error: {}", ALERT, folder, e.what()));
        }
    }
}

std::size_t lf_taskLimit() { return static_cast<std::size_t>(std::max<int32_t>(g_maxRunningTasks.load(), 1)); }

// Starts the task of one file; it is counted before its thread runs, so that its own release can
// never come first.
void lf_startTask(Pending& pending, const std::string& path)
{
    std::packaged_task<TaskOutcome(std::string)> task(lf_runTask);
    pending.push_back(task.get_future());
    g_runningTasks.fetch_add(1);
    try {
        std::thread(std::move(task), path).detach();
    } catch (...) {
        gf_taskFinished();
        pending.pop_back();
        throw;
    }
}

}  // namespace

void lf_addScanLogLine(std::string_view text)
{
    std::lock_guard lock(g_scanLogMutex);
    g_scanLog.emplace_back(text);
}

bool lf_isBglFile(std::string_view extension) { return extension == ".BGL" || extension == ".bgl"; }

bool lf_inStockAirportsPath(std::string_view text) { return text.find(g_stockAirportsPath) != std::string_view::npos; }

void lf_scanFolderForAirports(const std::string& folder)
{
    lf_addScanLogLine("Scanning for " + std::string("addon airports in ") + folder);
    Pending pending;
    try {
        const fs::path root = gf_hostPath(folder);
        // Directory links are followed; a folder reached a second time (a link to a parent or a
        // sibling) is not entered again.
        std::set<fs::path> visited;
        std::error_code ec;
        const fs::path canonicalRoot = fs::canonical(root, ec);
        if (!ec)
            visited.insert(canonicalRoot);
        fs::recursive_directory_iterator it(
            root, fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied);
        for (const fs::recursive_directory_iterator end; it != end; ++it) {
            const fs::directory_entry& entry = *it;
            const std::string path = lf_windowsPathOf(folder, entry.path(), root);
            try {
                std::error_code statusError;
                const fs::file_status status = entry.status(statusError);
                if (lf_inStockAirportsPath(path)) {
                    if (fs::is_directory(status))
                        it.disable_recursion_pending();
                    continue;
                }
                if (statusError && status.type() != fs::file_type::not_found)
                    throw fs::filesystem_error("status", entry.path(), statusError);
                if (fs::is_directory(status)) {
                    std::error_code canonicalError;
                    const fs::path canonical = fs::canonical(entry.path(), canonicalError);
                    if (canonicalError || !visited.insert(canonical).second)
                        it.disable_recursion_pending();
                    continue;
                }
                if (status.type() != fs::file_type::regular)
                    continue;
                if (!lf_isBglFile(entry.path().extension().string()))
                    continue;
                if (path.find("statics") != std::string::npos || path.find("_heliports") != std::string::npos)
                    continue;
                if (!lf_hasAirportSection(path))
                    continue;
                if (g_stopRequested.load() || g_closeRequested.load())
                    break;
                gf_waitForTaskSlot();
                lf_startTask(pending, path);
                if (pending.size() > lf_taskLimit()) {
                    const std::size_t count = pending.size();
                    try {
                        lf_collectOldest(pending);
                    } catch (const std::exception& e) {
                        lf_addScanLogLine(
                            fmt::format("{} airports search aborted, futs inner, \n{}\n{}\n{}", ALERT, e.what(), count, path));
                    }
                }
            } catch (const std::exception& e) {
                lf_addScanLogLine(fmt::format("{} airports search in folder {} aborted, cause: {}", ALERT, folder, e.what()));
            }
        }
    } catch (const std::exception& e) {
        lf_addScanLogLine(
            fmt::format("{} airports search in folder {} aborted because of iterator problem: {}", ALERT, folder, e.what()));
    }
    // Also after a failed walk: every task started is collected, so that none of them still runs
    // when the driver writes the scan log and touches the generated files.
    lf_collectAll(pending, folder);
}
