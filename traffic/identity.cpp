// Identity changes carried by new traffic records of a live aircraft.
#include <fmt/format.h>

#include "core/log.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/regcodes.h"
#include "liveries/uncreatable.h"
#include "scenery/parkairport.h"
#include "traffic/ghosts.h"
#include "traffic/tables.h"

// Takes over callsign, route and registration from a new record and decides whether the aircraft
// must be created again. A buffered aircraft just gets the new values through updateIdentity; an
// active one goes through mergeRoute and mergeRegistration, which return true when nothing calls
// for a respawn. The registration checks may replace airline and type and drop the livery through
// forgetLivery. During take-off, approach, pushback or waiting the identity is left alone.
bool LiveAc::mergeIdentity(TrafficRecord& record) {
    if (takeOff || approach)
        return true;
    if (spawnState == SpawnState::buffer) {
        updateIdentity(record);
        return true;
    }
    if (spawnState != SpawnState::active || motionState == MotionState::pushing_back || waitCount > 0)
        return true;
    bool same = mergeRoute(record);
    // A changed route skips the registration of this record; a later record with the same route
    // can still bring it in.
    if (same)
        same = mergeRegistration(record);
    // With GUID_CHANGES off the merged values stay in the aircraft, but its object is not replaced
    // and the result is true.
    auto respawn = [this] {
        if (!GUID_CHANGES.value)
            return true;
        if (LOG.value)
            gf_logLine(fmt::format("          {} respawns", csRegRouteText()));
        liveryRespawn();
        return false;
    };
    const std::string& newCallsign = record.ac.callsign;
    if (!newCallsign.empty() && newCallsign != callsign && newCallsign != registration) {
        // A trailing underscore sends the callsign to the ghost test. A ghost's callsign is not
        // taken over, and the result is false without a respawn, even if the route changed above.
        if (newCallsign.back() == '_') {
            if (gf_isGhostCallsign(newCallsign))
                return false;
        } else {
            ghostCheck(newCallsign);
        }
        callsign = newCallsign;
        coupledCallsign1 = newCallsign;
        coupledCallsign2.clear();
        return respawn();
    }
    if (same)
        return true;
    return respawn();
}

// Empty fields of the record never overwrite known values.
void LiveAc::updateIdentity(const TrafficRecord& record) {
    updateRoute(record);
    if (!record.ac.callsign.empty())
        callsign = record.ac.callsign;
    if (!record.ac.registration.empty())
        registration = record.ac.registration;
}

void LiveAc::updateRoute(const TrafficRecord& record) {
    if (!record.ac.destination.empty())
        destination = record.ac.destination;
    if (!record.ac.origin.empty())
        origin = record.ac.origin;
}

// Fills an empty origin or destination, and replaces a known route only when both ends differ.
// Held AAA to BBB, a record of AAA to CCC changes nothing.
bool LiveAc::mergeRoute(const TrafficRecord& record) {
    const AcData& r = record.ac;
    bool changed = false;
    if (destination.empty() && !r.destination.empty()) {
        destination = r.destination;
        changed = true;
    }
    if (origin.empty() && !r.origin.empty()) {
        origin = r.origin;
        changed = true;
    }
    if (!destination.empty() && !r.destination.empty() && destination != r.destination && !origin.empty() &&
        !r.origin.empty() && origin != r.origin) {
        const std::optional<Airport> park = gf_parkAirportCopy();
        // Keeps the departure from the park airport when the record already shows a flight back to
        // it. With AAA as the park airport and AAA to BBB held, BBB to AAA is ignored, while CCC
        // to DDD replaces the route.
        const bool reversed = park && origin == park->iata && origin == r.destination;
        if (!reversed) {
            origin = r.origin;
            destination = r.destination;
            changed = true;
            if (touchedDown && motionState != MotionState::parked && motionState != MotionState::parking) {
                setMotionState(MotionState::taxi);
                // The way on to a stand starts from the heading the aircraft has now.
                targetHeading = pose.heading;
            }
        }
    }
    return !changed;
}

// A registration equal to the callsign counts as not yet known, since spawnDecision may have made
// the callsign from it. False means that the livery was dropped.
bool LiveAc::mergeRegistration(TrafficRecord& record) {
    const std::string& newRegistration = record.ac.registration;
    if (newRegistration.empty())
        return true;
    bool keep;
    if (registration.empty())
        keep = !checkNewRegistration(record);
    else if (registration == callsign && newRegistration != registration)
        keep = !checkNewRegistration(record);
    else if (newRegistration == registration)
        keep = true;
    else
        keep = !checkChangedRegistration(record);
    // Stored only after the checks, which compare with the old value, and stored whatever they
    // decide.
    registration = newRegistration;
    return keep;
}

bool LiveAc::checkNewRegistration(const TrafficRecord& record) {
    const std::string& newRegistration = record.ac.registration;
    const auto title = g_regcodeTitles.find(newRegistration);
    if (title != g_regcodeTitles.end()) {
        // The registration has its own livery title. If the aircraft wears it already, nothing
        // changes; otherwise the livery is dropped, even when the database has no record for
        // airline and type.
        if (title->second == liveryTitle)
            return false;
        if (auto dbase = gf_findDbaseRecord(newRegistration)) {
            airline = dbase->airl;
            type = dbase->type;
        }
        forgetLivery();
        return true;
    }
    if (newRegistration == registration)
        return false;
    const auto dbase = gf_findDbaseRecord(newRegistration);
    if (dbase && !(dbase->airl == airline && dbase->type == type)) {
        // An operator equal to the present airline settles it: the livery stays, even if the type
        // differs.
        if (!dbase->opr.empty() && dbase->opr == airline)
            return false;
        airline = dbase->opr.empty() ? dbase->airl : dbase->opr;
        type = dbase->type;
        forgetLivery();
        return true;
    }
    return false;
}

// A known registration is replaced by another one, so the database alone is not enough: the
// callsign's airline must agree. If the database says BBB, a callsign prefix BBB takes over
// airline and type, while a prefix AAA leaves them. The prefix is also written into the record.
bool LiveAc::checkChangedRegistration(TrafficRecord& record) {
    const auto dbase = gf_findDbaseRecord(record.ac.registration);
    if (!dbase || (dbase->airl == airline && dbase->type == type))
        return false;
    if (!dbase->opr.empty() && dbase->opr == airline)
        return false;
    const auto prefix = gf_callsignAirlinePrefix(record.ac.callsign);
    if (!prefix)
        return false;
    record.ac.airline = *prefix;
    if (record.ac.airline == dbase->airl || (!dbase->opr.empty() && record.ac.airline == dbase->opr)) {
        airline = dbase->opr.empty() ? dbase->airl : dbase->opr;
        type = dbase->type;
        forgetLivery();
        return true;
    }
    return false;
}

// The next creation matches a livery again. The aircraft keeps moving as it does: only a
// respawned object starts again at birth (gf_onObjectRemoved).
void LiveAc::forgetLivery() {
    // Both places must be cleared: spawnLiveAc looks in g_keptLiveries before it matches, and
    // would bring the old title back.
    g_keptLiveries.erase(hexid);
    liveryTitle = {};
}
