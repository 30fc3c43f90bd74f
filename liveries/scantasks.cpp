#include "liveries/cfgreader.h"
#include "liveries/liveryscan.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/textfiles.h"
#include "platform/win/asciicase.h"
#include "platform/win/paths.h"

#include <chrono>
#include <fmt/format.h>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The Windows path text of a file: up to its last backslash.
std::string lf_folderOf(const std::string& filePath)
{
    size_t slash = filePath.rfind('\\');
    return slash == std::string::npos ? std::string() : filePath.substr(0, slash);
}

// Waits for the oldest future and moves its liveries to the folder's list; the future is removed
// whatever happens.
void lf_collectOldest(std::list<std::future<LiveryList>>& futures, LiveryList& folderLiveries)
{
    std::future<LiveryList> future = std::move(futures.front());
    futures.pop_front();
    LiveryList found = future.get();
    folderLiveries.splice(folderLiveries.end(), found);
}

void lf_collectAll(std::list<std::future<LiveryList>>& futures, LiveryList& folderLiveries)
{
    while (!futures.empty()) {
        try {
            lf_collectOldest(futures, folderLiveries);
        } catch (const std::exception& e) {
            gf_logAlert(fmt::format("liveries search aborted, futs outer, {}", e.what()));
        }
    }
}

// The relative part of an entry's host path below the walk's root, with Windows separators.
std::string lf_windowsRelative(const fs::path& entry, const fs::path& root)
{
    const std::string& full = entry.native();
    const std::string& base = root.native();
    std::string rel;
    if (full.compare(0, base.size(), base) == 0) {
        size_t start = base.size();
        while (start < full.size() && full[start] == '/')
            ++start;
        rel = full.substr(start);
    } else {
        rel = entry.lexically_relative(root).string();
    }
    for (char& c : rel)
        if (c == '/')
            c = '\\';
    return rel;
}

}  // namespace

LiveryList lf_searchLiveriesinFile(int32_t priority, const std::string& filePath)
{
    TaskSlotRelease release;
    try {
        const fs::path host = gf_hostPath(filePath);
        std::error_code ec;
        if (!fs::exists(host, ec))
            return {};
        const std::string folder = lf_folderOf(filePath);
        Charset charset = gf_detectCharset(host);
        if (charset == Charset::none_found)
            return {};
        std::vector<std::string> lines;
        lines.reserve(4048);
        if (!gf_readTextFileAs(charset, host, lines))
            return {};
        if (!lf_checkFltSimNumbers(lines, filePath))
            return {};
        std::string type = lf_readAtcModel(filePath, lines);
        if (type.empty())
            return {};
        return lf_splitFltSimSections(priority, lines, type, filePath, folder);
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("Exception in lf_searchLiveriesinFile {}: {}", filePath, e.what()));
        throw;
    }
}

LiveryList lf_searchIvaoLiveriesinFile(int32_t priority, const std::string& filePath)
{
    TaskSlotRelease release;
    std::string type = lf_ivaoModelFromPath(filePath);
    if (type.empty())
        return {};
    const fs::path host = gf_hostPath(filePath);
    const std::string folder = lf_folderOf(filePath);
    Charset charset = gf_detectCharset(host);
    if (charset == Charset::none_found) {
        gf_logAlert(fmt::format("No character set found for {}", filePath));
        return {};
    }
    std::vector<std::string> lines;
    lines.reserve(4048);
    if (!gf_readTextFileAs(charset, host, lines))
        return {};
    if (!lf_checkFltSimNumbers(lines, filePath))
        return {};
    return lf_splitIvaoFltSimSections(priority, lines, type, filePath, folder);
}

void lf_scanFolder(int32_t priority, const std::string& folder)
{
    std::list<std::future<LiveryList>> futures;
    // The tasks' lists are spliced here and merged into g_scannedLiveries once, in the livery
    // order: one sort of the folder instead of one merge over the whole list per file.
    LiveryList folderLiveries;
    const fs::path root = gf_hostPath(folder);
    try {
        fs::recursive_directory_iterator it(root);
        for (const fs::recursive_directory_iterator end; it != end; ++it) {
            const fs::directory_entry& entry = *it;
            std::string p;
            try {
                p = folder + '\\' + lf_windowsRelative(entry.path(), root);
                if (p.find("airport") != std::string::npos || p.size() > 249)
                    it.disable_recursion_pending();
                // The name first: the texture folders' many files need no status of their own.
                if (gf_asciiUppered(entry.path().extension().string()) != ".CFG")
                    continue;
                std::string stem = gf_asciiUppered(entry.path().stem().string());
                if (stem != "AIRCRAFT" && stem != "SIM")
                    continue;
                std::error_code ec;
                fs::file_status status = entry.status(ec);
                if (ec && status.type() != fs::file_type::not_found)
                    throw fs::filesystem_error("cannot read the state of", entry.path(), ec);
                if (status.type() != fs::file_type::regular)
                    continue;
                gf_waitForTaskSlot();
                const bool ivao = p.find("ivao_x-csl") != std::string::npos || p.find("IVAO_MTL") != std::string::npos;
                std::packaged_task<LiveryList(int32_t, std::string)> task(
                    [ivao](int32_t taskPriority, std::string filePath) {
                        return ivao ? lf_searchIvaoLiveriesinFile(taskPriority, filePath)
                                    : lf_searchLiveriesinFile(taskPriority, filePath);
                    });
                futures.push_back(task.get_future());
                // Counted before it starts, so that its own release can never come first.
                g_runningTasks.fetch_add(1);
                try {
                    std::thread(std::move(task), priority, p).detach();
                } catch (...) {
                    gf_taskFinished();
                    throw;
                }
            } catch (const std::exception& e) {
                gf_logAlert(fmt::format("liveries search in {} aborted, cause: {}", p, e.what()));
            }
            if (futures.size() > static_cast<size_t>(std::max<int32_t>(g_maxRunningTasks.load(), 1))) {
                try {
                    lf_collectOldest(futures, folderLiveries);
                } catch (const std::exception& e) {
                    gf_logAlert(fmt::format("liveries search aborted, futs inner, {}", e.what()));
                }
            }
        }
    } catch (const std::exception& e) {
        gf_logAlert(
            fmt::format("liveries search in folder {} aborted because of iterator problem: {}", folder, e.what()));
    }
    // Also after a failed walk: the tasks already started are collected, so none of their
    // liveries is lost and none is still running when the scan goes on.
    lf_collectAll(futures, folderLiveries);
    folderLiveries.sort();
    g_scannedLiveries.merge(folderLiveries);
}

bool gf_writeListToFile(const fs::path& path, const std::list<std::string>& lines)
{
    return gf_writeLinesToFile(std::vector<std::string>(lines.begin(), lines.end()), path);
}
