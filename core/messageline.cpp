// The message line: one message or one error for the user, from any thread.
#include "core/messageline.h"

#include "core/log.h"
#include "core/mainwindow.h"

#include <fmt/format.h>

// Keeps a message and an error as two texts under one mutex and invalidates the band when they
// change. While an error stands, new messages are dropped; an error flagged as a restart cause
// instead gives way to the next non-empty message. A tick advances the clock by which messages are
// dated and later expired.
void gf_showMessage(std::string_view text, bool log)
{
    MainWindow& w = g_mainWindow;
    std::lock_guard lock(w.messageMutex);
    if (w.g_windowErrorIsCause && !text.empty()) {
        w.g_windowErrorText.clear();
        w.g_windowErrorIsCause = false;
    }
    if (!w.g_windowErrorText.empty())
        return;
    w.g_windowMessageText.assign(text);
    int clock = w.g_windowMessageClock.load();
    // Zero is reserved for "no message timed", so a text shown at clock 0 is stamped 1 and still
    // expires, at clock 26.
    w.g_windowMessageShownAt = text.empty() ? 0 : (clock < 1 ? 1 : clock);
    if (log && !text.empty())
        gf_logUnlessStopping(text);
    gf_invalidateBand(g_messageBandRect);
}

void gf_showRestartCause(std::string_view text)
{
    MainWindow& w = g_mainWindow;
    std::lock_guard lock(w.messageMutex);
    w.g_windowMessageText.clear();
    w.g_windowMessageShownAt = 0;
    w.g_windowErrorText.assign(text);
    w.g_windowErrorIsCause = !text.empty();
    gf_invalidateBand(g_messageBandRect);
}

void gf_showError(std::string_view text)
{
    MainWindow& w = g_mainWindow;
    std::lock_guard lock(w.messageMutex);
    w.g_windowMessageText.clear();
    w.g_windowMessageShownAt = 0;
    w.g_windowErrorText.assign(text);
    w.g_windowErrorIsCause = false;
    gf_logUnlessStopping(fmt::format("Error {}", text));
    gf_invalidateBand(g_messageBandRect);
}

void gf_clearMessage()
{
    gf_showMessage({}, true);
}

void gf_clearErrorLine()
{
    MainWindow& w = g_mainWindow;
    std::lock_guard lock(w.messageMutex);
    w.g_windowErrorText.clear();
    w.g_windowErrorIsCause = false;
    gf_invalidateBand(g_messageBandRect);
}

void gf_tickMessageClock()
{
    MainWindow& w = g_mainWindow;
    int clock = ++w.g_windowMessageClock;
    std::lock_guard lock(w.messageMutex);
    int shownAt = w.g_windowMessageShownAt.load();
    // A message stamped 10 goes at clock 35. Errors carry no stamp and therefore never time out
    // here.
    if (shownAt > 0 && clock - shownAt >= 25) {
        w.g_windowMessageText.clear();
        w.g_windowMessageShownAt = 0;
        gf_invalidateBand(g_messageBandRect);
    }
}
