/*
 * Points the program's RealTraffic client at a local server by overwriting its globals, and puts
 * defaults back at the end. The constructor resets the stop state and readers, loads the scenario
 * and starts the server before passing its address on. Batches then flow from the reader through
 * the replaced merge hook into m_batches, which m_mutex guards because the reader threads write
 * while the test reads.
 */
#include "common/rtsession.h"

#include "core/mainwindow.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "realtraffic/handover.h"
#include "realtraffic/licensefile.h"
#include "realtraffic/parkedtraffic.h"
#include "realtraffic/readerthreads.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "simlink/simlink.h"

namespace rttest {

RtSession::RtSession(const std::string& scenario)
{
    gf_resetStopState();
    gf_resetRtReaders();
    g_mainWindow.g_rtAuthenticated = false;
    g_mainWindow.g_windowQnh = 0;
    g_mainWindow.g_weatherLamp = 2;
    g_mainWindow.g_trafficLamp = 2;
    g_rtLicense = kKey;
    g_rangeNm = 40.0;
    g_rtConnectTimeoutMs = 2000;
    g_rtTransferTimeoutMs = 5000;
    UserAcData user{};
    user.latitude = kUserLat;
    user.longitude = kUserLon;
    user.altitude = 3500.7;
    gf_setUserAcSnapshot(user);
    server.setScenario(gf_parseRtScenario(scenario));
    server.start();
    gf_setRtServerBase(server.baseUrl());
    gf_setRtCaFile("");
    // Clearing after the move matters: a moved-from container has unspecified contents, and the
    // next batch must start empty.
    g_rtMergeTraffic = [this](int delay) {
        std::lock_guard lock(m_mutex);
        m_batches.push_back(Batch{delay, std::move(g_trafficReader.records)});
        g_trafficReader.records.clear();
    };
}

RtSession::~RtSession()
{
    // The hook captures this, so the readers are stopped before it is replaced and the members go
    // away.
    stopReaders();
    g_rtMergeTraffic = gf_mergeTraffic;
    gf_setRtServerBase("");
    server.stop();
    try {
        gf_resetRtReaders();
    } catch (const std::exception&) {
        // a reader that did not stop fails the test that left it running
    }
    gf_resetStopState();
    g_rtConnectTimeoutMs = 10000;
    g_rtTransferTimeoutMs = 30000;
    g_rtParkedTimeoutMs = 10000;
}

std::vector<Batch> RtSession::batches() const
{
    std::lock_guard lock(m_mutex);
    return m_batches;
}

bool RtSession::login()
{
    gf_updateTrafficBox();
    gf_authenticater();
    // Testing one GUID for emptiness is enough, as the comparison covers the other.
    return !g_weatherReader.GUID.empty() && g_trafficReader.GUID == g_weatherReader.GUID;
}

void RtSession::startReaders()
{
    gf_startWeatherReaderThread();
    gf_startTrafficReaderThread();
}

bool RtSession::stopReaders()
{
    gf_requestRtReadersStop();
    return gf_awaitRtReadersStopped(std::chrono::seconds(10));
}

}  // namespace rttest
