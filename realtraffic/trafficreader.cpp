/*
 * Fetches live aircraft for a box around the user and hands them on in batches through
 * g_rtMergeTraffic. The controller thread publishes the box in trafficBox; the reader thread takes
 * a copy for each request. receive needs the GUID of a finished login, loads the history once
 * through buffer, then polls until it is stopped or the service answers with a fatal status. Each
 * aircraft array passes through item into processLine, which fills records, and the list is
 * emptied after every handover.
 */
#include "realtraffic/trafficreader.h"

#include <chrono>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/timetexts.h"
#include "realtraffic/handover.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/rtjson.h"
#include "realtraffic/rtrequest.h"
#include "simlink/simlink.h"

using nlohmann::json;

TrafficReader g_trafficReader;
std::function<void(int)> g_rtMergeTraffic = gf_mergeTraffic;

TrafficReader::TrafficReader()
    : trcurl_(gf_newCurlHandle("trcurl_")), ptcurl_(gf_newCurlHandle("ptcurl_")), ptItem(std::make_unique<json>())
{
    item = std::make_unique<json>();
    response.reserve(16384);
    records.reserve(384);
}

TrafficReader::~TrafficReader() = default;

RtBox gf_rtBoxAround(const Lalo& centre, double nm)
{
    RtBox b;
    // Nautical miles to kilometres, then to degrees of latitude at 111.2 km each: 40 nm give 74.08
    // km, about 0.67 degrees.
    const double d = nm * 1.852 / 111.2;
    b.top = centre.lat + d;
    b.bottom = centre.lat - d;
    // A degree of longitude shrinks toward the poles, so the sides come from points on the sphere;
    // bearings are in radians and the distance in feet.
    b.left = gf_destinationPoint(centre, -M_PI / 2, nm * 6076.11549).lon;
    b.right = gf_destinationPoint(centre, M_PI / 2, nm * 6076.11549).lon;
    return b;
}

void gf_updateTrafficBox()
{
    TrafficReader& tr = g_trafficReader;
    const double lat = g_userAcSnapshot.latitude;
    const double lon = g_userAcSnapshot.longitude;
    const double r = g_rangeNm;
    // A position at 0/0 leaves the last box in place.
    if (std::abs(lat) <= 0.0001 && std::abs(lon) <= 0.0001)
        return;
    // Skips the work for moves below 0.00015 degrees, about 17 m in latitude. boxRadius starts at
    // -1, so the first valid position always gets a box.
    if (std::abs(lat - tr.boxCentre.lat) < 0.00015 && std::abs(lon - tr.boxCentre.lon) < 0.00015 && r == tr.boxRadius)
        return;
    tr.boxRadius = r;
    tr.boxCentre = Lalo{lat, lon};
    // Set as one value, so the reader cannot pair an edge of the old box with one of the new.
    tr.trafficBox.set(gf_rtBoxAround(tr.boxCentre, r));
}

void TrafficReader::walkItems(json& data)
{
    auto lt_take = [this](json& element) {
        // Elements without exactly 48 members are skipped silently. The move avoids a copy but
        // empties the element, so an answer can be walked only once.
        if (element.size() == 48 && (element.is_array() || element.is_object())) {
            *item = std::move(element);
            processLine();
        }
    };
    if (data.is_object() || data.is_array())
        for (json& element : data)
            lt_take(element);
}

