// The FLTK view of the window model: a real window whose widgets mirror the model's controls.
// All of it runs on the window thread, except gf_fltkWake.
#include "platform/ui/uistate.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdio>

namespace {

// Turns the window and control models into FLTK widgets and feeds what the user does back to the
// window procedure. A model keeps its widget in an untyped view pointer, while a widget keeps the
// control's handle number in user_data, so callbacks look the model up anew and do nothing when it
// is gone. Model changes reach the screen through gf_fltkUpdateControl. Painting runs the other
// way: FLTK calls draw, which sends WM_PAINT, and the handler comes back through gf_fltkFill,
// gf_fltkLine and gf_fltkText. The display must be open before the first window is created.
std::atomic<bool> g_fltkLocked{false};
constexpr int FONT_SIZE = 12;

Fl_Color lf_colour(UiColour c)
{
    return fl_rgb_color(c.r, c.g, c.b);
}

// The main window: its client area is painted by the window procedure, then the widgets on top.
class QlbyWindow : public Fl_Window {
public:
    QlbyWindow(int x, int y, int w, int h, const char* title) : Fl_Window(x, y, w, h, title) {}
    // An exception from the paint handler stops here instead of passing through FLTK's drawing
    // code, and the child widgets are drawn even then.
    void draw() override
    {
        try {
            gf_uiPaintNow();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "QlbyWindow::draw: %s\n", e.what());
        }
        draw_children();
    }
    // Set while the topmost wish has not yet been sent to the window manager; lf_applyTopmost
    // clears it after sending.
    bool pendingTopmost = false;
    bool topmost = false;
};

// user_data holds the handle number itself cast to a pointer, so it must not be dereferenced. The
// result is null when the control no longer belongs to the current window.
UiControlModel* lf_model(Fl_Widget* w)
{
    return gf_uiModel(UiHwnd{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(w->user_data()))});
}

template <class F>
void lf_guard(const char* where, F&& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", where, e.what());
    }
}

// FLTK has already flipped the mark when this runs, so it is put back to the model's state before
// the click is reported. With an unchecked model the widget goes 1, then 0, and shows 1 again once
// the handler calls gf_uiSetCheck.
void lf_checkboxCb(Fl_Widget* w, void*)
{
    lf_guard("checkbox", [&] {
        UiControlModel* c = lf_model(w);
        if (!c)
            return;
        // A plain check box: the program sets the check mark itself.
        static_cast<Fl_Check_Button*>(w)->value(c->checked ? 1 : 0);
        gf_uiSendCommand(*c, BN_CLICKED);
    });
}

void lf_buttonCb(Fl_Widget* w, void*)
{
    lf_guard("button", [&] {
        if (UiControlModel* c = lf_model(w))
            gf_uiSendCommand(*c, BN_CLICKED);
    });
}

void lf_choiceCb(Fl_Widget* w, void*)
{
    lf_guard("combo", [&] {
        UiControlModel* c = lf_model(w);
        if (!c)
            return;
        // Stored before the command is sent, so that a handler asking gf_uiComboGetSel sees the
        // new choice.
        c->selection = static_cast<Fl_Choice*>(w)->value();
        gf_uiSendCommand(*c, CBN_SELCHANGE);
    });
}

void lf_inputCb(Fl_Widget* w, void*)
{
    lf_guard("edit", [&] {
        UiControlModel* c = lf_model(w);
        if (!c)
            return;
        c->text = static_cast<Fl_Input*>(w)->value();
        // Typed characters arrive as a finished text, not as WM_CHAR. Enter is the exception: it
        // is passed to the head of the control's procedure chain so that a subclass procedure can
        // act on it.
        bool enter = Fl::event() == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter);
        if (enter)
            gf_uiCallWndProc(c->proc, c->hwnd, WM_CHAR, 13, 0);
    });
}

// Posts WM_CLOSE instead of hiding the window, which leaves the decision to close with the window
// procedure.
void lf_windowCb(Fl_Widget*, void*)
{
    // Escape is no close request on this window; the close box is.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return;
    gf_uiPostMessage(gf_uiMainWindow(), WM_CLOSE);
}

