// SimWorld seen through our SimConnect operations, the way the simulator link uses them.
#include "platform/simconnect/simconnect.h"
#include "platform/simconnect/simworld.h"

#include "common/testsupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A received message, copied out of the dispatch.
struct Received {
    std::uint32_t kind = 0;
    // Held as 64-bit words so that the storage is aligned for the message structs that as() reads
    // from it.
    std::vector<std::uint64_t> bytes;
    // A plain cast without a check: T must be the struct that belongs to kind, so the tests look
    // at the kind or filter by it before they read fields.
    template <typename T>
    const T& as() const
    {
        return *reinterpret_cast<const T*>(bytes.data());
    }
};

// A connection that collects everything it receives.
struct Client {
    HANDLE h = nullptr;
    std::vector<Received> got;

    // Closes the connection when a test leaves early. A test that closes the handle itself has to
    // set h to nullptr, or it would be closed a second time here.
    ~Client()
    {
        if (h)
            SimConnect_Close(h);
    }
    HRESULT open() { return SimConnect_Open(&h, "QLBY_P3D", nullptr, 0, nullptr, 0); }
    HRESULT dispatch()
    {
        // The callback is a plain function pointer, so the lambda captures nothing and gets its
        // Client through the context argument. It runs inside this call, once for each message
        // delivered.
        return SimConnect_CallDispatch(
            h,
            [](SimRecv* m, std::uint32_t size, void* ctx) {
                Received r;
                r.kind = m->id;
                // Rounds the size up to whole 8-byte words: a message of 37 bytes takes 5 words,
                // which is 40 bytes.
                r.bytes.resize((size + 7) / 8);
                std::memcpy(r.bytes.data(), m, size);
                static_cast<Client*>(ctx)->got.push_back(std::move(r));
            },
            this);
    }
    // Dispatches and hands out what arrived since the last call.
    std::vector<Received> take()
    {
        // The result of the dispatch is not looked at: on a connection that has ended this just
        // returns what was collected. Tests that care about the failure call dispatch()
        // themselves.
        dispatch();
        std::vector<Received> out;
        out.swap(got);
        return out;
    }
    // Takes everything that is waiting and drops the messages of other kinds. A test that needs
    // two kinds from the same step must use take(), because a second takeKind() would find nothing
    // left.
    std::vector<Received> takeKind(std::uint32_t kind)
    {
        std::vector<Received> out;
        for (Received& r : take())
            if (r.kind == kind)
                out.push_back(std::move(r));
        return out;
    }
    // Refers to the latest call sent on this connection, so it has to be read directly after the
    // call whose exception is to be matched, before anything else is sent.
    std::uint32_t lastSendId()
    {
        std::uint32_t id = 0;
        EXPECT_TRUE(SUCCEEDED(SimConnect_GetLastSentPacketID(h, &id)));
        return id;
    }
};

// Reads the payload of a data message as T, whose members must follow the order and sizes of the
// data definition. The bytes are copied because the payload's place in the message need not suit
// the alignment of T. A payload longer than T is accepted; tests that need the exact size compare
// dataSize() themselves.
template <typename T>
T dataAs(const Received& r)
{
    T value;
    const auto& d = r.as<SimRecvSimObjectData>();
    EXPECT_GE(d.dataSize(), sizeof(T));
    std::memcpy(&value, d.data(), sizeof(T));
    return value;
}

SimScenario manualScenario()
{
    SimScenario s;
    s.autoFrames = false;  // frames only when the test steps them
    s.utcSeconds = 1717245000;  // 2024-06-01 12:30:00 UTC
    // The numbers are the height of the centre of gravity above the ground in feet and the static
    // pitch in degrees. Tests find them again as 12.5 ft above ground and as -0.5 degrees turned
    // into radians.
    s.titles = {{"Test Airliner Blue", 12.5, -0.5}};
    return s;
}

// Definition ids are picked by the client. Single tests use further numbers such as 5, 6, 8 and 9
// for their own definitions, so a new shared id must not collide with those.
constexpr std::uint32_t DEF_POS = 1, DEF_RANGE = 2, DEF_USER = 3;

// The order of these calls is the layout of RangeData: a variable added or moved here must be
// added or moved there too. Calls without a type deliver doubles, and a text variable has no unit.
void defineRange(Client& c)
{
    SimConnect_AddToDataDefinition(c.h, DEF_RANGE, "Plane Alt Above Ground", "feet");
    SimConnect_AddToDataDefinition(c.h, DEF_RANGE, "Ground Altitude", "feet");
    SimConnect_AddToDataDefinition(c.h, DEF_RANGE, "SIM ON GROUND", "Bool", SIM_DATATYPE_INT64);
    SimConnect_AddToDataDefinition(c.h, DEF_RANGE, "ATC ID", nullptr, SIM_DATATYPE_STRING32);
}

// Three members of 8 bytes and 32 characters make 56 bytes without padding, which is what the
// definition packs.
struct RangeData {
    double agl;
    double groundAlt;
    std::int64_t onGround;
    char atcId[32];
};

// Eight doubles, 64 bytes, in the order of definePose(). The same layout is used for writing,
// where the simulator refuses a size that differs from the definition's.
struct PoseData {
    double lat, lon, pitch, bank, heading, alt, vs, tas;
};

// Pitch, bank and heading are asked for in radians although the variable names end in degrees; the
// unit argument decides. Poses written by the tests therefore hold radians as well.
void definePose(Client& c)
{
    SimConnect_AddToDataDefinition(c.h, DEF_POS, "Plane Latitude", "degree");
    SimConnect_AddToDataDefinition(c.h, DEF_POS, "Plane Longitude", "degree");
    SimConnect_AddToDataDefinition(c.h, DEF_POS, "Plane Pitch degrees", "radians");
    SimConnect_AddToDataDefinition(c.h, DEF_POS, "Plane Bank degrees", "radians");
    SimConnect_AddToDataDefinition(c.h, DEF_POS, "Plane Heading degrees true", "radians");
    SimConnect_AddToDataDefinition(c.h, DEF_POS, "Plane Altitude", "feet");
    SimConnect_AddToDataDefinition(c.h, DEF_POS, "Vertical Speed", "feet per second");
    SimConnect_AddToDataDefinition(c.h, DEF_POS, "Airspeed True", "knots");
}

// Heading is 90 degrees, due east, with pitch, bank and airspeed at zero. For an aircraft on the
// ground the altitude may stay 0, because the simulator places it at the ground elevation plus the
// height of its centre of gravity.
SimInitPosition initAt(double lat, double lon, bool onGround, double alt = 0)
{
    return SimInitPosition{lat, lon, alt, 0, 0, 90, onGround ? 1u : 0u, 0};
}

