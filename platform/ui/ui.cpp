// The window model shared by both backends, the message loop and the headless backend.
#include "platform/ui/uistate.h"
#include "platform/win/utf8.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Models one window with its controls in a single process-wide UiState, and moves messages to its
// window procedure much as Win32 does. Each turn of the loop in lf_step runs forwarded calls
// first, then turns signals into WM_CLOSE, then takes a posted message, and looks at the invalid
// area last. The mutex guards the queues, the invalid list and the window's identity; the window
// model, canvas, recorded texts, fills and pixels belong to the window thread. A class must be
// registered before a window is created, and controls need the window. Functions ending in Locked
// expect the mutex to be held.
std::atomic<int> g_uiSignalCount{0};
// How many of the counted signals have been dealt with; the difference to g_uiSignalCount is what
// lf_takeSignals still has to handle.
int g_uiSignalsSeen = 0;
bool g_uiSignalsInstalled = false;
struct sigaction g_uiOldInt {};
struct sigaction g_uiOldTerm {};

// Does no more than an atomic increment, since a signal handler may neither lock the mutex nor
// touch the queue. The loop notices the new count on its next turn.
void lf_onSignal(int)
{
    g_uiSignalCount.fetch_add(1, std::memory_order_relaxed);
}

void lf_installSignals()
{
    if (g_uiSignalsInstalled)
        return;
    struct sigaction sa {};
    sa.sa_handler = lf_onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &g_uiOldInt);
    sigaction(SIGTERM, &sa, &g_uiOldTerm);
    // Signals counted before this window existed are taken as handled, so they do not close it.
    g_uiSignalsSeen = g_uiSignalCount.load();
    g_uiSignalsInstalled = true;
}

// Puts back the handlers found at installation, so that SIGINT and SIGTERM act as before once the
// window is gone.
void lf_restoreSignals()
{
    if (!g_uiSignalsInstalled)
        return;
    sigaction(SIGINT, &g_uiOldInt, nullptr);
    sigaction(SIGTERM, &g_uiOldTerm, nullptr);
    g_uiSignalsInstalled = false;
}

// Right and bottom are exclusive. {0,0,10,10} and {10,0,20,10} merely touch: left and right both
// become 10, and the default rectangle is returned.
UiRect lf_intersect(const UiRect& a, const UiRect& b)
{
    UiRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return UiRect{};
    return r;
}