// Asks the window manager through a message to the root window. Before the window is shown there
// is no X window to name, so the wish stays pending and gf_fltkShowWindow repeats the call.
void lf_applyTopmost(QlbyWindow* win)
{
    if (!win->shown() || !fl_xid(win))
        return;
    Display* d = fl_display;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = fl_xid(win);
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = win->topmost ? 1 : 0;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_ABOVE", False));
    e.xclient.data.l[3] = 1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // Without the flush the request could wait in Xlib's output buffer until some later traffic.
    XFlush(d);
    win->pendingTopmost = false;
}

// Fl_Choice::add gives these characters a meaning of their own. "A/B" is passed as "A\/B" and
// stays one entry; unescaped it would become a submenu A holding B.
std::string lf_menuLabel(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        if (ch == '/' || ch == '&' || ch == '_' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out;
}

}  // namespace

bool gf_fltkOpenDisplay()
{
    if (fl_display)
        return true;
    // FLTK ends the process when it cannot open the display, so the layer opens it and hands the
    // connection over. Kept open: closing the last connection would make a bare X server reset.
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    fl_open_display(d);
    return true;
}

void gf_fltkCreateWindow(UiWindowModel& window)
{
    // The first window turns on FLTK's thread support, which Fl::awake relies on. The flag keeps
    // this to one call and tells gf_fltkWake that there is something to wake.
    if (!g_fltkLocked.exchange(true))
        Fl::lock();
    auto* win = new QlbyWindow(window.x, window.y, window.clientWidth, window.clientHeight, nullptr);
    win->copy_label(window.title.c_str());
    win->callback(lf_windowCb);
    // The constructor made this window the current group; ending it keeps widgets created later
    // from being added to it by themselves.
    win->end();
    window.view = win;
}

void gf_fltkShowWindow(UiWindowModel& window)
{
    auto* win = static_cast<QlbyWindow*>(window.view);
    if (!win)
        return;
    win->show();
    if (win->pendingTopmost)
        lf_applyTopmost(win);
}

void gf_fltkDestroyWindow(UiWindowModel& window)
{
    auto* win = static_cast<QlbyWindow*>(window.view);
    if (!win)
        return;
    win->hide();
    delete win;
    window.view = nullptr;
    // Deleting the window has deleted its child widgets too, so the pointers in the control models
    // must not survive it.
    for (auto& [id, c] : window.controls)
        c.view = nullptr;
    Fl::flush();
}

void gf_fltkCreateControl(UiWindowModel& window, UiControlModel& c)
{
    auto* win = static_cast<QlbyWindow*>(window.view);
    if (!win)
        return;
    Fl_Widget* w = nullptr;
    switch (c.kind) {
    case UiControlKind::checkbox: {
        auto* b = new Fl_Check_Button(c.x, c.y, c.width, c.height);
        b->callback(lf_checkboxCb);
        b->down_box(FL_DOWN_BOX);
        w = b;
        break;
    }
    case UiControlKind::edit: {
        auto* in = new Fl_Input(c.x, c.y, c.width, c.height);
        in->textsize(FONT_SIZE);
        // With the second flag the callback also runs for Enter when the text has not changed.
        in->when(FL_WHEN_CHANGED | FL_WHEN_ENTER_KEY_ALWAYS);
        in->callback(lf_inputCb);
        w = in;
        break;
    }
    case UiControlKind::combo: {
        // The combo box has a fixed height of 22; the model's height is not used.
        auto* ch = new Fl_Choice(c.x, c.y, c.width, 22);
        ch->textsize(FONT_SIZE);
        ch->callback(lf_choiceCb);
        w = ch;
        break;
    }
    case UiControlKind::button: {
        auto* b = new Fl_Button(c.x, c.y, c.width, c.height);
        b->labelsize(FONT_SIZE);
        b->callback(lf_buttonCb);
        w = b;
        break;
    }
    }
    w->user_data(reinterpret_cast<void*>(static_cast<std::uintptr_t>(c.hwnd.value)));
    win->add(w);
    // The view must be set first, because gf_fltkUpdateControl returns at once without it.
    c.view = w;
    gf_fltkUpdateControl(c);
}

void gf_fltkDestroyControl(UiWindowModel& window, UiControlModel& c)
{
    auto* win = static_cast<QlbyWindow*>(window.view);
    auto* w = static_cast<Fl_Widget*>(c.view);
    if (!win || !w)
        return;
    win->remove(w);
    delete w;
    c.view = nullptr;
    win->redraw();
}

