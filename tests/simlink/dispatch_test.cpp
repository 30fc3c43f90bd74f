// What the link makes of the simulator's messages: creations, ground data, the user aircraft,
// system events and exceptions.
#include "simlinktest.h"

#include "core/timetexts.h"
#include "core/usererror.h"
#include "liveries/dbase.h"

#include <cstring>

using ::testing::HasSubstr;
using ::testing::Not;
using qlbytest::SimLinkTest;
using qlbytest::takeAcMessages;
using qlbytest::waitFor;

namespace {

// All six fields are compared, the doubles with ==, so an expected value must be the exact double
// that the link computes. The counter is not a parameter: a message whose counter is not 0 fails
// the comparison.
bool sameMessage(const AcMessage& m, std::uint32_t objectId, std::uint32_t hexid, int code, double a, double b)
{
    return m.objectId == objectId && m.hexid == hexid && m.counter == 0 && m.code == code && m.a == a && m.b == b;
}

}  // namespace

// Follows one creation from end to end: queue, call at the next frame, wait in g_pendingCreations,
// new object in g_justAddedIds, match by callsign, message to the aircraft list. The order of the
// steps matters, because each check reads the state that the step before it left behind.
TEST_F(SimLinkTest, CreationRoundTrip)
{
    connect();
    receiveUserData();
    // Each hexid comes back in the message for its own object, which shows that the two answers
    // were not mixed up.
    const std::uint32_t liveHexid = 0x3C6444, staticHexid = 42;
    queueCreation(request("DLH4AB", liveHexid));
    queueCreation(request("STATIC42", staticHexid));
    // Queueing alone makes no call. The simulator hears of a creation when a frame empties the
    // queue.
    EXPECT_EQ(qlbytest::callsStartingWith(*world, "AICreate").size(), 0u);

    // Sent at the next frame, in queue order.
    frames(1);
    EXPECT_THAT(qlbytest::callsStartingWith(*world, "AICreate"),
                ::testing::ElementsAre("AICreateNonATCAircraft|Test Airliner Blue|DLH4AB|104",
                                       "AICreateNonATCAircraft|Test Airliner Blue|STATIC42|104"));
    // A request that has been sent stays here until its object is recognised or the simulator
    // refuses it. The packet id must not be 0, because a refusal arrives later and names its
    // request by nothing else.
    ASSERT_EQ(g_pendingCreations.size(), 2u);
    EXPECT_NE(g_pendingCreations[0].packetId, 0u);

    // A few frames later both objects exist; the link recognises them by their ATC ID in the
    // answer to the aircraft-in-range request.
    frames(world->scenario().appearFrames);
    auto live = world->objectByAtcId("DLH4AB");
    auto parked = world->objectByAtcId("STATIC42");
    ASSERT_TRUE(live && parked);
    // The new objects are known by id at this point, but an id does not tell which request it
    // answers, so no message has gone out yet.
    EXPECT_EQ(g_justAddedIds.size(), 2u);
    EXPECT_TRUE(takeAcMessages().empty());
    // This answer brings the ATC IDs. It settles both objects, so the just-added list and the
    // pending list are both empty afterwards.
    requestAircraftInRange();
    EXPECT_TRUE(g_justAddedIds.empty());
    EXPECT_TRUE(g_pendingCreations.empty());
    auto messages = takeAcMessages();
    ASSERT_EQ(messages.size(), 2u);
    // The last value is the height above ground in feet: 12.5 for the live aircraft, the same
    // figure its ground data carries below. The static one is reported with 0.
    EXPECT_TRUE(sameMessage(messages[0], live->id, liveHexid, ACMSG_LIVE_CREATED, 0, 12.5));
    EXPECT_TRUE(sameMessage(messages[1], parked->id, staticHexid, ACMSG_STATIC_CREATED, 0, 0));
    // Control has already been taken from the simulator's AI here, with no further frame, while
    // the freezes checked next still have to wait for one.
    EXPECT_FALSE(world->object(live->id)->aiControlled);

    // Its freezes go out with the next frame.
    EXPECT_FALSE(world->object(live->id)->frozenLatLon);
    frames(1);
    for (std::uint32_t id : {live->id, parked->id}) {
        auto o = world->object(id);
        EXPECT_TRUE(o->frozenLatLon && o->frozenAltitude && o->frozenAttitude);
    }
    // Later answers about the same aircraft are ground data.
    requestAircraftInRange();
    messages = takeAcMessages();
    ASSERT_EQ(messages.size(), 2u);
    // In ground data the hexid field holds no hexid. It is 1 for aircraft close to the ground, as
    // here at 12.5 ft, and 0 for the one at 2500 ft in GroundDataOnlyNearTheGroundAndForRealTails.
    // The two doubles are the ground elevation, 147 ft, and the height above it.
    EXPECT_TRUE(sameMessage(messages[0], live->id, 1, ACMSG_GROUND_DATA, 147, 12.5));
}

