/*
 * Runs a polling loop that keeps the QNH at the user aircraft's position up to date. Each round of
 * receive stores the position in m_pos and calls nearestmetar to find a station. It then asks for
 * the weather at that position and station, and extractQNH turns the answer into hPa. Both
 * requests share m_body, response and metarStation, so they must run one after the other on the
 * same thread. Failed transfers, bad JSON and exceptions are logged and tried again after a wait
 * of wrrl; certain statuses end the loop.
 */
#include "realtraffic/weatherreader.h"

#include <cmath>
#include <limits>

#include <fmt/core.h>
#include <gsl/gsl>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/timetexts.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/rtjson.h"
#include "realtraffic/rtrequest.h"
#include "realtraffic/trafficreader.h"
#include "simlink/simlink.h"

using nlohmann::json;

WeatherReader g_weatherReader;
std::atomic<int32_t> g_qnh{1013};

WeatherReader::WeatherReader() : wrcurl_(gf_newCurlHandle("wrcurl_")), nmcurl_(gf_newCurlHandle("nmcurl_"))
{
    item = std::make_unique<json>();
    response.reserve(16384);
}

WeatherReader::~WeatherReader() = default;

RtWeatherPosition gf_rtWeatherPosition()
{
    // The three values are read from one copy, so they belong to the same snapshot.
    const UserAcData user = gf_userAcSnapshotCopy();
    RtWeatherPosition p;
    p.lat = user.latitude;
    p.lon = user.longitude;
    // Cuts to whole feet, so 3500.9 becomes 3500; a negative or NaN altitude fails the comparison
    // and gives 0.
    p.alt = user.altitude > 0 ? std::trunc(user.altitude) : 0;
    return p;
}

namespace {

int lf_roundHalfAway(double v)
{
    const double r = std::round(v);  // halves away from zero
    // Written as a negated range test so that NaN, which fails both comparisons, throws too;
    // converting such a value to int would be undefined.
    if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max()))
        throw gsl::narrowing_error();
    return static_cast<int>(r);
}

}  // namespace

int extractQNH(const json& data)
{
    int value = 0;
    // Stays null both when data is no object and when it has no QNH member, so one branch handles
    // both cases.
    const json* q = nullptr;
    if (data.is_object()) {
        auto it = data.find("QNH");
        if (it != data.end())
            q = &*it;
    }
    if (!q) {
        gf_logAlert("No QNH found in data");
        return 1013;
    }
    // Only an optional minus and the leading digits of a text count: "1013.25" gives 1013, while
    // "Q1013" has no leading digit, is logged and falls back to 1013.
    if (q->is_string()) {
        const std::string& s = q->get_ref<const std::string&>();
        size_t i = 0;
        const bool negative = !s.empty() && s[0] == '-';
        if (negative)
            i = 1;
        long long n = 0;
        size_t digits = 0;
        bool fits = true;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
            n = n * 10 + (s[i] - '0');
            // The limit is one above the largest int so that -2147483648 can still be read;
            // stopping here also keeps n far from overflowing.
            if (n > 2147483648LL) {
                fits = false;
                break;
            }
        }
        if (negative)
            n = -n;
        if (digits == 0 || !fits || n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min()) {
            gf_logAlert(fmt::format("{}: {}", "extractQNH", gf_rtLogText(s, 80)));
            value = 1013;
        } else {
            value = static_cast<int>(n);
        }
    } else if (q->is_number_integer()) {
        // Reads the number in its own signedness, so a huge unsigned value cannot wrap;
        // gsl::narrow throws when it does not fit an int.
        value = q->is_number_unsigned() ? gsl::narrow<int>(q->get<std::uint64_t>()) : gsl::narrow<int>(q->get<std::int64_t>());
    } else if (q->is_number_float()) {
        value = lf_roundHalfAway(static_cast<float>(q->get<double>()));
    } else {
        gf_logAlert("No QNH found in data");
        return 1013;
    }
    // 2992 becomes 1013.25 and is rounded to 1013; 1080 itself still counts as hPa.
    if (value > 1080)
        return lf_roundHalfAway(value * 0.33865307);
    return value;
}

