// New position samples of a live aircraft: which ones join its stream, and what they start.
#include <cmath>

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "simlink/simlink.h"
#include "traffic/motionmath.h"
#include "traffic/tables.h"

// Decides for each incoming position whether it is added to the aircraft's stream, and adjusts the
// flight or taxi state it implies. decodeExisting is the entry: an aircraft in birth goes straight
// to acceptBufferedSample, any other through checkExtendingSituations, which picks the test for
// its motion state. These tests may change the sample, the stream and the waiting or holding state
// even when they refuse the sample. An accepted sample gets a tick later than the last one before
// it is appended.
static bool lf_samePosition(const PosSample& a, const PosSample& b, double tolerance) {
    return std::abs(a.lat - b.lat) <= tolerance && std::abs(a.lon - b.lon) <= tolerance;
}

// Degrees between the bearing from a sample to another and a heading (radians), 0..180.
static double lf_offHeadingDeg(const PosSample& from, const PosSample& to, double heading) {
    // Normalising the difference handles north: bearing 350 and heading 10 degrees are 20 apart,
    // not 340.
    return std::abs(lf_normalised(gf_initialBearing(lf_laloOf(from), lf_laloOf(to)) - heading)) * RAD2DEG;
}

void LiveAc::decodeExisting(PosSample& sample) {
    // A backlog of more than 200 samples is not worked off; the aircraft is removed and the sample
    // dropped.
    if (stream.size() > 200) {
        removeAircraftFromSim();
        return;
    }
    try {
        // A holding aircraft that turns up beyond the threshold is removed instead of being moved
        // across the gap. The setting is in metres, the distance in nautical miles.
        if (holding && !stream.empty() &&
            gf_distanceNm(lf_laloOf(sample), lf_laloOf(stream.front())) >
                HOLDING_THRESHOLD_METERS.value / kMetresPerNm) {
            holding = false;
            holdingSince = 0;
            removeAircraftFromSim();
            return;
        }
        // Samples are only collected here, without the checks of the motion state. The stream must
        // already hold its first sample.
        if (motionState == MotionState::birth) {
            if (stream.empty() || !acceptBufferedSample(sample))
                return;
            if (sample.playOutTick <= stream.back().playOutTick)
                sample.playOutTick = stream.back().playOutTick + 1;
            stream.push_back(sample);
            return;
        }
        if (!checkExtendingSituations(sample))
            return;
        if (!sample.airborne && !stream.empty() && stream.back().stationary) {
            if (sample.stationary) {
                bool allStationary = stream.size() >= 2;
                for (const PosSample& s : stream)
                    allStationary = allStationary && s.stationary;
                // A long stop is held as two samples: the first stays, and the new one is appended
                // below. Otherwise an aircraft standing still would run into the limit of 200.
                if (allStationary)
                    stream.resize(1);
            } else if (stream.size() >= 3) {
                // A short stop in a taxiing track is dropped once the aircraft moves on.
                const int32_t lastTick = stream.back().playOutTick;
                size_t walked = 0;
                // Looks back over at most five samples for the last moving one. At least three
                // samples are needed so that the unsigned index starts at 1 or more, and it stops
                // before 0.
                for (size_t i = stream.size() - 2; i >= 1 && walked < 5; --i, ++walked) {
                    if (stream[i].stationary)
                        continue;
                    const PosSample& moving = stream[i];
                    // The stop is dropped when it was short or the aircraft is still within 22 m
                    // of the moving sample. Moving at tick 10000 and last stopped at 11200 gives
                    // 1200, below 1500, so all after the moving sample goes.
                    if (lastTick - moving.playOutTick < 1500 ||
                        gf_distanceNm(lf_laloOf(sample), lf_laloOf(moving)) <= 22 / kMetresPerNm)
                        stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(i) + 1, stream.end());
                    break;
                }
            }
        }
        // Has to follow the erasing above, which may have changed the last sample.
        if (!stream.empty() && sample.playOutTick <= stream.back().playOutTick)
            sample.playOutTick = stream.back().playOutTick + 1;
        if (!takeOff && touchedDown && spawnState == SpawnState::active) {
            const bool lastAirborne = !stream.empty() && stream.back().airborne;
            // Two airborne samples in a row are required, so a single wrong flag during the
            // roll-out does not start a climb.
            if (landingRoll && lastAirborne && sample.airborne) {
                // Touch-and-go: the data shows the aircraft airborne again during the roll-out.
                motionState = MotionState::taxi;
                takeOff = true;
                setThrottle(3);
                setSpoilers(16383);
                gf_setFlaps(1);
                approach = false;
                landed = false;
                climbOutDone = false;
                gf_queueLightStates(objectid, LightStates{1, 1, 1, 1, 1, 1, 0});
                segmentLimitB = 5000;
                segmentLimitA = 3000;
            } else if (!landingRoll && motionState == MotionState::taxi &&
                       (sample.airborne || (sample.gs >= 43 && !stream.empty() && stream.back().gs >= 43))) {
                startTakeOff();
            }
        }
        stream.push_back(sample);
        if (stream.size() == 2 && stream[0].stationary && stream[1].stationary) {
            // With two stationary samples the first is due at the next tick, so the stop counts
            // from now.
            stream[0].playOutTick = g_tickCount.load(std::memory_order_relaxed) + 1;
            stream[0].gs = stream[1].gs;
        }
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{} exception {}", "decodeExisting", e.what()));
        // Logged here, but the caller still gets the exception.
        throw;
    }
}

