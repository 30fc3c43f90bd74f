#pragma once
// SimWorld: the built-in model of Prepar3D behind our SimConnect operations. It runs in this
// process on a thread of its own, accepts connections while it is running, reports the simulator's
// name and version, frames at a steady rate, system events, data requests on the user aircraft and
// on aircraft within a radius, and creates, moves, changes and removes AI aircraft.
//
// Only container titles installed in its SimObjects folders (the [fltsim.N] title= lines of the
// aircraft.cfg and sim.cfg files below <installation>\SimObjects, plus the titles the scenario
// lists) can be created. The user aircraft has the smallest object id; AI objects get ascending
// ids above it. AI objects keep the pose last written to them.
//
// Tests drive a SimWorld directly through the member functions below; a run of the program starts
// one from the environment (gf_startSimWorldFromEnvironment).
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One installed container title with the contact data of its aircraft.cfg.
struct SimInstalledTitle {
    std::string title;
    double staticCgFt = 10.0;     // static_cg_height
    double staticPitchDeg = 0.0;  // static_pitch
};

struct SimScenario {
    std::string simulatorName = "Lockheed Martin Prepar3D v5";
    std::array<std::uint32_t, 4> version{5, 3, 17, 28160};
    double frameRate = 40.0;  // frames per second, reported in the frame messages
    bool autoFrames = true;   // false: frames run only by stepFrames
    bool flightRunning = true;
    // The user aircraft.
    std::uint32_t userObjectId = 1;
    std::string userTitle = "Boeing 737-800 Paint1";
    std::string userAtcModel = "B738";
    std::string userAtcId = "N738QL";
    double userLatitude = 51.2895;  // degrees
    double userLongitude = 6.7668;
    std::optional<double> userAltitudeFt;  // default: on the ground, ground elevation + its static CG
    double userHeadingDeg = 233.0;
    bool userOnGround = true;
    double userGroundSpeedKt = 0.0;
    std::int64_t utcSeconds = 0;  // simulator UTC at start, seconds since 1970; 0: the system clock
    double groundElevationFt = 147.0;
    std::string installPath;                   // Windows path of the installation
    std::vector<std::string> simObjectsPaths;  // further SimObjects folders (Windows paths)
    std::vector<SimInstalledTitle> titles;     // installed in addition to those found on disk
    int appearFrames = 3;                      // frames from a creation until the object exists
    std::string tracePath;                     // trace file (JSON lines); empty: no trace
    int traceEveryFrames = 1;
    bool transcriptSetData = false;  // also record SetDataOnSimObject calls in the transcript
};

// The installed titles of one SimObjects folder tree (host path): every aircraft.cfg and sim.cfg
// up to four folders deep.
std::vector<SimInstalledTitle> gf_simScanSimObjects(const std::filesystem::path& folder);
// The [fltsim.N] titles of one aircraft.cfg text (ANSI, UTF-8 or UTF-16), each with the file's
// [contact_points] static_cg_height and static_pitch.
std::vector<SimInstalledTitle> gf_simReadAircraftCfg(std::string_view bytes);
// What a world of this scenario can create, keyed by the lower-case title: the installation's
// SimObjects, then the extra SimObjects folders, then the scenario's own titles; the first of
// equal titles counts.
std::unordered_map<std::string, SimInstalledTitle> gf_simInstalledTitles(const SimScenario& scenario);

// Reads a scenario file (JSON, format in the README); missing members keep their defaults.
// Throws std::runtime_error naming the file and the fault.
SimScenario gf_readSimScenario(const std::filesystem::path& file);

// State of one simulator object as the simulator sees it. Angles of the pose in radians.
struct SimObjectState {
    std::uint32_t id = 0;
    std::uint32_t type = 2;  // SimObjectType
    bool user = false;
    bool createdByClient = false;  // made by AICreateNonATCAircraft
    std::string title;
    std::string atcId;
    std::string atcModel;
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    double altitudeFt = 0;
    double pitch = 0;
    double bank = 0;
    double heading = 0;
    double verticalSpeedFps = 0;
    double airspeedTrueKt = 0;
    double groundSpeedKt = 0;
    double groundAltitudeFt = 0;
    double altAboveGroundFt = 0;
    bool onGround = false;
    double staticCgFt = 0;
    double staticPitch = 0;
    std::uint32_t lights = 0;  // LIGHT STATES mask
    bool gearDown = true;
    double flapsPercent = 0;
    double spoilersPercent = 0;
    std::array<double, 2> throttlePercent{0, 0};
    bool enginesRunning = false;
    bool aiControlled = true;
    bool frozenLatLon = false;
    bool frozenAltitude = false;
    bool frozenAttitude = false;
    std::string flightRules;  // from a loaded flight plan
    std::string departure;
    std::string destination;
    std::uint64_t positionWrites = 0;
    std::uint64_t createdFrame = 0;
};

