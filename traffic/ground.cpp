// Ground phases of live aircraft: taxi segments with curves, spot turns and splits, the take-off
// roll up to the rotation, leaving the stand by pushback or by pulling out.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/log.h"
#include "core/settings.h"
#include "simlink/simlink.h"
#include "traffic/motionmath.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

// Plans and plays the movement on the ground. nextPosGround shapes the stream for the next
// segment, by a curve, a split, a spot turn, a pushback or a pull-out, and then has it timed;
// startGroundSegment turns the timed segment into throttle, attitude and curve steps and decides
// when to rotate. Leaving a stand replaces the received samples with computed ones, and
// motionState together with pushbackMode tells which leg comes next. Planning must come before
// timing, because it adds, drops or moves samples.
static int32_t lf_now() { return g_tickCount.load(std::memory_order_relaxed); }

static void lf_event(uint32_t objectId, uint32_t eventId, uint32_t data = 0) {
    gf_queueClientEvent(ClientEvent{objectId, eventId, data});
}

// The ticks to cover a distance at a speed, rounded.
static int32_t lf_ticksFor(double distanceNm, double speedKt) {
    return lf_roundTicks(distanceNm / speedKt * kTicksPerHour);
}

// Works by motion state: a pushback goes on to its next leg, a parked aircraft may start to leave,
// and the rest plan their taxi path and look for a stand.
void LiveAc::nextPosGround() {
    try {
        if (motionState == MotionState::pushing_back) {
            pushbackLeg();
        } else if (motionState == MotionState::parked) {
            resetSegmentLimits();
            if (leavingStand) {
                // The newest sample shows where the aircraft is heading. On a stand facing 90
                // degrees, a bearing of 200 is 110 degrees off the nose and means a pushback;
                // below 90 either way it pulls out forwards.
                const double bearing = gf_initialBearing(Lalo{standLat, standLon}, lf_laloOf(stream.back()));
                const double ahead = std::round(lf_foldDegrees((bearing - standHeading) * RAD2DEG));
                if (std::abs(ahead) < 90)
                    pullOut();
                else
                    startPushback();
            }
        } else {
            if (!stream.at(1).stationary) {
                if (stream.size() > 2) {
                    // With a stop after the next sample there is no onward direction to curve
                    // into.
                    if (stream[2].stationary) {
                        splitForSpeed();
                    } else {
                        const double d = std::abs(turnToFollowing()) * RAD2DEG;
                        // Up to 3 degrees counts as straight on.
                        if (d <= 3) {
                            splitForSpeed();
                        } else {
                            const PosSample& f = stream[0];
                            const PosSample& n = stream[1];
                            const PosSample& p = stream[2];
                            // A sharp turn after a long, slow leg of more than 50 m would become a
                            // wide sweep if curved, so the leg is halved.
                            if (d > 45 && gf_distanceNm(lf_laloOf(f), lf_laloOf(n)) > 50 / kMetresPerNm && f.gs <= 43 &&
                                lf_tickGap(f, n) > 599) {
                                insertMidpoint();  // the turn is taken later, on the spot
                            } else if (d > 160 || lf_samePosition(f, p)) {
                                // A near reversal, or a path that returns to its own start, has no
                                // usable curve.
                                splitForSpeed();
                            } else {
                                setUpCurve();
                                curveAngle = d;
                            }
                        }
                    }
                } else if (stream.size() == 2 && waitCount < 1) {
                    splitForSpeed();
                }
                if (!curve.inUse()) {
                    // Taken only without a curve, since a curve already turns the aircraft on its
                    // way; the two must not both change the heading.
                    spotTurnAngle = std::abs(lf_foldDegrees((targetHeading - pose.heading) * RAD2DEG));
                    spotTurning = spotTurnAngle > 3;
                } else {
                    spotTurning = false;
                }
            }
            // A stand is sought once the data ends in a stop. An aircraft that has just left a
            // stand is kept out, or it could be parked again at once, but a towed one may go from
            // stand to stand.
            const PosSample& last = stream.back();
            if (last.stationary && motionState == MotionState::taxi && g_parkFileLoaded.load() &&
                (towed || (prevMotionState != MotionState::parked && prevMotionState != MotionState::pushing_back &&
                           prevMotionState != MotionState::pushed_back))) {
                if (waitCount < 1) {
                    // Before any waiting, the aircraft must be slow and within 35 m of its stop.
                    if (stream.at(1).gs <= 5 &&
                        gf_distanceNm(Lalo{pose.latitude, pose.longitude}, lf_laloOf(last)) <= 35 / kMetresPerNm)
                        try2Park(false);
                } else {
                    try2Park(landed);
                }
            }
        }
        // Runs after all branches, so the samples they inserted or moved are timed too.
        timeGroundSegment();
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("{}: {}, {}, sz:{}", "nextPosGround", e.what(), acText(), stream.size()));
        // Logged here for the details, then passed on so that the caller still learns of the
        // failure.
        throw;
    }
}

