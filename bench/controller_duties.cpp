// Cost of the main loop's duties of one simulator second (counters, identity check, collision
// rules near the user and between live and static aircraft) with 500 live and 500 static aircraft.
#include <benchmark/benchmark.h>

#include "app/mainloop.h"
#include "app/runflags.h"
#include "core/settings.h"
#include "simlink/simlink.h"
#include "traffic/tables.h"
#include "traffic/tick.h"

#include <string>

namespace {

void lf_fillTables(int count, bool userOnGround)
{
    gf_initTrafficManager();
    g_liveAcs.clear();
    g_staticAcs.clear();
    for (int i = 0; i < count; ++i) {
        LiveAc ac;
        ac.callsign = "BEN" + std::to_string(i);
        ac.hexid = 0x400000 + static_cast<uint32_t>(i);
        ac.objectid = 100 + static_cast<uint32_t>(i);
        ac.spawnState = SpawnState::active;
        ac.touchedDown = true;
        ac.motionState = MotionState::taxi;
        ac.halfSpan = 0.01;
        ac.pose.latitude = 50.5 + i * 0.001;  // a few nm north of the user, none in conflict
        ac.pose.longitude = 8;
        ac.pose.altitude = 400;
        ac.pose.heading = 1.57;
        ac.collisionCheckPos = Lalo{ac.pose.latitude, ac.pose.longitude};
        g_liveAcs.push_back(std::move(ac));
        StaticAc st;
        st.callsign = "STA" + std::to_string(i);
        st.hexid = static_cast<uint32_t>(i + 1);
        st.objectid = 2000 + static_cast<uint32_t>(i);
        st.spawnState = SpawnState::active;
        st.halfSpan = 0.01;
        st.standLat = 50.6 + i * 0.001;
        st.standLon = 8.1;
        g_staticAcs.push_back(std::move(st));
    }
    UserAcData user{};
    user.latitude = 50.0;
    user.longitude = 8.0;
    user.altitude = 3000;
    user.altAboveGround = userOnGround ? 0 : 2900;
    gf_setUserAcSnapshot(user);
    g_userOnGround = userOnGround;
    COLLISION_USER_GND.value = true;
    COLLISION_USER_AIR.value = true;
    COLLISION_LIVE_PARKED_GND.value = true;
}

void BM_DutiesOfASecond(benchmark::State& state)
{
    lf_fillTables(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        g_secondCount = 1;
        lf_everySecond();
        // The user's position moves a little every second: the static check runs each time.
        UserAcData user = g_userAcSnapshot;
        user.latitude += 1e-6;
        gf_setUserAcSnapshot(user);
    }
    state.counters["aircraft"] = static_cast<double>(g_liveAcs.size() + g_staticAcs.size());
}
BENCHMARK(BM_DutiesOfASecond)->Args({500, 1})->Args({500, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
