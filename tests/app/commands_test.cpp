// The option commands: every check box, button and combo box, with its message and saved value.
#include "appfixture.h"

#include "app/commands.h"
#include "app/controllertasks.h"
#include "app/editinput.h"
#include "app/mainloop.h"
#include "app/runflags.h"
#include "common/programview.h"
#include "core/messageline.h"
#include "core/range.h"
#include "core/stopstate.h"
#include "realtraffic/trafficreader.h"
#include "simlink/simlink.h"
#include "traffic/parkingdriver.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

#include <functional>

using qlbytest::AppWindowTest;
using qlbytest::savedValue;

namespace {

// Starts each test with an open window and the simulator counted as connected. Tests that need the
// state before the connection set the flag themselves.
class CommandsTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        openWindow();
        g_simNotYetConnected = false;
    }
    void TearDown() override
    {
        // resetWindowState touches neither this flag nor the aircraft tables, so they are put back
        // here for the tests that follow.
        g_simNotYetConnected = true;
        g_liveAcs.clear();
        g_staticAcs.clear();
        AppWindowTest::TearDown();
    }
    std::string message() { return qlbytest::messageLine(); }
    // The text must end its log line, as the CR LF is part of the search, but anything may stand
    // before it.
    bool logged(const std::string& line) { return work->log().find(line + "\r\n") != std::string::npos; }
    // Clicks a box with "before" on the message line; answers the message line afterwards.
    std::string click(const ParameterControl& box)
    {
        // The marker separates three outcomes: "before" means the command left the line alone, ""
        // that it cleared it, and other text that it wrote its own message.
        gf_showMessage("before", false);
        EXPECT_TRUE(gf_uiClick(box.controlId));
        pump();
        return message();
    }
};

// Clicks each box twice. After each click the value and the saved setting must agree, and the
// second click must bring the box back to its start.
TEST_F(CommandsTest, CheckBoxesToggleSaveAndTellTheUser)
{
    // The texts are in click order, not in on and off order, so a changed default of a box swaps
    // its two texts.
    struct Case {
        CheckboxParameter* box;
        std::string first;   // message after the first click ("before": left alone, "": cleared)
        std::string second;  // after the second
        bool firstLogged = false;
    };
    const std::string title = "QLBY_P3D";
    const std::vector<Case> cases{
        {&LIG_AUTOMATIC, "The liveries defined by your lfolder parameters will be scanned", ""},
        {&LIG_PRIORITIZE, "Liveries, for airl+model, in lower lfolders that are already available will be skipped", ""},
        {&COLLISION_LIVE_PARKED_GND, "", "Be aware, no collision avoidance with live aircraft vs parked static on the ground"},
        {&COLLISION_USER_GND, "Be aware, no collision avoidance with user aircraft on the ground", ""},
        {&COLLISION_USER_AIR, "Be aware, no collision avoidance with user aircraft in the air", ""},
        {&INITIAL_LOAD_ONLY, "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes", ""},
        {&ALWAYS_ON_TOP, "QLBY_P3D's window will remain visible", ""},
        {&SUPPRESS_STUB, "", "Exclude FSLTL-liveries titles ending with _STUB from scan"},
        {&GUID_CHANGES, "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc!", ""},
        {&AFG_AUTOMATIC, "The airports defined by your afolder parameters will be scanned", "before", true},
        {&SCAN_LIVERIES, "", "Your liveries will be scanned at the next start of QLBY_P3D, recommended after you have "
                             "add/removed AI aircraft models/liveries"},
        {&SCAN_AIRPORTS, "", "Your airports will be scanned at the next start of QLBY_P3D, recommended after you have "
                             "add/removed airports"},
        {&KEEP_SIM_TIME_PAR, "before", "before"},
        {&STRAIGHT_PBS_ONLY, "before", "before"},
        {&LOG, "before", "before"},
        {&LIGHT_AIRCRAFT, "before", "before"},
        {&HELICOPTERS, "before", "before"},
        {&HIGH_PERF_AIRCRAFT, "before", "before"},
        {&LEARN_SOFT, "before", "before"},
    };
    for (const Case& c : cases) {
        // The starting value is read from the box, so the toggle checks hold for either default.
        bool initial = c.box->value;
        EXPECT_EQ(click(*c.box), c.first) << c.box->name;
        EXPECT_EQ(c.box->value.load(), !initial) << c.box->name;
        EXPECT_EQ(gf_uiIsChecked(c.box->hwnd), !initial) << c.box->name;
        EXPECT_EQ(savedValue(c.box->name), !initial ? "true" : "false") << c.box->name;
        // An empty text would match any line end in the log and "before" is the test's own marker,
        // so just real messages are looked up. With firstLogged false, the message must be missing
        // from the log.
        if (c.first != "before" && !c.first.empty()) {
            EXPECT_EQ(logged(c.first), c.firstLogged) << c.box->name;
        }
        EXPECT_EQ(click(*c.box), c.second) << c.box->name;
        EXPECT_EQ(c.box->value.load(), initial) << c.box->name;
        EXPECT_EQ(savedValue(c.box->name), initial ? "true" : "false") << c.box->name;
    }
    // The scan boxes were ticked among these clicks, but with the simulator connected the scan
    // waits for the next start, so no stop may be requested.
    EXPECT_FALSE(g_stopRequested.load());
    EXPECT_FALSE(gf_uiScreen().topmost);
    // Starts from off, so that this click turns the setting on and the window must become topmost.
    ALWAYS_ON_TOP.value = false;
    gf_uiClick(ALWAYS_ON_TOP.controlId);
    EXPECT_TRUE(gf_uiScreen().topmost);
}

