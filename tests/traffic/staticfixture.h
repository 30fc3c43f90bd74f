#pragma once
// The static parking at a park airport for one test: EGLL as the park airport, installed liveries
// for the test's fleet, the parking settings at known values, now Wednesday half-hour 20, stands
// built in the test, and, for the tests that need parked traffic, the RealTraffic stand-in with
// a logged-in Traffic Reader.
#include <memory>
#include <string>
#include <vector>

#include "common/rtsession.h"
#include "common/workfolder.h"
#include "core/geodesy.h"
#include "records/stand.h"
#include "scenery/airports.h"
#include "trafficfixture.h"

namespace staticfixture {

inline const Lalo kEgll{51.4700, -0.4543};
// The point metres north and east of EGLL's reference.
Lalo at(double north, double east);
// A schedule entry (source 1, real unless soft, index 0: numbered by link()).
StandOption entry(const std::string& airline, const std::string& type, const std::string& reg, const std::string& callsign,
                  int32_t day, std::initializer_list<int> halfHours, bool soft = false, const std::string& callsign2 = "");

}  // namespace staticfixture

class StaticParkingTest : public TrafficTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The stand-in server with a logged-in Traffic Reader (its parked list set by the test).
    virtual bool withServer() const { return false; }

    // A stand of the park airport; link() numbers the table, its entries and the neighbours.
    Stand& addStand(const std::string& name, const Lalo& position, double radiusMetres = 30, double headingDeg = 0);
    static void link();
    // A live aircraft standing on the stand in the motion state.
    LiveAc& liveOn(int32_t standNumber, const std::string& callsign, MotionState state, const std::string& type = "A320");
    // A static aircraft on the stand (kind, parked since the slot).
    StaticAc& staticOn(int32_t standNumber, const std::string& callsign, SpawnState state, int32_t kind, WeekSlot since,
                       const std::string& type = "A320");
    // The parked list of the stand-in: (hexid, stand name, position, callsign, registration, type, age in half-hours).
    struct Parked {
        std::string hexid, stand;
        Lalo position;
        std::string callsign, registration, type;
        int ageHalfHours;
    };
    void serveParked(const std::vector<Parked>& parked);
    // The log so far.
    std::string logText() const;
    bool logged(const std::string& text) const { return logText().find(text) != std::string::npos; }

    std::unique_ptr<qlbytest::WorkFolder> work;
    std::unique_ptr<rttest::RtSession> session;

private:
    std::vector<Airport> m_savedAirports;
};