void LiveAc::startGroundSegment() {
    const bool rotorcraft = category == AcCategory::Rotorcraft;
    if (motionState == MotionState::parked || motionState == MotionState::flying)
        setMotionState(MotionState::taxi);  // starts rolling, or has landed
    {
        const PosSample& f = stream.at(0);
        const PosSample& n = stream.at(1);
        // The faster sign of the two samples sets the throttle: 18 kt now and 26 kt next gives
        // index 2.
        if (takeOff) {
            int32_t index = 0;
            if (rotorcraft || f.gs >= 25 || n.gs >= 30)
                index = 4;
            else if (f.gs >= 20 || n.gs >= 25)
                index = 2;
            else if (f.gs >= 15 || n.gs >= 20)
                index = 1;
            setThrottle(index);
        } else if (landingRoll) {
            landingRollStep();
        } else {
            setThrottle(rotorcraft ? 4 : 0);
        }
    }
    if (!landingRoll && !takeOff) {
        lf_shrinkLimit(segmentLimitA);
        lf_shrinkLimit(segmentLimitB);
    }
    // Rolling aircraft sit level on their gear, but flare and take-off steer pitch themselves and
    // would be cut short here.
    if (flareStage == 0 && motionState != MotionState::take_off) {
        pose.pitch = staticPitch;
        pitchRate = 0;
        pose.bank = 0;
        bankRate = 0;
    }
    const PosSample& f = stream.at(0);
    const PosSample& n = stream.at(1);
    const int32_t t = lf_ticksLeft(n.playOutTick, lf_now());
    // The curve runs from 0 to 1 in exactly the ticks left in the segment.
    if (curve.inUse())
        curveStep = 1.0 / t;
    // Negative because the aircraft moves backwards.
    tasKt = motionState == MotionState::pushing_back ? -n.gs : n.gs;

    // Lift-off.
    if (takeOff && motionState != MotionState::take_off && f.gs >= 43) {
        bool anySlowClimb = false, allAirborne = true, anyOnGround = false;
        for (size_t i = 1; i < stream.size(); ++i) {
            anySlowClimb = anySlowClimb || stream[i].vs <= 256;
            allAirborne = allAirborne && stream[i].airborne;
            anyOnGround = anyOnGround || !stream[i].airborne;
        }
        // With a climb of 256 ft/min or less in any coming sample the data is doubtful, so speed
        // and airborne flags must all confirm the lift-off.
        if (anySlowClimb) {
            if (rotationSpeedReached() && allAirborne) {
                climbStep = climbStepMax;
                rotate();
            }
        } else {
            // Set before rotate, as takeOffTick uses this step. While some samples are still on
            // the ground their height is no guide, so the category's maximum is taken.
            climbStep = anyOnGround ? climbStepMax : std::max(n.alt - pose.altitude, 0.1) / t;
            rotate();
        }
    }
}

