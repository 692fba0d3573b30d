/*
 * Runs interval timers from shared clock threads. A timer takes a clock from the pool, and
 * UpdateTimer puts it on or off that clock's list; the clock thread polls the list and posts a
 * tick to the owner's window, where HandleTimerMessage runs the handler and reports back through
 * MessageProcessed. A clock's FCritSecClock is taken before its FTimerListLock. The clock thread
 * takes only the list lock, so it may be joined under FCritSecClock but not while the list lock is
 * held.
 */
#include "net/net_timer.h"
#include "net/net_logger.h"

#include "net/ticks.h"

#include <algorithm>

namespace {

// Guards the pool pointer, the clock list and the user counts.
TNetCriticalSection& UnitLock()
{
    static TNetCriticalSection lock;
    return lock;
}
TNetClockPool* gClockPool = nullptr;
// Counts up for each timer made. A tick carries the timer's address and this number, so a late
// tick is not taken for a new timer at the same address.
std::atomic<quintptr> gTimerIdentity{0};

// As an interval, this parks the clock thread until it is woken.
constexpr quint32 kWaitForever = 4294967295u;

} // namespace

quint32 NetThreadTimerMessage()
{
    static const quint32 msg = NetRegisterWindowMessage(QStringLiteral("QUILLMAR_NET_THREAD_TIMER"));
    return msg;
}

// ------------------------------------------------------------ TNetThreadTimer

TNetThreadTimer::TNetThreadTimer(TNetWndControl* AOwner) : TNetTimer(AOwner)
{
    FUID = ++gTimerIdentity;
    NetRegisterLiveTimer(this);
    FClock = TNetClockPool::Acquire();
}

TNetThreadTimer::~TNetThreadTimer()
{
    // From here on a queued tick finds no live timer with its identity.
    NetUnregisterLiveTimer(this);
    // With the timer disabled, UpdateTimer only takes it off the clock's list. That must come
    // before Release, which may delete the clock.
    FEnabled = false;
    try {
        TNetThreadTimer::UpdateTimer();
    } catch (const std::exception& e) {
        NetLogFailure(QStringLiteral("TNetThreadTimer.Destroy"), e);
    }
    // The window timer part has nothing to stop.
    FNetWndControl = nullptr;
    TNetClockPool::Release(FClock);
    FClock = nullptr;
}

bool TNetThreadTimer::KeepThreadAlive() const
{
    return FClock && FClock->KeepThreadAlive();
}

void TNetThreadTimer::SetKeepThreadAlive(bool aValue)
{
    if (FClock)
        FClock->SetKeepThreadAlive(aValue);
}

void TNetThreadTimer::UpdateTimer()
{
    if (!FClock)
        return;
    // SetTimer throws for a timer already on the list, so it is removed first; this also starts
    // the interval afresh.
    FClock->KillTimer(this);
    if (FEnabled && Interval() != 0 && FOnTimer) {
        try {
            FClock->SetTimer(this);
        } catch (...) {
            // A failed start leaves the timer disabled, so its state matches the clock's list.
            FEnabled = false;
            throw;
        }
    }
}

void TNetThreadTimer::HandleTimerMessage(TMessage&)
{
    TNetClock* clock = FClock;
    try {
        if (FEnabled && FOnTimer)
            FOnTimer(this);
    } catch (...) {
        // Needed on failure too: while FMsgQueued stays set, the clock thread posts no further
        // tick for this timer.
        if (clock)
            clock->MessageProcessed(this);
        throw;
    }
    if (clock)
        clock->MessageProcessed(this);
}

// ------------------------------------------------------------ TNetClockThread

TNetClockThread::TNetClockThread(TNetClock* aClock)
    : FClock(aClock), FInterval(aClock->FClockPool ? aClock->FClockPool->FMinTimerRes : 100)
{
    // Started in the body, when all members that Execute uses are initialised.
    fThread = std::thread([this] { Execute(); });
}

