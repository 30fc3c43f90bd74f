#pragma once
// A clean traffic manager for one test: empty tables and queues, a small aircraft database, the
// settings the rules read at their defaults, and helpers to build traffic records and aircraft.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/logcapture.h"
#include "platform/simconnect/simworld.h"
#include <memory>
#include "records/simtypes.h"
#include "records/trafficrecords.h"
#include "traffic/liveac.h"

namespace trafficfixture {

// A traffic record of a live aircraft (ground when alt is 0).
TrafficRecord record(uint32_t hexid, double time, double lat, double lon, double alt, double gs, double track,
                     const std::string& callsign = "DLH123", const std::string& type = "A320",
                     const std::string& registration = "D-AIZA");
PosSample sample(double lat, double lon, double alt, double gs, double track, int32_t playOutTick);

// The events and removals queued for the simulator so far (copies taken under the mutex).
std::vector<ClientEvent> queuedEvents();
std::vector<uint32_t> queuedRemovals();
std::vector<CreationRequest> queuedCreations();
void clearSimQueues();

}  // namespace trafficfixture

class TrafficTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A live aircraft in the table, built like the merge builds it, in the given spawn state.
    LiveAc& addLive(uint32_t hexid, const std::string& callsign, SpawnState state, const PosSample& first,
                    const std::string& type = "A320");
    StaticAc& addStatic(uint32_t number, const std::string& callsign, SpawnState state, int32_t standNumber = 0);
    // A livery title owned by the test (titles are views of the livery index in the program).
    std::string_view title(const std::string& text);
    // Runs the tick n times.
    void ticks(int n);
    // Sets the tick counter (it is never reset by the program).
    void setTick(int32_t tick);

    qlbytest::LogCapture log;

private:
    std::deque<std::string> m_titles;
};

// A running SimWorld with one connection of the test's own as g_hSimConnect, and no SimClient
// thread: what the manager sends is read from the world's transcript and the link's queues.
class WorldTest : public TrafficTest {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual SimScenario scenario() const;
    // Transcript lines that begin with the prefix.
    int count(const std::string& prefix) const;
    std::vector<std::string> lines(const std::string& prefix) const;

    std::unique_ptr<SimWorld> world;
};
