// Motion of live aircraft between their samples: segments, their timing, the per-tick movement,
// ground curves, invented samples when the data stops, and the freeze of a livery respawn.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/log.h"
#include "core/settings.h"
#include "records/accategory.h"
#include "simlink/simlink.h"
#include "traffic/motionmath.h"
#include "traffic/tables.h"

// Moves each live aircraft along a queue of timed samples. nextPosMain makes sure two samples
// exist, inventing them through extendStream if necessary, and startSegment times the way to the
// second one, derives the steps per tick and drops the first, so the front of the stream is then
// the running target. moveOneTick applies those steps, or follows the ground curve, until the next
// segment is due. The methods share stream, pose and waitCount, which is above 0 while the samples
// are invented. Times are ticks of a hundredth of a second, 360000 to the hour.
static int32_t lf_now() { return g_tickCount.load(std::memory_order_relaxed); }

// ---- TaxiCurve ----

void TaxiCurve::setOrigin(double lat, double lon) {
    originLat = lat;
    originLon = lon;
    // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is about
    // 55566 m, half of METRES_PER_DEGREE. One factor serves the whole curve, which suits the short
    // distances of a taxi turn.
    metresPerLonDegree = METRES_PER_DEGREE * std::cos(lat * DEG2RAD);
}

double TaxiCurve::eastOf(double lon) const { return lf_lonDelta(originLon, lon) * metresPerLonDegree; }

std::optional<CurvePoint> TaxiCurve::pointAt(double x) const {
    // The comparisons are written so that NaN fails them too; clear() leaves NaN in tStart and
    // tEnd.
    if (!inUse() || !(x >= tStart && x <= tEnd) || !(tEnd > tStart))
        return std::nullopt;
    const double u = (x - tStart) / (tEnd - tStart);
    // Quadratic Bezier whose start is the origin, so the start term drops out. With the control
    // point 100 m north and the end 100 m north and 100 m east, u = 0.5 gives a = 0.5 and b =
    // 0.25: 75 m north, 25 m east, heading 45 degrees.
    const double a = 2 * u * (1 - u);
    const double b = u * u;
    const double east = a * ctrlEast + b * endEast;
    const double north = a * ctrlNorth + b * endNorth;
    CurvePoint p;
    p.lat = originLat + north / METRES_PER_DEGREE;
    // At a pole the factor can be 0; the longitude then stays that of the origin.
    p.lon = originLon + (metresPerLonDegree != 0 ? east / metresPerLonDegree : 0.0);
    p.heading = lf_foldHeading(std::atan2(2 * (1 - u) * ctrlEast + 2 * u * (endEast - ctrlEast),
                                          2 * (1 - u) * ctrlNorth + 2 * u * (endNorth - ctrlNorth)));
    return p;
}

// ---- Segments ----

void LiveAc::clearCurve() {
    curve.clear();
    curveParam = 0;
}

void LiveAc::nextPosMain() {
    try {
        for (;;) {
            // One call may not be enough, and the erase below can leave a single sample again, so
            // the length is tested on every pass. For invented standing samples in the air the
            // loop still ends, because waitCount runs down.
            while (stream.size() < 2) {
                if (!extendStream()) {
                    // The data has ended.
                    if (motionState != MotionState::parked)
                        learnStandOfLive(motionState != MotionState::flying);
                    // An aircraft already on its way out (the arrival found its stand taken) is
                    // not queued for removal a second time.
                    if (spawnState != SpawnState::removingfromsim)
                        removeAircraftFromSim();
                    return;
                }
            }
            if (touchedDown)
                break;
            // A fixed-wing aircraft cannot stop in the air.
            if (stream[1].stationary && category != AcCategory::Rotorcraft) {
                stream.erase(stream.begin() + 1);
                continue;
            }
            break;
        }
        startSegment();
    } catch (const std::exception& e) {
        // Logged here for the aircraft's state, then passed on: the caller has to deal with the
        // failure.
        gf_logAlert(fmt::format("{}: {} {}, sz:{}, fs:{}, st:{}", "nextPosMain", e.what(), acText(), stream.size(),
                                gf_motionStateName(motionState), gf_spawnStateName(spawnState)));
        throw;
    }
}

