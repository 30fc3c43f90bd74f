#pragma once
// Inside of the window layer: the window model shared by both backends, and the FLTK view.
#include "platform/ui/uidriver.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Client size of the main window for an outer size: the caption takes 28 pixels.
constexpr int UI_CAPTION_HEIGHT = 28;

struct UiControlModel {
    UiHwnd hwnd;
    UiControlKind kind = UiControlKind::edit;
    std::uint16_t id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool enabled = true;
    bool checked = false;
    std::string text;
    std::vector<std::string> items;
    int selection = -1;
    UiWndProc proc = nullptr;  // edit boxes: head of the procedure chain
    UiControlColours colours;
    void* view = nullptr;  // FLTK widget
};

struct UiWindowModel {
    UiHwnd hwnd;
    std::string className;
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;  // outer, screen coordinates
    int clientWidth = 0, clientHeight = 0;
    bool shown = false;
    bool minimised = false;
    bool topmost = false;
    UiWndProc proc = nullptr;
    UiBrush background;
    std::map<std::uint16_t, UiControlModel> controls;
    void* view = nullptr;  // FLTK window
};

struct UiForwarded {
    std::function<void()> fn;
    bool done = false;
    bool aborted = false;
    std::exception_ptr error;
};

struct UiInvalid {
    UiRect rect;
    bool erase = false;
};

struct UiCanvas {
    UiHwnd window;
    std::vector<UiRect> region;  // the area this paint may change
    UiColour textColour;
    bool transparent = false;
    bool toView = false;  // also draw on the FLTK window
};

struct UiState {
    // Guards everything below that other threads touch: the queues, the invalid area, the
    // existence of the window and the end of the loop. The window model and the screen belong to
    // the window thread.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable forwardedDone;
    bool backendChosen = false;
    UiBackend backend = UiBackend::headless;
    std::map<std::string, UiWindowClass, std::less<>> classes;
    std::thread::id windowThread;
    bool windowExists = false;
    std::uint32_t windowValue = 0;
    UiRect clientRect;
    bool loopEnded = false;
    std::deque<UiMsg> posted;
    std::deque<UiForwarded*> forwarded;
    std::vector<UiInvalid> invalid;

    // Window thread only.
    std::optional<UiWindowModel> window;
    std::vector<UiBand> bands;
    std::vector<UiTextItem> texts;
    std::vector<UiFillItem> fills;
    std::vector<UiColour> pixels;  // clientWidth x clientHeight
    int paintCount = 0;
    int beepCount = 0;
    bool painting = false;
    UiCanvas canvas;
    std::string dumpPath;  // guarded
};

UiState& gf_uiState();
void gf_uiWakeLocked(UiState& s);
// Runs fn on the window thread and waits for it; noControl without a window or after the loop.
template <class R, class F>
R gf_uiOnWindowThread(F&& fn, R noControl)
{
    UiState& s = gf_uiState();
    std::unique_lock lock(s.mutex);
    if (!s.windowExists || s.loopEnded)
        return noControl;
    if (std::this_thread::get_id() == s.windowThread) {
        lock.unlock();
        return fn();
    }
    std::optional<R> result;
    UiForwarded item;
    item.fn = [&] { result.emplace(fn()); };
    s.forwarded.push_back(&item);
    gf_uiWakeLocked(s);
    s.forwardedDone.wait(lock, [&] { return item.done || item.aborted; });
    if (item.error)
        std::rethrow_exception(item.error);
    return item.done && result ? std::move(*result) : noControl;
}
UiControlModel* gf_uiModel(UiHwnd control);
// The main window's control with that id (window thread); null when there is none.
UiControlModel* gf_uiModelById(std::uint16_t id);
// The main window's procedure gets WM_COMMAND with the notification code from the control.
void gf_uiSendCommand(const UiControlModel& control, unsigned code);
// Delivers a message to the main window's procedure on the window thread.
UiResult gf_uiSend(unsigned message, UiWParam wParam, UiLParam lParam);
// The FLTK view's draw: a paint of the whole client area.
void gf_uiPaintNow();
bool gf_uiDecodeUtf8(std::string_view text, std::vector<char32_t>& out);
bool gf_uiIsDefaultEditProc(UiWndProc proc);

// ---- the FLTK view (fltkview.cpp) ----
bool gf_fltkOpenDisplay();
void gf_fltkCreateWindow(UiWindowModel& window);
void gf_fltkShowWindow(UiWindowModel& window);
void gf_fltkDestroyWindow(UiWindowModel& window);
void gf_fltkCreateControl(UiWindowModel& window, UiControlModel& control);
void gf_fltkUpdateControl(UiControlModel& control);
void gf_fltkDestroyControl(UiWindowModel& window, UiControlModel& control);
void gf_fltkRedraw(UiWindowModel& window);
void gf_fltkFlush();
// Waits at most seconds for events; runs FLTK callbacks.
void gf_fltkWait(double seconds);
void gf_fltkWake();
void gf_fltkWindowPosition(UiWindowModel& window);
void gf_fltkSetTopmost(UiWindowModel& window, bool topmost);
void gf_fltkBeep();
void gf_fltkFill(const UiRect& rect, UiColour colour);
void gf_fltkLine(UiColour colour, int width, int x0, int y0, int x1, int y1);
void gf_fltkText(int x, int y, UiColour colour, bool opaque, std::string_view text);
