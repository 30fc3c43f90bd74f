// Hand-over of traffic batches, the plausibility of merged records and the live limit.
#include <gtest/gtest.h>

#include <thread>

#include "core/settings.h"
#include "realtraffic/handover.h"
#include "realtraffic/trafficreader.h"
#include "trafficfixture.h"
#include "traffic/merge.h"
#include "scenery/parkairport.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

using trafficfixture::record;
using trafficfixture::sample;

namespace {

// Checks the way of traffic records from the reader's batch into the live aircraft. A batch gets
// its play-out ticks from the delay, the current tick and its median time; it is then merged at
// once or, at the live delay of 30, left in g_trafficHandover. Other tests pass single records
// straight to mergeTrafficRecord, where lastRecordTime tells whether a record was taken, and
// further ones cover the live limit and the collected ids. The last test runs merging and ticking
// in two threads, as both work on the same global tables.
class MergeTest : public TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        g_trafficReader.records.clear();
        // Expected play-out ticks below are all relative to this value.
        setTick(5000);
    }
    void TearDown() override {
        g_trafficReader.records.clear();
        TrafficTest::TearDown();
    }
    // Hands the records to gf_mergeTraffic as the reader's batch.
    void merge(std::vector<TrafficRecord> batch, int delay) {
        g_trafficReader.records = std::move(batch);
        gf_mergeTraffic(delay);
    }
};

}  // namespace

// With nothing to merge, the time of the last data is still reset to 0, and no empty batch waits
// for the hand-over.
TEST_F(MergeTest, EmptyBatchOnlyClearsTheLastDataTime) {
    g_trafficReader.lastDataTime = 123.0;
    merge({}, 30);
    EXPECT_EQ(g_trafficReader.lastDataTime.load(), 0.0);
    EXPECT_TRUE(g_trafficHandover.empty());
}

TEST_F(MergeTest, PlayOutTicksFollowTheBatchMedian) {
    // History batch: merged at once; median of 10, 11, 12, 13 is 12.
    std::vector<TrafficRecord> batch;
    // Unsorted on purpose of the check: in order they are 10, 11, 12, 12.57 and 13, so the middle
    // one is 12.
    const double times[] = {13.0, 10.0, 12.0, 11.0, 12.57};
    // Each aircraft needs its own callsign, since a new one with the callsign and type of a live
    // aircraft is dropped.
    for (uint32_t i = 0; i < 5; ++i)
        batch.push_back(record(0x3C0001 + i, times[i], 50 + i * 0.1, 8, 0, 12, 90, "DLH" + std::to_string(i)));
    merge(std::move(batch), 6);
    EXPECT_TRUE(g_trafficReader.records.empty());
    // An assertion that stops the test, because tickOf below dereferences the found aircraft
    // without a check.
    ASSERT_EQ(g_liveAcs.size(), 5u);
    auto tickOf = [](uint32_t hexid) { return gf_findLiveAc(hexid)->stream.front().playOutTick; };
    // A second has 100 ticks: delay 6 gives 600, on top of tick 5000. A record's distance from the
    // median is added, so 10 s lands 200 ticks earlier.
    EXPECT_EQ(tickOf(0x3C0003), 600 + 5000);        // at the median
    EXPECT_EQ(tickOf(0x3C0002), 600 + 5000 - 200);  // 2 s older
    EXPECT_EQ(tickOf(0x3C0001), 600 + 5000 + 100);  // 1 s newer
    // 0.57 s would be 57 ticks but comes out as 50, so offsets are brought to a coarser step.
    EXPECT_EQ(tickOf(0x3C0005), 600 + 5000 + 50);   // 0.57 s newer

    // A single record plays at delay x 100 + the tick.
    SetUp();
    // A lone record is its own median, so its time of 99 has no influence.
    merge({record(0x3C0009, 99.0, 50, 8, 0, 12, 90)}, 0);
    EXPECT_EQ(g_liveAcs.at(0).stream.front().playOutTick, 5000);
}

