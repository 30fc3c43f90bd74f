#pragma once
// Parking stands of the park airport and their weekly schedules.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/timetexts.h"

// One entry of a stand's weekly schedule.
struct StandOption {
    std::string airline;
    std::string type;
    std::string reg;
    std::string callsign;
    std::string callsign2;
    uint64_t halfHours = 0;  // bit n: half-hour n of the day (UTC)
    int32_t index = 0;       // 1-based; 0: set aside
    int32_t day = 0;         // weekday 1..7, Monday 1
    int32_t source = 0;      // 1 read from the file, 0 learned
    int32_t real = 0;        // 1 real, 0 soft
    bool fake = false;       // made up as fake traffic: never saved, never counted
};

// A live aircraft's stay recorded by the schedule learning.
struct Arrival {
    WeekSlot slot{};
    int32_t entryIndex = 0;
};

struct Stand {
    std::vector<StandOption> options;
    std::unordered_map<uint32_t, Arrival> realArrivals;  // by hexid
    std::unordered_map<uint32_t, Arrival> softArrivals;
    std::string name;
    std::vector<int32_t> neighbours;  // numbers of overlapping stands
    double latitude = 0;   // degrees
    double longitude = 0;
    double heading = 0;    // radians
    double radius = 0;     // nm
    int32_t number = 0;    // 1-based position in the stand table
    bool manual = false;
    bool radiusChanged = false;
    bool cargoChanged = false;
    bool staticChosen = false;
    bool liveReserved = false;  // held by a live aircraft
    bool userReserved = false;
    bool excluded = false;
    bool cargo = false;
    bool ramp = false;
    bool heli = false;

    Stand() { neighbours.reserve(8); }
    Stand(std::string standName, std::vector<StandOption> schedule, double lat, double lon, double headingRad,
          double radiusMetres, bool isCargo, bool isRamp, bool isHeli)
        : options(std::move(schedule)), name(std::move(standName)), latitude(lat), longitude(lon),
          heading(headingRad), radius(radiusMetres / 1852.0), cargo(isCargo), ramp(isRamp), heli(isHeli) {
        neighbours.reserve(8);
    }
};

// Whether an aircraft of that half wing span (nm) suits the stand: it is at most 1.8 m larger than
// the radius, and the radius is less than half a size step (14 m, 21 m above a half span of
// 17.8 m) too large. The one size test of a stand, for the traffic manager and the fake traffic
// of the parking files alike. gsl::narrowing_error when the rounded step count exceeds 32 bits.
bool fitsSize(const Stand& stand, double halfSpanNm);
