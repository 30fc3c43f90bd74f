// Painting of the main window's five bands.
#include "app/paint.h"

#include "app/windowsources.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/range.h"
#include "core/settings.h"
#include "core/version.h"

#include <climits>

#include <fmt/format.h>

// Paints the whole window anew from values that other code has left in g_mainWindow and in the
// settings. lf_paintWindow puts the canvas into paintDc, fills the bands, draws the lines and then
// calls one method per group of texts; these draw through lf_drawText, lf_line and lf_fill, which
// reach the canvas through paintDc. It must therefore be set before and is cleared after. Most
// values are single atomics or copies, and the message texts are read under messageMutex. Colour
// carries the state: mostly green for good, yellow for waiting or worth a look, red for absent,
// and grey for a setting that has no effect now.
std::string gf_titleNotice()
{
    return fmt::format("Live traffic for P3D v{}", gf_simMajorVersion());
}

namespace {

// Error code of a text that has no Unicode form (ERROR_NO_UNICODE_TRANSLATION).
constexpr int NO_UNICODE_TRANSLATION = 1113;

UiColour lf_greyUnless(bool condition)
{
    return condition ? g_blackColour : g_greyColour;
}

// Unlike lf_drawText, this and lf_fill use paintDc without a null test, so they may be called only
// while lf_paintWindow is running.
void lf_line(const UiPen& pen, int x0, int y0, int x1, int y1)
{
    gf_uiLine(*g_mainWindow.paintDc, pen, x0, y0, x1, y1);
}

void lf_fill(const UiRect& rect, const UiBrush& brush)
{
    gf_uiFillRect(*g_mainWindow.paintDc, rect, brush);
}

// Finds the brush by comparing colour values. A colour other than green, yellow or red gets the
// black brush, so a lamp in a new colour needs its own case here.
const UiBrush& lf_brushOf(UiColour colour)
{
    MainWindow& w = g_mainWindow;
    if (colour == g_greenColour)
        return w.greenBrush;
    if (colour == g_yellowColour)
        return w.yellowBrush;
    if (colour == g_redColour)
        return w.redBrush;
    return w.blackBrush;
}

// A control whose window does not exist yet counts as disabled, so its label is drawn grey.
bool lf_enabled(const ParameterControl& control)
{
    return control.hwnd && gf_uiIsEnabled(control.hwnd);
}

}  // namespace

// The caller must supply a suffix that fits the count: 3 with "s" gives "3 airports in TBLO
// folder".
std::string lf_outboxText(std::uint64_t count, std::string_view pluralSuffix, std::string_view folderName)
{
    return fmt::format("{} airport{} in {} folder", count, pluralSuffix, folderName);
}

void lf_drawText(int x, int y, std::string_view text, UiColour colour)
{
    UiCanvas* dc = g_mainWindow.paintDc;
    if (!dc)
        return;
    // A longer text would not fit a length held in an int. The log line takes just its first 64
    // bytes, so that it stays short.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        gf_logUnlessStopping(fmt::format("{} {}", text.substr(0, 64), "text too long to convert"));
        return;
    }
    gf_uiSetTextColour(*dc, colour);
    std::string error;
    // A text that cannot be converted is left out and logged, and painting goes on. The error code
    // in that line is the fixed constant above; the details are in error.
    if (!gf_uiTextOut(*dc, x, y, text, &error))
        gf_logUnlessStopping(fmt::format("{} conversion exception {}, error code: {}", text, error, NO_UNICODE_TRANSLATION));
}

void lf_drawLabel(int x, int y, std::string_view text, bool enabled)
{
    lf_drawText(x, y, text, lf_greyUnless(enabled));
}

