#pragma once
// Painting of the main window on WM_PAINT (window thread only).
#include "platform/ui/ui.h"

#include <cstdint>
#include <string>
#include <string_view>

// Paints the whole client area on the paint's canvas (the layer clips it to the invalid area).
void lf_paintWindow(UiCanvas* dc);
void lf_paintStatusBand();
void lf_paintQnh();
void lf_paintOptionLabels();
void lf_paintStatsBand();
// Draws UTF-8 text at (x, y) in colour on paintDc; a text that cannot be converted is not drawn
// and its error is logged.
void lf_drawText(int x, int y, std::string_view text, UiColour colour);
// Black when enabled, grey when not.
void lf_drawLabel(int x, int y, std::string_view text, bool enabled);
// "{} airport{} in {} folder"
std::string lf_outboxText(std::uint64_t count, std::string_view pluralSuffix, std::string_view folderName);
// The notice of the title band (23 characters), with the Prepar3D version the program works
// with (gf_simMajorVersion: the install path's, else P3D_VERSION).
std::string gf_titleNotice();
