#pragma once
// Small helpers every module uses: splitting and trimming, plural endings, formatters, the
// per-thread random generator, folder cleaning and counting, XML attribute text, scan task slots.
#include "core/usererror.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_node;
}

extern const std::string g_emptyString;
extern const std::string g_whitespace;  // " \t\n\r": the only characters trimming removes
extern const std::string g_pluralS;     // "s"

// The calling thread's MT19937, seeded once from std::random_device on the thread's first use.
extern thread_local std::mt19937 g_rng;

// Running scan tasks and their limit (hardware threads, at least 1; set by the start-up).
extern std::atomic<std::int32_t> g_runningTasks;
extern std::atomic<std::int32_t> g_maxRunningTasks;

// "" for 1 and (signed forms) for negative counts, else "s".
std::string gf_pluralSuffix(int count);
std::string gf_pluralSuffix(std::int64_t count);
std::string gf_pluralSuffix(std::uint64_t count);
std::string gf_pluralSuffix(std::uint32_t count);

// Copy without leading and trailing " \t\n\r".
std::string gf_trim(std::string_view text);
// Pieces between the delimiters, each trimmed; empty pieces kept; an empty text gives none.
std::vector<std::string> gf_splitTrim(std::string_view text, char delimiter);
std::vector<std::string> gf_splitComma(std::string_view text);
// The pieces of gf_splitComma, in file order, in a linked list (not sorted).
std::list<std::string> gf_splitCommaToList(std::string_view text);
// When the text holds any of " \t\n\r": split at ',', trim, join with ','.
void gf_normaliseCommaList(std::string& text);
// Uniformly random order (g_rng) when the list has two entries or more.
void gf_shuffledCopy(std::vector<std::string>& list);
// The text with every '*' removed equals other exactly.
bool gf_equalsIgnoringStars(std::string_view text, std::string_view other);
// other upper-cased (ASCII letters) equals text exactly.
bool gf_equalsUpper(std::string_view text, std::string_view other);
// localhost, ::1 or a dotted-decimal address in 127.0.0.0/8 (an IPv6 host without brackets).
bool gf_isLoopbackHost(std::string_view host);
// The value of a hexadecimal digit in either case; -1 for any other character.
constexpr int gf_hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
// value ± value·percent/100, minus when the next g_rng output is odd; value when percent <= 0.
double gf_jitter(double value, double percent);
// round(a·100/b); 0 when b <= 0; gsl::narrowing_error when it does not fit an int.
int gf_percent(std::int64_t a, std::int64_t b);
std::string gf_uintToText(std::uint32_t value);
// "{:.0f}" when whole, else "{:.1f}".
std::string gf_floatText(float value);
// A line of '*' of width+extra (rounded up to even) with " title " in its middle (see .cpp).
std::string gf_bannerLine(int width, int extra, bool leadingNewline, bool trailingNewline, std::string_view title);
// Text between the first "<Path>" and the first "</Path>"; "" when missing or misordered.
std::string gf_extractPathTag(std::string_view text);
// Logs "Cleaning folder: {}" and removes the entries directly in the folder (no recursion).
// UserErrorException 5 on failure.
void gf_cleanFolder(const std::filesystem::path& folder);
// Regular files directly in the folder; 0 when it does not exist.
std::uint64_t gf_countDirEntries(const std::filesystem::path& folder);
// The text with & < > " ' as XML entities, for element text and quoted attribute values.
std::string gf_xmlEscaped(std::string_view text);
// The element's first attribute of that name, "" when none.
std::string gf_attributeText(const pugi::xml_node& element, const char* attributeName);
// Returns once g_runningTasks < g_maxRunningTasks, with the count seen (polls every 10 µs).
std::int32_t gf_waitForTaskSlot();
void gf_taskFinished();
// Gives the task's slot back on every way out of the task body.
class TaskSlotRelease {
public:
    TaskSlotRelease() = default;
    TaskSlotRelease(const TaskSlotRelease&) = delete;
    TaskSlotRelease& operator=(const TaskSlotRelease&) = delete;
    ~TaskSlotRelease() { gf_taskFinished(); }
};