bool lf_empty(const UiRect& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

bool lf_inside(const UiRect& inner, const UiRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The parts of f outside r.
void lf_subtract(const UiRect& f, const UiRect& r, std::vector<UiRect>& out)
{
    UiRect i = lf_intersect(f, r);
    if (lf_empty(i)) {
        out.push_back(f);
        return;
    }
    // The strips above and below take the full width and the side pieces only the height of the
    // overlap, so the parts do not overlap. {0,0,10,10} without {4,4,6,6} gives {0,0,10,4},
    // {0,6,10,10}, {0,4,4,6} and {6,4,10,6}.
    if (f.top < i.top)
        out.push_back({f.left, f.top, f.right, i.top});
    if (i.bottom < f.bottom)
        out.push_back({f.left, i.bottom, f.right, f.bottom});
    if (f.left < i.left)
        out.push_back({f.left, i.top, i.left, i.bottom});
    if (i.right < f.right)
        out.push_back({i.right, i.top, f.right, i.bottom});
}

// The first band containing the point wins where bands overlap; a point in none of them belongs to
// "window".
std::string lf_bandOf(const UiState& s, int x, int y)
{
    for (const UiBand& b : s.bands)
        if (b.rect.contains(x, y))
            return b.name;
    return "window";
}

bool lf_inRegion(const std::vector<UiRect>& region, int x, int y)
{
    for (const UiRect& r : region)
        if (r.contains(x, y))
            return true;
    return false;
}

void lf_setPixel(UiState& s, int x, int y, UiColour c)
{
    const UiRect& client = s.clientRect;
    if (!client.contains(x, y))
        return;
    // Rows follow one another, and since the client area starts at 0,0 its right edge is the row
    // length: with 300 columns, (5,2) is element 605.
    s.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(client.right) + static_cast<std::size_t>(x)] = c;
}

void lf_fillPixels(UiState& s, const UiRect& r, UiColour c)
{
    UiRect clipped = lf_intersect(r, s.clientRect);
    for (int y = clipped.top; y < clipped.bottom; ++y)
        for (int x = clipped.left; x < clipped.right; ++x)
            lf_setPixel(s, x, y, c);
}

void lf_beep(UiState& s)
{
    ++s.beepCount;
    if (s.backend == UiBackend::fltk)
        gf_fltkBeep();
}

// The layer's own edit procedure: the head of every edit box's chain until it is subclassed.
UiResult lf_defaultEditProc(UiHwnd window, unsigned message, UiWParam wParam, UiLParam)
{
    // There is no caret in the model: characters are added and removed at the end of the text, and
    // messages other than WM_CHAR are ignored.
    if (message != WM_CHAR)
        return 0;
    UiControlModel* c = gf_uiModel(window);
    if (!c)
        return 0;
    auto cp = static_cast<char32_t>(wParam);
    if (cp == 8) {
        // Backspace removes a whole code point: bytes go from the end until one that is no UTF-8
        // continuation byte. For "aé" (61 C3 A9) A9 goes, then C3, and "a" remains.
        while (!c->text.empty()) {
            auto b = static_cast<unsigned char>(c->text.back());
            c->text.pop_back();
            if ((b & 0xC0) != 0x80)
                break;
        }
    } else if (cp == 13) {
        lf_beep(gf_uiState());
        return 0;
    } else if (cp < 32 || cp == 127 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        // Control characters and DEL are not text, and surrogates or values above 0x10FFFF have no
        // UTF-8 form.
        return 0;
    } else {
        gf_appendUtf8(c->text, cp);
    }
    if (gf_uiState().backend == UiBackend::fltk)
        gf_fltkUpdateControl(*c);
    return 0;
}

// Asks the window procedure for the control's colours as Win32 does: wParam points to the colours
// to fill in, and the result is the address of a brush or 0 for the default. The brush is copied
// at once, so it need not outlive the message.
void lf_askColours(UiState& s, UiControlModel& c)
{
    if (!s.window || !s.window->proc)
        return;
    if (c.kind != UiControlKind::edit && c.kind != UiControlKind::checkbox)
        return;
    // A disabled edit box asks with the message for static controls, which is why gf_uiEnable asks
    // again when the state changes.
    unsigned message = (c.kind == UiControlKind::edit && c.enabled) ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
    UiControlColours colours;
    UiResult brush = s.window->proc(s.window->hwnd, message, reinterpret_cast<UiWParam>(&colours),
                                    static_cast<UiLParam>(c.hwnd.value));
    if (brush != 0)
        colours.brush = *reinterpret_cast<const UiBrush*>(brush);
    c.colours = colours;
}

// Runs the calls that wait in the forwarded queue, in order, until it is empty. Each runs without
// the mutex, so it can take the mutex itself.
void lf_serveForwarded(UiState& s)
{
    for (;;) {
        UiForwarded* item = nullptr;
        {
            std::lock_guard lock(s.mutex);
            if (s.forwarded.empty())
                return;
            item = s.forwarded.front();
            s.forwarded.pop_front();
        }
        std::exception_ptr error;
        try {
            item->fn();
        } catch (...) {
            // The exception is kept for the caller to collect, so a failing call does not end the
            // message loop.
            error = std::current_exception();
        }
        {
            std::lock_guard lock(s.mutex);
            // The item is written under the mutex and not touched after its release, because from
            // then on its waiting owner may let it go.
            item->error = error;
            item->done = !error;
            item->aborted = static_cast<bool>(error);
        }
        s.forwardedDone.notify_all();
    }
}

// Called with the mutex held when no loop will serve the queue any more; marking the items ends
// the wait of their callers.
void lf_abortForwardedLocked(UiState& s)
{
    for (UiForwarded* item : s.forwarded)
        item->aborted = true;
    s.forwarded.clear();
    s.forwardedDone.notify_all();
}

// Queues one WM_CLOSE for each signal counted since the last turn. No wake-up is needed, since
// lf_step looks at the queue right afterwards. Without a window the signal is counted as seen and
// dropped.
void lf_takeSignals(UiState& s)
{
    int now = g_uiSignalCount.load(std::memory_order_relaxed);
    while (g_uiSignalsSeen != now) {
        ++g_uiSignalsSeen;
        std::lock_guard lock(s.mutex);
        if (s.windowExists)
            s.posted.push_back(UiMsg{UiHwnd{s.windowValue}, WM_CLOSE, 0, 0});
    }
}

void lf_writeDump(UiState& s)
{
    std::string path;
    {
        std::lock_guard lock(s.mutex);
        path = s.dumpPath;
    }
    if (path.empty())
        return;
    std::string text = gf_uiDumpText(gf_uiScreen());
    // Written beside the target and then renamed over it, so a reader finds either the previous
    // dump or a complete new one. A failed write leaves the previous dump in place.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out)
            return;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
}

// Enters with the mutex held and returns with it released. The posted queue is kept on purpose of
// the loop: a WM_QUIT posted while handling WM_DESTROY must still reach gf_uiGetMessage, and
// messages for the old handle are ignored by gf_uiDispatchMessage.
void lf_destroyLocked(UiState& s, std::unique_lock<std::mutex>& lock)
{
    // Cleared first, so that other threads can no longer post to the window while it is taken
    // apart.
    s.windowExists = false;
    lf_abortForwardedLocked(s);
    s.invalid.clear();
    lock.unlock();
    if (s.window && s.backend == UiBackend::fltk)
        gf_fltkDestroyWindow(*s.window);
    s.window.reset();
    lf_restoreSignals();
}

UiState g_uiState;
std::uint32_t g_uiNextWindow = 1;

}  // namespace

UiState& gf_uiState()
{
    return g_uiState;
}

// Wakes the loop in both backends: the headless loop waits on the condition variable, while the
// FLTK loop sits in Fl::wait and does not see it.
void gf_uiWakeLocked(UiState& s)
{
    s.wake.notify_all();
    if (s.backend == UiBackend::fltk)
        gf_fltkWake();
}

