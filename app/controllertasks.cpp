// The queue of window commands for the controller thread.
#include "app/controllertasks.h"

#include "core/clock.h"
#include "core/log.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include <fmt/format.h>

namespace {
// Keeps a first-in, first-out queue behind one mutex. Named tasks are appended at the back, and
// the controller thread takes them from the front one by one, either directly or during its sliced
// wait. The name serves only the log line of a task that throws.
struct ControllerTask {
    std::string name;
    std::function<void()> task;
};
std::mutex g_controllerTaskMutex;
std::deque<ControllerTask> g_controllerTasks;
}  // namespace

void gf_queueControllerTask(std::string name, std::function<void()> task)
{
    std::lock_guard lock(g_controllerTaskMutex);
    g_controllerTasks.push_back(ControllerTask{std::move(name), std::move(task)});
}

void gf_runControllerTasks()
{
    for (;;) {
        ControllerTask t;
        {
            // The lock ends before the task runs, so a task may queue another one without a
            // deadlock; this same loop then runs it.
            std::lock_guard lock(g_controllerTaskMutex);
            if (g_controllerTasks.empty())
                return;
            t = std::move(g_controllerTasks.front());
            g_controllerTasks.pop_front();
        }
        try {
            t.task();
        } catch (const std::exception& e) {
            gf_logLine(fmt::format("{}: {}", t.name, e.what()));
        }
    }
}

void gf_clearControllerTasks()
{
    std::lock_guard lock(g_controllerTaskMutex);
    g_controllerTasks.clear();
}

bool gf_controllerTasksPending()
{
    std::lock_guard lock(g_controllerTaskMutex);
    return !g_controllerTasks.empty();
}

bool gf_sleepRunningTasksUnless(std::chrono::milliseconds duration, const std::function<bool()>& stopSeen)
{
    const SteadyTime deadline = gf_steadyNow() + duration;
    for (;;) {
        if (stopSeen())
            return false;
        const SteadyTime now = gf_steadyNow();
        if (now >= deadline)
            return true;
        gf_runControllerTasks();
        // With quick tasks, 250 ms are slept as 100, 100 and 50. Slices count from now, so task
        // time is included.
        gf_sleepUntil(std::min(deadline, now + std::chrono::milliseconds(100)));
    }
}
