/*
 * Builds aircraft records, formats them for the log and carries out the steps live and static
 * aircraft share: throttle, flaps, shutdown, livery matching and removal. A record takes its
 * motion values from a table by aircraft category when it is constructed, and a static aircraft is
 * made from an existing record by carrying over a chosen part of it. Settings and removals are not
 * sent to the simulator here but queued under the record's object id, so that id has to be set
 * first. What a removal does depends on the spawn state, from a mere mark to a queued request.
 */
#include "traffic/acrecord.h"

#include <array>
#include <stdexcept>

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/matcher.h"
#include "liveries/uncreatable.h"
#include "platform/win/asciicase.h"
#include "records/stand.h"
#include "simlink/simlink.h"
#include "traffic/tables.h"

// Per category Light, Buzjets, Large, Heavy, HighPerf, Rotorcraft; angles given in degrees.
static const std::array<CategoryValues, 6> kCategoryTables = [] {
    // Row keeps the table readable in degrees; the loop below converts the angles to radians and
    // leaves ticks, speeds and climbStepMax as they are. A rotation pitch of -9 becomes about
    // -0.157.
    struct Row {
        double turnStep;
        int32_t flare, derotation, rotation, climb;
        double rotationPitch, climbPitch, rotationSpeed, maxBank, bankStep, pitchStep, standTaxi, climbStepMax;
    };
    constexpr std::array<Row, 6> rows{{
        {0.15, 250, 250, 100, 200, -9, -15, 90, 40, 0.035, 0.01, 5.0, 0.5},
        {0.1, 300, 300, 200, 250, -8, -18, 110, 35, 0.0275, 0.0085, 4.5, 0.75},
        {0.07, 400, 350, 200, 300, -6, -16.5, 140, 30, 0.02, 0.0075, 4.0, 0.6},
        {0.05, 450, 450, 250, 400, -5, -12.5, 150, 20, 0.015, 0.005, 3.0, 0.5},
        {0.1, 150, 150, 100, 200, -6, -20, 220, 90, 0.1, 0.03, 4.5, 1.0},
        {0.2, 100, 100, 100, 100, -20, -30, 0, 75, 0.06, 0.03, 5.0, 0.75},
    }};
    std::array<CategoryValues, 6> tables{};
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // The values are assigned by position, so their order must follow the members of
        // CategoryValues.
        tables[i] = CategoryValues{r.turnStep * DEG2RAD,      r.flare,          r.derotation,
                                   r.rotation,                r.climb,          r.rotationPitch * DEG2RAD,
                                   r.climbPitch * DEG2RAD,    r.rotationSpeed,  r.maxBank * DEG2RAD,
                                   r.bankStep * DEG2RAD,      r.pitchStep * DEG2RAD, r.standTaxi,
                                   r.climbStepMax};
    }
    return tables;
}();

// The enumerator's number is the row index, so the rows must stay in enumerator order. A value
// outside 0 to 5 throws instead of reading past the table.
const CategoryValues& gf_categoryValues(AcCategory category) {
    const auto value = static_cast<int32_t>(category);
    if (value < 0 || value >= static_cast<int32_t>(kCategoryTables.size()))
        throw std::out_of_range(fmt::format("gf_categoryValues: category {}", value));
    return kCategoryTables[static_cast<size_t>(value)];
}

// The identity is moved into the base first; the type read in the body is therefore the record's
// own, and it decides span, category and all values taken from the table.
AcRecord::AcRecord(AcData identity) : AcData(std::move(identity)) {
    halfSpan = gf_halfWingspanNm(type);
    category = gf_typeCategory(type);
    const CategoryValues& values = gf_categoryValues(category);
    flareTicks = values.flareTicks;
    derotationTicks = values.derotationTicks;
    rotationTicks = values.rotationTicks;
    climbTicks = values.climbTicks;
    turnStep = values.turnStep;
    // The spread is given in degrees, so the table's radians are converted for gf_jitter and back
    // again. Aircraft of one category thus need not share the same pitch.
    rotationPitch = gf_jitter(values.rotationPitch * RAD2DEG, 2.5) * DEG2RAD;
    climbPitch = gf_jitter(values.climbPitch * RAD2DEG, 5) * DEG2RAD;
}