bool LiveAc::acceptBufferedSample(PosSample& sample) {
    if (stream.empty())
        return true;
    const PosSample& last = stream.back();
    // A tolerance of 1e-8 degrees is about a millimetre, so this means a repeated position.
    const bool samePlace = lf_samePosition(sample, last, 1e-8);
    sample.stationary = samePlace;
    // Helicopters can hover, so an unchanged position is believed even in the air.
    if (category == AcCategory::Rotorcraft)
        return true;
    // An aircraft that is flying or fast in its take-off cannot stand still, so such a sample is
    // taken as stale. On the ground outside a take-off the stop is believed.
    auto refused = [&](double lastSpeedKt) {
        return sample.airborne || (spawnState == SpawnState::active && !touchedDown) ||
               (takeOff && sample.gs > 0 && last.gs >= lastSpeedKt);
    };
    if (samePlace) {
        if (refused(30))
            return false;
        if (sample.gs > 0)
            sample.gs = 0;
        return true;
    }
    // 1.5e-4 degrees is about 17 m of latitude; a shift this small counts as jitter, not as
    // movement.
    if (lf_samePosition(sample, last, 1.5e-4)) {
        if (refused(50))
            return false;
        // A stop at the last position, for as long as the data says: the copy keeps its own tick.
        const int32_t tick = sample.playOutTick;
        sample = last;
        sample.playOutTick = tick;
        sample.gs = 0;
        sample.stationary = true;
        return true;
    }
    // The position moved but the speed says 0. In the air or during take-off this passes only
    // after a slow sample: after 140 kt it is refused, after 20 kt accepted.
    if (sample.gs == 0 && (takeOff || sample.airborne))
        return last.gs < 50;
    return true;
}

