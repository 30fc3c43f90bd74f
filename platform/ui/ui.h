#pragma once
// The window layer: one top-level window with child controls addressed by control id, painting
// through a small canvas, band invalidation, posted application messages and a message loop.
// Two backends: FLTK (a real window) and headless (keeps what was painted and the controls'
// state). The message numbers and notification codes are those of the Windows user interface.
//
// Threads: the thread that creates the main window is its window thread. Every function below may
// be called from any thread. Posting and invalidating never wait. Every other call made by another
// thread is forwarded to the window thread and waits until the window thread has carried it out in
// its message loop (gf_uiGetMessage, gf_uiPumpPending), so a caller must not hold a lock that the
// window thread may wait for. Without a window, or once the message loop has ended, a control
// call answers "no control" (a null handle, false, -1 or an empty result) at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct UiHwnd {
    std::uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(UiHwnd, UiHwnd) = default;
};

using UiWParam = std::uintptr_t;
using UiLParam = std::intptr_t;
using UiResult = std::intptr_t;
// A window procedure: the main window's, or an edit box's (see gf_uiSubclass).
using UiWndProc = UiResult (*)(UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam);

// Messages delivered to window procedures (values as in Windows).
constexpr unsigned WM_CREATE = 0x0001;
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_PAINT = 0x000F;
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_CHAR = 0x0102;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_CTLCOLOREDIT = 0x0133;
constexpr unsigned WM_CTLCOLORSTATIC = 0x0138;
constexpr unsigned WM_APP = 0x8000;
// Notification codes (high word of WM_COMMAND's wParam).
constexpr unsigned BN_CLICKED = 0;
constexpr unsigned CBN_SELCHANGE = 1;
constexpr unsigned CBN_DROPDOWN = 7;

constexpr unsigned gf_loWord(UiWParam w) { return static_cast<unsigned>(w & 0xFFFF); }
constexpr unsigned gf_hiWord(UiWParam w) { return static_cast<unsigned>((w >> 16) & 0xFFFF); }
constexpr UiWParam gf_makeWParam(unsigned lo, unsigned hi) { return (UiWParam(hi & 0xFFFF) << 16) | (lo & 0xFFFF); }

struct UiColour {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(UiColour, UiColour) = default;
};
constexpr UiColour gf_rgb(int r, int g, int b)
{
    return UiColour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}
// "#RRGGBB"
std::string gf_colourText(UiColour colour);

// Client coordinates; left and top inclusive, right and bottom exclusive.
struct UiRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const UiRect&, const UiRect&) = default;
};

struct UiBrush {
    UiColour colour;
};
struct UiPen {
    UiColour colour;
    int width = 1;
};
UiBrush gf_uiCreateSolidBrush(UiColour colour);
UiPen gf_uiCreatePen(UiColour colour, int width);

// ---- backend and window ----

enum class UiBackend { headless, fltk };
// Picks the backend once: QLBY_UI=headless or QLBY_UI=fltk; otherwise FLTK when a display can be
// opened ($DISPLAY), else headless. Called by gf_uiRegisterClass; later calls return the choice.
UiBackend gf_uiBackend();
// Sets the backend (tests); FLTK falls back to headless when no display can be opened.
UiBackend gf_uiChooseBackend(UiBackend backend);

struct UiWindowClass {
    std::string name;
    UiWndProc proc = nullptr;
    UiBrush background;  // fills an invalidated area that asks for erasing
};
// False when the name is empty, the procedure is missing or the class is already registered.
bool gf_uiRegisterClass(const UiWindowClass& windowClass);

// lParam of WM_CREATE points to this.
struct UiCreateData {
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
};
// Creates the one main window (outer size width x height at screen position x, y) and delivers
// WM_CREATE to the class's procedure before returning; the calling thread becomes the window
// thread. A null handle when the class is unknown or a main window exists.
UiHwnd gf_uiCreateWindow(std::string_view className, std::string_view title, int x, int y, int width, int height);
UiHwnd gf_uiMainWindow();
bool gf_uiIsWindow(UiHwnd window);
bool gf_uiShowWindow(UiHwnd window);
// Paints at once when something is invalid (like UpdateWindow); true when the window exists.
bool gf_uiUpdateWindow(UiHwnd window);
// The window's outer rectangle in screen coordinates (-32000, -32000 while minimised).
bool gf_uiGetWindowRect(UiHwnd window, UiRect& rect);
bool gf_uiSetTopmost(UiHwnd window, bool topmost);
// Destroys the main window (WM_DESTROY delivered) and everything it holds.
bool gf_uiDestroyWindow(UiHwnd window);
UiResult gf_uiDefWindowProc(UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam);
// True on the thread that created the main window.
bool gf_uiIsWindowThread();