void LiveAc::startSegment() {
    clearCurve();
    {
        const PosSample& f = stream.at(0);
        PosSample& n = stream.at(1);
        // Samples within 1e-8 degrees count as a stop, so no bearing is taken from a way of no
        // length and targetHeading keeps its last value.
        if (!n.stationary && lf_samePosition(f, n))
            n.stationary = true;
        if (!n.stationary)
            targetHeading = gf_initialBearing(lf_laloOf(f), lf_laloOf(n));
    }
    if (touchedDown)
        nextPosGround();
    else
        timeAirSegment();

    const PosSample& n = stream.at(1);  // the ground logic may have changed the stream
    if (n.stationary) {
        latStep = 0;
        lonStep = 0;
        // Limits that a sharp turn widened go back during stops by 100 ticks a segment, 2000 to
        // 1900 and so on down to 1000, but not during a landing roll or take-off.
        if (!landingRoll && !takeOff) {
            lf_shrinkLimit(segmentLimitA);
            lf_shrinkLimit(segmentLimitB);
        }
    } else {
        // The steps run from the pose and not from F, so a position error left by the last segment
        // is spread over this one instead of showing as a jump. At least 25 ticks are assumed,
        // which also rules out a division by zero.
        const int32_t t = lf_ticksLeft(n.playOutTick, lf_now());
        latStep = (n.lat - pose.latitude) / t;
        lonStep = lf_lonDelta(pose.longitude, n.lon) / t;
        if (touchedDown)
            startGroundSegment();
        else
            startAirSegment();
    }
    // Must come last: the timing above reads F and N as elements 0 and 1. From here on N is the
    // front, the target of the movement.
    stream.pop_front();
}

double LiveAc::segmentSpeed() const {
    const PosSample& f = stream.at(0);
    const PosSample& n = stream.at(1);
    // From or to a standing sample the mean of the two speeds says nothing about the way between
    // them (the aircraft stood for some of it): the data's own pace, unless the data leave no
    // time for it (then the speed it has).
    const int64_t gap = static_cast<int64_t>(n.playOutTick) - f.playOutTick;
    if ((f.gs == 0 && n.gs == 0) || ((f.gs == 0 || n.gs == 0) && gap >= 26)) {
        // Example: F stands, N does 20 kt, 0.05 nm and 3000 ticks apart. The data's pace is 0.05 *
        // 360000 / 3000 = 6 kt, where the mean would say 10. The floor of 1 kt keeps the later
        // division by the speed finite.
        const double speed = gf_distanceNm(lf_laloOf(f), lf_laloOf(n)) * kTicksPerHour / lf_tickGap(f, n);
        return std::max(speed, 1.0);
    }
    return (f.gs + n.gs) / 2;
}

void LiveAc::setNextDue(int32_t ticks) {
    const int64_t now = lf_now();
    PosSample& n = stream.at(1);
    int64_t due = now + ticks;
    // Invented samples carry no time from the data, so their segments last just as long as asked.
    if (!(waitCount > 0)) {
        const int64_t own = n.playOutTick;
        // The end moves toward the data's time by up to a tenth of the segment: an aircraft that
        // fell behind or ran ahead of its data (its creation, a thinned track) comes back to it
        // over some segments, at most a tenth faster or slower, instead of keeping the offset.
        due += std::clamp<int64_t>(own - due, -ticks / 10, ticks / 10);
        // segmentLimitB bounds how late the end may be against N's own tick, segmentLimitA how
        // early, and both outrank the tenth. With now 1000, ticks 1000 and own 2300 the end moves
        // from 2000 to 2100; with own 5000 and a limit A of 1000 it becomes 4000.
        if (own + segmentLimitB < due)
            due = own + segmentLimitB;
        else
            due = std::max(due, own - segmentLimitA);
    }
    n.playOutTick = static_cast<int32_t>(std::max(due, now));
}

// Ticks of a segment of that length at that speed, at least 25.
static int32_t lf_segmentTicks(double distanceNm, double speedKt) {
    // 1 nm at 120 kt gives 3000 ticks, 30 seconds. A speed of 0 makes the quotient infinite or
    // NaN, and lf_roundTicks throws on both, so callers must pass a speed above 0.
    const int32_t d = lf_roundTicks(distanceNm * kTicksPerHour / speedKt);
    return d <= 25 ? 25 : d;
}

