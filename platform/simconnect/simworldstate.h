#pragma once
// Inner state of SimWorld, shared by the world's frame thread and the SimConnect operations.
// Everything here is guarded by SimWorldState::mutex.
#include "platform/simconnect/simconnect.h"
#include "platform/simconnect/simworld.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// Simulator variables known to SimWorld.
enum class SimVar {
    Latitude,
    Longitude,
    Altitude,
    Pitch,
    Bank,
    Heading,
    VerticalSpeed,
    AirspeedTrue,
    AltAboveGround,
    GroundVelocity,
    GroundAltitude,
    StaticCgToGround,
    StaticPitch,
    SimOnGround,
    ZuluTime,
    ZuluDayOfYear,
    ZuluYear,
    LightStates,
    LightOnStates,
    SpoilersHandle,
    ThrottleLever,
    Title,
    AtcId,
    AtcModel,
};

// One variable of a data definition.
struct SimDatum {
    SimVar var = SimVar::Latitude;
    int index = 0;        // ":n" suffix (throttle lever 1 or 2)
    SimDataType type = SIM_DATATYPE_FLOAT64;
    double factor = 1.0;  // value in the definition's unit = value in base unit / factor
    std::size_t size = 8;
    bool settable = false;
};

struct SimDefinition {
    std::vector<SimDatum> data;
    std::size_t fixedSize = 0;  // packed size of all but variable-length strings
    bool hasStringV = false;
};

// Client events SimWorld applies to objects.
enum class SimEventKind {
    GearSet,
    EngineAutoStart,
    EngineAutoShutdown,
    ThrottleSet,
    FlapsSet,
    SpoilersSet,
    NavLightsSet,
    BeaconLightsSet,
    LandingLightsSet,
    TaxiLightsSet,
    StrobesSet,
    LogoLightsSet,
    CabinLightsSet,
    AllLightsToggle,
    FreezeLatLonSet,
    FreezeAltitudeSet,
    FreezeAttitudeSet,
};

struct SimClientEvent {
    SimEventKind kind;
    std::string name;
};

enum class SimSystemEvent { Sim, ObjectAdded, ObjectRemoved, PositionChanged, FlightLoaded, Frame };

struct SimPeriodicRequest {
    std::uint32_t requestId;
    std::uint32_t defineId;
    std::uint32_t objectId;  // resolved id
    SimPeriod period;
};

// A received message: 8-byte aligned storage; the first bytes hold the SimRecv header.
using SimMessage = std::vector<std::uint64_t>;

struct SimWorldState;

struct SimConnection {
    SimWorldState* world = nullptr;
    std::uint64_t id = 0;
    std::string name;
    bool failed = false;  // the simulator has gone: dispatch fails once the inbox is empty
    std::uint32_t lastSendId = 0;
    std::deque<SimMessage> inbox;
    std::unordered_map<std::uint32_t, SimDefinition> definitions;
    std::multimap<SimSystemEvent, std::uint32_t> subscriptions;  // event -> client event id
    std::unordered_map<std::uint32_t, SimClientEvent> clientEvents;
    std::map<std::uint32_t, std::vector<std::uint32_t>> groups;
    std::map<std::uint32_t, std::uint32_t> groupPriorities;
    std::vector<SimPeriodicRequest> periodic;
};

struct SimPendingObject {
    SimObjectState object;
    std::uint64_t appearFrame = 0;
    std::uint64_t connectionId = 0;
    std::uint32_t requestId = 0;
};

