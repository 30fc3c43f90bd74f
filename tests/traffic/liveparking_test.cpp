// Stand conflicts between live aircraft.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "trafficfixture.h"
#include "traffic/liveparking.h"
#include "records/stand.h"
#include "traffic/tables.h"

using trafficfixture::sample;

namespace {

class StandConflictTest : public TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        for (int32_t number : {1, 2}) {
            Stand stand(number == 1 ? "A1" : "A2", {}, 50 + number * 0.0003, 8, 0, 30, false, false, false);
            stand.number = number;
            g_stands.push_back(stand);
        }
        g_stands[0].neighbours = {2};
    }
    LiveAc& occupant(const std::string& callsign, int32_t standNumber, MotionState state = MotionState::parked) {
        LiveAc& ac = addLive(0x3C0001 + static_cast<uint32_t>(g_liveAcs.size()), callsign, SpawnState::active,
                             sample(50, 8, 0, 0, 0, 0));
        ac.objectid = 60 + static_cast<uint32_t>(g_liveAcs.size());
        ac.standId = standNumber;
        ac.motionState = state;
        return ac;
    }
};

}  // namespace

TEST_F(StandConflictTest, NewcomerClaimsAStandFromAWeakerOccupant) {
    struct Case {
        const char* occupant;
        const char* newcomer;
        bool confirmed;
        bool mayTake;
        bool removed;
    };
    const Case cases[] = {
        {"DLH1", "DLH1", true, true, true},      // the same aircraft again
        {"DLH1", "DLH1_", false, false, false},  // the newcomer is the occupant's ghost
        {"DLH1_", "DLH1", true, true, true},     // the occupant is the newcomer's ghost
        {"DLH1_", "BAW2", true, true, true},     // a ghost gives way to a real callsign
        {"DLH1", "BAW2_", false, false, false},  // a ghost does not push a real one off
        {"DLH1", "BAW2", true, false, false},    // the occupant's data keep it there
        {"DLH1", "BAW2", false, true, true},
    };
    for (const Case& c : cases) {
        SetUp();
        LiveAc& ac = occupant(c.occupant, 1);
        ac.standConfirmed = c.confirmed;
        EXPECT_EQ(gf_claimStandFromLive(1, c.newcomer), c.mayTake) << c.occupant << " " << c.newcomer;
        EXPECT_EQ(ac.spawnState == SpawnState::removingfromsim, c.removed) << c.occupant << " " << c.newcomer;
    }
    SetUp();
    occupant("DLH1", 1, MotionState::taxi);
    EXPECT_TRUE(gf_claimStandFromLive(1, "BAW2"));
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::active);
}

TEST_F(StandConflictTest, ParkingAircraftClearsItsStandAndCloseNeighbours) {
    occupant("ON1", 1);
    occupant("NEXT2", 2, MotionState::pushing_back);
    LiveAc& parking = occupant("BAW9", 0, MotionState::parking);
    gf_clearStandOfLive(1, parking);
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::removingfromsim);
    // Stand 2 lies about 33 m away, within 1.1 x the two A320 half spans.
    gf_clearAdjacentLive(2, parking, g_stands[0]);
    EXPECT_EQ(g_liveAcs[1].spawnState, SpawnState::removingfromsim);
    EXPECT_TRUE(log.contains("A2      : NEXT2    removed by parking BAW9 at adjacent and possibly colliding stand A1"));
}
