#pragma once
// A simulator link running for real against a SimWorld: a work folder with the log and default
// settings, the world (frames stepped by the test unless a rate is given) and the SimClient thread.
#include "common/programview.h"
#include "common/workfolder.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/stopstate.h"
#include "platform/simconnect/simworld.h"
#include "records/acmessages.h"
#include "simlink/simlink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace qlbytest {

inline HANDLE simHandle()
{
    std::lock_guard lock(g_simConnectMutex);
    return g_hSimConnect;
}

inline std::vector<AcMessage> takeAcMessages()
{
    std::lock_guard lock(g_acMessageMutex);
    std::vector<AcMessage> out;
    out.swap(g_acMessages);
    return out;
}

inline SimScenario steppedScenario()
{
    SimScenario s;
    s.autoFrames = false;
    s.utcSeconds = 1717245000;  // 2024-06-01 12:30:00 UTC
    s.titles = {{"Test Airliner Blue", 12.5, -0.5}, {"Test Prop Red", 6.0, 1.0}};
    return s;
}

class SimLinkTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        stopLink();
        world.reset();
        gf_resetSimLink();
        gf_resetStopState();
        gf_clearErrorLine();
        gf_showMessage({}, false);
        takeAcMessages();
        g_mainWindow.g_windowSimName = std::string();
        g_mainWindow.g_windowUserAcTitle = std::string();
        g_mainWindow.g_windowUserStand = std::string();
        g_mainWindow.g_simConnected = false;
        g_mainWindow.g_windowFlightRunning = false;
        g_mainWindow.g_windowUserSpanKnown = true;
    }

    void startWorld(SimScenario scenario = steppedScenario())
    {
        world = std::make_unique<SimWorld>(std::move(scenario));
        world->start();
    }
    void startLink(int version = 5)
    {
        gf_initSimLink(version);
        client = std::jthread(lf_simClientThread);
    }
    void stopLink()
    {
        if (client.joinable()) {
            client.request_stop();
            client.join();
        }
    }
    // World and link, connected, registrations made and the open message handled.
    void connect(SimScenario scenario = steppedScenario())
    {
        startWorld(std::move(scenario));
        startLink();
        ASSERT_TRUE(waitFor([] { return simHandle() != nullptr; }));
        ASSERT_TRUE(world->waitDelivered());
    }
    // Runs frames and waits until the link has handled everything they brought.
    void frames(int count = 1)
    {
        world->stepFrames(count);
        ASSERT_TRUE(world->waitDelivered());
    }
    // A user-data answer received and handled (so g_userObjectId is the user's).
    void receiveUserData()
    {
        gf_requestUserAcData();
        ASSERT_TRUE(world->waitDelivered());
    }
    // Asks for the aircraft within range, as the traffic manager's tick does.
    void requestAircraftInRange()
    {
        {
            std::lock_guard lock(g_simConnectMutex);
            ASSERT_TRUE(SUCCEEDED(SimConnect_RequestDataOnSimObjectType(g_hSimConnect, REQUEST_AC_IN_RANGE,
                                                                        DEFINE_AC_IN_RANGE, 60000,
                                                                        SIM_OBJECT_TYPE_AIRCRAFT)));
        }
        ASSERT_TRUE(world->waitDelivered());
    }
    CreationRequest request(std::string callsign, std::uint32_t hexid, bool onGround = true)
    {
        const SimScenario& s = world->scenario();
        CreationRequest r;
        r.initPos = SimInitPosition{s.userLatitude + 0.01, s.userLongitude, onGround ? 0.0 : 3000.0, 0, 0, 45,
                                    onGround ? 1u : 0u, 0};
        r.callsign = std::move(callsign);
        r.title = "Test Airliner Blue";
        r.hexid = hexid;
        return r;
    }

    // One of our own aircraft created, recognised and taken over; its object id.
    std::uint32_t createOurs(const std::string& callsign, std::uint32_t hexid)
    {
        queueCreation(request(callsign, hexid));
        frames(1);  // sends the creation
        frames(world->scenario().appearFrames);
        requestAircraftInRange();
        frames(1);  // the freezes
        takeAcMessages();
        auto o = world->objectByAtcId(callsign);
        EXPECT_TRUE(o.has_value());
        return o ? o->id : 0;
    }

    WorkFolder work;
    std::unique_ptr<SimWorld> world;
    std::jthread client;
};

}  // namespace qlbytest
