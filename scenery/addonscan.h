#pragma once
// The scan of the simulator's add-on airports (SCAN_AIRPORTS), run by the start-up of a run.
#include <filesystem>

// SIM_INSTALL_PATH\Scenery, the simulator's stock airports: set by the start-up before the scan,
// which skips it; emptied by the reset before a restart. Controller thread.
extern std::filesystem::path g_stockAirportsPath;

// Scans the add-on airports, writes output/info/AirportsScanLog.txt, switches SCAN_AIRPORTS off
// and saves it. Polls g_stopRequested and g_closeRequested.
void gf_scanAddonAirports();
