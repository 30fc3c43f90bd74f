/*
 * Forwards calls to the window's functions once they are set; a message without a window can still
 * be logged.
 */
#include "core/uibridge.h"

#include "core/log.h"

UiBridge g_uiBridge;

void gf_bridgeInvalidateOptionsBand()
{
    if (g_uiBridge.invalidateOptionsBand)
        g_uiBridge.invalidateOptionsBand();
}

void gf_bridgeShowMessage(std::string_view text, bool log)
{
    if (g_uiBridge.showMessage)
        g_uiBridge.showMessage(text, log);
    else if (log)
        gf_logLine(text);
}