// Takes identity, dimensions, livery and motion values into a fresh record. Fields not listed,
// such as spawnState, objectid and the cancel marks, keep their initial values, so a new field
// that should survive has to be added here.
AcRecord AcRecord::carriedOver(AcRecord&& source) {
    AcRecord r;
    // Moves just the AcData part; the fields read from source below are outside it and still
    // intact.
    static_cast<AcData&>(r) = std::move(static_cast<AcData&>(source));
    r.halfSpan = source.halfSpan;
    r.staticCgFt = source.staticCgFt;
    r.staticPitch = source.staticPitch;
    r.rotationPitch = source.rotationPitch;
    r.climbPitch = source.climbPitch;
    r.turnStep = source.turnStep;
    r.turnRate = source.turnRate;
    r.climbStepMax = source.climbStepMax;
    r.standTaxiKt = source.standTaxiKt;
    r.hexid = source.hexid;
    r.category = source.category;
    r.liveryTitle = source.liveryTitle;
    r.flareTicks = source.flareTicks;
    r.derotationTicks = source.derotationTicks;
    r.rotationTicks = source.rotationTicks;
    r.climbTicks = source.climbTicks;
    r.cargo = source.cargo;
    r.fsltl = source.fsltl;
    return r;
}

// Goes through carriedOver so that the new static aircraft does not inherit the simulator object
// or removal state of the record it is made from.
StaticAc::StaticAc(AcRecord&& record, double lat, double lon, double heading, int32_t standNumber, bool isCargoStand)
    : AcRecord(carriedOver(std::move(record))) {
    standLat = lat;
    standLon = lon;
    standHeading = heading;
    standId = standNumber;
    standCargo = isCargoStand;
}

std::string AcRecord::aimoText() const { return fmt::format("{:3} {:4}", airline, type); }

std::string AcRecord::csText() const { return fmt::format("{:8}", callsign); }

std::string AcRecord::routeText() const {
    // Eight blanks are as wide as "LHR->JFK", which keeps the columns of the log aligned. With one
    // end known, the other is padded to three blanks.
    if (origin.empty() && destination.empty())
        return std::string(8, ' ');
    return fmt::format("{:3}->{:3}", origin, destination);
}

std::string AcRecord::csRegRouteText() const {
    return fmt::format("{} {:8} {}", csText(), registration, routeText());
}

std::string AcRecord::acText() const { return fmt::format("{} {}", csRegRouteText(), aimoText()); }

std::string AcRecord::csRegAimoText() const { return fmt::format("{} {} {}", csText(), registration, aimoText()); }

std::string AcRecord::unmatchedText() const { return aimoText() + " " + registration; }

bool AcRecord::hasValidCallsign() const {
    return !callsign.empty() && callsign != "@@@@@@@@" && callsign.size() <= 8;
}

// Accepts three letters followed by a digit: "baw12" gives "BAW", while "BAW", "N123AB" and
// "BAWX1" give nothing. The length test guarantees that the fourth character exists.
std::optional<std::string> gf_callsignAirlinePrefix(std::string_view callsign) {
    if (callsign.size() <= 3)
        return std::nullopt;
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!isLetter(callsign[0]) || !isLetter(callsign[1]) || !isLetter(callsign[2]) || callsign[3] < '0' ||
        callsign[3] > '9')
        return std::nullopt;
    return gf_asciiUppered(callsign.substr(0, 3));
}

// Leaves the airline untouched when the callsign yields no prefix.
bool AcRecord::airlineFromCallsign() {
    auto prefix = gf_callsignAirlinePrefix(callsign);
    if (!prefix)
        return false;
    airline = std::move(*prefix);
    return true;
}

static constexpr std::array<uint32_t, 5> kThrottleData{0, 4914, 8191, 11468, 16383};
static constexpr std::array<uint32_t, 5> kFlapsData{0, 3072, 10240, 16383, 0};

// An index outside 0 to 4 is remembered without an event, so the next valid index counts as a
// change and is sent. gf_onObjectRemoved uses this after a livery change.
void AcRecord::setThrottle(int32_t index) {
    if (index == throttleIndex)
        return;
    if (index >= 0 && index <= 4)
        gf_queueClientEvent(ClientEvent{objectid, EVENT_THROTTLE_SET, kThrottleData[static_cast<size_t>(index)]});
    throttleIndex = index;
}

