// The simulator's own reading of its SimObjects folders: which container titles it can create.
#include "platform/simconnect/simworldstate.h"
#include "platform/win/asciicase.h"
#include "platform/win/utf8.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Walks the bytes in pairs and ignores a lone last byte. A surrogate without its partner goes to
// gf_appendUtf8 as it stands.
std::string lf_utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size() / 2);
    auto lt_unit = [&](std::size_t i) {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = lt_unit(i);
        // A high surrogate joins the low one after it: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600. The extra step of 2 keeps the low half from being read again.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            char32_t low = lt_unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        gf_appendUtf8(out, c);
    }
    return out;
}

// UTF-16 of either byte order (with a byte-order mark, or recognised by its zero bytes) becomes
// UTF-8; a UTF-8 byte-order mark is dropped; other bytes pass unchanged.
std::string lf_decode(std::string_view bytes)
{
    auto lt_at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && lt_at(0) == 0xFF && lt_at(1) == 0xFE)
        return lf_utf16ToUtf8(bytes.substr(2), false);
    if (bytes.size() >= 2 && lt_at(0) == 0xFE && lt_at(1) == 0xFF)
        return lf_utf16ToUtf8(bytes.substr(2), true);
    if (bytes.size() >= 3 && lt_at(0) == 0xEF && lt_at(1) == 0xBB && lt_at(2) == 0xBF)
        return std::string(bytes.substr(3));
    // Without a mark the first unit decides: '[' stored as 5B 00 means little-endian, as 00 5B
    // big-endian.
    if (bytes.size() >= 2 && lt_at(0) != 0 && lt_at(1) == 0)
        return lf_utf16ToUtf8(bytes, false);
    if (bytes.size() >= 2 && lt_at(0) == 0 && lt_at(1) != 0)
        return lf_utf16ToUtf8(bytes, true);
    return std::string(bytes);
}

std::string_view lf_trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// Goes line by line and remembers the current section. Titles come from sections starting with
// "fltsim.", the static values from "contact_points", in whichever order these appear.
std::vector<SimInstalledTitle> gf_simReadAircraftCfg(std::string_view bytes)
{
    std::string text = lf_decode(bytes);
    std::vector<SimInstalledTitle> titles;
    std::string section;
    double cg = SimInstalledTitle{}.staticCgFt;
    double pitch = SimInstalledTitle{}.staticPitchDeg;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line = lf_trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.starts_with("//") || line.starts_with(";"))
            continue;
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            // For "[FLTSIM.0]" close is 9 and the section becomes "fltsim.0". A header without ']'
            // clears the section, so the keys below it do not count for the section before.
            section = close == std::string_view::npos ? std::string{} : gf_asciiLowered(lf_trim(line.substr(1, close - 1)));
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string key = gf_asciiLowered(lf_trim(line.substr(0, eq)));
        std::string_view value = lf_trim(line.substr(eq + 1));
        if (section.starts_with("fltsim.") && key == "title" && !value.empty()) {
            titles.push_back(SimInstalledTitle{std::string(value)});
        } else if (section == "contact_points" && (key == "static_cg_height" || key == "static_pitch")) {
            // strtod needs a zero-terminated string, which a view into the text is not. It stops
            // at the first character that does not fit, so "8.5 // feet" gives 8.5; if nothing
            // could be read, the former value stays.
            std::string number(value);
            char* stop = nullptr;
            double v = std::strtod(number.c_str(), &stop);
            if (stop != number.c_str())
                (key == "static_pitch" ? pitch : cg) = v;
        }
    }
    // The static values apply to the whole file and may follow the titles, so they are filled in
    // after the last line.
    for (SimInstalledTitle& t : titles) {
        t.staticCgFt = cg;
        t.staticPitchDeg = pitch;
    }
    return titles;
}

// A missing folder gives an empty list; an error while walking ends the scan with the titles found
// so far. Duplicate titles are kept.
std::vector<SimInstalledTitle> gf_simScanSimObjects(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::vector<SimInstalledTitle> titles;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return titles;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // Entries directly in the folder have depth 0, so a/b/c/d/aircraft.cfg at depth 4 is still
        // read. Recursion must be switched off before increment, which would otherwise step into
        // the directory.
        if (it.depth() > 4) {
            it.disable_recursion_pending();
            continue;
        }
        // A separate code is used because an error on one entry, put into ec, would end the whole
        // walk.
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc))
            continue;
        std::string name = gf_asciiLowered(it->path().filename().string());
        if (name != "aircraft.cfg" && name != "sim.cfg")
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (SimInstalledTitle& t : gf_simReadAircraftCfg(bytes))
            titles.push_back(std::move(t));
    }
    return titles;
}