// Creates an aircraft of an installed title and steps until it exists; returns its id.
std::uint32_t createAndAppear(SimWorld& world, Client& c, const char* tail, bool onGround = true)
{
    // The aircraft is placed 0.01 degrees north of the user, roughly 1.1 km, which is well within
    // the range that the range request uses.
    const SimScenario& s = world.scenario();
    EXPECT_TRUE(SUCCEEDED(SimConnect_AICreateNonATCAircraft(c.h, "Test Airliner Blue", tail,
                                                            initAt(s.userLatitude + 0.01, s.userLongitude, onGround), 7)));
    // These steps advance the world's frame count and clock, which tests that count frames have to
    // include.
    world.stepFrames(s.appearFrames);
    auto o = world.objectByAtcId(tail);
    EXPECT_TRUE(o.has_value());
    // Zero stands for an aircraft that did not appear; the expectation above has then failed
    // already, but the test goes on.
    return o ? o->id : 0;
}

}  // namespace

TEST(SimWorldConnection, OpenOnlyWhileRunningAndReportsTheSimulator)
{
    Client early;
    // No world is running yet, so opening fails and the handle stays null, which also keeps the
    // destructor from closing anything.
    EXPECT_TRUE(FAILED(early.open()));
    EXPECT_EQ(early.h, nullptr);

    SimScenario s = manualScenario();
    s.simulatorName = "Lockheed Martin® Prepar3D® v6";
    s.version = {6, 0, 34, 31011};
    SimWorld world(s);
    world.start();
    // Refuses one call only: the next open succeeds. The refused one appears neither in the
    // connection count nor in the transcript checked below.
    world.failNextCalls("Open");
    Client refused;
    EXPECT_TRUE(FAILED(refused.open()));
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    // The open message is not returned by the open call but waits for the first dispatch. Its four
    // version fields are the four numbers of the scenario in order.
    auto opens = c.takeKind(SIM_RECV_OPEN);
    ASSERT_EQ(opens.size(), 1u);
    const auto& open = opens[0].as<SimRecvOpen>();
    EXPECT_STREQ(open.applicationName, "Lockheed Martin® Prepar3D® v6");
    EXPECT_EQ(open.applicationVersionMajor, 6u);
    EXPECT_EQ(open.applicationVersionMinor, 0u);
    EXPECT_EQ(open.applicationBuildMajor, 34u);
    EXPECT_EQ(open.applicationBuildMinor, 31011u);
    EXPECT_EQ(world.connectionCount(), 1u);
    EXPECT_THAT(world.transcript(), ElementsAre("Open|QLBY_P3D"));

    // A second simulator cannot run at the same time.
    SimWorld other(manualScenario());
    // Constructing a second world is allowed; it is start() that throws while the first one runs.
    EXPECT_THROW(other.start(), std::logic_error);
}

TEST(SimWorldConnection, QuitThenEveryCallFailsWithoutCrashing)
{
    SimWorld world(manualScenario());
    world.start();
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    c.take();
    world.stop();
    // The quit arrives first; afterwards the dispatch fails.
    auto quits = c.takeKind(SIM_RECV_QUIT);
    EXPECT_EQ(quits.size(), 1u);
    EXPECT_TRUE(FAILED(c.dispatch()));
    EXPECT_TRUE(FAILED(SimConnect_SubscribeToSystemEvent(c.h, 1, "Frame")));
    EXPECT_TRUE(FAILED(SimConnect_AIRemoveObject(c.h, 12, 105)));
    std::uint32_t id = 0;
    EXPECT_TRUE(FAILED(SimConnect_GetLastSentPacketID(c.h, &id)));
    // Closing still succeeds once after the simulator has quit. The second close fails because the
    // handle is no longer known.
    EXPECT_TRUE(SUCCEEDED(SimConnect_Close(c.h)));
    EXPECT_TRUE(FAILED(SimConnect_Close(c.h)));
    EXPECT_TRUE(FAILED(SimConnect_CallDispatch(c.h, [](SimRecv*, std::uint32_t, void*) {}, nullptr)));
    // Cleared so that the open below starts from a null handle and the destructor has nothing to
    // close.
    c.h = nullptr;
    // A null handle and a handle never issued.
    EXPECT_TRUE(FAILED(SimConnect_CallDispatch(nullptr, [](SimRecv*, std::uint32_t, void*) {}, nullptr)));
    EXPECT_TRUE(FAILED(SimConnect_TransmitClientEvent(reinterpret_cast<HANDLE>(987654), 1, 2, 3, 4, 0)));
    // Opening fails again because the world was stopped, not because of this client's earlier
    // connection.
    EXPECT_TRUE(FAILED(c.open()));
}

TEST(SimWorldConnection, DroppedConnectionFailsAtOnce)
{
    SimWorld world(manualScenario());
    world.start();
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    world.dropConnections();
    EXPECT_TRUE(FAILED(c.dispatch()));
    // Unlike stop(), a drop delivers no quit message, and even the open message that was still
    // waiting is lost.
    EXPECT_TRUE(c.got.empty());
    // The simulator itself still runs and takes a new connection.
    Client again;
    EXPECT_TRUE(SUCCEEDED(again.open()));
}

