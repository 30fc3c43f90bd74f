#pragma once
// The per-user roaming application-data folder, as the shell reports it on Windows.
#include <filesystem>
#include <optional>

// APPDATA when it is set and not empty (a Windows path text or a host path, mapped through
// gf_hostPath), else the Windows root's user folder <root>/c/Users/<user>/AppData/Roaming.
// Empty when neither can be determined (no user name). The folder is not created.
std::optional<std::filesystem::path> gf_queryAppDataFolder();