// The call itself succeeds here and the refusal comes back afterwards as a message of its own.
// That costs one aircraft and not the run, unlike a call that fails at once, which ends the run.
TEST_F(SimLinkTest, RefusedCreationGivesCode6)
{
    connect();
    receiveUserData();
    // Applies to a single creation, so the first one queued is refused and the second goes
    // through.
    world->failNextCreation();
    queueCreation(request("EZY12AB", 0x400A0B));
    queueCreation(request("EZY13AB", 0x400A0C));
    frames(1);
    auto messages = takeAcMessages();
    ASSERT_EQ(messages.size(), 1u);
    // The object id is 0 because no object came into being. The hexid is what tells the receiver
    // which aircraft failed.
    EXPECT_TRUE(sameMessage(messages[0], 0, 0x400A0B, ACMSG_CREATION_FAILED, 0, 0));
    // Only the refused request leaves the list; the other one must keep waiting for its object.
    ASSERT_EQ(g_pendingCreations.size(), 1u);
    EXPECT_EQ(g_pendingCreations[0].callsign, "EZY13AB");

    // A refusal whose send id matches no pending creation changes nothing.
    {
        // This call goes around the queue, so it has to take the mutex itself, and it leaves no
        // entry in g_pendingCreations for the refusal to match.
        std::lock_guard lock(g_simConnectMutex);
        SimConnect_AICreateNonATCAircraft(g_hSimConnect, "Not Installed Anywhere", "X1", SimInitPosition{}, 104);
    }
    // Without this wait the next checks would hold merely because the refusal had not arrived yet.
    ASSERT_TRUE(world->waitDelivered());
    EXPECT_TRUE(takeAcMessages().empty());
    EXPECT_EQ(g_pendingCreations.size(), 1u);
    EXPECT_FALSE(g_stopRequested.load());
}

// An aircraft that the link did not ask for passes through the same two stages, just added and
// then in range, but its callsign matches no pending creation. It ends as a line in the log
// instead of a message.
TEST_F(SimLinkTest, ObjectsNotCreatedByUsAreLeftToTheSimulator)
{
    connect();
    receiveUserData();
    const SimScenario& s = world->scenario();
    // Placed at 157 ft over ground at 147 ft, which gives the 10 ft in the log line below.
    std::uint32_t other =
        world->addForeignObject({SIM_OBJECT_TYPE_AIRCRAFT, "Other AI", "N12345", s.userLatitude, s.userLongitude, 147 + 10,
                                 std::nullopt});
    std::uint32_t heli = world->addForeignObject(
        {SIM_OBJECT_TYPE_HELICOPTER, "Rescue", "D-HXXX", s.userLatitude, s.userLongitude, 500, std::nullopt});
    ASSERT_TRUE(world->waitDelivered());
    EXPECT_EQ(g_justAddedIds, std::vector<std::uint32_t>{other});  // the helicopter is no aircraft
    // The answer finds no pending creation for N12345, so there is neither a created message nor
    // ground data for it this time.
    requestAircraftInRange();
    EXPECT_TRUE(takeAcMessages().empty());
    EXPECT_THAT(work.log(), HasSubstr(fmt::format("just spawned, but not by QLBY_P3D, oid: {}, callsign 'N12345', "
                                                  "altaboveGnd:10 ft, onground:1, gnd_alt:147 ft\r\n",
                                                  other)));
    EXPECT_FALSE(world->object(other)->frozenLatLon);

    // Removals are passed on for aircraft only.
    world->removeForeignObject(heli);
    world->removeForeignObject(other);
    ASSERT_TRUE(world->waitDelivered());
    auto messages = takeAcMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(sameMessage(messages[0], other, 0, ACMSG_OBJECT_REMOVED, 0, 0));
}

