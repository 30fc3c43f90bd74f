#pragma once
// Where the RealTraffic API is and how the client talks to it: the server's base address, the
// certificate authorities to trust, the transfer time-outs, form-value encoding and the cleaning
// of outside texts before they are logged.
#include <atomic>
#include <string>
#include <string_view>

// Default base address of the RealTraffic API; QLBY_RT_SERVER overrides it.
inline constexpr const char* RT_DEFAULT_SERVER = "https://rtw.flyrealtraffic.com";

// The base address in use (override, else QLBY_RT_SERVER, else the default), without a trailing
// '/'. std::runtime_error when it is neither https nor plain http on a loopback host.
std::string gf_rtServerBase();
// Tests and the demo: a base address that replaces QLBY_RT_SERVER; empty restores it.
void gf_setRtServerBase(std::string base);
// true for https://host..., and for http:// with a loopback host (127.0.0.0/8, localhost, ::1).
bool gf_rtServerAllowed(std::string_view base);

// A PEM file of certificate authorities trusted in place of the system's (QLBY_RT_CAFILE, or the
// override); empty: the system's store.
std::string gf_rtCaFile();
void gf_setRtCaFile(std::string file);

// Connect and whole-transfer time-outs of every request, milliseconds; the logout at the end of a
// run has a shorter bound of its own, so that a stalled server cannot hold up the closing down.
extern std::atomic<long> g_rtConnectTimeoutMs;
extern std::atomic<long> g_rtTransferTimeoutMs;
extern std::atomic<long> g_rtLogoutTimeoutMs;

// A form value with every byte but A-Z a-z 0-9 - . _ ~ percent-encoded.
std::string gf_rtFormValue(std::string_view value);

// An outside text made fit for one log line: control characters and DEL as \n, \r, \t or \xHH,
// cut after maxBytes (at a UTF-8 character boundary) with "..." appended.
std::string gf_rtLogText(std::string_view text, std::size_t maxBytes = 300);

// An outside text of an aircraft (callsign, registration, type, airports, stand) as the program
// keeps it: control characters (C0, DEL, C1) dropped, cut after maxBytes at a UTF-8 character
// boundary. Applied where the answer is read, so that no later use sees a line break.
inline constexpr std::size_t RT_TEXT_MAX_BYTES = 32;
std::string gf_rtCleanText(std::string_view text, std::size_t maxBytes = RT_TEXT_MAX_BYTES);

// A wait of the service (rrl, wrrl) made sane: 0 or below gives 2000, else 50..60000 ms.
int gf_rtClampWait(long long ms);
