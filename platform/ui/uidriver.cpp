// Simulated user actions and the inspection of what the window shows.
#include "platform/ui/uistate.h"

#include <algorithm>

namespace {

const char* lf_kindText(UiControlKind kind)
{
    switch (kind) {
    case UiControlKind::checkbox:
        return "checkbox";
    case UiControlKind::edit:
        return "edit";
    case UiControlKind::combo:
        return "combo";
    case UiControlKind::button:
        return "button";
    }
    // A value outside the enumerators still yields a word, so a dump line keeps its number of
    // fields.
    return "?";
}

// Tabs and line breaks delimit the dump's fields and lines, so each becomes one space: "a\tb\r\n"
// turns into "a b" and two spaces. UTF-8 sequences survive, because their bytes are never ASCII
// control characters.
std::string lf_oneLine(std::string_view text)
{
    std::string out(text);
    for (char& ch : out)
        if (ch == '\t' || ch == '\n' || ch == '\r')
            ch = ' ';
    return out;
}

}  // namespace

bool gf_uiClick(std::uint16_t id)
{
    return gf_uiOnWindowThread(
        [&] {
            UiControlModel* c = gf_uiModelById(id);
            if (!c || !c->enabled || (c->kind != UiControlKind::button && c->kind != UiControlKind::checkbox))
                return false;
            // Just the notification goes out. For a check box, checked is not written here.
            gf_uiSendCommand(*c, BN_CLICKED);
            return true;
        },
        false);
}

bool gf_uiSelectComboEntry(std::uint16_t id, int index)
{
    return gf_uiOnWindowThread(
        [&] {
            UiControlModel* c = gf_uiModelById(id);
            // With three items the valid indexes are 0 to 2; -1, the value for no selection, is
            // refused, so this call cannot clear a selection.
            if (!c || !c->enabled || c->kind != UiControlKind::combo || index < 0 ||
                index >= static_cast<int>(c->items.size()))
                return false;
            // Stored before the command is sent, so that a handler reading the combo box during
            // CBN_SELCHANGE finds the new entry.
            c->selection = index;
            // The FLTK widget holds its own view of the control and has to be brought in line with
            // the model; the headless backend has no widget.
            if (gf_uiState().backend == UiBackend::fltk)
                gf_fltkUpdateControl(*c);
            gf_uiSendCommand(*c, CBN_SELCHANGE);
            return true;
        },
        false);
}

bool gf_uiDropDown(std::uint16_t id)
{
    return gf_uiOnWindowThread(
        [&] {
            UiControlModel* c = gf_uiModelById(id);
            if (!c || !c->enabled || c->kind != UiControlKind::combo)
                return false;
            gf_uiSendCommand(*c, CBN_DROPDOWN);
            return true;
        },
        false);
}

bool gf_uiTypeText(std::uint16_t id, std::string_view utf8)
{
    std::vector<char32_t> cps;
    // Decoding the whole text first means that malformed UTF-8 returns false before a single
    // character has been typed.
    if (!gf_uiDecodeUtf8(utf8, cps))
        return false;
    return gf_uiOnWindowThread(
        [&] {
            UiControlModel* c = gf_uiModelById(id);
            if (!c || !c->enabled || c->kind != UiControlKind::edit)
                return false;
            // The handle is kept instead of relying on c, because a procedure called in the loop
            // may destroy the control and leave the pointer dangling.
            UiHwnd hwnd = c->hwnd;
            for (char32_t cp : cps) {
                UiControlModel* now = gf_uiModel(hwnd);
                // Characters already delivered stay delivered. If the handling of "b" in "abc"
                // disables the box, "a" and "b" have arrived, "c" has not, and the result is
                // false.
                if (!now || !now->enabled)
                    return false;
                // Reading proc anew for each character lets a change of the procedure chain take
                // effect from the next character on.
                gf_uiCallWndProc(now->proc, hwnd, WM_CHAR, cp, 0);
            }
            return true;
        },
        false);
}