// Waits once on each way out, also after success, so the weather request of receive does not
// follow at once. status changes only when an answer carries a status other than 200.
bool WeatherReader::nearestmetar(int& status)
{
    if (GUID.empty()) {
        rateWait(wrrl);
        return false;
    }
    try {
        m_body = fmt::format("GUID={}&toffset={}&lat={:.4F}&lon={:.4F}", gf_rtFormValue(GUID), toffset.load(), m_pos.lat,
                             m_pos.lon);
        RtTransfer t = gf_rtPost(nmcurl_.get(), "nmcurl_", "/v4/nearestmetar", m_body, response, &stopRequest);
        if (!t.ok()) {
            if (!stopRequest)
                gf_logAlert(fmt::format("{} nearestmetar code: {}", gf_utcTimeText(gf_systemSeconds()), t.error));
        } else if (response.empty()) {
            gf_logAlert("nearest metar: empty content");
        } else {
            json j = json::parse(response, nullptr, false);
            if (j.is_discarded()) {
                gf_logAlert("nearest metar: invalid JSON");
            } else {
                const int s = gf_rtStatusOf(j);
                if (s == 200) {
                    auto it = j.find("data");
                    if (it != j.end() && it->is_array() && !it->empty()) {
                        const json& first = it->front();
                        // Throws when the first entry is no object or ICAO is no text; the handler
                        // below logs it and the round counts as failed.
                        std::string icao = first.value("ICAO", std::string());
                        if (!icao.empty()) {
                            metarStation = std::move(icao);
                            weatherOk = true;
                            rateWait(wrrl);
                            return true;
                        }
                        metarStation.clear();
                    } else if (it == j.end() || it->is_null() || it->empty()) {
                        // No data, null, an empty list or an empty object all mean that there is
                        // no station; other types throw in the next branch.
                        metarStation.clear();
                    } else {
                        throw std::runtime_error(fmt::format("nearest metar data is a JSON {}", it->type_name()));
                    }
                } else if (s == 406 || s == 500) {
                    status = s;
                    gf_logAlert(fmt::format("{} json nearestmetar {}", s, gf_rtLogText(lf_jsonString(j, "message", ""))));
                } else {
                    status = s;
                }
            }
        }
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{}: {}", "nearestmetar", gf_rtLogText(e.what())));
    }
    rateWait(wrrl);
    return false;
}

bool WeatherReader::receive(int& status)
{
    while (!GUID.empty() && !stopRequest) {
        try {
            // Stored before the lookup so that both requests of a round ask about the same place.
            m_pos = gf_rtWeatherPosition();
            if (!nearestmetar(status)) {
                // After the station lookup only 400 and 401 end the loop, whereas after the
                // weather request each status except 200, 406 and 500 does.
                if (status == 400 || status == 401)
                    break;
                // continue skips the wait at the end of the loop, so this one takes its place.
                rateWait(wrrl);
                continue;
            }
            m_body = fmt::format("GUID={}&querytype=locwx&toffset={}&lat={:.4F}&lon={:.4F}&alt={}&airports={}",
                                 gf_rtFormValue(GUID), toffset.load(), m_pos.lat, m_pos.lon, static_cast<long long>(m_pos.alt),
                                 gf_rtFormValue(metarStation));
            RtTransfer t = gf_rtPost(wrcurl_.get(), "wrcurl_", "/v4/weather", m_body, response, &stopRequest);
            if (!t.ok()) {
                if (!stopRequest)
                    gf_logAlert(fmt::format("{} weather code: {}", gf_utcTimeText(gf_systemSeconds()), t.error));
            } else if (response.empty()) {
                gf_logAlert("Empty content?, no QNH to be found");
            } else {
                json j = json::parse(response, nullptr, false);
                if (j.is_discarded()) {
                    gf_logAlert(fmt::format("Invalid JSON: {}", gf_rtLogText(response)));
                } else {
                    const int s = gf_rtStatusOf(j);
                    if (s == 200) {
                        wrrl = gf_rtClampWait(gf_rtIntOr(j, "wrrl", 2000));
                        // Stands in for a missing data member: extractQNH sees null, logs it and
                        // returns 1013.
                        static const json none;
                        auto it = j.find("data");
                        const int q = extractQNH(it != j.end() ? *it : none);
                        // 930 and 1080 are still accepted; outside them the values published
                        // earlier stay in force.
                        if (q < 930 || q > 1080) {
                            gf_logAlert(fmt::format("Strange QNH {} found in {}", q, gf_rtLogText(response)));
                        } else if (q != lastQnh || q == 1013) {
                            // 1013 passes even when unchanged, because lastQnh starts at 1013 and
                            // a first answer of 1013 would otherwise not switch the lamp.
                            lastQnh = q;
                            g_trafficReader.qnh = q;
                            g_qnh = q;
                            g_mainWindow.g_windowQnh = q;
                            int waiting = LAMP_WAITING;
                            // Changes the lamp only if it is still waiting, so another state set
                            // meanwhile is not overwritten.
                            g_mainWindow.g_weatherLamp.compare_exchange_strong(waiting, LAMP_RECEIVING);
                            gf_invalidateBand(g_statusBandRect);
                        }
                        weatherOk = true;
                    } else if (s == 406 || s == 500) {
                        status = s;
                        gf_logAlert(fmt::format("{} json weather {}", s, gf_rtLogText(lf_jsonString(j, "message", ""))));
                        weatherOk = false;
                    } else {
                        status = s;
                        break;
                    }
                }
            }
        } catch (const std::exception& e) {
            gf_logAlert(fmt::format("{}: {}", "receive", gf_rtLogText(e.what())));
        }
        rateWait(wrrl);
    }
    // A stop request replaces whatever status the last answer left.
    if (stopRequest)
        status = 9999;
    stopped = true;
    return false;
}
