// Member declarations of LiveAc that belong to the motion code; included inside struct LiveAc
// (traffic/liveac.h). No include guard: it is part of that one class body.

// When the front sample is due: the next segment toward the sample behind it.
void nextPosMain();
// Moves the pose by one tick along the running segment.
void moveOneTick();
// Freezes the aircraft and removes its simulator object for a new creation with another livery.
void liveryRespawn();
// The data shows the take-off roll.
void startTakeOff();
// Stand learning of an aircraft whose data begins or ends near the park airport without a stand.
void learnStandOfLive(bool onGround);
// Removes an active static aircraft on neighbour stand K that is too close to the stand taken.
void makeWayNextToStand(int32_t neighbourNumber, const Stand& stand);
