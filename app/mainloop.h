#pragma once
// The main loop of a run (controller thread): one tick every 10 ms on the steady clock, the duties
// of every simulator second and the periodic duties every 15, 16, 30, 60, 61, 1200 and 86400 s.
#include "core/geodesy.h"

#include <atomic>
#include <cstdint>

// The loop is in its not-running phase ("Flight not running" logged), and its tick countdown.
extern bool g_notRunningLogged;
extern std::int32_t g_notRunningTicks;
// The first phase of a re-park has run; the second follows 15 s later.
extern std::atomic<bool> g_reparkPhase;
// The user position at the last collision check against static aircraft.
extern Lalo g_lastStaticCheckPos;

// Runs until a tick answers false; restores the timer resolution on every way out.
void lf_mainLoop();
// One tick; false when the run must end.
bool lf_tick();
void lf_notRunningTick();
void lf_everySecond();
// Called when the second counter is a multiple of 15.
void lf_periodicDuties();
// Seconds between two re-parks: 1200, or the text's whole number when it is a multiple of 15
// from 15 to 1200 (QLBY_REPARK_SECONDS, for tests and demos that cannot wait 20 minutes).
std::int32_t gf_reparkPeriodS(const char* text);
// Finishes a Re-read the user asked for once static parking is not busy.
void lf_finishReread();
void lf_updateCounters();

// Collision geometry of the every-second duty. Positions in degrees, headings in radians,
// altitudes and heights in feet, half spans in nautical miles.
struct CollisionUser {
    Lalo pos;
    double heading = 0;
    double altitude = 0;
    double altAboveGround = 0;
};
// On the ground: at most (user half span + aircraft half span) x factor nm apart.
bool gf_groundConflict(const Lalo& user, double userHalfSpan, const Lalo& aircraft, double halfSpan, double factor);
// Airborne user below 500 ft: a touched-down aircraft within 1 nm and at most 50 ft beside the
// user's extended heading line.
bool gf_runwayConflict(const CollisionUser& user, const Lalo& aircraft, bool touchedDown);
// Airborne user: an aircraft within 4 nm, less than 1000 ft above or below, whose track passes at
// most 700 ft from the user.
bool gf_trafficConflict(const CollisionUser& user, const Lalo& aircraft, double altitude, double heading);
