#pragma once
// What a test reads of the running program: the message and error lines, and the SimWorld
// transcript.
#include "core/mainwindow.h"
#include "platform/simconnect/simworld.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qlbytest {

inline std::string messageLine()
{
    std::lock_guard lock(g_mainWindow.messageMutex);
    return g_mainWindow.g_windowMessageText;
}

inline std::string errorLine()
{
    std::lock_guard lock(g_mainWindow.messageMutex);
    return g_mainWindow.g_windowErrorText;
}

// The transcript lines that start with prefix.
inline std::vector<std::string> callsStartingWith(const SimWorld& world, std::string_view prefix)
{
    std::vector<std::string> out;
    for (std::string& line : world.transcript())
        if (line.starts_with(prefix))
            out.push_back(std::move(line));
    return out;
}

}  // namespace qlbytest
