// The "SimClient" thread: connection, simulator check, the end of the connection.
#include "simlink/simlink.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/range.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/usererror.h"
#include "platform/win/timer.h"

#include <cctype>
#include <chrono>
#include <stdexcept>

#include <fmt/format.h>

// Keeps one simulator session per run on a worker thread: it tries to open until that succeeds,
// publishes the handle, registers the data and polls for messages until it is stopped or the
// simulator goes away. The open reply comes back through the dispatch procedure and is checked
// here for name and version; a refusal is thrown and caught in the thread body, which then closes
// the connection. gf_initSimLink has to run before that thread starts and gf_resetSimLink after it
// has ended, because both touch data the thread uses without a lock.
HANDLE g_hSimConnect = nullptr;
std::mutex g_simConnectMutex;
std::atomic<int> g_simVersionWanted{5};
std::atomic<bool> g_simNotYetConnected{true};
std::atomic<bool> g_simConnectError{false};
std::atomic<bool> g_flightRunning{false};

extern std::uint64_t g_simFrameCount;  // simdispatch.cpp

namespace {

// Raises the timer resolution for as long as it lives.
struct TimerResolution {
    // Windows pairs each begin with an end of the same value, so both calls must keep the same 1.
    // Without the finer resolution a 1 ms sleep can last around 15 ms.
    TimerResolution() { gf_timeBeginPeriod(1); }
    ~TimerResolution() { gf_timeEndPeriod(1); }
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;
};

void lf_endConnection()
{
    g_userStandCheckDue = true;
    g_mainWindow.g_simConnected = false;
    gf_invalidateBand(g_statusBandRect);
    HANDLE handle = nullptr;
    {
        // The handle is taken out under the mutex and closed after it: a caller in the middle of a
        // request finishes first, and the next one finds null and skips its call.
        std::lock_guard lock(g_simConnectMutex);
        handle = g_hSimConnect;
        g_hSimConnect = nullptr;
    }
    if (!handle)
        return;
    if (SUCCEEDED(SimConnect_Close(handle)))
        gf_logLine("SimConnect closed ok");
    else
        gf_logAlert("Closing SimConnect failed?!");
}

}  // namespace

void gf_initSimLink(int version)
{
    g_simVersionWanted = version;
    {
        std::lock_guard lock(g_simConnectMutex);
        // One position a tick for each of up to 500 live aircraft: a tick never allocates.
        g_positionBuffers[0].reserve(512);
        g_positionBuffers[1].reserve(512);
        g_simCreations.reserve(256);
        g_simRemovals.reserve(256);
        g_simEvents.reserve(256);
    }
    // These two lists and the frame count have no lock; touching them here relies on the SimClient
    // thread not running yet.
    g_pendingCreations.reserve(256);
    g_justAddedIds.reserve(256);
    g_simFrameCount = 0;
    g_simConnectError = false;
}

void lf_simClientThread(std::stop_token stop)
{
    try {
        bool firstPass = true;
        // The two stop flags end only the wait for a simulator; once connected, the inner loop
        // goes on dispatching until the stop token is set.
        while (!g_stopRequested.load() && !g_closeRequested.load() && !stop.stop_requested()) {
            if (firstPass) {
                firstPass = false;
                gf_showMessage(fmt::format("Waiting for Prepar3Dv{} ...", gf_simMajorVersion()), true);
                gf_logLine("");
                gf_logLine("");
                gf_invalidateBand(g_messageBandRect);
            }
            HANDLE handle = nullptr;
            if (FAILED(SimConnect_Open(&handle, "QLBY_P3D", nullptr, 0, nullptr, 0))) {
                gf_sleepFor(std::chrono::milliseconds(100));
                continue;
            }
            {
                // lf_defineSimData reads the global handle, so it has to be set before that call.
                std::lock_guard lock(g_simConnectMutex);
                g_hSimConnect = handle;
            }
            g_simNotYetConnected = false;
            lf_defineSimData();
            // Raised only once connected, as the 100 ms retries need no fine timer; leaving the
            // loop body, also by an exception, restores it.
            TimerResolution resolution;
            while (!stop.stop_requested()) {
                // A failing dispatch means the simulator has gone.
                if (FAILED(SimConnect_CallDispatch(handle, lf_simDispatch, nullptr)))
                    throw std::runtime_error("SimConnect_CallDispatch failed, the simulator has closed the connection");
                gf_sleepFor(std::chrono::milliseconds(1));
            }
            // A request of the run failed: when the simulator is closing, the last messages say so.
            if (g_exitReason.load() == ExitReason::SimConnectError)
                for (int i = 0; i < 20; ++i) {
                    // Twenty rounds of 5 ms give about 100 ms; a failure here leads to the
                    // disconnect handling below.
                    if (FAILED(SimConnect_CallDispatch(handle, lf_simDispatch, nullptr)))
                        throw std::runtime_error("SimConnect_CallDispatch failed, the simulator has closed the connection");
                    gf_sleepFor(std::chrono::milliseconds(5));
                }
            break;
        }
    } catch (const UserErrorException& e) {
        gf_showError(*e.what() ? e.what() : "Unknown exception");
    } catch (const std::exception& e) {
        gf_showError(e.what());
        g_flightRunning = false;
        gf_simDisconnected();
    } catch (...) {
        gf_showError(fmt::format("Exception in {}", "SimClient"));
        g_flightRunning = false;
        gf_simDisconnected();
    }
    try {
        lf_endConnection();
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("{}: {}", "SimClient", e.what()));
    }
}

