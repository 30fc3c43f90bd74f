// The user's stand.
#include "traffic/userstand.h"

#include <mutex>
#include <string>

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/standsearch.h"

// Turns the user aircraft's position into a stand name, once for display and once for the
// reservation. Each path is started by its own flag, cleared by exchange before the work, so a
// flag set meanwhile is kept for the next call. The position is copied under g_simConnectMutex and
// the name looked up after its release.
void gf_followUserStand() {
    if (g_userDataReceived.exchange(false)) {
        Lalo position;
        {
            std::lock_guard lock(g_simConnectMutex);
            position = Lalo{g_userAcData.latitude, g_userAcData.longitude};
        }
        std::string stand = gf_standNameAt(position);
        if (stand != g_lastUserStandName.get()) {
            g_mainWindow.g_windowUserStand = stand;
            gf_invalidateBand(g_statusBandRect);
        }
        g_lastUserStandName = std::move(stand);
    }
    if (g_userStandCheckDue.exchange(false))
        gf_updateUserStand();
}

void gf_updateUserStand() {
    if (!g_userOnGroundKnown.load() || g_userAcSnapshot.groundSpeed > 2)
        return;
    Lalo position;
    {
        std::lock_guard lock(g_simConnectMutex);
        position = Lalo{g_userAcData.latitude, g_userAcData.longitude};
    }
    const std::string stand = gf_standNameAt(position);
    // Off any stand, the earlier reservation stays in place.
    if (stand.empty())
        return;
    if (!gf_standNameFitsParkList(stand)) {
        gf_logAlert(fmt::format("{}: the stand name holds a comma or a control character, not reserved",
                                "gf_updateUserStand"));
        return;
    }
    {
        std::lock_guard lock(g_parkAirportMutex);
        // The empty test must come first, as front() needs an element. An unchanged name returns
        // here, so the file is written only for a new reservation.
        if (g_parkAirports.empty() || g_parkAirports.front().icao != g_parkAirportIcao ||
            g_parkAirports.front().reservedStand == stand)
            return;
        g_parkAirports.front().reservedStand = stand;
    }
    gf_writeParkAirportEntry();
}
