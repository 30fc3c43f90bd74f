// The main window object and band invalidation.
#include "core/mainwindow.h"

MainWindow::MainWindow()
    : MAIN_WINDOW_X(::MAIN_WINDOW_X),
      MAIN_WINDOW_Y(::MAIN_WINDOW_Y),
      redBrush(gf_uiCreateSolidBrush(g_redColour)),
      optionsBrush(gf_uiCreateSolidBrush(g_optionsColour)),
      blackBrush(gf_uiCreateSolidBrush(g_blackColour)),
      greenBrush(gf_uiCreateSolidBrush(g_greenColour)),
      yellowBrush(gf_uiCreateSolidBrush(g_yellowColour)),
      blackPen(gf_uiCreatePen(g_blackColour, 1)),
      whitePen(gf_uiCreatePen(g_whiteColour, 1)),
      separatorLines{{{0, 140, 880, 140},
                      {0, 168, 642, 168},
                      {0, 196, 642, 196},
                      {0, 224, 880, 224},
                      {0, 252, 642, 252},
                      {0, 280, 642, 280},
                      {0, 308, 880, 308}}}
{
    g_windowReady.exchange(true);
}

MainWindow::~MainWindow()
{
    paintDc = nullptr;
    hwndMain.store(UiHwnd{});
}

MainWindow g_mainWindow;

void gf_invalidateBand(const UiRect& band)
{
    UiHwnd window = g_mainWindow.hwndMain.load();
    if (window)
        gf_uiInvalidateRect(window, &band, true);
}

void gf_clearControlText(std::uint16_t controlId)
{
    gf_uiSetText(gf_uiControl(controlId), "");
}