// ---- messages ----

struct UiMsg {
    UiHwnd window;
    unsigned message = 0;
    UiWParam wParam = 0;
    UiLParam lParam = 0;
};
// Any thread; never waits. False when there is no such window.
bool gf_uiPostMessage(UiHwnd window, unsigned message, UiWParam wParam = 0, UiLParam lParam = 0);
// Window thread: WM_QUIT with the exit code ends gf_uiGetMessage.
void gf_uiPostQuitMessage(int exitCode);
// Window thread: waits for the next message, serving forwarded calls and painting meanwhile
// (a paint is dispatched when nothing else is queued). False for WM_QUIT (msg.wParam is its
// code); from then on forwarded calls answer "no control". SIGINT and SIGTERM arrive as WM_CLOSE.
bool gf_uiGetMessage(UiMsg& msg);
UiResult gf_uiDispatchMessage(const UiMsg& msg);
// Window thread: dispatches everything queued (forwarded calls, posted messages, paints) without
// waiting; returns false when WM_QUIT was taken. For tests that drive the window themselves.
bool gf_uiPumpPending();

// ---- painting ----

bool gf_uiInvalidateRect(UiHwnd window, const UiRect* rect, bool erase);
// Only between gf_uiBeginPaint and gf_uiEndPaint, on the window thread, inside WM_PAINT.
struct UiCanvas;
UiCanvas* gf_uiBeginPaint(UiHwnd window);
void gf_uiEndPaint(UiHwnd window, UiCanvas* canvas);
void gf_uiFillRect(UiCanvas& canvas, const UiRect& rect, const UiBrush& brush);
// From (x0, y0) to (x1, y1), the end point excluded.
void gf_uiLine(UiCanvas& canvas, const UiPen& pen, int x0, int y0, int x1, int y1);
void gf_uiSetTextColour(UiCanvas& canvas, UiColour colour);
void gf_uiSetTransparentBackground(UiCanvas& canvas, bool transparent);
// Draws UTF-8 text with its top-left corner at (x, y). Invalid UTF-8 is not drawn: false, and
// error gets a description.
bool gf_uiTextOut(UiCanvas& canvas, int x, int y, std::string_view text, std::string* error = nullptr);

// lParam of WM_CTLCOLOREDIT and WM_CTLCOLORSTATIC; the window procedure fills it in.
struct UiControlColours {
    bool opaque = false;
    UiColour textBackground = gf_rgb(255, 255, 255);
    UiBrush brush{gf_rgb(255, 255, 255)};
};

// ---- controls ----

enum class UiControlKind { checkbox, edit, combo, button };
// A child control of the main window, visible and enabled, with its id as child id. An existing
// id is replaced. Null when the parent is not the main window.
UiHwnd gf_uiCreateControl(UiHwnd parent, UiControlKind kind, std::uint16_t id, std::string_view text, int x, int y,
                          int width, int height);
// The control with that id in the main window; null when there is none.
UiHwnd gf_uiControl(std::uint16_t id);
UiHwnd gf_uiFindControl(UiHwnd parent, std::uint16_t id);

// A combo box selects the entry that equals the text (false when none does).
bool gf_uiSetText(UiHwnd control, std::string_view utf8);
// At most maxChars UTF-16 units of the text; empty optional when there is no control.
std::optional<std::string> gf_uiGetText(UiHwnd control, std::size_t maxChars = 1023);
bool gf_uiEnable(UiHwnd control, bool enabled);
bool gf_uiIsEnabled(UiHwnd control);
bool gf_uiSetCheck(UiHwnd control, bool checked);
bool gf_uiIsChecked(UiHwnd control);
// Combo boxes (drop-down lists).
bool gf_uiComboReset(UiHwnd combo);
int gf_uiComboAdd(UiHwnd combo, std::string_view text);  // index of the new entry, -1 on failure
bool gf_uiComboSetSel(UiHwnd combo, int index);           // -1 clears the selection
int gf_uiComboGetSel(UiHwnd combo);                       // -1 when none
std::optional<std::string> gf_uiComboItemText(UiHwnd combo, int index);
int gf_uiComboCount(UiHwnd combo);
// Edit boxes: replaces the procedure that receives the box's WM_CHAR and returns the previous one
// (the layer's own edit procedure at first: it inserts printable characters, removes one on
// backspace and beeps on Enter). Null for a control that is not an edit box.
UiWndProc gf_uiSubclass(UiHwnd edit, UiWndProc proc);
UiResult gf_uiCallWndProc(UiWndProc proc, UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam);

// Test and platform support: forget the window, its controls, classes and queues (window thread
// or no window).
void gf_uiReset();