TNetClockThread::~TNetClockThread()
{
    // The flag is set before the wake; the other way round the thread could see the wake, miss the
    // flag and go back to sleep, perhaps for good, with join waiting on it.
    Terminate();
    WakeUp();
    if (fThread.joinable())
        fThread.join();
}

void TNetClockThread::Terminate()
{
    fTerminated = true;
}

void TNetClockThread::WakeUp()
{
    {
        std::lock_guard guard(fWakeLock);
        fWakeSignalled = true;
    }
    fWakeCond.notify_one();
}

void TNetClockThread::SetInterval(quint32 Value)
{
    const quint32 minRes = FClock->FClockPool ? FClock->FClockPool->FMinTimerRes : 100;
    {
        std::lock_guard guard(fWakeLock);
        // A value of 20 becomes 100 with the pool's resolution, while kWaitForever, the largest
        // value, passes unchanged.
        FInterval = std::max(Value, minRes);
    }
    WakeUp();
}

quint32 TNetClockThread::Interval() const
{
    std::lock_guard guard(fWakeLock);
    return FInterval;
}

void TNetClockThread::Execute()
{
    while (!fTerminated) {
        bool signalled;
        {
            std::unique_lock lock(fWakeLock);
            if (FInterval == kWaitForever)
                fWakeCond.wait(lock, [this] { return fWakeSignalled; });
            else
                fWakeCond.wait_for(lock, std::chrono::milliseconds(FInterval), [this] { return fWakeSignalled; });
            signalled = fWakeSignalled;
            fWakeSignalled = false; // auto-reset
        }
        // A wake is not a tick: the loop starts a full new wait with the current interval, or
        // ends.
        if (signalled)
            continue; // the interval may have changed, or we are to end
        const qint64 now = TickCount64();
        std::lock_guard listGuard(FClock->FTimerListLock);
        for (TNetThreadTimer* timer : FClock->FTimerList) {
            if (fTerminated)
                break;
            if (timer->FCurHandle == kNetDeadWindow)
                continue;
            // The start of the interval moves along while a tick waits to be handled, so a busy
            // window gets one tick and not a backlog.
            if (timer->FMsgQueued) {
                timer->FQueuedTicks = now;
                continue;
            }
            // Timers are checked once per poll, so their intervals round up: at 100 ms per poll, a
            // 250 ms timer fires at about 300 ms.
            if (ElapsedTicks(timer->FQueuedTicks, now) >= qint64(timer->Interval())) {
                if (NetPostMessage(timer->FCurHandle, NetThreadTimerMessage(), quintptr(timer),
                                   qintptr(timer->UID()))) {
                    // The window's thread may already be handling the tick, but its
                    // MessageProcessed waits for the list lock held here, so it cannot clear
                    // FMsgQueued before it is set.
                    timer->FQueuedTicks = now;
                    timer->FMsgQueued = true;
                } else {
                    // The window is gone: skip this timer until it is stopped.
                    timer->FCurHandle = kNetDeadWindow;
                }
            }
        }
        std::this_thread::yield();
    }
    fTerminated = true;
    std::lock_guard listGuard(FClock->FTimerListLock);
    FClock->FTimerList.clear();
}

// ------------------------------------------------------------ TNetClock

TNetClock::TNetClock(TNetClockPool* aPool) : FClockPool(aPool) {}

TNetClock::~TNetClock()
{
    std::lock_guard guard(FCritSecClock);
    FreeThread();
}

void TNetClock::FreeThread()
{
    delete FThread;
    FThread = nullptr;
}

bool TNetClock::HasThread()
{
    std::lock_guard guard(FCritSecClock);
    return FThread && !FThread->Terminated();
}

int TNetClock::TimerCount()
{
    std::lock_guard guard(FTimerListLock);
    return int(FTimerList.size());
}