void LiveAc::timeAirSegment() {
    const PosSample& f = stream.at(0);
    const PosSample& n = stream.at(1);
    if (n.stationary) {
        // A hovering rotorcraft is timed like a stop on the ground. For other aircraft N keeps its
        // tick.
        if (category == AcCategory::Rotorcraft)
            timeGroundSegment();
        return;
    }
    double speed;
    // The segment that ends on the ground is flown at F's speed alone, without averaging in N's;
    // 100 kt replaces a reported 0.
    if (approach && !n.airborne)
        speed = f.gs != 0 ? f.gs : 100.0;
    else
        speed = segmentSpeed();
    setNextDue(lf_segmentTicks(gf_distanceNm(lf_laloOf(f), lf_laloOf(n)), speed));
}

void LiveAc::timeGroundSegment() {
    const PosSample& f = stream.at(0);
    PosSample& n = stream.at(1);
    const int32_t now = lf_now();
    // Kept before setNextDue overwrites N's tick; lt_notEarly compares with it afterwards.
    const int32_t own = n.playOutTick;
    // On the ground a segment never ends before the data has the aircraft there: between two
    // samples it may have slowed or stood (the merge keeps few reports of a slow aircraft), which
    // their speeds do not show.
    auto lt_notEarly = [&] {
        if (!(waitCount > 0) && n.playOutTick < own)
            n.playOutTick = own;
    };
    if (n.stationary) {
        // A stop lasts as long as the data says.
        const int64_t r = static_cast<int64_t>(f.playOutTick) + lf_tickGap(f, n) - now;
        setNextDue(r <= 25 ? 25 : static_cast<int32_t>(std::min<int64_t>(r, INT32_MAX - now)));
        return;
    }
    turnRate = turnStep;
    const double distance = gf_distanceNm(lf_laloOf(f), lf_laloOf(n));
    const int32_t d = lf_segmentTicks(distance, segmentSpeed());
    if (!curve.inUse() && !spotTurning) {
        setNextDue(d);
        lt_notEarly();
        return;
    }
    const double h = spotTurning ? spotTurnAngle : curveAngle;  // degrees
    const int32_t m = lf_roundTicks(h / turnRate / 100);       // the rule's own mix of units
    if (h > 0 && distance > 0) {
        // q compares the ticks available with the ticks the turn is reckoned to need; a large q
        // means time to spare.
        const double q = m < 2 ? static_cast<double>(d) : static_cast<double>(d) / m;
        if (h > 45) {
            // Sharp turns are sped up, by at most a thirtieth of the angle: with h = 60 and q = 3
            // the factor is 2, and from 90 degrees on it is at most 3. The limits are widened
            // before setNextDue below, so they already hold for this segment.
            turnRate *= std::min(q, std::min(h, 90.0) / 30);
            if (h >= 90) {
                segmentLimitA = std::max(segmentLimitA, 2000);
                segmentLimitB = std::max(segmentLimitB, 2000);
            }
        } else if (q >= 1.2) {
            // With time to spare a gentle turn is slowed, less so for more than 10 degrees or more
            // than 30 m. q = 2, h = 10 and 30 m halve the rate; q = 2, h = 20 and 60 m leave it as
            // it is.
            const double u = std::min({q, q * 10 / h, q * 30 * (1 / kMetresPerNm) / distance});
            if (u > 0)
                turnRate /= u;
        } else if (q > 0) {
            // Here q is below 1.2; at 0.5 the rate doubles so that the turn fits the segment.
            turnRate /= q;
        }
    }
    setNextDue(d);
    lt_notEarly();
}

// ---- One tick ----

void LiveAc::turnToward(double targetRadians) {
    const double h = lf_foldHeading(pose.heading) * RAD2DEG;
    const double g = lf_foldHeading(targetRadians) * RAD2DEG;
    if (std::abs(h - g) <= 0.5)
        return;
    bool clockwise;
    // Picks the shorter side across north. From 350 to 10 degrees the target is not within the 180
    // degrees below h, so the turn is clockwise; from 10 to 350 it is counterclockwise.
    if (h <= 180)
        clockwise = g > h && g < h + 180;
    else
        clockwise = !(g > h - 180 && g < h);
    pose.heading = lf_foldHeading(pose.heading + (clockwise ? turnRate : -turnRate));
}