TEST(SimWorldEvents, SystemEventsReachTheirSubscribers)
{
    SimWorld world(manualScenario());
    world.start();
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    // The ids are chosen by the client and come back in each event, which is how the checks below
    // tell the events apart. "Sim" answers on subscription with the present state, data 1 for a
    // running flight.
    SimConnect_SubscribeToSystemEvent(c.h, 201, "Sim");
    SimConnect_SubscribeToSystemEvent(c.h, 202, "ObjectAdded");
    SimConnect_SubscribeToSystemEvent(c.h, 203, "ObjectRemoved");
    SimConnect_SubscribeToSystemEvent(c.h, 205, "PositionChanged");
    SimConnect_SubscribeToSystemEvent(c.h, 206, "FlightLoaded");
    SimConnect_SubscribeToSystemEvent(c.h, 204, "Frame");
    SimConnect_SubscribeToSystemEvent(c.h, 299, "NoSuchEvent");
    auto first = c.take();
    // Open, the flight state at once, and the refused name.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1].kind, SIM_RECV_EVENT);
    EXPECT_EQ(first[1].as<SimRecvEvent>().eventId, 201u);
    EXPECT_EQ(first[1].as<SimRecvEvent>().data, 1u);
    EXPECT_EQ(first[2].kind, SIM_RECV_EXCEPTION);
    EXPECT_EQ(first[2].as<SimRecvException>().exception, SIM_EXCEPTION_NAME_UNRECOGNIZED);

    // Two steps give two frame messages, each with the default rate of 40 frames a second.
    world.stepFrames(2);
    auto frames = c.takeKind(SIM_RECV_EVENT_FRAME);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].as<SimRecvEventFrame>().eventId, 204u);
    EXPECT_EQ(frames[0].as<SimRecvEventFrame>().frameRate, 40.0f);

    // Four changes, four messages in the same order, without a frame being stepped. A flight
    // loaded without a name arrives as a plain event, one with a name as a file name message under
    // the same id 206.
    world.setFlightRunning(false);
    world.teleportUser(52.0, 7.0);
    world.loadFlight();
    world.loadFlight("C:\\Users\\pilot\\Documents\\Prepar3D v5 Files\\EDDL.fxml");
    auto events = c.take();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].as<SimRecvEvent>().eventId, 201u);
    EXPECT_EQ(events[0].as<SimRecvEvent>().data, 0u);
    EXPECT_EQ(events[1].as<SimRecvEvent>().eventId, 205u);
    EXPECT_EQ(events[2].kind, SIM_RECV_EVENT);
    EXPECT_EQ(events[2].as<SimRecvEvent>().eventId, 206u);
    EXPECT_EQ(events[3].kind, SIM_RECV_EVENT_FILENAME);
    EXPECT_STREQ(events[3].as<SimRecvEventFilename>().fileName,
                 "C:\\Users\\pilot\\Documents\\Prepar3D v5 Files\\EDDL.fxml");

    // Foreign objects come and go at once, so both messages are there without a frame in between.
    // An aircraft removed through SimConnect goes at the next frame instead.
    std::uint32_t heli = world.addForeignObject({SIM_OBJECT_TYPE_HELICOPTER, "Rescue", "D-HXXX", 52.0, 7.0, 500, std::nullopt});
    world.removeForeignObject(heli);
    auto addRemove = c.takeKind(SIM_RECV_EVENT_OBJECT_ADDREMOVE);
    ASSERT_EQ(addRemove.size(), 2u);
    EXPECT_EQ(addRemove[0].as<SimRecvEventObjectAddRemove>().eventId, 202u);
    EXPECT_EQ(addRemove[0].as<SimRecvEventObjectAddRemove>().data, heli);
    EXPECT_EQ(addRemove[0].as<SimRecvEventObjectAddRemove>().objectType, SIM_OBJECT_TYPE_HELICOPTER);
    EXPECT_EQ(addRemove[1].as<SimRecvEventObjectAddRemove>().eventId, 203u);
}

TEST(SimWorldEvents, FramesRunAtTheirRate)
{
    SimScenario s = manualScenario();
    s.frameRate = 200;
    s.autoFrames = true;
    SimWorld world(s);
    world.start();
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(world.waitFrames(40));
    // 40 frames at 200 a second take 0.2 s. The lower bound leaves some room for timing, the upper
    // one a lot for a busy machine.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GT(seconds, 0.15);
    EXPECT_LT(seconds, 2.0);
    world.setAutoFrames(false);
    std::uint64_t stopped = world.frameCount();
    // False means that the wait ran out. At 200 frames a second about 12 frames would have fitted
    // into the 60 ms, so automatic frames have really stopped.
    EXPECT_FALSE(world.waitFrames(1, std::chrono::milliseconds(60)));
    EXPECT_EQ(world.frameCount(), stopped);
}

TEST(SimWorldData, UserDataPackedInDefinitionOrderAndUnits)
{
    SimScenario s = manualScenario();
    s.userLatitude = 50.5;
    s.userLongitude = -1.25;
    s.userAltitudeFt = 3000;
    s.userHeadingDeg = 90;
    s.groundElevationFt = 200;
    s.userOnGround = false;
    // Longer than 32 characters, so it tests the variable-length string type instead of fitting
    // into a fixed one.
    s.userTitle = std::string(60, 'T');
    SimWorld world(s);
    world.start();
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    // Variable names are matched without regard to case: here the latitude is in capitals, in
    // definePose() it is not.
    SimConnect_AddToDataDefinition(c.h, DEF_USER, "PLANE LATITUDE", "radians");
    SimConnect_AddToDataDefinition(c.h, DEF_USER, "Plane Heading degrees true", "degrees");
    SimConnect_AddToDataDefinition(c.h, DEF_USER, "Plane Altitude", "meters");
    SimConnect_AddToDataDefinition(c.h, DEF_USER, "Plane Alt Above Ground", "feet");
    SimConnect_AddToDataDefinition(c.h, DEF_USER, "ZULU TIME", "Seconds", SIM_DATATYPE_INT64);
    SimConnect_AddToDataDefinition(c.h, DEF_USER, "ZULU DAY OF YEAR", "Number", SIM_DATATYPE_INT64);
    SimConnect_AddToDataDefinition(c.h, DEF_USER, "ZULU YEAR", "Number", SIM_DATATYPE_INT64);
    SimConnect_AddToDataDefinition(c.h, DEF_USER, "SIM ON GROUND", "Bool", SIM_DATATYPE_INT64);
    SimConnect_AddToDataDefinition(c.h, 8, "TITLE", nullptr, SIM_DATATYPE_STRINGV);
    SimConnect_AddToDataDefinition(c.h, 9, "ATC MODEL", nullptr, SIM_DATATYPE_STRING32);
    c.take();

    // One-time requests are answered without a frame, in the order they were made, so data[0] to
    // data[2] match the three calls.
    SimConnect_RequestDataOnSimObject(c.h, 109, DEF_USER, SIM_OBJECT_ID_USER, SIM_PERIOD_ONCE);
    SimConnect_RequestDataOnSimObject(c.h, 106, 8, SIM_OBJECT_ID_USER, SIM_PERIOD_ONCE);
    SimConnect_RequestDataOnSimObject(c.h, 107, 9, SIM_OBJECT_ID_USER, SIM_PERIOD_ONCE);
    auto data = c.takeKind(SIM_RECV_SIMOBJECT_DATA);
    ASSERT_EQ(data.size(), 3u);
    // Mirrors the order of the eight DEF_USER variables. All members are 8 bytes wide, so there is
    // no padding and sizeof(user) equals the payload size.
    struct {
        double lat, heading, altM, agl;
        std::int64_t time, day, year, onGround;
    } user;
    const auto& header = data[0].as<SimRecvSimObjectData>();
    EXPECT_EQ(header.requestId, 109u);
    EXPECT_EQ(header.objectId, s.userObjectId);
    EXPECT_EQ(header.dataSize(), sizeof(user));
    user = dataAs<decltype(user)>(data[0]);
    EXPECT_NEAR(user.lat, 50.5 * M_PI / 180, 1e-12);
    EXPECT_NEAR(user.heading, 90, 1e-9);
    EXPECT_NEAR(user.altM, 3000 * 0.3048, 1e-9);
    // 3000 ft of altitude less 200 ft of ground elevation.
    EXPECT_NEAR(user.agl, 2800, 1e-9);
    // 12:30:00 is 45000 seconds. The exact comparison holds because no frame has been stepped and
    // the world's clock moves with its frames.
    EXPECT_EQ(user.time, 12 * 3600 + 30 * 60);
    // January to May have 31 + 29 + 31 + 30 + 31 = 152 days, so 1 June is day 153.
    EXPECT_EQ(user.day, 153);  // 1 June of a leap year
    EXPECT_EQ(user.year, 2024);
    EXPECT_EQ(user.onGround, 0);
    const auto& title = data[1].as<SimRecvSimObjectData>();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(title.data())), std::string(60, 'T'));
    // Variable-length text is padded to a multiple of 8: 60 characters and the terminator are 61
    // bytes, so at least 64 are sent. The fixed type below sends 32 bytes even for "B738".
    EXPECT_EQ(title.dataSize() % 8, 0u);
    const auto& model = data[2].as<SimRecvSimObjectData>();
    EXPECT_EQ(model.dataSize(), 32u);
    EXPECT_STREQ(reinterpret_cast<const char*>(model.data()), "B738");
}