void TNetClock::SetTimer(TNetThreadTimer* TimerObj)
{
    std::lock_guard guard(FCritSecClock);
    // Freed before the list lock is taken, because the ending thread needs that lock to clear the
    // list.
    if (FThread && FThread->Terminated())
        FreeThread();
    // Reading the owner's handle may create its window: do it before the list lock.
    const TNetWndHandle wnd = TimerObj->NetWndControl() ? TimerObj->NetWndControl()->Handle() : 0;
    std::lock_guard listGuard(FTimerListLock);
    if (std::find(FTimerList.begin(), FTimerList.end(), TimerObj) != FTimerList.end())
        throw ENetTimerException(QStringLiteral("Timer already exists"));
    if (!FThread)
        FThread = new TNetClockThread(this);
    TimerObj->FQueuedTicks = TickCount64();
    TimerObj->FMsgQueued = false;
    TimerObj->FCurHandle = wnd;
    FTimerList.push_back(TimerObj);
    // A thread kept alive without timers is parked, and would not look at the new timer until its
    // interval is set back.
    if (FThread->Interval() == kWaitForever)
        FThread->SetInterval(FClockPool ? FClockPool->FMinTimerRes : 100);
}

void TNetClock::KillTimer(TNetThreadTimer* TimerObj)
{
    std::lock_guard guard(FCritSecClock);
    // The result is carried out of the inner block so that the list lock is released before
    // FreeThread joins. Once the timer is off the list, the clock thread no longer touches it, and
    // the caller may free it.
    bool empty;
    {
        std::lock_guard listGuard(FTimerListLock);
        auto it = std::find(FTimerList.begin(), FTimerList.end(), TimerObj);
        if (it != FTimerList.end())
            FTimerList.erase(it);
        empty = FTimerList.empty();
    }
    if (empty && FThread) {
        if (FKeepThreadAlive)
            FThread->SetInterval(kWaitForever);
        else
            FreeThread();
    }
}

void TNetClock::MessageProcessed(TNetThreadTimer* TimerObj)
{
    std::lock_guard listGuard(FTimerListLock);
    TimerObj->FMsgQueued = false;
    // The next interval counts from the end of the handler: a 1000 ms timer whose handler takes
    // 300 ms is posted about every 1300 ms or a little later.
    TimerObj->FQueuedTicks = TickCount64();
}

// ------------------------------------------------------------ TNetClockPool

TNetClock* TNetClockPool::Acquire()
{
    std::lock_guard guard(UnitLock());
    if (!gClockPool)
        gClockPool = new TNetClockPool();
    for (TEntry& e : gClockPool->FClockList) {
        // The first clock with room is shared; with 1000 users on it, the next timer gets a second
        // clock.
        if (e.Users < gClockPool->FMaxTimerPerClock) {
            ++e.Users;
            return e.Clock;
        }
    }
    auto* clock = new TNetClock(gClockPool);
    gClockPool->FClockList.push_back({clock, 1});
    return clock;
}

void TNetClockPool::Release(TNetClock* AClock)
{
    std::lock_guard guard(UnitLock());
    if (!gClockPool || !AClock)
        return;
    auto& list = gClockPool->FClockList;
    auto it = std::find_if(list.begin(), list.end(), [AClock](const TEntry& e) { return e.Clock == AClock; });
    if (it == list.end())
        return;
    // With keep-alive set, the last user's count stays at 1, so the clock and its parked thread
    // remain in the list for the next Acquire.
    if (!(AClock->KeepThreadAlive() && it->Users == 1))
        --it->Users;
    if (it->Users == 0) {
        delete it->Clock;
        list.erase(it);
    }
    // Clocks read their limits from the pool, so it goes only after the last of them.
    if (list.empty()) {
        delete gClockPool;
        gClockPool = nullptr;
    }
}

int TNetClockPool::ClockCount()
{
    std::lock_guard guard(UnitLock());
    return gClockPool ? int(gClockPool->FClockList.size()) : 0;
}