// Two conditions decide whether ground data is passed on: the height above ground, at most 2500
// ft, and a usable tail number. The cases sit on both sides of each.
TEST_F(SimLinkTest, GroundDataOnlyNearTheGroundAndForRealTails)
{
    SimScenario s = qlbytest::steppedScenario();
    s.groundElevationFt = 100;
    // World and link are started separately here, so that the aircraft can be placed before the
    // link exists. Added after connecting they would count as just added and take the other path.
    startWorld(s);
    // Already there when the link connects: not just added.
    struct Case {
        const char* tail;
        double altitude;
        bool reported;
    };
    // With the ground at 100 ft, 2600 ft is 2500 ft above it and still reported, while 2601 ft is
    // 2501 ft above it and left out. "N1*" and the empty tail are only 10 ft up, so it is the tail
    // alone that excludes them.
    const Case cases[] = {{"D-AIZA", 110, true}, {"G-EUUS", 2600, true}, {"N1*", 110, false},
                          {"HIGH1", 2601, false}, {"", 110, false}};
    std::vector<std::uint32_t> ids;
    for (const Case& k : cases)
        ids.push_back(world->addForeignObject(
            {SIM_OBJECT_TYPE_AIRCRAFT, "Other AI", k.tail, s.userLatitude, s.userLongitude, k.altitude, std::nullopt}));
    startLink();
    // The handle is set once the link has connected; the requests below need it.
    ASSERT_TRUE(waitFor([] { return qlbytest::simHandle() != nullptr; }));
    ASSERT_TRUE(world->waitDelivered());
    receiveUserData();
    requestAircraftInRange();
    auto messages = takeAcMessages();
    // Two of the five aircraft are reported, in the order in which they were added.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(sameMessage(messages[0], ids[0], 1, ACMSG_GROUND_DATA, 100, 10));
    // The hexid field is 0 at 2500 ft, against 1 for the aircraft 10 ft above the ground.
    EXPECT_TRUE(sameMessage(messages[1], ids[1], 0, ACMSG_GROUND_DATA, 100, 2500));
}

// The link compares object ids with the user's own, so it must have received the user data before
// it can sort new objects.
TEST_F(SimLinkTest, IdsNotAboveTheUsersAreNeverOurs)
{
    SimScenario s = qlbytest::steppedScenario();
    s.userObjectId = 50;
    connect(s);
    receiveUserData();
    EXPECT_EQ(g_userObjectId.load(), 50u);
    // The last value forces object id 20, below the user's 50. Tail and height, 157 - 147 = 10 ft,
    // would both pass for ground data, so the id is what keeps this aircraft out of the lists, the
    // messages and the log.
    world->addForeignObject({SIM_OBJECT_TYPE_AIRCRAFT, "Low", "D-ALOW", s.userLatitude, s.userLongitude, 157, 20u});
    ASSERT_TRUE(world->waitDelivered());
    EXPECT_TRUE(g_justAddedIds.empty());
    requestAircraftInRange();
    EXPECT_TRUE(takeAcMessages().empty());
    EXPECT_THAT(work.log(), Not(HasSubstr("just spawned")));
}

// The stages build on each other: the teleport check measures from the position received last, so
// each move is followed by receiving the user data.
TEST_F(SimLinkTest, UserDataTeleportAndTime)
{
    SimScenario s = qlbytest::steppedScenario();
    s.userAltitudeFt = -40;  // below sea level at the Dead Sea
    connect(s);
    EXPECT_EQ(gf_requestUserAcData().latitude, 0.0);  // nothing received yet: all zero
    ASSERT_TRUE(world->waitDelivered());
    g_rtProfessional = true;
    receiveUserData();
    UserAcData user = gf_requestUserAcData();
    EXPECT_DOUBLE_EQ(user.latitude, s.userLatitude);
    EXPECT_DOUBLE_EQ(user.longitude, s.userLongitude);
    // The -40 ft of the scenario arrive as 0: altitudes below sea level are raised to it.
    EXPECT_EQ(user.altitude, 0.0);
    EXPECT_EQ(user.zuluYear, 2024);
    // Seconds since the Unix epoch: 19875 whole days and 45000 s, which is 12:30 UTC.
    EXPECT_EQ(g_simUtcSeconds.load(), 1717245000);
    EXPECT_EQ(g_userObjectId.load(), s.userObjectId);
    g_rtProfessional = false;

    // 9 nm: a move; then 10.5 nm at once: a teleport.
    world->moveUser(s.userLatitude + 9.0 / 60.0, s.userLongitude);
    receiveUserData();
    EXPECT_FALSE(g_stopRequested.load());
    // The offset counts from the start, but the jump counts from the last received position: 19.5
    // - 9 = 10.5 nm. The limit lies between this and the 9 nm accepted above.
    world->moveUser(s.userLatitude + 19.5 / 60.0, s.userLongitude);
    receiveUserData();
    EXPECT_THAT(work.log(), HasSubstr("\r\nTeleport\r\n"));
    EXPECT_EQ(g_exitReason.load(), ExitReason::NewFlight);
    EXPECT_EQ(g_restartCountdown.load(), 30);
}

