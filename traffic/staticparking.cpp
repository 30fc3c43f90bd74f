// The placement of the chosen static aircraft, one per static creation slot of the tick.
#include "traffic/staticparking.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "realtraffic/rtconfig.h"
#include "traffic/tables.h"

std::vector<StaticChoice> g_staticStack;
uint32_t g_staticNumber = 0;
int32_t g_parkBudget = 0;
std::vector<KeptStatic> g_keptStatics;
std::vector<StaticRemoval> g_staticRemovals;
std::vector<LiveParked> g_liveParkedList;
std::atomic<bool> g_staticParkingBusy{false};
std::atomic<bool> g_parkFileLoaded{false};

namespace {
// Service and file texts (callsigns, stand names) as they go into a log line.
std::string lf_text(const std::string& text) { return gf_rtLogText(text, 64); }

std::string lf_standName(int32_t number) { return lf_text(gf_standText(number)); }

// The week slot p half-hours before now (across midnight and the end of the week).
WeekSlot lf_slotBefore(WeekSlot now, int32_t halfHours) {
    // Half-hours are counted from the start of weekday 1. Five before weekday 1, half-hour 3, is
    // -2, which wraps to 334: weekday 7, half-hour 46.
    const int64_t key = (static_cast<int64_t>(gf_slotWeekday(now)) - 1) * 48 + gf_slotHalfHour(now) - halfHours;
    const int64_t since = ((key % 336) + 336) % 336;
    return gf_makeWeekSlot(static_cast<uint32_t>(since % 48), static_cast<uint32_t>(since / 48 + 1));
}
}  // namespace

std::string lf_detcs(const StaticChoice& choice) {
    std::string callsign = choice.stays || choice.callsign2.empty() ? choice.callsign : choice.callsign2;
    // The underscores go before the star is added: "AB12__" becomes "AB12*", while "AB12*" stays
    // as it is. An empty callsign yields a lone "*".
    while (!callsign.empty() && callsign.back() == '_')
        callsign.pop_back();
    if (callsign.empty() || callsign.back() != '*')
        callsign += '*';
    return callsign;
}

bool lt_neighbourTooClose(const Stand& candidate, const AcRecord& aircraft, int32_t neighbour) {
    const auto occupant = std::find_if(g_liveAcs.begin(), g_liveAcs.end(),
                                       [&](const LiveAc& ac) { return ac.standId == neighbour; });
    if (occupant == g_liveAcs.end())
        return false;
    // The same callsign means the aircraft itself holds the neighbour stand, which is no obstacle.
    if ((occupant->motionState != MotionState::parked && occupant->motionState != MotionState::pushing_back) ||
        occupant->spawnState != SpawnState::active || occupant->callsign == aircraft.callsign)
        return false;
    const Stand* stand = gf_standByNumber(neighbour);
    // Coordinates of 0/0 are taken as a stand without a position, for which no distance can be
    // judged.
    if (!stand || (stand->latitude == 0 && stand->longitude == 0))
        return false;
    // The factor adds a tenth as margin: half spans of 18 m and 17 m give 38.5 m, so stands 38 m
    // apart are too close.
    return gf_distanceNm(Lalo{stand->latitude, stand->longitude}, Lalo{candidate.latitude, candidate.longitude}) <=
           1.1 * (gf_halfWingspanNm(occupant->type) + gf_halfWingspanNm(aircraft.type));
}