bool gf_uiPressEnter(std::uint16_t id)
{
    return gf_uiTypeText(id, "\r");
}

bool gf_uiClearEdit(std::uint16_t id)
{
    return gf_uiOnWindowThread(
        [&] {
            UiControlModel* c = gf_uiModelById(id);
            if (!c || !c->enabled || c->kind != UiControlKind::edit)
                return false;
            // The text is emptied directly in the model: unlike typing, this runs no WM_CHAR
            // through the procedure chain, and no command is sent from here.
            c->text.clear();
            if (gf_uiState().backend == UiBackend::fltk)
                gf_fltkUpdateControl(*c);
            return true;
        },
        false);
}

bool gf_uiClickCloseBox()
{
    // Because the message is posted, a true result does not mean that the window has closed.
    return gf_uiPostMessage(gf_uiMainWindow(), WM_CLOSE);
}

bool gf_uiMoveWindowTo(int x, int y)
{
    return gf_uiOnWindowThread(
        [&] {
            UiState& s = gf_uiState();
            if (!s.window)
                return false;
            s.window->x = x;
            s.window->y = y;
            // Moving also restores a minimised window; the size is left alone.
            s.window->minimised = false;
            return true;
        },
        false);
}

bool gf_uiMinimise(bool minimised)
{
    return gf_uiOnWindowThread(
        [&] {
            UiState& s = gf_uiState();
            if (!s.window)
                return false;
            s.window->minimised = minimised;
            return true;
        },
        false);
}

void gf_uiSetBands(std::vector<UiBand> bands)
{
    UiState& s = gf_uiState();
    bool forwarded = gf_uiOnWindowThread(
        [&] {
            // Copied, not moved, so that the parameter stays intact for the fallback below.
            // Capturing it by reference works because the call waits until the lambda has
            // finished.
            s.bands = bands;
            return true;
        },
        false);
    // Before a window exists there is no window thread to run on, so the bands are stored directly
    // under the mutex, ready for the window to come.
    if (!forwarded) {
        std::lock_guard lock(s.mutex);
        // Tested again under the lock, since a window may have been created after the attempt
        // above, and from then on the bands belong to its thread.
        if (!s.windowExists)
            s.bands = std::move(bands);
    }
}

void gf_uiSetDumpPath(std::string path)
{
    UiState& s = gf_uiState();
    gf_uiBackend();
    // Unlike the other screen data, dumpPath is guarded by the mutex, so it can be set from any
    // thread, with or without a window.
    std::lock_guard lock(s.mutex);
    s.dumpPath = std::move(path);
}

UiScreen gf_uiScreen()
{
    // The snapshot is built on the window thread and returned by value, so the caller can read it
    // without a lock while the window goes on changing.
    return gf_uiOnWindowThread(
        [] {
            UiState& s = gf_uiState();
            UiScreen screen;
            if (!s.window)
                return screen;
            const UiWindowModel& w = *s.window;
            screen.exists = true;
            screen.shown = w.shown;
            screen.topmost = w.topmost;
            screen.title = w.title;
            // Position plus outer size: a 640 by 480 window at (100, 50) gives 100, 50, 740, 530,
            // caption included.
            screen.windowRect = UiRect{w.x, w.y, w.x + w.width, w.y + w.height};
            screen.paintCount = s.paintCount;
            screen.beepCount = s.beepCount;
            screen.texts = s.texts;
            // Points (50,10), (5,20), (5,10) come out as (5,10), (50,10), (5,20). The stable sort
            // keeps texts at the same point in their stored order.
            std::stable_sort(screen.texts.begin(), screen.texts.end(), [](const UiTextItem& a, const UiTextItem& b) {
                return a.y != b.y ? a.y < b.y : a.x < b.x;
            });
            screen.fills = s.fills;
            // The map is keyed by id, which yields the ascending order that UiScreen promises.
            for (const auto& [id, c] : w.controls) {
                UiControlState st;
                st.id = id;
                st.kind = c.kind;
                st.x = c.x;
                st.y = c.y;
                st.width = c.width;
                st.height = c.height;
                st.enabled = c.enabled;
                st.checked = c.checked;
                st.text = c.text;
                st.items = c.items;
                st.selection = c.selection;
                // An edit box counts as subclassed when the head of its procedure chain is not the
                // default one; other kinds report false.
                st.subclassed = c.kind == UiControlKind::edit && !gf_uiIsDefaultEditProc(c.proc);
                st.colours = c.colours;
                screen.controls.push_back(std::move(st));
            }
            return screen;
        },
        UiScreen{});
}