// The answer to one repeated request does two jobs. It sets the second tick each time, but stores
// the on-ground state only once the user's position is known.
TEST_F(SimLinkTest, OnGroundEverySimulatorSecondOncePositionKnown)
{
    connect();
    {
        std::lock_guard lock(g_simConnectMutex);
        SimConnect_RequestDataOnSimObject(g_hSimConnect, REQUEST_USER_ON_GROUND, DEFINE_USER_ON_GROUND,
                                          SIM_OBJECT_ID_USER, SIM_PERIOD_SECOND);
    }
    ASSERT_TRUE(world->waitDelivered());
    // The position is not known yet: only the second tick.
    EXPECT_TRUE(g_simSecondTick.exchange(false));
    EXPECT_FALSE(g_userOnGroundKnown.load());
    receiveUserData();
    world->setUserOnGround(false);
    // The world runs at 40 frames per second, so 40 frames make one simulator second.
    frames(40);
    EXPECT_TRUE(g_simSecondTick.exchange(false));
    EXPECT_TRUE(g_userOnGroundKnown.load());
    EXPECT_FALSE(g_userOnGround.load());
    world->setUserOnGround(true);
    // One frame short of the next second: no tick yet, and the one after brings it. This also
    // shows that the state is sent every second and not every frame.
    frames(39);
    EXPECT_FALSE(g_simSecondTick.load());
    frames(1);
    EXPECT_TRUE(g_userOnGround.load());
}

TEST_F(SimLinkTest, UserTitleIsCutTo48Characters)
{
    SimScenario s = qlbytest::steppedScenario();
    s.userTitle = "Boeing 737-800 Lufthansa D-ABCD with winglets, a longer name";
    // Guards the premise of the test: a title of 48 characters or fewer would pass without being
    // cut.
    ASSERT_EQ(s.userTitle.size(), 60u);
    connect(s);
    gf_requestUserAcTitleModel();
    ASSERT_TRUE(world->waitDelivered());
    std::string cut = s.userTitle.substr(0, 48);
    EXPECT_EQ(g_userAcTitle, cut);
    // The title is kept twice, for the link and for the window, and both copies must be cut alike.
    EXPECT_EQ(std::string(g_mainWindow.g_windowUserAcTitle), cut);
    EXPECT_THAT(work.log(), HasSubstr("          SimConnect: User aircraft title: " + cut + "\r\n"));

    // A multi-byte title is cut by characters, never inside one.
    std::string umlauts;
    // Each ü takes two bytes in UTF-8, so the title has 50 characters in 100 bytes. The first 48
    // characters are 96 bytes; a cut at 48 bytes would keep only 24 of them.
    for (int i = 0; i < 50; ++i)
        umlauts += "\xC3\xBC";  // ü
    world->setUserTitle(umlauts, "B738");
    gf_requestUserAcTitleModel();
    ASSERT_TRUE(world->waitDelivered());
    EXPECT_EQ(g_userAcTitle, umlauts.substr(0, 96));

    world->setUserTitle("", "B738");
    gf_requestUserAcTitleModel();
    ASSERT_TRUE(world->waitDelivered());
    EXPECT_THAT(work.log(), HasSubstr("! Title of your aircraft is empty?\r\n"));
}