void lf_paintStatusBand()
{
    MainWindow& w = g_mainWindow;
    bool connected = w.g_simConnected.load();
    std::string userAcTitle = w.g_windowUserAcTitle.get();
    // Red without a connection, green when the flight runs and the user aircraft has a title,
    // yellow in between. The flag and the title are each read once above, so the lamp and the
    // texts below agree with each other within one paint.
    UiColour lamp = !connected ? g_redColour
                    : (w.g_windowFlightRunning.load() && !userAcTitle.empty()) ? g_greenColour
                                                                                : g_yellowColour;
    lf_fill(g_simLampRect, lf_brushOf(lamp));
    lf_drawText(398, 63, "Sim", g_greenColour);
    if (connected) {
        std::string simText = w.g_windowSimName.get();
        std::string stand = w.g_windowUserStand.get();
        if (!stand.empty())
            simText += ", user stand " + stand;
        lf_drawText(5, 35, simText, lamp);
        // An unknown span turns the title yellow even under a green lamp; collision tests on the
        // ground then have no size for the user aircraft.
        lf_drawText(5, 63, userAcTitle, w.g_windowUserSpanKnown.load() ? lamp : g_yellowColour);
    }
    // A count of 0 is shown as "..." rather than as a number. For liveries it is red, while the
    // two addon counts next to it stay yellow.
    std::uint64_t liveries = w.g_liveryCount.load();
    if (liveries != 0)
        lf_drawText(5, 91, fmt::format("# liveries: {}", liveries), g_greenColour);
    else
        lf_drawText(5, 91, "# liveries: ...", g_redColour);
    std::uint64_t orbx = w.g_windowOrbxCount.load();
    if (orbx != 0)
        lf_drawText(141, 91, fmt::format("# {}: {}", "simaddon", orbx), w.g_windowOrbxDone.load() ? g_greenColour : g_yellowColour);
    else
        lf_drawText(141, 91, std::string("# ") + "simaddon" + ": ...", g_yellowColour);
    std::uint64_t thirdp = w.g_windowThirdpartyCount.load();
    if (thirdp != 0)
        lf_drawText(278, 91, fmt::format("# thirdp: {}", thirdp), g_greenColour);
    else
        lf_drawText(278, 91, "# thirdp: ...", g_yellowColour);

    bool authenticated = w.g_rtAuthenticated.load();
    // Blank wins over both other states. Black is also the fill of this band, so a blank lamp
    // disappears into it.
    UiColour rtLamp = w.g_windowRtLampBlank.load() ? g_blackColour : (authenticated ? g_greenColour : g_redColour);
    lf_fill(g_rtLampRect, lf_brushOf(rtLamp));
    lf_drawText(430, 63, "RT", g_greenColour);
    if (authenticated) {
        lf_drawText(458, 35, w.g_rtAccountText.get(), g_greenColour);
        int weather = w.g_weatherLamp.load();
        // A stopped reader has no label at all; a state other than stopped or receiving shows
        // yellow. The traffic label follows the same rule.
        if (weather != LAMP_STOPPED)
            lf_drawText(458, 63, "Weather", weather == LAMP_RECEIVING ? g_greenColour : g_yellowColour);
        int traffic = w.g_trafficLamp.load();
        if (traffic != LAMP_STOPPED)
            lf_drawText(458, 91, "Traffic", traffic == LAMP_RECEIVING ? g_greenColour : g_yellowColour);
    }
    lf_line(w.blackPen, 425, 29, 425, 112);
}

void lf_paintQnh()
{
    MainWindow& w = g_mainWindow;
    int weather = w.g_weatherLamp.load();
    if (w.g_rtAuthenticated.load() && (weather == LAMP_RECEIVING || weather == LAMP_WAITING)) {
        int qnh = w.g_windowQnh.load();
        // The width of 4 keeps the text equally long for 998 and 1013. A value of 0 or less draws
        // an empty text.
        lf_drawText(642, 63, qnh > 0 ? fmt::format("qnh: {:4}", qnh) : std::string(), g_greenColour);
    }
}

