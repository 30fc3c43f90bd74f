#pragma once
// The traffic manager's aircraft record, shared by live and static aircraft.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/timetexts.h"
#include "records/accategory.h"
#include "records/trafficrecords.h"
#include "traffic/states.h"

struct Stand;

// Performance values of one category; angles in radians.
struct CategoryValues {
    double turnStep;          // heading change per tick while turning on the ground
    int32_t flareTicks;
    int32_t derotationTicks;
    int32_t rotationTicks;
    int32_t climbTicks;
    double rotationPitch;     // before the per-aircraft variation; negative is nose up
    double climbPitch;        // before the per-aircraft variation
    double rotationSpeedKt;
    double maxBank;
    double bankStep;          // bank change per tick
    double pitchStep;         // pitch change per tick
    double standTaxiKt;
    double climbStepMax;      // feet per tick
};

// The values of a category; std::out_of_range for a value outside 0..5.
const CategoryValues& gf_categoryValues(AcCategory category);

// Identity (AcData), performance, livery, simulator object, stand and state of one aircraft.
struct AcRecord : AcData {
    double halfSpan = 0;       // nm
    double staticCgFt = 0;     // centre of gravity above ground when standing, reported by the simulator
    double staticPitch = 0;    // radians
    double rotationPitch = 0;  // radians, negative is nose up
    double climbPitch = 0;     // radians
    double turnStep = 0;       // radians per tick
    double turnRate = 0;       // radians per tick in use
    double climbStepMax = 0;   // feet per tick
    double standTaxiKt = 0;
    uint32_t hexid = 0;        // above 10000: live ICAO address; else the number of a static aircraft
    AcCategory category = AcCategory::Large;
    std::string_view liveryTitle;  // owned by the livery index; empty when none
    int32_t flareTicks = 0;
    int32_t derotationTicks = 0;
    int32_t rotationTicks = 0;
    int32_t climbTicks = 0;
    bool cargo = false;
    bool fsltl = false;
    uint32_t objectid = 0;     // simulator object; 0 while none exists
    double standLat = 0;
    double standLon = 0;
    double standHeading = 0;   // radians
    WeekSlot parkedSince{};
    uint32_t ptHexid = 0;
    int32_t standId = 0;       // 0 for none
    SpawnState spawnState = SpawnState::buffer;
    int32_t throttleIndex = 5; // 5: no command sent yet
    int32_t flapsIndex = 4;
    bool standCargo = false;
    int32_t kind = 1;          // 0 for a static aircraft from parked traffic
    bool cancelFlag = false;   // remove as soon as the simulator object exists
    bool deleteFlag = false;   // erase from the table at the end of the tick
    bool withdrawnFlag = false;  // the queued creation was taken back; erase

    AcRecord() = default;
    // Copies the identity; half span and category from the aircraft database, performance values
    // from the category tables, the two pitches varied per aircraft.
    explicit AcRecord(AcData identity);

    // A record that carries over the identity (moved), performance values, hexid, category, livery
    // and cargo/FSLTL flags of the source; placement and state start fresh.
    static AcRecord carriedOver(AcRecord&& source);

    bool isLive() const { return hexid > 10000; }

    // Log texts.
    std::string aimoText() const;        // "{:3} {:4}" airline, type
    std::string csText() const;          // "{:8}" callsign
    std::string routeText() const;       // "{:3}->{:3}" or eight blanks
    std::string csRegRouteText() const;  // "{} {:8} {}"
    std::string acText() const;          // csRegRouteText and aimoText
    std::string csRegAimoText() const;   // "{} {} {}"
    std::string unmatchedText() const;   // aimoText, a blank, registration

    // Not empty, not "@@@@@@@@", at most 8 characters.
    bool hasValidCallsign() const;
    // Sets the airline from the callsign prefix; false and nothing changed when it has none.
    bool airlineFromCallsign();

    // Controls: throttle and flaps commands remember what was sent.
    void setThrottle(int32_t index);
    void gf_setFlaps(int32_t index);
    void shutDownAtStand();
    // Withdraws the aircraft from the simulator (or from the queues) by its spawn state.
    void removeAircraftFromSim();

    // Livery matcher.
    void matchLiveLivery();
    // A static aircraft on that stand; false when no livery was found (title left empty).
    bool matchStaticLivery(const Stand& stand);
    void recordUncreatableLivery();
};

// Static aircraft on a stand.
struct StaticAc : AcRecord {
    StaticAc() = default;
    StaticAc(AcRecord&& record, double lat, double lon, double heading, int32_t standId, bool standCargo);
};

// The callsign's first three characters upper-cased when it has more than 3 characters, the first
// three letters and the fourth a digit; none otherwise.
std::optional<std::string> gf_callsignAirlinePrefix(std::string_view callsign);

// Equal airline and equal type.
template <class A, class B>
bool sameAirlineType(const A& a, const B& b) {
    return a.airline == b.airline && a.type == b.type;
}
