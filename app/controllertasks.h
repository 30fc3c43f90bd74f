#pragma once
// Work that the window hands to the controller thread: commands that walk the traffic manager's
// tables, change the park-airport list or clear the livery indexes run there, between ticks.
// The controller drains the queue after every tick of the main loop and in its waits outside it.
#include <chrono>
#include <functional>
#include <string>

// Any thread. The task runs once on the controller thread, in the order queued.
void gf_queueControllerTask(std::string name, std::function<void()> task);
// Controller thread: runs every queued task; an exception is logged as "{}: {}" with the task's
// name and its text, and the next task runs.
void gf_runControllerTasks();
// Drops the queued tasks unrun (the reset before a restart).
void gf_clearControllerTasks();
bool gf_controllerTasksPending();
// Controller thread: waits for duration in slices of at most 100 ms, running the queued tasks;
// false as soon as stopSeen() holds (checked before each slice).
bool gf_sleepRunningTasksUnless(std::chrono::milliseconds duration, const std::function<bool()>& stopSeen);
