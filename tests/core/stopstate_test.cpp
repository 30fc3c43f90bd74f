// The first stop request wins, from any thread.
#include "core/stopstate.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Drives the global stop state through its cycle of reset, request and close. The first request
// stores its reason and restart countdown and returns true; later ones return false and change
// neither. A close request also raises its own flag, but supplies UserClosedSim only if no reason
// is set yet. Because the state is global, each test that changes it resets it before use and
// again at the end.
TEST(StopState, FirstRequestWinsAndCloseKeepsAnEarlierReason)
{
    gf_resetStopState();
    EXPECT_TRUE(gf_requestStop(ExitReason::SimConnectError, 9));
    EXPECT_FALSE(gf_requestStop(ExitReason::ReaderError, 15));
    EXPECT_EQ(g_exitReason, ExitReason::SimConnectError);
    EXPECT_EQ(g_restartCountdown, 9);
    gf_requestClose();
    EXPECT_TRUE(g_closeRequested);
    EXPECT_EQ(g_exitReason, ExitReason::SimConnectError);

    gf_resetStopState();
    gf_requestClose();
    EXPECT_TRUE(g_stopRequested);
    EXPECT_EQ(g_exitReason, ExitReason::UserClosedSim);
    EXPECT_FALSE(gf_requestStop(ExitReason::NewFlight, 30));
    gf_resetStopState();
    EXPECT_FALSE(g_stopRequested);
    EXPECT_EQ(gf_exitReasonText(g_exitReason), "NOT YET SET");
}

TEST(StopState, ReasonTexts)
{
    const char* texts[] = {"NOT YET SET",      "SIM WAS CLOSED", "NEW FLIGHT",   "NEW SETTINGS",
                           "USER CLOSED SIM", "SIMCONNECT ERROR", "READER ERROR", "SYSTEM ERROR"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(gf_exitReasonText(static_cast<ExitReason>(i)), texts[i]);
}

TEST(StopState, ConcurrentRequestersAgreeOnOneWinner)
{
    for (int round = 0; round < 20; ++round) {
        gf_resetStopState();
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        // Counting starts at 1 because 0 is NotYetSet, which the check on the seen reason has to
        // exclude.
        for (int i = 1; i <= 6; ++i)
            threads.emplace_back([i, &winners] {
                if (gf_requestStop(static_cast<ExitReason>(i), i * 10))
                    ++winners;
            });
        // Whoever sees the flag also sees the winner's reason and countdown.
        while (!g_stopRequested) {
        }
        ExitReason seen = g_exitReason;
        EXPECT_NE(seen, ExitReason::NotYetSet);
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(winners, 1);
        EXPECT_EQ(g_exitReason, seen);
        // Each thread passes ten times its reason as countdown, so a reason from one thread paired
        // with the countdown of another would show up here.
        EXPECT_EQ(g_restartCountdown, static_cast<int>(seen) * 10);
    }
    gf_resetStopState();
}

}  // namespace
