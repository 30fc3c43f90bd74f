// The user's stand.
#include "traffic/userstand.h"

#include <mutex>
#include <string>

#include "core/geodesy.h"
#include "core/mainwindow.h"
#include "simlink/simlink.h"
#include "traffic/standsearch.h"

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

// The user aircraft can only stand on a stand of the park airport's stand table, which the static
// parking fills from the parking file; with no stand under the user there is nothing to update.
void gf_updateUserStand() {}
