// Shared set-up of the traffic benchmarks.
#pragma once

#include <cstdint>

// Heap allocations of the whole program so far; linking this replaces the global operator new.
uint64_t gf_heapAllocations();

// Adds `count` active parked static aircraft to the traffic tables.
void gf_benchAddParkedStatics(int count);