void LiveAc::moveOneTick() {
    if (!curve.inUse()) {
        switch (motionState) {
        case MotionState::pushing_back:
        case MotionState::pushed_back:
        case MotionState::taxi:
            if (spotTurning)
                turnToward(targetHeading);
            break;
        case MotionState::parking:
            turnToward(targetHeading);
            break;
        default:  // take_off, flying, parked, birth
            pose.heading = lf_foldHeading(pose.heading + headingRate);
            break;
        }
        // A pushed back aircraft holds its position even if steps are left over from the last
        // segment.
        if (motionState != MotionState::pushed_back) {
            pose.latitude += latStep;
            pose.longitude += lonStep;
        }
    } else {
        // The cap keeps the parameter inside the curve, which ends at 1: when the segment lasts
        // longer than the curve, the aircraft waits at its end point instead of losing the curve.
        curveParam = std::clamp(curveParam + curveStep, 0.0, 0.999999);
        if (const auto point = curve.pointAt(curveParam)) {
            pose.latitude = point->lat;
            pose.longitude = point->lon;
            // During pushback the tail leads, so the nose points against the direction of travel.
            // The heading is turned at turnRate and may lag behind the curve.
            turnToward(motionState == MotionState::pushing_back ? point->heading + kPi : point->heading);
        } else {
            gf_logLine(fmt::format("{} error in curve at index: {:.2F}", callsign, curveParam));
        }
    }

    if (motionState == MotionState::take_off) {
        takeOffTick();
    } else {
        // Runs before the attitude branches, which then use flareStage and touchedDown as it
        // leaves them.
        if (agl <= 400 && approach && !touchedDown)
            flareStep();
        if (derotating) {
            pose.pitch += pitchRate;
            // Reaching staticPitch ends the derotation exactly there, with level wings and no
            // flare stage, so no later branch continues the flare.
            if (pose.pitch >= staticPitch) {
                pose.pitch = staticPitch;
                pitchRate = 0;
                pose.bank = 0;
                bankRate = 0;
                derotating = false;
                flareStage = 0;
            }
            pose.bank += bankRate;
        } else if (flareStage != 0) {
            pose.bank = std::clamp(pose.bank + bankRate, -kPi, kPi);
            pose.pitch = std::max(pose.pitch + pitchRate, -4 * DEG2RAD);
            pose.altitude += climbStep;
        } else if (touchedDown) {
            pose.pitch = staticPitch;
            pose.bank = 0;
        } else {
            pose.bank += bankRate;
            pose.pitch += pitchRate;
            pose.altitude += climbStep;
        }
    }

    // Across the date line and over the poles.
    if (pose.latitude > 90 || pose.latitude < -90) {
        // A latitude of 91 becomes 89 on the opposite meridian, -91 becomes -89. The longitude is
        // folded after this step because the added 180 can take it out of range.
        pose.latitude = pose.latitude > 90 ? 180 - pose.latitude : -180 - pose.latitude;
        pose.longitude += 180;
    }
    if (pose.longitude > 180 || pose.longitude < -180)
        pose.longitude = lf_foldDegrees(pose.longitude);
}

// ---- Curves and extra samples ----

void LiveAc::setUpCurve() {
    const PosSample& f = stream.at(0);
    const PosSample& n = stream.at(1);
    PosSample& p = stream.at(2);
    // P becomes the end of the segment, and a speed of 0 would make segmentSpeed treat it as a
    // standing sample. With 8 and 12 kt it gets 10.
    if (p.gs == 0)
        p.gs = (n.gs + f.gs) / 2;
    // The origin must be set first, since northOf and eastOf measure from it. Starting at the
    // pose, the curve begins without a jump.
    curve.setOrigin(pose.latitude, pose.longitude);
    curve.tStart = 0;
    curve.tEnd = 1;
    curve.ctrlNorth = curve.northOf(n.lat);
    curve.ctrlEast = curve.eastOf(n.lon);
    curve.endNorth = curve.northOf(p.lat);
    curve.endEast = curve.eastOf(p.lon);
    // N lives on only as the control point, and P moves to index 1, where the timing looks for the
    // end. The references f, n and p must not be used after the erase.
    stream.erase(stream.begin() + 1);
}