TEST_F(MergeTest, LiveBatchIsHandedOverOnlyWhenReadyAndTheListIsEmpty) {
    merge({record(0x3C0001, 10, 50, 8, 0, 12, 90), record(0x3C0002, 10, 50.1, 8, 0, 12, 90, "DLH2")}, 30);
    EXPECT_TRUE(g_trafficReader.records.empty());
    ASSERT_EQ(g_trafficHandover.size(), 2u);
    // Both records have time 10, which is the median, leaving 30 x 100 plus the tick.
    EXPECT_EQ(g_trafficHandover[0].pos.playOutTick, 3000 + 5000);
    EXPECT_TRUE(g_liveAcs.empty());
    // The previous batch is not merged yet: the next one is dropped whole.
    merge({record(0x3C0003, 12, 50, 8, 0, 12, 90, "DLH3")}, 30);
    EXPECT_TRUE(g_trafficReader.records.empty());
    // Still the two records of the first batch: the later one is neither appended nor put in their
    // place, and the reader's list is emptied all the same.
    EXPECT_EQ(g_trafficHandover.size(), 2u);
    // Not ready: dropped.
    g_trafficHandover.clear();
    // The hand-over list was just emptied, so only the missing readiness can cause the drop.
    gf_setManagerReady(false);
    merge({record(0x3C0003, 12, 50, 8, 0, 12, 90, "DLH3")}, 30);
    EXPECT_TRUE(g_trafficHandover.empty());
    EXPECT_TRUE(g_trafficReader.records.empty());
}

TEST_F(MergeTest, RecordsOfAKnownAircraftMustBePlausible) {
    struct Case {
        const char* what;
        double lastGs, lastTrack, lastAlt;
        double gs, track, alt, dt;
        int32_t waitCount;
        bool merged;
    };
    // Most rules are shown as a pair on either side of a limit. The distance rules work out as
    // speed times time: 400 kt is about 205.8 m/s, so 2.18 s give 449 m and 2.2 s 453 m; 10 kt is
    // about 5.14 m/s, so 3.8 s give 19.5 m and 4.0 s 20.6 m. A turn of 1.5 degrees lets a record
    // pass after only 2.0 s, one of 1 degree does not.
    const Case cases[] = {
        {"exactly 1 s newer", 50, 90, 0, 50, 120, 0, 1.0, 0, false},
        {"1.01 s newer", 50, 90, 0, 50, 120, 0, 1.01, 0, true},
        {"100 kt to 10 kt", 100, 90, 0, 10, 120, 0, 20, 0, false},
        {"100 kt to 11 kt", 100, 90, 0, 11, 120, 0, 20, 0, true},
        {"4 kt to 80 kt", 4, 90, 0, 80, 120, 0, 20, 0, false},
        {"4 kt to 79 kt", 4, 90, 0, 79, 120, 0, 20, 0, true},
        {"80 kt to 5 kt", 80, 90, 0, 5, 120, 0, 20, 0, false},
        {"400 kt straight within 450 m", 400, 90, 8000, 400, 91, 8000, 2.18, 0, false},
        {"400 kt straight beyond 450 m", 400, 90, 8000, 400, 91, 8000, 2.2, 0, true},
        {"400 kt turning", 400, 90, 8000, 400, 91.5, 8000, 2.0, 0, true},
        {"standing for 15 s", 0, 90, 0, 0, 91, 0, 15.0, 0, false},
        {"standing for 15.1 s", 0, 90, 0, 0, 91, 0, 15.1, 0, true},
        {"rolling 20 m at 10 kt", 10, 90, 0, 10, 90, 0, 3.8, 0, false},
        {"rolling beyond 20 m", 10, 90, 0, 10, 90, 0, 4.0, 0, true},
        {"standing while invented samples fly", 0, 90, 0, 0, 91, 0, 5.0, 1, true},
    };
    for (const Case& c : cases) {
        SetUp();
        LiveAc& ac = addLive(0x3C0001, "DLH1", SpawnState::buffer, sample(50, 8, c.lastAlt, c.lastGs, c.lastTrack, 0));
        ac.waitCount = c.waitCount;
        // The new position is the same in all cases, more than 1 km from the old one. Refusals for
        // too short a distance therefore cannot come from the positions, only from speed and time.
        TrafficRecord r = record(0x3C0001, 1000.0 + c.dt, 50.01, 8.01, c.alt, c.gs, c.track, "DLH1");
        mergeTrafficRecord(r);
        // The aircraft takes over the time of a merged record unchanged, so exact comparison
        // works; after a refusal the old time of 1000 remains.
        EXPECT_EQ(ac.lastRecordTime == 1000.0 + c.dt, c.merged) << c.what;
    }
}

