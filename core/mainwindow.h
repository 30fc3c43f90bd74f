#pragma once
// The main window object: its position settings, brushes and pens, the message-line lock, the
// window handle and the display state that every part of the program fills in. A part changes
// the window in two steps: it writes a display field of g_mainWindow (or a setting the painting
// reads), then invalidates the band that shows it:
//     g_mainWindow.g_liveryCount = n;
//     gf_invalidateBand(g_statusBandRect);
// Only the window thread draws. Texts are replaced whole (SharedText: take a copy to read);
// counters, flags and lamps are atomics. The message and error texts belong to the message line
// (core/messageline.h) and are changed only through its functions. The window module (app/)
// paints from this state.
#include "core/settings.h"
#include "platform/ui/ui.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Band rectangles of the client area (left, top inclusive; right, bottom exclusive).
inline constexpr UiRect g_titleBandRect{0, 0, 880, 28};
inline constexpr UiRect g_statusBandRect{0, 28, 880, 112};
inline constexpr UiRect g_optionsBandRect{0, 112, 880, 392};
inline constexpr UiRect g_statsBandRect{0, 392, 880, 448};
inline constexpr UiRect g_messageBandRect{0, 448, 880, 476};
// Lamp patches of the status band.
inline constexpr UiRect g_simLampRect{397, 30, 425, 112};
inline constexpr UiRect g_rtLampRect{425, 30, 453, 112};

// Colours of the window.
inline constexpr UiColour g_greenColour = gf_rgb(50, 205, 50);
inline constexpr UiColour g_yellowColour = gf_rgb(255, 255, 0);
inline constexpr UiColour g_redColour = gf_rgb(255, 0, 0);
inline constexpr UiColour g_blackColour = gf_rgb(0, 0, 0);
inline constexpr UiColour g_whiteColour = gf_rgb(255, 255, 255);
inline constexpr UiColour g_greyColour = gf_rgb(160, 160, 160);
inline constexpr UiColour g_optionsColour = gf_rgb(153, 204, 255);

// Reader lamp states (g_trafficLamp, g_weatherLamp).
inline constexpr int LAMP_RECEIVING = 1;
inline constexpr int LAMP_WAITING = 2;
inline constexpr int LAMP_STOPPED = 3;

struct UiLine {
    int x0, y0, x1, y1;
};

class MainWindow {
public:
    MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    virtual ~MainWindow();

    // The window position settings (stored with every other setting in parameters.xml).
    IntParameter& MAIN_WINDOW_X;
    IntParameter& MAIN_WINDOW_Y;
    UiBrush redBrush;
    UiBrush optionsBrush;
    UiBrush blackBrush;
    UiBrush greenBrush;
    UiBrush yellowBrush;
    UiPen blackPen;
    UiPen whitePen;
    std::array<UiLine, 7> separatorLines;
    // Guards g_windowMessageText, g_windowErrorText and the timing of the message line. Lock
    // order: after the traffic and SimConnect mutexes, before the log mutex.
    std::mutex messageMutex;
    UiCanvas* paintDc = nullptr;  // only inside WM_PAINT
    std::atomic<UiHwnd> hwndMain{};

    std::string g_windowMessageText;  // under messageMutex
    std::string g_windowErrorText;    // under messageMutex
    // Under messageMutex: the error line shows why the last run ended (gf_showRestartCause); the
    // next message replaces it.
    bool g_windowErrorIsCause = false;
    SharedText g_windowUserAcTitle;
    SharedText g_windowParkAirportName;
    SharedText g_windowParkPublisher;
    SharedText g_windowParkQuality;
    SharedText g_windowSimName;
    SharedText g_rtAccountText;
    SharedText g_windowUserStand;
    std::atomic<float> g_staticParkedHours{-1.0f};
    std::atomic<float> g_liveParkedHours{-1.0f};
    std::atomic<std::uint64_t> g_liveActiveCount{0};
    std::atomic<std::uint64_t> g_windowOrbxCount{0};
    std::atomic<std::uint64_t> g_windowThirdpartyCount{0};
    std::atomic<std::uint64_t> g_liveryCount{0};
    std::atomic<std::uint64_t> g_liveParkedCount{0};
    std::atomic<std::uint64_t> g_staticCount{0};
    std::atomic<std::uint64_t> g_windowStandCount{0};
    // Generated airport files copied to the TBLO folder for offline learning: the TBLO airport
    // count of the airport scan's outbox step (one field under this name; no g_tbloAirportCount).
    std::atomic<std::uint64_t> g_outboxFileCount{0};
    std::atomic<int> g_windowStatsRowY{399};
    std::atomic<int> g_parkBudgetPercent{0};
    std::atomic<int> g_windowQnh{0};
    std::atomic<int> g_parkBudget{0};
    std::atomic<int> g_windowReparkMinutes{0};
    std::atomic<int> g_windowMessageClock{0};
    std::atomic<int> g_windowMessageShownAt{0};  // written under messageMutex
    // Schedule changes learned for the park airport's stands, the copy of g_standChangeCount
    // (one field under this name; no g_windowLearnedChanges).
    std::atomic<int> g_windowUpdateCount{0};
    std::atomic<bool> g_windowParkHandmade{false};
    std::atomic<bool> g_windowParkLearned{false};  // the park airport's learned file was read
    std::atomic<bool> g_windowRtLampBlank{true};
    std::atomic<bool> g_rtAuthenticated{false};
    std::atomic<bool> g_windowParkFileRead{false};
    std::atomic<bool> g_simConnected{false};
    std::atomic<bool> g_windowFlightRunning{false};
    std::atomic<bool> g_windowUserSpanKnown{true};
    // Every generated file of airports/my_ORBX is done (the outbox flag of the airport scan; one
    // field under this name, no g_orbxOutboxDone).
    std::atomic<bool> g_windowOrbxDone{true};
    // The last static parking placed its aircraft in the soft pass only ("*S*"; one field under
    // this name, no g_softFoundShown).
    std::atomic<bool> g_windowSoftOnly{false};
    std::atomic<bool> g_windowUserStandFound{false};
    std::atomic<bool> g_windowTimeShiftAvailable{true};
    std::atomic<bool> g_windowReady{false};
    std::atomic<int> g_trafficLamp{LAMP_STOPPED};
    std::atomic<int> g_weatherLamp{LAMP_STOPPED};
};

extern MainWindow g_mainWindow;

// Invalidates (with erase) a band rectangle of the main window, from any thread; nothing
// happens before the window exists.
void gf_invalidateBand(const UiRect& band);

// Empties the text of a control of the main window.
void gf_clearControlText(std::uint16_t controlId);

// The short title, window class name and window title.
inline constexpr const char* g_shortTitle = "QLBY_P3D";