void LiveAc::insertMidpoint() {
    const PosSample& f = stream.at(0);
    const PosSample& n = stream.at(1);
    PosSample mid = f;
    mid.lat = (f.lat + n.lat) / 2;
    // Half the short way from F: 179.8 and -179.8 meet at 180, where a plain mean would give 0.
    mid.lon = lf_foldDegrees(f.lon + lf_lonDelta(f.lon, n.lon) / 2);
    mid.gs = (f.gs + n.gs) / 2;
    mid.alt = (f.alt + n.alt) / 2;
    mid.playOutTick = lf_roundTicks((static_cast<double>(f.playOutTick) + n.playOutTick) / 2);
    mid.airborne = mid.alt > 0;
    if (!mid.airborne)
        mid.alt = 0;
    mid.stationary = false;
    stream.insert(stream.begin() + 1, mid);
}

void LiveAc::splitForSpeed() {
    const PosSample& f = stream.at(0);
    const PosSample& n = stream.at(1);
    // A change from 4 to 20 kt over 100 m or more becomes 4, 12, 20: two segments at 8 and 16 kt
    // instead of one at 12.
    if ((f.gs > 0 || n.gs > 0) && std::abs(f.gs - n.gs) > 5 &&
        gf_distanceNm(lf_laloOf(f), lf_laloOf(n)) >= 100 / kMetresPerNm)
        insertMidpoint();
}

double LiveAc::turnToFollowing() const {
    if (stream.size() < 3)
        return 0;
    return lf_foldAngle(gf_initialBearing(lf_laloOf(stream[1]), lf_laloOf(stream[2])) - pose.heading);
}

// ---- When the data stops ----

bool LiveAc::extendStream() {
    if (stream.empty())
        return false;
    const bool taxiHold = (motionState == MotionState::taxi && !takeOff && !landingRoll) ||
                          motionState == MotionState::pushed_back;
    if (motionState == MotionState::parking) {
        // No return here: the count below goes on and reads motionState as arriveAtStand left it.
        arriveAtStand();
    } else if (taxiHold) {
        // Hold for data, unless another taxiing aircraft comes too close.
        const Lalo here{pose.latitude, pose.longitude};
        for (const LiveAc& other : g_liveAcs) {
            if (&other == this || other.spawnState != SpawnState::active || !other.touchedDown ||
                other.motionState != MotionState::taxi || other.objectid == objectid)
                continue;
            // Half spans of 15 m each give a limit of 36 m. Returning false ends the data, and
            // nextPosMain then removes this aircraft.
            if (gf_distanceNm(here, Lalo{other.pose.latitude, other.pose.longitude}) <= 1.2 * (halfSpan + other.halfSpan)) {
                holding = false;
                holdingSince = 0;
                return false;
            }
        }
        const int32_t now = lf_now();
        if (holding) {
            // Whole minutes are compared: with a limit of 10 the hold ends once 11 full minutes
            // have passed.
            if ((now - holdingSince) / 6000 > MAX_HOLDING_MINUTES.value)
                return false;
        } else {
            holdingSince = now;
        }
        holding = true;
        PosSample hold = stream.front();
        hold.playOutTick = stream.front().playOutTick + 300;
        hold.gs = 0;
        hold.stationary = true;
        stream.push_back(hold);
        // Marks the hold as invented for setNextDue. Each 3 second hold sets it to 1 again, so
        // holdingSince and not this count limits the wait.
        waitCount = 1;
        return true;
    }

    // 0 means no sample was invented yet, above 0 is the number of the last invented one, counting
    // down to 1, and -1 means the data has ended for good. In the air 8 samples of 8 seconds
    // bridge 64 seconds, on the ground 10 of 3 seconds bridge 30.
    int32_t c = waitCount;
    if (c < 0)
        return false;
    if (c > 0) {
        if (c == 1) {
            waitCount = -1;
            return false;
        }
        --c;
    } else {
        if (!gf_categoryEnabled(category)) {
            c = 0;
        } else if (touchedDown) {
            c = motionState == MotionState::parked ? 1 : 10;
        } else {
            const bool userKnown = gf_positionKnown(g_userAcSnapshot.latitude, g_userAcSnapshot.longitude);
            const double fromUser = gf_distanceNm(Lalo{g_userAcSnapshot.latitude, g_userAcSnapshot.longitude},
                                                  Lalo{pose.latitude, pose.longitude});
            // Near or beyond the edge of the range the aircraft is given up at once; with an
            // unknown user position it flies on.
            c = userKnown && fromUser >= g_rangeNm.load() - 0.5 ? 0 : 8;
        }
    }
    if (c <= 0)
        return false;
    extrapolate(c);
    return true;
}

