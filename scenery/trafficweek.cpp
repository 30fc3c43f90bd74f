/*
 * Defines one atomic number, 0 at start, shared without a lock.
 */
#include "scenery/trafficweek.h"

std::atomic<int> g_rtTrafficWeek{0};
