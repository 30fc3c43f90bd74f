#pragma once
// A RealTraffic session against the stand-in server on loopback: a working folder with its log,
// the readers reset, the client pointed at the server, the user aircraft placed, and every batch
// the Traffic Reader hands over recorded instead of merged.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/testsupport.h"
#include "common/workfolder.h"
#include "records/trafficrecords.h"
#include "tools/lib/rtserver/rtserver.h"

namespace rttest {

inline constexpr double kUserLat = 51.3;
inline constexpr double kUserLon = 6.8;
inline constexpr const char* kKey = "test key+&=%";

struct Batch {
    int delay = 0;
    std::vector<TrafficRecord> records;
};

class RtSession {
public:
    // scenario: JSON text of the stand-in's scenario; the readers get rrl/wrrl from it.
    explicit RtSession(const std::string& scenario);
    ~RtSession();
    RtSession(const RtSession&) = delete;
    RtSession& operator=(const RtSession&) = delete;

    qlbytest::WorkFolder work;
    RtServer server;

    std::vector<Batch> batches() const;
    // Login, both reader threads, and their end (stop request, bounded wait).
    bool login();
    void startReaders();
    bool stopReaders();
    std::string log() const { return work.log(); }

private:
    mutable std::mutex m_mutex;
    std::vector<Batch> m_batches;
};

}  // namespace rttest
