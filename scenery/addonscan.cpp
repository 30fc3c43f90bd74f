// The add-on airport scan. The BGL decoder and the scenery configuration readers are not part of
// this version; until they are, the scan says so and switches itself off like a finished scan.
#include "scenery/addonscan.h"

#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/settings.h"

std::filesystem::path g_stockAirportsPath;

void gf_scanAddonAirports()
{
    gf_showMessage("The add-on airport scan is not available in this version, SCAN_AIRPORTS switched off", true);
    SCAN_AIRPORTS.value = false;
    SCAN_AIRPORTS.save();
    SCAN_AIRPORTS.showCheck();
    gf_invalidateBand(g_optionsBandRect);
}