void lf_paintOptionLabels()
{
    MainWindow& w = g_mainWindow;
    bool timeShift = w.g_windowTimeShiftAvailable.load();
    // The time shift labels, among them "Save" and "Sim Time", turn grey together when no time
    // shift is available. Each label takes its height from the rowY of a control, so moving a
    // control's row moves its label too, while the x positions are fixed here.
    UiColour timeColour = lf_greyUnless(timeShift);
    lf_drawText(652, TIME_SHIFT_DAYS.rowY, "Time shift:", timeColour);
    lf_drawText(672, KEEP_SIM_TIME_PAR.rowY, "Save", timeColour);
    lf_drawText(672, TIME_SHIFT_HOURS.rowY, "Sim Time", timeColour);
    lf_drawText(672, LOG.rowY, "Log", g_blackColour);
    lf_drawText(768, ALWAYS_ON_TOP.rowY, "Stay on top", ALWAYS_ON_TOP.value ? g_yellowColour : g_blackColour);
    lf_drawText(768, LEARN_SOFT.rowY, "Learn Soft", g_blackColour);
    lf_drawText(672, NAV_LIGHTS_WHILE_PARKED.rowY, "Nav lights", g_blackColour);
    // The reverse of the other switches: yellow marks this one when it is off.
    lf_drawText(768, GUID_CHANGES.rowY, "GUID changes", GUID_CHANGES.value ? g_blackColour : g_yellowColour);
    lf_drawText(788, TIME_SHIFT_DAYS.rowY, "day" + gf_pluralSuffix(TIME_SHIFT_DAYS.value.load()), timeColour);
    lf_drawText(788, TIME_SHIFT_HOURS.rowY, "hour" + gf_pluralSuffix(TIME_SHIFT_HOURS.value.load()), timeColour);
    lf_drawText(788, TIME_SHIFT_MINS.rowY, "minute" + gf_pluralSuffix(TIME_SHIFT_MINS.value.load()), timeColour);
    lf_drawText(5, ALL_INSTALL_PATH.rowY, "Install path:", g_blackColour);
    lf_drawText(25, LIG_AUTOMATIC.rowY, "Scan for liveries", SCAN_LIVERIES.value ? g_yellowColour : g_blackColour);
    lf_drawText(237, LIG_AUTOMATIC.rowY, "Automatic", g_blackColour);
    lf_drawText(470, LIG_PRIORITIZE.rowY, "Prioritize", g_blackColour);
    lf_drawText(556, SUPPRESS_STUB.rowY, "Stub", g_blackColour);
    lf_drawText(25, SCAN_AIRPORTS.rowY, "Scan for addon airports", SCAN_AIRPORTS.value ? g_yellowColour : g_blackColour);
    lf_drawText(237, AFG_AUTOMATIC.rowY, "Automatic", g_blackColour);
    std::uint64_t outbox = w.g_outboxFileCount.load();
    if (outbox != 0)
        lf_drawText(323, SCAN_AIRPORTS.rowY, lf_outboxText(outbox, gf_pluralSuffix(outbox), "TBLO"), g_yellowColour);
    lf_drawText(5, MATCHING_DEPTH.rowY, "Max aircraft matching depth", g_blackColour);
    lf_drawText(258, LIGHT_AIRCRAFT.rowY, "Optional:", g_blackColour);
    lf_drawLabel(343, LIGHT_AIRCRAFT.rowY, "Light aircraft", lf_enabled(LIGHT_AIRCRAFT));
    lf_drawLabel(450, HELICOPTERS.rowY, "Helicopters", lf_enabled(HELICOPTERS));
    lf_drawLabel(556, HIGH_PERF_AIRCRAFT.rowY, "FighterJets", lf_enabled(HIGH_PERF_AIRCRAFT));
    lf_drawText(5, RANGE.rowY, "Traffic injection", g_blackColour);
    lf_drawText(163, RANGE.rowY, "Radius:", g_blackColour);
    lf_drawText(270, RANGE.rowY, "nm, or", g_blackColour);
    lf_drawText(343, AUTO_RANGE.rowY, "Auto range", g_blackColour);
    lf_drawLabel(430, AR_ABOVE_HEIGHT.rowY, "Ah:", AUTO_RANGE.value);
    lf_drawLabel(536, AR_ABOVE_HEIGHT.rowY, "ft", AUTO_RANGE.value);
    lf_drawText(5, BLOCK_CALLSIGN.rowY, "Callsigns", g_blackColour);
    lf_drawText(172, BLOCK_CALLSIGN.rowY, "Block:", g_blackColour);
    lf_drawText(5, COLLISION_USER_GND.rowY, "Collision avoidance", g_blackColour);
    lf_drawText(237, COLLISION_USER_GND.rowY, "User ground", g_blackColour);
    lf_drawText(343, COLLISION_USER_AIR.rowY, "User air", g_blackColour);
    lf_drawText(450, COLLISION_LIVE_PARKED_GND.rowY, "Live X parked", g_blackColour);

    bool busy = gf_windowStaticParkingBusy();
    lf_drawText(5, MAX_PARK_SEL.rowY, fmt::format("Airport parking{}", busy ? " active" : ""), busy ? g_yellowColour : g_blackColour);
    // One limit at zero turns its own label yellow; both at zero turn both red. With max park 0
    // and max live 20, the park label is yellow and the live label black.
    bool parkZero = MAX_PARK_SEL.value == 0;
    bool liveZero = MAX_LIVE_SEL.value == 0;
    lf_drawText(171, MAX_PARK_SEL.rowY, "Max park (static+live):",
                (parkZero && liveZero) ? g_redColour : parkZero ? g_yellowColour : g_blackColour);
    lf_drawText(401, MAX_LIVE_SEL.rowY, "Max live (park incl):",
                (parkZero && liveZero) ? g_redColour : liveZero ? g_yellowColour : g_blackColour);
    lf_drawLabel(672, STRAIGHT_PBS_ONLY.rowY, "Straight push backs only", STRAIGHT_PBS_ONLY.value);
    lf_drawText(137, DESTINATION.rowY, "Destination:", g_blackColour);
    lf_drawText(303, AIRP_RANGE.rowY, "Range:", g_blackColour);
    lf_drawText(403, AIRP_RANGE.rowY, "nm", g_blackColour);
    lf_drawText(440, AIRP_HEIGHT.rowY, "Height above gnd:", g_blackColour);
    lf_drawText(646, AIRP_HEIGHT.rowY, "ft", g_blackColour);
    int minutes = w.g_windowReparkMinutes.load();
    // The conditions on ILO and PT only repeat those under which lf_periodicDuties raises a
    // re-park, so a change there belongs here too. The range leaves out 20, the value set in the
    // minute in which the countdown starts over.
    if (gf_windowParkFileLoaded() && !busy && (!INITIAL_LOAD_ONLY.value || RT_PARKTRAFFIC_ONLY.value) && minutes >= 1 &&
        minutes <= 19)
        lf_drawText(5, AIRP_RANGE.rowY, fmt::format("(next in {} min)", minutes), g_blackColour);
    bool ptOnly = RT_PARKTRAFFIC_ONLY.value;
    // With PT only on, the labels of the settings for generated parking are grey, ILO included,
    // whatever their own values are.
    UiColour fake = ptOnly ? g_greyColour : g_blackColour;
    lf_drawText(25, PARK_FAKE.rowY, "Fake", fake);
    lf_drawText(91, WEEK.rowY, "Week", fake);
    lf_drawText(171, PARK_SOFT.rowY, "Soft", fake);
    lf_drawText(264, parking_percentage.rowY, "Target: ", fake);
    lf_drawText(363, parking_percentage.rowY, "%", fake);
    lf_drawText(450, INITIAL_LOAD_ONLY.rowY, "ILO",
                ptOnly ? g_greyColour : INITIAL_LOAD_ONLY.value ? g_yellowColour : g_blackColour);
    lf_drawText(506, MAX_FIT_FL.rowY, "Max fit:", fake);
    lf_drawText(662, RT_PARKTRAFFIC_ONLY.rowY, "PT only", g_blackColour);
}

