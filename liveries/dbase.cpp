/*
 * Fills global lookup tables for aircraft types, airlines, wingspans and registrations from one
 * encrypted XML text and answers queries on them. gf_readDbase decrypts the text into memory and
 * hands it to gf_readDbaseText, which parses it and runs the section readers in a fixed order. A
 * parse error or an empty required set ends the load with an exception. The queries read the same
 * globals without a lock, so a load or a clear must not run beside them.
 */
#include "liveries/dbase.h"

#include "core/datafiles.h"
#include "core/usererror.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "platform/win/paths.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <stdexcept>

CodeSet g_knownTypes;
CodeSet g_largeTypes;
CodeSet g_heavyTypes;
CodeSet g_buzjetTypes;
CodeSet g_highPerfTypes;
CodeSet g_rotorcraftTypes;
CodeSet g_icaoAirlines;
std::vector<std::vector<std::string>> g_similarTypeGroups;
std::vector<std::vector<std::string>> g_publishers;
// Half spans in nautical miles by type. The transparent comparator lets gf_halfWingspanNm search
// with a string_view without building a string.
std::map<std::string, double, std::less<>> g_halfWingspans;
double g_maxHalfWingspan = 0;
// Mean half span of each category, indexed by the numeric value of AcCategory, so those values
// must stay within 0 to 5.
std::array<double, 6> g_categoryHalfWingspans{};
std::unordered_map<std::string, std::string> g_typeFixes;
CodeSet g_simaddonAirports;
std::vector<ThirdPartyEntry> g_thirdParties;
std::unordered_map<std::string, DbaseRecord> g_dbaseRecords;
std::unordered_map<std::string, std::vector<std::string>> g_installedSimilarTypes;
// Airline code, then type, to the list gf_similarTypes returns. Loading the XML leaves this map
// and the one above as they are; gf_clearDbase empties both.
std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> g_airlineSimilarTypes;
const std::vector<std::string> g_emptyTypeList;
// Storage behind the reference that gf_randomTypeList returns.
std::vector<std::string> g_randomTypeList;