// Rotorcraft get no flaps event and keep their index. Index 4 sends the same position as index 0,
// yet changing between them still queues an event.
void AcRecord::gf_setFlaps(int32_t index) {
    if (index == flapsIndex || category == AcCategory::Rotorcraft)
        return;
    if (index < 0 || index >= 5)
        gf_logAlert("gf_setFlaps: invalid flaps index");
    else
        gf_queueClientEvent(ClientEvent{objectid, EVENT_FLAPS_SET, kFlapsData[static_cast<size_t>(index)]});
    flapsIndex = index;
}

// Throttle and flaps are sent just when they differ from zero, but the engine shutdown and the
// lights are queued on each call.
void AcRecord::shutDownAtStand() {
    if (throttleIndex != 0) {
        gf_queueClientEvent(ClientEvent{objectid, EVENT_THROTTLE_SET, 0});
        throttleIndex = 0;
    }
    gf_setFlaps(0);
    gf_queueClientEvent(ClientEvent{objectid, EVENT_ENGINE_AUTO_SHUTDOWN, 0});
    LightStates lights{};
    lights.nav = NAV_LIGHTS_WHILE_PARKED.value ? 1 : 0;
    lights.logo = 1;
    // The remainder runs from 0 to 9 and 0 to 8 switch the light on, so about nine in ten
    // passenger stands show cabin light; cargo stands stay dark.
    lights.cabin = standCargo ? 0 : (g_rng() % 10 <= 8 ? 1 : 0);
    gf_queueLightStates(objectid, lights);
}

// Starts a removal; the record itself is erased later, when gf_onObjectRemoved reports the object
// gone, or is just marked if it was still buffered.
void AcRecord::removeAircraftFromSim() {
    if (spawnState == SpawnState::buffer) {
        deleteFlag = true;
        return;
    }
    if (cancelFlag)
        return;
    // A creation still in one of the queues is withdrawn. If it has left them, the simulator may
    // already be making the object, so the removal is noted in cancelFlag and repeated from the
    // lights queue once the object exists.
    if (spawnState == SpawnState::adding2sim) {
        if (removeQueuedCreation(g_liveCreationQueue, callsign) || removeQueuedCreation(g_staticCreationQueue, callsign))
            withdrawnFlag = true;
        else
            cancelFlag = true;
        return;
    }
    if (isLive())
        gf_releaseLiveHold(*this);
    spawnState = SpawnState::removingfromsim;
    if (objectid != 0)
        g_removeQueue.push_back(objectid);
    else
        gf_logAlert(fmt::format("{} removing act {}, with objectid=0 ?", "removeAircraftFromSim", acText()));
}

// Copies the record's fields into a working match, but the two text functions refer back to the
// record, which must therefore outlive the match. Results reach the record when the caller copies
// them back.
static LiveryMatch lf_liveryMatchOf(const AcRecord& ac) {
    LiveryMatch match;
    match.airline = ac.airline;
    match.type = ac.type;
    match.registration = ac.registration;
    match.category = ac.category;
    match.cargo = ac.cargo;
    match.title = ac.liveryTitle;
    match.fsltl = ac.fsltl;
    match.acText = [&ac] { return ac.acText(); };
    match.csRegAimoText = [&ac] { return ac.csRegAimoText(); };
    return match;
}

void AcRecord::matchLiveLivery() {
    LiveryMatch match = lf_liveryMatchOf(*this);
    gf_matchLiveLivery(match);
    liveryTitle = match.title;
    fsltl = match.fsltl;
}

// Without a match the title is emptied, so no earlier livery stays behind. The cargo flag is taken
// over in both cases.
bool AcRecord::matchStaticLivery(const Stand& stand) {
    LiveryMatch match = lf_liveryMatchOf(*this);
    const bool found = gf_matchStaticLivery(match, stand.name, stand.cargo);
    liveryTitle = found ? match.title : std::string_view();
    cargo = match.cargo;
    return found;
}

void AcRecord::recordUncreatableLivery() { gf_recordUncreatableLivery(callsign, liveryTitle, type, airline); }
