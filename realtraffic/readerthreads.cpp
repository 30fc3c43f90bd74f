/*
 * Logs in to the RealTraffic server, runs the weather and traffic loops on detached threads and
 * shows their state on two lamps. The login is made on g_weatherReader and its GUID copied to
 * g_trafficReader, so it has to come before the threads start. Both thread bodies share
 * lf_readerBody, which also asks the other reader to stop when its own loop ends with an error.
 * Detached threads cannot be joined, so the started and stopped flags are what
 * gf_awaitRtReadersStopped and gf_resetRtReaders go by.
 */
#include "realtraffic/readerthreads.h"

#include <atomic>
#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/stopstate.h"
#include "core/usererror.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "simlink/simlink.h"

namespace {

// Reader threads started in this run (cleared by the reset).
std::atomic<bool> g_weatherThreadStarted{false};
std::atomic<bool> g_trafficThreadStarted{false};

// Runs one reader's loop from start to end on its own thread. A final status of 9999 is the one
// ending that raises no alert and leaves the other reader alone; any other value, 0 included, is
// reported as an error.
template <class Reader>
void lf_readerBody(Reader& reader, RTReader& other, std::atomic<int>& lamp, const char* threadName, const char* shortName,
                   const char* bodyName)
{
    int status = 0;
    // Tells whether receive came back and so set the stopped flag itself. After an exception out
    // of receive the handler must set it, or gf_awaitRtReadersStopped would wait until its
    // timeout.
    bool returned = false;
    std::string detail;  // why the loop ended, for the user
    try {
        lf_logConnected(threadName);
        lamp = LAMP_RECEIVING;
        gf_invalidateBand(g_statusBandRect);
        reader.receive(status);  // sets the reader's stopped flag
        returned = true;
        lamp = LAMP_STOPPED;
        gf_invalidateBand(g_statusBandRect);
        if (status != 9999) {
            if (status == 401)
                detail = fmt::format("re-authentication to RT API is needed, restart {}", g_shortTitle);
            else if (status == 400)
                detail = fmt::format("{} RT API: parameter fault", shortName);
            else if (status == 403)
                detail = fmt::format("{} RT API: No data for this license type", shortName);
            else
                detail = fmt::format("{} RT API error: {}", shortName, status);
            gf_logAlert(detail);
        }
    } catch (const std::exception& e) {
        detail = gf_rtLogText(e.what(), 120);
        gf_logAlert(fmt::format("{}: {}", bodyName, gf_rtLogText(e.what())));
        gf_threadFailed(threadName, false, detail);
        if (!returned)
            reader.stopped = true;
    }
    if (status != 9999) {
        // Reached after an exception as well, unless status was already 9999. One reader does not
        // run on alone once the other has failed.
        other.stopRequest = true;
        gf_threadFailed(threadName, status == 401, detail);
    }
}

}  // namespace

void lf_logConnected(const std::string& threadName)
{
    gf_logIndented(fmt::format("{} connected", threadName));
}

// Does not throw for every failure: with a status not named below it requests the stop and returns
// normally, so a return alone does not prove a login.
void gf_authenticater()
{
    gf_showMessage("Waiting for authentication at RT server ...", true);
    gf_logLine("\n");
    int status = 0;
    if (g_weatherReader.authenticate(status)) {
        gf_clearMessage();
    } else {
        const char* text = nullptr;
        if (status == 402)
            text = "Your RT license is expired";
        else if (status == 404)
            text = "RT did not recognize your license";
        else if (status == 405)
            text = "More than one RealTraffic session is not possible, do not run the RealTraffic app";
        if (text) {
            gf_showMessage(text, true);
            // Keeps the text on the message line for 10 seconds before the exception ends the
            // start.
            gf_sleepFor(std::chrono::seconds(10));
            throw UserErrorException(status, text);
        }
        if (status == 500)
            throw std::runtime_error("No RT database connection");
        gf_showMessage(fmt::format("The {} has stopped with an error", "Authenticater"), true);
        // The reader's own reason comes first, then the status number; with neither, the stop text
        // is just the general sentence.
        std::string why = g_weatherReader.authFailure;
        if (why.empty() && status != 0)
            why = fmt::format("status {}", status);
        gf_requestStop(ExitReason::ReaderError, 15,
                       why.empty() ? std::string("Authentication at the RT server failed")
                                   : fmt::format("Authentication at the RT server failed: {}", why));
        gf_clearMessage();
    }
    // Without this copy parkedtraffic finds an empty GUID and reports failure without sending
    // anything.
    g_trafficReader.GUID = g_weatherReader.GUID;
}

void gf_weatherReader()
{
    lf_readerBody(g_weatherReader, g_trafficReader, g_mainWindow.g_weatherLamp, "Weather Reader", "Weather",
                  "gf_weatherReader");
}

void gf_trafficReader()
{
    lf_readerBody(g_trafficReader, g_weatherReader, g_mainWindow.g_trafficLamp, "Traffic Reader", "Traffic",
                  "gf_trafficReader");
}

