// Live aircraft that are static ones too, collisions with static aircraft, emptying the statics.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "trafficfixture.h"
#include "traffic/ghosts.h"
#include "scenery/parkairport.h"
#include "records/stand.h"
#include "traffic/tables.h"

using trafficfixture::sample;

namespace {

// The two helpers put active static aircraft into g_staticAcs and an active live one into
// g_liveAcs. A test then calls one clean-up routine and reads the outcome from those tables, the
// log and the queues. Checks such as g_staticAcs[0] depend on the order in which a test adds its
// statics.
class StaticDuplicateTest : public TrafficTest {
protected:
    StaticAc& parked(uint32_t number, const std::string& callsign, int32_t standNumber) {
        StaticAc& ac = addStatic(number, callsign, SpawnState::active, standNumber);
        // An id derived from the number shows which object was queued for removal: static 1
        // appears as 101 in g_removeQueue.
        ac.objectid = 100 + number;
        return ac;
    }
    LiveAc& live(const std::string& callsign) {
        LiveAc& ac = addLive(0x3C0001, callsign, SpawnState::active, sample(50, 8, 0, 10, 90, 0));
        ac.objectid = 90;
        return ac;
    }
};

}  // namespace

// The first case matches by hexid and by registration, and its log line names the hexid, so that
// is compared first. In the last two the first static matches by callsign only while the second
// shares the registration. The first one still goes, so the order in the table outranks the kind
// of match.
TEST_F(StaticDuplicateTest, FirstMatchingStaticIsRemovedHexidFirst) {
    struct Case {
        const char* what;
        int32_t kind;
        uint32_t ptHexid;
        const char* registration;
        const char* coupled1;
        const char* liveCallsign;
        const char* line;  // the log line's tail
    };
    const Case cases[] = {
        {"same hexid", 0, 0x3C0001, "D-AIZA", "X", "DLH1", "removed, new on ground 'DLH1' has same hexid"},
        {"same registration", 1, 0, "D-AIZA", "X", "DLH1", "D-AIZA removed, new on ground 'DLH1' has same regcode D-AIZA"},
        {"same callsign", 1, 0, "", "DLH1", "DLH1", "'DLH1 ' removed, new on ground DLH1 'DLH1' '' has same callsign"},
        {"ghost callsign", 1, 0, "", "DLH1", "DLH1_", "'DLH1 ' removed, new on ground DLH1_ 'DLH1_' '' has coupled callsign"},
    };
    for (const Case& c : cases) {
        SetUp();
        StaticAc& other = parked(3, "DLH1*", 0);
        other.kind = c.kind;
        other.ptHexid = c.ptHexid;
        other.registration = c.registration;
        other.coupledCallsign1 = c.coupled1;
        parked(4, "DLH4*", 0).registration = "D-AIZA";  // a second match stays
        LiveAc& ac = live(c.liveCallsign);
        ac.registration = "D-AIZA";
        ac.coupledCallsign1 = c.liveCallsign;
        ac.removeStaticDuplicates(true);
        EXPECT_EQ(g_staticAcs[0].spawnState, SpawnState::removingfromsim) << c.what;
        EXPECT_EQ(g_staticAcs[1].spawnState, SpawnState::active) << c.what;
        EXPECT_TRUE(log.contains(std::string("sid==0? : DLH1*    ") + c.line)) << c.what;
        TearDown();
    }
    // GoogleTest calls TearDown once more after the body, so the fixture has to be set up again
    // after the loop's last TearDown.
    SetUp();
}

// Half spans are held in nautical miles, hence the division by 1852. The limit is 1.1 x (17.9 +
// 17.9) = 39.4 m. The second static is nearer, about 22 m away, yet stays: one call removes one
// static, the first found in the table rather than the closest.
TEST_F(StaticDuplicateTest, CollisionAvoidanceRemovesOneStaticWithinTheSummedSpans) {
    LiveAc& ac = live("DLH1");
    ac.halfSpan = 17.9 / 1852;
    ac.pose.latitude = 50;
    ac.pose.longitude = 8;
    StaticAc& close = parked(3, "DLH3*", 0);
    close.halfSpan = 17.9 / 1852;
    close.standLat = 50.0003;  // about 33 m: within 1.1 x 35.8 m
    close.standLon = 8;
    StaticAc& alsoClose = parked(4, "DLH4*", 0);
    alsoClose.standLat = 50.0002;
    alsoClose.standLon = 8;
    ac.avoidStaticCollision();
    EXPECT_EQ(g_staticAcs[0].spawnState, SpawnState::removingfromsim);
    EXPECT_EQ(g_staticAcs[1].spawnState, SpawnState::active);
    EXPECT_DOUBLE_EQ(ac.collisionCheckPos.lat, 50);
    // Not while taking off or rolling out.
    ac.takeOff = true;
    ac.avoidStaticCollision();
    EXPECT_EQ(g_staticAcs[1].spawnState, SpawnState::active);
}

// S2 still has its request in the creation queue, so request and entry both vanish. S3 has none
// there, so its creation is taken to be under way and the entry stays to carry the cancel flag.
// Only the active S1 goes through the remove queue.
TEST_F(StaticDuplicateTest, FlushStaticWithdrawsQueuedOnesAndCancelsThoseBeingCreated) {
    parked(1, "S1*", 0);
    addStatic(2, "S2*", SpawnState::adding2sim);
    addStatic(3, "S3*", SpawnState::adding2sim);
    CreationRequest queued;
    queued.callsign = "S2*";
    g_staticCreationQueue.push_back(queued);
    removeAllStatic();
    ASSERT_EQ(g_staticAcs.size(), 2u);
    EXPECT_EQ(g_staticAcs[0].spawnState, SpawnState::removingfromsim);
    EXPECT_EQ(g_staticAcs[1].callsign, "S3*");
    EXPECT_TRUE(g_staticAcs[1].cancelFlag);
    EXPECT_TRUE(g_staticCreationQueue.empty());
    EXPECT_EQ(g_removeQueue, std::deque<uint32_t>{101});
}

// Static and live aircraft both refer to stand 7. The first call with a reserved stand takes the
// static and leaves the live one alone. By the second call the static is already being removed, so
// the live aircraft's turn comes.
TEST_F(StaticDuplicateTest, UserStandIsClearedOfItsStaticElseItsParkedLiveAircraft) {
    gf_clearUserStand();  // no reserved stand: nothing
    Stand stand("B12", {}, 50, 8, 0, 30, false, false, false);
    stand.number = 7;
    g_stands.push_back(stand);
    g_userStand = "B12";
    LiveAc& ac = live("DLH1");
    ac.standId = 7;
    ac.motionState = MotionState::parked;
    parked(5, "S5*", 7);
    gf_clearUserStand();
    EXPECT_EQ(g_staticAcs[0].spawnState, SpawnState::removingfromsim);
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::active);
    gf_clearUserStand();
    EXPECT_EQ(g_liveAcs[0].spawnState, SpawnState::removingfromsim);
}

TEST_F(StaticDuplicateTest, GhostOfAnAircraftBeingRemovedIsNoGhost) {
    LiveAc& ac = live("ABC1");
    EXPECT_TRUE(gf_isGhostCallsign("ABC1_"));
    EXPECT_FALSE(gf_isGhostCallsign("ABC2_"));
    // The callsign without its trailing underscore must belong to a live aircraft that stays; one
    // on its way out no longer makes ABC1_ a ghost.
    ac.removeAircraftFromSim();
    EXPECT_FALSE(gf_isGhostCallsign("ABC1_"));
}