void LiveAc::startPushback() {
    waitCount = 0;
    const Stand* stand = gf_standByNumber(standId);
    // An unknown stand leaves the aircraft parked with its stream unchanged.
    if (!stand)
        return;
    const double push = standHeading + kPi;
    const Lalo here{pose.latitude, pose.longitude};
    const Lalo end = gf_destinationPoint(here, push, 2.5 * stand->radius * kFeetPerNm);
    const double v = standTaxiKt;
    stream.front().gs = v;
    targetHeading = pose.heading;
    const int32_t h = lf_ticksFor(gf_distanceNm(here, end), v);
    const int32_t now = lf_now();

    // The received samples are dropped. The stream then becomes front, midpoint, end of push and
    // end of turn.
    stream.resize(1);
    PosSample e;
    e.lat = end.lat;
    e.lon = end.lon;
    e.gs = v;
    e.playOutTick = now + h;
    stream.push_back(e);
    insertMidpoint();

    const Lalo mid = lf_laloOf(stream[1]);
    const Lalo right = gf_destinationPoint(end, push + kPi / 2, halfSpan * kFeetPerNm);
    const Lalo left = gf_destinationPoint(end, push - kPi / 2, halfSpan * kFeetPerNm);
    PosSample turnEnd = e;
    // Half the push plus the way from the midpoint to the turn's end. The left end lies equally
    // far away and shares this time.
    turnEnd.playOutTick = now + h / 2 + lf_ticksFor(gf_distanceNm(mid, right), v);
    turnEnd.lat = right.lat;
    turnEnd.lon = right.lon;
    // The right-hand end is kept aside and the left-hand one goes into the stream; pushbackLeg
    // swaps them if the turn is to the right.
    pushbackTurnSample = turnEnd;
    turnEnd.lat = left.lat;
    turnEnd.lon = left.lon;
    stream.push_back(turnEnd);

    gf_queueLightStates(objectid, LightStates{1, 1, 0, 1, 0, 1, 0});
    setMotionState(MotionState::pushing_back);
    pushbackMode = 2;
}

void LiveAc::pushbackLeg() {
    // Counts the legs down: 2 is the midpoint, 1 the end of the push.
    const int32_t m = pushbackMode;
    pushbackMode = m - 1;
    if (m == 2) {
        // At the midpoint: on to the end of the push, straight or around the turn.
        if (pushbackTurnSet) {
            if (pushbackTurnRight)
                stream.back() = pushbackTurnSample;
            setUpCurve();
            const int32_t steps = lf_roundTicks(90 / turnRate / 100);  // the rule's own mix of units
            // At least one step, so a fast turn rate cannot cause a division by 0.
            curveStep = 1.0 / std::max(steps, 1);
            curveAngle = 90;
        } else {
            // A straight push needs no turn, and the end of the push becomes the last sample.
            stream.pop_back();
        }
    } else if (m < 2) {
        targetHeading = pose.heading;
        lf_event(objectid, EVENT_ENGINE_AUTO_START);
        setThrottle(0);
        gf_setFlaps(1);
        setMotionState(MotionState::pushed_back);
        pushbackMode = 1;
        pushbackDistance = 900;
        waitCount = 0;
        // Cleared when the push is done, so the departure is not started again.
        leavingStand = false;
    }
}

void LiveAc::pullOut() {
    leavingStand = false;
    waitCount = 0;
    // Measured from the stand, not from the present position: one full span ahead of it.
    const Lalo end = gf_destinationPoint(Lalo{standLat, standLon}, standHeading, 2 * halfSpan * kFeetPerNm);
    const double v = standTaxiKt;
    stream.front().gs = v;
    const int32_t d = lf_ticksFor(gf_distanceNm(Lalo{pose.latitude, pose.longitude}, end), v);
    // As in the pushback, computed samples replace the received ones.
    stream.resize(1);
    PosSample e;
    e.lat = end.lat;
    e.lon = end.lon;
    e.gs = v;
    e.playOutTick = lf_now() + d;
    stream.push_back(e);

    setMotionState(MotionState::taxi);
    targetHeading = pose.heading;
    gf_queueLightStates(objectid, LightStates{1, 1, 0, 1, 0, 1, 0});
    lf_event(objectid, EVENT_ENGINE_AUTO_START);
    setThrottle(0);
    gf_setFlaps(1);
    if (LOG.value)
        gf_logLine(fmt::format("{:8}: {:8} pulling out", gf_standText(standId), callsign));
}
