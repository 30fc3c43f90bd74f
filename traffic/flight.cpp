// Flight phases of live aircraft: vertical rate, pitch, bank and heading of the airborne segments,
// take-off rotation and initial climb, climb and approach configurations, flare and landing roll.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/log.h"
#include "realtraffic/weatherreader.h"
#include "scenery/airports.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "traffic/motionmath.h"
#include "traffic/tables.h"

// Turns the sample stream into motion per tick: each segment runs from the front sample to the
// next one, and startAirSegment spreads the differences in height, pitch, heading and bank over
// the ticks left. It then picks the climb or approach configuration by height above ground.
// Take-off and flare take control away from it: rotate starts a countdown that takeOffTick runs
// down, and flareStep sets the sink rate while flareStage is not 0. Rates assumed here are written
// back into the samples, so later steps read them as if they were data.
static int32_t lf_now() { return g_tickCount.load(std::memory_order_relaxed); }

// Elevation (feet) of the airfield at a position where an aircraft lands: the nearest airport of
// the database within 5 nm; when the database has none there, the park airport's within its
// approach area (10 nm); none when no airfield is known there.
static std::optional<double> lf_fieldElevation(double lat, double lon) {
    // The database airport wins even when the park airport is closer.
    if (const Airport* nearest = gf_nearestAirport(lat, lon, 5))
        return nearest->alt;
    const std::optional<Airport> park = gf_parkAirportCopy();
    if (park && gf_distanceNm(Lalo{lat, lon}, Lalo{park->lat, park->lon}) <= 10)
        return park->alt;
    return std::nullopt;
}

// Feet above ground below which the approach configuration applies.
static double lf_approachHeight(AcCategory category) {
    return (category == AcCategory::Buzjets || category == AcCategory::Large || category == AcCategory::Heavy) ? 2050
                                                                                                              : 625;
}

// Pitch (radians, negative nose up) for a vertical speed in ft/min.
static double lf_pitchTarget(double vs) {
    // Level flight gives -3 degrees. Climbs count up to 2400 ft/min, giving -3 - 4 * 2.2 = -11.8
    // degrees; descents are halved, so -3000 counts as -1500 and gives +2.5 degrees, nose down.
    if (vs > 0)
        vs = std::min(vs, 2400.0);
    else if (vs < 0)
        vs = std::max(vs, -3000.0) / 2;
    return (-3.0 - vs / 600 * 2.2) * DEG2RAD;
}

void LiveAc::setGear(bool down) {
    if (category != AcCategory::Rotorcraft)
        gf_queueClientEvent(ClientEvent{objectid, EVENT_GEAR_SET, down ? 1u : 0u});
}

void LiveAc::setSpoilers(uint32_t data) {
    if (category != AcCategory::Rotorcraft)
        gf_queueClientEvent(ClientEvent{objectid, EVENT_SPOILERS_SET, data});
}

void LiveAc::setLevers(const AiLeverData& levers) {
    if (category == AcCategory::Light)
        return;
    // The lock covers both the test of the handle and its use, so that the connection cannot be
    // closed in between by a thread that takes the same lock.
    std::lock_guard lock(g_simConnectMutex);
    if (g_hSimConnect)
        SimConnect_SetDataOnSimObject(g_hSimConnect, DEFINE_AI_LEVERS, objectid, 0, 0, sizeof(AiLeverData), &levers);
}

void LiveAc::zeroLevers() { setLevers(AiLeverData{0.0, 0.0, 0.0}); }

// ---- Airborne segments ----

