#pragma once
// The program's entry, its window thread and the main window's procedure.
#include "platform/ui/ui.h"

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

// The window handle the window procedure was last called with; control lookups use it.
extern std::atomic<UiHwnd> g_dialogWindow;

// The process entry: -1 when another instance runs, else gf_runMainWindow's result.
int wWinMain(void* instance, void* previousInstance, const wchar_t* commandLine, int show);
// Registers the class, creates the window and the program data folder, posts WM_APP+1 and runs
// the message loop; WM_QUIT's code, or 0 after a failure that it logged.
int gf_runMainWindow();
// Waits for the window module, reads the stored position, creates and shows the window.
bool initInstance(const std::string& title);
// MAIN_WINDOW_X/Y on their minimum or maximum become x/y (clamped) and are saved.
void lf_keepPositionOffLimits(int x, int y);
UiResult lf_wndProc(UiHwnd window, unsigned message, UiWParam wParam, UiLParam lParam);
// A text with two "{}" filled with the short title.
std::string lf_formatWithTitle(std::string_view format);
// String resources of the program (101: the short title); none for an unknown id.
std::string gf_loadStringResource(unsigned id);
