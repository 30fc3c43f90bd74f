/*
 * Uses APPDATA if possible, otherwise builds the path from a user name found in USER, LOGNAME or
 * the password database, in that order.
 */
#include "platform/win/appdata.h"

#include "platform/win/paths.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

std::optional<std::filesystem::path> gf_queryAppDataFolder()
{
    if (const char* appData = std::getenv("APPDATA"); appData && *appData)
        return gf_hostPath(appData);
    std::string user;
    if (const char* u = std::getenv("USER"); u && *u)
        user = u;
    else if (const char* l = std::getenv("LOGNAME"); l && *l)
        user = l;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        user = pw->pw_name;
    // The name must be a single path component; a slash or dot name would lead to another folder.
    if (user.empty() || user.find('/') != std::string::npos || user == "." || user == "..")
        return std::nullopt;
    return gf_windowsRoot() / "c" / "Users" / user / "AppData" / "Roaming";
}