void LiveAc::startAirSegment() {
    // A take-off keeps its own state here, because takeOffTick decides when it becomes normal
    // flight.
    if (motionState != MotionState::take_off && motionState != MotionState::flying)
        setMotionState(MotionState::flying);
    {
        PosSample& n = stream.at(1);
        tasKt = n.tas;
        vsFpm = n.vs;
    }
    // Once the flare has begun, flareStep owns climbStep and the height data is no longer
    // followed.
    if (flareStage == 0) {
        const PosSample& f = stream.at(0);
        PosSample& n = stream.at(1);
        const int32_t t = lf_ticksLeft(n.playOutTick, lf_now());
        if (!f.airborne && !n.airborne) {
            verticalOverGround();  // may skip samples
        } else if (!f.airborne) {
            setClimbStep();
        } else if (!n.airborne) {
            // The data shows the landing, on the airfield there.
            const int32_t qnh = g_qnh.load();
            // From 1014 hPa up the field elevation is not used and the sink rate comes from
            // descentRate instead.
            const std::optional<double> field = qnh >= 1014 ? std::nullopt : lf_fieldElevation(n.lat, n.lon);
            if (!field) {
                const double v = qnh >= 1014 ? descentRate() : -601;
                n.vs = v;
                vsFpm = v;
                // Feet per minute become feet per tick, at 6000 ticks a minute: -601 gives about
                // -0.1.
                climbStep = v / 6000;
            } else {
                // Spreads the height above the field over the ticks left, so the aircraft reaches
                // field level when the sample falls due.
                climbStep = (*field - pose.altitude) / t;
            }
            setGear(true);
        } else if (!approach) {
            const double r = (n.alt - pose.altitude) / t;
            // Low down the step is kept within the category's rate both ways: level data stays level.
            climbStep = agl > 1000 ? std::min(r, climbStepMax) : std::clamp(r, -climbStepMax, climbStepMax);
        } else if (f.alt != n.alt || agl > 1000 || f.vs + n.vs > 100) {
            // The data is followed while it shows a change of height, a climb or more than 1000 ft
            // above ground. Otherwise it is level and low on approach, and the branch below
            // assumes a descent instead of letting the aircraft hang in the air.
            climbStep = (n.alt - pose.altitude) / t;
        } else {
            const double v = descentRate();
            // Stored in the sample because the pitch target below reads it, and approachConfig
            // reads it once the sample has moved to the front.
            n.vs = v;
            vsFpm = v;
            climbStep = v / 6000;
        }
    }

    const CategoryValues& values = gf_categoryValues(category);
    // Fetched again, since verticalOverGround may have erased samples and moved another one into
    // second place.
    const PosSample& f = stream.at(0);
    const PosSample& n = stream.at(1);
    const int32_t t = lf_ticksLeft(n.playOutTick, lf_now());
    // During take-off the pitch belongs to rotate and takeOffTick.
    if (motionState != MotionState::take_off)
        pitchRate = std::clamp((lf_pitchTarget(n.vs) - pose.pitch) / t, -values.pitchStep, values.pitchStep);

    double d;
    // Low down the reported heading is used, but only when a bank came with it; on approach this
    // starts at 2000 ft instead of 1000. Elsewhere the heading follows the track.
    if (n.trueHeading && n.bank && agl < (approach ? 2000 : 1000))
        d = lf_foldAngle(*n.trueHeading - pose.heading);
    else
        d = turnToFollowing();
    headingRate = d / t;
    if (n.bank)
        bankRate = (*n.bank - pose.bank) / t;
    else
        setBankRate(d, t);

    // The two flags make the light commands go out once per crossing of 10000 ft, not on each
    // segment. Both are tested because neither needs to be set on a new aircraft.
    if (f.alt < 10000) {
        if (!lightsLow) {
            lightsLow = true;
            lightsHigh = false;
            gf_queueLightStates(objectid, LightStates{1, 1, 1, 1, 1, 1, 1});
        }
        if (agl > lf_approachHeight(category))
            climbConfig();
        else
            approachConfig();
    } else if (!lightsHigh) {
        lightsHigh = true;
        lightsLow = false;
        gf_queueLightStates(objectid, LightStates{1, 1, 0, 0, 0, 0, 1});
        setThrottle(category == AcCategory::Rotorcraft ? 4 : 3);
        setGear(false);
        gf_setFlaps(0);
    }
}

void LiveAc::setBankRate(double headingChange, int32_t ticks) {
    const CategoryValues& values = gf_categoryValues(category);
    // The bank aimed at is the heading change itself with its sign turned, in radians: a change of
    // +0.2 aims at -0.2 unless maxBank is smaller. The rate towards it is then limited by
    // bankStep.
    const double target = -std::clamp(headingChange, -values.maxBank, values.maxBank);
    bankRate = std::clamp((target - pose.bank) / ticks, -values.bankStep, values.bankStep);
}