TEST_F(MergeTest, BufferedAircraftIgnoresRecordsAtTheParkAirportElevation) {
    {
        // The park airport is shared under this mutex, held only while elevation and code are set
        // and released before any merging.
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao = "EDDL";
        g_parkAirport.code = "EDDL";
        g_parkAirport.alt = 100;
    }
    LiveAc& buffered = addLive(0x3C0001, "DLH1", SpawnState::buffer, sample(50, 8, 0, 20, 90, 0));
    // 150 at 140 kt is only 50 above the airport's elevation of 100 and is refused, while the next
    // record with altitude 0 and 20 kt is taken.
    mergeTrafficRecord(record(0x3C0001, 1010, 50.01, 8.01, 150, 140, 90, "DLH1"));
    EXPECT_EQ(buffered.lastRecordTime, 1000.0);
    // May carry the same time as the refused record, because a refusal leaves lastRecordTime
    // untouched.
    mergeTrafficRecord(record(0x3C0001, 1010, 50.01, 8.01, 0, 20, 90, "DLH1"));
    EXPECT_EQ(buffered.lastRecordTime, 1010.0);
    // A new aircraft is not made from such a record either.
    mergeTrafficRecord(record(0x3C0002, 1010, 50.2, 8.2, 180, 140, 90, "DLH2"));
    EXPECT_EQ(gf_findLiveAc(0x3C0002), nullptr);
    // At 300, well above the elevation, the same aircraft is created; only the altitude differs
    // from the refused record.
    mergeTrafficRecord(record(0x3C0002, 1010, 50.2, 8.2, 300, 140, 90, "DLH2"));
    EXPECT_NE(gf_findLiveAc(0x3C0002), nullptr);
}

TEST_F(MergeTest, RecordsOfAnAircraftBeingReplacedAreDropped) {
    for (SpawnState state : {SpawnState::liveryrespawn, SpawnState::removingfromsim}) {
        SetUp();
        LiveAc& ac = addLive(0x3C0001, "DLH1", state, sample(50, 8, 0, 20, 90, 0));
        // By time and speed this record would pass: 10 s later at 20 kt is about 100 m. Only the
        // spawn state can stop it.
        mergeTrafficRecord(record(0x3C0001, 1010, 50.01, 8.01, 0, 20, 90, "DLH1"));
        EXPECT_EQ(ac.lastRecordTime, 1000.0);
        EXPECT_EQ(ac.stream.size(), 1u);
    }
}

TEST_F(MergeTest, NewAircraftNeedsAKnownTypeAndAShownCategory) {
    // Same callsign and type as another live aircraft: dropped.
    addLive(0x3C0001, "DLH1", SpawnState::active, sample(50, 8, 0, 20, 90, 0));
    // The hex id is new, so the match is made by callsign and type, not by id.
    mergeTrafficRecord(record(0x3C0002, 1010, 50.01, 8.01, 0, 20, 90, "DLH1", "A320"));
    EXPECT_EQ(gf_findLiveAc(0x3C0002), nullptr);
    // Unknown type: the database's type of the registration, else dropped.
    mergeTrafficRecord(record(0x3C0003, 1010, 50.1, 8.1, 0, 20, 90, "UPS1", "XXXX", "N401UP"));
    ASSERT_NE(gf_findLiveAc(0x3C0003), nullptr);
    EXPECT_EQ(gf_findLiveAc(0x3C0003)->type, "B744");
    mergeTrafficRecord(record(0x3C0004, 1010, 50.1, 8.1, 0, 20, 90, "ABC1", "XXXX", "N999ZZ"));
    EXPECT_EQ(gf_findLiveAc(0x3C0004), nullptr);
    mergeTrafficRecord(record(0x3C0005, 1010, 50.1, 8.1, 0, 20, 90, "DLH5", "", "D-AIZA"));
    ASSERT_NE(gf_findLiveAc(0x3C0005), nullptr);
    EXPECT_EQ(gf_findLiveAc(0x3C0005)->type, "A320");
    // Categories switched off are never created; Large always.
    LIGHT_AIRCRAFT.value = false;
    mergeTrafficRecord(record(0x3C0006, 1010, 50.2, 8.2, 0, 20, 90, "DEABC", "C172", ""));
    EXPECT_EQ(gf_findLiveAc(0x3C0006), nullptr);
    mergeTrafficRecord(record(0x3C0007, 1010, 50.2, 8.2, 0, 20, 90, "EWG7", "A320", ""));
    EXPECT_NE(gf_findLiveAc(0x3C0007), nullptr);
}

TEST_F(MergeTest, NewAircraftStartsBufferedWithItsCategoryValues) {
    mergeTrafficRecord(record(0x3C0001, 1010, 50, 8, 0, 20, 90, "BAW9", "B744", ""));
    const LiveAc* ac = gf_findLiveAc(0x3C0001);
    ASSERT_NE(ac, nullptr);
    EXPECT_EQ(ac->spawnState, SpawnState::buffer);
    EXPECT_EQ(ac->motionState, MotionState::birth);
    // Throttle, flaps, taxi speed and climb step are start values for this B744; the motion state
    // stays birth until the aircraft leaves the buffer.
    EXPECT_EQ(ac->throttleIndex, 5);
    EXPECT_EQ(ac->flapsIndex, 4);
    EXPECT_EQ(ac->coupledCallsign1, "BAW9");
    EXPECT_EQ(ac->lastRecordTime, 1010.0);
    EXPECT_DOUBLE_EQ(ac->standTaxiKt, 3.0);
    EXPECT_DOUBLE_EQ(ac->climbStepMax, 0.5);
    // A new aircraft starts with its turn rate at one step.
    EXPECT_DOUBLE_EQ(ac->turnRate, ac->turnStep);
    EXPECT_EQ(ac->stream.size(), 1u);
}

