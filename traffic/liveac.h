#pragma once
// A live aircraft: an aircraft record moved by the manager along its received track.
#include <cstdint>
#include <deque>
#include <optional>

#include "core/geodesy.h"
#include "records/simtypes.h"
#include "traffic/acrecord.h"
#include "traffic/motioncurve.h"

struct Stand;
struct TrafficRecord;

// The steady clock's count in 100 ns units (parkedAtTicks).
int64_t gf_steadyTicks100ns();

struct LiveAc : AcRecord {
    AiPositionData pose{};            // written to the simulator every tick
    std::deque<PosSample> stream;     // samples still to be flown, oldest first
    double lastRecordTime = 0;        // time of the newest merged traffic record
    Lalo collisionCheckPos{};
    int64_t parkedAtTicks = 0;        // steady clock, 100 ns units, when put on or reaching its stand
    int32_t waitCount = 0;            // samples that may still be invented; -1: none any more
    int32_t holdingSince = 0;         // tick at which the ground hold began
    MotionState motionState = MotionState::birth;
    MotionState prevMotionState = MotionState::birth;
    bool standConfirmed = false;
    bool touchedDown = false;
    bool planWritten = false;
    bool userHold = false;
    bool holding = false;
    double latStep = 0;
    double lonStep = 0;
    double pitchRate = 0;
    double bankRate = 0;
    double headingRate = 0;
    double climbStep = 0;
    double vsFpm = 0;
    double tasKt = 0;                 // negative while pushing back
    TaxiCurve curve{};
    double curveParam = 0;
    double curveStep = 0;
    double curveAngle = 0;            // degrees
    PosSample pushbackTurnSample{};
    Lalo lastParkTryPos{};
    int32_t segmentLimitA = 1000;
    int32_t segmentLimitB = 1000;
    // The limits after a change of phase: longer on a take-off.
    void resetSegmentLimits() {
        segmentLimitB = takeOff ? 5000 : 3000;
        segmentLimitA = 3000;
    }
    int32_t takeOffCountdown = 1;
    int32_t pushbackMode = 0;
    int32_t standRecedeCount = 0;
    double targetHeading = 0;         // radians
    double agl = 2500;                // feet above ground reported by the simulator
    double heightAboveRunway = 0;
    double touchdownHeading = 0;
    double pushbackDistance = 0;
    double firstStandDistance = 0;    // nm
    double standDistance = 0;         // nm
    double spotTurnAngle = 0;         // degrees
    std::optional<double> keptHeading;
    bool pushbackTurnRight = false;
    bool pushbackTurnSet = false;
    std::optional<double> runwayElevation;
    int32_t flareStage = 0;
    bool approach = false;
    bool landed = false;
    bool towed = false;
    bool climbOutDone = false;
    bool takeOff = false;
    bool lightsHigh = false;
    bool lightsLow = false;
    bool derotating = false;
    bool landingRoll = false;
    bool leavingStand = false;
    bool spotTurning = false;
    int32_t failedUpdates = 0;        // consecutive ticks whose update threw

    LiveAc() = default;
    // The record moved in (placement and state start fresh), the first sample as the only one.
    LiveAc(const PosSample& first, AcRecord&& record, double time);

    // Changes motionState, keeping the old value in prevMotionState (no change for the same value).
    void setMotionState(MotionState state);
    // In the simulator, on approach, past the first flare stage and not yet on the ground.
    bool flaring() const {
        return spawnState == SpawnState::active && approach && flareStage != 0 && !touchedDown;
    }

    // Lifecycle (one tick of one aircraft; true when it is to be erased now).
    bool updateLiveAc();
    void spawnDecision();
    void spawnLiveAc();
    bool holdForUser();
    std::optional<Stand> standForGroundBirth();
    void makeWayOnStand(const Stand& stand);
    void activateLiveAc();

    // New samples and identity.
    bool mergeIdentity(TrafficRecord& record);
    void updateIdentity(const TrafficRecord& record);
    void updateRoute(const TrafficRecord& record);
    bool mergeRoute(const TrafficRecord& record);
    bool mergeRegistration(TrafficRecord& record);
    bool checkNewRegistration(const TrafficRecord& record);
    bool checkChangedRegistration(TrafficRecord& record);
    void forgetLivery();
    void decodeExisting(PosSample& sample);
    bool checkExtendingSituations(PosSample& sample);
    bool checkNewPosDuringLanding(PosSample& sample);
    bool acceptBufferedSample(PosSample& sample);

    // Messages from the simulator.
    void parkAtCreation();
    void createFlightPlan();
    void onGround();

    // Duplicates and collisions with static aircraft.
    void removeStaticDuplicates(bool onGround);
    void avoidStaticCollision();

    // Parking of live aircraft.
    bool checkAtStand(PosSample& sample);
    void settleOnStand();

    // Members of the motion code (ground and flight phases).
#include "traffic/motion_members.h"
};