void LiveAc::extrapolate(int32_t count) {
    waitCount = count;
    const PosSample& f = stream.front();
    PosSample s = f;
    const double seconds = touchedDown ? 3 : 8;
    const bool parked = motionState == MotionState::parked;
    bool moving = true;
    if (f.stationary || parked) {
        moving = false;
    } else {
        double v = f.gs;
        if (!touchedDown) {
            // Each invented sample builds on the one before: an approach at 200 kt slows to about
            // 118 kt over the counts 8 to 4 and keeps that speed for the last three.
            if (approach && count < 4) {
                // unchanged
            } else {
                v *= approach ? 0.9 : 0.95;
                v = std::max(v, 1.0);
            }
        } else if (!landingRoll) {
            if (!takeOff) {
                moving = false;
            } else if (v <= 30) {
                v = 40;
            } else if (v <= 60) {
                v = 80;
            } else if (v <= 100) {
                v = 110;
            } else if (v <= 140) {
                v = 150;
                s.vs = 600;
            } else if (v <= 160) {
                v = 170;
                s.vs = 1200;
            } else {
                v = 180;
                s.vs = 2400;
            }
        } else {
            // From 140 kt the roll goes 100, 80, 60, 30, 20.
            v = v >= 140 ? 100 : v >= 100 ? 80 : v >= 80 ? 60 : v >= 60 ? 30 : 20;
            s.vs = 0;
        }
        if (moving) {
            s.gs = v;
            if (v > 0) {
                const Lalo ahead = gf_destinationPoint(lf_laloOf(f), pose.heading, v * seconds * kFeetPerNm / 3600);
                s.lat = ahead.lat;
                s.lon = ahead.lon;
                s.stationary = lf_samePosition(s, f);
                if (approach && flareStage == 0) {
                    s.vs = -667;
                    s.alt = f.alt - seconds * 10.005;
                }
                if (motionState == MotionState::take_off) {
                    s.vs = 1500;
                    s.alt = f.alt + seconds * 25;
                }
                // This is how an invented approach lands: from 50 ft, 8 seconds of descent take
                // off about 80 ft, so the sample lies on the ground at altitude 0.
                s.airborne = s.alt > 0;
                if (!s.airborne)
                    s.alt = 0;
            }
        }
    }
    if (!moving) {
        s.stationary = true;
        s.gs = 0;
    }
    if (parked) {
        // A parked aircraft stays without data, but its hold on the stand is given up.
        s.playOutTick = f.playOutTick + 604800 * 100;  // a week
        standConfirmed = false;
        if (Stand* stand = gf_standByNumber(standId))
            stand->liveReserved = false;
    } else {
        s.playOutTick = f.playOutTick + static_cast<int32_t>(seconds) * 100;
    }
    stream.push_back(s);
}

// ---- Livery respawn ----

void LiveAc::liveryRespawn() {
    try {
        if (stream.empty())
            return;
        PosSample s = stream.front();
        if (motionState == MotionState::parked) {
            stream.resize(1);
            stream.front().stationary = true;
            stream.front().track = pose.heading * RAD2DEG;
            s = stream.front();
        } else {
            s.lat = pose.latitude;
            s.lon = pose.longitude;
            s.alt = pose.altitude;
            s.bank = pose.bank;
            PosSample& front = stream.front();
            // The old front stays behind the frozen sample as the next target; if the aircraft is
            // already there, it counts as a stop.
            if (lf_samePosition(front.lat, front.lon, pose.latitude, pose.longitude))
                front.stationary = true;
        }
        s.playOutTick = lf_now() + 1;
        stream.push_front(s);
        spawnState = SpawnState::liveryrespawn;
        keptHeading = pose.heading;
        if (objectid != 0)
            g_removeQueue.push_back(objectid);
        else
            gf_logAlert(fmt::format("{} removing act {} with objectid=0 ?", "liveryRespawn", acText()));
    } catch (const std::exception& e) {
        // Unlike in nextPosMain the exception ends here, so the caller does not learn of it.
        gf_logAlert(fmt::format("{}: {}", "liveryRespawn", e.what()));
    }
}
