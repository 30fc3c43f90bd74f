#pragma once
// The RT_traffic_week value of the loaded park airport's parking file.
#include <atomic>

// 0 when the file gives none or no file is loaded; written by the airport file reader, shown in
// the statistics band.
extern std::atomic<int> g_rtTrafficWeek;
