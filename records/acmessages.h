#pragma once
// Messages from the simulator link and the Traffic Reader to the traffic manager, which drains
// them at the start of every tick.
#include <cstdint>
#include <mutex>
#include <vector>

enum AcMessageCode : std::int32_t {
    ACMSG_LIVE_CREATED = 0,      // hexid; b = altitude above ground, ft
    ACMSG_STATIC_CREATED = 1,    // hexid
    ACMSG_OBJECT_REMOVED = 2,
    ACMSG_GROUND_DATA = 3,       // hexid field = on-ground 0/1; a = ground altitude, b = altitude above ground
    ACMSG_STATIC_CG = 4,         // a = static CG to ground, ft; b = static pitch, rad
    ACMSG_CALLSIGN_BLOCKED = 5,  // hexid
    ACMSG_CREATION_FAILED = 6,   // hexid
};

// A message to the traffic manager.
struct AcMessage {
    std::uint32_t objectId = 0;
    std::uint32_t hexid = 0;
    std::int32_t counter = 0;
    std::int32_t code = 0;  // AcMessageCode
    double a = 0;
    double b = 0;
};

// Posted messages (reserve 256), guarded by g_acMessageMutex. Lock order: before
// g_simConnectMutex, after g_trafficTablesMutex.
extern std::mutex g_acMessageMutex;
extern std::vector<AcMessage> g_acMessages;

// Appends a copy under g_acMessageMutex. Any thread.
void gf_postAcMessage(const AcMessage& message);
