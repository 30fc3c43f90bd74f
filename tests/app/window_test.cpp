// The main window: its controls, its first paint, the paint after each state change, its
// position rules, the close box and the start of the controller.
#include "appfixture.h"

#include "app/entry.h"
#include "app/runflags.h"
#include "core/folders.h"
#include "core/messageline.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "scenery/parkairport.h"
#include "scenery/trafficweek.h"
#include "traffic/staticparking.h"

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

using qlbytest::AppWindowTest;

namespace {

// Drives the main window through a UI layer whose screen can be read back, and compares pixels,
// texts with their places and colours, and control states. Most tests open the window, change
// fields of g_mainWindow or settings, repaint one band and read the screen that repaint returns;
// an assignment alone changes nothing on screen. The tests of position and closing work through
// posted messages and pump the queue. Window, settings and stop state are global, so a test that
// opens a second window resets the first.
std::vector<std::string> lf_sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Looks a text up by its exact origin and returns its colour and text in one string. "none" means
// that nothing was drawn there, which differs from a colour followed by a comma and nothing: that
// is an empty text that was drawn. The first match wins.
std::string lf_item(const UiScreen& s, std::string_view band, int x, int y)
{
    for (const UiTextItem& t : gf_uiTextsIn(s, band))
        if (t.x == x && t.y == y)
            return gf_colourText(t.colour) + "," + t.text;
    return "none";
}

// Written as gf_colourText writes them, so that expected lines can be put together by joining
// strings.
const std::string GREEN = "#32CD32", YELLOW = "#FFFF00", RED = "#FF0000", BLACK = "#000000", GREY = "#A0A0A0";

TEST_F(AppWindowTest, TheControlsSitAtTheirIdsAndPlaces)
{
    openWindow();
    UiScreen s = gf_uiScreen();
    EXPECT_EQ(s.title, "QLBY_P3D");
    EXPECT_EQ(s.windowRect, (UiRect{400, 20, 1280, 536}));
    struct Expected {
        std::uint16_t id;
        UiControlKind kind;
        int x, y, w, h;
        bool enabled;
    };
    using K = UiControlKind;
    // The height of a combo box includes its drop-down list: 32808 is 120 high at y 198, although
    // the next combo in that column already starts at y 226.
    const std::vector<Expected> table{
        {32788, K::edit, 111, 119, 1200, 16, false},  {32797, K::checkbox, 5, 149, 12, 12, true},
        {32798, K::checkbox, 217, 149, 12, 12, true}, {32799, K::checkbox, 450, 149, 12, 12, true},
        {32800, K::checkbox, 536, 149, 12, 12, true}, {32779, K::checkbox, 652, 149, 12, 12, true},
        {32771, K::checkbox, 748, 149, 12, 12, true}, {32801, K::checkbox, 5, 177, 12, 12, true},
        {32802, K::checkbox, 217, 177, 12, 12, true}, {32778, K::checkbox, 652, 177, 12, 12, true},
        {32777, K::checkbox, 748, 177, 12, 12, true}, {32808, K::combo, 217, 198, 40, 120, true},
        {32809, K::checkbox, 323, 205, 12, 12, true}, {32810, K::checkbox, 430, 205, 12, 12, true},
        {32811, K::checkbox, 536, 205, 12, 12, true}, {32773, K::checkbox, 748, 205, 12, 12, true},
        {32818, K::combo, 217, 226, 50, 200, true},   {32819, K::checkbox, 323, 233, 12, 12, true},
        {32820, K::combo, 455, 226, 70, 230, true},   {32859, K::edit, 748, 259, 30, 16, false},
        {32834, K::checkbox, 217, 289, 12, 12, true}, {32833, K::checkbox, 323, 289, 12, 12, true},
        {32835, K::checkbox, 430, 289, 12, 12, true}, {32862, K::checkbox, 652, 233, 12, 12, true},
        {32860, K::edit, 748, 231, 30, 16, false},    {32828, K::edit, 217, 259, 100, 16, false},
        {32829, K::button, 323, 257, 70, 20, false},  {32863, K::checkbox, 652, 289, 12, 12, true},
        {32861, K::edit, 748, 287, 30, 16, false},    {32846, K::combo, 323, 310, 55, 144, true},
        {32847, K::combo, 536, 310, 55, 144, true},   {32839, K::edit, 217, 343, 50, 16, false},
        {32840, K::combo, 353, 338, 45, 144, true},   {32841, K::combo, 566, 338, 70, 230, true},
        {32856, K::checkbox, 652, 317, 12, 12, true}, {32852, K::checkbox, 5, 373, 12, 12, true},
        {32854, K::checkbox, 71, 373, 12, 12, true},  {32851, K::checkbox, 151, 373, 12, 12, true},
        {32848, K::edit, 323, 371, 34, 16, false},    {32850, K::checkbox, 430, 373, 12, 12, true},
        {32855, K::edit, 566, 371, 34, 16, false},    {32857, K::checkbox, 642, 373, 12, 12, true},
        {32838, K::button, 758, 341, 90, 20, false},  {32858, K::button, 758, 369, 90, 20, false},
    };
    // The lookup by id below finds missing controls but would not notice an additional one; the
    // count does.
    ASSERT_EQ(s.controls.size(), table.size());
    for (const Expected& e : table) {
        const UiControlState* c = gf_uiFindControlState(s, e.id);
        ASSERT_NE(c, nullptr) << e.id;
        EXPECT_EQ(c->kind, e.kind) << e.id;
        // The outer parentheses are needed: without them the preprocessor would split the macro's
        // arguments at the commas inside the braces.
        EXPECT_EQ((UiRect{c->x, c->y, c->width, c->height}), (UiRect{e.x, e.y, e.w, e.h})) << e.id;
        EXPECT_EQ(c->enabled, e.enabled) << e.id;
        if (e.kind == K::edit) {
            EXPECT_TRUE(c->subclassed) << e.id;
            EXPECT_TRUE(c->colours.opaque);
            // Two colours meet in one edit field: the options colour directly behind the
            // characters, white from the brush for the rest. The first one shows only because the
            // text is drawn opaque.
            EXPECT_EQ(c->colours.textBackground, gf_rgb(153, 204, 255));
            EXPECT_EQ(c->colours.brush.colour, gf_rgb(255, 255, 255));
        }
    }
    // Check boxes show their settings' defaults; the buttons carry their captions.
    EXPECT_TRUE(gf_uiFindControlState(s, 32797)->checked);   // SCAN_LIVERIES
    EXPECT_FALSE(gf_uiFindControlState(s, 32771)->checked);  // ALWAYS_ON_TOP
    EXPECT_EQ(gf_uiFindControlState(s, 32829)->text, "Unblock");
    EXPECT_EQ(gf_uiFindControlState(s, 32838)->text, "Re-read");
    EXPECT_EQ(gf_uiFindControlState(s, 32858)->text, "Flush static");
}

TEST_F(AppWindowTest, TheTitleBandNamesTheSimulatorVersionInUse)
{
    openWindow();
    struct Case {
        const char* installPath;
        int p3dVersion;
        // The version named in the install path wins over P3D_VERSION: a path ending in v6 with
        // the setting at 5 gives v6. A path without a version, such as D:\P3D, or an empty one
        // falls back to the setting.
        const char* notice;
    } cases[] = {
        {"C:\\Program Files\\Lockheed Martin\\Prepar3D v6", 5, "Live traffic for P3D v6"},
        {"C:\\Program Files\\Lockheed Martin\\Prepar3D v5", 6, "Live traffic for P3D v5"},
        {"D:\\P3D", 6, "Live traffic for P3D v6"},
        {"", 5, "Live traffic for P3D v5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installPath);
        SIM_INSTALL_PATH.value = std::string(c.installPath);
        P3D_VERSION.value = c.p3dVersion;
        const std::vector<std::string> title = textLines(repaint(g_titleBandRect), "title");
        // Stops the test here if a line is missing, since title[2] is read next.
        ASSERT_EQ(title.size(), 3u);
        EXPECT_EQ(title[2], "632,7," + GREEN + "," + c.notice);
    }
    // Settings are globals and outlive the window, so the changed ones are put back.
    SIM_INSTALL_PATH.value = std::string();
    P3D_VERSION.value = 5;
}

TEST_F(AppWindowTest, TheFirstPaintShowsNothingConnected)
{
    openWindow();
    UiScreen s = gf_uiScreen();
    EXPECT_EQ(textLines(s, "title"), (std::vector<std::string>{"3,7," + GREEN + ",Version 11.2.0",
                                                                "390,7," + GREEN + ",QLBY_P3D",
                                                                "632,7," + GREEN + ",Live traffic for P3D v5"}));
    // Sorted on both sides: which texts are drawn, and where, matters here, but not the order of
    // drawing.
    EXPECT_EQ(lf_sorted(textLines(s, "status")),
              lf_sorted({"398,63," + GREEN + ",Sim", "5,91," + RED + ",# liveries: ...",
                         "141,91," + YELLOW + ",# simaddon: ...", "278,91," + YELLOW + ",# thirdp: ...",
                         "430,63," + GREEN + ",RT"}));
    // Without an airport or a message these two bands draw no text at all, not even an empty one.
    EXPECT_TRUE(textLines(s, "stats").empty());
    EXPECT_TRUE(textLines(s, "message").empty());
    EXPECT_EQ(gf_uiPixel(410, 50), g_redColour);    // simulator lamp
    EXPECT_EQ(gf_uiPixel(440, 50), g_blackColour);  // RealTraffic lamp, blank
    EXPECT_EQ(gf_uiPixel(425, 50), g_blackColour);  // the line between the lamps
    EXPECT_EQ(gf_uiPixel(500, 460), g_greenColour);
    EXPECT_EQ(gf_uiPixel(300, 130), g_optionsColour);
    EXPECT_EQ(gf_uiPixel(300, 20), g_blackColour);
    EXPECT_EQ(gf_uiPixel(300, 420), g_blackColour);
    // The white lines between the bands. They are crossed at x 100 only, so this says nothing
    // about their length.
    for (int y : {28, 113, 392})
        EXPECT_EQ(gf_uiPixel(100, y), g_whiteColour) << y;
    EXPECT_EQ(gf_uiPixel(100, 449), g_greenColour);  // the message line is filled again after the lines
    for (int y : {140, 168, 196, 224, 252, 280, 308})
        EXPECT_EQ(gf_uiPixel(100, y), g_blackColour) << y;
    EXPECT_EQ(gf_uiPixel(700, 168), g_optionsColour);  // the short separators end at 642
    EXPECT_EQ(gf_uiPixel(642, 200), g_blackColour);
    EXPECT_EQ(gf_uiPixel(100, 480), g_blackColour);    // below the bands: the class background

    // The colours are those of the default settings: both scan options are on and therefore
    // yellow, while most labels are black. Each entry holds the text's origin, colour and wording,
    // so a label that moves by one pixel fails as well.
    std::vector<std::string> labels{
        "652,259," + BLACK + ",Time shift:",   "672,287," + BLACK + ",Save",
        "672,231," + BLACK + ",Sim Time",      "672,147," + BLACK + ",Log",
        "768,147," + BLACK + ",Stay on top",   "768,175," + BLACK + ",Learn Soft",
        "672,175," + BLACK + ",Nav lights",    "768,203," + BLACK + ",GUID changes",
        "788,259," + BLACK + ",days",          "788,231," + BLACK + ",hours",
        "788,287," + BLACK + ",minutes",       "5,119," + BLACK + ",Install path:",
        "25,147," + YELLOW + ",Scan for liveries", "237,147," + BLACK + ",Automatic",
        "470,147," + BLACK + ",Prioritize",    "556,147," + BLACK + ",Stub",
        "25,175," + YELLOW + ",Scan for addon airports", "237,175," + BLACK + ",Automatic",
        "5,203," + BLACK + ",Max aircraft matching depth", "258,203," + BLACK + ",Optional:",
        "343,203," + BLACK + ",Light aircraft", "450,203," + BLACK + ",Helicopters",
        "556,203," + BLACK + ",FighterJets",   "5,231," + BLACK + ",Traffic injection",
        "163,231," + BLACK + ",Radius:",       "270,231," + BLACK + ",nm, or",
        "343,231," + BLACK + ",Auto range",    "430,231," + BLACK + ",Ah:",
        "536,231," + BLACK + ",ft",            "5,259," + BLACK + ",Callsigns",
        "172,259," + BLACK + ",Block:",        "5,287," + BLACK + ",Collision avoidance",
        "237,287," + BLACK + ",User ground",   "343,287," + BLACK + ",User air",
        "450,287," + BLACK + ",Live X parked", "5,315," + BLACK + ",Airport parking",
        "171,315," + BLACK + ",Max park (static+live):", "401,315," + BLACK + ",Max live (park incl):",
        "672,315," + GREY + ",Straight push backs only", "137,343," + BLACK + ",Destination:",
        "303,343," + BLACK + ",Range:",        "403,343," + BLACK + ",nm",
        "440,343," + BLACK + ",Height above gnd:", "646,343," + BLACK + ",ft",
        "25,371," + BLACK + ",Fake",           "91,371," + BLACK + ",Week",
        "171,371," + BLACK + ",Soft",          "264,371," + BLACK + ",Target: ",
        "363,371," + BLACK + ",%",             "450,371," + BLACK + ",ILO",
        "506,371," + BLACK + ",Max fit:",      "662,371," + BLACK + ",PT only"};
    EXPECT_EQ(lf_sorted(textLines(s, "options")), lf_sorted(labels));
}

TEST_F(AppWindowTest, TheStatusBandFollowsTheSimulatorAndTheReaders)
{
    openWindow();
    MainWindow& w = g_mainWindow;
    // Connected, no flight: yellow lamp and name.
    w.g_simConnected = true;
    w.g_windowSimName = std::string("Lockheed Martin Prepar3D v5 (5.4.9.28482)");
    UiScreen s = repaint(g_statusBandRect);
    EXPECT_EQ(gf_uiPixel(410, 50), g_yellowColour);
    EXPECT_EQ(lf_item(s, "status", 5, 35), YELLOW + ",Lockheed Martin Prepar3D v5 (5.4.9.28482)");
    EXPECT_EQ(lf_item(s, "status", 398, 63), GREEN + ",Sim");

    // A running flight with a user aircraft: green; the stand is appended; an unknown span is yellow.
    w.g_windowFlightRunning = true;
    w.g_windowUserAcTitle = std::string("Boeing 737-800");
    // The stand is added behind the simulator's name at y 35 and not to the aircraft's line at y
    // 63, which shows the title alone.
    w.g_windowUserStand = std::string("A12");
    w.g_windowUserSpanKnown = false;
    s = repaint(g_statusBandRect);
    EXPECT_EQ(gf_uiPixel(410, 50), g_greenColour);
    EXPECT_EQ(lf_item(s, "status", 5, 35), GREEN + ",Lockheed Martin Prepar3D v5 (5.4.9.28482), user stand A12");
    EXPECT_EQ(lf_item(s, "status", 5, 63), YELLOW + ",Boeing 737-800");
    w.g_windowUserSpanKnown = true;
    EXPECT_EQ(lf_item(repaint(g_statusBandRect), "status", 5, 63), GREEN + ",Boeing 737-800");

    // Counts.
    w.g_liveryCount = 1234;
    w.g_windowOrbxCount = 5;
    // The count alone does not make this text green: with 5 found it stays yellow until the done
    // flag is set. The liveries and thirdp texts need only their counts.
    w.g_windowOrbxDone = false;
    w.g_windowThirdpartyCount = 2;
    s = repaint(g_statusBandRect);
    EXPECT_EQ(lf_item(s, "status", 5, 91), GREEN + ",# liveries: 1234");
    EXPECT_EQ(lf_item(s, "status", 141, 91), YELLOW + ",# simaddon: 5");
    EXPECT_EQ(lf_item(s, "status", 278, 91), GREEN + ",# thirdp: 2");
    w.g_windowOrbxDone = true;
    EXPECT_EQ(lf_item(repaint(g_statusBandRect), "status", 141, 91), GREEN + ",# simaddon: 5");

    // RealTraffic: not authenticated (red), then authenticated with both readers.
    w.g_windowRtLampBlank = false;
    s = repaint(g_statusBandRect);
    EXPECT_EQ(gf_uiPixel(440, 50), g_redColour);
    EXPECT_EQ(lf_item(s, "status", 458, 35), "none");
    w.g_rtAuthenticated = true;
    w.g_rtAccountText = std::string("RT Professional license, 12 days left");
    // The two readers have lamps of their own: receiving gives a green word, waiting a yellow one.
    // Their numbers, in the column at x 642, stay green even while the traffic word is yellow.
    w.g_weatherLamp = LAMP_RECEIVING;
    w.g_trafficLamp = LAMP_WAITING;
    w.g_windowQnh = 1013;
    w.g_liveActiveCount = 7;
    s = repaint(g_statusBandRect);
    EXPECT_EQ(gf_uiPixel(440, 50), g_greenColour);
    EXPECT_EQ(lf_item(s, "status", 458, 35), GREEN + ",RT Professional license, 12 days left");
    EXPECT_EQ(lf_item(s, "status", 458, 63), GREEN + ",Weather");
    EXPECT_EQ(lf_item(s, "status", 458, 91), YELLOW + ",Traffic");
    EXPECT_EQ(lf_item(s, "status", 642, 63), GREEN + ",qnh: 1013");
    // The count is padded to three places, so 7 is drawn with two more blanks in front of it.
    EXPECT_EQ(lf_item(s, "status", 642, 91), GREEN + ",live:   7");

    // A QNH of 0 draws an empty text; a stopped weather reader hides its line and the QNH; a
    // stopped traffic reader hides "Traffic" and the live count.
    w.g_windowQnh = 0;
    // Here the text is still drawn, but empty; a stopped weather reader, checked next, draws
    // nothing at that place.
    EXPECT_EQ(lf_item(repaint(g_statusBandRect), "status", 642, 63), GREEN + ",");
    w.g_weatherLamp = LAMP_STOPPED;
    w.g_trafficLamp = LAMP_STOPPED;
    s = repaint(g_statusBandRect);
    EXPECT_EQ(lf_item(s, "status", 458, 63), "none");
    EXPECT_EQ(lf_item(s, "status", 642, 63), "none");
    EXPECT_EQ(lf_item(s, "status", 458, 91), "none");
    EXPECT_EQ(lf_item(s, "status", 642, 91), "none");
    // Back to nothing: a liveries count of 0 again reads "..." in red.
    w.g_liveryCount = 0;
    // g_windowFlightRunning and the name are still set from above, so this also shows that a lost
    // connection outweighs them: the lamp turns red and the name disappears.
    w.g_simConnected = false;
    s = repaint(g_statusBandRect);
    EXPECT_EQ(lf_item(s, "status", 5, 91), RED + ",# liveries: ...");
    EXPECT_EQ(lf_item(s, "status", 5, 35), "none");
    EXPECT_EQ(gf_uiPixel(410, 50), g_redColour);
}

TEST_F(AppWindowTest, TheOptionLabelsFollowTheirSettings)
{
    openWindow();
    MainWindow& w = g_mainWindow;
    ALWAYS_ON_TOP.value = true;
    // This option works the other way round from its neighbours: its label turns yellow when the
    // setting is off.
    GUID_CHANGES.value = false;
    SCAN_LIVERIES.value = false;
    w.g_windowTimeShiftAvailable = false;
    // One day takes the singular, so the unit at x 788 reads "day" where the default paint has
    // "days".
    TIME_SHIFT_DAYS.value = 1;
    // A count above 0 adds a label at x 323 that the first paint does not have.
    w.g_outboxFileCount = 3;
    AUTO_RANGE.value = false;
    STRAIGHT_PBS_ONLY.value = true;
    MAX_PARK_SEL.value = 0;
    // This label follows the enabled state of the control itself and not a setting, so the control
    // is disabled directly.
    gf_uiEnable(LIGHT_AIRCRAFT.hwnd, false);
    INITIAL_LOAD_ONLY.value = true;
    UiScreen s = repaint(g_optionsBandRect);
    EXPECT_EQ(lf_item(s, "options", 768, 147), YELLOW + ",Stay on top");
    EXPECT_EQ(lf_item(s, "options", 768, 203), YELLOW + ",GUID changes");
    EXPECT_EQ(lf_item(s, "options", 25, 147), BLACK + ",Scan for liveries");
    EXPECT_EQ(lf_item(s, "options", 652, 259), GREY + ",Time shift:");
    EXPECT_EQ(lf_item(s, "options", 788, 259), GREY + ",day");
    EXPECT_EQ(lf_item(s, "options", 323, 175), YELLOW + ",3 airports in TBLO folder");
    EXPECT_EQ(lf_item(s, "options", 430, 231), GREY + ",Ah:");
    EXPECT_EQ(lf_item(s, "options", 672, 315), BLACK + ",Straight push backs only");
    EXPECT_EQ(lf_item(s, "options", 343, 203), GREY + ",Light aircraft");
    EXPECT_EQ(lf_item(s, "options", 171, 315), YELLOW + ",Max park (static+live):");
    EXPECT_EQ(lf_item(s, "options", 401, 315), BLACK + ",Max live (park incl):");
    EXPECT_EQ(lf_item(s, "options", 450, 371), YELLOW + ",ILO");
    // The two limits are judged together. One of them at 0 turns its own label yellow, both at 0
    // turn both red; raising the parked limit to 10 below leaves only the live label yellow.
    MAX_LIVE_SEL.value = 0;
    s = repaint(g_optionsBandRect);
    EXPECT_EQ(lf_item(s, "options", 171, 315), RED + ",Max park (static+live):");
    EXPECT_EQ(lf_item(s, "options", 401, 315), RED + ",Max live (park incl):");
    MAX_PARK_SEL.value = 10;
    EXPECT_EQ(lf_item(repaint(g_optionsBandRect), "options", 401, 315), YELLOW + ",Max live (park incl):");

    // Parked traffic only greys the parking labels.
    RT_PARKTRAFFIC_ONLY.value = true;
    s = repaint(g_optionsBandRect);
    // These are the labels of the lowest options row. The one missing from the list, "PT only",
    // belongs to the very setting that greys the others and stays black.
    for (auto [x, text] : std::vector<std::pair<int, std::string>>{
             {25, "Fake"}, {91, "Week"}, {171, "Soft"}, {264, "Target: "}, {363, "%"}, {450, "ILO"}, {506, "Max fit:"}})
        EXPECT_EQ(lf_item(s, "options", x, 371), GREY + "," + text);
    EXPECT_EQ(lf_item(s, "options", 662, 371), BLACK + ",PT only");

    // The busy static parking and the minutes to the next re-park.
    g_staticParkingBusy = true;
    // The longer text takes the place of "Airport parking" at the same origin, so one lookup tells
    // the two states apart.
    EXPECT_EQ(lf_item(repaint(g_optionsBandRect), "options", 5, 315), YELLOW + ",Airport parking active");
    g_staticParkingBusy = false;
    g_parkFileLoaded = true;
    INITIAL_LOAD_ONLY.value = false;
    // The values lie on both sides of each limit: the text is shown from 1 to 19 minutes and left
    // out at 0 and at 20.
    for (auto [minutes, shown] : std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {19, true}, {20, false}}) {
        w.g_windowReparkMinutes = minutes;
        EXPECT_EQ(lf_item(repaint(g_optionsBandRect), "options", 5, 343),
                  shown ? BLACK + ",(next in " + std::to_string(minutes) + " min)" : "none")
            << minutes;
    }
    // With the initial load only the minutes show only in parked-traffic mode.
    INITIAL_LOAD_ONLY.value = true;
    // RT_PARKTRAFFIC_ONLY is still true from the checks above, so the minutes show here and vanish
    // once it is switched off below.
    w.g_windowReparkMinutes = 5;
    EXPECT_EQ(lf_item(repaint(g_optionsBandRect), "options", 5, 343), BLACK + ",(next in 5 min)");
    RT_PARKTRAFFIC_ONLY.value = false;
    EXPECT_EQ(lf_item(repaint(g_optionsBandRect), "options", 5, 343), "none");
}

TEST_F(AppWindowTest, TheStatisticsBandShowsTheParkAirport)
{
    openWindow();
    MainWindow& w = g_mainWindow;
    {
        // The airport's values are written under their mutex, and the block releases it before the
        // repaint that reads them.
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirport.code = "EDDL";
        g_parkAirport.iata = "DUS";
        g_parkAirportIcao = "EDDL";
        g_userStand = "A12";
    }
    UiScreen s = repaint(g_statsBandRect);
    // As long as no parking file is read, the band holds the airport code alone, in yellow. The
    // same line turns green once g_windowParkFileRead is set.
    EXPECT_EQ(textLines(s, "stats"), (std::vector<std::string>{"5,399," + YELLOW + ",EDDL (DUS)"}));

    w.g_windowParkFileRead = true;
    w.g_windowParkAirportName = std::string("Duesseldorf");
    w.g_windowParkPublisher = std::string("Stock");
    w.g_windowParkHandmade = true;
    // The week appears as "wk=7" at the end of the airport's description, behind name, publisher
    // and origin mark.
    g_rtTrafficWeek = 7;
    w.g_windowSoftOnly = true;
    w.g_windowParkQuality = std::string("62/30");
    w.g_windowUpdateCount = 12;
    w.g_windowStandCount = 118;
    w.g_liveParkedCount = 4;
    // Hours are written without needless decimals: 2.5f becomes "2.5", while 3.0f below becomes
    // "3".
    w.g_liveParkedHours = 2.5f;
    w.g_parkBudget = 35;
    w.g_parkBudgetPercent = 30;
    w.g_staticCount = 33;
    w.g_staticParkedHours = 3.0f;
    s = repaint(g_statsBandRect);
    // Compared in drawing order, upper row first. Numbers are padded to the width of their field:
    // the budget of 35 takes three places and the 12 updates take four. The reserved stand is red
    // because g_windowUserStandFound is not set yet.
    EXPECT_EQ(textLines(s, "stats"),
              (std::vector<std::string>{"5,399," + GREEN + ",EDDL (DUS)",
                                        "85,399," + GREEN + ", Duesseldorf, Stock (h), wk=7",
                                        "370,399," + GREEN + ",*S*",
                                        "430,399," + GREEN + ",qf: 62/30",
                                        "571,399," + RED + ",reserved stand: A12",
                                        "748,399," + GREEN + ",# updates:   12",
                                        "5,427," + GREEN + ",# stands: 118",
                                        "111,427," + GREEN + ",parked live:   4",
                                        "249,427," + GREEN + ",average fit: 2.5",
                                        "430,427," + GREEN + ",parked static:  33",
                                        "571,427," + GREEN + ",average fit: 3",
                                        "708,427," + GREEN + ",max park:  35 (=30 %)"}));

    // A learned file that was read is marked unless the file is handmade.
    w.g_windowParkLearned = true;
    EXPECT_EQ(lf_item(repaint(g_statsBandRect), "stats", 85, 399), GREEN + ", Duesseldorf, Stock (h), wk=7");
    w.g_windowParkHandmade = false;
    EXPECT_EQ(lf_item(repaint(g_statsBandRect), "stats", 85, 399), GREEN + ", Duesseldorf, Stock (learned), wk=7");
    w.g_windowParkLearned = false;
    EXPECT_EQ(lf_item(repaint(g_statsBandRect), "stats", 85, 399), GREEN + ", Duesseldorf, Stock, wk=7");

    // Parked traffic only: no quality factor and no max park; WEEK hides the static fit.
    RT_PARKTRAFFIC_ONLY.value = true;
    WEEK.value = true;
    // Only the colour depends on this flag: the reserved stand turns from red to green and keeps
    // its text.
    w.g_windowUserStandFound = true;
    w.g_windowSoftOnly = false;
    s = repaint(g_statsBandRect);
    EXPECT_EQ(lf_item(s, "stats", 430, 399), "none");
    EXPECT_EQ(lf_item(s, "stats", 708, 427), "none");
    EXPECT_EQ(lf_item(s, "stats", 571, 427), "none");
    EXPECT_EQ(lf_item(s, "stats", 571, 399), GREEN + ",reserved stand: A12");
    // With soft-only off the mark is drawn as an empty text, unlike the quality factor beside it,
    // which is not drawn at all.
    EXPECT_EQ(lf_item(s, "stats", 370, 399), GREEN + ",");
    RT_PARKTRAFFIC_ONLY.value = false;
    // A budget of 0 is put into words instead of a number. It also removes the parked static text,
    // although g_staticCount is still 33.
    w.g_parkBudget = 0;
    s = repaint(g_statsBandRect);
    EXPECT_EQ(lf_item(s, "stats", 708, 427), GREEN + ",no max park live");
    EXPECT_EQ(lf_item(s, "stats", 430, 427), "none");

    gf_clearParkAirport();
    EXPECT_TRUE(textLines(repaint(g_statsBandRect), "stats").empty());
}

TEST_F(AppWindowTest, ARepaintShowsOnlyWhatItsBandHolds)
{
    openWindow();
    g_mainWindow.g_liveryCount = 9;
    // The message band is repainted, the status band is not: the old count stays on screen.
    gf_showMessage("hello", false);
    // Showing a message only marks its band for painting; the paint itself happens while the queue
    // is pumped.
    pump();
    UiScreen s = gf_uiScreen();
    EXPECT_EQ(lf_item(s, "message", 3, 455), YELLOW + ",hello");
    EXPECT_EQ(lf_item(s, "status", 5, 91), RED + ",# liveries: ...");
}

// ---- position ----

void lf_writePosition(const std::string& x, const std::string& y)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<parameters>\n";
    // An empty string leaves the parameter out, which gives a valid file without a stored
    // position.
    if (!x.empty())
        xml += "<parameter name=\"MAIN_WINDOW_X\" value=\"" + x + "\" />\n";
    if (!y.empty())
        xml += "<parameter name=\"MAIN_WINDOW_Y\" value=\"" + y + "\" />\n";
    qlbytest::writeFile(g_parametersXmlPath, xml + "</parameters>\n");
}

