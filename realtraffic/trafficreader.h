#pragma once
// The Traffic Reader: the live aircraft around the user from the RealTraffic API, batch by batch
// to the traffic manager (gf_mergeTraffic), and the parked aircraft around the park airport on
// request. One global object, g_trafficReader; its receive() is the "Traffic Reader" thread loop.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/clock.h"
#include "core/geodesy.h"
#include "core/timetexts.h"
#include "realtraffic/rtreader.h"
#include "records/trafficrecords.h"

// A latitude/longitude box in degrees.
struct RtBox {
    double top = 0;     // north latitude
    double bottom = 0;  // south latitude
    double left = 0;    // west longitude
    double right = 0;   // east longitude
};

// An optional number shared between threads, with the std::optional reading syntax.
class SharedOptionalDouble {
public:
    SharedOptionalDouble& operator=(std::optional<double> v) noexcept
    {
        m_v.store(v ? *v : std::numeric_limits<double>::quiet_NaN());
        return *this;
    }
    SharedOptionalDouble& operator=(double v) noexcept { return *this = std::optional<double>(v); }
    SharedOptionalDouble& operator=(std::nullopt_t) noexcept { return *this = std::optional<double>(); }
    void reset() noexcept { *this = std::nullopt; }
    std::optional<double> load() const noexcept
    {
        double v = m_v.load();
        return std::isnan(v) ? std::nullopt : std::optional<double>(v);
    }
    bool has_value() const noexcept { return load().has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    // The value, or def when empty.
    double value_or(double def) const noexcept { return load().value_or(def); }

private:
    std::atomic<double> m_v{std::numeric_limits<double>::quiet_NaN()};
};

inline constexpr RtBox RT_INITIAL_BOX{52.44, 52.17, 4.54, 4.98};
// A live report further than this from the time of the data asked for is dropped (seconds).
inline constexpr double RT_MAX_TIME_OFFSET_S = 86400;

class TrafficReader : public RTReader {
public:
    TrafficReader();
    ~TrafficReader() override;

    // Parked aircraft of the last parked-traffic answer; read by the caller of
    // gf_requestParkedTraffic after it answered true (controller thread).
    std::vector<PtRecord> ptRecords;
    bool trafficLampOk = false;
    RtLocked<RtBox> trafficBox{RT_INITIAL_BOX};
    CurlHandle trcurl_;
    CurlHandle ptcurl_;
    std::string response;
    std::unique_ptr<nlohmann::json> ptItem;
    std::vector<TrafficRecord> records;  // the batch being built (Traffic Reader thread)
    // Callsigns and hexids seen while collectIds is set; filled and taken under seenMutex.
    std::unordered_set<std::string> seenCallsigns;
    std::unordered_set<uint32_t> seenHexids;
    std::mutex seenMutex;
    RtLocked<Lalo> ownPosition;  // the user aircraft, for the range test
    Lalo boxCentre;              // controller thread
    std::atomic<double>& lastDataTime = g_lastDataTime;  // seconds since 1970 of the last live aircraft
    double boxRadius = -1;       // controller thread
    SharedOptionalDouble parkElevation;  // feet, while a park airport file is loaded
    std::atomic<int> qnh{1013};
    std::atomic<std::int64_t> recordCount{0};
    std::atomic<int> ptStatus{-1};
    std::atomic<bool> collectIds{false};
    std::atomic<bool> ptRequest{false};
    std::atomic<bool> receiving{false};
    std::atomic<bool> blockedOnce{true};
    // When a report without a usable time stamp (0) or far from now (1) was last logged (this
    // thread; cleared by the reset).
    std::array<std::optional<SteadyTime>, 2> badTimeLoggedAt;
    // The parked-traffic request posted last: its number, box and the user's reserved stand,
    // taken whole by the reader; an answer to an older number is discarded.
    struct PtRequest {
        std::uint64_t number = 0;
        RtBox box;
        std::string userStand;
    };
    std::mutex ptMutex;  // guards ptPosted, and ptRecords/ptStatus when an answer is stored
    PtRequest ptPosted;

    // The history request; true when the answer carried data.
    bool buffer(int& status);
    // The thread loop; returns false when stopped (status 9999) or on a fatal status.
    bool receive(int& status);
    // One aircraft array in item -> at most one record appended to records.
    void processLine();
    // The parked-traffic request (on this thread, when ptRequest is set).
    void parkedtraffic();
    // One entry (key, value in ptItem) of the parked-traffic answer -> at most one PtRecord.
    void processParkedTrafficLine(const std::string& key, std::vector<PtRecord>& into);

private:
    std::string m_body;         // alive while a traffic request runs
    std::string m_ptUserStand;  // the reserved stand of the parked-traffic request being answered
    void walkItems(nlohmann::json& data);
};

extern TrafficReader g_trafficReader;

// Where the reader hands each batch in records (delay in seconds: 0, 6, 12, 18, 24 for the
// history buffers, 30 for a live poll): gf_mergeTraffic (realtraffic/handover.h); tests replace it.
// The callee takes the records and leaves the list empty.
extern std::function<void(int delaySeconds)> g_rtMergeTraffic;

// Recomputes trafficBox around g_userAcSnapshot for g_rangeNm (controller thread).
void gf_updateTrafficBox();
// The box of radius nm around a centre: latitudes ± nm x 1.852 / 111.2, longitudes of the points
// that far due west and east.
RtBox gf_rtBoxAround(const Lalo& centre, double nm);
