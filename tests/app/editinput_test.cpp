// Enter in the edit boxes: int and float boxes, the time shift, the blocked callsign, the
// destination and the install path, with their messages and saved values.
#include "appfixture.h"

#include "app/controllertasks.h"
#include "app/editinput.h"
#include "app/runflags.h"
#include "common/programview.h"
#include "core/helpers.h"
#include "core/messageline.h"
#include "core/stopstate.h"
#include "core/timetexts.h"
#include "platform/win/paths.h"
#include "realtraffic/trafficreader.h"
#include "realtraffic/weatherreader.h"
#include "scenery/airports.h"
#include "scenery/parkairport.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"

using qlbytest::AppWindowTest;
using qlbytest::savedValue;

namespace {

// Types into the boxes of an open headless window and handles the messages on the test's own
// thread, so the result can be checked right after each Enter. Work that an Enter leaves to the
// controller thread stays queued until the test calls gf_runControllerTasks, which lets a test
// look at the state before and after it.
class EditInputTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        openWindow();
    }
    void TearDown() override
    {
        // These lists are global and would carry aircraft and airports into the next test.
        g_liveAcs.clear();
        g_liveCreationQueue.clear();
        g_parkAirports.clear();
        AppWindowTest::TearDown();
    }
    // Types text into the (enabled) box and presses Enter.
    void enter(const ParameterControl& box, const std::string& text)
    {
        // Boxes can be disabled in the state that a test starts from, so they are enabled before
        // the typing. An ASSERT that fails below leaves only this helper, and the test itself goes
        // on.
        gf_uiEnable(box.hwnd, true);
        ASSERT_TRUE(gf_uiClearEdit(box.controlId));
        ASSERT_TRUE(gf_uiTypeText(box.controlId, text));
        ASSERT_TRUE(gf_uiPressEnter(box.controlId));
        pump();
    }
    // Without Enter, for the tests that call the lf_processTb functions directly and check what
    // they return.
    void type(const ParameterControl& box, const std::string& text)
    {
        gf_uiEnable(box.hwnd, true);
        gf_uiClearEdit(box.controlId);
        gf_uiTypeText(box.controlId, text);
    }
    std::string boxText(const ParameterControl& box) { return gf_uiGetText(box.hwnd).value_or("<none>"); }
    std::string message() { return qlbytest::messageLine(); }
    // The log is read here with its Windows line ends. The line has to match up to its end, but
    // text in front of it, such as a prefix, is accepted.
    bool logged(const std::string& line) { return work->log().find(line + "\r\n") != std::string::npos; }
};

TEST_F(EditInputTest, IntBoxesTakeNumbersClampAndRefuse)
{
    struct Case {
        IntEditParameter* box;
        int before;
        std::string typed;
        bool result;
        int after;
        std::string message;
        bool messageLogged;
    };
    // A leading number counts and the rest is dropped, so "12abc" gives 12. Numbers outside the
    // range go to its nearest end, 150 to 100 and -7 to 0, and an empty box means 0. A text
    // without a number and an unchanged value both return false and leave the value as it was.
    const std::vector<Case> cases{
        {&parking_percentage, 100, "150", true, 100, "The new parking_percentage is 100", false},
        {&parking_percentage, 30, "", true, 0, "The new parking_percentage is 0", false},
        {&TIME_SHIFT_HOURS, 0, "12abc", true, 12, "The new TIME_SHIFT_HOURS is 12", false},
        {&TIME_SHIFT_HOURS, 3, "  -7", true, 0, "The new TIME_SHIFT_HOURS is 0", false},
        {&TIME_SHIFT_HOURS, 5, "abc", false, 5, "invalid input: abc", true},
        {&TIME_SHIFT_MINS, 0, "0", false, 0, "Same TIME_SHIFT_MINS value 0, no changes made", true},
        {&TIME_SHIFT_DAYS, 2, "", true, 0, "The new TIME_SHIFT_DAYS is 0", false},
    };
    for (const Case& c : cases) {
        c.box->value = c.before;
        gf_clearMessage();
        type(*c.box, c.typed);
        EXPECT_EQ(lf_processTbInt(*c.box), c.result) << c.typed;
        EXPECT_EQ(c.box->value.load(), c.after) << c.typed;
        EXPECT_EQ(message(), c.message) << c.typed;
        // Checks both directions: refusals have to be in the log, while the message of an accepted
        // value must not be there.
        EXPECT_EQ(logged(c.message), c.messageLogged) << c.typed;
        EXPECT_EQ(boxText(*c.box), std::to_string(c.after)) << c.typed;  // the stored value is written back
    }
    // The time shift boxes are saved by the time shift, not here; the percentage never.
    EXPECT_EQ(savedValue("parking_percentage"), std::nullopt);
    // A number beyond int: an alert, no change.
    TIME_SHIFT_MINS.value = 4;
    // Well above 2147483647, the largest int, so std::stoi throws instead of returning a number,
    // and the old value 4 has to survive.
    type(TIME_SHIFT_MINS, "99999999999");
    EXPECT_FALSE(lf_processTbInt(TIME_SHIFT_MINS));
    EXPECT_EQ(TIME_SHIFT_MINS.value.load(), 4);
    EXPECT_TRUE(logged("===> lf_processTbInt: stoi, h=99999999999 "));
}

