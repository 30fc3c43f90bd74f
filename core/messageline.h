#pragma once
// The message line, the bottom band of the main window: the latest message (yellow on green) or
// an error (yellow on red). Callable from any thread; none of them waits for the window thread.
// A caller must not hold the log mutex (the log line is written under the message-line lock).
#include <string_view>

// Shows a message unless an error is shown; with log set and a non-empty text the text is also
// logged (not once a stop or close is requested). An empty text clears the message. A message
// that is not empty replaces the cause of a restart (gf_showRestartCause).
void gf_showMessage(std::string_view text, bool log);
// Shows why the run ended on the error line, not logged (the error was): it stays through the
// restart countdown and the next run's start until a message or an error replaces it.
void gf_showRestartCause(std::string_view text);
// Shows an error, removing any message; logs "Error {}" (not once stopping).
void gf_showError(std::string_view text);
// Removes the current message; an error stays.
void gf_clearMessage();
// Removes the error (and repaints); for the re-park, a restart and the install-path entry.
void gf_clearErrorLine();
// The per-second duty: increments the message clock, then clears a message shown 25 or more
// clock seconds ago.
void gf_tickMessageClock();
