#pragma once
// Live aircraft moving along tracks built in the test: an aircraft already active in the simulator,
// samples placed by bearing and distance, and a tick loop over the live table.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/geodesy.h"
#include "trafficfixture.h"
#include "traffic/tables.h"

class MotionTest : public TrafficTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // An active live aircraft whose pose stands at the first sample, heading along its track; on
    // the ground when the first sample is, with the creation values of a new aircraft of its type.
    LiveAc& mover(uint32_t hexid, const std::string& callsign, const std::vector<PosSample>& samples,
                  MotionState state, const std::string& type = "A320");
    // Runs the live table for n ticks (update, compaction, buffer exchange, tick counter).
    void step(int n);
    // Steps until the predicate holds or the tick limit is reached; false at the limit.
    bool stepUntil(const std::function<bool()>& done, int limit);

    // Simulator events of one object with one event id, in order.
    static std::vector<uint32_t> eventData(uint32_t objectId, uint32_t eventId);
    // The seven light values of the last light states queued for the object (empty when none).
    static std::vector<uint32_t> lastLights(uint32_t objectId);
    // A stand of the park airport's table (number = its position in the table).
    Stand& addStand(const std::string& name, double lat, double lon, double headingDeg, double radiusMetres,
                    bool cargo = false);
    // Sets the park airport (code, position, elevation in feet).
    static void setParkAirport(const std::string& code, double lat, double lon, double elevation);
};

namespace motionfixture {
// A sample at a distance (nm) and bearing (degrees) from another one, its track that bearing.
PosSample towards(const PosSample& from, double bearingDeg, double nm, double alt, double gs, int32_t tick);
inline Lalo lalo(const PosSample& s) { return Lalo{s.lat, s.lon}; }
inline Lalo lalo(const AiPositionData& p) { return Lalo{p.latitude, p.longitude}; }
}  // namespace motionfixture
