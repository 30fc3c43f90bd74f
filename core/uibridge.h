#pragma once
// What the core services need of the window beyond the control calls of platform/ui: the
// options-band repaint after a value is shown, and the message line. The window module fills
// these in once at start (before other threads run); empty functions do nothing, and a message
// then only goes to the log when asked.
#include <functional>
#include <string_view>

struct UiBridge {
    std::function<void()> invalidateOptionsBand;
    // The message line (green): the text, and whether to log it too.
    std::function<void(std::string_view text, bool log)> showMessage;
};

extern UiBridge g_uiBridge;

void gf_bridgeInvalidateOptionsBand();
void gf_bridgeShowMessage(std::string_view text, bool log);
