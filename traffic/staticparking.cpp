#include "traffic/staticparking.h"

#include "traffic/tables.h"

std::vector<StaticChoice> g_staticStack;
int32_t g_parkBudget = 0;
std::vector<KeptStatic> g_keptStatics;
std::vector<StaticRemoval> g_staticRemovals;
std::vector<LiveParked> g_liveParkedList;
std::atomic<bool> g_staticParkingBusy{false};
std::atomic<bool> g_parkFileLoaded{false};

// Choices are made by the static parking calculation against the park airport's stands, which it
// reads with the parking file; until then the stack stays empty and nothing is parked.
void placeNextStatic() {
    if (g_staticStack.empty() || g_stands.empty())
        return;
}
