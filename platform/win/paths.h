#pragma once
// Windows paths on the host. The program keeps paths the way Windows writes them (C:\x\y,
// backslashes, paths from scenery.cfg and add-on.xml); every file-system access maps its path
// through gf_hostPath first:
//   - a drive letter maps to a folder under the Windows root: C:\x is <root>/c/x;
//   - "\\server\share\x" maps to <root>/unc/server/share/x, "\x" (root of the current drive)
//     to <root>/c/x;
//   - '\' becomes '/';
//   - a component that does not exist in its exact case is looked up case-insensitively
//     (ASCII letters), as Windows would;
//   - relative paths stay relative to the working folder;
//   - a text that starts with '/' is a host path and is taken as it stands.
// The mapping is idempotent: a host path mapped again is the same host path.
// The Windows root is QLBY_WINDOWS_ROOT, else $HOME/.local/share/qlby/windows.
#include <filesystem>
#include <string>
#include <string_view>

std::filesystem::path gf_hostPath(std::string_view windowsPathText);
inline std::filesystem::path gf_hostPath(const std::string& text) { return gf_hostPath(std::string_view(text)); }
inline std::filesystem::path gf_hostPath(const char* text) { return gf_hostPath(std::string_view(text)); }
inline std::filesystem::path gf_hostPath(const std::filesystem::path& path) { return gf_hostPath(path.native()); }

// base and rel joined as Windows joins paths: one '\\' between them unless base ends in a
// separator (so an empty rel gives base with a trailing separator); a rel with a drive replaces
// base, one that begins with a separator keeps only base's drive; an empty base gives rel.
std::string gf_joinWindowsPath(std::string_view base, std::string_view rel);

// The host folder that stands for the Windows drives.
std::filesystem::path gf_windowsRoot();
// Replaces the Windows root for the rest of the process (tests, tools); an empty path goes back
// to the configured one. Call it before other threads use paths.
void gf_setWindowsRoot(const std::filesystem::path& hostFolder);