UiColour gf_uiPixel(int x, int y)
{
    return gf_uiOnWindowThread(
        [&] {
            UiState& s = gf_uiState();
            // Outside the client area or without a pixel buffer the result is a default colour,
            // which a caller cannot tell from a pixel painted in that colour.
            if (!s.clientRect.contains(x, y) || s.pixels.empty())
                return UiColour{};
            // Rows are stored one after another: with a client width of 640, pixel (3, 2) is at 2
            // * 640 + 3 = 1283.
            return s.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.clientRect.right) +
                            static_cast<std::size_t>(x)];
        },
        UiColour{});
}

std::vector<UiTextItem> gf_uiTextsIn(const UiScreen& screen, std::string_view band)
{
    std::vector<UiTextItem> out;
    for (const UiTextItem& t : screen.texts)
        if (band.empty() || t.band == band)
            out.push_back(t);
    return out;
}

// Matches the whole text exactly and returns the first hit in screen order. The pointer refers
// into screen.texts, so the screen must outlive it; do not keep it from a temporary gf_uiScreen()
// result.
const UiTextItem* gf_uiFindText(const UiScreen& screen, std::string_view text)
{
    for (const UiTextItem& t : screen.texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

// The pointer refers into screen.controls and is valid under the same condition as that of
// gf_uiFindText.
const UiControlState* gf_uiFindControlState(const UiScreen& screen, std::uint16_t id)
{
    for (const UiControlState& c : screen.controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

std::string gf_uiDumpText(const UiScreen& screen)
{
    std::string out = "paint\t" + std::to_string(screen.paintCount) + "\n";
    for (const UiFillItem& f : screen.fills)
        out += "fill\t" + f.band + "\t" + std::to_string(f.rect.left) + "\t" + std::to_string(f.rect.top) + "\t" +
               std::to_string(f.rect.right) + "\t" + std::to_string(f.rect.bottom) + "\t" + gf_colourText(f.colour) +
               "\n";
    for (const UiTextItem& t : screen.texts)
        out += "text\t" + t.band + "\t" + std::to_string(t.x) + "\t" + std::to_string(t.y) + "\t" +
               gf_colourText(t.colour) + "\t" + lf_oneLine(t.text) + "\n";
    for (const UiControlState& c : screen.controls) {
        out += "control\t" + std::to_string(c.id) + "\t" + lf_kindText(c.kind) + "\t" + std::to_string(c.x) + "\t" +
               std::to_string(c.y) + "\t" + std::to_string(c.width) + "\t" + std::to_string(c.height) +
               "\tenabled=" + (c.enabled ? "1" : "0") + "\tchecked=" + (c.checked ? "1" : "0") +
               "\tselection=" + std::to_string(c.selection) + "\ttext=" + lf_oneLine(c.text);
        // Just combo boxes get this extra field; a combo box with entries Low and High ends in
        // "items=Low,High", an empty one in "items=".
        if (c.kind == UiControlKind::combo) {
            out += "\titems=";
            for (std::size_t i = 0; i < c.items.size(); ++i)
                out += (i ? "," : "") + lf_oneLine(c.items[i]);
        }
        out += "\n";
    }
    return out;
}
