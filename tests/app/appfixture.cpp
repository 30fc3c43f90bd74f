/*
 * Runs the program's main window inside a test, on the headless backend, and reads back what it
 * painted and saved. The window works on process-wide globals, so SetUp and TearDown both put them
 * back, and one test does not inherit the state of another. A test calls openWindow first, then
 * acts on the controls. Messages and paints wait in a queue until pump serves them, so results are
 * read after a pump, from the screen or through savedValue from the parameters file.
 */
#include "appfixture.h"

#include "app/controllertasks.h"
#include "app/entry.h"
#include "app/runflags.h"
#include "core/parameters.h"
#include "core/stopstate.h"
#include "core/folders.h"
#include "scenery/trafficweek.h"
#include "scenery/parkairport.h"
#include "traffic/staticparking.h"

#include <pugixml.hpp>

namespace qlbytest {

void resetWindowState()
{
    MainWindow& w = g_mainWindow;
    {
        std::lock_guard lock(w.messageMutex);
        w.g_windowMessageText.clear();
        w.g_windowErrorText.clear();
        w.g_windowErrorIsCause = false;
        w.g_windowMessageShownAt = 0;
    }
    for (SharedText* t : {&w.g_windowUserAcTitle, &w.g_windowParkAirportName, &w.g_windowParkPublisher,
                          &w.g_windowParkQuality, &w.g_windowSimName, &w.g_rtAccountText, &w.g_windowUserStand})
        *t = std::string();
    w.g_staticParkedHours = -1.0f;
    w.g_liveParkedHours = -1.0f;
    // A loop over a braced list needs one pointer type for all its entries. A field of another
    // type needs its own line or loop.
    for (auto* c : {&w.g_liveActiveCount, &w.g_windowOrbxCount, &w.g_windowThirdpartyCount, &w.g_liveryCount,
                    &w.g_liveParkedCount, &w.g_staticCount, &w.g_windowStandCount, &w.g_outboxFileCount})
        *c = 0;
    w.g_windowStatsRowY = 399;
    for (auto* i : {&w.g_parkBudgetPercent, &w.g_windowQnh, &w.g_parkBudget, &w.g_windowReparkMinutes,
                    &w.g_windowMessageClock, &w.g_windowUpdateCount})
        *i = 0;
    w.g_windowParkHandmade = false;
    w.g_windowParkLearned = false;
    w.g_windowRtLampBlank = true;
    w.g_rtAuthenticated = false;
    w.g_windowParkFileRead = false;
    w.g_simConnected = false;
    w.g_windowFlightRunning = false;
    w.g_windowUserSpanKnown = true;
    w.g_windowOrbxDone = true;
    w.g_windowSoftOnly = false;
    w.g_windowUserStandFound = false;
    w.g_windowTimeShiftAvailable = true;
    w.g_trafficLamp = LAMP_STOPPED;
    w.g_weatherLamp = LAMP_STOPPED;
    // The window behind these handles is gone after gf_uiReset, so they go back to empty.
    w.hwndMain = UiHwnd{};
    g_dialogWindow = UiHwnd{};

    for (std::atomic<bool>* f : {&g_reparkRequested, &g_blockRequested, &g_flushStaticRequested, &g_rereadRequested,
                                 &g_reparkParkTrafficOnly, &g_parkingOptionsChanged, &g_controllerRunning})
        *f = false;
    g_restartPending = true;
    g_secondCount = 0;
    g_lastSimTime = 0;
    // A task left queued by one test would otherwise run in the next test that calls
    // gf_runControllerTasks.
    gf_clearControllerTasks();
    gf_resetStopState();
    g_restarting = false;

    gf_clearParkAirport();
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_userStand.clear();
    }
    g_parkFileLoaded = false;
    g_staticParkingBusy = false;
    g_rtTrafficWeek = 0;
}

// Reads the file anew on each call, so it shows what was really saved and not the value in memory.
// A file that cannot be loaded also gives an empty optional, while a key saved with an empty value
// gives "".
std::optional<std::string> savedValue(const std::string& key)
{
    pugi::xml_document doc;
    if (!gf_loadXmlDocument(doc, g_parametersXmlPath))
        return std::nullopt;
    for (pugi::xml_node p : doc.child("parameters").children("parameter"))
        if (key == p.attribute("name").value())
            return std::string(p.attribute("value").value());
    return std::nullopt;
}

void AppWindowTest::SetUp()
{
    // The backend is chosen after the reset and before a window exists.
    gf_uiReset();
    gf_uiChooseBackend(UiBackend::headless);
    gf_uiSetDumpPath({});
    resetWindowState();
    work = std::make_unique<WorkFolder>();
}

void AppWindowTest::TearDown()
{
    gf_uiReset();
    resetWindowState();
    work.reset();
}

void AppWindowTest::openWindow()
{
    // The names given here are the ones textLines takes as its band argument.
    gf_uiSetBands({{"title", g_titleBandRect},
                   {"status", g_statusBandRect},
                   {"options", g_optionsBandRect},
                   {"stats", g_statsBandRect},
                   {"message", g_messageBandRect}});
    // The class has to be registered before initInstance creates a window of it. A failed ASSERT
    // leaves openWindow but not the test that called it.
    ASSERT_TRUE(gf_uiRegisterClass(UiWindowClass{g_shortTitle, lf_wndProc, g_mainWindow.blackBrush}));
    ASSERT_TRUE(initInstance(g_shortTitle));
    pump();
}

void AppWindowTest::pump()
{
    gf_uiPumpPending();
}

UiScreen AppWindowTest::repaint(const UiRect& band)
{
    // Invalidating marks the band for painting; the pump does the painting, so the screen must be
    // read after it.
    gf_invalidateBand(band);
    pump();
    return gf_uiScreen();
}

// A white "OK" at x 12, y 40 becomes "12,40,#FFFFFF,OK". The text comes last, so commas inside it
// leave the first three fields readable.
std::vector<std::string> AppWindowTest::textLines(const UiScreen& screen, std::string_view band)
{
    std::vector<std::string> out;
    for (const UiTextItem& t : gf_uiTextsIn(screen, band))
        out.push_back(std::to_string(t.x) + "," + std::to_string(t.y) + "," + gf_colourText(t.colour) + "," + t.text);
    return out;
}

}  // namespace qlbytest