std::string gf_colourText(UiColour c)
{
    // Room for '#', six hexadecimal digits and the terminating zero.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

UiBrush gf_uiCreateSolidBrush(UiColour colour)
{
    return UiBrush{colour};
}

UiPen gf_uiCreatePen(UiColour colour, int width)
{
    return UiPen{colour, width};
}

// Returns the backend, choosing it on first use. QLBY_UI set to "fltk" or "headless" decides; any
// other value, or none, gives FLTK when DISPLAY is set and not empty. The mutex is released before
// gf_uiChooseBackend, which locks it again.
UiBackend gf_uiBackend()
{
    UiState& s = g_uiState;
    {
        std::lock_guard lock(s.mutex);
        if (s.backendChosen)
            return s.backend;
    }
    const char* ui = std::getenv("QLBY_UI");
    std::string wanted = ui ? ui : "";
    UiBackend backend = UiBackend::headless;
    if (wanted == "fltk") {
        backend = UiBackend::fltk;
    } else if (wanted != "headless") {
        const char* display = std::getenv("DISPLAY");
        if (display && *display)
            backend = UiBackend::fltk;
    }
    return gf_uiChooseBackend(backend);
}

// The result can differ from the request, since FLTK without a display falls back to headless. A
// later call may change the backend, but the dump path is read from the environment at the first
// choice alone.
UiBackend gf_uiChooseBackend(UiBackend backend)
{
    UiState& s = g_uiState;
    if (backend == UiBackend::fltk && !gf_fltkOpenDisplay()) {
        std::fprintf(stderr, "QLBY_UI: no display can be opened, the window runs headless\n");
        backend = UiBackend::headless;
    }
    std::lock_guard lock(s.mutex);
    if (!s.backendChosen) {
        const char* dump = std::getenv("QLBY_UI_DUMP");
        if (dump)
            s.dumpPath = dump;
    }
    s.backendChosen = true;
    s.backend = backend;
    return backend;
}

bool gf_uiRegisterClass(const UiWindowClass& windowClass)
{
    // Fixes the backend before a window can exist, because gf_uiCreateWindow reads it without
    // choosing one.
    gf_uiBackend();
    if (windowClass.name.empty() || !windowClass.proc)
        return false;
    UiState& s = g_uiState;
    std::lock_guard lock(s.mutex);
    // A name already registered keeps its first class, and the call returns false.
    return s.classes.emplace(windowClass.name, windowClass).second;
}

// Returns an empty handle when a window already exists, the class is unknown or the procedure
// refuses WM_CREATE. The calling thread becomes the window thread.
UiHwnd gf_uiCreateWindow(std::string_view className, std::string_view title, int x, int y, int width, int height)
{
    UiState& s = g_uiState;
    UiWindowClass cls;
    {
        std::lock_guard lock(s.mutex);
        if (s.windowExists)
            return {};
        auto it = s.classes.find(className);
        if (it == s.classes.end())
            return {};
        cls = it->second;
    }
    UiWindowModel w;
    w.hwnd = UiHwnd{g_uiNextWindow};
    // Handles run from 1 to 65535 and then start again at 1. They must fit 16 bits, because a
    // control's handle carries the window's in its upper half, and 0 stands for no window.
    g_uiNextWindow = g_uiNextWindow % 0xFFFF + 1;
    w.className = cls.name;
    w.title = std::string(title);
    w.x = x;
    w.y = y;
    w.width = std::max(width, 1);
    // Leaves at least one row of client area below the caption.
    w.height = std::max(height, UI_CAPTION_HEIGHT + 1);
    w.clientWidth = w.width;
    w.clientHeight = w.height - UI_CAPTION_HEIGHT;
    w.proc = cls.proc;
    w.background = cls.background;
    s.window = std::move(w);
    s.texts.clear();
    s.fills.clear();
    s.paintCount = 0;
    s.beepCount = 0;
    s.painting = false;
    s.pixels.assign(static_cast<std::size_t>(s.window->clientWidth) * static_cast<std::size_t>(s.window->clientHeight),
                    cls.background.colour);
    {
        // The window is announced to other threads here, after its model is complete; from now on
        // they can post to it.
        std::lock_guard lock(s.mutex);
        s.windowThread = std::this_thread::get_id();
        s.windowValue = s.window->hwnd.value;
        s.clientRect = UiRect{0, 0, s.window->clientWidth, s.window->clientHeight};
        s.windowExists = true;
        s.loopEnded = false;
        // The whole client area starts out invalid with erasing, so the first paint after showing
        // covers everything.
        s.invalid.assign(1, UiInvalid{s.clientRect, true});
    }
    // Must come before WM_CREATE: a handler that creates controls there needs the FLTK window to
    // put the widgets in.
    if (s.backend == UiBackend::fltk)
        gf_fltkCreateWindow(*s.window);
    lf_installSignals();
    UiCreateData data{std::string(title), x, y, width, height};
    UiHwnd hwnd = s.window->hwnd;
    // The creation data lives on this stack frame and is valid only during the message. A result
    // of -1 takes the window down again without a WM_DESTROY.
    if (cls.proc(hwnd, WM_CREATE, 0, reinterpret_cast<UiLParam>(&data)) == -1) {
        std::unique_lock lock(s.mutex);
        lf_destroyLocked(s, lock);
        return {};
    }
    return hwnd;
}

UiHwnd gf_uiMainWindow()
{
    UiState& s = g_uiState;
    std::lock_guard lock(s.mutex);
    return s.windowExists ? UiHwnd{s.windowValue} : UiHwnd{};
}

// Without a window the answer is false on any thread, even the one that owned the last window.
bool gf_uiIsWindowThread()
{
    UiState& s = g_uiState;
    std::lock_guard lock(s.mutex);
    return s.windowExists && std::this_thread::get_id() == s.windowThread;
}

bool gf_uiIsWindow(UiHwnd window)
{
    if (!window)
        return false;
    {
        UiState& s = g_uiState;
        std::lock_guard lock(s.mutex);
        if (!s.windowExists)
            return false;
        // The main window can be answered under the mutex alone; controls are part of the model
        // and have to be looked up on the window thread.
        if (window.value == s.windowValue)
            return true;
    }
    return gf_uiOnWindowThread([&] { return gf_uiModel(window) != nullptr; }, false);
}

UiControlModel* gf_uiModel(UiHwnd control)
{
    UiState& s = g_uiState;
    // A control's handle is the window's handle in the upper 16 bits and the id in the lower:
    // window 3 and id 1001 give 197609. A handle from an earlier window differs in the upper half
    // and finds nothing.
    if (!s.window || (control.value >> 16) != s.window->hwnd.value)
        return nullptr;
    auto it = s.window->controls.find(static_cast<std::uint16_t>(control.value & 0xFFFF));
    return it == s.window->controls.end() ? nullptr : &it->second;
}

UiControlModel* gf_uiModelById(std::uint16_t id)
{
    UiState& s = g_uiState;
    if (!s.window)
        return nullptr;
    auto it = s.window->controls.find(id);
    return it == s.window->controls.end() ? nullptr : &it->second;
}

void gf_uiSendCommand(const UiControlModel& c, unsigned code)
{
    gf_uiSend(WM_COMMAND, gf_makeWParam(c.id, code), static_cast<UiLParam>(c.hwnd.value));
}

namespace {
UiWindowModel* lf_window(UiHwnd window)
{
    UiState& s = g_uiState;
    return (s.window && window && s.window->hwnd == window) ? &*s.window : nullptr;
}
}  // namespace

// Calls the window procedure directly and returns its result, past the queue; call it on the
// window thread.
UiResult gf_uiSend(unsigned message, UiWParam wParam, UiLParam lParam)
{
    UiState& s = g_uiState;
    if (!s.window || !s.window->proc)
        return 0;
    return s.window->proc(s.window->hwnd, message, wParam, lParam);
}

bool gf_uiShowWindow(UiHwnd window)
{
    return gf_uiOnWindowThread(
        [&] {
            UiWindowModel* w = lf_window(window);
            if (!w)
                return false;
            w->shown = true;
            if (g_uiState.backend == UiBackend::fltk)
                gf_fltkShowWindow(*w);
            return true;
        },
        false);
}

bool gf_uiUpdateWindow(UiHwnd window)
{
    return gf_uiOnWindowThread(
        [&] {
            UiState& s = g_uiState;
            UiWindowModel* w = lf_window(window);
            if (!w)
                return false;
            // A hidden window is not painted and the call still succeeds; its invalid area waits
            // until it is shown.
            if (!w->shown)
                return true;
            if (s.backend == UiBackend::fltk) {
                // FLTK draws in the flush, which brings WM_PAINT through QlbyWindow::draw before
                // this call returns.
                gf_fltkRedraw(*w);
                gf_fltkFlush();
                return true;
            }
            bool invalid;
            {
                std::lock_guard lock(s.mutex);
                invalid = !s.invalid.empty();
            }
            if (invalid)
                gf_uiDispatchMessage(UiMsg{window, WM_PAINT, 0, 0});
            return true;
        },
        false);
}

bool gf_uiGetWindowRect(UiHwnd window, UiRect& rect)
{
    return gf_uiOnWindowThread(
        [&] {
            UiWindowModel* w = lf_window(window);
            if (!w)
                return false;
            // The user may have moved the window, so the model's position is refreshed from the
            // view first.
            if (g_uiState.backend == UiBackend::fltk)
                gf_fltkWindowPosition(*w);
            if (w->minimised)
                rect = UiRect{-32000, -32000, -32000 + 160, -32000 + 28};
            else
                rect = UiRect{w->x, w->y, w->x + w->width, w->y + w->height};
            return true;
        },
        false);
}

bool gf_uiSetTopmost(UiHwnd window, bool topmost)
{
    return gf_uiOnWindowThread(
        [&] {
            UiWindowModel* w = lf_window(window);
            if (!w)
                return false;
            w->topmost = topmost;
            if (g_uiState.backend == UiBackend::fltk)
                gf_fltkSetTopmost(*w, topmost);
            return true;
        },
        false);
}

bool gf_uiDestroyWindow(UiHwnd window)
{
    return gf_uiOnWindowThread(
        [&] {
            UiState& s = g_uiState;
            if (!lf_window(window))
                return false;
            // Sent while the window and its controls still exist, so the handler can still read
            // them.
            gf_uiSend(WM_DESTROY, 0, 0);
            std::unique_lock lock(s.mutex);
            lf_destroyLocked(s, lock);
            return true;
        },
        false);
}

// Closing is the only message with a default action here; a procedure that handles WM_CLOSE itself
// and does not pass it on keeps the window open.
UiResult gf_uiDefWindowProc(UiHwnd window, unsigned message, UiWParam, UiLParam)
{
    if (message == WM_CLOSE)
        gf_uiDestroyWindow(window);
    return 0;
}

// Can be called from any thread. The handle must be that of the current main window; a control's
// handle is refused.
bool gf_uiPostMessage(UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam)
{
    UiState& s = g_uiState;
    std::lock_guard lock(s.mutex);
    if (!s.windowExists || window.value != s.windowValue)
        return false;
    s.posted.push_back(UiMsg{window, message, wParam, lParam});
    gf_uiWakeLocked(s);
    return true;
}

void gf_uiPostQuitMessage(int exitCode)
{
    UiState& s = g_uiState;
    std::lock_guard lock(s.mutex);
    // Queued behind the messages already posted, which are therefore handled before the loop ends.
    // No window is needed, so it also works during destruction.
    s.posted.push_back(UiMsg{UiHwnd{}, WM_QUIT, static_cast<UiWParam>(exitCode), 0});
    gf_uiWakeLocked(s);
}

namespace {

// One step of the loop: false when nothing was there. quit is set on WM_QUIT.
enum class Step { none, message, quit, busy };

Step lf_step(UiState& s, UiMsg& msg)
{
    lf_serveForwarded(s);
    lf_takeSignals(s);
    std::unique_lock lock(s.mutex);
    // A call was forwarded after the queue had been served; the caller takes another turn so that
    // it runs before the next message.
    if (!s.forwarded.empty())
        return Step::busy;
    if (!s.posted.empty()) {
        msg = s.posted.front();
        s.posted.pop_front();
        if (msg.message == WM_QUIT) {
            // Set under the same lock that aborts the waiting calls, so none of them is left
            // waiting for a loop that has ended.
            s.loopEnded = true;
            lf_abortForwardedLocked(s);
            return Step::quit;
        }
        return Step::message;
    }
    // Reached when nothing is posted, so painting comes after all queued messages. The invalid
    // list stays as it is until lf_beginPaint takes it.
    if (!s.invalid.empty() && s.windowExists && s.window && s.window->shown) {
        if (s.backend == UiBackend::headless) {
            msg = UiMsg{s.window->hwnd, WM_PAINT, 0, 0};
            return Step::message;
        }
        lock.unlock();
        // This merely marks the window; FLTK draws it in the wait that follows, which is why the
        // step reports that nothing was there.
        gf_fltkRedraw(*s.window);
        return Step::none;
    }
    return Step::none;
}

// Waits at most 50 ms in either backend, since a signal just raises a counter and wakes nobody.
// The predicate keeps work that arrived before the wait from being slept over.
void lf_waitForWork(UiState& s)
{
    if (s.backend == UiBackend::fltk) {
        gf_fltkWait(0.05);
        return;
    }
    std::unique_lock lock(s.mutex);
    s.wake.wait_for(lock, std::chrono::milliseconds(50), [&] {
        return !s.posted.empty() || !s.forwarded.empty() || (!s.invalid.empty() && s.window && s.window->shown);
    });
}

}  // namespace

// Blocks until a message is there. False means WM_QUIT; the caller hands each other message to
// gf_uiDispatchMessage.
bool gf_uiGetMessage(UiMsg& msg)
{
    UiState& s = g_uiState;
    for (;;) {
        Step step = lf_step(s, msg);
        if (step == Step::message)
            return true;
        if (step == Step::quit)
            return false;
        if (step == Step::none)
            lf_waitForWork(s);
    }
}

// Handles everything that is pending without blocking: true when nothing is left, false once
// WM_QUIT was taken.
bool gf_uiPumpPending()
{
    UiState& s = g_uiState;
    for (;;) {
        UiMsg msg;
        Step step = lf_step(s, msg);
        if (step == Step::quit)
            return false;
        if (step == Step::message) {
            gf_uiDispatchMessage(msg);
            continue;
        }
        if (step == Step::busy)
            continue;
        if (s.backend == UiBackend::fltk) {
            // A wait of zero lets FLTK deal with its own events, whose callbacks may post
            // messages, so the queues are checked once more before returning.
            gf_fltkWait(0.0);
            std::lock_guard lock(s.mutex);
            if (!s.posted.empty() || !s.forwarded.empty())
                continue;
        }
        return true;
    }
}

UiResult gf_uiDispatchMessage(const UiMsg& msg)
{
    UiState& s = g_uiState;
    UiWindowModel* w = lf_window(msg.window);
    if (!w || !w->proc)
        return 0;
    int paintsBefore = s.paintCount;
    // The procedure may destroy the window, so w must not be used after this call.
    UiResult result = w->proc(msg.window, msg.message, msg.wParam, msg.lParam);
    // An unchanged paint count shows that no paint was completed. Were the area left invalid, the
    // headless loop would produce WM_PAINT over and over.
    if (msg.message == WM_PAINT && s.paintCount == paintsBefore && !s.painting) {
        // A procedure that did not paint validates the area, as the default procedure does.
        std::lock_guard lock(s.mutex);
        s.invalid.clear();
    }
    return result;
}

// Adds a rectangle, or the whole client area for null, to what the next paint covers. It is
// clipped first; when nothing remains the call succeeds without waking the loop.
bool gf_uiInvalidateRect(UiHwnd window, const UiRect* rect, bool erase)
{
    UiState& s = g_uiState;
    std::lock_guard lock(s.mutex);
    if (!s.windowExists || window.value != s.windowValue)
        return false;
    UiRect r = lf_intersect(rect ? *rect : s.clientRect, s.clientRect);
    if (lf_empty(r))
        return true;
    for (UiInvalid& i : s.invalid) {
        if (lf_inside(r, i.rect)) {
            // The area is covered already, so only the wish to erase can be new.
            i.erase = i.erase || erase;
            gf_uiWakeLocked(s);
            return true;
        }
    }
    // Drops the rectangles that the new one covers and takes over their wish to erase, which would
    // otherwise be lost.
    s.invalid.erase(std::remove_if(s.invalid.begin(), s.invalid.end(),
                                   [&](const UiInvalid& i) {
                                       if (!lf_inside(i.rect, r))
                                           return false;
                                       erase = erase || i.erase;
                                       return true;
                                   }),
                    s.invalid.end());
    s.invalid.push_back(UiInvalid{r, erase});
    // Keeps the list short: beyond 32 entries it becomes one bounding rectangle, at the cost of
    // painting more. {0,0,10,10} and {50,40,60,50} would give {0,0,60,50}.
    if (s.invalid.size() > 32) {
        UiInvalid all{s.invalid.front().rect, false};
        for (const UiInvalid& i : s.invalid) {
            all.rect = UiRect{std::min(all.rect.left, i.rect.left), std::min(all.rect.top, i.rect.top),
                              std::max(all.rect.right, i.rect.right), std::max(all.rect.bottom, i.rect.bottom)};
            all.erase = all.erase || i.erase;
        }
        s.invalid.assign(1, all);
    }
    gf_uiWakeLocked(s);
    return true;
}

namespace {
UiCanvas* lf_beginPaint(UiState& s, bool whole)
{
    // Paints do not nest: a second begin before gf_uiEndPaint gets null.
    if (!s.window || s.painting)
        return nullptr;
    std::vector<UiInvalid> invalid;
    {
        std::lock_guard lock(s.mutex);
        // Taking the list empties it, so whatever is invalidated during this paint is left for the
        // next one.
        invalid.swap(s.invalid);
    }
    UiCanvas& c = s.canvas;
    // The one canvas is reused, so text colour and background mode go back to their defaults for
    // each paint.
    c = UiCanvas{};
    c.window = s.window->hwnd;
    c.toView = s.backend == UiBackend::fltk;
    bool erase = false;
    if (whole) {
        c.region.assign(1, s.clientRect);
        erase = true;
    } else {
        for (const UiInvalid& i : invalid) {
            c.region.push_back(i.rect);
            erase = erase || i.erase;
        }
    }
    s.painting = true;
    // A recorded text is dropped when its starting point lies in the region, because the handler
    // is about to write it again. Text that starts outside and reaches in stays recorded.
    std::erase_if(s.texts, [&](const UiTextItem& t) { return lf_inRegion(c.region, t.x, t.y); });
    // Keeps what the region leaves of the earlier fills: {0,0,100,50} with a region of
    // {0,0,100,20} leaves {0,20,100,50}. Each part gets the band of its own top left corner, which
    // may differ from that of the whole.
    std::vector<UiFillItem> kept;
    for (const UiFillItem& f : s.fills) {
        std::vector<UiRect> parts{f.rect};
        for (const UiRect& r : c.region) {
            std::vector<UiRect> next;
            for (const UiRect& p : parts)
                lf_subtract(p, r, next);
            parts.swap(next);
        }
        for (const UiRect& p : parts)
            kept.push_back(UiFillItem{lf_bandOf(s, p.left, p.top), p, f.colour});
    }
    s.fills.swap(kept);
    // Erasing changes the pixels but adds no fill item, so the recorded fills hold what the
    // handler itself filled.
    if (erase) {
        for (const UiRect& r : c.region)
            lf_fillPixels(s, r, s.window->background.colour);
        if (c.toView)
            for (const UiRect& r : c.region)
                gf_fltkFill(r, s.window->background.colour);
    }
    return &c;
}
}  // namespace

UiCanvas* gf_uiBeginPaint(UiHwnd window)
{
    UiState& s = g_uiState;
    if (!lf_window(window) || !gf_uiIsWindowThread())
        return nullptr;
    // FLTK redraws the window as a whole, so the region is the full client area there, whatever
    // was invalidated.
    return lf_beginPaint(s, s.backend == UiBackend::fltk);
}

void gf_uiEndPaint(UiHwnd, UiCanvas* canvas)
{
    UiState& s = g_uiState;
    if (!canvas || !s.painting)
        return;
    s.painting = false;
    // Tells gf_uiDispatchMessage that the procedure has painted.
    ++s.paintCount;
    lf_writeDump(s);
}

// Sends WM_PAINT whether or not anything is invalid, since FLTK also asks for drawing for reasons
// of its own.
void gf_uiPaintNow()
{
    UiState& s = g_uiState;
    if (s.window)
        gf_uiDispatchMessage(UiMsg{s.window->hwnd, WM_PAINT, 0, 0});
}

void gf_uiFillRect(UiCanvas& canvas, const UiRect& rect, const UiBrush& brush)
{
    UiState& s = g_uiState;
    for (const UiRect& r : canvas.region) {
        // The fill is recorded once for each region rectangle it meets, clipped to it. The view
        // gets the full rectangle, as its region is the whole client area.
        UiRect i = lf_intersect(lf_intersect(rect, r), s.clientRect);
        if (lf_empty(i))
            continue;
        lf_fillPixels(s, i, brush.colour);
        s.fills.push_back(UiFillItem{lf_bandOf(s, i.left, i.top), i, brush.colour});
    }
    if (canvas.toView)
        gf_fltkFill(rect, brush.colour);
}

// Steps from pixel to pixel with an integer error term and leaves out the end point. From (0,0) to
// (3,1) err starts at 2 and the pixels (0,0), (1,0) and (2,1) are set. The pen's width counts for
// the view alone.
void gf_uiLine(UiCanvas& canvas, const UiPen& pen, int x0, int y0, int x1, int y1)
{
    UiState& s = g_uiState;
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    while (x != x1 || y != y1) {
        if (lf_inRegion(canvas.region, x, y))
            lf_setPixel(s, x, y, pen.colour);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    if (canvas.toView)
        gf_fltkLine(pen.colour, pen.width, x0, y0, x1, y1);
}

void gf_uiSetTextColour(UiCanvas& canvas, UiColour colour)
{
    canvas.textColour = colour;
}

// Matters to the view, where opaque text gets a white box behind it; recorded texts do not carry
// it.
void gf_uiSetTransparentBackground(UiCanvas& canvas, bool transparent)
{
    canvas.transparent = transparent;
}

// Fails on text that is not valid UTF-8, with the reason in error. Text starting outside the
// region is not recorded, yet the call succeeds. Glyphs do not appear in the pixel buffer.
bool gf_uiTextOut(UiCanvas& canvas, int x, int y, std::string_view text, std::string* error)
{
    if (!gf_decodeUtf8(text, nullptr, error))
        return false;
    UiState& s = g_uiState;
    if (lf_inRegion(canvas.region, x, y) && s.clientRect.contains(x, y))
        s.texts.push_back(UiTextItem{lf_bandOf(s, x, y), x, y, canvas.textColour, std::string(text)});
    if (canvas.toView)
        gf_fltkText(x, y, canvas.textColour, !canvas.transparent, text);
    return true;
}

// ---- controls ----

UiHwnd gf_uiCreateControl(UiHwnd parent, UiControlKind kind, std::uint16_t id, std::string_view text, int x, int y,
                          int width, int height)
{
    return gf_uiOnWindowThread(
        [&] {
            UiState& s = g_uiState;
            UiWindowModel* w = lf_window(parent);
            if (!w || !gf_decodeUtf8(text, nullptr, nullptr))
                return UiHwnd{};
            // An id already in use is replaced. Its widget has to go first, as the model being
            // erased holds the pointer to it; the new control gets the same handle value.
            auto old = w->controls.find(id);
            if (old != w->controls.end()) {
                if (s.backend == UiBackend::fltk)
                    gf_fltkDestroyControl(*w, old->second);
                w->controls.erase(old);
            }
            UiControlModel c;
            c.hwnd = UiHwnd{(w->hwnd.value << 16) | id};
            c.kind = kind;
            c.id = id;
            c.x = x;
            c.y = y;
            c.width = width;
            c.height = height;
            // A combo box has no text of its own; it shows the selected entry.
            c.text = kind == UiControlKind::combo ? std::string() : std::string(text);
            if (kind == UiControlKind::edit)
                c.proc = lf_defaultEditProc;
            UiControlModel& stored = w->controls[id] = std::move(c);
            // The control is in the map by now, so the handler can look it up by its handle, and
            // the colours are known before the widget is made.
            lf_askColours(s, stored);
            if (s.backend == UiBackend::fltk)
                gf_fltkCreateControl(*w, stored);
            return stored.hwnd;
        },
        UiHwnd{});
}

UiHwnd gf_uiControl(std::uint16_t id)
{
    return gf_uiOnWindowThread(
        [&] {
            UiControlModel* c = gf_uiModelById(id);
            return c ? c->hwnd : UiHwnd{};
        },
        UiHwnd{});
}

UiHwnd gf_uiFindControl(UiHwnd parent, std::uint16_t id)
{
    if (parent != gf_uiMainWindow())
        return UiHwnd{};
    return gf_uiControl(id);
}

namespace {
// Runs a change on the window thread and brings the widget up to date if it succeeded. fn returns
// false to refuse, and the view is then left alone; an unknown control also gives false.
template <class F>
bool lf_onControl(UiHwnd control, F&& fn)
{
    return gf_uiOnWindowThread(
        [&] {
            UiControlModel* c = gf_uiModel(control);
            if (!c)
                return false;
            bool ok = fn(*c);
            if (ok && g_uiState.backend == UiBackend::fltk)
                gf_fltkUpdateControl(*c);
            return ok;
        },
        false);
}
}  // namespace

bool gf_uiSetText(UiHwnd control, std::string_view utf8)
{
    if (!gf_decodeUtf8(utf8, nullptr, nullptr))
        return false;
    return lf_onControl(control, [&](UiControlModel& c) {
        if (c.kind == UiControlKind::combo) {
            // A drop-down list shows only its entries: the text selects the entry it matches.
            auto it = std::find(c.items.begin(), c.items.end(), utf8);
            // Without a match the earlier selection stays; among equal entries the first is taken.
            if (it == c.items.end())
                return false;
            c.selection = static_cast<int>(it - c.items.begin());
            return true;
        }
        c.text = std::string(utf8);
        return true;
    });
}

std::optional<std::string> gf_uiGetText(UiHwnd control, std::size_t maxChars)
{
    return gf_uiOnWindowThread(
        [&]() -> std::optional<std::string> {
            UiControlModel* c = gf_uiModel(control);
            if (!c)
                return std::nullopt;
            std::vector<char32_t> cps;
            gf_decodeUtf8(c->text, &cps, nullptr);
            std::string out;
            std::size_t units = 0;
            for (char32_t cp : cps) {
                // maxChars counts UTF-16 units, so characters from 0x10000 on take two. "a😀b" with
                // a limit of 2 gives "a": the emoji would make 3, and the text ends before it
                // instead of being split.
                std::size_t n = cp >= 0x10000 ? 2 : 1;
                if (units + n > maxChars)
                    break;
                units += n;
                gf_appendUtf8(out, cp);
            }
            return out;
        },
        std::optional<std::string>{});
}

bool gf_uiEnable(UiHwnd control, bool enabled)
{
    return lf_onControl(control, [&](UiControlModel& c) {
        if (c.enabled != enabled) {
            c.enabled = enabled;
            lf_askColours(g_uiState, c);
        }
        return true;
    });
}

bool gf_uiIsEnabled(UiHwnd control)
{
    return gf_uiOnWindowThread(
        [&] {
            UiControlModel* c = gf_uiModel(control);
            return c && c->enabled;
        },
        false);
}

// Check boxes and buttons can hold a check mark. Setting it sends no BN_CLICKED to the window.
bool gf_uiSetCheck(UiHwnd control, bool checked)
{
    return lf_onControl(control, [&](UiControlModel& c) {
        if (c.kind != UiControlKind::checkbox && c.kind != UiControlKind::button)
            return false;
        c.checked = checked;
        return true;
    });
}

bool gf_uiIsChecked(UiHwnd control)
{
    return gf_uiOnWindowThread(
        [&] {
            UiControlModel* c = gf_uiModel(control);
            return c && c->checked;
        },
        false);
}

bool gf_uiComboReset(UiHwnd combo)
{
    return lf_onControl(combo, [&](UiControlModel& c) {
        if (c.kind != UiControlKind::combo)
            return false;
        c.items.clear();
        // The old index would point at entries that no longer exist.
        c.selection = -1;
        return true;
    });
}

// Returns the index of the new entry, or -1 for invalid UTF-8 or a control that is no combo box.
// The selection does not change, so a fresh list has none until one is set.
int gf_uiComboAdd(UiHwnd combo, std::string_view text)
{
    int index = -1;
    if (!gf_decodeUtf8(text, nullptr, nullptr))
        return -1;
    lf_onControl(combo, [&](UiControlModel& c) {
        if (c.kind != UiControlKind::combo)
            return false;
        c.items.emplace_back(text);
        index = static_cast<int>(c.items.size()) - 1;
        return true;
    });
    return index;
}

bool gf_uiComboSetSel(UiHwnd combo, int index)
{
    return lf_onControl(combo, [&](UiControlModel& c) {
        if (c.kind != UiControlKind::combo)
            return false;
        // -1 is a valid request for no selection. With three entries an index of 3 also leaves the
        // model without a selection, but is reported as a failure.
        if (index < -1 || index >= static_cast<int>(c.items.size())) {
            c.selection = -1;
            return false;
        }
        c.selection = index;
        return true;
    });
}

// -1 stands both for no selection and for a handle that is no combo box; gf_uiComboCount tells
// them apart, with 0 or more for a combo box.
int gf_uiComboGetSel(UiHwnd combo)
{
    return gf_uiOnWindowThread(
        [&] {
            UiControlModel* c = gf_uiModel(combo);
            return (c && c->kind == UiControlKind::combo) ? c->selection : -1;
        },
        -1);
}

std::optional<std::string> gf_uiComboItemText(UiHwnd combo, int index)
{
    return gf_uiOnWindowThread(
        [&]() -> std::optional<std::string> {
            UiControlModel* c = gf_uiModel(combo);
            if (!c || c->kind != UiControlKind::combo || index < 0 || index >= static_cast<int>(c->items.size()))
                return std::nullopt;
            return c->items[static_cast<std::size_t>(index)];
        },
        std::optional<std::string>{});
}

int gf_uiComboCount(UiHwnd combo)
{
    return gf_uiOnWindowThread(
        [&] {
            UiControlModel* c = gf_uiModel(combo);
            return (c && c->kind == UiControlKind::combo) ? static_cast<int>(c->items.size()) : -1;
        },
        -1);
}

// Puts proc at the head of the edit box's chain and returns the previous head. The new procedure
// has to hand on what it does not handle through gf_uiCallWndProc; a character it keeps is not
// added to the text. A null proc or another kind of control changes nothing.
UiWndProc gf_uiSubclass(UiHwnd edit, UiWndProc proc)
{
    return gf_uiOnWindowThread(
        [&]() -> UiWndProc {
            UiControlModel* c = gf_uiModel(edit);
            if (!c || c->kind != UiControlKind::edit || !proc)
                return nullptr;
            UiWndProc previous = c->proc;
            c->proc = proc;
            return previous;
        },
        static_cast<UiWndProc>(nullptr));
}

UiResult gf_uiCallWndProc(UiWndProc proc, UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam)
{
    return proc ? proc(window, message, wParam, lParam) : 0;
}

void gf_uiReset()
{
    UiState& s = g_uiState;
    std::unique_lock lock(s.mutex);
    // While a window exists only its own thread may reset; a call from another thread does
    // nothing.
    if (s.windowExists && std::this_thread::get_id() != s.windowThread)
        return;
    s.classes.clear();
    // Drops a pending WM_QUIT too, so a later loop does not end at once.
    s.posted.clear();
    s.loopEnded = false;
    s.windowThread = {};
    s.windowValue = 0;
    s.clientRect = {};
    // Releases the mutex and sends no WM_DESTROY. What follows belongs to the window thread and
    // needs no lock. The chosen backend and the dump path stay.
    lf_destroyLocked(s, lock);
    s.bands.clear();
    s.texts.clear();
    s.fills.clear();
    s.pixels.clear();
    s.paintCount = 0;
    s.beepCount = 0;
    s.painting = false;
}

// Internal helpers for the driver.
bool gf_uiDecodeUtf8(std::string_view text, std::vector<char32_t>& out)
{
    return gf_decodeUtf8(text, &out, nullptr);
}

bool gf_uiIsDefaultEditProc(UiWndProc proc)
{
    return proc == lf_defaultEditProc;
}
