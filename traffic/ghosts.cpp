// Ghosts, live aircraft that duplicate a static one, and static aircraft in a live one's way.
#include "traffic/ghosts.h"

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "scenery/parkairport.h"
#include "traffic/standsearch.h"
#include "traffic/tables.h"

// Resolves cases where one real aircraft would appear twice or two would overlap. Live aircraft
// are matched with their underscore copies by callsign, and static ones with live ones by address,
// registration, callsign or distance. A removal goes through removeAircraftFromSim, and entries
// already in removal are passed over, so the same aircraft is not taken out twice. The single
// checks stop after one removal, while the two bulk functions first mark the whole table and then
// erase what was withdrawn.
void ghostCheck(const std::string& callsign) {
    const std::string ghostCallsign = callsign + "_";
    for (LiveAc& ghost : g_liveAcs) {
        if (ghost.callsign != ghostCallsign || ghost.spawnState == SpawnState::removingfromsim)
            continue;
        if (LOG.value) {
            if (ghost.motionState == MotionState::parked)
                gf_logLine(fmt::format("{:8}: {:8} is a ghost and will be removed, continue with {}",
                                       gf_standText(ghost.standId), ghost.callsign, callsign));
            else
                gf_logLine(fmt::format("          {:8} is a ghost and will be removed, continue with {}",
                                       ghost.callsign, callsign));
        }
        g_ghostCallsigns.push_back(ghostCallsign);
        ghost.removeAircraftFromSim();
        return;
    }
}

bool gf_isGhostCallsign(const std::string& callsign) {
    // Must come first: on an empty string size() - 1 would wrap round to a huge length.
    if (callsign.empty())
        return false;
    // Drops the last character whatever it is, so the answer means something only for a callsign
    // ending in an underscore.
    const std::string_view original(callsign.data(), callsign.size() - 1);
    for (const LiveAc& ac : g_liveAcs)
        if (ac.spawnState != SpawnState::removingfromsim && ac.callsign == original)
            return true;
    return false;
}

void LiveAc::removeStaticDuplicates(bool onGround) {
    if (callsign.empty())
        return;
    // Used only together with ghostCallsign, so a normal callsign is not compared without its last
    // character.
    const std::string_view shortened(callsign.data(), callsign.size() - 1);
    const bool ghostCallsign = callsign.back() == '_';
    const char* where = onGround ? "on ground" : "airborne";
    for (StaticAc& other : g_staticAcs) {
        // Only aircraft that stand in the simulator are compared; queued ones are left alone here.
        if (other.spawnState != SpawnState::active)
            continue;
        // The address decides first, but only for aircraft from parked traffic, whose ptHexid can
        // be compared with a live address.
        if (other.kind == 0 && other.ptHexid == hexid) {
            if (LOG.value)
                gf_logLine(fmt::format("{:8}: {:8} removed, new {} '{}' has same hexid", gf_standText(other.standId),
                                       other.callsign, where, callsign));
            other.removeAircraftFromSim();
            return;
        }
        // Without the test for empty, two aircraft with unknown registrations would count as the
        // same one.
        if (!registration.empty() && registration == other.registration) {
            if (LOG.value)
                gf_logLine(fmt::format("{:8}: {:8} {} removed, new {} '{}' has same regcode {}",
                                       gf_standText(other.standId), other.callsign, other.registration, where,
                                       callsign, registration));
            other.removeAircraftFromSim();
            return;
        }
        // Either callsign of the static aircraft's visit may match. A live AB12 replaces a static
        // one coupled as AB12 and AB13, and a live ghost AB12_ does so too. The own second
        // callsign is compared only when set, as two empty ones would match.
        const bool sameCallsign =
            callsign == other.coupledCallsign1 || callsign == other.coupledCallsign2 ||
            (!coupledCallsign2.empty() &&
             (coupledCallsign2 == other.coupledCallsign1 || coupledCallsign2 == other.coupledCallsign2)) ||
            (ghostCallsign && (shortened == other.coupledCallsign1 || shortened == other.coupledCallsign2));
        if (sameCallsign) {
            if (LOG.value)
                gf_logLine(fmt::format("{:8}: {:8} '{} {}' removed, new {} {} '{}' '{}' has {} callsign",
                                       gf_standText(other.standId), other.callsign, other.coupledCallsign1,
                                       other.coupledCallsign2, where, callsign, coupledCallsign1, coupledCallsign2,
                                       callsign == other.coupledCallsign1 ? "same" : "coupled"));
            other.removeAircraftFromSim();
            return;
        }
    }
}

void LiveAc::avoidStaticCollision() {
    // Aircraft on the take-off or landing roll do not clear static ones away.
    if (landingRoll || takeOff)
        return;
    // Kept in the aircraft as the position of its latest check.
    collisionCheckPos = Lalo{pose.latitude, pose.longitude};
    for (StaticAc& other : g_staticAcs) {
        if (other.spawnState != SpawnState::active || other.callsign == callsign)
            continue;
        // Measured from the stand, with 10 percent added to the two half spans: 0.01 and 0.02 nm
        // give a limit of 0.033 nm.
        if (gf_distanceNm(Lalo{other.standLat, other.standLon}, collisionCheckPos) <=
            1.1 * (other.halfSpan + halfSpan)) {
            if (LOG.value)
                gf_logLine(fmt::format("{:8}: {:8} removed for collision avoidance with static {}",
                                       gf_standText(other.standId), other.callsign, callsign));
            other.removeAircraftFromSim();
            return;
        }
    }
}

void removeAllStatic() {
    for (StaticAc& ac : g_staticAcs)
        gf_withdrawOrRemove(ac, g_staticCreationQueue);
    // Erased after the loop, because erasing inside it would upset the iteration. Entries without
    // the flag stay in the table.
    std::erase_if(g_staticAcs, [](const StaticAc& ac) { return ac.withdrawnFlag; });
}

void removeAllLive() {
    for (LiveAc& ac : g_liveAcs)
        gf_withdrawOrRemove(ac, g_liveCreationQueue);
    std::erase_if(g_liveAcs, [](const LiveAc& ac) { return ac.withdrawnFlag; });
}

void gf_clearUserStand() {
    const auto stand = gf_findStandByName(g_userStand);
    if (g_userStand.empty() || stand == g_stands.end())
        return;
    // Static aircraft are searched first and at most one aircraft is removed per call.
    for (StaticAc& ac : g_staticAcs)
        if (ac.spawnState == SpawnState::active && ac.standId == stand->number) {
            ac.removeAircraftFromSim();
            return;
        }
    // A live aircraft must be parked, so one that is still taxiing to the stand or has just left
    // it stays.
    for (LiveAc& ac : g_liveAcs)
        if (ac.motionState == MotionState::parked && ac.spawnState == SpawnState::active &&
            ac.standId == stand->number) {
            ac.removeAircraftFromSim();
            return;
        }
}