// Before the connection, ticking a scan box asks for a restart at once, with reason NewSettings
// and a countdown of 2, instead of leaving the scan to the next start.
TEST_F(CommandsTest, ScanningBeforeTheSimulatorIsConnectedRestarts)
{
    g_simNotYetConnected = true;
    // The value and the tick in the window are separate, so both are set. Setting one alone would
    // leave them out of step before the click.
    SCAN_LIVERIES.value = false;
    gf_uiSetCheck(SCAN_LIVERIES.hwnd, false);
    EXPECT_EQ(click(SCAN_LIVERIES), "Your liveries will be scanned");
    EXPECT_TRUE(logged("Your liveries will be scanned"));
    EXPECT_EQ(g_exitReason.load(), ExitReason::NewSettings);
    EXPECT_EQ(g_restartCountdown.load(), 2);
    // The livery indexes are cleared by the controller thread.
    EXPECT_TRUE(gf_controllerTasksPending());

    // The first request wins: the airports' request keeps the liveries' reason and countdown.
    gf_requestStop(ExitReason::ReaderError, 15);
    // A stop is already requested when this box is clicked. Its message must still appear and its
    // setting must still reach the file, where the next start reads it.
    SCAN_AIRPORTS.value = false;
    gf_uiSetCheck(SCAN_AIRPORTS.hwnd, false);
    EXPECT_EQ(click(SCAN_AIRPORTS), "Your airports will be scanned");
    EXPECT_EQ(g_exitReason.load(), ExitReason::NewSettings);
    EXPECT_EQ(savedValue("SCAN_AIRPORTS"), "true");
}

// The same boxes are clicked without and with a park file: the first round must request nothing,
// the second must request a repark each time.
TEST_F(CommandsTest, ParkingOptionsAnnounceAReparkWhenAParkFileIsLoaded)
{
    for (CheckboxParameter* box : {&PARK_SOFT, &PARK_FAKE, &WEEK}) {
        EXPECT_EQ(click(*box), "before") << box->name;  // no park file: nothing to announce
        EXPECT_FALSE(g_reparkRequested.load());
    }
    g_parkFileLoaded = true;
    // The announced wait fits a count up to the next multiple of 15: from second 29 to 30 is 1,
    // and from 30 to 45 is 15, so on a multiple the full 15 is announced and not 0.
    g_secondCount = 29;
    for (CheckboxParameter* box : {&PARK_SOFT, &PARK_FAKE, &WEEK}) {
        // Cleared for each box, so that the flag seen after the click was set by this box and not
        // by the one before. The exchange below does the same for g_parkingOptionsChanged.
        g_reparkRequested = false;
        EXPECT_EQ(click(*box), "QLBY_P3D will respond in 1 second ...") << box->name;
        EXPECT_TRUE(g_reparkRequested.load());
        EXPECT_TRUE(g_parkingOptionsChanged.exchange(false));
    }
    // Parked traffic only: the parking boxes are emptied and disabled, and come back.
    g_secondCount = 30;
    EXPECT_EQ(click(RT_PARKTRAFFIC_ONLY), "QLBY_P3D will respond in 15 seconds ...");
    EXPECT_TRUE(g_reparkParkTrafficOnly.load());
    UiScreen s = gf_uiScreen();
    // The entries are of different parameter classes, so the list names their common base; the
    // compiler could not deduce one type from them.
    for (const ParameterControl* c : std::initializer_list<const ParameterControl*>{
             &parking_percentage, &MAX_FIT_FL, &INITIAL_LOAD_ONLY, &PARK_SOFT, &PARK_FAKE, &WEEK})
        EXPECT_FALSE(gf_uiFindControlState(s, c->controlId)->enabled) << c->controlId;
    EXPECT_EQ(gf_uiFindControlState(s, parking_percentage.controlId)->text, "");
    EXPECT_EQ(gf_uiFindControlState(s, MAX_FIT_FL.controlId)->text, "");
    click(RT_PARKTRAFFIC_ONLY);
    EXPECT_FALSE(g_reparkParkTrafficOnly.load());
    // The screen is a snapshot, so it is taken again after the second click.
    s = gf_uiScreen();
    EXPECT_TRUE(gf_uiFindControlState(s, WEEK.controlId)->enabled);
    // The fields were emptied in the window, but the settings kept their values: 30 and 24 come
    // back without being typed in again.
    EXPECT_EQ(gf_uiFindControlState(s, parking_percentage.controlId)->text, "30");
    EXPECT_EQ(gf_uiFindControlState(s, MAX_FIT_FL.controlId)->text, "24");
}