void lf_paintStatsBand()
{
    MainWindow& w = g_mainWindow;
    WindowParkAirport park = gf_windowParkAirport();
    // Without a park airport the band keeps the plain black fill it got from lf_paintWindow.
    if (park.code.empty())
        return;
    int y0 = w.g_windowStatsRowY.load();
    int y1 = y0 + 28;
    bool read = w.g_windowParkFileRead.load();
    lf_drawText(5, y0, park.displayName, read ? g_greenColour : g_yellowColour);
    // Until the parking file has been read, the airport's name in yellow is all that is shown; the
    // figures below depend on that file.
    if (!read)
        return;
    bool ptOnly = RT_PARKTRAFFIC_ONLY.value;
    lf_drawText(85, y0,
                fmt::format(" {}, {}{}, wk={}", w.g_windowParkAirportName.get(), w.g_windowParkPublisher.get(),
                            w.g_windowParkHandmade.load() ? " (h)" : w.g_windowParkLearned.load() ? " (learned)" : "",
                            gf_windowRtTrafficWeek()),
                g_greenColour);
    lf_drawText(370, y0, w.g_windowSoftOnly.load() ? "*S*" : "", g_greenColour);
    if (!ptOnly)
        lf_drawText(430, y0, fmt::format("qf: {}", w.g_windowParkQuality.get()), g_greenColour);
    if (!park.userStand.empty())
        lf_drawText(571, y0, fmt::format("reserved stand: {}", park.userStand),
                    w.g_windowUserStandFound.load() ? g_greenColour : g_redColour);
    lf_drawText(748, y0, fmt::format("# updates: {:4}", w.g_windowUpdateCount.load()), g_greenColour);
    lf_drawText(5, y1, fmt::format("# stands: {:3}", w.g_windowStandCount.load()), g_greenColour);
    lf_drawText(111, y1, fmt::format("parked live: {:3}", w.g_liveParkedCount.load()), g_greenColour);
    float liveHours = w.g_liveParkedHours.load();
    // An average of 0 is left out, not shown as a fit of zero.
    if (liveHours > 0)
        lf_drawText(249, y1, fmt::format("average fit: {}", gf_floatText(liveHours)), g_greenColour);
    // The static count needs a budget above 0. A budget of exactly 0 shows "no max park live"
    // further down instead, unless PT only is on, which hides both forms of that text.
    int budget = w.g_parkBudget.load();
    if (budget > 0) {
        lf_drawText(430, y1, fmt::format("parked static: {:3}", w.g_staticCount.load()), g_greenColour);
        float staticHours = w.g_staticParkedHours.load();
        if (!WEEK.value && staticHours > 0)
            lf_drawText(571, y1, fmt::format("average fit: {}", gf_floatText(staticHours)), g_greenColour);
    }
    if (!ptOnly) {
        if (budget == 0)
            lf_drawText(708, y1, "no max park live", g_greenColour);
        else
            lf_drawText(708, y1, fmt::format("max park: {:3} (={} %)", budget, w.g_parkBudgetPercent.load()), g_greenColour);
    }
}

