// Entry point, window thread and window procedure.
#include "app/entry.h"

#include "app/commands.h"
#include "app/controller.h"
#include "app/controls.h"
#include "app/paint.h"
#include "app/runflags.h"
#include "core/clock.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/parameters.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "core/timetexts.h"
#include "platform/simconnect/simworld.h"
#include "platform/ui/uidriver.h"
#include "platform/win/instance.h"
#include "platform/win/paths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>
#include <pugixml.hpp>

std::atomic<UiHwnd> g_dialogWindow{};

namespace {

constexpr unsigned TITLE_RESOURCE = 101;
// The stock DC brush: white, never changed by the program.
const UiBrush g_stockDcBrush{gf_rgb(255, 255, 255)};

void lf_startController()
{
    // Both flags are taken by exchange, so testing and setting are one step and two messages
    // cannot start two controllers.
    if (!g_restartPending.exchange(false))
        return;  // a stray WM_APP+1: no restart asked for
    if (g_controllerRunning.exchange(true))
        return;  // a controller runs; it posts WM_APP+1 itself when it restarts
    try {
        std::thread([] { gf_controllerThread(); }).detach();
    } catch (const std::exception& e) {
        // Thread creation can throw. The claim is given back so that lf_closeBox sees no
        // controller running and can end the program itself.
        g_controllerRunning = false;
        gf_logAlert(fmt::format("WM_APP+1 exception {}", e.what()));
        gf_showError(fmt::format("The controller could not be started: {}", e.what()));
    }
}

// Closing is only requested here; the window stays until WM_APP+2 arrives, so that a running
// controller can finish first.
void lf_closeBox()
{
    gf_showMessage(lf_formatWithTitle("Close window button clicked, closing {} ..."), false);
    // The reset before a restart clears the close flag; lf_prepareRestart compares this count
    // before and after it, so a click in between is not lost.
    ++g_closeClicks;
    gf_requestClose();
    // Without a controller (it could not be started) nothing else would end the program.
    if (!g_controllerRunning.load() && !g_restartPending.load())
        gf_uiPostMessage(g_mainWindow.hwndMain.load(), WM_APP + 2);
}

int lf_clampPosition(const IntParameter& p, int v)
{
    return std::clamp(v, p.minimum, p.maximum);
}

void lf_storePositionAndQuit()
{
    MainWindow& w = g_mainWindow;
    UiRect rect;
    if (gf_uiGetWindowRect(w.hwndMain.load(), rect)) {
        // The former position is kept because the window may now lie outside the limits;
        // lf_keepPositionOffLimits then puts it back.
        int oldX = w.MAIN_WINDOW_X.value;
        int oldY = w.MAIN_WINDOW_Y.value;
        w.MAIN_WINDOW_X.value = lf_clampPosition(w.MAIN_WINDOW_X, rect.left);
        w.MAIN_WINDOW_X.save();
        w.MAIN_WINDOW_Y.value = lf_clampPosition(w.MAIN_WINDOW_Y, rect.top);
        w.MAIN_WINDOW_Y.save();
        lf_keepPositionOffLimits(oldX, oldY);
    }
    if (gf_logIsOpen())
        gf_logLine(gf_utcTimeText(gf_systemSeconds()));
    gf_uiPostQuitMessage(0);
}

UiResult lf_ctlColour(UiWParam wParam)
{
    auto* dc = reinterpret_cast<UiControlColours*>(wParam);
    // The brush is returned even without a colour record. It has static storage, so the address
    // stays valid after the call.
    if (dc) {
        dc->opaque = true;
        dc->textBackground = g_optionsColour;
    }
    return reinterpret_cast<UiResult>(&g_stockDcBrush);
}

UiResult lf_dispatch(UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam)
{
    switch (message) {
    case WM_CREATE:
        lf_createControls(window, reinterpret_cast<const UiCreateData*>(lParam));
        return 0;
    case WM_PAINT: {
        UiCanvas* dc = gf_uiBeginPaint(window);
        if (dc) {
            try {
                lf_paintWindow(dc);
            } catch (...) {
                // An exception can leave paintDc pointing at a canvas that is about to end. It is
                // cleared, the paint is closed, and the exception goes on to lf_wndProc to be
                // logged.
                g_mainWindow.paintDc = nullptr;
                gf_uiEndPaint(window, dc);
                throw;
            }
            gf_uiEndPaint(window, dc);
        }
        return 0;
    }
    case WM_CLOSE:
        // Not passed to the default procedure, which would destroy the window at once.
        lf_closeBox();
        return 0;
    case WM_COMMAND:
        return lf_HandleWMCOMMAND(window, wParam) ? 0 : gf_uiDefWindowProc(window, message, wParam, lParam);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        return lf_ctlColour(wParam);
    case WM_APP + 1:
        lf_startController();
        return 0;
    case WM_APP + 2:
        lf_storePositionAndQuit();
        return 0;
    case WM_DESTROY:
        gf_uiPostQuitMessage(0);
        return 0;
    default:
        return gf_uiDefWindowProc(window, message, wParam, lParam);
    }
}

}  // namespace

std::string gf_loadStringResource(unsigned id)
{
    return id == TITLE_RESOURCE ? std::string(g_shortTitle) : std::string();
}