TEST_F(SimLinkTest, UserModelAndItsWingSpan)
{
    // The type tables are globals shared with other tests, so they are emptied before the test
    // fills them and again at its end.
    gf_clearDbase();
    g_knownTypes = {"A320", "E190"};
    g_largeTypes = {"A320", "E190"};
    // Spans are kept in nautical miles, hence the division of metres by 1852. The check below
    // multiplies by 1852 again.
    g_halfWingspans = {{"A320", 17.96 / 1852}, {"E190", 14.3 / 1852}};
    g_maxHalfWingspan = 40.0 / 1852;
    connect();
    struct Case {
        const char* title;
        const char* model;
        const char* line;
        bool spanKnown;
        double halfSpanM;
    };
    // The model is looked up first, then the title is searched for a known type. A320 is found
    // directly; AEROSOFT_A320 is not, but the title holds A320. With the title "PMDG 737" neither
    // helps, so the largest half span, 40 m, is used and marked as unknown. The camera model
    // counts as known, with the 14.3 m of the E190. The log rounds 17.96 to 18.0.
    const Case cases[] = {
        {"Aerosoft A320 Professional", "A320", "SimConnect: User aircraft model: A320, half wing span: 18.0 meter, category: Large",
         true, 17.96},
        {"Aerosoft A320 Professional", "AEROSOFT_A320",
         "SimConnect: User aircraft model deduced from title: A320, half wing span: 18.0 meter, category: Large", true, 17.96},
        {"PMDG 737", "AEROSOFT_A320", "SimConnect: User aircraft model: AEROSOFT_A320, category: ", false, 40.0},
        {"Orbx camera", "camerapod_v1", "SimConnect: User aircraft model: camerapod_v1\r\n", true, 14.3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.model);
        // Clears the message line, so that a text left by one case cannot show up in the next,
        // where an empty line may be expected.
        gf_showMessage({}, false);
        world->setUserTitle(k.title, k.model);
        gf_requestUserAcTitleModel();
        ASSERT_TRUE(world->waitDelivered());
        EXPECT_THAT(work.log(), HasSubstr(fmt::format("          model raw: {}\r\n", k.model)));
        EXPECT_THAT(work.log(), HasSubstr("          " + std::string(k.line)));
        EXPECT_EQ(g_mainWindow.g_windowUserSpanKnown.load(), k.spanKnown);
        ASSERT_TRUE(gf_userHalfSpanCopy().has_value());
        EXPECT_NEAR(*gf_userHalfSpanCopy() * 1852, k.halfSpanM, 1e-9);
        EXPECT_EQ(qlbytest::messageLine(), k.spanKnown ? ""
                                                       : "User aircraft wing span unknown, max is taken instead, please "
                                                         "report in my Forum!");
    }
    // An empty model ends the link with error 71; no exit reason.
    world->setUserTitle("Mystery", "");
    gf_requestUserAcTitleModel();
    // The link shuts down on its own time, so the test waits for the handle to go before it reads
    // the error line.
    ASSERT_TRUE(waitFor([&] { return qlbytest::simHandle() == nullptr; }));
    EXPECT_EQ(qlbytest::errorLine(), "71: atc_model= in [General] section of your aircraft.cfg is empty or missing");
    EXPECT_FALSE(g_stopRequested.load());
    gf_clearDbase();
}

