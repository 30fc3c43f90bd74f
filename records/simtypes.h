#pragma once
// Records exchanged between the simulator link and the rest of the program, and the ids of the
// link's requests, data definitions and events.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/simconnect/simconnect.h"

enum SimRequestId : std::uint32_t {
    REQUEST_AC_IN_RANGE = 101,    // data by type, definition 404
    REQUEST_STATIC_CG = 102,      // definition 405 of a new object, once
    REQUEST_RELEASE_AI = 103,     // release from the simulator's AI control
    REQUEST_CREATE_AI = 104,      // create a non-ATC aircraft
    REQUEST_REMOVE_AI = 105,      // remove an object
    REQUEST_USER_TITLE = 106,     // definition 407, once
    REQUEST_USER_MODEL = 107,     // definition 408, once
    REQUEST_USER_ON_GROUND = 108, // definition 409, every simulator second
    REQUEST_USER_DATA = 109,      // definition 403, once
    REQUEST_FLIGHT_PLAN = 110,    // set an AI flight plan
};

enum SimDefineId : std::uint32_t {
    DEFINE_AI_LEVERS = 401,        // AiLeverData
    DEFINE_AI_POSITION = 402,      // AiPositionData
    DEFINE_USER_AC = 403,          // UserAcData
    DEFINE_AC_IN_RANGE = 404,      // AcInRangeData
    DEFINE_STATIC_CG = 405,        // StaticCgData
    DEFINE_LIGHT_ON_STATES = 406,  // registered, never requested
    DEFINE_USER_TITLE = 407,       // TITLE, variable-length text
    DEFINE_USER_MODEL = 408,       // ATC MODEL, 32 bytes
    DEFINE_USER_ON_GROUND = 409,   // SIM ON GROUND, 64-bit integer
};

enum SimEventId : std::uint32_t {
    EVENT_SIM = 201,
    EVENT_OBJECT_ADDED = 202,
    EVENT_OBJECT_REMOVED = 203,
    EVENT_FRAME = 204,
    EVENT_POSITION_CHANGED = 205,
    EVENT_FLIGHT_LOADED = 206,
    EVENT_BEACON_LIGHTS_SET = 207,
    EVENT_NAV_LIGHTS_SET = 208,
    EVENT_TAXI_LIGHTS_SET = 209,
    EVENT_STROBES_SET = 210,
    EVENT_LANDING_LIGHTS_SET = 211,
    EVENT_CABIN_LIGHTS_SET = 212,
    EVENT_LOGO_LIGHTS_SET = 213,
    EVENT_ALL_LIGHTS_TOGGLE = 214,
    EVENT_FREEZE_LATITUDE_LONGITUDE_SET = 215,
    EVENT_FREEZE_ALTITUDE_SET = 216,
    EVENT_FREEZE_ATTITUDE_SET = 217,
    EVENT_FLAPS_SET = 218,
    EVENT_SPOILERS_SET = 219,
    EVENT_GEAR_SET = 220,
    EVENT_ENGINE_AUTO_START = 221,
    EVENT_ENGINE_AUTO_SHUTDOWN = 222,
    EVENT_THROTTLE_SET = 223,
};

inline constexpr std::uint32_t GROUP_AI_EVENTS = 301;

// Definition 402: the pose of a live aircraft, written every tick (64 bytes).
struct AiPositionData {
    double latitude;       // degrees
    double longitude;      // degrees
    double pitch;          // radians, negative is nose up
    double bank;           // radians
    double heading;        // radians, true
    double altitude;       // feet
    double verticalSpeed;  // feet per second
    double airspeedTrue;   // knots
};

// Definition 401: levers written directly (24 bytes).
struct AiLeverData {
    double spoilersPercent;
    double throttle1Percent;
    double throttle2Percent;
};

// Definition 403: the user aircraft (96 bytes).
struct UserAcData {
    double latitude;        // degrees
    double longitude;       // degrees
    double pitch;           // radians
    double bank;            // radians
    double heading;         // radians, true
    double altitude;        // feet, never negative
    double altAboveGround;  // feet
    double groundSpeed;     // knots
    std::int64_t zuluTime;       // seconds of the day
    std::int64_t zuluDayOfYear;  // 1 = 1 January
    std::int64_t zuluYear;
    std::int64_t lightStates;    // LIGHT STATES mask
};

// Definition 404: an aircraft within range (56 bytes).
struct AcInRangeData {
    double altAboveGround;  // feet
    double groundAltitude;  // feet
    std::int64_t onGround;
    char atcId[32];
};

// Definition 405: static centre of gravity (16 bytes).
struct StaticCgData {
    double staticCgFt;
    double staticPitch;  // radians
};

// One AI aircraft to create. The title views the livery data's string, which must outlive it.
struct CreationRequest {
    SimInitPosition initPos{};  // degrees and feet
    std::string callsign;       // the tail number; identifies the new object when it shows up
    std::string_view title;
    std::uint32_t hexid = 0;    // above 10000 live, else the number of a static aircraft
};

struct ClientEvent {
    std::uint32_t objectId;
    std::uint32_t eventId;  // SimEventId
    std::uint32_t data;
};

struct PositionWrite {
    AiPositionData pos;
    std::uint32_t objectId;
};

// Light values in the order the events are queued.
struct LightStates {
    std::int32_t nav;
    std::int32_t beacon;
    std::int32_t landing;
    std::int32_t taxi;
    std::int32_t strobes;
    std::int32_t logo;
    std::int32_t cabin;
};

// A creation sent to the simulator and not yet seen or refused.
struct PendingCreation {
    std::uint32_t packetId = 0;  // 0 when the packet id was not available
    std::uint32_t hexid = 0;
    std::string callsign;
};
