#include "core/installation.h"

#include "platform/win/registry.h"

#include <fmt/format.h>

namespace {
std::string lf_p3dKey(int version) { return fmt::format("SOFTWARE\\Lockheed Martin\\Prepar3D v{}", version); }
}  // namespace

bool gf_p3dInstalled(int version)
{
    try {
        RegKey key;
        key.open(RegHive::localMachine, lf_p3dKey(version), RegView::view64);
        key.close();
        return true;
    } catch (const RegException&) {
        return false;
    }
}

std::filesystem::path gf_p3dSetupPath(int version)
{
    try {
        RegKey key;
        key.open(RegHive::localMachine, lf_p3dKey(version), RegView::view64);
        std::filesystem::path path = key.getStringValue("SetupPath");
        key.close();
        return path;
    } catch (const RegException&) {
        return {};
    }
}

const bool g_p3dV5Installed = gf_p3dInstalled(5);
const bool g_p3dV6Installed = gf_p3dInstalled(6);
