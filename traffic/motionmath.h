#pragma once
// Small arithmetic shared by the motion, ground and flight code: angle folds, tick rounding and
// the units the rules mix. Internal to those files.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gsl/narrow>

#include "core/geodesy.h"
#include "records/trafficrecords.h"

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kFeetPerNm = 6076.11549;
inline constexpr double kMetresPerNm = 1852.0;
inline constexpr double kTicksPerHour = 360000.0;
inline constexpr double kSamePositionDeg = 1e-8;

// Radians into [0, 2 pi).
inline double lf_foldHeading(double radians) {
    if (radians >= 0 && radians < FULL_CIRCLE)
        return radians;
    double h = std::fmod(radians, FULL_CIRCLE);
    if (h < 0)
        h += FULL_CIRCLE;
    return h >= FULL_CIRCLE ? 0.0 : h;
}

// Radians into -pi..pi.
inline double lf_foldAngle(double radians) {
    double a = std::fmod(radians, FULL_CIRCLE);
    if (a > kPi)
        a -= FULL_CIRCLE;
    else if (a < -kPi)
        a += FULL_CIRCLE;
    return a;
}

// An angle at most one turn out brought into (-pi, pi].
inline double lf_normalised(double angle) {
    if (angle > kPi)
        angle -= FULL_CIRCLE;
    else if (angle <= -kPi)
        angle += FULL_CIRCLE;
    return angle;
}

// Degrees into -180..180.
inline double lf_foldDegrees(double degrees) {
    double a = std::fmod(degrees, 360.0);
    if (a > 180)
        a -= 360;
    else if (a < -180)
        a += 360;
    return a;
}

// A longitude difference the short way round (across the date line too).
inline double lf_lonDelta(double fromLon, double toLon) { return lf_foldDegrees(toLon - fromLon); }

inline Lalo lf_laloOf(const PosSample& s) { return Lalo{s.lat, s.lon}; }

inline bool lf_samePosition(double lat1, double lon1, double lat2, double lon2) {
    return std::abs(lat1 - lat2) <= kSamePositionDeg && std::abs(lon1 - lon2) <= kSamePositionDeg;
}
inline bool lf_samePosition(const PosSample& a, const PosSample& b) { return lf_samePosition(a.lat, a.lon, b.lat, b.lon); }

// A tick count rounded to the nearest integer; gsl::narrowing_error when it does not fit 32 bits.
inline int32_t lf_roundTicks(double ticks) {
    const double r = std::round(ticks);
    if (!(r >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
          r <= static_cast<double>(std::numeric_limits<int32_t>::max())))
        throw gsl::narrowing_error{};
    return static_cast<int32_t>(r);
}

// Ticks left until a sample's tick, never below 25.
inline int32_t lf_ticksLeft(int32_t sampleTick, int32_t now) {
    const int64_t t = static_cast<int64_t>(sampleTick) - now;
    return t > 25 ? static_cast<int32_t>(t) : 25;
}

// Tick gap of a sample after another; 25 when below 26 or negative.
inline int32_t lf_tickGap(const PosSample& from, const PosSample& to) {
    const int64_t gap = static_cast<int64_t>(to.playOutTick) - from.playOutTick;
    return gap < 26 ? 25 : static_cast<int32_t>(gap);
}

// A segment limit shrinks by 100 ticks while above 1000.
inline void lf_shrinkLimit(int32_t& limit) {
    if (limit > 1000)
        limit = limit - 100 < 1000 ? 1000 : limit - 100;
}
