#pragma once
// Static parking at the park airport: the chosen aircraft waiting to be placed.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/timetexts.h"

// One chosen static aircraft.
struct StaticChoice {
    uint32_t ptHexid = 0;       // the parked-traffic record's hexid; 0 for a schedule choice
    int32_t kind = 1;           // 1 from a stand's schedule, 0 from parked traffic
    int32_t standNumber = 0;
    int32_t halfHoursParked = 0;
    std::string airline;
    std::string type;
    std::string callsign;
    std::string callsign2;
    std::string registration;
    bool stays = true;          // still there in the following half-hour
    int32_t deferrals = 0;      // placement slots it waited for a static aircraft being removed
};

// Choices waiting to be placed (reserve 512); placed from the back.
extern std::vector<StaticChoice> g_staticStack;
// The number of the last static aircraft placed, 1..9999 then 0 again; never reset. It is the
// static aircraft's hexid.
extern uint32_t g_staticNumber;
// The number of static aircraft wanted at the park airport (parkBudget).
extern int32_t g_parkBudget;
// A static parking calculation or re-park is running.
extern std::atomic<bool> g_staticParkingBusy;
// The park airport's parking file has been read.
extern std::atomic<bool> g_parkFileLoaded;

// A static aircraft that stays parked through a re-park.
struct KeptStatic {
    std::string callsign;
    std::string callsign1;
    std::string callsign2;
    std::string registration;
    std::string airline;
    std::string type;
    WeekSlot parkedSince = 0;
    int32_t standNumber = 0;
    bool departing = false;
};

// A static aircraft to be removed by the re-park.
struct StaticRemoval {
    std::string callsign;
    int32_t standNumber = 0;
};

// A live aircraft parked on a stand, for the parking adjustment.
struct LiveParked {
    std::string callsign;
    int64_t unused = 0;
    int32_t standNumber = 0;
    int32_t minutesParked = 0;
};

extern std::vector<KeptStatic> g_keptStatics;      // reserve 256
extern std::vector<StaticRemoval> g_staticRemovals;  // reserve 256
extern std::vector<LiveParked> g_liveParkedList;   // reserve 64

struct AcRecord;
struct Stand;

// Places the last choice of g_staticStack on its stand and queues its creation, unless its
// registration is a live aircraft's, a live aircraft parks or is parking on the stand or a
// neighbour stand, a static aircraft stands there
// (the log lines say which, with LOG on), the stand is missing (an alert) or no livery is found.
// A choice that only a static aircraft being removed stands in the way of waits at the stack's
// front for a later slot (at most kMaxPlacementDeferrals slots). Controller thread, in the tick.
void placeNextStatic();
inline constexpr int32_t kMaxPlacementDeferrals = 60;
// The callsign of the choice's static aircraft: its callsign while it stays, else its second
// callsign (the callsign when there is none), without trailing '_' and ending in one '*'.
std::string lf_detcs(const StaticChoice& choice);
// A live aircraft that is parked or pushing back, active, with another callsign, stands on the
// neighbour stand (the first live aircraft on it counts), and the two stands lie within 1.1 x
// the half spans of the two types: the aircraft must not be placed on the candidate stand.
bool lt_neighbourTooClose(const Stand& candidate, const AcRecord& aircraft, int32_t neighbour);