// Light bits of the LIGHT STATES mask.
enum SimLight : std::uint32_t {
    SIM_LIGHT_NAV = 0x1,
    SIM_LIGHT_BEACON = 0x2,
    SIM_LIGHT_LANDING = 0x4,
    SIM_LIGHT_TAXI = 0x8,
    SIM_LIGHT_STROBE = 0x10,
    SIM_LIGHT_PANEL = 0x20,
    SIM_LIGHT_RECOGNITION = 0x40,
    SIM_LIGHT_WING = 0x80,
    SIM_LIGHT_LOGO = 0x100,
    SIM_LIGHT_CABIN = 0x200,
    SIM_LIGHT_ALL = 0x3FF,
};

// An object the simulator itself (or another program) adds.
struct SimForeignObject {
    std::uint32_t type = 2;  // SimObjectType
    std::string title = "Foreign object";
    std::string atcId;
    double latitude = 0;
    double longitude = 0;
    double altitudeFt = 0;
    std::optional<std::uint32_t> id;  // default: the next free id
};

struct SimWorldState;

class SimWorld {
public:
    explicit SimWorld(SimScenario scenario = {});
    ~SimWorld();
    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;

    // Makes this the simulator that SimConnect_Open reaches and starts its frame thread.
    // Throws std::logic_error when another SimWorld is running.
    void start();
    // Sends quit to every connection, then the connections fail; ends the frame thread.
    void stop();
    // The connections fail at once, without a quit message (a crashed simulator).
    void dropConnections();
    bool running() const;

    const SimScenario& scenario() const;
    std::vector<std::string> installedTitles() const;

    // Flight state and the user aircraft.
    void setFlightRunning(bool running);  // "Sim" event
    // A new flight: with a file name a file-name event (as Prepar3D reports it), else a plain event.
    void loadFlight(std::string_view flightFile = {});
    void moveUser(double latitude, double longitude, std::optional<double> altitudeFt = {});  // no event
    void teleportUser(double latitude, double longitude, std::optional<double> altitudeFt = {});  // PositionChanged
    void setUserOnGround(bool onGround);
    void setUserTitle(std::string title, std::string atcModel);

    // The next `count` calls of an operation ("AICreateNonATCAircraft", "TransmitClientEvent", any
    // SimConnect_ name without its prefix) fail: they return E_FAIL and change nothing.
    void failNextCalls(std::string_view operation, int count = 1);
    // Waits until every message sent so far has been handed to a dispatch procedure that returned;
    // false on timeout.
    bool waitDelivered(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Objects.
    // The next creation of an installed title is refused all the same (exception 22).
    void failNextCreation();
    std::uint32_t addForeignObject(const SimForeignObject& object);  // ObjectAdded at once
    void removeForeignObject(std::uint32_t objectId);                // ObjectRemoved at once
    std::vector<SimObjectState> objects() const;                     // by ascending id, user first
    std::optional<SimObjectState> object(std::uint32_t objectId) const;
    std::optional<SimObjectState> objectByAtcId(std::string_view atcId) const;
    std::size_t aiObjectCount() const;

    // Frames.
    void setFrameRate(double framesPerSecond);  // above 0
    void setAutoFrames(bool on);
    void stepFrames(int count);                 // runs frames on the calling thread
    std::uint64_t frameCount() const;
    // Waits until at least `count` more frames have run; false on timeout.
    bool waitFrames(std::uint64_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Calls received, one line per call: "Operation|argument|...", in arrival order.
    std::vector<std::string> transcript() const;
    void clearTranscript();
    std::size_t connectionCount() const;  // open connections

private:
    std::shared_ptr<SimWorldState> m_state;
};

// The SimWorld of a program run: the scenario file named by QLBY_SIM_SCENARIO (defaults when
// unset) and the trace file named by QLBY_SIM_TRACE. Started by the first call; later calls return
// the same world.
SimWorld& gf_startSimWorldFromEnvironment();
// Stops the world started from the environment, when there is one.
void gf_stopSimWorldFromEnvironment();
