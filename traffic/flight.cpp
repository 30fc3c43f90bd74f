// Flight phases of live aircraft.
#include <fmt/format.h>

#include "core/log.h"
#include "simlink/simlink.h"
#include "traffic/tables.h"

void LiveAc::startTakeOff() {
    if (towed)
        gf_logAlert(fmt::format("towed aircraft takes-off? {}", acText()));
    takeOff = true;
    setThrottle(0);
    gf_queueClientEvent(ClientEvent{objectid, EVENT_SPOILERS_SET, 0});
    gf_setFlaps(1);
    approach = false;
    landed = false;
    climbOutDone = false;
    gf_queueLightStates(objectid, LightStates{1, 1, 1, 1, 1, 1, 0});
    segmentLimitB = 5000;
    segmentLimitA = 3000;
    if (!airline.empty())
        learnStandOfLive(true);
}
