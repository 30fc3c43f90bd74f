#pragma once
// The user's reserved stand at the first park airport, kept up to date from the simulator link.

// SimClient thread (a flight loaded, a new flight file, the end of the connection): once the user
// aircraft's on-ground state is known and it stands still (at most 2 kt) on a stand of the first
// park airport other than that airport's reserved stand, that stand becomes the reserved stand and
// my_park_airports.txt is written anew.
void gf_updateUserStand();