void gf_startWeatherReaderThread()
{
    // Cleared before the thread exists. If the thread did it, a wait beginning just after the
    // start could still see the old true and return too early.
    g_weatherReader.stopped = false;
    g_weatherThreadStarted = true;
    std::thread(gf_weatherReader).detach();
}

void gf_startTrafficReaderThread()
{
    // The first (history) answer is filtered against this position.
    const UserAcData user = gf_userAcSnapshotCopy();
    g_trafficReader.ownPosition.set(Lalo{user.latitude, user.longitude});
    g_trafficReader.stopped = false;
    g_trafficThreadStarted = true;
    std::thread(gf_trafficReader).detach();
}

// Only asks; the loops end some time later, so gf_awaitRtReadersStopped has to follow before
// anything the readers use is reset.
void gf_requestRtReadersStop()
{
    g_weatherReader.stopRequest = true;
    g_trafficReader.stopRequest = true;
}

bool gf_awaitRtReadersStopped(std::chrono::milliseconds timeout)
{
    // A reader that was not started in this run does not count as running, whatever its stopped
    // flag says.
    auto lt_running = [] {
        return (g_weatherThreadStarted && !g_weatherReader.stopped) || (g_trafficThreadStarted && !g_trafficReader.stopped);
    };
    const SteadyTime t0 = gf_steadyNow();
    while (lt_running()) {
        // Tested before the sleep, so a timeout of 0 gives one check without waiting. The polling
        // step can overrun the timeout by about 100 ms.
        if (gf_steadyNow() - t0 >= timeout) {
            gf_logAlert(fmt::format("RealTraffic readers still running after {} ms", timeout.count()));
            return false;
        }
        gf_sleepFor(std::chrono::milliseconds(100));
    }
    return true;
}

void gf_updateRtLamps()
{
    if (!g_mainWindow.g_rtAuthenticated)
        return;
    WeatherReader& wr = g_weatherReader;
    // weatherLampOk remembers what the lamp last showed, so the band is redrawn only on a change.
    // It is true after a reset, so a run still without weather switches the lamp to waiting at the
    // first call.
    if (wr.weatherOk && !wr.weatherLampOk) {
        wr.weatherLampOk = true;
        g_mainWindow.g_weatherLamp = LAMP_RECEIVING;
        gf_invalidateBand(g_statusBandRect);
    } else if (!wr.weatherOk && wr.weatherLampOk) {
        g_mainWindow.g_weatherLamp = LAMP_WAITING;
        gf_invalidateBand(g_statusBandRect);
        wr.weatherLampOk = false;
    }
    TrafficReader& tr = g_trafficReader;
    // Same scheme as for the weather, with at least one traffic record as the sign of data.
    if (tr.recordCount > 0 && !tr.trafficLampOk) {
        tr.trafficLampOk = true;
        g_mainWindow.g_trafficLamp = LAMP_RECEIVING;
        gf_invalidateBand(g_statusBandRect);
    } else if (tr.recordCount <= 0 && tr.trafficLampOk) {
        g_mainWindow.g_trafficLamp = LAMP_WAITING;
        gf_invalidateBand(g_statusBandRect);
        tr.trafficLampOk = false;
    }
}

void gf_resetRtReaders()
{
    // The code below replaces the curl handles and clears buffers that a running loop would still
    // be using, so it refuses before changing anything.
    if ((g_weatherThreadStarted && !g_weatherReader.stopped) || (g_trafficThreadStarted && !g_trafficReader.stopped))
        throw std::runtime_error("gf_resetRtReaders: a RealTraffic reader is still running");
    TrafficReader& tr = g_trafficReader;
    tr.reset();
    tr.trcurl_ = gf_newCurlHandle("trcurl_");
    tr.ptcurl_ = gf_newCurlHandle("ptcurl_");
    tr.response.clear();
    tr.lastDataTime = 0;
    {
        std::lock_guard lock(tr.seenMutex);
        tr.seenCallsigns.clear();
        tr.seenHexids.clear();
        tr.collectIds = false;
    }
    tr.records.clear();
    tr.recordCount = 0;
    tr.parkElevation.reset();
    tr.qnh = 1013;
    tr.boxRadius = -1;
    tr.boxCentre = Lalo{0, 0};
    tr.trafficBox.set(RT_INITIAL_BOX);
    tr.trafficLampOk = true;
    tr.blockedOnce = true;
    tr.badTimeLoggedAt = {};
    tr.GUID.clear();

    WeatherReader& wr = g_weatherReader;
    wr.reset();
    wr.wrcurl_ = gf_newCurlHandle("wrcurl_");
    wr.nmcurl_ = gf_newCurlHandle("nmcurl_");
    wr.response.clear();
    wr.lastQnh = 1013;
    wr.weatherOk = false;
    wr.weatherLampOk = true;
    wr.metarStation.clear();

    // With both flags false, gf_awaitRtReadersStopped returns true at once until a reader is
    // started again.
    g_weatherThreadStarted = false;
    g_trafficThreadStarted = false;
}