void placeNextStatic() {
    if (g_staticStack.empty() || g_stands.empty())
        return;
    // The choice is copied and taken off the stack before any test, so each return below drops it
    // for good, except the one that puts it back to wait.
    StaticChoice choice = g_staticStack.back();
    g_staticStack.pop_back();
    const int32_t number = choice.standNumber;
    // May be nullptr. The traffic tests then compare only the stand number, and the alert follows
    // after them.
    const Stand* stand = gf_standByNumber(number);
    const auto lt_onOrNext = [&](int32_t other) {
        // Stand number 0 means no stand; without this test, aircraft without a stand would match a
        // choice whose number is 0.
        return other != 0 && (other == number || (stand && std::find(stand->neighbours.begin(), stand->neighbours.end(),
                                                                     other) != stand->neighbours.end()));
    };

    // The aircraft itself is in the live traffic: it is shown once, as the live aircraft.
    if (!choice.registration.empty())
        for (const LiveAc& ac : g_liveAcs)
            if (ac.spawnState != SpawnState::removingfromsim && ac.registration == choice.registration) {
                if (LOG.value)
                    gf_logLine(fmt::format("{:8}: no static parking for {}, {} is live as {}", lf_standName(number),
                                           lf_text(choice.callsign), lf_text(choice.registration), lf_text(ac.callsign)));
                return;
            }

    for (const LiveAc& ac : g_liveAcs) {
        // Taxiing or pushing live aircraft do not block here, even if they still carry the stand's
        // number.
        if ((ac.motionState != MotionState::parking && ac.motionState != MotionState::parked) || !lt_onOrNext(ac.standId))
            continue;
        if (LOG.value) {
            if (ac.standId == number)
                gf_logLine(fmt::format("{:8}: no static parking for {}, live aircraft {} standing here",
                                       lf_standName(number), lf_text(choice.callsign), lf_text(ac.callsign)));
            else
                gf_logLine(fmt::format("{:8}: no static parking for {}, live aircraft {} is adjacent at {}, possibly colliding",
                                       lf_standName(number), lf_text(choice.callsign), lf_text(ac.callsign),
                                       lf_standName(ac.standId)));
        }
        return;
    }

    // A static aircraft in any state blocks the stand; one that is being removed only delays the
    // choice (a departing aircraft shown again on its stand, a parked aircraft taking over a stand).
    const StaticAc* leaving = nullptr;
    const StaticAc* blocking = nullptr;
    for (const StaticAc& ac : g_staticAcs) {
        if (!lt_onOrNext(ac.standId))
            continue;
        if (ac.spawnState != SpawnState::removingfromsim) {
            // One aircraft that stays is decisive, whatever is being removed beside it, so the
            // search can end.
            blocking = &ac;
            break;
        }
        if (!leaving)
            leaving = &ac;
    }
    // Waiting choices go to the front, so the others at the back get their turn first. The count
    // travels with the choice; after 60 deferrals the leaving aircraft counts as an obstacle and
    // the choice is dropped.
    if (!blocking && leaving && choice.deferrals < kMaxPlacementDeferrals) {
        ++choice.deferrals;
        g_staticStack.insert(g_staticStack.begin(), std::move(choice));
        return;
    }
    if (const StaticAc* occupant = blocking ? blocking : leaving) {
        if (LOG.value)
            gf_logLine(fmt::format("{:8}: no static parking for {}, static aircraft {} is adjacent at {}, possibly colliding",
                                   lf_standName(number), lf_text(choice.callsign), lf_text(occupant->callsign),
                                   lf_standName(occupant->standId)));
        return;
    }
    if (!stand) {
        gf_logAlert(fmt::format("stand with id {} not found", number == 0 ? "sid==0?" : "sid==?"));
        return;
    }

    // After 9999 comes 0. The number is used up even when no livery is found below.
    g_staticNumber = (g_staticNumber + 1) % 10000;
    const uint32_t n = g_staticNumber;
    AcData identity;
    identity.airline = choice.airline;
    identity.type = choice.type;
    // Without a callsign one is made from the airline and the number: airline "XYZ" with number 42
    // gives "XYZ42*".
    identity.callsign = choice.callsign.empty() ? fmt::format("{}{}{}", choice.airline, n, "*") : lf_detcs(choice);
    identity.coupledCallsign1 = choice.callsign;
    identity.coupledCallsign2 = choice.callsign2;
    identity.registration = choice.registration;
    AcRecord record(std::move(identity));
    record.hexid = n;
    // Growing the vector may move its elements, so pointers taken from g_staticAcs earlier, such
    // as blocking and leaving, must not be used from here on.
    StaticAc& ac = g_staticAcs.emplace_back(std::move(record), stand->latitude, stand->longitude, stand->heading,
                                            stand->number, stand->cargo);
    // The livery is matched on the record already in the table, so a failure has to take that last
    // record out again. It comes before the request, which needs the livery title.
    if (!ac.matchStaticLivery(*stand)) {
        g_staticAcs.pop_back();
        return;
    }
    ac.kind = choice.kind;
    // Counted back from the current half-hour, not from the slot for which the choice was made.
    ac.parkedSince = lf_slotBefore(g_dayHalfHourNow.load(), choice.halfHoursParked);
    ac.ptHexid = choice.ptHexid;
    // This state goes together with the request queued below: gf_withdrawOrRemove looks in the
    // queue for an aircraft in this state by its callsign, so both must carry the same one.
    ac.spawnState = SpawnState::adding2sim;

    CreationRequest request;
    // The stand's heading is in radians, while the start position takes degrees.
    request.initPos = SimInitPosition{stand->latitude, stand->longitude, 0, 0, 0, stand->heading * RAD2DEG, 1, 0};
    request.callsign = ac.callsign;
    request.title = ac.liveryTitle;
    request.hexid = n;
    g_staticCreationQueue.push_back(std::move(request));
}