// Three different events of the simulator lead to the same end: a stop request with the reason
// NewFlight and a restart after a countdown of 30.
TEST_F(SimLinkTest, NewFlightEvents)
{
    connect();
    struct Case {
        std::function<void(SimWorld&)> act;
        const char* line;
    };
    const Case cases[] = {
        {[](SimWorld& w) { w.teleportUser(40.0, -74.0); }, "===> User ac position changed\r\n"},
        {[](SimWorld& w) { w.loadFlight(); }, "SimConnect: flight loaded event\r\n"},
        {[](SimWorld& w) { w.loadFlight("C:\\Users\\me\\Documents\\Prepar3D v5 Files\\KJFK.fxml"); },
         "===> SimConnect: New file event\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        // The first stop reason is kept until it is reset. Without this line the second and third
        // case would pass on what the first one left.
        gf_resetStopState();
        k.act(*world);
        ASSERT_TRUE(world->waitDelivered());
        EXPECT_THAT(work.log(), HasSubstr(k.line));
        EXPECT_EQ(g_exitReason.load(), ExitReason::NewFlight);
        EXPECT_EQ(g_restartCountdown.load(), 30);
    }
    // The first reason wins.
    world->setFlightRunning(false);
    world->teleportUser(41.0, -74.0);
    ASSERT_TRUE(world->waitDelivered());
    EXPECT_EQ(g_exitReason.load(), ExitReason::NewFlight);
    // The running state keeps following the simulator after a stop has been requested, in the
    // link's flag and in the window's copy.
    EXPECT_FALSE(g_flightRunning.load());
    EXPECT_FALSE(g_mainWindow.g_windowFlightRunning.load());
    world->setFlightRunning(true);
    ASSERT_TRUE(world->waitDelivered());
    EXPECT_TRUE(g_flightRunning.load());
    EXPECT_TRUE(g_mainWindow.g_windowFlightRunning.load());
}

// The rate is copied on every 30th frame, counted from connecting, and stays as it was in between.
// After the change to 25 the old 40 therefore remains for 29 more frames.
TEST_F(SimLinkTest, FrameRateIsTakenEvery30Frames)
{
    g_simFrameRate = 0;
    connect();
    frames(29);
    EXPECT_EQ(g_simFrameRate.load(), 0.0f);
    frames(1);
    EXPECT_EQ(g_simFrameRate.load(), 40.0f);
    world->setFrameRate(25);
    frames(29);
    EXPECT_EQ(g_simFrameRate.load(), 40.0f);
    frames(1);
    EXPECT_EQ(g_simFrameRate.load(), 25.0f);
}

// No simulator runs here: handmade messages go straight into lf_simDispatch, so the results can be
// read as soon as it returns.
TEST(SimDispatch, ExceptionsAndUnknownMessages)
{
    qlbytest::WorkFolder work;
    // Builds a complete exception message, with its size filled in as the simulator would send it.
    // The index matters only for the version mismatch, whose text quotes it.
    auto lt_exception = [](std::uint32_t number, std::uint32_t index = 0) {
        SimRecvException e{};
        e.size = sizeof(e);
        e.id = SIM_RECV_EXCEPTION;
        e.exception = number;
        e.index = index;
        lf_simDispatch(&e, sizeof(e), nullptr);
    };
    struct Case {
        std::uint32_t number;
        const char* line;
    };
    // Number 31 has no text of its own and is logged by number. Number 11 stands last because the
    // message line read after the loop must still show its text.
    const Case cases[] = {
        {19, "SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE\r\n"},
        {23, "===> SimConnect exception: load flight plan failed\r\n"},
        {24, "SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE\r\n"},
        {31, "===> SIMCONNECT_EXCEPTION #31\r\n"},
        {11, "SimConnect: too many objects (max 1000)\r\n"},
    };
    for (const Case& k : cases) {
        lt_exception(k.number);
        EXPECT_THAT(work.log(), HasSubstr(k.line));
    }
    EXPECT_EQ(qlbytest::messageLine(), "SimConnect: too many objects (max 1000)");
    gf_showMessage({}, false);

    // An unrecognised id is worth an alert only once the user position is known.
    lt_exception(3);
    EXPECT_THAT(work.log(), Not(HasSubstr("UNRECOGNIZED_ID")));
    // A latitude other than 0 is enough for the position to count as known. The data is global, so
    // it is set back to zero below.
    g_userAcData.latitude = 51.0;
    lt_exception(3);
    EXPECT_THAT(work.log(), HasSubstr("===> SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID\r\n"));
    g_userAcData = UserAcData{};

    try {
        // The version mismatch is thrown to the caller instead of being logged. The line after it
        // is reached only if nothing was thrown.
        lt_exception(5, 7);
        ADD_FAILURE() << "no exception";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "95: SimConnect Version Mismatch, dwIndex: 7");
    }

    SimRecv odd{sizeof(SimRecv), 5, 42};
    lf_simDispatch(&odd, sizeof(odd), nullptr);
    EXPECT_THAT(work.log(), HasSubstr("! Unknown Dispatch dwID 42\r\n"));
    // Id 16 is known and deliberately skipped without a log line, unlike 42 above. A null message
    // must simply return.
    SimRecv ignored{sizeof(SimRecv), 5, 16};
    lf_simDispatch(&ignored, sizeof(ignored), nullptr);
    lf_simDispatch(nullptr, 0, nullptr);
    EXPECT_THAT(work.log(), Not(HasSubstr("dwID 16")));
}