struct SimWorldState {
    std::mutex mutex;
    std::condition_variable changed;   // rate changed or stop: wakes the frame thread
    std::condition_variable frameRan;  // a frame ran or the world stopped
    bool rateChanged = false;
    SimScenario scenario;
    bool running = false;
    bool stopping = false;
    std::thread frameThread;
    std::uint64_t frame = 0;
    double simSeconds = 0;  // simulated time since start
    std::int64_t startUtc = 0;
    std::uint64_t lastSecond = 0;
    double frameRate = 40;
    bool autoFrames = true;
    bool failNextCreation = false;
    std::uint32_t nextObjectId = 10;
    std::map<std::uint32_t, SimObjectState> objects;  // user included
    std::vector<SimPendingObject> pending;
    std::vector<std::uint32_t> pendingRemovals;
    std::unordered_map<std::string, SimInstalledTitle> installed;  // key: lower-case title
    std::map<std::uint64_t, SimConnection> connections;
    std::deque<std::string> transcript;
    std::map<std::string, int, std::less<>> failingCalls;  // operation -> calls still to fail
    std::uint64_t postedMessages = 0;     // to open connections
    std::uint64_t deliveredMessages = 0;  // handed to a dispatch procedure that returned, or discarded
    std::condition_variable delivered;
    std::FILE* trace = nullptr;

    SimObjectState& user() { return objects.at(scenario.userObjectId); }
};

inline constexpr std::size_t SIM_MAX_AI_OBJECTS = 1000;
inline constexpr std::size_t SIM_TRANSCRIPT_LIMIT = 200000;

// simvars.cpp
// Builds a datum from a variable name, a unit and a type; returns the exception number on failure.
SimExceptionId gf_simMakeDatum(std::string_view name, std::string_view unit, SimDataType type, SimDatum& datum);
// Packs the object's variables in definition order.
void gf_simPackData(const SimWorldState& world, const SimObjectState& object, const SimDefinition& definition,
                    std::vector<std::byte>& out);
// Applies packed data to the object's settable variables.
void gf_simUnpackData(const SimWorldState& world, SimObjectState& object, const SimDefinition& definition,
                      const std::byte* data);
// Recomputes the derived values (ground altitude, height above ground, on ground).
void gf_simUpdateDerived(const SimWorldState& world, SimObjectState& object);
// Whether a client's write of the variable holds on the object. An AI object that the client
// created is the simulator's AI's until released from it and frozen: its position only holds once
// its latitude and longitude are frozen, its altitude once that is, its attitude likewise.
bool gf_simWriteHolds(const SimObjectState& object, SimVar var);
// One frame of the simulator's AI on an AI object that the client created and does not hold: it
// flies or rolls on along its heading at its airspeed and climbs or sinks at its vertical speed.
void gf_simAiMoves(const SimWorldState& world, SimObjectState& object, double seconds);
bool gf_simEventKind(std::string_view name, SimEventKind& kind);
void gf_simApplyEvent(SimObjectState& object, SimEventKind kind, std::uint32_t data);

// simworld.cpp, called with the world's mutex held
void gf_simPost(SimConnection& connection, SimMessage message);
void gf_simPostException(SimConnection& connection, SimExceptionId exception, std::uint32_t sendId,
                         std::uint32_t index);
void gf_simRecord(SimWorldState& world, std::string line);
// True (once per armed failure) when the test interface armed a failure of this operation.
bool gf_simCallFails(SimWorldState& world, std::string_view operation);
void gf_simPostObjectData(SimWorldState& world, SimConnection& connection, SimRecvId kind, std::uint32_t requestId,
                          std::uint32_t defineId, const SimObjectState& object, std::uint32_t entry,
                          std::uint32_t outOf);
SimMessage gf_simMakeMessage(SimRecvId kind, std::size_t size);
// An event message for a client event id with its data (no group).
SimMessage gf_simMakeEvent(std::uint32_t clientEventId, std::uint32_t data);
void gf_simAddObject(SimWorldState& world, SimObjectState object);
void gf_simRemoveObject(SimWorldState& world, std::uint32_t objectId);
double gf_simDistanceMetres(double lat1, double lon1, double lat2, double lon2);
void gf_simRunFrame(SimWorldState& world);

// simconnect.cpp: the world that SimConnect_Open reaches. Setting one while another runs throws
// std::logic_error; clearing only clears when `world` is the running one.
void gf_simSetRunningWorld(const std::shared_ptr<SimWorldState>& world);
void gf_simClearRunningWorld(const SimWorldState* world);

template <typename T>
T& gf_simMessageAs(SimMessage& message)
{
    return *reinterpret_cast<T*>(message.data());
}
