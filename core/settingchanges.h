#pragma once
// Settings the user changed in the window that the parking code picks up. Set by the window's
// commands, read and cleared by the static parking, the parking-file reader and the learned-file
// save (any thread: atomics).
#include <atomic>

// A setting that affects static parking changed; the parking-file reader clears it.
extern std::atomic<bool> g_parkingOptionsChanged;
// A setting that learned airport files store was changed while a park airport file is loaded;
// the learned-file save records it and clears it.
extern std::atomic<bool> g_learnedParamsChanged;