// Simulator time and a manual time shift exclude each other: switching the first on disables the
// three shift boxes, and switching it off enables them with the shift at 0.
TEST_F(CommandsTest, SimulatorTimeSwitchesTheTimeShiftBoxes)
{
    g_simUtcSeconds = 1234567;
    // A shift of 3 hours gives the second click something to undo; the saved "0" below shows that
    // it did.
    TIME_SHIFT_HOURS.value = 3;
    click(SIM_TIME);  // on
    EXPECT_EQ(g_lastSimTime.load(), 0);
    for (const IntEditParameter* box : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
        EXPECT_FALSE(gf_uiIsEnabled(box->hwnd));
    EXPECT_EQ(click(SIM_TIME), "Time shift = 0");  // off: no shift any more
    EXPECT_EQ(savedValue("TIME_SHIFT_HOURS"), "0");
    // Switching off stores the current simulator time, 1234567, where switching on had left 0.
    EXPECT_EQ(g_lastSimTime.load(), 1234567);
    for (const IntEditParameter* box : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
        EXPECT_TRUE(gf_uiIsEnabled(box->hwnd));
    // The fixture does not reset this clock, so the test does.
    g_simUtcSeconds = 0;
}

// The message is the same in both cases. The difference is the repark: an offset of 0 minutes
// changes nothing when it ends, while one of 90 leaves traffic placed for another time.
TEST_F(CommandsTest, SimulatorTimeOffRecreatesTheTrafficOnlyWhenTheTimeWasShifted)
{
    struct Case {
        int shiftMinutes;  // in use when the box is unticked
        bool recreated;
    } cases[] = {{0, false}, {90, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shiftMinutes);
        g_trafficReader.toffset = c.shiftMinutes;
        // Ticked in both the setting and the window, so the click below is the one that switches
        // it off, in each pass.
        SIM_TIME.value = true;
        gf_uiSetCheck(SIM_TIME.hwnd, true);
        // A live aircraft already in the table must still be there afterwards; recreating the
        // traffic does not mean emptying this list.
        LiveAc buffered;
        buffered.callsign = "AFR3";
        g_liveAcs = {buffered};
        g_reparkRequested = false;
        EXPECT_EQ(click(SIM_TIME), "Time shift = 0");
        // Runs the queued controller tasks on the test thread, so their effects are in place
        // before the checks.
        gf_runControllerTasks();
        EXPECT_EQ(g_reparkRequested.load(), c.recreated);
        EXPECT_EQ(g_trafficReader.toffset.load(), 0);
        EXPECT_EQ(g_liveAcs.size(), 1u);
    }
    g_reparkRequested = false;
}

// Follows one range through the switch: 25 is set by hand, kept in g_manualRange, overlaid by an
// automatic 10, and must be back as 25 in the setting, in g_rangeNm and in the list.
TEST_F(CommandsTest, AutoRangeHandsTheRangeBack)
{
    // The lists must be filled first, or there would be no entry "25" to select and read back
    // below.
    RANGE.fillCombobox();
    AR_ABOVE_HEIGHT.fillCombobox();
    AUTO_RANGE.value = false;
    gf_uiSetCheck(AUTO_RANGE.hwnd, false);
    RANGE.value = 25;
    click(AUTO_RANGE);  // on: the manual range is kept; the automatic one is computed by the controller
    EXPECT_EQ(g_manualRange.load(), 25);
    EXPECT_FALSE(gf_uiIsEnabled(RANGE.hwnd));
    EXPECT_TRUE(gf_uiIsEnabled(AR_ABOVE_HEIGHT.hwnd));
    EXPECT_TRUE(gf_controllerTasksPending());
    // Drops the waiting range computation, so that the 10 set on the next line stands in its
    // place.
    gf_clearControllerTasks();
    gf_setRange(10);  // what the automatic range chose
    EXPECT_EQ(click(AUTO_RANGE), "");
    EXPECT_EQ(RANGE.value.load(), 25);
    EXPECT_EQ(g_rangeNm.load(), 25.0);
    EXPECT_EQ(gf_uiComboItemText(RANGE.hwnd, gf_uiComboGetSel(RANGE.hwnd)), "25");
    EXPECT_TRUE(gf_uiIsEnabled(RANGE.hwnd));
    EXPECT_FALSE(gf_uiIsEnabled(AR_ABOVE_HEIGHT.hwnd));
    EXPECT_TRUE(g_parkingOptionsChanged.load());
}

// Uses one aircraft of each kind that matters: 11 is static and active, 12 is still being added,
// 21 is live and parked, 22 is taxiing. Just 11 and 21 may get an event, the static one first.
TEST_F(CommandsTest, NavLightsOfParkedAircraftFollowTheBox)
{
    StaticAc parked;
    parked.objectid = 11;
    parked.spawnState = SpawnState::active;
    StaticAc coming;
    coming.objectid = 12;
    coming.spawnState = SpawnState::adding2sim;
    LiveAc liveParked;
    liveParked.objectid = 21;
    liveParked.spawnState = SpawnState::active;
    liveParked.motionState = MotionState::parked;
    LiveAc taxiing;
    taxiing.objectid = 22;
    taxiing.spawnState = SpawnState::active;
    taxiing.motionState = MotionState::taxi;
    g_staticAcs = {parked, coming};
    g_liveAcs = {liveParked, taxiing};
    {
        // The lock ends with this block, because the code under test takes the same mutex to queue
        // its events. The queue is cleared first since the fixture does not do it.
        std::lock_guard lock(g_simConnectMutex);
        g_simEvents.clear();
    }
    click(NAV_LIGHTS_WHILE_PARKED);  // off
    {
        std::lock_guard lock(g_simConnectMutex);
        EXPECT_TRUE(g_simEvents.empty());  // the walk runs on the controller thread
    }
    gf_runControllerTasks();
    std::lock_guard lock(g_simConnectMutex);
    ASSERT_EQ(g_simEvents.size(), 2u);
    EXPECT_EQ(g_simEvents[0].objectId, 11u);
    EXPECT_EQ(g_simEvents[1].objectId, 21u);
    // Data 0 switches the light off, as the box was unticked.
    for (const ClientEvent& e : g_simEvents) {
        EXPECT_EQ(e.eventId, 208u);
        EXPECT_EQ(e.data, 0u);
    }
    // Emptied so that these events don't show up in a later test.
    g_simEvents.clear();
}

TEST_F(CommandsTest, Buttons)
{
    // A disabled button takes no click, as the last check of this test shows, so the three are
    // enabled by hand first.
    for (const ParameterButton* b : {&unblockButton, &rereadButton, &flushStaticButton})
        gf_uiEnable(b->hwnd, true);
    gf_uiEnable(DESTINATION.hwnd, true);
    EXPECT_EQ(click(unblockButton), "Nothing to block or unblock...");
    // The message must name the callsign as it was before the click, although the same click
    // empties the setting and saves it as "".
    BLOCK_CALLSIGN.value = std::string("DLH4AB");
    EXPECT_EQ(click(unblockButton), "no more blocking of live aircraft 'DLH4AB'");
    EXPECT_EQ(savedValue("BLOCK_CALLSIGN"), "");
    EXPECT_FALSE(gf_uiIsEnabled(unblockButton.hwnd));

    // Reread leaves the message line alone. It shows its effect through the request flag and by
    // disabling both its button and the destination box.
    EXPECT_EQ(click(rereadButton), "before");
    EXPECT_TRUE(g_rereadRequested.load());
    EXPECT_FALSE(gf_uiIsEnabled(rereadButton.hwnd));
    EXPECT_FALSE(gf_uiIsEnabled(DESTINATION.hwnd));

    EXPECT_EQ(click(flushStaticButton), "All static parked aircraft will be removed ...");
    EXPECT_TRUE(g_flushStaticRequested.load());
    EXPECT_FALSE(gf_uiIsEnabled(flushStaticButton.hwnd));
    EXPECT_FALSE(gf_uiClick(flushStaticButton.controlId));  // disabled: no command
}

// Follows the button through its life: off without static aircraft, on once one is counted, off
// after the click, and still off at the next count.
TEST_F(CommandsTest, FlushStaticIsClickableOnlyWithStaticAircraftAndItsIloIsSaved)
{
    // A re-park (after a time shift, say) with no static aircraft: the button stays off.
    gf_disableParkingControls();
    gf_enableParkingControls();
    EXPECT_FALSE(gf_uiIsEnabled(flushStaticButton.hwnd));
    StaticAc parked;
    parked.callsign = "AFR1*";
    parked.hexid = 5;
    parked.objectid = 205;
    parked.spawnState = SpawnState::active;
    // The button reacts to the count, not to the table itself, so lf_updateCounters must run
    // before it can become clickable.
    g_staticAcs = {parked};
    lf_updateCounters();
    EXPECT_TRUE(gf_uiIsEnabled(flushStaticButton.hwnd));

    // Switched off and saved beforehand, so the true found at the end in the setting, the window
    // and the file can only come from the flush.
    INITIAL_LOAD_ONLY.value = false;
    INITIAL_LOAD_ONLY.save();
    EXPECT_EQ(click(flushStaticButton), "All static parked aircraft will be removed ...");
    // The click just raises the request; this once-a-second routine takes it and clears the flag.
    lf_everySecond();
    EXPECT_FALSE(g_flushStaticRequested.load());
    EXPECT_FALSE(gf_uiIsEnabled(flushStaticButton.hwnd));
    // Window, setting and file agree on ILO.
    EXPECT_TRUE(INITIAL_LOAD_ONLY.value);
    EXPECT_TRUE(gf_uiIsChecked(INITIAL_LOAD_ONLY.hwnd));
    EXPECT_EQ(savedValue("INITIAL_LOAD_ONLY"), "true");
    lf_updateCounters();
    EXPECT_FALSE(gf_uiIsEnabled(flushStaticButton.hwnd)) << "the static aircraft is on its way out";
}

// A change must be noted for the learned airport file when a park file is loaded and the setting
// is one that such files store. MAX_PARK_SEL is the counterexample and must leave the flag alone
// in both passes.
TEST_F(CommandsTest, LearnedParametersChangedWhileAParkFileIsLoaded)
{
    // Entries are chosen by index below, so the lists need their entries first.
    for (ChoiceParameter* c : {&RANGE, &MAX_PARK_SEL, &MAX_LIVE_SEL})
        c->fillCombobox();
    AUTO_RANGE.value = false;  // its case switches it on and off again: RANGE stays selectable
    gf_uiSetCheck(AUTO_RANGE.hwnd, false);
    struct Case {
        const char* name;
        std::function<void()> change;
        bool learned;  // a setting learned airport files store
    } cases[] = {
        {"RT_PARKTRAFFIC_ONLY", [] { gf_uiClick(RT_PARKTRAFFIC_ONLY.controlId); }, true},
        {"AUTO_RANGE", [] { gf_uiClick(AUTO_RANGE.controlId); gf_uiClick(AUTO_RANGE.controlId); }, true},
        {"PARK_SOFT", [] { gf_uiClick(PARK_SOFT.controlId); }, true},
        {"INITIAL_LOAD_ONLY", [] { gf_uiClick(INITIAL_LOAD_ONLY.controlId); }, true},
        {"RANGE", [] { gf_uiSelectComboEntry(RANGE.controlId, 6); }, true},
        {"MAX_LIVE_SEL", [] { gf_uiSelectComboEntry(MAX_LIVE_SEL.controlId, 1); }, true},
        {"MAX_PARK_SEL", [] { gf_uiSelectComboEntry(MAX_PARK_SEL.controlId, 3); }, false},
    };
    // The order of the cases matters. RT_PARKTRAFFIC_ONLY disables the parking boxes while it is
    // on; its click in the first pass switches it on and the one in the second switches it off, so
    // PARK_SOFT and INITIAL_LOAD_ONLY can be clicked when the loaded pass reaches them.
    for (bool loaded : {false, true}) {
        g_parkFileLoaded = loaded;
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{}, park file {}", c.name, loaded ? "loaded" : "not loaded"));
            // Cleared before each change, so one case cannot pass on the flag set by the case
            // before it.
            g_learnedParamsChanged = false;
            c.change();
            pump();
            EXPECT_EQ(g_learnedParamsChanged.load(), loaded && c.learned);
        }
    }
    g_parkFileLoaded = false;
    // The fixture does not reset this flag, so it is cleared here for the next test.
    g_learnedParamsChanged = false;
    g_reparkRequested = false;
}

// Selecting an entry must store the value behind the index, not the index: entry 6 of RANGE is 10
// and entry 1 of MATCHING_DEPTH is 2.
TEST_F(CommandsTest, ComboBoxesStoreTheChosenEntry)
{
    for (ChoiceParameter* c : {&MATCHING_DEPTH, &RANGE, &AR_ABOVE_HEIGHT, &MAX_PARK_SEL, &MAX_LIVE_SEL, &AIRP_RANGE, &AIRP_HEIGHT})
        c->fillCombobox();
    struct Case {
        ChoiceParameter* combo;
        int index;
        int value;
    };
    for (const Case& c : std::vector<Case>{{&MATCHING_DEPTH, 1, 2},
                                           {&AIRP_RANGE, 0, 5},
                                           {&AR_ABOVE_HEIGHT, 2, 24000},
                                           {&AIRP_HEIGHT, 9, 36000},
                                           {&MAX_PARK_SEL, 3, 50},
                                           {&RANGE, 6, 10},
                                           {&MAX_LIVE_SEL, 1, 10}}) {
        ASSERT_TRUE(gf_uiSelectComboEntry(c.combo->controlId, c.index)) << c.combo->name;
        pump();
        EXPECT_EQ(c.combo->value.load(), c.value) << c.combo->name;
        EXPECT_EQ(savedValue(c.combo->name), std::to_string(c.value)) << c.combo->name;
        EXPECT_EQ(gf_uiComboGetSel(c.combo->hwnd), c.index) << c.combo->name;
    }
    EXPECT_EQ(g_rangeNm.load(), 10.0);
    // A nautical mile is 1852 m, so a range of 10 gives 18520 m plus a fixed 10000 m, 28520 m in
    // all.
    EXPECT_EQ(g_rangeMetres.load(), 10 * 1852 + 10000);
    EXPECT_EQ(g_maxLive.load(), 10);
    EXPECT_TRUE(gf_controllerTasksPending());  // the live limit is applied on the controller thread

    // The same entry again is still a selection: saved and applied.
    g_parkingOptionsChanged = false;
    // A wrong range is planted, so the 10.0 expected below proves that choosing the current entry
    // again applies it once more.
    g_rangeNm = 3.0;
    ASSERT_TRUE(gf_uiSelectComboEntry(RANGE.controlId, 6));
    EXPECT_EQ(g_rangeNm.load(), 10.0);
    EXPECT_TRUE(g_parkingOptionsChanged.load());

    // Opening the list is no selection.
    EXPECT_FALSE(lf_HandleWMCOMMAND(g_mainWindow.hwndMain.load(), gf_makeWParam(RANGE.controlId, CBN_DROPDOWN)));
    EXPECT_FALSE(lf_comboSelection(g_mainWindow.hwndMain.load(), RANGE.controlId,
                                   gf_makeWParam(RANGE.controlId, CBN_DROPDOWN)));
    // The result pairs the index with the text of the entry selected now, which is still entry 6
    // from the selection above.
    auto sel = lf_comboSelection(g_mainWindow.hwndMain.load(), RANGE.controlId, gf_makeWParam(RANGE.controlId, CBN_SELCHANGE));
    ASSERT_TRUE(sel);
    EXPECT_EQ(*sel, (std::pair<int, std::string>{6, "10"}));
    // An unknown id is not handled.
    EXPECT_FALSE(lf_HandleWMCOMMAND(g_mainWindow.hwndMain.load(), gf_makeWParam(1234, BN_CLICKED)));
}

}  // namespace
