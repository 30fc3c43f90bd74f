// A static parking choice parked at once, for the benchmarks that need static aircraft on their
// stands (header only: bench_support's counting operator new is not linked by them).
#pragma once

#include <cstdint>
#include <utility>

#include "records/stand.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

// Adds the choice as an active static aircraft on its stand, as its placement would, with hexid
// `number` and the given object id.
inline StaticAc& gf_benchParkChoice(const StaticChoice& choice, uint32_t number, uint32_t objectId)
{
    AcData identity;
    identity.airline = choice.airline;
    identity.type = choice.type;
    identity.callsign = lf_detcs(choice);
    identity.coupledCallsign1 = choice.callsign;
    identity.coupledCallsign2 = choice.callsign2;
    identity.registration = choice.registration;
    AcRecord record(std::move(identity));
    record.hexid = number;
    const Stand& stand = *gf_standByNumber(choice.standNumber);
    StaticAc& ac = g_staticAcs.emplace_back(std::move(record), stand.latitude, stand.longitude, stand.heading,
                                            stand.number, stand.cargo);
    ac.kind = choice.kind;
    ac.spawnState = SpawnState::active;
    ac.objectid = objectId;
    return ac;
}
