/*
 * Maps Windows path text to a host folder tree in which drives and network shares are subfolders
 * of one root. gf_hostPath picks a base from the prefix, splits the rest at either slash and
 * consults the disk for letter case when the exact spelling is missing. The root is the override
 * from gf_setWindowsRoot or else a default computed once, both under one mutex. gf_joinWindowsPath
 * works on text alone.
 */
#include "platform/win/paths.h"

#include "platform/win/asciicase.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::mutex& lf_rootMutex()
{
    static std::mutex m;
    return m;
}

fs::path& lf_rootOverride()
{
    static fs::path p;
    return p;
}

fs::path lf_homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return fs::temp_directory_path();
}

fs::path lf_configuredRoot()
{
    if (const char* root = std::getenv("QLBY_WINDOWS_ROOT"); root && *root)
        return root;
    return lf_homeFolder() / ".local/share/qlby/windows";
}

bool lf_exists(const fs::path& p)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing; a failed query
    // counts as missing.
    return fs::exists(fs::symlink_status(p, ec));
}

// The entry of folder whose name equals name ignoring case; the smallest name when several do.
bool lf_findNoCase(const fs::path& folder, const std::string& name, std::string& found)
{
    std::error_code ec;
    // An empty folder stands for a relative path's start, the current directory.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    if (ec)
        return false;
    bool any = false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        std::string entry = it->path().filename().native();
        // Taking the smallest name makes the result independent of directory order: of "readme"
        // and "README", the latter wins.
        if (gf_equalsNoCase(entry, name) && (!any || entry < found)) {
            found = std::move(entry);
            any = true;
        }
    }
    return any;
}

}  // namespace

fs::path gf_windowsRoot()
{
    std::lock_guard lock(lf_rootMutex());
    if (!lf_rootOverride().empty())
        return lf_rootOverride();
    // The environment is read on the first call that gets here; later changes to it have no
    // effect. Setting an empty override returns to this value.
    static const fs::path configured = lf_configuredRoot();
    return configured;
}

void gf_setWindowsRoot(const fs::path& hostFolder)
{
    std::lock_guard lock(lf_rootMutex());
    lf_rootOverride() = hostFolder;
}

fs::path gf_hostPath(std::string_view text)
{
    if (text.empty())
        return {};
    fs::path base;
    std::string_view rest = text;
    auto lt_isSep = [](char c) { return c == '\\' || c == '/'; };
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        // "D:\Data" gives <root>/d and then Data. "D:Data" gives the same, as leading separators
        // are skipped below.
        base = gf_windowsRoot() / std::string(1, gf_asciiLower(text[0]));
        rest = text.substr(2);
    } else if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        base = gf_windowsRoot() / "unc";
        rest = text.substr(2);
    } else if (text[0] == '\\') {
        base = gf_windowsRoot() / "c";
        rest = text.substr(1);
    } else if (text[0] == '/') {
        base = "/";
        rest = text.substr(1);
    }

    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && lt_isSep(rest[i]))
            ++i;
        std::size_t j = i;
        while (j < rest.size() && !lt_isSep(rest[j]))
            ++j;
        if (j > i) {
            std::string_view part = rest.substr(i, j - i);
            if (part != ".")
                parts.emplace_back(part);
        }
        i = j;
    }

    fs::path exact = base;
    for (const auto& p : parts)
        exact /= p;
    if (exact.empty())
        return base.empty() ? fs::path(".") : base;
    if (lf_exists(exact))
        return exact;

    // Walk the components, fixing the case of each one that is missing.
    fs::path cur = base;
    std::size_t k = 0;
    for (; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        fs::path next = cur / part;
        // ".." is taken as it stands, because directory iteration does not list it.
        if (part == ".." || lf_exists(next)) {
            cur = std::move(next);
            continue;
        }
        std::string found;
        if (!lf_findNoCase(cur, part, found))
            break;
        cur /= found;
    }
    // From the first component without a match on, the text is kept as written. With c/Data on
    // disk, "C:\data\New\a.txt" becomes c/Data/New/a.txt, which suits files yet to be created.
    for (; k < parts.size(); ++k)
        cur /= parts[k];
    return cur;
}

std::string gf_joinWindowsPath(std::string_view base, std::string_view rel)
{
    const auto lt_separator = [](char c) { return c == '\\' || c == '/'; };
    if (base.empty() || (rel.size() >= 2 && rel[1] == ':'))
        return std::string(rel);
    // A rooted path keeps just the drive of base: "C:\Games" and "\Data" give "C:\Data".
    if (!rel.empty() && lt_separator(rel.front()))
        return std::string(base.size() >= 2 && base[1] == ':' ? base.substr(0, 2) : std::string_view()) + std::string(rel);
    std::string joined(base);
    if (!lt_separator(joined.back()))
        joined += '\\';
    return joined + std::string(rel);
}