bool TrafficReader::buffer(int& status)
{
    if (GUID.empty())
        return false;
    bool result = false;
    try {
        // One copy serves all four edges, even if the controller replaces the box meanwhile.
        const RtBox box = trafficBox.get();
        m_body = fmt::format(
            "GUID={}&top={:.2F}&bottom={:.2F}&left={:.2F}&right={:.2F}&querytype=locationtraffic&toffset={}&buffercount={}&buffertime={}",
            gf_rtFormValue(GUID), box.top, box.bottom, box.left, box.right, toffset.load(), 5, 6);
        RtTransfer t = gf_rtPost(trcurl_.get(), "trcurl_", "/v4/traffic", m_body, response, &stopRequest);
        if (!t.ok()) {
            gf_logAlert(fmt::format("{} buffer traffic code: {}", gf_utcTimeText(gf_systemSeconds()), t.error));
        } else if (response.empty()) {
            gf_logAlert("buffer traffic: empty content");
        } else {
            json j = json::parse(response);
            const int s = gf_rtStatusOf(j);
            if (s == 200) {
                // The service's wait is taken over before the data is read, so it holds for an
                // empty answer too.
                rrl = gf_rtClampWait(gf_rtIntOr(j, "rrl", 2000));
                collectIds = true;
                json* data = j.is_object() && j.contains("data") ? &j["data"] : nullptr;
                if (data && !data->is_null() && !data->empty()) {
                    result = true;
                    // Walks from the highest buffer number down while the delay grows: J = 0
                    // merges buffer_4 with 0 s, J = 4 merges buffer_0 with 24 s. A missing buffer
                    // still hands over an empty batch.
                    for (int J = 0; J <= 4; ++J) {
                        const std::string key = fmt::format("buffer_{}", 4 - J);
                        if (data->is_object()) {
                            auto it = data->find(key);
                            if (it != data->end() && !it->is_null() && !it->empty())
                                walkItems(*it);
                        }
                        // Taken before the handover, because the callee empties the list.
                        recordCount = static_cast<std::int64_t>(records.size());
                        g_rtMergeTraffic(6 * J);
                        records.clear();
                    }
                }
            } else {
                status = s;
                if (s == 406)
                    gf_logAlert(fmt::format(" buffer traffic msg {}", gf_rtLogText(lf_jsonString(j, "message", ""))));
            }
        }
    } catch (const std::exception& e) {
        // Drops a half-built batch, which would otherwise be merged with the next answer.
        records.clear();
        gf_logAlert(fmt::format("{}: {}", "buffer", gf_rtLogText(e.what())));
    }
    // Runs after failures as well, so the first live poll in receive keeps its distance from this
    // request.
    gf_sleepFor(std::chrono::milliseconds(rrl.load()));
    if (stopRequest) {
        status = 9999;
        return false;
    }
    return result;
}

bool TrafficReader::receive(int& status)
{
    if (!GUID.empty()) {
        // A history that failed or was empty is only logged; live polling starts regardless.
        if (!buffer(status) && !stopRequest)
            gf_logAlert(fmt::format("buffer failed {}", status));
        if (!stopRequest) {
            receiving = true;
            while (!stopRequest) {
                try {
                    if (ptRequest) {
                        // Cleared before the call, so a request posted while parkedtraffic runs is
                        // served on the next turn. It takes the place of one live poll, which
                        // keeps the request rate unchanged.
                        ptRequest = false;
                        parkedtraffic();
                        rateWait(rrl);
                        continue;
                    }
                    const RtBox box = trafficBox.get();
                    m_body = fmt::format(
                        "GUID={}&top={:.2F}&bottom={:.2F}&left={:.2F}&right={:.2F}&querytype=locationtraffic&toffset={}",
                        gf_rtFormValue(GUID), box.top, box.bottom, box.left, box.right, toffset.load());
                    RtTransfer t = gf_rtPost(trcurl_.get(), "trcurl_", "/v4/traffic", m_body, response, &stopRequest);
                    if (!t.ok()) {
                        // A stop aborts the running transfer and shows up here as an error, so it
                        // is not logged.
                        if (!stopRequest)
                            gf_logAlert(fmt::format("curl traffic code:{} = {}", t.code, t.error));
                    } else if (response.empty()) {
                        gf_logAlert("traffic receive: empty content");
                    } else {
                        json j = json::parse(response);
                        const int s = gf_rtStatusOf(j);
                        if (s == 200) {
                            rrl = gf_rtClampWait(gf_rtIntOr(j, "rrl", 2000));
                            // Status 200 can only come from an object, so find is looking at real
                            // members here.
                            auto it = j.find("data");
                            if (it != j.end() && !it->is_null() && !it->empty())
                                walkItems(*it);
                            recordCount = static_cast<std::int64_t>(records.size());
                            g_rtMergeTraffic(30);
                            records.clear();
                        } else if (s == 406) {
                            gf_logAlert(fmt::format("{} curl traffic msg: {}", gf_utcTimeText(gf_systemSeconds()),
                                                    gf_rtLogText(lf_jsonString(j, "message", ""))));
                        } else {
                            // Any status but 200 and 406 ends the loop, including the 100 that
                            // stands for a missing one; the caller finds it in status.
                            status = s;
                            break;
                        }
                    }
                } catch (const std::exception& e) {
                    records.clear();
                    gf_logAlert(fmt::format("{}: {}", "receive", gf_rtLogText(e.what())));
                }
                // Reached after errors and exceptions too, so a failing server is not asked again
                // without a pause.
                rateWait(rrl);
            }
        }
    }
    receiving = false;
    if (stopRequest)
        status = 9999;
    // Set last and on every way out, even without a login, so whoever sees it finds receiving
    // already false.
    stopped = true;
    return false;
}