void lf_onSimOpen(const SimRecvOpen& open)
{
    std::string name;
    for (char c : std::string_view(open.applicationName, strnlen(open.applicationName, sizeof(open.applicationName)))) {
        // ASCII letters, digits and white space survive: "A-1 v5" becomes "A1 v5". The unsigned
        // cast is needed since std::isalnum is undefined for negative values.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && (std::isalnum(u) || std::isspace(u)))
            name += c;
    }
    if (name.empty()) {
        gf_logLine("! Simulator name empty?");
        return;
    }
    // Set before the checks; when one of them throws, lf_endConnection clears it again.
    g_mainWindow.g_simConnected = true;
    gf_invalidateBand(g_statusBandRect);
    if (name == "KittyHawk" || name == "SunRise")
        throw UserErrorException(78, name + ", (MSFS) not being P3D connects ... ?");
    std::string text = fmt::format("{} ({}.{}.{}.{})", name, open.applicationVersionMajor, open.applicationVersionMinor,
                                   open.applicationBuildMajor, open.applicationBuildMinor);
    gf_logLine(fmt::format("{} connected", text));
    g_mainWindow.g_windowSimName = text;
    gf_invalidateBand(g_statusBandRect);

    std::string installPath = SIM_INSTALL_PATH.value;
    auto lt_has = [](std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; };
    int wanted = g_simVersionWanted.load();
    // The name decides, not the version numbers: it must contain v5 or v6, and the same mark must
    // be in the install path or be the wanted version. With 5 wanted and a path containing "V6", a
    // name with "v6" is still accepted.
    bool accepted =
        (lt_has(text, "v5") && (lt_has(installPath, "v5") || lt_has(installPath, "V5") || wanted == 5)) ||
        (lt_has(text, "v6") && (lt_has(installPath, "v6") || lt_has(installPath, "V6") || wanted == 6));
    if (accepted) {
        gf_clearMessage();
        return;
    }
    ALL_INSTALL_PATH.enable();
    throw UserErrorException(78, fmt::format("wrong P3D version '{}' connects ... ?)", text));
}

void gf_resetSimLink()
{
    g_simVersionWanted = P3D_VERSION.value;
    g_userOnGroundKnown = false;
    g_pendingCreations.clear();
    g_justAddedIds.clear();
    g_flightRunning = false;
    g_userObjectId = 2;
    g_simConnectError = false;
    g_simNotYetConnected = true;
    g_userAcTitle.clear();
    g_lastUserStandName = std::string();
    g_userDataReceived = false;
    g_userStandCheckDue = false;
    g_lastUserPosition = Lalo{};
    // From here on the data is shared under the mutex. clear() keeps the capacity, so the
    // reservations survive a restart.
    std::lock_guard lock(g_simConnectMutex);
    g_hSimConnect = nullptr;
    g_positionBuffers[0].clear();
    g_positionBuffers[1].clear();
    // Gives the two pointers distinct buffers again, whichever way the last exchange left them.
    g_positionFill = &g_positionBuffers[0];
    g_positionFlush = &g_positionBuffers[1];
    g_simCreations.clear();
    g_simRemovals.clear();
    g_simEvents.clear();
    g_userAcData = UserAcData{};
    g_userHalfSpan.reset();
}