TEST_F(AppWindowTest, TheStoredPositionIsUsedUnlessItLiesOnALimit)
{
    struct Case {
        std::string x, y;
        int openX, openY;
        // What the file holds after opening; nullopt means that the entry is still missing.
        std::optional<std::string> savedX;
    };
    // Each coordinate is judged for itself: with x 30000 and y 100 only x goes back to its default
    // of 400. The limits themselves, 30000 and -30000, already count as unusable. A replaced value
    // is written back to the file, but a missing one is not added.
    for (const Case& c : std::vector<Case>{{"30000", "100", 400, 100, "400"},
                                           {"50000", "100", 400, 100, "400"},
                                           {"-30000", "-30000", 400, 20, "400"},
                                           {"5000", "-2000", 5000, -2000, "5000"},  // off every screen: used as it is
                                           {"", "", 400, 20, std::nullopt}}) {
        // The window of the previous case has to go before another can be opened.
        gf_uiReset();
        qlbytest::resetWindowState();
        // Sets the defaults again. Otherwise the 5000 of the fourth case could still be in memory
        // when the last case, which stores nothing, expects 400.
        g_mainWindow.MAIN_WINDOW_X.value = 400;
        g_mainWindow.MAIN_WINDOW_Y.value = 20;
        // Has to come before openWindow(), since opening is what reads the file.
        lf_writePosition(c.x, c.y);
        openWindow();
        EXPECT_EQ(gf_uiScreen().windowRect.left, c.openX) << c.x;
        EXPECT_EQ(gf_uiScreen().windowRect.top, c.openY) << c.y;
        EXPECT_EQ(qlbytest::savedValue("MAIN_WINDOW_X"), c.savedX) << c.x;
    }
    // No parameters.xml: the defaults, nothing saved.
    gf_uiReset();
    std::filesystem::remove(g_parametersXmlPath);
    // A value that is not the usual default shows that the position comes from the variable when
    // there is no file.
    g_mainWindow.MAIN_WINDOW_X.value = 123;
    openWindow();
    EXPECT_EQ(gf_uiScreen().windowRect.left, 123);
    EXPECT_FALSE(std::filesystem::exists(g_parametersXmlPath));
}