namespace {

// One metre in nautical miles, 1/1852.
constexpr double c_nmPerMetre = 0.0005399568034557236;

// The set rule of a required section: every piece of every element's attribute; none at all is
// error 61.
void lf_readDbaseSet(const pugi::xml_document& doc, const char* section, CodeSet& set, const char* element,
                     const char* attribute)
{
    // Collected in a local set first, so the exception below leaves the caller's set as it was.
    CodeSet fresh;
    for (pugi::xml_node e : doc.child(section).children(element))
        for (auto& piece : gf_splitTrim(e.attribute(attribute).value(), ','))
            fresh.insert(std::move(piece));
    // A missing section or element also ends here, because pugixml yields a null node whose
    // children loop runs zero times.
    if (fresh.empty())
        throw UserErrorException(
            61, fmt::format("In XML file section [{}], element [{}], attribute [{}] is empty.", section, element,
                            attribute));
    set = std::move(fresh);
}

void lf_readSimilarTypes(const pugi::xml_document& doc)
{
    g_similarTypeGroups.clear();
    g_similarTypeGroups.reserve(64);
    for (pugi::xml_node e : doc.child("similar_types").children("similar")) {
        auto group = gf_splitTrim(e.attribute("types").value(), ',');
        // Sorts the types inside a group; the groups themselves keep the order of the file.
        std::sort(group.begin(), group.end());
        g_similarTypeGroups.push_back(std::move(group));
    }
    g_similarTypeGroups.shrink_to_fit();
}

void lf_readPublishers(const pugi::xml_document& doc)
{
    std::vector<std::string> texts;
    for (pugi::xml_node e : doc.child("publishers").children("pub"))
        texts.emplace_back(e.attribute("names").value());
    // std::unique drops only neighbouring duplicates, so the sort must come first. The raw texts
    // are compared, so "A,B" and "A, B" remain two entries.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    g_publishers.clear();
    g_publishers.reserve(640);
    for (const auto& t : texts)
        g_publishers.push_back(gf_splitComma(t));
    g_publishers.shrink_to_fit();
    gf_logLine(fmt::format("   {} publishers", g_publishers.size()));
}

// A decimal number with '.' as decimal point from the start of the text; 0 when there is none
// (also for "inf" and "nan", which are no numbers of a span).
double lf_metres(const char* text)
{
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // std::from_chars accepts neither leading white space nor a plus sign, so both are removed
    // beforehand.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Text after the number is ignored: "35.8 m" gives 35.8. A value too large for a double sets
    // ec and gives 0.
    return ec == std::errc() && std::isfinite(v) ? v : 0.0;
}

void lf_readWingspans(const pugi::xml_document& doc)
{
    // Reset before reading, since this section is optional: without a valid entry the spans, the
    // maximum and the category means stay 0.
    g_halfWingspans.clear();
    g_maxHalfWingspan = 0;
    g_categoryHalfWingspans.fill(0);
    bool any = false;
    for (pugi::xml_node e : doc.child("wingspans").children("wingspan")) {
        const std::string type = e.attribute("type").value();
        if (type.empty() || !g_knownTypes.contains(type)) {
            gf_logAlert(fmt::format("wingspan model {} is not valid, skipped", type));
            continue;
        }
        any = true;
        // A span of 35.8 m gives 17.9 m, which is about 0.00967 nautical miles.
        const double half = lf_metres(e.attribute("meters").value()) * 0.5 * c_nmPerMetre;
        // emplace keeps the first span when a type is listed twice.
        g_halfWingspans.emplace(type, half);
        g_maxHalfWingspan = std::max(g_maxHalfWingspan, half);
    }
    if (!any)
        return;
    std::array<double, 6> sums{};
    std::array<int, 6> counts{};
    // The means are taken over the finished map, so a repeated type counts once. gf_typeCategory
    // needs the category sets, which must therefore be loaded by now.
    for (const auto& [type, half] : g_halfWingspans) {
        const auto c = static_cast<std::size_t>(gf_typeCategory(type));
        sums[c] += half;
        ++counts[c];
    }
    // A category without any span gets 0 instead of a division by zero.
    for (std::size_t c = 0; c < sums.size(); ++c)
        g_categoryHalfWingspans[c] = counts[c] ? sums[c] / counts[c] : 0.0;
}

void lf_readFixes(const pugi::xml_document& doc)
{
    g_typeFixes.clear();
    for (pugi::xml_node e : doc.child("fixes").children("fx")) {
        const std::string wro = e.attribute("wro").value();
        const std::string cor = e.attribute("cor").value();
        // Only the corrected type must be known; the wrong text is stored unchecked. The first fix
        // for a wrong text wins.
        if (!cor.empty() && g_knownTypes.contains(cor)) {
            if (!g_typeFixes.emplace(wro, cor).second)
                gf_logAlert(fmt::format("wrong part of fix: '{}', already exists, skipped", wro));
        } else {
            gf_logAlert(fmt::format("wrong fix {} -> {}, the latter is not valid", wro, cor));
        }
    }
}

void lf_readThirdParties(const pugi::xml_document& doc)
{
    g_thirdParties.clear();
    g_thirdParties.reserve(200);
    for (pugi::xml_node e : doc.child("thirdpartiesP3D").children("thirdpartieP3D"))
        g_thirdParties.push_back({e.attribute("pub").value(), gf_splitTrim(e.attribute("arpts").value(), ',')});
    g_thirdParties.shrink_to_fit();
}

bool lf_truthText(const char* text)
{
    // Only the first character counts, so "yes" and "True" are true and "no" is false. A missing
    // attribute reads as an empty string, whose terminating zero falls to the default.
    switch (text[0]) {
    case '1': case 't': case 'T': case 'y': case 'Y': return true;
    default: return false;
    }
}

void lf_readRegistrations(const pugi::xml_document& doc)
{
    g_dbaseRecords.clear();
    for (pugi::xml_node e : doc.child("dbase").children("db")) {
        DbaseRecord r{e.attribute("airl").value(), e.attribute("type").value(), e.attribute("opr").value(),
                      lf_truthText(e.attribute("cargo").value())};
        const std::string reg = e.attribute("reg").value();
        // The first record of a registration is kept and later ones are only logged. The key is
        // stored as written in the XML, with or without a hyphen.
        if (!g_dbaseRecords.emplace(reg, std::move(r)).second)
            gf_logAlert(fmt::format("regcode {} already exists", reg));
    }
    gf_logLine(fmt::format("{} dbase records read", g_dbaseRecords.size()));
}

}  // namespace

