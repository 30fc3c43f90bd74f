#pragma once
// Prepar3D v5/v6 installation lookup in the registry (64-bit view).
#include <filesystem>

// True when "SOFTWARE\Lockheed Martin\Prepar3D v{version}" can be opened.
bool gf_p3dInstalled(int version);
// Its "SetupPath" string value as a path; empty when the key or a REG_SZ value is missing.
std::filesystem::path gf_p3dSetupPath(int version);

// gf_p3dInstalled(5) and (6) at program start.
extern const bool g_p3dV5Installed;
extern const bool g_p3dV6Installed;
