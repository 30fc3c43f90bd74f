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
};

// Choices waiting to be placed (reserve 512); placed from the back.
extern std::vector<StaticChoice> g_staticStack;
// The number of static aircraft wanted at the park airport.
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

// Places the next choice of g_staticStack on its stand and queues its creation.
void placeNextStatic();