void gf_clearDbase()
{
    for (CodeSet* s : {&g_knownTypes, &g_largeTypes, &g_heavyTypes, &g_buzjetTypes, &g_highPerfTypes,
                       &g_rotorcraftTypes, &g_icaoAirlines, &g_simaddonAirports})
        s->clear();
    g_similarTypeGroups.clear();
    g_publishers.clear();
    g_halfWingspans.clear();
    g_maxHalfWingspan = 0;
    g_categoryHalfWingspans.fill(0);
    g_typeFixes.clear();
    g_thirdParties.clear();
    g_dbaseRecords.clear();
    g_installedSimilarTypes.clear();
    g_airlineSimilarTypes.clear();
    g_randomTypeList.clear();
}

// Sections are replaced one after the other, so an exception midway leaves the earlier tables new
// and the later ones as they were.
void gf_readDbaseText(std::string_view xmlText, const std::string& xmlPath)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result loaded = doc.load_buffer(xmlText.data(), xmlText.size());
    if (!loaded)
        throw UserErrorException(60, fmt::format("'{}' not read because of {}", xmlPath, loaded.description()));

    // Must run before the wingspans and the fixes, which are checked against the known types.
    lf_readDbaseSet(doc, "aircrafts", g_knownTypes, "aircraft", "types");
    lf_readDbaseSet(doc, "high_performance", g_highPerfTypes, "hpf", "types");
    lf_readDbaseSet(doc, "heavy", g_heavyTypes, "hvy", "types");
    lf_readDbaseSet(doc, "large", g_largeTypes, "lar", "types");
    lf_readDbaseSet(doc, "buzjet", g_buzjetTypes, "bzj", "types");
    lf_readDbaseSet(doc, "rotorcraft", g_rotorcraftTypes, "rot", "types");
    // The two cargo sections must not be empty, or error 61 is thrown, but their contents are
    // dropped with this local set.
    CodeSet checkedOnly;
    lf_readDbaseSet(doc, "cargo_types", checkedOnly, "cargo_type", "types");
    lf_readSimilarTypes(doc);
    lf_readDbaseSet(doc, "ICAO_airlines", g_icaoAirlines, "ICAO", "codes");
    lf_readDbaseSet(doc, "cargo_operators", checkedOnly, "ICAO", "codes");
    lf_readPublishers(doc);
    lf_readWingspans(doc);
    lf_readFixes(doc);
    lf_readDbaseSet(doc, "simaddonsP3D", g_simaddonAirports, "simaddonP3D", "arpts");
    lf_readThirdParties(doc);
    lf_readRegistrations(doc);
}

void gf_readDbase()
{
    // With the error_code overload a failing file check counts as not available instead of
    // throwing a filesystem error.
    std::error_code ec;
    if (!std::filesystem::exists(gf_hostPath(g_dbaseEncPath), ec))
        throw std::runtime_error(fmt::format("{} not available", g_dbaseEncPath.string()));
    // The plaintext stays in memory: input/dbase.xml never reaches the disk.
    std::string xml;
    if (!gf_decryptDataFileToMemory(g_dbaseEncPath, xml))
        throw std::runtime_error(fmt::format("{} stream decrypt failed", g_dbaseEncPath.string()));
    // Wipes the plaintext on leaving the function, also when parsing throws. The guard is declared
    // after the string and so is destroyed before it.
    struct Wipe {
        std::string& text;
        ~Wipe() { gf_wipeText(text); }
    } wipe{xml};
    gf_readDbaseText(xml, g_dbaseXmlPath.string());
}

