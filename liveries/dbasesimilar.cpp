// The similar types of the aircraft database that the installed liveries can stand in with.
#include "liveries/dbase.h"

#include "core/helpers.h"
#include "core/log.h"
#include "liveries/liveryindex.h"

#include <fmt/format.h>

#include <set>

// Works in two passes: first the installed members of each type's group, then, for each airline,
// the alternatives that airline has itself for types it lacks. A type need not be installed to get
// an entry, but its alternatives must be.
void gf_buildSimilarTypes()
{
    const auto lt_installed = [](const std::string& type) {
        return g_typeMaps[0].contains(type) || g_typeMaps[1].contains(type);
    };
    std::set<std::string> lines;
    for (const auto& group : g_similarTypeGroups) {
        if (group.size() < 2)
            continue;
        for (const auto& t : group) {
            std::string line = t;
            bool any = false;
            for (const auto& other : group)
                if (&other != &t && lt_installed(other)) {
                    line += ',';
                    line += other;
                    any = true;
                }
            if (any)
                lines.insert(std::move(line));
        }
    }
    // The set is sorted and try_emplace keeps the first entry of a key, so a type in several
    // groups gets its bytewise smallest line: of "A320,A319" and "A320,A321" the first wins.
    for (const auto& line : lines) {
        auto pieces = gf_splitTrim(line, ',');
        std::string key = std::move(pieces.front());
        pieces.erase(pieces.begin());
        g_installedSimilarTypes.try_emplace(std::move(key), std::move(pieces));
    }
    for (const auto& airline : gf_indexedAirlinePrefixes()) {
        std::unordered_map<std::string, std::vector<std::string>> table;
        for (const auto& [type, alternatives] : g_installedSimilarTypes) {
            // A type the airline has needs no substitute. If it lacks B738, whose alternatives are
            // B737 and B739, and has only B739, its table maps B738 to B739.
            if (gf_airlineTypeInstalled(airline, type))
                continue;
            std::vector<std::string> kept;
            for (const auto& alt : alternatives)
                if (gf_airlineTypeInstalled(airline, alt))
                    kept.push_back(alt);
            if (!kept.empty())
                table.emplace(type, std::move(kept));
        }
        if (!table.empty())
            g_airlineSimilarTypes.try_emplace(airline, std::move(table));
    }
    gf_logLine(fmt::format("{} similar model definitions", g_installedSimilarTypes.size()));
}
