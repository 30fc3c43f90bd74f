#pragma once
// The traffic range and the simulator's major version.
#include <atomic>
#include <cstdint>
#include <string>

// The RANGE value to return to when automatic range goes off (the window's option command and a
// learned airport file set it).
extern std::atomic<std::int32_t> g_manualRange;

// RANGE.value := nm clamped to 2..100 (not saved), selected in its combo box when it is a
// choice; g_rangeNm := nm, g_rangeMetres := nm x 1852 + 10000.
void gf_setRange(int nm);
// The RANGE choice that stands for nm.
int gf_snapRangeNm(int nm);
// The AIRP_HEIGHT choice that stands for ft.
int gf_snapHeightFt(int ft);
// "5" when SIM_INSTALL_PATH holds v5/V5, else "6" for v6/V6, else P3D_VERSION.
std::string gf_simMajorVersion();
