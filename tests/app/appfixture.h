#pragma once
// The main window of the program on the headless backend, with the test thread as its window
// thread, in a fresh working folder with every setting at its default.
#include "common/workfolder.h"
#include "core/mainwindow.h"
#include "platform/ui/uidriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qlbytest {

// Every display field of g_mainWindow, the run's requests, the stop state and the park airport
// state the window shows, back to their values at program start.
void resetWindowState();
// The value of a key in parameters.xml; empty optional when the key is missing.
std::optional<std::string> savedValue(const std::string& key);

class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Registers the class and creates, shows and paints the main window (initInstance).
    void openWindow();
    // Serves everything pending on the window thread (posted messages, paints).
    void pump();
    // Invalidates a band, paints it and returns the screen.
    UiScreen repaint(const UiRect& band);
    // The screen's texts in one band as "x,y,#RRGGBB,text" lines.
    static std::vector<std::string> textLines(const UiScreen& screen, std::string_view band);
    std::unique_ptr<WorkFolder> work;
};

}  // namespace qlbytest
