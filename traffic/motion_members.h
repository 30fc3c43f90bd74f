// Member declarations of LiveAc that belong to the motion code (traffic/motion*.cpp,
// traffic/ground*.cpp, traffic/flight*.cpp); included inside struct LiveAc (traffic/liveac.h).
// No include guard: it is part of that one class body. F is the front sample of the stream (the
// target of the running segment), N the sample after it.

// ---- Segments between samples ----
// When the front sample is due: the next segment toward the sample behind it, or the end of the data.
void nextPosMain();
// Moves the pose by one tick along the running segment.
void moveOneTick();
// Sets up the segment toward N and drops the front.
void startSegment();
// Speed of the segment F-N in knots.
double segmentSpeed() const;
// Gives N the due tick now + ticks, kept within the segment limits around N's own tick.
void setNextDue(int32_t ticks);
void timeAirSegment();
void timeGroundSegment();
// The curve from the pose through N to the sample after N; N leaves the stream.
void setUpCurve();
// Inserts the midpoint of F and N behind the front.
void insertMidpoint();
// insertMidpoint when the segment F-N changes speed much.
void splitForSpeed();
// Bearing from N to the sample after it minus the heading, -pi..pi; 0 with fewer than 3 samples.
double turnToFollowing() const;
// Invents a sample when fewer than two remain; false when the data has ended.
bool extendStream();
void extrapolate(int32_t count);
// Freezes the aircraft and removes its simulator object for a new creation with another livery.
void liveryRespawn();
// Takes the curve out of use.
void clearCurve();
// One tick of the ground turn rule toward a heading (radians) at turnRate.
void turnToward(double targetRadians);

// ---- Ground phases ----
void nextPosGround();
void startGroundSegment();
void startPushback();
void pushbackLeg();
void pullOut();
// Searches a free stand near the last sample and drives onto it (wide: 55 m, else 20 m).
void try2Park(bool wide);
// Appends the stand (position in degrees, heading in radians) as the last samples of the stream.
void drive2Stand(double lat, double lon, double heading);
// The stream of an aircraft driving onto its stand ran dry.
void arriveAtStand();
// The stand's cargo mark is cleared when an aircraft that is no freighter stands on it.
void checkStandCargo();
// Stand learning of an aircraft whose data begins or ends near the park airport without a stand.
void learnStandOfLive(bool onGround);
bool learnFromStandRecord(WeekSlot slot, bool onGround);
// Removes an active static aircraft on neighbour stand K that is too close to the stand taken.
void makeWayNextToStand(int32_t neighbourNumber, const Stand& stand);

// ---- Flight phases ----
void startAirSegment();
// Bank rate for a heading change (radians) over a number of ticks.
void setBankRate(double headingChange, int32_t ticks);
void climbConfig();
void approachConfig();
// Descent rate in ft/min for the landing segments.
double descentRate() const;
void setClimbStep();
void verticalOverGround();
// Skips to the n-th sample (the front is the first) when it is airborne.
bool skipToAirborne(size_t n);
// The data shows the take-off roll.
void startTakeOff();
void rotate();
bool rotationSpeedReached() const;
// Every tick in "take_off": rotation and initial climb.
void takeOffTick();
// Every tick of the final approach below 400 ft: the flare stages.
void flareStep();
// Each ground segment of the landing roll.
void landingRollStep();
// GEAR_SET and SPOILERS_SET (never sent to a Rotorcraft); the levers written as 0 (not for Light).
void setGear(bool down);
void setSpoilers(uint32_t data);
void zeroLevers();
// The AI levers (light aircraft have none).
void setLevers(const AiLeverData& levers);