void LiveAc::climbConfig() {
    const bool rotorcraft = category == AcCategory::Rotorcraft;
    lf_shrinkLimit(segmentLimitA);
    lf_shrinkLimit(segmentLimitB);
    gf_queueCabinLights(objectid, 1);
    takeOff = false;
    approach = false;
    flareStage = 0;  // a flare that climbs away ends here
    const double v = stream.at(0).vs;
    // Throttle changes only from the setting that the opposite phase leaves behind, so rates
    // between -250 and 400 ft/min keep the current one and small swings do not make it flip.
    if (v <= -250 && throttleIndex == 3)
        setThrottle(rotorcraft ? 4 : 2);
    else if (v > 400 && throttleIndex == 4)
        setThrottle(rotorcraft ? 4 : 3);
    if (agl >= 2400) {
        setGear(false);
        gf_setFlaps(0);
    } else if (v <= 100) {
        // Flaps go out one step per segment: from 0 to 1 below 2400 ft, and from 1 to 2 on a later
        // segment below 2000 ft.
        if (flapsIndex == 0)
            gf_setFlaps(1);
        else if (agl < 2000 && flapsIndex == 1)
            gf_setFlaps(2);
    }
}

void LiveAc::approachConfig() {
    gf_queueCabinLights(objectid, 0);
    const auto park = gf_parkAirportCopy();
    const bool near = park && gf_distanceNm(Lalo{pose.latitude, pose.longitude}, Lalo{park->lat, park->lon}) <= 10;
    const double v = stream.at(0).vs;
    if (v <= -250) {
        // The approach is set up once, and only near the park airport; later descending segments
        // leave here.
        if (approach || !near)
            return;
        setThrottle(category == AcCategory::Rotorcraft ? 4 : 1);
        gf_setFlaps(3);
        setGear(true);
        g_identityCheckList.push_back(hexid);
        approach = true;
        climbOutDone = false;
        // A stand left over from before must not be taken for the new arrival's, so the whole
        // assignment is cleared.
        standLat = 0;
        standLon = 0;
        standHeading = 0;
        standId = 0;
        standCargo = false;
        resetSegmentLimits();
        takeOffCountdown = 1;
    } else if ((v > 600 || (approach && !near)) && !climbOutDone) {
        // A missed approach or a climb-out.
        lf_shrinkLimit(segmentLimitA);
        lf_shrinkLimit(segmentLimitB);
        setThrottle(4);
        setGear(false);
        gf_setFlaps(0);
        // Keeps the climb-out commands from being sent again on each climbing segment; a new
        // approach or take-off clears it.
        climbOutDone = true;
        approach = false;
        flareStage = 0;
    }
}

double LiveAc::descentRate() const {
    // Close to the ground the rate is fixed. Higher up it is the mean of the two samples, made
    // steeper by 6 ft/min for each hPa above 1013: a mean of -700 at 1023 hPa gives -760. The cap
    // of -601 makes the result a descent even when the data is level or climbing.
    if (agl <= 100)
        return -600;
    const double mean = (stream.at(1).vs + stream.at(0).vs) / 2;
    return std::min(mean - (g_qnh.load() - 1013) * 6.0, -601.0);
}

void LiveAc::setClimbStep() {
    const PosSample& n = stream.at(1);
    // Never sinks: an aircraft already at or above the next sample holds its height until the data
    // catches up.
    if (pose.altitude < n.alt)
        climbStep = std::min((n.alt - pose.altitude) / lf_ticksLeft(n.playOutTick, lf_now()), climbStepMax);
    else
        climbStep = 0;
}

