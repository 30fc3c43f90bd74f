#pragma once
// The user's RealTraffic key (RealTraffic.lic): the RealTraffic application's file under the
// per-user application data folder, else the one in the working folder. The key is a credential:
// it goes only into the login request, never into the log, the window or a file.
#include <filesystem>
#include <string>

extern std::string g_rtLicense;  // empty until gf_findRtLicense succeeds (controller thread)

// The placeholder of the key-file template; counts as no key.
inline constexpr const char* RT_LICENSE_PLACEHOLDER = "fill in your license here";

// The key of one file (its first line, member "License"), empty when the file cannot be opened,
// is empty or names no key. UserErrorException 901 for a file that holds no JSON object there or a
// "License" that is not a text; its text says where the JSON broke, never what was read.
std::string lf_readRtLicenseFile(const std::filesystem::path& path);

// Fills g_rtLicense or raises UserErrorException 899 (no file, no usable key), 900 (two
// different keys) or 901 (an unreadable key file).
void gf_findRtLicense();
// The two places, in the order of precedence (the first is empty without an app data folder).
std::filesystem::path gf_rtAppLicensePath();
std::filesystem::path gf_rtWorkLicensePath();
