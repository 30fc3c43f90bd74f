#pragma once
// The Weather Reader: the METAR station nearest to the user aircraft and its QNH, every wrrl
// milliseconds, published to the Traffic Reader's altitude correction, the traffic manager and
// the window. One global object, g_weatherReader; its base also carries the run's login.
#include <atomic>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "realtraffic/rtreader.h"

// Where the weather is asked for: the user aircraft's position and altitude (feet).
struct RtWeatherPosition {
    double lat = 0;
    double lon = 0;
    double alt = 0;
};

class WeatherReader : public RTReader {
public:
    WeatherReader();
    ~WeatherReader() override;

    bool weatherLampOk = false;  // controller thread
    CurlHandle wrcurl_;
    CurlHandle nmcurl_;
    std::string response;
    std::string metarStation;    // Weather Reader thread
    int lastQnh = 1013;          // Weather Reader thread
    std::atomic<bool> weatherOk{false};

    // The thread loop; always false: status 9999 after a stop request, else the fatal status.
    bool receive(int& status);
    // One nearest-METAR request; true when a station was found.
    bool nearestmetar(int& status);

private:
    std::string m_body;
    RtWeatherPosition m_pos;
};

extern WeatherReader g_weatherReader;

// QNH in hPa of the last weather answer, for the traffic manager's descent rules; 1013 after a
// reset.
extern std::atomic<int32_t> g_qnh;

// The QNH in hPa of the member "data" of a weather answer (1013 when it holds none); values
// above 1080 are hundredths of inHg.
int extractQNH(const nlohmann::json& data);

// The position the Weather Reader uses, from the user aircraft's snapshot.
RtWeatherPosition gf_rtWeatherPosition();