TEST(SimWorldData, DefinitionFaultsAreExceptionsWithTheirSendId)
{
    SimWorld world(manualScenario());
    world.start();
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    c.take();
    struct Case {
        const char* name;
        const char* unit;
        SimDataType type;
        std::uint32_t exception;
    };
    // A unit that exists but does not suit the variable, degrees for an altitude, raises the same
    // exception as an unknown unit. The last two rows cross text and number between variable and
    // type, which is a different exception.
    const Case cases[] = {
        {"PLANE WARP FACTOR", "number", SIM_DATATYPE_FLOAT64, SIM_EXCEPTION_NAME_UNRECOGNIZED},
        {"Plane Altitude", "furlongs", SIM_DATATYPE_FLOAT64, SIM_EXCEPTION_NAME_UNRECOGNIZED},
        {"Plane Altitude", "degrees", SIM_DATATYPE_FLOAT64, SIM_EXCEPTION_NAME_UNRECOGNIZED},
        {"ATC ID", nullptr, SIM_DATATYPE_FLOAT64, SIM_EXCEPTION_INVALID_DATA_TYPE},
        {"Plane Altitude", "feet", SIM_DATATYPE_STRING32, SIM_EXCEPTION_INVALID_DATA_TYPE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SimConnect_AddToDataDefinition(c.h, 50, k.name, k.unit, k.type);
        // Taken before the dispatch and directly after the call, so that it is the number the
        // exception has to name.
        std::uint32_t sent = c.lastSendId();
        auto ex = c.takeKind(SIM_RECV_EXCEPTION);
        ASSERT_EQ(ex.size(), 1u);
        EXPECT_EQ(ex[0].as<SimRecvException>().exception, k.exception);
        EXPECT_EQ(ex[0].as<SimRecvException>().sendId, sent);
    }
    // A request on an unknown definition.
    SimConnect_RequestDataOnSimObject(c.h, 1, 77, 0, SIM_PERIOD_ONCE);
    auto ex = c.takeKind(SIM_RECV_EXCEPTION);
    ASSERT_EQ(ex.size(), 1u);
    EXPECT_EQ(ex[0].as<SimRecvException>().exception, SIM_EXCEPTION_UNRECOGNIZED_ID);
}

TEST(SimWorldData, EverySecondRequestAnswersEachSimulatorSecond)
{
    SimWorld world(manualScenario());
    world.start();
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    SimConnect_AddToDataDefinition(c.h, 9, "SIM ON GROUND", "Bool", SIM_DATATYPE_INT64);
    SimConnect_RequestDataOnSimObject(c.h, 108, 9, SIM_OBJECT_ID_USER, SIM_PERIOD_SECOND);
    // The first answer comes with the request itself, before any frame.
    EXPECT_EQ(c.takeKind(SIM_RECV_SIMOBJECT_DATA).size(), 1u);
    // With 39 frames the second is not complete; the single frame that follows completes it and
    // produces the next answer.
    world.stepFrames(39);  // 40 frames a second
    EXPECT_EQ(c.takeKind(SIM_RECV_SIMOBJECT_DATA).size(), 0u);
    world.stepFrames(1);
    world.setUserOnGround(false);
    world.stepFrames(40);
    auto answers = c.takeKind(SIM_RECV_SIMOBJECT_DATA);
    ASSERT_EQ(answers.size(), 2u);
    // The two answers differ because each holds the value at its own frame. The first was taken
    // before setUserOnGround(false), although both are dispatched together after it.
    EXPECT_EQ(dataAs<std::int64_t>(answers[0]), 1);
    EXPECT_EQ(dataAs<std::int64_t>(answers[1]), 0);
}

TEST(SimWorldObjects, CreationOfInstalledTitlesOnly)
{
    qlbytest::TempDir dir;
    // An ANSI file and a UTF-16 file, as the simulator's installations hold both.
    qlbytest::writeFile(dir / "SimObjects/Airplanes/A320/aircraft.cfg",
                        "[fltsim.0]\r\ntitle=Airbus A320 Speedbird\r\nmodel=\r\n\r\n[fltsim.1]\r\ntitle = Airbus A320 "
                        "Easy \r\n[Views]\r\ntitle=Left Wing\r\n[contact_points]\r\nstatic_pitch = -0.2\r\n"
                        "static_cg_height = 11.84 ; measured\r\n");
    std::string utf16 = "\xFF\xFE";
    // Each character gets a zero byte behind it, which is UTF-16 in little-endian order, as the
    // mark FF FE announces. The braces matter: std::string(ch, '\0') would make a string of ch
    // zero bytes.
    for (char ch : std::string("[FLTSIM.0]\r\ntitle=B744 Cargo\r\n"))
        utf16 += std::string{ch, '\0'};
    qlbytest::writeFile(dir / "SimObjects/Airplanes/B744/Aircraft.cfg", utf16);
    SimScenario s = manualScenario();
    s.installPath = dir.path().string();
    SimWorld world(s);
    world.start();
    // The list is sorted and joins the titles found on disk with the one given by the scenario.
    EXPECT_THAT(world.installedTitles(),
                ElementsAre("Airbus A320 Easy", "Airbus A320 Speedbird", "B744 Cargo", "Test Airliner Blue"));

    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    SimConnect_SubscribeToSystemEvent(c.h, 202, "ObjectAdded");
    c.take();
    SimInitPosition at = initAt(s.userLatitude, s.userLongitude + 0.01, true);
    SimConnect_AICreateNonATCAircraft(c.h, "Airbus A320 Speedbird (missing)", "G-EUUS", at, 104);
    std::uint32_t refused = c.lastSendId();
    // The title is matched without regard to case, and the object later carries the spelling of
    // the installed file.
    SimConnect_AICreateNonATCAircraft(c.h, "airbus a320 speedbird", "G-EUUT", at, 104);
    // Makes one creation fail although its title is installed; the same title is accepted again
    // for N745F. The client sees the same exception as for an unknown title.
    world.failNextCreation();
    SimConnect_AICreateNonATCAircraft(c.h, "B744 Cargo", "N744F", at, 104);
    std::uint32_t failed = c.lastSendId();
    SimConnect_AICreateNonATCAircraft(c.h, "B744 Cargo", "N745F", at, 104);
    auto ex = c.takeKind(SIM_RECV_EXCEPTION);
    ASSERT_EQ(ex.size(), 2u);
    EXPECT_EQ(ex[0].as<SimRecvException>().exception, SIM_EXCEPTION_CREATE_OBJECT_FAILED);
    EXPECT_EQ(ex[0].as<SimRecvException>().sendId, refused);
    EXPECT_EQ(ex[1].as<SimRecvException>().exception, SIM_EXCEPTION_CREATE_OBJECT_FAILED);
    EXPECT_EQ(ex[1].as<SimRecvException>().sendId, failed);

    // The two accepted ones appear a few frames later, with ascending ids above the user's.
    world.stepFrames(s.appearFrames - 1);
    // One frame short of appearFrames nothing exists yet, so an accepted creation call does not
    // mean that the object can be used.
    EXPECT_EQ(world.aiObjectCount(), 0u);
    world.stepFrames(1);
    auto added = c.takeKind(SIM_RECV_EVENT_OBJECT_ADDREMOVE);
    ASSERT_EQ(added.size(), 2u);
    std::uint32_t first = added[0].as<SimRecvEventObjectAddRemove>().data;
    std::uint32_t second = added[1].as<SimRecvEventObjectAddRemove>().data;
    EXPECT_GT(first, s.userObjectId);
    EXPECT_GT(second, first);
    auto a320 = world.object(first);
    ASSERT_TRUE(a320);
    EXPECT_EQ(a320->title, "Airbus A320 Speedbird");
    EXPECT_EQ(a320->atcId, "G-EUUT");
    EXPECT_DOUBLE_EQ(a320->staticCgFt, 11.84);
    // aircraft.cfg gives the pitch in degrees, the object keeps it in radians. The contact point
    // values apply to the titles of their file.
    EXPECT_NEAR(a320->staticPitch, -0.2 * M_PI / 180, 1e-12);
    EXPECT_NEAR(a320->altitudeFt, s.groundElevationFt + 11.84, 1e-9);
    EXPECT_TRUE(a320->onGround);
    EXPECT_EQ(world.object(second)->atcId, "N745F");
}

TEST(SimWorldObjects, AircraftInRangeReportTheirGroundData)
{
    SimScenario s = manualScenario();
    s.groundElevationFt = 100;
    SimWorld world(s);
    world.start();
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    defineRange(c);
    std::uint32_t near = createAndAppear(world, c, "NEAR1");
    // At 5100 ft over ground of 100 ft this one has to report 5000 ft above ground. It is 0.05
    // degrees east of the user, which is in range.
    ASSERT_TRUE(SUCCEEDED(SimConnect_AICreateNonATCAircraft(
        c.h, "Test Airliner Blue", "AIR1", initAt(s.userLatitude, s.userLongitude + 0.05, false, 5100), 7)));
    // Three degrees of latitude are more than 330 km, far beyond the 50000 m asked for below. The
    // boat stands at the user's own position, so it can be left out by its type alone.
    ASSERT_TRUE(SUCCEEDED(SimConnect_AICreateNonATCAircraft(c.h, "Test Airliner Blue", "FAR1",
                                                            initAt(s.userLatitude + 3, s.userLongitude, true), 7)));
    world.addForeignObject({SIM_OBJECT_TYPE_BOAT, "Ferry", "", s.userLatitude, s.userLongitude, 0, std::nullopt});
    world.stepFrames(s.appearFrames);
    c.take();

    SimConnect_RequestDataOnSimObjectType(c.h, 101, DEF_RANGE, 50000, SIM_OBJECT_TYPE_AIRCRAFT);
    auto answers = c.takeKind(SIM_RECV_SIMOBJECT_DATA_BYTYPE);
    // The user, the one on the ground nearby and the one in the air; not the far one, not the boat.
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].as<SimRecvSimObjectData>().objectId, s.userObjectId);
    EXPECT_EQ(answers[1].as<SimRecvSimObjectData>().objectId, near);
    // outOf gives the number of answers to the request, so a client can tell when it has them all.
    EXPECT_EQ(answers[2].as<SimRecvSimObjectData>().outOf, 3u);
    auto ground = dataAs<RangeData>(answers[1]);
    // An aircraft on the ground does not report 0 but the height of its centre of gravity, 12.5 ft
    // for this title.
    EXPECT_NEAR(ground.agl, 12.5, 1e-9);
    EXPECT_NEAR(ground.groundAlt, 100, 1e-9);
    EXPECT_EQ(ground.onGround, 1);
    EXPECT_STREQ(ground.atcId, "NEAR1");
    auto air = dataAs<RangeData>(answers[2]);
    EXPECT_NEAR(air.agl, 5000, 1e-9);
    EXPECT_EQ(air.onGround, 0);
    EXPECT_STREQ(air.atcId, "AIR1");

    // Static centre of gravity and pitch of the new object.
    SimConnect_AddToDataDefinition(c.h, 5, "Static CG to Ground", "feet");
    SimConnect_AddToDataDefinition(c.h, 5, "Static Pitch", "radians");
    SimConnect_RequestDataOnSimObject(c.h, 102, 5, near, SIM_PERIOD_ONCE);
    auto cg = c.takeKind(SIM_RECV_SIMOBJECT_DATA);
    ASSERT_EQ(cg.size(), 1u);
    // Two doubles in the order of definition 5, which has no struct of its own.
    auto values = dataAs<std::array<double, 2>>(cg[0]);
    EXPECT_DOUBLE_EQ(values[0], 12.5);
    EXPECT_NEAR(values[1], -0.5 * M_PI / 180, 1e-12);
}

