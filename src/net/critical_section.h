#pragma once
// A process-local lock that the same thread may enter again.
#include <mutex>

class TNetCriticalSection
{
public:
    TNetCriticalSection() = default;
    TNetCriticalSection(const TNetCriticalSection&) = delete;
    TNetCriticalSection& operator=(const TNetCriticalSection&) = delete;

    void Enter() { fMutex.lock(); }
    void Leave() { fMutex.unlock(); }
    bool TryEnter() { return fMutex.try_lock(); }

    // For std::lock_guard and friends.
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex fMutex;
};
