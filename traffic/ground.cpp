// Ground phases of live aircraft at the park airport's stands.
#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "traffic/tables.h"

// Soft stand learning picks a stand of the park airport's schedules for the aircraft; it comes
// with the stand schedules, and without them no stand is chosen and nothing is learned.
void LiveAc::learnStandOfLive(bool onGround) {}

void LiveAc::makeWayNextToStand(int32_t neighbourNumber, const Stand& stand) {
    const Stand* neighbour = gf_standByNumber(neighbourNumber);
    if (!neighbour)
        return;
    for (StaticAc& other : g_staticAcs) {
        if (other.spawnState != SpawnState::active || other.standId != neighbourNumber)
            continue;
        if (gf_distanceNm(Lalo{neighbour->latitude, neighbour->longitude}, Lalo{stand.latitude, stand.longitude}) <=
            1.1 * (gf_halfWingspanNm(type) + gf_halfWingspanNm(other.type))) {
            if (LOG.value)
                gf_logLine(fmt::format("{:8}: {:8} makes way for {} parking at excluded stand {}",
                                       gf_standText(other.standId), other.callsign, callsign, stand.name));
            other.removeAircraftFromSim();
            return;
        }
    }
}