TEST_F(AppWindowTest, TheEndStoresThePositionAndQuits)
{
    openWindow();
    // One negative coordinate and one far outside usual screens: both have to be stored unchanged.
    gf_uiMoveWindowTo(-250, 7000);
    // The same message that the controller posts when its run is over; here the test sends it
    // without any run.
    gf_uiPostMessage(g_mainWindow.hwndMain.load(), WM_APP + 2);
    EXPECT_FALSE(gf_uiPumpPending());  // WM_QUIT taken
    EXPECT_EQ(qlbytest::savedValue("MAIN_WINDOW_X"), "-250");
    EXPECT_EQ(qlbytest::savedValue("MAIN_WINDOW_Y"), "7000");
    // The UTC time closes the log.
    std::string log = work->log();
    // Matches a line such as "Thu Jan 01 00:00:00 1970" with its CR LF as the very last thing in
    // the log, so nothing may be written after it.
    EXPECT_TRUE(std::regex_search(log, std::regex("\\n[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\\r\\n$")))
        << log;

    // Closed while minimised: the position stays what it was.
    gf_uiReset();
    qlbytest::resetWindowState();
    openWindow();
    // Opening again proves that the stored value is also read back, and gives the minimised case a
    // known starting point.
    EXPECT_EQ(gf_uiScreen().windowRect.left, -250);
    // Windows reports a minimised window at about -32000. Stored like that, the position would lie
    // beyond the limit and be replaced by the default at the next start.
    gf_uiMinimise(true);
    gf_uiPostMessage(g_mainWindow.hwndMain.load(), WM_APP + 2);
    EXPECT_FALSE(gf_uiPumpPending());
    EXPECT_EQ(qlbytest::savedValue("MAIN_WINDOW_X"), "-250");
    EXPECT_EQ(qlbytest::savedValue("MAIN_WINDOW_Y"), "7000");
}

