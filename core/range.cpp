/*
 * Turns free numbers into the values the program works with or the window offers. gf_setRange
 * updates the range setting, its combo box and the two working ranges together, while the snap
 * functions just compute a choice and change nothing. The simulator version is read from the
 * install path, with a stored setting as fallback.
 */
#include "core/range.h"

#include "core/settings.h"

#include <algorithm>
#include <cstdint>

std::atomic<std::int32_t> g_manualRange{40};

void gf_setRange(int nm)
{
    int clamped = std::clamp(nm, RANGE.minimum, RANGE.maximum);
    RANGE.value = clamped;
    int index = RANGE.indexOf(clamped);
    // 7 lies within the limits but is no choice, so the combo box keeps its selection.
    if (index >= 0 && gf_uiIsWindow(RANGE.hwnd))
        gf_uiComboSetSel(RANGE.hwnd, index);
    // Takes nm unclamped: 150 sets RANGE to 100 but gives 287800 metres. The 64-bit product cannot
    // overflow before it is clamped.
    g_rangeNm = static_cast<double>(nm);
    std::int64_t metres = static_cast<std::int64_t>(nm) * 1852 + 10000;
    g_rangeMetres = static_cast<std::int32_t>(std::clamp<std::int64_t>(metres, INT32_MIN, INT32_MAX));
}


int gf_snapRangeNm(int nm)
{
    if (nm <= 2)
        return 2;
    if (nm >= 100)
        return 100;
    if (nm <= 6)
        return nm;
    // Tests run downwards and the first hit wins: 44 gives 40, 7 falls through to 8.
    if (nm >= 90)
        return 100;
    if (nm >= 73)
        return 80;
    if (nm >= 57)
        return 65;
    if (nm >= 45)
        return 50;
    if (nm >= 38)
        return 40;
    if (nm >= 33)
        return 35;
    if (nm >= 28)
        return 30;
    if (nm >= 23)
        return 25;
    if (nm >= 19)
        return 20;
    if (nm >= 17)
        return 18;
    if (nm >= 15)
        return 16;
    if (nm >= 13)
        return 14;
    if (nm >= 11)
        return 12;
    if (nm >= 9)
        return 10;
    return 8;
}

int gf_snapHeightFt(int ft)
{
    if (ft > 46999)
        return 48000;
    if (ft >= 27000)
        return 36000;
    if (ft >= 17000)
        return 18000;
    if (ft >= 15000)
        return 16000;
    if (ft >= 13000)
        return 14000;
    if (ft >= 11000)
        return 12000;
    if (ft >= 9000)
        return 10000;
    if (ft >= 7000)
        return 8000;
    if (ft >= 5000)
        return 6000;
    if (ft >= 3000)
        return 4000;
    return 2000;
}

std::string gf_simMajorVersion()
{
    std::string path = SIM_INSTALL_PATH.value;
    if (path.find("v5") != std::string::npos || path.find("V5") != std::string::npos)
        return "5";
    if (path.find("v6") != std::string::npos || path.find("V6") != std::string::npos)
        return "6";
    return fmt::format("{}", P3D_VERSION.value.load());
}