TEST_F(EditInputTest, EnterInATimeShiftBoxShiftsTheTraffic)
{
    enter(TIME_SHIFT_HOURS, "2");
    EXPECT_EQ(message(), "Time shifted 120 minutes");
    EXPECT_TRUE(logged("Time shifted 120 minutes"));
    EXPECT_EQ(g_trafficReader.toffset.load(), 120);
    EXPECT_EQ(g_weatherReader.toffset.load(), 120);
    EXPECT_TRUE(g_timeShifted.load());
    EXPECT_EQ(savedValue("TIME_SHIFT_HOURS"), "2");
    EXPECT_EQ(boxText(TIME_SHIFT_DAYS), "0");
    EXPECT_EQ(gf_uiScreen().beepCount, 0);  // Enter is taken, never inserted

    // The aircraft are created again in the new time, on the controller thread.
    ASSERT_TRUE(gf_controllerTasksPending());
    // Enter only queues the work. The re-park request is raised when the task runs, as checked
    // further down.
    EXPECT_FALSE(g_reparkRequested.load());
    // Three aircraft for three outcomes. DLH1 is being added and its request still waits in the
    // queue, so both are dropped. BAW2 is being added but has no request in the queue any more, so
    // it stays and is marked for cancelling. AFR3 is not being added and remains untouched.
    LiveAc queued;
    queued.callsign = "DLH1";
    queued.spawnState = SpawnState::adding2sim;
    LiveAc notQueued;
    notQueued.callsign = "BAW2";
    notQueued.spawnState = SpawnState::adding2sim;
    LiveAc buffered;
    buffered.callsign = "AFR3";
    g_liveAcs = {queued, notQueued, buffered};
    CreationRequest request;
    request.callsign = "DLH1";
    g_liveCreationQueue.push_back(request);
    gf_runControllerTasks();
    ASSERT_EQ(g_liveAcs.size(), 2u);
    EXPECT_EQ(g_liveAcs[0].callsign, "BAW2");
    EXPECT_TRUE(g_liveAcs[0].cancelFlag);
    EXPECT_EQ(g_liveAcs[1].callsign, "AFR3");
    EXPECT_FALSE(g_liveAcs[1].cancelFlag);
    EXPECT_TRUE(g_liveCreationQueue.empty());
    EXPECT_TRUE(g_reparkRequested.load());

    // The same value again: no change, no re-creation.
    g_reparkRequested = false;
    enter(TIME_SHIFT_HOURS, "2");
    EXPECT_EQ(message(), "Same TIME_SHIFT_HOURS value 2, no changes made");
    EXPECT_FALSE(gf_controllerTasksPending());

    // Emptying the days box resets it and applies the other two boxes.
    TIME_SHIFT_DAYS.value = 1;
    TIME_SHIFT_MINS.value = 5;
    // The emptied box counts as 0 days, and the shift is worked out from all three values: 0 *
    // 1440 + 2 * 60 + 5 = 125 minutes.
    enter(TIME_SHIFT_DAYS, "");
    EXPECT_EQ(TIME_SHIFT_DAYS.value.load(), 0);
    EXPECT_EQ(g_trafficReader.toffset.load(), 125);

    // Back to 0: the boxes are emptied.
    gf_clearControllerTasks();
    TIME_SHIFT_MINS.value = 0;
    // With days and minutes at 0 already, this makes the sum 0, and all three boxes go blank. With
    // a shift in force a zero part is shown as "0", as the days box did above.
    enter(TIME_SHIFT_HOURS, "0");
    EXPECT_EQ(message(), "Time shift = 0");
    EXPECT_FALSE(g_timeShifted.load());
    for (const IntEditParameter* box : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
        EXPECT_EQ(boxText(*box), "");
    // Going back to no shift also changes the time of the traffic, so the aircraft have to be
    // created again here too.
    EXPECT_TRUE(gf_controllerTasksPending());
}

TEST_F(EditInputTest, ATimeShiftIsLimitedToFourWeeks)
{
    // Four weeks are 28 * 24 * 60 = 40320 minutes, so this is one minute too many and is cut to
    // exactly 28 days. The true makes the call quiet: no message and no task for the controller,
    // though the limit is still logged.
    lf_setTimeShift(40321, true);
    EXPECT_EQ(TIME_SHIFT_DAYS.value.load(), 28);
    EXPECT_EQ(TIME_SHIFT_HOURS.value.load(), 0);
    EXPECT_EQ(TIME_SHIFT_MINS.value.load(), 0);
    EXPECT_EQ(g_weatherReader.toffset.load(), 40320);
    EXPECT_TRUE(logged("Time shifting is limited to 4 weeks"));
    EXPECT_EQ(message(), "");  // quiet
    EXPECT_FALSE(gf_controllerTasksPending());
    // 1501 = 1440 + 60 + 1, which is split over the three boxes and saved.
    lf_setTimeShift(1501, false);  // 1 day, 1 hour, 1 minute
    EXPECT_EQ(savedValue("TIME_SHIFT_DAYS"), "1");
    EXPECT_EQ(savedValue("TIME_SHIFT_HOURS"), "1");
    EXPECT_EQ(savedValue("TIME_SHIFT_MINS"), "1");
    EXPECT_EQ(message(), "Time shifted 1501 minutes");
    // A single minute takes the singular in the message.
    lf_setTimeShift(1, false);
    EXPECT_EQ(message(), "Time shifted 1 minute");
}

TEST_F(EditInputTest, TheMaxFitBoxKeepsHalfHourSteps)
{
    struct Case {
        std::string typed;
        bool result;
        float hours;
        int maxFit;
    };
    // Hours are rounded to the nearest half, with the middle going up: 3.2 becomes 3.0, while 3.25
    // and 3.3 become 3.5. The result is kept within 0.5 and 24, and an empty box means 24. The
    // step number is twice the hours minus 1, so 3.0 gives 5, 0.5 gives 0 and 24 gives 47.
    for (const Case& c : std::vector<Case>{{"3.2", true, 3.0f, 5},
                                           {"3.3", true, 3.5f, 6},
                                           {"3.25", true, 3.5f, 6},
                                           {"0.2", true, 0.5f, 0},
                                           {"30", true, 24.0f, 47},
                                           {"", true, 24.0f, 47}}) {
        // 10 hours and step 19 belong together, and no row leads to them, so none is refused as
        // the same value.
        MAX_FIT_FL.value = 10.0f;
        MAX_FIT.value = 19;
        type(MAX_FIT_FL, c.typed);
        EXPECT_EQ(lf_processTbFloat(MAX_FIT_FL), c.result) << c.typed;
        EXPECT_EQ(MAX_FIT_FL.value.load(), c.hours) << c.typed;
        EXPECT_EQ(MAX_FIT.value.load(), c.maxFit) << c.typed;
        EXPECT_EQ(savedValue("MAX_FIT"), std::to_string(c.maxFit)) << c.typed;
        EXPECT_EQ(message(), fmt::format("The new MAX_FIT_FL is {:.1F}", c.hours)) << c.typed;
        // The message always has one decimal, but the box uses the shorter form, as "24" further
        // down shows.
        EXPECT_EQ(boxText(MAX_FIT_FL), gf_floatText(c.hours)) << c.typed;
    }
    // Refused: the same value, a text without a number, not-a-number.
    MAX_FIT_FL.value = 24.0f;
    type(MAX_FIT_FL, "24");
    EXPECT_FALSE(lf_processTbFloat(MAX_FIT_FL));
    EXPECT_EQ(message(), "Same MAX_FIT_FL value 24, no changes made");
    // std::stof throws for "abc" but accepts "nan" and returns not-a-number, so that case needs a
    // check of its own. The two are told apart by their log lines.
    for (std::string bad : {"abc", "nan"}) {
        gf_clearMessage();
        type(MAX_FIT_FL, bad);
        EXPECT_FALSE(lf_processTbFloat(MAX_FIT_FL)) << bad;
        EXPECT_EQ(MAX_FIT_FL.value.load(), 24.0f) << bad;
        EXPECT_EQ(message(), "") << bad;
        EXPECT_NE(work->log().find("lf_processTbFloat: "), std::string::npos);
        EXPECT_TRUE(logged("lf_processTbFloat: " + std::string(bad == "abc" ? "stof" : "not a number") + ", h=" + bad));
        EXPECT_EQ(boxText(MAX_FIT_FL), "24");
    }
}

TEST_F(EditInputTest, EnterInTheMaxFitBoxNeedsAParkFile)
{
    // An old message, to show that an Enter that changes nothing still empties the message line.
    gf_showMessage("old", false);
    enter(MAX_FIT_FL, "3");
    EXPECT_EQ(boxText(MAX_FIT_FL), "3");  // left as typed
    EXPECT_EQ(MAX_FIT_FL.value.load(), 24.0f);
    EXPECT_EQ(message(), "");

    g_parkFileLoaded = true;
    // The wait announced is what is left of 30 seconds: 30 - 17 = 13.
    g_secondCount = 17;
    enter(MAX_FIT_FL, "3");
    EXPECT_EQ(MAX_FIT.value.load(), 5);
    EXPECT_EQ(message(), "QLBY_P3D will respond in 13 seconds ...");
    EXPECT_TRUE(g_reparkRequested.load());
    EXPECT_TRUE(g_parkingOptionsChanged.load());
    // With the initial load only there is no re-park.
    g_reparkRequested = false;
    INITIAL_LOAD_ONLY.value = true;
    enter(MAX_FIT_FL, "4");
    EXPECT_FALSE(g_reparkRequested.load());
    EXPECT_EQ(message(), "");
}

TEST_F(EditInputTest, BlockingACallsign)
{
    // One text too short and one too long, with 3 and 9 characters. After the refusal the box
    // shows the stored callsign again, which is still empty.
    for (std::string bad : {"ABC", "ABCDEFGHI"}) {
        enter(BLOCK_CALLSIGN, bad);
        EXPECT_EQ(message(), "callsign '" + bad + "' is not valid");
        EXPECT_TRUE(logged(message()));
        EXPECT_EQ(boxText(BLOCK_CALLSIGN), "");
    }
    // Typed in small letters and stored, saved and shown in capitals.
    enter(BLOCK_CALLSIGN, "dlh4ab");
    EXPECT_EQ(BLOCK_CALLSIGN.value.get(), "DLH4AB");
    EXPECT_EQ(savedValue("BLOCK_CALLSIGN"), "DLH4AB");
    EXPECT_EQ(boxText(BLOCK_CALLSIGN), "DLH4AB");
    EXPECT_EQ(message(), "live aircraft with callsign 'DLH4AB' will be blocked");
    EXPECT_TRUE(logged(message()));
    EXPECT_TRUE(gf_uiIsEnabled(unblockButton.hwnd));
    // Reads the request and clears it in one step, so that the next part can show that no new one
    // is raised.
    EXPECT_TRUE(g_blockRequested.exchange(false));

    // Capitals are applied before the comparison, so another spelling of the same callsign is no
    // change.
    enter(BLOCK_CALLSIGN, "Dlh4ab");
    EXPECT_EQ(message(), "callsign 'DLH4AB' was already set ...");
    EXPECT_FALSE(g_blockRequested.load());

    // An empty box ends the blocking.
    enter(BLOCK_CALLSIGN, "");
    EXPECT_EQ(BLOCK_CALLSIGN.value.get(), "");
    EXPECT_EQ(savedValue("BLOCK_CALLSIGN"), "");
    // The message names the callsign that was blocked until now, although the setting is already
    // empty by this time.
    EXPECT_EQ(message(), "no more blocking of live aircraft 'DLH4AB'");
    EXPECT_FALSE(gf_uiIsEnabled(unblockButton.hwnd));
    // Ending the block raises the request too, just as setting one does.
    EXPECT_TRUE(g_blockRequested.load());
}

TEST_F(EditInputTest, ChoosingADestination)
{
    // The destination must be in this list: EGLL is found, while ZZZZ has a valid form but is
    // unknown.
    g_airports = {Airport{"EDDL", "DUS", 51.289, 6.767, 147}, Airport{"EGLL", "LHR", 51.47, -0.45, 83}};
    enter(DESTINATION, "egll");
    EXPECT_EQ(DESTINATION.value.get(), "EGLL");
    EXPECT_EQ(savedValue("DESTINATION"), "EGLL");
    EXPECT_EQ(boxText(DESTINATION), "EGLL");
    EXPECT_EQ(message(), "New destination: EGLL");
    EXPECT_TRUE(logged(message()));
    // A chosen destination disables the button, and emptying the box at the end enables it again.
    EXPECT_FALSE(gf_uiIsEnabled(rereadButton.hwnd));
    // The park-airport list changes on the controller thread.
    EXPECT_TRUE(g_parkAirports.empty());
    gf_runControllerTasks();
    ASSERT_FALSE(g_parkAirports.empty());
    EXPECT_EQ(g_parkAirports.front().icao, "EGLL");

    struct Case {
        std::string typed, message;
    };
    // Each refusal has its own message, and every time the box goes back to EGLL, the value still
    // in force. The wrong length is refused in both directions, and "Egll" is compared in
    // capitals.
    for (const Case& c : std::vector<Case>{{"EGL", "destination 'EGL' is not valid"},
                                           {"EGLLX", "destination 'EGLLX' is not valid"},
                                           {"Egll", "destination 'EGLL' was already set ..."},
                                           {"ZZZZ", "destination 'ZZZZ' is unknown ..."}}) {
        enter(DESTINATION, c.typed);
        EXPECT_EQ(message(), c.message);
        EXPECT_TRUE(logged(c.message));
        EXPECT_EQ(boxText(DESTINATION), "EGLL");
        EXPECT_EQ(DESTINATION.value.get(), "EGLL");
    }
    // Emptied: the value only, not saved; "Re-read" is enabled again.
    enter(DESTINATION, "");
    EXPECT_EQ(DESTINATION.value.get(), "");
    // The saved value is still the old one, so the emptying holds for the running program and not
    // for the settings file.
    EXPECT_EQ(savedValue("DESTINATION"), "EGLL");
    EXPECT_EQ(message(), "destination set to empty");
    EXPECT_TRUE(gf_uiIsEnabled(rereadButton.hwnd));
    // TearDown does not clear this list, so the test does it itself.
    g_airports.clear();
}

TEST_F(EditInputTest, TypingAnInstallPath)
{
    qlbytest::TempDir sim;
    std::string path = (sim / "Prepar3D v5").string();
    std::filesystem::create_directories(path);

    // The folder created above with one more letter is a path that surely does not exist. Nothing
    // may be stored or restarted because of it.
    enter(ALL_INSTALL_PATH, path + "x");
    EXPECT_EQ(message(), "This install path does not exist: " + path + "x");
    EXPECT_TRUE(logged(message()));
    EXPECT_FALSE(g_stopRequested.load());

    // An existing path: saved, the error line cleared, a restart with NEW SETTINGS after 3 s.
    gf_showError("151: No P3D install path detected, type full Install Path above, and press Enter");
    enter(ALL_INSTALL_PATH, path);
    EXPECT_EQ(SIM_INSTALL_PATH.value.get(), path);
    EXPECT_EQ(savedValue("SIM_INSTALL_PATH"), path);
    EXPECT_EQ(message(), "Install path exists, QLBY_P3D will restart");
    {
        // The block gives the mutex back at its end, before the later calls that may write to the
        // message lines themselves.
        std::lock_guard lock(g_mainWindow.messageMutex);
        EXPECT_EQ(g_mainWindow.g_windowErrorText, "");
    }
    EXPECT_TRUE(g_stopRequested.load());
    EXPECT_EQ(g_exitReason.load(), ExitReason::NewSettings);
    EXPECT_EQ(g_restartCountdown.load(), 3);

    // While a stop is requested already: stored and saved, the reason stays.
    gf_resetStopState();
    // A stop with another reason is already under way. The new path must not replace that reason,
    // or the log would give a wrong cause for the end of the run.
    gf_requestStop(ExitReason::ReaderError, 15);
    // Emptied so that the same path counts as a change once more and the saving can be seen.
    SIM_INSTALL_PATH.value = std::string();
    enter(ALL_INSTALL_PATH, path);
    EXPECT_EQ(savedValue("SIM_INSTALL_PATH"), path);
    EXPECT_EQ(g_exitReason.load(), ExitReason::ReaderError);

    // An empty box empties the path.
    enter(ALL_INSTALL_PATH, "");
    EXPECT_EQ(SIM_INSTALL_PATH.value.get(), "");
    EXPECT_EQ(savedValue("SIM_INSTALL_PATH"), "");
}

}  // namespace
