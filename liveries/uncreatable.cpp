/*
 * Remembers which liveries the simulator failed to create and reports failures, unmatched aircraft
 * and match counts. A recorded failure makes gf_isFailedLivery true for its title, and
 * gf_keptLiveryOf then drops that title the next time an aircraft asks for it. The summary
 * combines the matcher's step counters with the failed type and airline pairs.
 */
#include "liveries/uncreatable.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/messageline.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/usererror.h"
#include "liveries/matcher.h"

#include <algorithm>
#include <fmt/format.h>

std::vector<std::string> g_failedLiveries;
std::set<std::string> g_failedAcTexts;
std::unordered_map<std::uint32_t, std::string_view> g_keptLiveries;
std::set<std::string> g_unmatchedAcTexts;

namespace {

constexpr int g_failedLiveryLimit = 20;
constexpr std::string_view g_simShortName = "P3D";

}  // namespace

bool gf_isFailedLivery(std::string_view title)
{
    // A linear search is enough, because recording throws once the list reaches the limit of 20.
    return std::find(g_failedLiveries.begin(), g_failedLiveries.end(), title) != g_failedLiveries.end();
}

std::string_view gf_keptLiveryOf(std::uint32_t hexid)
{
    auto kept = g_keptLiveries.find(hexid);
    if (kept == g_keptLiveries.end())
        return {};
    // The failure may have been recorded for another aircraft with the same title, so the kept
    // entry is checked again on every lookup.
    if (gf_isFailedLivery(kept->second)) {
        g_keptLiveries.erase(kept);
        return {};
    }
    return kept->second;
}

void gf_recordUncreatableLivery(std::string_view callsign, std::string_view title, std::string_view type,
                                std::string_view airline)
{
    // While stopping, neither the message nor the count changes, so the limit cannot raise an
    // error then.
    if (g_stopRequested || g_closeRequested)
        return;
    gf_showMessage(fmt::format("{} '{}' could not be created by your Sim!", callsign, title), true);
    g_failedLiveries.emplace_back(title);
    g_failedAcTexts.insert(fmt::format("{} {}", type, airline));
    // Failures are counted, not distinct titles, as the vector also takes repeats. The entry is
    // added first, so the twentieth is already recorded when the exception leaves.
    if (g_failedLiveries.size() >= static_cast<size_t>(g_failedLiveryLimit)) {
        std::string message =
            fmt::format("There are too many liveries that could not be created by {}!", g_simShortName);
        gf_logLine(fmt::format("\n{}Error 81, {}\n", "===> ", message));
        throw UserErrorException(81, fmt::format("{}, see Log.txt", message));
    }
}

std::list<std::string> gf_uncreatableList()
{
    std::list<std::string> lines;
    for (const std::string& text : g_failedAcTexts)
        lines.push_back("  " + text);
    return lines;
}

void gf_logUnmatched()
{
    if (g_unmatchedAcTexts.empty() || !LOG.value)
        return;
    gf_logLine("\nNo match found for:");
    for (const std::string& text : g_unmatchedAcTexts)
        gf_logLine(text);
    gf_logLine("");
}

void gf_clearUnmatched()
{
    g_unmatchedAcTexts.clear();
}

void gf_logMatchSummary()
{
    // Without a single match nothing is logged, not even the failed creations.
    if (std::none_of(g_matchStepCounts.begin(), g_matchStepCounts.end(), [](std::int32_t n) { return n >= 1; }))
        return;
    gf_logLine(gf_bannerLine(64, 0, true, false, "live traffic livery matching summary"));
    gf_logLine("Matches at step: ");
    // Steps are stored from 0 and shown from 1, so index 0 appears as "1:".
    for (size_t step = 0; step < g_matchStepCounts.size(); ++step)
        gf_logLine(fmt::format("  {}: {}", step + 1, g_matchStepCounts[step]));
    std::list<std::string> uncreatable = gf_uncreatableList();
    if (!uncreatable.empty()) {
        gf_logLine(fmt::format("\nCould not be created by {}:", g_simShortName));
        for (const std::string& line : uncreatable)
            gf_logLine(line);
    }
    gf_logLine(gf_bannerLine(100, 0, false, true, ""));
}