TEST(SimWorldObjects, WritesEventsAndReleaseChangeTheObject)
{
    SimWorld world(manualScenario());
    world.start();
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    definePose(c);
    SimConnect_AddToDataDefinition(c.h, 6, "SPOILERS HANDLE POSITION", "percent");
    SimConnect_AddToDataDefinition(c.h, 6, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent");
    SimConnect_AddToDataDefinition(c.h, 6, "GENERAL ENG THROTTLE LEVER POSITION:2", "percent");
    // The numbers are the client's own. An event can be sent only under a number mapped here,
    // which the fault with 250 at the end relies on.
    const std::pair<std::uint32_t, const char*> events[] = {
        {220, "GEAR_SET"},          {221, "ENGINE_AUTO_START"},  {222, "ENGINE_AUTO_SHUTDOWN"},
        {223, "THROTTLE_SET"},      {218, "FLAPS_SET"},          {219, "SPOILERS_SET"},
        {208, "NAV_LIGHTS_SET"},    {207, "BEACON_LIGHTS_SET"},  {211, "LANDING_LIGHTS_SET"},
        {212, "CABIN_LIGHTS_SET"},  {214, "ALL_LIGHTS_TOGGLE"},  {215, "FREEZE_LATITUDE_LONGITUDE_SET"},
        {216, "FREEZE_ALTITUDE_SET"}, {217, "FREEZE_ATTITUDE_SET"},
    };
    for (auto [id, name] : events)
        SimConnect_MapClientEventToSimEvent(c.h, id, name);
    std::uint32_t id = createAndAppear(world, c, "DLH4AB");
    c.take();
    // A copy taken before anything is written, as the reference for what the simulator's AI does
    // not let change.
    const SimObjectState created = *world.object(id);

    // Still the simulator's AI's: a pose written now does not hold, the AI rolls it on along its
    // heading (east) at the airspeed written; the levers follow.
    PoseData pose{51.3, 6.8, -0.05, 0.1, 1.5, 2500, 12, 160};
    ASSERT_TRUE(SUCCEEDED(SimConnect_SetDataOnSimObject(c.h, DEF_POS, id, 0, 0, sizeof(pose), &pose)));
    // Spoilers first, then the throttle levers of engines 1 and 2, as definition 6 lists them.
    // throttlePercent[1] is therefore engine 2.
    double levers[3] = {100, -100, -100};
    ASSERT_TRUE(SUCCEEDED(SimConnect_SetDataOnSimObject(c.h, 6, id, 0, 0, sizeof(levers), levers)));
    auto o = world.object(id);
    EXPECT_DOUBLE_EQ(o->latitude, created.latitude);
    EXPECT_DOUBLE_EQ(o->longitude, created.longitude);
    EXPECT_DOUBLE_EQ(o->heading, created.heading);
    EXPECT_DOUBLE_EQ(o->altitudeFt, created.altitudeFt);
    EXPECT_NEAR(o->airspeedTrueKt, 160, 1e-9);
    EXPECT_DOUBLE_EQ(o->spoilersPercent, 100);
    EXPECT_DOUBLE_EQ(o->throttlePercent[1], -100);
    world.stepFrames(40);  // a second at 160 kt: 82 m
    o = world.object(id);
    EXPECT_NEAR(o->latitude, created.latitude, 1e-9);
    // Turns the difference in longitude into metres: a degree is 111132.95 m times the cosine of
    // the latitude. 160 kt are 82.3 m/s, and 40 frames are one second.
    EXPECT_NEAR((o->longitude - created.longitude) * 111132.95 * std::cos(o->latitude * M_PI / 180), 82.3, 0.5);
    EXPECT_TRUE(o->onGround);

    // Flaps follow only once the object is out of the simulator's AI control.
    SimConnect_TransmitClientEvent(c.h, id, 218, 16383, 301, 0);
    // The event is ignored without an exception: the check further down finds none up to that
    // point.
    EXPECT_DOUBLE_EQ(world.object(id)->flapsPercent, 0);
    SimConnect_AIReleaseControl(c.h, id, 103);
    // Lever events run from 0 to 16383, so 8192 gives about 50 percent and 16383 gives 100.
    SimConnect_TransmitClientEvent(c.h, id, 218, 8192, 301, 0);
    SimConnect_TransmitClientEvent(c.h, id, 220, 0, 301, 0);
    SimConnect_TransmitClientEvent(c.h, id, 221, 0, 301, 0);
    SimConnect_TransmitClientEvent(c.h, id, 223, 16383, 301, 0);
    SimConnect_TransmitClientEvent(c.h, id, 219, 0, 301, 0);
    SimConnect_TransmitClientEvent(c.h, id, 208, 1, 301, 0);
    SimConnect_TransmitClientEvent(c.h, id, 211, 1, 301, 0);
    SimConnect_TransmitClientEvent(c.h, id, 215, 1, 301, 0);
    SimConnect_TransmitClientEvent(c.h, id, 216, 1, 301, 0);
    SimConnect_TransmitClientEvent(c.h, id, 217, 1, 301, 0);
    o = world.object(id);
    EXPECT_FALSE(o->aiControlled);
    EXPECT_NEAR(o->flapsPercent, 50, 0.01);
    EXPECT_FALSE(o->gearDown);
    EXPECT_TRUE(o->enginesRunning);
    EXPECT_DOUBLE_EQ(o->throttlePercent[0], 100);
    EXPECT_DOUBLE_EQ(o->spoilersPercent, 0);
    EXPECT_EQ(o->lights, SIM_LIGHT_NAV | SIM_LIGHT_LANDING);
    EXPECT_TRUE(o->frozenLatLon && o->frozenAltitude && o->frozenAttitude);
    SimConnect_TransmitClientEvent(c.h, id, 214, 0, 301, 0);
    SimConnect_TransmitClientEvent(c.h, id, 222, 0, 301, 0);
    o = world.object(id);
    // The toggle inverts each light by itself instead of switching all of them on: navigation and
    // landing lights go out, the others come on.
    EXPECT_EQ(o->lights, SIM_LIGHT_ALL & ~(SIM_LIGHT_NAV | SIM_LIGHT_LANDING));
    EXPECT_FALSE(o->enginesRunning);
    // Released and frozen: the pose written holds, and frames do not move it.
    ASSERT_TRUE(SUCCEEDED(SimConnect_SetDataOnSimObject(c.h, DEF_POS, id, 0, 0, sizeof(pose), &pose)));
    o = world.object(id);
    EXPECT_DOUBLE_EQ(o->latitude, 51.3);
    EXPECT_DOUBLE_EQ(o->longitude, 6.8);
    EXPECT_DOUBLE_EQ(o->pitch, -0.05);
    EXPECT_DOUBLE_EQ(o->heading, 1.5);
    EXPECT_NEAR(o->altitudeFt, 2500, 1e-9);
    EXPECT_FALSE(o->onGround);
    // At the 160 kt written, ten frames would carry an unfrozen aircraft about 20 m further.
    world.stepFrames(10);
    EXPECT_DOUBLE_EQ(world.object(id)->latitude, 51.3);
    EXPECT_DOUBLE_EQ(world.object(id)->longitude, 6.8);
    // Confirms that nothing so far was refused, and empties the queue so that the faults below are
    // counted from zero.
    EXPECT_TRUE(c.takeKind(SIM_RECV_EXCEPTION).empty());

    // Faults: wrong size, unmapped event, unknown object, the user aircraft for AI calls.
    SimConnect_SetDataOnSimObject(c.h, DEF_POS, id, 0, 0, 56, &pose);
    SimConnect_TransmitClientEvent(c.h, id, 250, 1, 301, 0);
    SimConnect_TransmitClientEvent(c.h, 9999, 208, 1, 301, 0);
    SimConnect_AIReleaseControl(c.h, world.scenario().userObjectId, 103);
    SimConnect_AIRemoveObject(c.h, 9999, 105);
    std::vector<std::uint32_t> numbers;
    for (const Received& r : c.takeKind(SIM_RECV_EXCEPTION))
        numbers.push_back(r.as<SimRecvException>().exception);
    // The exceptions arrive in the order of the five calls. The user aircraft exists, so it is
    // refused for its type and not as an unknown id.
    EXPECT_THAT(numbers, ElementsAre(SIM_EXCEPTION_INVALID_DATA_SIZE, SIM_EXCEPTION_UNRECOGNIZED_ID,
                                     SIM_EXCEPTION_UNRECOGNIZED_ID, SIM_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE,
                                     SIM_EXCEPTION_UNRECOGNIZED_ID));
}

TEST(SimWorldObjects, RemovalIsReportedAtTheNextFrame)
{
    SimWorld world(manualScenario());
    world.start();
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    SimConnect_SubscribeToSystemEvent(c.h, 203, "ObjectRemoved");
    std::uint32_t id = createAndAppear(world, c, "EZY12");
    c.take();
    ASSERT_TRUE(SUCCEEDED(SimConnect_AIRemoveObject(c.h, id, 105)));
    // The call is accepted but the object is still there; only the next frame takes it away and
    // sends the message.
    EXPECT_TRUE(world.object(id).has_value());
    world.stepFrames(1);
    EXPECT_FALSE(world.object(id).has_value());
    auto removed = c.takeKind(SIM_RECV_EVENT_OBJECT_ADDREMOVE);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].as<SimRecvEventObjectAddRemove>().eventId, 203u);
    EXPECT_EQ(removed[0].as<SimRecvEventObjectAddRemove>().data, id);
}

