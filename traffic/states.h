#pragma once
// Presence of an aircraft in the simulator and movement phase of a live aircraft.
#include <cstdint>
#include <string_view>

enum class SpawnState : int32_t { buffer = 0, adding2sim = 1, active = 2, liveryrespawn = 3, removingfromsim = 4 };

enum class MotionState : int32_t {
    pushing_back = 0,
    pushed_back = 1,
    taxi = 2,
    take_off = 3,
    flying = 4,
    parking = 5,
    parked = 6,
    birth = 7
};

// The value's name ("buffer", "taxi", ...); std::out_of_range for any other value.
std::string_view gf_spawnStateName(SpawnState state);
std::string_view gf_motionStateName(MotionState state);
