#pragma once
// The option commands: clicks on the check boxes and buttons, and selections in the combo boxes
// of the options band (window thread), and the control helpers of the start-up.
#include "platform/ui/ui.h"

#include <optional>
#include <string>
#include <utility>

// WM_COMMAND: true when a button, check box or combo box of the options band handled it.
bool lf_HandleWMCOMMAND(UiHwnd window, UiWParam wParam);
bool lf_handleButtons(UiHwnd window, unsigned controlId);
bool lf_handleCheckboxes(UiHwnd window, unsigned controlId);
bool lf_handleComboboxes(UiHwnd window, UiWParam wParam);
// The selected entry (index, text) when wParam reports a selection change of this combo box.
std::optional<std::pair<int, std::string>> lf_comboSelection(UiHwnd window, unsigned controlId, UiWParam wParam);
// Applies the state of SIM_TIME to the time shift and its boxes.
void gf_applySimTime();
