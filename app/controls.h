#pragma once
// The option controls of the main window: creation on WM_CREATE and the Enter key of the edit boxes.
#include "core/settings.h"
#include "platform/ui/ui.h"

// Creates the 44 controls in their order and requests a repaint of the options band.
void lf_createControls(UiHwnd window, const UiCreateData* creation);
// A combo box of a choice setting at (x, rowY - 5); its height is that of the dropped-down list.
void lf_createCombobox(ChoiceParameter& setting, UiHwnd window, int x, int width, int height);

// The procedures of the edit boxes: Enter (WM_CHAR 13) applies the box, everything else goes to
// the box's previous procedure.
UiResult lf_intEditProc(IntEditParameter& setting, UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam);
UiResult lf_stringEditProc(StringEditParameter& setting, UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam);
UiResult lf_maxFitEditProc(UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam);
