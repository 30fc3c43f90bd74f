// The user's reserved stand.
#include "traffic/userstand.h"

// There is no park airport list yet, so there is no reserved stand to update.
void gf_updateUserStand() {}
