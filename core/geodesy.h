#pragma once
// Great-circle geodesy on the sphere of 3437.746770784939 nm (one arc minute is one nm).
#include <cmath>

struct Lalo {
    double lat = 0.0;  // degrees, north positive
    double lon = 0.0;  // degrees, east positive
};

constexpr double DEG2RAD = 0.017453292519943295;
constexpr double RAD2DEG = 57.29577951308232;
constexpr double TWICE_RADIUS_NM = 6875.493541569878;
constexpr double RAD_PER_FOOT = 4.787404208238998e-8;
constexpr double FULL_CIRCLE = 6.283185307179586;

// Haversine distance in nm; never NaN: rounding can carry h of near-antipodal points just past 1.
inline double gf_distanceNm(const Lalo& a, const Lalo& b)
{
    double p1 = a.lat * DEG2RAD, p2 = b.lat * DEG2RAD;
    double sdp = std::sin((p2 - p1) / 2), sdl = std::sin((b.lon - a.lon) * DEG2RAD / 2);
    double h = std::fmin(1.0, sdp * sdp + std::cos(p1) * std::cos(p2) * sdl * sdl);
    return std::atan2(std::sqrt(h), std::sqrt(1 - h)) * TWICE_RADIUS_NM;
}

// Initial bearing from -> to, radians in [0, 2π), clockwise from true north.
inline double gf_initialBearing(const Lalo& from, const Lalo& to)
{
    double p1 = from.lat * DEG2RAD, p2 = to.lat * DEG2RAD, dl = (to.lon - from.lon) * DEG2RAD;
    double t = std::atan2(std::sin(dl) * std::cos(p2), std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
    return t < 0 ? t + FULL_CIRCLE : t;
}

// The point reached from start along the great circle leaving it on bearing (radians) after
// distanceFeet; longitude folded into [-180, 180].
inline Lalo gf_destinationPoint(const Lalo& start, double bearing, double distanceFeet)
{
    double d = distanceFeet * RAD_PER_FOOT;
    double p1 = start.lat * DEG2RAD, l1 = start.lon * DEG2RAD;
    double sp1 = std::sin(p1), cp1 = std::cos(p1), sd = std::sin(d), cd = std::cos(d);
    double p2 = std::asin(sp1 * cd + cp1 * sd * std::cos(bearing));
    double l2 = l1 + std::atan2(std::sin(bearing) * sd * cp1, cd - sp1 * std::sin(p2));
    l2 = std::remainder(l2, FULL_CIRCLE);
    return Lalo{p2 * RAD2DEG, l2 * RAD2DEG};
}
