// The automatic traffic range.
#include "traffic/autorange.h"

#include "core/geodesy.h"
#include "core/range.h"
#include "core/settings.h"
#include "realtraffic/trafficreader.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"

#include <cmath>
#include <gsl/gsl>
#include <mutex>
#include <optional>

// Chooses a range from one snapshot of the user aircraft, testing the ground flag first and the
// two height limits next, so the distance counts only low in the air. The box and the traffic area
// are refreshed only when the stored value has changed.
void gf_autoRange()
{
    const int previous = RANGE.value;
    const UserAcData user = gf_userAcSnapshotCopy();
    int r;
    if (g_userOnGround.load()) {
        r = 10;
    } else if (user.altitude > AR_ABOVE_HEIGHT.value) {
        r = 100;
    } else if (user.altitude > AIRP_HEIGHT.value) {
        r = 40;
    } else {
        std::optional<Lalo> nearest;
        {
            std::lock_guard lock(g_parkAirportMutex);
            if (!g_parkAirports.empty())
                nearest = Lalo{g_parkAirports.front().lat, g_parkAirports.front().lon};
        }
        double d = nearest ? gf_distanceNm(Lalo{user.latitude, user.longitude}, *nearest) : 10000.0;
        // A distance of 20.4 nm rounds to 20 and asks for 23. Without a park airport d is 10000,
        // which ends at 40.
        if (d <= 7)
            r = 10;
        else if (d < 37)
            r = gf_snapRangeNm(gsl::narrow<int>(std::round(d)) + 3);
        else
            r = 40;
    }
    gf_setRange(r);
    if (RANGE.value != previous) {
        RANGE.showValue();
        gf_updateTrafficBox();
    }
}