TEST(SimWorldObjects, FlightPlanLoadsOrRaises23)
{
    qlbytest::TempDir dir;
    qlbytest::writeFile(dir / "12.pln",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SimBase.Document Type=\"AceXML\" "
                        "version=\"4,3\">\r\n<FlightPlan.FlightPlan>\r\n<FPType>IFR</FPType>\r\n<DepartureID>EDDF"
                        "</DepartureID>\r\n<DestinationID>KJFK</DestinationID>\r\n</FlightPlan.FlightPlan>\r\n"
                        "</SimBase.Document>\r\n");
    // Cut off in the middle of an element. The departure could be read from it, yet the plan must
    // be refused as a whole.
    qlbytest::writeFile(dir / "bad.pln", "<SimBase.Document><FlightPlan.FlightPlan><DepartureID>EDDF");
    SimWorld world(manualScenario());
    world.start();
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    std::uint32_t id = createAndAppear(world, c, "DLH400");
    c.take();
    SimConnect_AISetAircraftFlightPlan(c.h, id, (dir / "12.pln").c_str(), 110);
    EXPECT_TRUE(c.takeKind(SIM_RECV_EXCEPTION).empty());
    auto o = world.object(id);
    // The plan's type, departure and destination are taken over into the state of the object.
    EXPECT_EQ(o->flightRules, "IFR");
    EXPECT_EQ(o->departure, "EDDF");
    EXPECT_EQ(o->destination, "KJFK");
    for (const char* name : {"bad.pln", "missing.pln"}) {
        SimConnect_AISetAircraftFlightPlan(c.h, id, (dir / name).c_str(), 110);
        std::uint32_t sent = c.lastSendId();
        auto ex = c.takeKind(SIM_RECV_EXCEPTION);
        ASSERT_EQ(ex.size(), 1u) << name;
        EXPECT_EQ(ex[0].as<SimRecvException>().exception, SIM_EXCEPTION_LOAD_FLIGHTPLAN_FAILED);
        // A file that cannot be parsed and one that does not exist give the same exception, so the
        // client can match it to its call by the send id only.
        EXPECT_EQ(ex[0].as<SimRecvException>().sendId, sent);
    }
}