// Copies the model's state into the widget. Setting a value in FLTK runs no callback, so an update
// from the program sends no command back.
void gf_fltkUpdateControl(UiControlModel& c)
{
    auto* w = static_cast<Fl_Widget*>(c.view);
    if (!w)
        return;
    if (c.enabled)
        w->activate();
    else
        w->deactivate();
    switch (c.kind) {
    case UiControlKind::checkbox: {
        auto* b = static_cast<Fl_Check_Button*>(w);
        b->color(lf_colour(c.colours.brush.colour));
        b->value(c.checked ? 1 : 0);
        break;
    }
    case UiControlKind::edit: {
        auto* in = static_cast<Fl_Input*>(w);
        in->color(lf_colour(c.colours.brush.colour));
        // Writing an equal text would move the insertion point, which would disturb the user while
        // typing.
        if (c.text != in->value())
            in->value(c.text.c_str());
        break;
    }
    case UiControlKind::combo: {
        auto* ch = static_cast<Fl_Choice*>(w);
        // FLTK's size counts the terminating entry as well: three items give a size of 4.
        bool same = ch->size() - 1 == static_cast<int>(c.items.size());
        for (std::size_t i = 0; same && i < c.items.size(); ++i) {
            const char* label = ch->text(static_cast<int>(i));
            same = label && c.items[i] == label;
        }
        if (!same) {
            ch->clear();
            for (const std::string& item : c.items)
                ch->add(lf_menuLabel(item).c_str());
        }
        if (c.selection >= 0 && c.selection < static_cast<int>(c.items.size()))
            ch->value(c.selection);
        else
            ch->value(static_cast<const Fl_Menu_Item*>(nullptr));
        break;
    }
    case UiControlKind::button:
        if (!w->label() || c.text != w->label())
            w->copy_label(c.text.c_str());
        break;
    }
    w->redraw();
}

void gf_fltkRedraw(UiWindowModel& window)
{
    if (auto* win = static_cast<QlbyWindow*>(window.view))
        win->redraw();
}

void gf_fltkFlush()
{
    Fl::flush();
}

// Callbacks and drawing run inside this call, so the window procedure can be entered from here.
void gf_fltkWait(double seconds)
{
    Fl::wait(seconds);
}

void gf_fltkWake()
{
    if (g_fltkLocked.load())
        Fl::awake();
}

void gf_fltkWindowPosition(UiWindowModel& window)
{
    auto* win = static_cast<QlbyWindow*>(window.view);
    if (!win || !win->shown())
        return;
    // A minimised FLTK window is still shown but not visible. Its last position is then kept in
    // the model.
    window.minimised = !win->visible();
    if (!window.minimised) {
        window.x = win->x();
        window.y = win->y();
    }
}

void gf_fltkSetTopmost(UiWindowModel& window, bool topmost)
{
    auto* win = static_cast<QlbyWindow*>(window.view);
    if (!win)
        return;
    win->topmost = topmost;
    win->pendingTopmost = true;
    lf_applyTopmost(win);
}

void gf_fltkBeep()
{
    fl_beep();
}

void gf_fltkFill(const UiRect& r, UiColour colour)
{
    fl_rectf(r.left, r.top, r.right - r.left, r.bottom - r.top, lf_colour(colour));
}

void gf_fltkLine(UiColour colour, int width, int x0, int y0, int x1, int y1)
{
    fl_color(lf_colour(colour));
    fl_line_style(FL_SOLID, width);
    // The end point is excluded.
    int ex = x1 == x0 ? x1 : (x1 > x0 ? x1 - 1 : x1 + 1);
    // FLTK draws both ends, so each axis stops one short: a line from (10,5) to (20,5) is drawn to
    // (19,5).
    int ey = y1 == y0 ? y1 : (y1 > y0 ? y1 - 1 : y1 + 1);
    fl_line(x0, y0, ex, ey);
    // The style stays in force for later drawing, so it is set back to the default.
    fl_line_style(0);
}

void gf_fltkText(int x, int y, UiColour colour, bool opaque, std::string_view text)
{
    fl_font(FL_HELVETICA, FONT_SIZE);
    std::string s(text);
    if (opaque) {
        fl_color(FL_WHITE);
        fl_rectf(x, y, static_cast<int>(fl_width(s.c_str())), fl_height());
    }
    fl_color(lf_colour(colour));
    // y is the top of the text, while fl_draw wants the baseline: with a height of 14 and a
    // descent of 3 that is y + 11.
    fl_draw(s.c_str(), x, y + fl_height() - fl_descent());
}
