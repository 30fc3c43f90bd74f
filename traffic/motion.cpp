// Motion of live aircraft between their samples. Until the segment motion is built, an active
// aircraft keeps the pose of its first sample and passes its samples as they fall due.
#include <cmath>

#include <fmt/format.h>

#include "core/log.h"
#include "simlink/simlink.h"
#include "traffic/tables.h"

void LiveAc::nextPosMain() {
    try {
        if (stream.size() >= 2)
            stream.pop_front();
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{}: {} {}, sz:{}, fs:{}, st:{}", "nextPosMain", e.what(), acText(), stream.size(),
                                gf_motionStateName(motionState), gf_spawnStateName(spawnState)));
        throw;
    }
}

void LiveAc::moveOneTick() {}

void LiveAc::liveryRespawn() {
    try {
        if (stream.empty())
            return;
        PosSample s = stream.front();
        if (motionState == MotionState::parked) {
            stream.resize(1);
            stream.front().stationary = true;
            stream.front().track = pose.heading * RAD2DEG;
            s = stream.front();
            s.stationary = true;
        } else {
            s.lat = pose.latitude;
            s.lon = pose.longitude;
            s.alt = pose.altitude;
            s.bank = pose.bank;
            PosSample& front = stream.front();
            if (std::abs(front.lat - pose.latitude) <= 1e-8 && std::abs(front.lon - pose.longitude) <= 1e-8)
                front.stationary = true;
        }
        s.playOutTick = g_tickCount.load(std::memory_order_relaxed) + 1;
        stream.push_front(s);
        spawnState = SpawnState::liveryrespawn;
        keptHeading = pose.heading;
        if (objectid != 0)
            g_removeQueue.push_back(objectid);
        else
            gf_logAlert(fmt::format("{} removing act {} with objectid=0 ?", "liveryRespawn", acText()));
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{}: {}", "liveryRespawn", e.what()));
    }
}