void lf_paintWindow(UiCanvas* dc)
{
    MainWindow& w = g_mainWindow;
    // From here to the end of the method the drawing helpers have a canvas. The fills must come
    // before lines and texts, since a later fill would cover them.
    w.paintDc = dc;
    lf_fill(g_titleBandRect, w.blackBrush);
    lf_fill(g_statusBandRect, w.blackBrush);
    lf_fill(g_statsBandRect, w.blackBrush);
    lf_fill(g_optionsBandRect, w.optionsBrush);
    lf_fill(g_messageBandRect, w.greenBrush);
    lf_line(w.whitePen, 0, 28, 880, 28);
    lf_line(w.whitePen, 0, 113, 880, 113);
    lf_line(w.whitePen, 0, 449, 880, 449);
    lf_line(w.whitePen, 0, 392, 880, 392);
    // Keeps the texts that follow from painting a box of background colour over the bands and
    // lines.
    gf_uiSetTransparentBackground(*dc, true);
    lf_drawText(3, 7, fmt::format("Version {}", g_programVersion.toString()), g_greenColour);
    lf_drawText(390, 7, g_shortTitle, g_greenColour);
    lf_drawText(632, 7, gf_titleNotice(), g_greenColour);
    for (const UiLine& l : w.separatorLines)
        lf_line(w.blackPen, l.x0, l.y0, l.x1, l.y1);
    lf_line(w.blackPen, 642, 140, 642, 308);
    lf_paintStatusBand();
    lf_paintQnh();
    int traffic = w.g_trafficLamp.load();
    // The same rule as for the qnh above it: the number appears once signed in, as long as the
    // reader is receiving or waiting.
    if (w.g_rtAuthenticated.load() && (traffic == LAMP_RECEIVING || traffic == LAMP_WAITING))
        lf_drawText(642, 91, fmt::format("live: {:3}", w.g_liveActiveCount.load()), g_greenColour);
    lf_paintOptionLabels();
    lf_paintStatsBand();
    {
        // The lock spans both the test and the drawing, so neither text can change in between. An
        // error hides the message and turns the band red; once the error text is empty, the next
        // paint shows the message again on green.
        std::lock_guard lock(w.messageMutex);
        if (!w.g_windowErrorText.empty()) {
            lf_fill(g_messageBandRect, w.redBrush);
            lf_drawText(3, 455, w.g_windowErrorText, g_yellowColour);
        } else {
            lf_fill(g_messageBandRect, w.greenBrush);
            if (!w.g_windowMessageText.empty())
                lf_drawText(3, 455, w.g_windowMessageText, g_yellowColour);
        }
    }
    // Afterwards lf_drawText returns without drawing, instead of using a canvas whose paint is
    // over.
    w.paintDc = nullptr;
}
