// Settings changed in the window that the parking code picks up.
#include "core/settingchanges.h"

std::atomic<bool> g_parkingOptionsChanged{false};
std::atomic<bool> g_learnedParamsChanged{false};
