// The user's reserved stand.
#include "traffic/userstand.h"

// The user aircraft can only stand on a stand of the park airport's stand table, which the static
// parking fills from the parking file; with no stand under the user there is nothing to update.
void gf_updateUserStand() {}