bool LiveAc::checkExtendingSituations(PosSample& sample) {
    const int32_t now = g_tickCount.load(std::memory_order_relaxed);
    switch (motionState) {
    case MotionState::pushing_back:
        if (!STRAIGHT_PBS_ONLY.value && pushbackMode == 2) {
            // Headings here are in radians, the track in degrees. From 350 to 20 degrees is +30
            // after normalising, a turn to the right. A track of 0 counts as not given.
            if (sample.trueHeading)
                pushbackTurnRight = lf_normalised(*sample.trueHeading - pose.heading) > 0;
            else if (sample.track != 0)
                pushbackTurnRight = lf_normalised(sample.track * DEG2RAD - pose.heading) > 0;
            pushbackTurnSet = true;
        }
        return false;
    case MotionState::pushed_back: {
        const double distance = gf_distanceNm(lf_laloOf(sample), Lalo{pose.latitude, pose.longitude});
        // With a half span of 0.01 NM, taxiing starts beyond 0.0275 NM if the distance has also
        // grown since the last sample, or beyond 0.06 NM in any case. Smaller moves may still
        // belong to the pushback.
        if ((distance > 2.75 * halfSpan && distance > pushbackDistance) || distance > 6 * halfSpan) {
            sample.stationary = false;
            if (waitCount > 0) {
                if (!stream.empty())
                    stream.front().playOutTick = now + 1;
                waitCount = 0;
                resetSegmentLimits();
            }
            pushbackTurnSet = false;
            pushbackMode = 0;
            setMotionState(MotionState::taxi);
            standLat = 0;
            standLon = 0;
            standHeading = 0;
            standId = 0;
            standCargo = false;
            holding = false;
            holdingSince = 0;
            return true;
        }
        // Set only once, so holdingSince keeps the start of the wait over several samples.
        if (!holding) {
            holding = true;
            holdingSince = now;
        }
        pushbackDistance = distance;
        return false;
    }
    case MotionState::parking:
    case MotionState::parked:
        if (spawnState == SpawnState::buffer || spawnState == SpawnState::adding2sim)
            return false;
        return checkAtStand(sample);
    default:
        break;
    }
    if (approach || landingRoll)
        return checkNewPosDuringLanding(sample);
    const bool accepted = acceptBufferedSample(sample);
    // Past this point the aircraft was waiting for data, and the accepted sample may end the wait.
    if (!accepted || waitCount <= 0)
        return accepted;
    if (stream.empty()) {
        gf_logAlert(fmt::format("{} empty sz?", "checkExtendingSituations"));
        return false;
    }
    // Before touchdown a position far off the nose would need a sharp turn back, so the wait goes
    // on.
    if (!touchedDown && lf_offHeadingDeg(stream.back(), sample, pose.heading) >= 100)
        return false;
    waitCount = 0;
    resetSegmentLimits();
    // The old tick dates from before the wait; a new one lets the stream continue from now.
    stream.front().playOutTick = now + 1;
    if (holding) {
        holding = false;
        holdingSince = 0;
    }
    return true;
}

// During approach and roll-out a sample must lie ahead. Samples that the new one contradicts are
// taken off the end first, and at least one is left to compare with.
bool LiveAc::checkNewPosDuringLanding(PosSample& sample) {
    if (stream.empty()) {
        gf_logAlert(fmt::format("{} empty sz?", "checkNewPosDuringLanding"));
        return false;
    }
    if (lf_samePosition(sample, stream.back(), 1e-8))
        return false;
    if (stream.size() >= 2 && lf_offHeadingDeg(stream.back(), sample, pose.heading) >= 90) {
        stream.pop_back();
        // The size is tested again because the first removal may have left a single sample: from
        // three samples two can go, from two only one.
        if (lf_offHeadingDeg(stream.back(), sample, pose.heading) >= 90 && stream.size() >= 2)
            stream.pop_back();
    }
    if (stream.size() == 1) {
        const double offDeg =
            lf_normalised(gf_initialBearing(lf_laloOf(stream.front()), lf_laloOf(sample)) - pose.heading) * RAD2DEG;
        if (approach) {
            // In the air a position behind the aircraft is refused, while the roll-out tolerates
            // up to 150 degrees.
            if (std::abs(offDeg) >= 90)
                return false;
        } else if (std::abs(offDeg) >= 150) {
            if (waitCount > 0)
                return false;
            // The stream restarts at the aircraft's present position; the copy keeps the other
            // values of the old sample.
            PosSample here = stream.front();
            here.lat = pose.latitude;
            here.lon = pose.longitude;
            here.playOutTick = g_tickCount.load(std::memory_order_relaxed) + 1;
            stream.clear();
            stream.push_back(here);
        }
    }
    if (waitCount > 0) {
        waitCount = 0;
        resetSegmentLimits();
    }
    const PosSample& last = stream.back();
    sample.stationary = lf_samePosition(sample, last, 1e-8);
    // Above 40 kt the speed may not rise while landing: 130 after 125 becomes 125.
    if (!sample.stationary && sample.gs > 40 && sample.gs > last.gs)
        sample.gs = last.gs;
    return true;
}