// ---- close box and controller ----

TEST_F(AppWindowTest, TheCloseBoxAsksTheRunToEnd)
{
    openWindow();
    g_restartPending = false;
    // Only the flag is set and no controller thread exists, so nothing answers the request and its
    // effects can be checked at leisure.
    g_controllerRunning = true;  // a run that will end on the request
    gf_uiClickCloseBox();
    pump();
    EXPECT_TRUE(g_closeRequested.load());
    EXPECT_TRUE(g_stopRequested.load());
    EXPECT_EQ(g_exitReason.load(), ExitReason::UserClosedSim);
    // The notice appears on the message line in yellow but, as the next check shows, not in the
    // log.
    EXPECT_EQ(lf_item(gf_uiScreen(), "message", 3, 455), YELLOW + ",Close window button clicked, closing QLBY_P3D ...");
    EXPECT_EQ(work->log().find("Close window button clicked"), std::string::npos);
    EXPECT_TRUE(gf_uiScreen().exists);  // the window stays open

    // A second click shows the text again and keeps the reason.
    gf_clearMessage();
    // The line was cleared just before, so the text found below can only come from this second
    // click.
    gf_uiClickCloseBox();
    pump();
    EXPECT_EQ(lf_item(gf_uiScreen(), "message", 3, 455), YELLOW + ",Close window button clicked, closing QLBY_P3D ...");
    EXPECT_EQ(g_exitReason.load(), ExitReason::UserClosedSim);
    EXPECT_EQ(g_closeClicks.load() >= 2, true);

    // A reason requested earlier stays.
    gf_resetStopState();
    gf_requestStop(ExitReason::SimConnectError, 9);
    gf_uiClickCloseBox();
    pump();
    EXPECT_EQ(g_exitReason.load(), ExitReason::SimConnectError);
    EXPECT_TRUE(g_closeRequested.load());
}