void LiveAc::verticalOverGround() {
    double vsSum = 0;
    for (const PosSample& s : stream)
        vsSum += s.vs;
    // The sum over the whole stream tells a take-off from a landing when both ends of the segment
    // are still marked as on the ground.
    if (!approach && vsSum > 100) {
        // A take-off whose data is still on the ground.
        bool skipped = false;
        const size_t last = std::min<size_t>(stream.size() - 1, 10);
        // Index 1 is known to be on the ground, so the search begins with n = 3, which is index 2,
        // and stops at the first airborne sample.
        for (size_t n = 3; n <= last && !skipped; ++n)
            skipped = skipToAirborne(n);
        if (!skipped) {
            PosSample& n = stream.at(1);
            // With no airborne sample to aim at, a climb of at least 601 ft/min is assumed.
            n.vs = std::max(n.vs, 601.0);
            vsFpm = n.vs;
            climbStep = n.vs / 6000;
        }
    } else {
        const double v = descentRate();
        stream.at(1).vs = v;
        vsFpm = v;
        climbStep = v / 6000;
    }
    setGear(true);
}

bool LiveAc::skipToAirborne(size_t n) {
    // n counts from 1. With n = 5 the three samples at index 1 to 3 go and the airborne one from
    // index 4 becomes the next sample.
    if (stream.size() < n || n < 2 || !stream[n - 1].airborne)
        return false;
    // Erase the samples between the front and the n-th.
    for (size_t erased = 0; erased < n - 2 && stream.size() > 2; ++erased)
        stream.erase(stream.begin() + 1);
    const PosSample& f = stream[0];
    const PosSample& next = stream[1];
    const int32_t d = lf_roundTicks(gf_distanceNm(lf_laloOf(f), lf_laloOf(next)) * kTicksPerHour / segmentSpeed());
    // The erased samples took their timing with them, so the new segment is timed from its length
    // and speed, with at least 25 ticks to avoid a jump.
    setNextDue(d <= 25 ? 25 : d);
    const int32_t t = lf_ticksLeft(next.playOutTick, lf_now());
    climbStep = next.alt > pose.altitude ? std::min((next.alt - pose.altitude) / t, climbStepMax) : 0.0;
    // The segment now runs to the new next sample.
    latStep = (next.lat - pose.latitude) / t;
    lonStep = lf_lonDelta(pose.longitude, next.lon) / t;
    tasKt = next.tas;
    vsFpm = next.vs;
    return true;
}

// ---- Take-off ----

void LiveAc::startTakeOff() {
    if (towed)
        gf_logAlert(fmt::format("towed aircraft takes-off? {}", acText()));
    takeOff = true;
    setThrottle(0);
    setSpoilers(0);
    gf_setFlaps(1);
    approach = false;
    landed = false;
    climbOutDone = false;
    gf_queueLightStates(objectid, LightStates{1, 1, 1, 1, 1, 1, 0});
    segmentLimitB = 5000;
    segmentLimitA = 3000;
    if (!airline.empty())
        learnStandOfLive(true);
}

bool LiveAc::rotationSpeedReached() const {
    // The front sample is left out, as it is already behind the aircraft. One slower sample is
    // enough for false.
    const double speed = gf_categoryValues(category).rotationSpeedKt;
    for (size_t i = 1; i < stream.size(); ++i)
        if (stream[i].gs < speed)
            return false;
    return true;
}

void LiveAc::rotate() {
    // At least one tick, because the pitch change is divided by it in the line after next.
    takeOffCountdown = std::max(rotationTicks, 1);
    pose.bank = 0;
    bankRate = 0;
    pitchRate = (rotationPitch - pose.pitch) / takeOffCountdown;
    // An aircraft that rotates without a take-off roll, as in a touch-and-go, still needs the
    // roll's settings.
    if (!takeOff)
        startTakeOff();
    setMotionState(MotionState::take_off);
    headingRate = 0;
    clearCurve();
    if (landingRoll) {
        // A touch-and-go.
        landingRoll = false;
        approach = false;
        landed = false;
        setThrottle(4);
        setSpoilers(16383);
        gf_setFlaps(1);
    }
}

