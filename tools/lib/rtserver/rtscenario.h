#pragma once
// Scenario of the RealTraffic stand-in server: flights with time-stamped points, parked aircraft,
// METAR stations, the account, canned answers and faults. The README describes the file format.
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What an injected fault does to the answer of one path.
enum class RtBodyFault { none, truncated, malformed, empty };

struct RtFault {
    int status = 0;          // answer {"status": status, "message": message} instead (download paths: HTTP status)
    std::string message;
    int httpStatus = 0;      // HTTP status of the answer (0: 200, or status for download paths)
    int delayMs = 0;         // wait before answering
    RtBodyFault body = RtBodyFault::none;
    bool drop = false;       // close the connection in the middle of the answer
    nlohmann::json patch;    // merged into the JSON answer (a null member removes it)
    int times = -1;          // number of requests it applies to; -1 until cleared
};

// The answer of a login refused because the key is already logged in elsewhere.
RtFault gf_rtAnotherLoginFault();

struct RtFlightPoint {
    double t = 0;    // seconds after the scenario's epoch
    double lat = 0;
    double lon = 0;
    double alt = 0;  // feet (barometric); 0 on the ground, as the service sends it
    double gs = 0;   // knots
    double track = 0;
    double vs = 0;   // feet per minute
    bool onGround = false;
    std::string phase;  // the scenario's own label of the point (the server ignores it)
};

struct RtFlight {
    std::string hexid;
    std::string callsign;
    std::string registration;
    std::string type;
    std::string origin;
    std::string destination;
    std::string flightNumber;
    std::string squawk = "1000";
    std::string category = "A3";
    std::string source = "X_adsb_icao";
    std::map<int, nlohmann::json> elements;  // array elements set as given, after the computed ones
    std::vector<RtFlightPoint> points;       // ascending t
};

struct RtParkedAc {
    std::string hexid;
    double lat = 0;
    double lon = 0;
    std::string stand;
    std::string type;
    std::string registration;
    std::string callsign;
    double time = 0;   // report time, seconds since 1970; used when ago < 0
    double ago = -1;   // report time as seconds before the requested moment
};

struct RtStation {
    std::string icao;
    double lat = 0;
    double lon = 0;
    nlohmann::json qnh = 1013;  // copied into the weather answer as it stands; null leaves "QNH" out
    std::string metar;
};

struct RtAccount {
    int type = 2;                        // 2 professional, else standard
    double expiry = 0;                   // seconds since 1970; 0: expiryDays after the scenario's epoch
    double expiryDays = 30;
    std::vector<std::string> licenses;   // accepted keys; empty accepts any non-empty key
    std::string server = "rtw-standin";
    bool checkGuid = true;               // traffic and weather requests need a GUID of an open login
};

// When the aircraft report: each aircraft reports on its own schedule; a report is answered
// unchanged from `latency` seconds after it was made until the next one, and not once it is older
// than `maxAge`. A gap between two reports ends once it reaches the interval of the aircraft's
// state by then (airborne, moving on the ground, standing) times 1 +- up to `jitter`. The defaults
// are those of the service's answers (airborne ADS-B reports 2.5 to 4 s old, ground reports up to
// a minute old). An interval of 0 makes every answer hold a report of the requested moment itself.
struct RtReports {
    double interval = 1;           // seconds, airborne
    double groundInterval = 3;     // seconds, moving on the ground
    double standingInterval = 20;  // seconds, on the ground below 1 kt
    double jitter = 0.9;           // share of the interval, 0..1
    double latency = 2.5;          // seconds
    double maxAge = 60;            // seconds
};

// The report times of one flight (seconds after the scenario's epoch), made as they are asked for.
class RtReportTimes {
public:
    // The latest report made at or before t; none before the flight's first point.
    std::optional<double> latestAt(const RtFlight& flight, const RtReports& reports, double t);

private:
    std::vector<double> m_times;
    std::mt19937_64 m_rng;
};

struct RtScenario {
    int rrl = 2000;
    int wrrl = 2000;
    double epoch = 0;  // seconds since 1970 of t = 0; 0: the moment the scenario is set on a server
    double loop = 0;   // above 0: the flights repeat with this period (seconds)
    RtReports reports;
    RtAccount account;
    std::vector<RtFlight> flights;
    std::vector<RtParkedAc> parked;
    std::vector<RtStation> stations;
    std::map<std::string, std::string> canned;  // target -> answer body
    std::map<std::string, RtFault> faults;      // target -> fault
};

// Reads a scenario file (JSON); canned answers named by file are read relative to its folder.
// Throws std::runtime_error naming the file and what is wrong.
RtScenario gf_readRtScenario(const std::filesystem::path& file);
RtScenario gf_parseRtScenario(const std::string& jsonText, const std::filesystem::path& baseDir = {});
RtFault gf_parseRtFault(const nlohmann::json& j);

// The scenario time of a moment (seconds since 1970) for flights whose t = 0 is at epoch, folded
// into the loop's period when the scenario repeats.
double gf_rtScenarioTime(const RtScenario& scenario, double epoch, double moment);
// One aircraft of a flight at a moment (seconds after the epoch); false when the flight has no
// point at that moment (before its first or after its last point; a flight of one point stays).
bool gf_rtFlightAt(const RtFlight& flight, double t, RtFlightPoint& out, double& trackRateDegPerSec);

// The report a flight answers at scenario time t: its point and track rate at the report's time
// (reportT, seconds after the epoch); false when it has none to answer then.
bool gf_rtFlightReport(const RtFlight& flight, const RtReports& reports, RtReportTimes& times, double t,
                       RtFlightPoint& out, double& trackRateDegPerSec, double& reportT);

// The service's 48-element array of one aircraft at an interpolated point.
nlohmann::json gf_rtAircraftArray(const RtFlight& flight, const RtFlightPoint& p, double trackRate,
                                  double timeStamp);