TEST_F(MergeTest, FarthestActiveAircraftMakesRoom) {
    for (double distance : {10.0, 10.05, 10.2}) {
        LiveAc& ac = addLive(0x400000 + static_cast<uint32_t>(distance * 100), "A" + std::to_string(distance),
                             SpawnState::active, sample(50, 8, 0, 0, 0, 0));
        ac.objectid = 10 + static_cast<uint32_t>(g_liveAcs.size());
        // 60 nm make one degree of latitude, so the pose puts the aircraft 10, 10.05 and 10.2 nm
        // north of the equator.
        ac.pose.latitude = distance / 60;
    }
    // Only the aircraft at 10.2 nm lies beyond 10.15, and it is also the farthest. It is marked
    // through its spawn state, while g_removeQueue stays empty.
    EXPECT_TRUE(gf_removeFarthestLive(10.15));
    EXPECT_TRUE(g_removeQueue.empty());
    // The call with -1 finds nothing to remove, although two aircraft are still active; the one at
    // 10.05 nm is checked below.
    EXPECT_FALSE(gf_removeFarthestLive(-1));
    EXPECT_EQ(g_liveAcs[2].spawnState, SpawnState::removingfromsim);
    EXPECT_EQ(g_liveAcs[1].spawnState, SpawnState::active);

    // A limit of 0 leaves room for nobody, so the two remaining aircraft have to go as well.
    MAX_LIVE_SEL.value = 0;
    gf_limitLiveCount();
    for (const LiveAc& ac : g_liveAcs)
        EXPECT_EQ(ac.spawnState, SpawnState::removingfromsim);
}

TEST_F(MergeTest, SeenTrafficIsTakenOverAndTheCollectingStops) {
    g_seenCallsigns = {"OLD1"};
    g_trafficReader.collectIds = true;
    {
        // The reader's sets are filled under their mutex, which is released before
        // gf_takeSeenTrafficIds runs.
        std::lock_guard lock(g_trafficReader.seenMutex);
        g_trafficReader.seenCallsigns = {"DLH1", "BAW2"};
        g_trafficReader.seenHexids = {0x3C0001};
    }
    gf_takeSeenTrafficIds();
    EXPECT_FALSE(g_trafficReader.collectIds);
    // The new set replaces the old one: OLD1 is gone, not joined with the others.
    EXPECT_EQ(g_seenCallsigns, (std::unordered_set<std::string>{"DLH1", "BAW2"}));
    EXPECT_EQ(g_seenHexids, std::unordered_set<uint32_t>{0x3C0001});
    EXPECT_TRUE(g_trafficReader.seenCallsigns.empty());
    EXPECT_TRUE(g_trafficReader.seenHexids.empty());
}

TEST_F(MergeTest, HistoryMergesAndTheTickNeverOverlap) {
    // The Traffic Reader merges its history buffers while the controller ticks: the tables are
    // touched by one of them at a time (the thread sanitizer checks this run).
    std::thread reader([] {
        // 100 batches of three give 300 different ids and callsigns, so no record is dropped as a
        // double and the live table keeps being extended during the ticks.
        for (uint32_t batch = 0; batch < 100; ++batch) {
            std::vector<TrafficRecord> records;
            for (uint32_t i = 0; i < 3; ++i)
                records.push_back(record(0x400000 + batch * 3 + i, 100.0 + batch, 50 + i * 0.01, 8 + batch * 0.001, 0,
                                         12, 90, "H" + std::to_string(batch * 3 + i)));
            g_trafficReader.records = std::move(records);
            // The delays run through 0, 6, 12, 18 and 24 and stay below the 30 of a live batch.
            gf_mergeTraffic(static_cast<int>(batch % 5) * 6);
        }
    });
    // No outcome of the ticks is checked, since the interleaving differs from run to run.
    for (int i = 0; i < 500; ++i)
        lf_handleAddingStack();
    // The join comes before the list is read, as the reader thread writes it until then; a thread
    // destroyed while still joinable would also end the program.
    reader.join();
    EXPECT_TRUE(g_trafficReader.records.empty());
}