TEST(SimWorldObjects, MoreThanAThousandObjectsRaise11)
{
    SimWorld world(manualScenario());
    world.start();
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    // No frame is stepped in this loop, so the limit is reached by creations that are still
    // pending. The exception comes with the call and not when the aircraft would appear.
    for (int i = 0; i < 1000; ++i)
        SimConnect_AICreateNonATCAircraft(c.h, "Test Airliner Blue", fmt::format("T{}", i).c_str(),
                                          initAt(51, 6, true), 104);
    EXPECT_TRUE(c.takeKind(SIM_RECV_EXCEPTION).empty());
    SimConnect_AICreateNonATCAircraft(c.h, "Test Airliner Blue", "ONE_TOO_MANY", initAt(51, 6, true), 104);
    std::uint32_t sent = c.lastSendId();
    auto ex = c.takeKind(SIM_RECV_EXCEPTION);
    ASSERT_EQ(ex.size(), 1u);
    EXPECT_EQ(ex[0].as<SimRecvException>().exception, SIM_EXCEPTION_TOO_MANY_OBJECTS);
    EXPECT_EQ(ex[0].as<SimRecvException>().sendId, sent);
    world.stepFrames(world.scenario().appearFrames);
    // Exactly 1000 appear: the user aircraft takes no place in the limit, and the refused one
    // leaves nothing behind.
    EXPECT_EQ(world.aiObjectCount(), 1000u);
}

