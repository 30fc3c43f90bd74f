/*
 * Serves registry reads from one text file. Each open scans the whole file once and gathers the
 * values listed under the wanted key, and getStringValue then answers from that map without
 * touching the file again. Header lines and the requested key go through the same normalisation,
 * so spelling differences in case, slashes or hive prefix do not matter. A key must be opened
 * before it is queried, and changes to the file show up only after another open.
 */
#include "platform/win/registry.h"

#include "platform/win/paths.h"
#include "platform/win/asciicase.h"

#include <fstream>
#include <optional>

namespace {

// Key text without hive prefix, single backslashes, no leading/trailing ones, lower case.
std::string lf_normaliseKey(std::string_view key)
{
    // For example, "HKLM/Software\\X\" becomes "software\x". Trailing separators go before the
    // prefix test, so a bare "hklm" does not match "hklm\" and stays as it is.
    std::string k;
    for (char c : key) {
        if (c == '/')
            c = '\\';
        if (c == '\\' && (k.empty() || k.back() == '\\'))
            continue;
        k += c;
    }
    while (!k.empty() && k.back() == '\\')
        k.pop_back();
    k = gf_asciiLowered(k);
    for (std::string_view prefix : {"hkey_local_machine\\", "hklm\\"})
        if (k.rfind(prefix, 0) == 0)
            k.erase(0, prefix.size());
    return k;
}

// A quoted text starting at s[pos] == '"'; pos is left after the closing quote.
std::optional<std::string> lf_quoted(std::string_view s, std::size_t& pos)
{
    if (pos >= s.size() || s[pos] != '"')
        return std::nullopt;
    std::string out;
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        // The character after a backslash is taken literally, which keeps an escaped quote from
        // ending the text.
        if (c == '\\' && pos + 1 < s.size()) {
            out += s[++pos];
        } else if (c == '"') {
            ++pos;
            return out;
        } else {
            out += c;
        }
    }
    // Without a closing quote there is no result, and open skips the whole line.
    return std::nullopt;
}

std::string lf_trim(std::string_view s)
{
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::string gf_registryFileName() { return (gf_windowsRoot() / "registry" / "HKEY_LOCAL_MACHINE.reg").string(); }

void RegKey::open(RegHive, std::string_view subKey, RegView view)
{
    close();
    std::string wanted = lf_normaliseKey(subKey);
    // The 32-bit view redirects "software\x" to "software\wow6432node\x"; 9 is the length of
    // "software\". A key that already names the redirected branch stays unchanged, so it is not
    // redirected twice.
    if (view == RegView::view32 && wanted.rfind("software\\", 0) == 0 &&
        wanted.rfind("software\\wow6432node", 0) != 0)
        wanted.insert(9, "wow6432node\\");
    else if (view == RegView::view32 && wanted == "software")
        wanted = "software\\wow6432node";

    std::ifstream in(gf_registryFileName(), std::ios::binary);
    if (!in)
        throw RegException("RegOpenKeyExW failed.", REG_ERROR_FILE_NOT_FOUND);
    bool found = false;
    bool inKey = false;
    std::map<std::string, RegValue> values;
    std::string line;
    while (std::getline(in, line)) {
        // The file is read in binary, so the trim also removes the CR of a CR LF line end.
        std::string t = lf_trim(line);
        if (t.empty() || t[0] == ';')
            continue;
        if (t.front() == '[' && t.back() == ']') {
            std::string key = lf_normaliseKey(std::string_view(t).substr(1, t.size() - 2));
            inKey = key == wanted;
            // A key exists when it or any key below it is listed.
            if (inKey || key.rfind(wanted + "\\", 0) == 0)
                found = true;
            continue;
        }
        if (!inKey)
            continue;
        std::size_t pos = 0;
        std::string name;
        // '@' stands for the key's default value, which is stored under the empty name.
        if (t[0] == '@') {
            pos = 1;
        } else {
            auto n = lf_quoted(t, pos);
            if (!n)
                continue;
            name = *n;
        }
        // The '=' must follow the name directly; a line with a blank before it is skipped.
        if (pos >= t.size() || t[pos] != '=')
            continue;
        ++pos;
        std::string_view rest = std::string_view(t).substr(pos);
        RegValue v;
        if (rest.rfind("dword:", 0) == 0) {
            v.type = RegType::dword;
            // Digits that cannot be converted make stoul throw; that costs only this line, not the
            // open.
            try {
                v.number = static_cast<std::uint32_t>(std::stoul(std::string(rest.substr(6)), nullptr, 16));
            } catch (const std::exception&) {
                continue;
            }
        } else {
            std::size_t q = 0;
            std::string_view quoted = rest;
            if (rest.rfind("expand:", 0) == 0) {
                v.type = RegType::expandSz;
                quoted = rest.substr(7);
            }
            auto text = lf_quoted(quoted, q);
            if (!text)
                continue;
            v.text = *text;
        }
        // A name listed again replaces the earlier value, even when the key's section appears
        // twice in the file.
        values[gf_asciiLowered(name)] = std::move(v);
    }
    // The members are filled only past this point, so a failed open leaves the key closed and
    // empty.
    if (!found)
        throw RegException("RegOpenKeyExW failed.", REG_ERROR_FILE_NOT_FOUND);
    m_values = std::move(values);
    m_open = true;
}

std::string RegKey::getStringValue(std::string_view valueName) const
{
    if (!m_open)
        throw RegException("RegGetValueW failed.", REG_ERROR_INVALID_HANDLE);
    auto it = m_values.find(gf_asciiLowered(valueName));
    if (it == m_values.end())
        throw RegException("RegGetValueW failed.", REG_ERROR_FILE_NOT_FOUND);
    // An expandSz value is refused here too; its variables are not expanded anywhere in this
    // class.
    if (it->second.type != RegType::sz)
        throw RegException("RegGetValueW failed.", REG_ERROR_UNSUPPORTED_TYPE);
    return it->second.text;
}

void RegKey::close()
{
    m_open = false;
    m_values.clear();
}
