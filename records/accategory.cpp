/*
 * Maps an aircraft category to its display name and tells from the user's settings whether
 * aircraft of that category are shown.
 */
#include "records/accategory.h"

#include <array>
#include <stdexcept>
#include <string>

#include "core/settings.h"

// Indexed by the enum's value, so the order must match AcCategory.
static constexpr std::array<std::string_view, 6> kCategoryNames{"Light", "Buzjets", "Large",
                                                               "Heavy", "HighPerf", "Rotorcraft"};

std::string_view gf_categoryName(AcCategory category) {
    const auto value = static_cast<int32_t>(category);
    if (value < 0 || value >= static_cast<int32_t>(kCategoryNames.size()))
        throw std::out_of_range("gf_categoryName: " + std::to_string(value));
    return kCategoryNames[static_cast<size_t>(value)];
}

bool gf_categoryEnabled(AcCategory category) {
    switch (category) {
    case AcCategory::Light: return LIGHT_AIRCRAFT.value;
    case AcCategory::Buzjets:
    case AcCategory::Large:
    case AcCategory::Heavy: return true;
    case AcCategory::HighPerf: return HIGH_PERF_AIRCRAFT.value;
    case AcCategory::Rotorcraft: return HELICOPTERS.value;
    }
    // Reached only by a value outside the enum, such as a cast from 6.
    return false;
}
