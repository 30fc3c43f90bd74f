#pragma once
// The automatic traffic range (AUTO_RANGE): the range follows the user aircraft's situation.

// Sets the range from the user aircraft's snapshot: 10 nm on the ground, 100 nm above
// AR_ABOVE_HEIGHT, 40 nm above AIRP_HEIGHT, else by the distance to the first park airport; a
// changed range is shown in its box and moves the traffic box. Controller thread.
void gf_autoRange();
