/*
 * Turns spawn and motion states into their names through one bounds-checked table lookup shared by
 * both enums.
 */
#include "traffic/states.h"

#include <array>
#include <stdexcept>
#include <string>

// The place in the table is the enumerator's value, so a reordered enum needs the same order here.
static constexpr std::array<std::string_view, 5> kSpawnStateNames{"buffer", "adding2sim", "active", "liveryrespawn",
                                                           "removingfromsim"};
static constexpr std::array<std::string_view, 8> kMotionStateNames{"pushing_back", "pushed_back", "taxi",   "take_off",
                                                            "flying",       "parking",     "parked", "birth"};

template <size_t N>
static std::string_view lf_nameOf(const std::array<std::string_view, N>& names, int32_t value, const char* what) {
    // A cast can give an enum an unnamed value; this stops it from reading outside the table.
    if (value < 0 || static_cast<size_t>(value) >= N)
        throw std::out_of_range(std::string(what) + ": " + std::to_string(value));
    return names[static_cast<size_t>(value)];
}

std::string_view gf_spawnStateName(SpawnState state) {
    return lf_nameOf(kSpawnStateNames, static_cast<int32_t>(state), "gf_spawnStateName");
}

std::string_view gf_motionStateName(MotionState state) {
    return lf_nameOf(kMotionStateNames, static_cast<int32_t>(state), "gf_motionStateName");
}