std::string lf_formatWithTitle(std::string_view format)
{
    // Surplus arguments are ignored by fmt, so a text with a single "{}" works too. fmt::runtime
    // is needed as the format is not known at compile time; a malformed one throws.
    return fmt::format(fmt::runtime(format), g_shortTitle, g_shortTitle);
}

// A value exactly on a limit is taken as the mark of a clamped, unusable position. With a minimum
// of -100, a window at x = -32000 is clamped to -100 and then gets the fallback x. Each axis is
// judged alone, so a good y survives a bad x.
void lf_keepPositionOffLimits(int x, int y)
{
    MainWindow& w = g_mainWindow;
    for (auto [p, v] : {std::pair<IntParameter*, int>{&w.MAIN_WINDOW_X, x}, {&w.MAIN_WINDOW_Y, y}}) {
        int value = p->value;
        if (value == p->minimum || value == p->maximum) {
            p->value = lf_clampPosition(*p, v);
            p->save();
        }
    }
}

UiResult lf_wndProc(UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam)
{
    // Stored before dispatching, because WM_CREATE arrives while gf_uiCreateWindow is still
    // running and hwndMain is not yet set.
    g_dialogWindow.store(window);
    try {
        return lf_dispatch(window, message, wParam, lParam);
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("lf_wndProc exception {}", e.what()));
    } catch (...) {
        gf_logAlert("lf_wndProc exception unknown");
    }
    // A message whose handling threw is answered with 0; no exception reaches the message loop.
    return 0;
}

bool initInstance(const std::string& title)
{
    MainWindow& w = g_mainWindow;
    // Polls up to 18 times at 50 ms, about 0.9 s, then gives up.
    for (int i = 0; !w.g_windowReady.load(); ++i) {
        if (i == 18)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pugi::xml_document doc;
    if (gf_loadXmlDocument(doc, g_parametersXmlPath)) {
        w.MAIN_WINDOW_X.readXml(doc, false);
        w.MAIN_WINDOW_Y.readXml(doc, false);
        // A stored position on a limit falls back to the default. This must precede the window's
        // creation, which uses the values.
        lf_keepPositionOffLimits(w.MAIN_WINDOW_X.defaultValue, w.MAIN_WINDOW_Y.defaultValue);
    }
    UiHwnd hwnd = gf_uiCreateWindow(title, title, w.MAIN_WINDOW_X.value, w.MAIN_WINDOW_Y.value, 880, 516);
    if (!hwnd)
        return false;
    w.hwndMain.store(hwnd);
    gf_uiShowWindow(hwnd);
    return gf_uiUpdateWindow(hwnd);
}

int gf_runMainWindow()
{
    // An unknown resource id yields an empty string, which is treated as a failure to load.
    std::string title = gf_loadStringResource(TITLE_RESOURCE);
    if (title.empty()) {
        gf_logLine("Failed to load application title");
        return 0;
    }
    gf_uiSetBands({{"title", g_titleBandRect},
                   {"status", g_statusBandRect},
                   {"options", g_optionsBandRect},
                   {"stats", g_statsBandRect},
                   {"message", g_messageBandRect}});
    if (!gf_uiRegisterClass(UiWindowClass{title, lf_wndProc, g_mainWindow.blackBrush})) {
        gf_logLine("Failed to register window class");
        return 0;
    }
    if (!initInstance(title)) {
        gf_logLine("initInstance failed");
        return 0;
    }
    std::error_code ec;
    std::filesystem::path folder = gf_hostPath(g_programDataFolder);
    bool exists = std::filesystem::exists(folder, ec);
    // Reached with ec set if the check itself failed; creation is then skipped, and the test below
    // handles both kinds of failure.
    if (!ec && !exists)
        std::filesystem::create_directories(folder, ec);
    if (ec) {
        gf_logLine(fmt::format("Failed to create directory: {}", ec.message()));
        return 0;
    }
    // Only queued here: the controller starts once the loop below dispatches it, and only if
    // g_restartPending is set.
    if (UiHwnd hwnd = g_mainWindow.hwndMain.load())
        gf_uiPostMessage(hwnd, WM_APP + 1);
    UiMsg msg;
    // Ends when WM_QUIT is fetched; its wParam is the exit code, 0 for both places here that post
    // it.
    while (gf_uiGetMessage(msg))
        gf_uiDispatchMessage(msg);
    return static_cast<int>(msg.wParam);
}

int wWinMain(void*, void*, const wchar_t*, int)
{
    static NamedMutex* s_instance = nullptr;
    try {
        s_instance = new NamedMutex("Local\\$Quillaby_P3D$");  // kept until the process ends
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", g_shortTitle, e.what());
        return -1;
    }
    // Leaves before the log is opened, so a second instance does not open it while the first one
    // runs.
    if (s_instance->alreadyExisted())
        return -1;
    try {
        gf_openLog();
    } catch (const std::exception& e) {
        // The log is not available at this point, so the error can only go to stderr.
        std::fprintf(stderr, "%s: %s\n", g_shortTitle, e.what());
        return 1;
    }
    // The simulator's stand-in runs beside the program, in this process.
    try {
        gf_startSimWorldFromEnvironment();
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("SimWorld: {}", e.what()));
        std::fprintf(stderr, "%s: SimWorld: %s\n", g_shortTitle, e.what());
        return 1;
    }
    int result = gf_runMainWindow();
    // Runs after the message loop has ended, whatever result gf_runMainWindow returned.
    gf_stopSimWorldFromEnvironment();
    return result;
}
