#pragma once
// Work the start-up hands to a thread of its own while the main thread goes
// on, and waits for later. Main thread only.
#include <functional>
#include <thread>

class TStartupTask
{
public:
    // Starts aWork unless it was started before. Without a thread the work
    // is simply not done ahead: whoever needs it first does it as always.
    void Start(std::function<void()> aWork);
    // Waits until the work is done (nothing when it was not started or is
    // waited for already).
    void Finish();

private:
    std::thread FThread;
};