void LiveAc::takeOffTick() {
    // Above 0 the counter holds the ticks left in the rotation; below 0 it counts the ticks since.
    // The climb is blended in by it: a tenth of climbStep from -1, a fifth from -100, half from
    // -200 and all of it from -300, where the gear also goes up.
    const int32_t c = --takeOffCountdown;
    if (c > 0) {
        // Rotating.
        touchedDown = false;
        // Nose up is negative, so a larger pitch has not yet reached the target.
        if (pose.pitch > rotationPitch)
            pose.pitch += pitchRate;
        return;
    }
    pose.bank = std::clamp(pose.bank + bankRate, -kPi, kPi);
    if (pose.pitch > climbPitch)
        pose.pitch += (climbPitch - rotationPitch) / climbTicks;
    if (c < -300) {
        pose.altitude += climbStep;
        if (pose.pitch <= climbPitch) {
            pitchRate = 0;
            // Normal flight takes over only when both the climb pitch and 800 ft are reached;
            // until then startAirSegment leaves the pitch alone.
            if (agl >= 800) {
                setThrottle(category == AcCategory::Rotorcraft ? 4 : 3);
                setMotionState(MotionState::flying);
                takeOffCountdown = 1;
            }
        }
    } else if (c == -300) {
        setGear(false);
        pose.altitude += climbStep;
    } else if (c <= -200) {
        pose.altitude += climbStep / 2;
    } else if (c <= -100) {
        pose.altitude += climbStep / 5;
    } else if (c <= -1) {
        pose.altitude += climbStep / 10;
    }
    // The floor stays below -300, so a long climb keeps its full step while the counter stops.
    if (takeOffCountdown < -1000)
        takeOffCountdown = -1000;
}

// ---- Landing ----

void LiveAc::flareStep() {
    const double cg = staticCgFt;
    PosSample& front = stream.front();
    switch (flareStage) {
    case 0: {
        // Looked up once and kept while waiting for the flare; the later stages drop it, so the
        // next landing looks it up anew.
        if (!runwayElevation)
            runwayElevation = lf_fieldElevation(pose.latitude, pose.longitude);
        const double h = runwayElevation ? pose.altitude - *runwayElevation : agl;
        heightAboveRunway = h;
        // The lower of the two heights starts the flare. With a centre of gravity at 10 ft the
        // stages begin at 40, 30, 20 and 13 ft, and the sink falls from 0.1 to 0.025 ft per tick.
        // A call moves on by one stage at most.
        if (std::min(h, agl) <= cg + 30) {
            climbStep = -0.1;
            pitchRate = (-4 * DEG2RAD - pose.pitch) / flareTicks;
            flareStage = 1;
            // Keeps the sample in step with the new sink rate, since -0.1 ft per tick is about
            // -600 ft/min.
            front.vs = -601;
        }
        break;
    }
    case 1:
        if (agl <= cg + 20) {
            runwayElevation.reset();
            climbStep = -0.075;
            flareStage = 2;
            front.vs = -450;
        }
        break;
    case 2:
        if (agl <= cg + 10) {
            runwayElevation.reset();
            setThrottle(0);
            climbStep = -0.05;
            flareStage = 3;
            front.vs = -300;
        }
        break;
    case 3:
        if (agl <= cg + 3) {
            runwayElevation.reset();
            climbStep = -0.025;
            flareStage = 4;
            front.vs = -150;
        }
        break;
    default:
        break;
    }
}

void LiveAc::landingRollStep() {
    // The fold keeps the difference right across north: 355 against 5 degrees counts as 10, not
    // 350.
    if (std::abs(lf_foldAngle(pose.heading - touchdownHeading)) >= 15 * DEG2RAD) {
        // Turned off the runway.
        gf_setFlaps(0);
        landingRoll = false;
        touchdownHeading = 0;
        setThrottle(category == AcCategory::Rotorcraft ? 4 : 0);
        setSpoilers(0);
        zeroLevers();
        gf_queueLightStates(objectid, LightStates{1, 1, 0, 1, 0, 1, 1});
    } else if (stream.at(0).gs <= 90) {
        // Still on the runway but slow enough to clean up; landingRoll stays set until the
        // turn-off.
        setSpoilers(0);
        zeroLevers();
        gf_setFlaps(1);
    }
}