TEST_F(AppWindowTest, OneControllerRunsAtATime)
{
    openWindow();
    UiHwnd w = g_mainWindow.hwndMain.load();
    // The first run is pending: WM_APP+1 starts it; more WM_APP+1 start nothing while it runs.
    gf_uiPostMessage(w, WM_APP + 1);
    // Both messages are in the queue before the first pump. The first takes the pending flag and
    // starts the run, and the second finds nothing left to start.
    gf_uiPostMessage(w, WM_APP + 1);
    pump();
    EXPECT_TRUE(g_controllerRunning.load());
    EXPECT_FALSE(g_restartPending.load());
    // This one arrives while the run is in progress, a different case from two messages that were
    // queued together.
    gf_uiPostMessage(w, WM_APP + 1);
    pump();
    EXPECT_TRUE(g_controllerRunning.load());

    // The run ends with the close box (whatever its start-up met): the controller posts
    // WM_APP+2, which quits.
    gf_uiClickCloseBox();
    // The controller ends on its own thread and posts its message at a time the test cannot know,
    // so the queue is pumped again and again until it reports the quit.
    EXPECT_TRUE(qlbytest::waitFor([] { return !gf_uiPumpPending(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(g_controllerRunning.load());
    EXPECT_NE(work->log().find("Exiting: "), std::string::npos);
}

TEST_F(AppWindowTest, WithoutAControllerTheCloseBoxEndsTheProgram)
{
    openWindow();
    // With no run pending and none active there is nobody to post the final message later, so the
    // click itself has to lead to the quit within one pump.
    g_restartPending = false;
    g_controllerRunning = false;
    gf_uiClickCloseBox();
    EXPECT_FALSE(gf_uiPumpPending());
}

}  // namespace
