#pragma once
// Thread timers: a shared clock thread watches many timers and posts one
// tick message to the owner's hidden window whenever a timer's interval has
// passed; a new tick is posted only after the previous one was handled.
#include "net/wnd_control.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class TNetClock;
class TNetClockPool;

// The registered tick message ("QUILLMAR_NET_THREAD_TIMER").
quint32 NetThreadTimerMessage();

inline constexpr TNetWndHandle kNetDeadWindow = ~TNetWndHandle(0);

class TNetThreadTimer : public TNetTimer
{
public:
    explicit TNetThreadTimer(TNetWndControl* AOwner);
    ~TNetThreadTimer() override;

    bool KeepThreadAlive() const;
    void SetKeepThreadAlive(bool aValue);
    TNetClock* Clock() const { return FClock; }

    void UpdateTimer() override;
    void HandleTimerMessage(TMessage& MsgRec) override;

private:
    friend class TNetClock;
    friend class TNetClockThread;
    bool FMsgQueued = false;
    qint64 FQueuedTicks = 0;
    TNetClock* FClock = nullptr;
    TNetWndHandle FCurHandle = 0;
};

class TNetClockThread
{
public:
    explicit TNetClockThread(TNetClock* aClock);
    ~TNetClockThread(); // terminates, wakes and waits for the thread

    void SetInterval(quint32 Value);
    quint32 Interval() const;
    void Terminate();
    bool Terminated() const { return fTerminated.load(); }

private:
    void Execute();
    void WakeUp();

    TNetClock* FClock;
    mutable std::mutex fWakeLock;
    std::condition_variable fWakeCond;
    bool fWakeSignalled = false;
    quint32 FInterval;
    std::atomic<bool> fTerminated{false};
    std::thread fThread;
};

class TNetClock
{
public:
    explicit TNetClock(TNetClockPool* aPool);
    ~TNetClock();

    void SetTimer(TNetThreadTimer* TimerObj);
    void KillTimer(TNetThreadTimer* TimerObj);
    void MessageProcessed(TNetThreadTimer* TimerObj);

    bool KeepThreadAlive() const { return FKeepThreadAlive; }
    void SetKeepThreadAlive(bool aValue) { FKeepThreadAlive = aValue; }
    // Whether a clock thread runs (and is not told to end).
    bool HasThread();
    int TimerCount();

private:
    friend class TNetClockThread;
    void FreeThread();

    TNetClockThread* FThread = nullptr;
    TNetClockPool* FClockPool;
    std::mutex FTimerListLock;
    std::vector<TNetThreadTimer*> FTimerList;
    TNetCriticalSection FCritSecClock;
    std::atomic<bool> FKeepThreadAlive{false};
};

class TNetClockPool
{
public:
    static TNetClock* Acquire();
    static void Release(TNetClock* AClock);
    // Clocks alive in the process.
    static int ClockCount();

    const quint32 FMaxTimerPerClock = 1000;
    const quint32 FMinTimerRes = 100;

private:
    struct TEntry
    {
        TNetClock* Clock;
        quint32 Users;
    };
    std::vector<TEntry> FClockList;
};
