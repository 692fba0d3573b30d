/*
 * Runs one piece of start-up work on a thread of its own, which Finish later joins.
 */
#include "app/startup_task.h"

#include <system_error>

void TStartupTask::Start(std::function<void()> aWork)
{
    if (FThread.joinable())
        return;
    try {
        FThread = std::thread(std::move(aWork));
    } catch (const std::system_error&) {
    }
}

void TStartupTask::Finish()
{
    if (FThread.joinable())
        FThread.join();
}
