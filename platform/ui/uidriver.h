#pragma once
// What a user does to the window, and what the window shows: for tests, for the headless dump
// and for tools. Every call is carried out on the window thread (forwarded and waited for from
// other threads, like the control calls of ui.h); false when there is no such window or control.
#include "platform/ui/ui.h"

#include <string>
#include <vector>

// A click on an enabled button or check box: WM_COMMAND (id, BN_CLICKED) to the main window.
bool gf_uiClick(std::uint16_t id);
// The user picks entry index of an enabled combo box: selection, then WM_COMMAND (id, CBN_SELCHANGE).
bool gf_uiSelectComboEntry(std::uint16_t id, int index);
// The user opens the drop-down list: WM_COMMAND (id, CBN_DROPDOWN), not a selection.
bool gf_uiDropDown(std::uint16_t id);
// Keys typed into an enabled edit box: one WM_CHAR per character (code point) through the box's
// procedure chain; "\b" is backspace, "\r" is Enter.
bool gf_uiTypeText(std::uint16_t id, std::string_view utf8);
bool gf_uiPressEnter(std::uint16_t id);
// Clears an enabled edit box's text as a user selecting all and deleting it.
bool gf_uiClearEdit(std::uint16_t id);
// The close box: WM_CLOSE posted to the main window.
bool gf_uiClickCloseBox();
// The user drags the window to (x, y), or minimises and restores it.
bool gf_uiMoveWindowTo(int x, int y);
bool gf_uiMinimise(bool minimised);

// Names of the window's bands; a painted item belongs to the band that holds its point.
struct UiBand {
    std::string name;
    UiRect rect;
};
void gf_uiSetBands(std::vector<UiBand> bands);

struct UiTextItem {
    std::string band;
    int x = 0, y = 0;
    UiColour colour;
    std::string text;
};
struct UiFillItem {
    std::string band;
    UiRect rect;
    UiColour colour;
};
struct UiControlState {
    std::uint16_t id = 0;
    UiControlKind kind = UiControlKind::edit;
    int x = 0, y = 0, width = 0, height = 0;
    bool enabled = true;
    bool checked = false;
    std::string text;
    std::vector<std::string> items;
    int selection = -1;
    bool subclassed = false;
    UiControlColours colours;
};
// What the window shows now: the texts and fills on screen (each paint replaces what lay in the
// area it painted), the controls, and a few counters.
struct UiScreen {
    bool exists = false;
    bool shown = false;
    bool topmost = false;
    std::string title;
    UiRect windowRect;
    int paintCount = 0;
    int beepCount = 0;
    std::vector<UiTextItem> texts;  // ordered by y, then x
    std::vector<UiFillItem> fills;
    std::vector<UiControlState> controls;  // ordered by id
};
UiScreen gf_uiScreen();
// The colour of one client pixel as painted (fills, lines, erased background); texts excluded.
UiColour gf_uiPixel(int x, int y);
// The texts of the screen whose band is name (all bands for an empty name), in screen order.
std::vector<UiTextItem> gf_uiTextsIn(const UiScreen& screen, std::string_view band = {});
const UiTextItem* gf_uiFindText(const UiScreen& screen, std::string_view text);
const UiControlState* gf_uiFindControlState(const UiScreen& screen, std::uint16_t id);
// The file that is rewritten after each paint with the dump (QLBY_UI_DUMP at start); empty: none.
void gf_uiSetDumpPath(std::string path);
// The dump's text: "paint", "fill", "text" and "control" lines, tab-separated (README).
std::string gf_uiDumpText(const UiScreen& screen);