TEST(SimWorldScenario, FileSetsTheWorldAndFaultsNameTheFile)
{
    qlbytest::TempDir dir;
    // A title may be a bare name or an object with its static values; both forms are mixed here in
    // one list.
    qlbytest::writeFile(dir / "scenario.json", R"({
        "simulator": "Lockheed Martin Prepar3D v6", "version": [6, 1, 11, 31671], "frameRate": 30,
        "flightRunning": false, "groundElevation": 364, "utc": "2024-02-29T23:59:30Z",
        "installPath": "C:\\Program Files\\Lockheed Martin\\Prepar3D v6",
        "user": {"title": "Cessna 172", "atcModel": "C172", "atcId": "D-EABC", "latitude": 50.03,
                 "longitude": 8.57, "altitude": 1364, "heading": 70, "onGround": false},
        "titles": ["Extra One", {"title": "Extra Two", "staticCgHeight": 6.5, "staticPitch": 2}],
        "traceEveryFrames": 4
    })");
    SimScenario s = gf_readSimScenario(dir / "scenario.json");
    EXPECT_EQ(s.simulatorName, "Lockheed Martin Prepar3D v6");
    EXPECT_EQ(s.version, (std::array<std::uint32_t, 4>{6, 1, 11, 31671}));
    EXPECT_EQ(s.frameRate, 30);
    EXPECT_FALSE(s.flightRunning);
    EXPECT_EQ(s.groundElevationFt, 364);
    // 30 seconds before 1 March 2024 00:00 UTC, so the leap day has to be counted correctly.
    EXPECT_EQ(s.utcSeconds, 1709251170);
    EXPECT_EQ(s.installPath, "C:\\Program Files\\Lockheed Martin\\Prepar3D v6");
    EXPECT_EQ(s.userTitle, "Cessna 172");
    EXPECT_EQ(s.userAtcModel, "C172");
    EXPECT_EQ(s.userAltitudeFt, 1364);
    EXPECT_FALSE(s.userOnGround);
    ASSERT_EQ(s.titles.size(), 2u);
    EXPECT_EQ(s.titles[1].staticCgFt, 6.5);
    EXPECT_EQ(s.traceEveryFrames, 4);

    // In turn: too few version numbers, a time that cannot be read, text instead of a number, a
    // frame rate of zero, and JSON that breaks off.
    for (const char* bad : {R"({"version": [5, 3]})", R"({"utc": "yesterday"})", R"({"frameRate": "fast"})", R"({"frameRate": 0})", "[1,"}) {
        qlbytest::writeFile(dir / "bad.json", bad);
        try {
            gf_readSimScenario(dir / "bad.json");
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr("bad.json")) << bad;
        }
    }
    EXPECT_THROW(gf_readSimScenario(dir / "none.json"), std::runtime_error);
}

TEST(SimWorldTrace, OneJsonLinePerObjectEveryNFrames)
{
    qlbytest::TempDir dir;
    SimScenario s = manualScenario();
    s.tracePath = (dir / "trace.jsonl").string();
    s.traceEveryFrames = 2;
    // ANSI bytes, an encoded surrogate and a byte that never starts UTF-8 are taken as Latin-1.
    s.userTitle = "Pilot's \"own\" Cessna \xE9 \xED\xA0\x80 \xF8 \xC3\xA9";
    SimWorld world(s);
    world.start();
    Client c;
    ASSERT_TRUE(SUCCEEDED(c.open()));
    definePose(c);
    std::uint32_t id = createAndAppear(world, c, "BAW1");  // 3 frames
    SimConnect_AIReleaseControl(c.h, id, 103);
    // With position, altitude and attitude frozen after the release, the pose written below is
    // still unchanged when the next frame is traced.
    for (std::uint32_t e : {215u, 216u, 217u}) {
        SimConnect_MapClientEventToSimEvent(c.h, e, e == 215 ? "FREEZE_LATITUDE_LONGITUDE_SET"
                                                     : e == 216 ? "FREEZE_ALTITUDE_SET" : "FREEZE_ATTITUDE_SET");
        SimConnect_TransmitClientEvent(c.h, id, e, 1, 301, 0);
    }
    PoseData pose{51.25, 6.75, -0.1, 0.2, M_PI / 2, 1800, 0, 140};
    SimConnect_SetDataOnSimObject(c.h, DEF_POS, id, 0, 0, sizeof(pose), &pose);
    world.stepFrames(1);  // frame 4
    // Stopped before the file is read back, so no further line can be added.
    world.stop();

    std::ifstream in(dir / "trace.jsonl");
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    // Frame 2: the user; frame 4: the user and the new aircraft.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["frame"], 2);
    // ED A0 80 becomes three characters because it is not valid UTF-8, while the valid pair C3 A9
    // stays one.
    EXPECT_EQ(lines[0]["title"], "Pilot's \"own\" Cessna \u00e9 \u00ed\u00a0\u0080 \u00f8 \u00e9");
    EXPECT_EQ(lines[0]["user"], true);
    const nlohmann::json& ai = lines[2];
    EXPECT_EQ(ai["frame"], 4);
    EXPECT_EQ(ai["id"], id);
    EXPECT_EQ(ai["tail"], "BAW1");
    EXPECT_EQ(ai["title"], "Test Airliner Blue");
    EXPECT_DOUBLE_EQ(ai["lat"].get<double>(), 51.25);
    EXPECT_DOUBLE_EQ(ai["alt"].get<double>(), 1800);
    // The trace gives angles in degrees: the heading written as half of pi must come out as 90.
    EXPECT_NEAR(ai["heading"].get<double>(), 90, 1e-3);
    EXPECT_NEAR(ai["pitch"].get<double>(), -0.1 * 180 / M_PI, 1e-3);
    EXPECT_EQ(ai["onGround"], false);
    for (const char* key : {"lights", "gear", "flaps", "throttle", "spoilers", "engines", "bank", "lon", "t"})
        EXPECT_TRUE(ai.contains(key)) << key;
    // "wall" is the real time of writing, so it is compared with the machine's clock within a
    // minute. "t" is the simulated time: the start of the scenario plus 4 frames at 40 a second,
    // 0.1 s.
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(ai["wall"].get<double>(), now, 60.0);
    EXPECT_NEAR(ai["t"].get<double>(), 1717245000 + 4 / 40.0, 1e-6);
}

TEST(SimWorldTitles, RealAircraftFolders)
{
    std::filesystem::path real = qlbytest::realdataDir();
    // The sample folder is optional, so the test is skipped on a machine without it instead of
    // failing.
    if (real.empty())
        GTEST_SKIP() << "no real samples on this machine";
    auto titles = gf_simScanSimObjects(real / "aircraft" / "Simobjects");
    // An assertion that ends the test, since the checks after it would mean little on an empty or
    // nearly empty scan.
    ASSERT_GT(titles.size(), 100u);
    auto found = std::find_if(titles.begin(), titles.end(),
                              [](const SimInstalledTitle& t) { return t.title == "BAvMM_A320_BAW_G-EUUS"; });
    ASSERT_NE(found, titles.end());
    EXPECT_DOUBLE_EQ(found->staticCgFt, 11.84);
    EXPECT_DOUBLE_EQ(found->staticPitchDeg, -0.2);
    // The real files hold view titles as well; none of them may be taken for an aircraft.
    for (const SimInstalledTitle& t : titles)
        EXPECT_NE(t.title, "Left Wing");
}