// The order of the tests decides for a type listed in several sets: one in both the large and the
// heavy set is Large. An empty or unlisted type is Light.
AcCategory gf_typeCategory(std::string_view type)
{
    if (type.empty())
        return AcCategory::Light;
    if (g_largeTypes.contains(type))
        return AcCategory::Large;
    if (g_heavyTypes.contains(type))
        return AcCategory::Heavy;
    if (g_buzjetTypes.contains(type))
        return AcCategory::Buzjets;
    if (g_rotorcraftTypes.contains(type))
        return AcCategory::Rotorcraft;
    if (g_highPerfTypes.contains(type))
        return AcCategory::HighPerf;
    return AcCategory::Light;
}

bool gf_isKnownType(std::string_view type)
{
    return !type.empty() && g_knownTypes.contains(type);
}

bool gf_isKnownAirline(std::string_view code)
{
    return !code.empty() && g_icaoAirlines.contains(code);
}

// The type's own value if it has one, else the mean of its category, which is 0 when no type of
// that category has a span.
double gf_halfWingspanNm(std::string_view type)
{
    if (auto it = g_halfWingspans.find(type); it != g_halfWingspans.end())
        return it->second;
    return g_categoryHalfWingspans[static_cast<std::size_t>(gf_typeCategory(type))];
}

// Spellings to try, in order: "DABCD" gives "DA-BCD", "D-ABCD" and "DABCD". Texts under five
// characters, starting with 'N' or already hyphenated are tried only as they stand.
std::vector<std::string> gf_regcodeKeys(std::string_view reg)
{
    std::vector<std::string> keys;
    if (reg.size() >= 5 && reg.front() != 'N' && reg.find('-') == std::string_view::npos) {
        keys.push_back(fmt::format("{}-{}", reg.substr(0, 2), reg.substr(2)));
        keys.push_back(fmt::format("{}-{}", reg.substr(0, 1), reg.substr(1)));
    }
    keys.emplace_back(reg);
    return keys;
}

// The first spelling with a record wins. The record is returned as a copy, so it outlives a reload
// of the table.
std::optional<DbaseRecord> gf_findDbaseRecord(std::string_view registration)
{
    if (registration.empty())
        return std::nullopt;
    for (const auto& key : gf_regcodeKeys(registration))
        if (auto it = g_dbaseRecords.find(key); it != g_dbaseRecords.end())
            return it->second;
    return std::nullopt;
}

// Empty both when the registration has no record and when its record names no airline.
std::string gf_dbaseAirline(std::string_view registration)
{
    auto r = gf_findDbaseRecord(registration);
    return r ? r->airl : std::string();
}

std::string gf_dbaseOperator(std::string_view registration)
{
    auto r = gf_findDbaseRecord(registration);
    return r ? r->opr : std::string();
}

// Scans the table until a registration occurs inside the text, matching case. Registrations above
// five characters are passed over, so "D-ABCD" is never found. With several matches the result
// depends on the unspecified order of the hash map.
std::optional<std::string> gf_dbaseRegcodeInText(std::string_view text)
{
    for (const auto& [reg, record] : g_dbaseRecords)
        if (reg.size() <= 5 && reg.size() <= text.size() && text.find(reg) != std::string_view::npos)
            return reg;
    return std::nullopt;
}

std::vector<std::string> gf_similarTypes(std::string_view airline, std::string_view type)
{
    const auto a = g_airlineSimilarTypes.find(std::string(airline));
    if (a == g_airlineSimilarTypes.end())
        return g_emptyTypeList;
    const auto t = a->second.find(std::string(type));
    if (t == a->second.end())
        return g_emptyTypeList;
    // Copied before gf_shuffledCopy gets it, so the stored list keeps its order.
    std::vector<std::string> copy = t->second;
    gf_shuffledCopy(copy);
    return copy;
}

// Calls the source once and wraps its type in a one-element list. The reference points to a shared
// global that the next call with a non-empty type overwrites, so callers must copy what they want
// to keep. An empty type yields the constant empty list and leaves the global alone.
const std::vector<std::string>& gf_randomTypeList(const std::function<std::string()>& source)
{
    std::string type = source();
    if (type.empty())
        return g_emptyTypeList;
    g_randomTypeList.assign(1, std::move(type));
    return g_randomTypeList;
}
