#pragma once
// The RealTraffic client's side of the run: the login step, the "Weather Reader" and
// "Traffic Reader" threads, their lamps, and the reset before a restart.
//
// Service start (controller thread), in this order:
//   gf_authenticater();                 // may throw UserErrorException 402/404/405, or request the stop
//   gf_startWeatherReaderThread();      // detached
//   ... wait for the first QNH ...
//   gf_startTrafficReaderThread();      // sets the reader's own position first, then starts it
// Closing down:
//   gf_requestRtReadersStop();
//   gf_awaitRtReadersStopped(timeout);  // bounded; false when a reader did not stop in time
//   g_trafficReader.deauthenticate();
// Before a restart: gf_resetRtReaders().
#include <chrono>
#include <string>

// The login of the run (controller thread): shows "Waiting for authentication at RT server ...",
// authenticates on g_weatherReader and copies the login to g_trafficReader. Raises
// UserErrorException 402, 404, 405 (after 10 s with the text on the message line) and
// std::runtime_error "No RT database connection" (500); any other failure requests READER ERROR.
void gf_authenticater();

// Thread bodies; each runs its reader's loop and reports how it ended.
void gf_weatherReader();
void gf_trafficReader();

// Start the threads (detached).
void gf_startWeatherReaderThread();
void gf_startTrafficReaderThread();
// Sets the stop request of both readers.
void gf_requestRtReadersStop();
// Waits, polling every 100 ms, until every reader thread started in this run has stopped; false
// (logged) when one is still running after the timeout.
bool gf_awaitRtReadersStopped(std::chrono::milliseconds timeout);

// The two lamps follow the data (controller thread, every 15 s).
void gf_updateRtLamps();
// Both readers back to their initial state for the next run; the reader threads must have
// stopped (std::runtime_error otherwise).
void gf_resetRtReaders();

// Logs "{} connected" indented.
void lf_logConnected(const std::string& threadName);
