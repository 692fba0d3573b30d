/*
 * Gives threads Win32-style message windows on top of Qt's event loop, with posted messages,
 * timers and a quit message. A control gets its window on first use: the pool finds or creates a
 * TNetWndHandler for the calling thread, and the control takes message numbers from it.
 * NetPostMessage queues to the hidden window, which hands live messages to TNetWndHandler::WndProc
 * on the window's thread; that routes by number to a control or by address to a timer. Controls of
 * one thread can share a window, so it goes when its last number is freed. Controls hold the
 * pool's lock while they take or free numbers.
 */
#include "net/wnd_control.h"

#include "net/net_logger.h"
#include "net/net_timer.h"
#include "net/ticks.h"
#include "platform/thread_handoff.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unistd.h>
#include <unordered_map>

namespace {

const QEvent::Type kMsgEventType = QEvent::Type(QEvent::registerEventType());
// Delivers the messages a thread posted to its own windows.
const QEvent::Type kLocalPostsType = QEvent::Type(QEvent::registerEventType());

// Carries one message posted from another thread, or from the window's own thread once its local
// queue is gone.
class TNetMsgEvent : public QEvent
{
public:
    TNetMsgEvent(quint32 aMsg, quintptr aWParam, qintptr aLParam, quint32 aEpoch)
        : QEvent(kMsgEventType), Msg(aMsg), Epoch(aEpoch), WParam(aWParam), LParam(aLParam)
    {
    }
    // Qt drops the events of a window that goes away, on the window's thread.
    ~TNetMsgEvent() override { ThreadHandOffReceive(this); }
    // The two 32-bit fields side by side: 40 bytes rather than 48.
    quint32 Msg;
    // The number's epoch at posting time; event() drops the message if the epoch has moved on
    // since.
    quint32 Epoch;
    quintptr WParam;
    qintptr LParam;
};

// Per-thread state of the message loops.
struct TThreadLoopState
{
    QEventLoop* Loop = nullptr;   // innermost running MessageLoop
    bool QuitPosted = false;      // WM_QUIT taken while no MessageLoop ran
    quint64 Delivered = 0;        // messages delivered on this thread
};
thread_local TThreadLoopState tLoopState;

// Messages a thread posts to its own windows wait here, in posting order,
// rather than one Qt event (and one wake-up of the loop) each: one event
// delivers all that were posted before it ran.
struct TLocalPost
{
    // Not owned. It stays valid because a window's destructor removes its entries from the queue.
    TNetHiddenWindow* Wnd;
    quint32 Msg;
    quint32 Epoch;
    quintptr WParam;
    qintptr LParam;
};
// Set once the thread's queue was destroyed at the thread's end (windows
// an object of the thread's end still holds go after it).
thread_local bool tLocalPostsGone = false;
struct TLocalPosts
{
    // The flag is a plain bool with no destructor, so it can still be read after the queue itself
    // is destroyed.
    ~TLocalPosts() { tLocalPostsGone = true; }
    std::deque<TLocalPost> Items;
    // The window the delivering event was posted to; none while no event
    // is on its way.
    TNetHiddenWindow* EventAt = nullptr;
};
thread_local TLocalPosts tLocalPosts;

// Windows by handle; handles are never reused, so a post to a destroyed
// window always fails.
struct TWndRegistry
{
    std::shared_mutex Lock;
    std::unordered_map<TNetWndHandle, TNetHiddenWindow*> Map;
    // Counts up from 0x10000, so 0 is free to mean "no window".
    TNetWndHandle Next = 0x10000;
};
// Built on first use, so the order in which static objects are initialised doesn't matter.
TWndRegistry& Registry()
{
    static TWndRegistry registry;
    return registry;
}

// The window of this thread that the thread posted to last. A window goes
// away only on its own thread, so while no window has left the registry
// since, it is still there and a post needs neither the lock nor the map.
struct TLastPostWindow
{
    // 0 while nothing is remembered; NetPostMessage tests for it before it trusts Wnd.
    TNetWndHandle Handle = 0;
    TNetHiddenWindow* Wnd = nullptr;
    quint64 Removals = 0;
};
thread_local TLastPostWindow tLastPost;
// Grows (under the registry's lock) whenever a window leaves the registry.
std::atomic<quint64> gWndRemovals{0};

TNetCriticalSection& ClassLock()
{
    static TNetCriticalSection lock;
    return lock;
}
// Guarded by ClassLock(), as is gClassRegistered.
int gLiveWindows = 0;
bool gClassRegistered = false;

std::atomic<TWhMaxMsgIDs> gMaxMsgIDs{200};
quint32 gNextMsgBase = 0;

std::once_flag gPoolOnce;
TNetWndHandlerPool* gPool = nullptr;

// Timers by address, each with its UID. A timer message carries only an address, so WndProc looks
// it up here before it touches the object.
struct TLiveTimers
{
    std::mutex Lock;
    std::unordered_map<TNetTimer*, quintptr> Map;
};
TLiveTimers& LiveTimers()
{
    static TLiveTimers timers;
    return timers;
}

QString ExceptionText(const std::exception& E)
{
    if (auto* ve = dynamic_cast<const EVeskError*>(&E))
        return ve->Message();
    return QString::fromUtf8(E.what());
}

// Runs aFunc on the object's thread and returns when it is done. The direct call isn't just a
// shortcut: a blocking queued call to one's own thread would deadlock. Otherwise the target thread
// must be running its event loop, and the caller must not hold a lock that thread needs to get
// there.
template <typename F>
void RunOnThreadOf(QObject* aObject, F&& aFunc)
{
    if (aObject->thread() == QThread::currentThread()) {
        aFunc();
        return;
    }
    // The caller waits, so the call sees the caller's data and the caller the call's results.
    const char token = 0;
    ThreadHandOffSend(&token);
    QMetaObject::invokeMethod(aObject, [&] {
        ThreadHandOffReceive(&token);
        aFunc();
        ThreadHandOffSend(&token);
    }, Qt::BlockingQueuedConnection);
    ThreadHandOffReceive(&token);
}

} // namespace

// The hidden window: lives on its thread, hands each message to its handler.
class TNetHiddenWindow : public QObject
{
public:
    // aCount is the size of the handler's message map, so each slot of the map has its own epoch.
    TNetHiddenWindow(TNetWndHandler* aHandler, quint32 aMsgLow, int aCount)
        : Handler(aHandler), MsgLow(aMsgLow), Count(quint32(aCount)),
          Epochs(new std::atomic<quint32>[size_t(aCount)])
    {
        for (int i = 0; i < aCount; ++i)
            Epochs[size_t(i)].store(0, std::memory_order_relaxed);
    }

    ~TNetHiddenWindow() override { ForgetLocalPosts(); }

    // Epoch of a message number, or 0 for a number outside the window's range. The unsigned
    // subtraction covers both ends with one test: with MsgLow 1025, message 1000 gives 4294967271,
    // which is not below Count. Such messages get 0 at posting and at delivery, so the epoch check
    // lets them through.
    quint32 EpochOf(quint32 aMsg) const
    {
        const quint32 off = aMsg - MsgLow.load(std::memory_order_relaxed);
        return off < Count ? Epochs[off].load(std::memory_order_acquire) : 0;
    }
    // Invalidates the queued messages of one number without searching any queue. A message posted
    // at epoch 3 no longer matches once this makes it 4, while posts for the number's next owner
    // carry 4 and pass.
    void DropQueued(quint32 aMsg)
    {
        const quint32 off = aMsg - MsgLow.load(std::memory_order_relaxed);
        if (off < Count)
            Epochs[off].fetch_add(1, std::memory_order_acq_rel);
    }

    // Must run on the window's thread, as Qt starts and stops timers only there. An existing timer
    // with the same id is replaced, and it is gone even if the new one fails to start. Intervals
    // below 10 ms are raised to 10, so 3 becomes 10.
    bool SetTimerImpl(quintptr aId, quint32 aMs)
    {
        KillTimerImpl(aId);
        const int qtId = startTimer(int(std::max<quint32>(aMs, 10)), Qt::PreciseTimer);
        if (qtId == 0)
            return false;
        TimerIds.insert(aId, qtId);
        TimerUsers.insert(qtId, aId);
        return true;
    }
    // Returns false if no timer has this id. Both maps must change together, or a Qt id used again
    // later could lead to the wrong caller id.
    bool KillTimerImpl(quintptr aId)
    {
        auto it = TimerIds.find(aId);
        if (it == TimerIds.end())
            return false;
        killTimer(it.value());
        TimerUsers.remove(it.value());
        TimerIds.erase(it);
        return true;
    }
    void KillAllTimers()
    {
        for (int qtId : std::as_const(TimerIds))
            killTimer(qtId);
        TimerIds.clear();
        TimerUsers.clear();
    }

    // Null once the TNetWndHandler has let the window go; Deliver then discards what still
    // arrives.
    TNetWndHandler* Handler;
    TNetWndHandle Handle = 0;
    // Atomic because threads that post read it through EpochOf while SetMsgLow may write it.
    std::atomic<quint32> MsgLow;
    quint32 Count;
    // One counter per message number, indexed by number minus MsgLow. Atomic because posting
    // threads read them.
    std::unique_ptr<std::atomic<quint32>[]> Epochs;
    // Caller's timer id to Qt's timer id; TimerUsers is the reverse, used when a timer event
    // arrives.
    QHash<quintptr, int> TimerIds;
    QHash<int, quintptr> TimerUsers;
    // Dispatches of this window now on the stack. While it isn't 0, DeallocateHWnd must not delete
    // the window at once.
    int Depth = 0;
    // Messages posted and not yet taken by the window.
    std::atomic<int> Queued{0};

protected:
    bool event(QEvent* aEvent) override
    {
        // A message posted from another thread (a no-op for Qt's own events).
        ThreadHandOffReceive(aEvent);
        if (aEvent->type() == kMsgEventType) {
            // Counted as taken before the epoch check, so that dropped messages leave the count
            // too.
            Queued.fetch_sub(1, std::memory_order_relaxed);
            auto* m = static_cast<TNetMsgEvent*>(aEvent);
            if (m->Epoch != EpochOf(m->Msg))
                return true; // its number was freed after it was posted
            Deliver(m->Msg, m->WParam, m->LParam);
            return true;
        }
        if (aEvent->type() == kLocalPostsType) {
            // Only the event recorded in EventAt may drain the queue.
            if (tLocalPosts.EventAt == this)
                DeliverLocalPosts();
            return true;
        }
        if (aEvent->type() == QEvent::Timer) {
            // Qt reports its own id, while the handler expects the id given to SetTimerImpl, which
            // travels in WParam. An id missing from the map belongs to a timer killed meanwhile,
            // and nothing is delivered.
            auto it = TimerUsers.find(static_cast<QTimerEvent*>(aEvent)->timerId());
            if (it != TimerUsers.end())
                Deliver(WM_TIMER, it.value(), 0);
            return true;
        }
        // Qt's own events must get through: deleteLater and the calls queued by RunOnThreadOf
        // arrive this way.
        return QObject::event(aEvent);
    }

public:
    // Queues a message this thread posts to this window of its own.
    void PostLocal(quint32 aMsg, quintptr aWParam, qintptr aLParam)
    {
        TLocalPosts& posts = tLocalPosts;
        // The queue is shared by all windows of the thread, which keeps the posting order across
        // windows. The epoch is taken now, so that freeing the number later voids this entry.
        posts.Items.push_back({this, aMsg, EpochOf(aMsg), aWParam, aLParam});
        Queued.fetch_add(1, std::memory_order_relaxed);
        if (!posts.EventAt) {
            posts.EventAt = this;
            QCoreApplication::postEvent(this, new QEvent(kLocalPostsType));
        }
    }

private:
    // Delivers the messages queued before this call. A message posted
    // meanwhile asks for a new event, so that a loop a handler runs sees it.
    void DeliverLocalPosts()
    {
        TLocalPosts& posts = tLocalPosts;
        posts.EventAt = nullptr;
        ++Depth; // a window let go meanwhile is deleted later, not under us
        // The count is fixed at the start: with 3 messages queued and 2 more posted by their
        // handlers, this call delivers 3 and leaves 2 to the new event. The empty() test is needed
        // because a handler may run a nested loop that drains the queue, or free a window and so
        // remove its entries.
        for (size_t n = posts.Items.size(); n > 0 && !posts.Items.empty(); --n) {
            // Copied and removed before delivery, since the handler may change the queue and would
            // leave a reference dangling.
            const TLocalPost m = posts.Items.front();
            posts.Items.pop_front();
            m.Wnd->Queued.fetch_sub(1, std::memory_order_relaxed);
            if (m.Epoch != m.Wnd->EpochOf(m.Msg))
                continue; // its number was freed after it was posted
            m.Wnd->Deliver(m.Msg, m.WParam, m.LParam);
        }
        --Depth;
        // With no event on its way, whatever is left would wait until somebody posts again.
        if (!posts.Items.empty() && !posts.EventAt) {
            TNetHiddenWindow* next = posts.Items.front().Wnd;
            posts.EventAt = next;
            QCoreApplication::postEvent(next, new QEvent(kLocalPostsType));
        }
    }

    // A window that goes drops its queued messages, as Qt drops its events;
    // the delivering event, if it was the window's, goes to another one.
    void ForgetLocalPosts()
    {
        // tLocalPosts is the queue of the calling thread, so it concerns this window only on the
        // window's own thread, and it can't be used after its destruction.
        if (tLocalPostsGone || thread() != QThread::currentThread())
            return;
        TLocalPosts& posts = tLocalPosts;
        std::erase_if(posts.Items, [this](const TLocalPost& m) { return m.Wnd == this; });
        if (posts.EventAt != this)
            return;
        posts.EventAt = nullptr;
        if (!posts.Items.empty()) {
            TNetHiddenWindow* next = posts.Items.front().Wnd;
            posts.EventAt = next;
            QCoreApplication::postEvent(next, new QEvent(kLocalPostsType));
        }
    }

    void Deliver(quint32 aMsg, quintptr aWParam, qintptr aLParam)
    {
        // Counts every message that gets here, WM_QUIT and those without a handler included;
        // ProcessMessage compares the count to see whether anything happened.
        ++tLoopState.Delivered;
        if (aMsg == WM_QUIT) {
            // Taken by the loop, never dispatched.
            if (tLoopState.Loop)
                tLoopState.Loop->exit(0);
            else
                tLoopState.QuitPosted = true;
            return;
        }
        // The window was let go while messages or a delete were still pending.
        if (!Handler)
            return;
        TMessage rec;
        rec.Msg = aMsg;
        rec.WParam = aWParam;
        rec.LParam = aLParam;
        // The handler may free this window during the call. Depth above 0 makes DeallocateHWnd use
        // deleteLater, so the decrement afterwards still works on a live object.
        ++Depth;
        Handler->WndProc(rec);
        --Depth;
    }
};

// ---------------------------------------------------------------- window API

static void PostToWindow(TNetHiddenWindow* aWnd, quint32 aMsg, quintptr aWParam, qintptr aLParam)
{
    // Own-thread posts take the cheaper shared queue. Once that queue is destroyed at the thread's
    // end, they go as ordinary Qt events.
    if (!tLocalPostsGone && aWnd->thread() == QThread::currentThread()) {
        aWnd->PostLocal(aMsg, aWParam, aLParam);
        return;
    }
    auto* ev = new TNetMsgEvent(aMsg, aWParam, aLParam, aWnd->EpochOf(aMsg));
    ThreadHandOffSend(ev);
    // Raised before the event is posted: the window's thread could otherwise take the message
    // first and bring the count below 0. After postEvent the event belongs to Qt and must not be
    // touched.
    aWnd->Queued.fetch_add(1, std::memory_order_relaxed);
    QCoreApplication::postEvent(aWnd, ev);
}

// Queues a message and returns without waiting for its delivery. False means that no window has
// this handle, which includes handle 0.
bool NetPostMessage(TNetWndHandle aWnd, quint32 aMsg, quintptr aWParam, qintptr aLParam)
{
    TLastPostWindow& last = tLastPost;
    // An unchanged removal count proves that the remembered window is still registered. Any
    // window's removal, on any thread, sends the next post through the map once more.
    if (aWnd != 0 && aWnd == last.Handle && last.Removals == gWndRemovals.load(std::memory_order_acquire)) {
        PostToWindow(last.Wnd, aMsg, aWParam, aLParam);
        return true;
    }
    TWndRegistry& reg = Registry();
    // Held until the message is posted. DeallocateHWnd needs this lock exclusively to unregister a
    // window, so the window can't be deleted between lookup and post.
    std::shared_lock lock(reg.Lock);
    auto it = reg.Map.find(aWnd);
    if (it == reg.Map.end())
        return false;
    TNetHiddenWindow* wnd = it->second;
    PostToWindow(wnd, aMsg, aWParam, aLParam);
    // Only a window of this thread may be remembered, as another thread could remove its own
    // window right after the count was checked.
    if (wnd->thread() == QThread::currentThread())
        last = {aWnd, wnd, gWndRemovals.load(std::memory_order_relaxed)};
    return true;
}

bool NetIsWindow(TNetWndHandle aWnd)
{
    TWndRegistry& reg = Registry();
    std::shared_lock lock(reg.Lock);
    return reg.Map.count(aWnd) != 0;
}

// The lock is released on return, because callers may go on to wait for the window's thread, which
// may need it. The window must therefore stay allocated while the pointer is in use.
static TNetHiddenWindow* FindWindow(TNetWndHandle aWnd)
{
    TWndRegistry& reg = Registry();
    std::shared_lock lock(reg.Lock);
    auto it = reg.Map.find(aWnd);
    return it == reg.Map.end() ? nullptr : it->second;
}

// Starts or replaces the timer on the window's thread and waits for the result if that is another
// thread. False means an unknown handle or that Qt started no timer.
bool NetSetTimer(TNetWndHandle aWnd, quintptr aIdEvent, quint32 aElapseMs)
{
    TNetHiddenWindow* wnd = FindWindow(aWnd);
    if (!wnd)
        return false;
    bool ok = false;
    RunOnThreadOf(wnd, [&] { ok = wnd->SetTimerImpl(aIdEvent, aElapseMs); });
    return ok;
}

bool NetKillTimer(TNetWndHandle aWnd, quintptr aIdEvent)
{
    TNetHiddenWindow* wnd = FindWindow(aWnd);
    if (!wnd)
        return false;
    bool ok = false;
    RunOnThreadOf(wnd, [&] { ok = wnd->KillTimerImpl(aIdEvent); });
    return ok;
}

// Gives the same number for the same name throughout the process. Names are never removed, so the
// table's size yields the next unused number: the first name gets 0xC000, the second 0xC001.
quint32 NetRegisterWindowMessage(const QString& aName)
{
    static std::mutex lock;
    static QHash<QString, quint32> numbers;
    std::lock_guard guard(lock);
    auto it = numbers.find(aName);
    if (it != numbers.end())
        return it.value();
    const quint32 n = 0xC000 + quint32(numbers.size());
    numbers.insert(aName, n);
    return n;
}

quint32 NetCurrentThreadId()
{
    // Cached per thread, which saves a system call each time.
    thread_local const quint32 id = quint32(gettid());
    return id;
}

bool NetWndClassRegistered()
{
    std::lock_guard guard(ClassLock());
    return gClassRegistered;
}

int NetLiveWindowCount()
{
    std::lock_guard guard(ClassLock());
    return gLiveWindows;
}

// ------------------------------------------------------------ live timers

void NetRegisterLiveTimer(TNetTimer* aTimer)
{
    TLiveTimers& t = LiveTimers();
    std::lock_guard guard(t.Lock);
    t.Map[aTimer] = aTimer->UID();
}

void NetUnregisterLiveTimer(TNetTimer* aTimer)
{
    TLiveTimers& t = LiveTimers();
    std::lock_guard guard(t.Lock);
    t.Map.erase(aTimer);
}

// The pointer serves only as a key and is not dereferenced, so it may belong to a timer already
// destroyed. A UID of 0 never matches.
bool NetIsLiveTimer(TNetTimer* aTimer, quintptr aUID)
{
    TLiveTimers& t = LiveTimers();
    std::lock_guard guard(t.Lock);
    auto it = t.Map.find(aTimer);
    return it != t.Map.end() && it->second == aUID && aUID != 0;
}

// ------------------------------------------------------------ TNetWndHandler

TNetWndHandler::TNetWndHandler()
{
    // The map keeps this size for the handler's life; the window's epoch array is sized from it.
    FMsgMap.assign(NetWndHandlerMaxMsgIDs(), nullptr);
}

TNetWndHandler::~TNetWndHandler()
{
    DeallocateHWnd();
}

// The window's copy must follow, or its epoch offsets would no longer match the indexes of
// FMsgMap.
void TNetWndHandler::SetMsgLow(quint32 aValue)
{
    FMsgLow = aValue;
    if (FWindow)
        FWindow->MsgLow.store(aValue);
}

int TNetWndHandler::MsgLeft() const
{
    return int(FMsgMap.size()) - FMsgCnt;
}

// Must be called on the thread that is to receive the messages, as a QObject belongs to the thread
// that creates it. Does nothing if there is a window already.
void TNetWndHandler::AllocateHWnd()
{
    if (FHandle)
        return;
    std::lock_guard guard(ClassLock());
    gClassRegistered = true;
    auto* wnd = new TNetHiddenWindow(this, FMsgLow, int(FMsgMap.size()));
    {
        // The registry's lock is taken inside ClassLock() here; code that needs both must keep
        // this order. The handle is set before the window becomes visible to other threads' posts.
        TWndRegistry& reg = Registry();
        std::unique_lock lock(reg.Lock);
        wnd->Handle = reg.Next++;
        reg.Map.emplace(wnd->Handle, wnd);
    }
    FWindow = wnd;
    FHandle = wnd->Handle;
    ++gLiveWindows;
}

// Releases the window and forgets every registered number. The handler object stays and can
// allocate a new window later.
void TNetWndHandler::DeallocateHWnd()
{
    if (!FHandle)
        return;
    std::fill(FMsgMap.begin(), FMsgMap.end(), nullptr);
    FMsgCnt = 0;
    TNetHiddenWindow* wnd = FWindow;
    {
        // Unregistering comes before any deletion, so that new posts fail first. The raised count
        // makes each thread's remembered window stale.
        TWndRegistry& reg = Registry();
        std::unique_lock lock(reg.Lock);
        reg.Map.erase(FHandle);
        gWndRemovals.fetch_add(1, std::memory_order_release);
    }
    FHandle = 0;
    FWindow = nullptr;
    if (wnd) {
        // From here on the window delivers nothing to this handler, even if it lives on until a
        // deferred delete.
        wnd->Handler = nullptr;
        // A window still inside its own dispatch, or living on another
        // thread, goes when its thread gets back to the event loop.
        if (wnd->thread() == QThread::currentThread() && wnd->Depth == 0) {
            wnd->KillAllTimers();
            delete wnd;
        } else {
            // Timers can be stopped only on their own thread. For a window of another thread,
            // QObject's destructor stops them there.
            if (wnd->thread() == QThread::currentThread())
                wnd->KillAllTimers();
            wnd->deleteLater();
        }
    }
    std::lock_guard guard(ClassLock());
    if (--gLiveWindows <= 0) {
        gLiveWindows = 0;
        gClassRegistered = false;
    }
}

// Assigns the first free number to Obj: with base 1025 and slots 0 and 1 taken, it returns 1027.
// Freed numbers are handed out again, which is why queued messages carry an epoch. Throws if the
// base is unset or all numbers are taken.
quint32 TNetWndHandler::AllocateMsgHandler(TNetWndControl* Obj)
{
    if (FMsgLow < 1024)
        throw ENetException(QStringLiteral("MsgLow not defined"));
    if (FMsgCnt >= int(FMsgMap.size()))
        throw ENetException(QStringLiteral("No more free global messages, total ") + QString::number(FMsgCnt));
    for (size_t i = 0; i < FMsgMap.size(); ++i) {
        if (!FMsgMap[i]) {
            FMsgMap[i] = Obj;
            ++FMsgCnt;
            return FMsgLow + quint32(i);
        }
    }
    throw ENetException(QStringLiteral("No more free global messages, total ") + QString::number(FMsgCnt));
}

// Like AllocateMsgHandler, but the caller chooses the number, and the window is created if needed.
// With base 1025 and 200 slots, 1025 to 1224 are accepted; a number in use is refused.
void TNetWndHandler::RegisterMessage(quint32 Msg, TNetWndControl* Obj)
{
    if (FMsgLow < 1024)
        throw ENetException(QStringLiteral("MsgLow not defined"));
    if (Msg < FMsgLow || Msg >= FMsgLow + quint32(FMsgMap.size()))
        throw ENetException(QStringLiteral("Msg value out of bound"));
    if (FMsgMap[Msg - FMsgLow])
        throw ENetException(QStringLiteral("Msg already registered"));
    FMsgMap[Msg - FMsgLow] = Obj;
    ++FMsgCnt;
    if (!FHandle)
        AllocateHWnd();
}

// Frees a number and sets the caller's variable to 0, so a second call does nothing. Freeing the
// last number also releases the window.
void TNetWndHandler::UnregisterMessage(quint32& Msg)
{
    if (Msg == 0)
        return;
    if (FMsgLow < 1024)
        throw ENetException(QStringLiteral("MsgLow not defined"));
    if (Msg < FMsgLow || Msg >= FMsgLow + quint32(FMsgMap.size()))
        throw ENetException(QStringLiteral("Msg value out of bound"));
    if (!FMsgMap[Msg - FMsgLow])
        throw ENetException(QStringLiteral("Msg not registered"));
    FMsgMap[Msg - FMsgLow] = nullptr;
    --FMsgCnt;
    // Must happen before the number can be given out again, or its next owner would receive the
    // old owner's queued messages.
    if (FWindow)
        FWindow->DropQueued(Msg);
    Msg = 0;
    if (FMsgCnt <= 0)
        DeallocateHWnd();
}

// Routes a message: first to the control that owns the number, then to OnMessage, then to the
// timers. Standard exceptions are caught here because Qt's event loop doesn't support handlers
// that throw through it.
void TNetWndHandler::WndProc(TMessage& MsgRec)
{
    try {
        const quint32 off = MsgRec.Msg - FMsgLow;
        if (MsgRec.Msg >= FMsgLow && off < FMsgMap.size() && FMsgMap[off]) {
            // Return at once. The call may have deleted the control and, if it held the last
            // number, this handler too, so no member may be read afterwards.
            FMsgMap[off]->WndProc(MsgRec);
            return;
        }
        if (OnMessage) {
            bool handled = false;
            OnMessage(this, MsgRec, handled);
            if (handled)
                return;
        }
        if (MsgRec.Msg == WM_TIMER) {
            auto* timer = reinterpret_cast<TNetTimer*>(MsgRec.WParam);
            // For WM_TIMER the timer's id, address and UID are one value, so WParam serves as both
            // pointer and UID.
            if (NetIsLiveTimer(timer, MsgRec.WParam))
                timer->HandleTimerMessage(MsgRec);
            return;
        }
        if (MsgRec.Msg == NetThreadTimerMessage()) {
            auto* timer = reinterpret_cast<TNetTimer*>(MsgRec.WParam);
            // The order matters: dynamic_cast reads the object, so the liveness check has to come
            // first. Here the UID travels separately in LParam.
            if (NetIsLiveTimer(timer, quintptr(MsgRec.LParam)) && dynamic_cast<TNetThreadTimer*>(timer))
                timer->HandleTimerMessage(MsgRec);
            return;
        }
        MsgRec.Result = 0;
    } catch (const std::exception& E) {
        if (OnBgException) {
            bool canClose = true;
            try {
                OnBgException(this, E, canClose);
            } catch (const std::exception& e) {
                NetLogFailure(QStringLiteral("TNetWndControl.WndProc OnBgException"), e);
            }
        } else {
            NetLogFailure(QStringLiteral("Background exception, source: TNetWndHandler.WndProc"), E);
        }
    }
}

// ------------------------------------------------------------ pool

TNetWndHandlerPool::TNetWndHandlerPool() = default;

TNetWndHandlerPool::~TNetWndHandlerPool()
{
    for (TNetWndHandlerList* list : FList)
        delete list;
}

// Finds a handler of the thread with at least HandlerCount free numbers, or makes one. With 200
// slots and 199 used, a request for 2 gets a new handler. The new one has no window until
// AllocateHWnd. The caller must hold the pool's lock.
TNetWndHandler* TNetWndHandlerPool::GetWndHandler(int HandlerCount, quint32 ThreadID)
{
    TNetWndHandlerList* list = nullptr;
    for (auto it = FList.rbegin(); it != FList.rend(); ++it) {
        if ((*it)->ThreadID == ThreadID) {
            list = *it;
            break;
        }
    }
    if (!list) {
        list = new TNetWndHandlerList(ThreadID);
        FList.push_back(list);
    }
    for (TNetWndHandler* h : *list) {
        if (h->MsgLeft() >= HandlerCount)
            return h;
    }
    auto* h = new TNetWndHandler();
    h->SetOwnerList(list);
    const quint32 perWindow = NetWndHandlerMaxMsgIDs();
    // The first call moves the base from 0 to 1025, and it then stays there, so handlers share the
    // same range. That works because a message is always posted to a particular window, and
    // numbers need to be distinct only within it.
    if (gNextMsgBase <= 1024 || gNextMsgBase >= 65535 - perWindow)
        gNextMsgBase = 1025;
    h->SetMsgLow(gNextMsgBase);
    list->push_back(h);
    return h;
}

// Takes the handler out of its list, and the list out of the pool once it is empty, then deletes
// the handler and clears the caller's pointer. A handler without an owner list, or not found in
// it, is left alone. The caller must hold the pool's lock.
void TNetWndHandlerPool::FreeWndHandler(TNetWndHandler*& WndHandler)
{
    if (!WndHandler)
        return;
    TNetWndHandlerList* list = WndHandler->OwnerList();
    if (!list)
        return;
    auto it = std::find(list->begin(), list->end(), WndHandler);
    if (it == list->end())
        return;
    list->erase(it);
    if (list->empty()) {
        FList.erase(std::find(FList.begin(), FList.end(), list));
        delete list;
    }
    delete WndHandler;
    WndHandler = nullptr;
}

// Refused while handlers exist, since their maps already have the old size. Values are clamped: 20
// becomes 50, and 5000 becomes 1000.
void TNetWndHandlerPool::SetWndHandlerMaxMsgIDs(TWhMaxMsgIDs Value)
{
    std::lock_guard guard(FCritSect);
    if (!FList.empty())
        throw ENetException(QStringLiteral(
            "Maximum number of message IDs per handler can only be set when the pool is empty"));
    gMaxMsgIDs = std::clamp<TWhMaxMsgIDs>(Value, 50, 1000);
}

int TNetWndHandler::QueuedMessages() const
{
    return FWindow ? FWindow->Queued.load(std::memory_order_relaxed) : 0;
}

// Looks at all windows of the control's thread, so messages for other controls there count too.
// Due timers don't count, as they are not posted through NetPostMessage.
bool TNetWndControl::MessagesWaiting()
{
    TNetWndHandlerPool& pool = NetWndHandlerPool();
    std::lock_guard guard(pool);
    if (const TNetWndHandlerList* list = pool.ThreadList(FThreadId)) {
        for (const TNetWndHandler* h : *list)
            if (h->QueuedMessages() > 0)
                return true;
    }
    return false;
}

const TNetWndHandlerList* TNetWndHandlerPool::ThreadList(quint32 ThreadID) const
{
    for (const TNetWndHandlerList* list : FList)
        if (list->ThreadID == ThreadID)
            return list;
    return nullptr;
}

// Created once, even if several threads ask at the same moment.
TNetWndHandlerPool& NetWndHandlerPool()
{
    std::call_once(gPoolOnce, [] { gPool = new TNetWndHandlerPool(); });
    return *gPool;
}

TWhMaxMsgIDs NetWndHandlerMaxMsgIDs()
{
    return gMaxMsgIDs;
}

// ------------------------------------------------------------ TNetWndControl

TNetWndControl::TNetWndControl(TNetComponent* AOwner) : TNetComponent(AOwner)
{
    NetWndHandlerPool();
    FTerminated = false;
}

TNetWndControl::~TNetWndControl()
{
    // The window goes first, so no message reaches a control that is being taken apart. It also
    // resets the thread id to 0, so a timer destroyed after this doesn't call Handle() and create
    // a new window.
    DisposeResources(true);
    SetNetLogger(nullptr);
    DestroyComponents();
}

// The first call creates the window and binds the control to the calling thread.
TNetWndHandle TNetWndControl::Handle()
{
    if (!FHandle)
        AllocateWindow();
    return FHandle;
}

// Registers for free notification, so that Notification can clear the pointer if the logger is
// destroyed first.
void TNetWndControl::SetNetLogger(TNetLogger* aLogger)
{
    if (aLogger == FNetLogger)
        return;
    if (FNetLogger)
        FNetLogger->RemoveFreeNotification(this);
    FNetLogger = aLogger;
    if (FNetLogger)
        FNetLogger->FreeNotification(this);
}

void TNetWndControl::Notification(TNetComponent* AComponent, TNetOperation Operation)
{
    TNetComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FNetLogger)
        FNetLogger = nullptr;
}

void TNetWndControl::DisposeResources(bool)
{
    if (!Disposed) {
        DeallocateWindow();
        Disposed = true;
    }
}

void TNetWndControl::SetMultiThreaded(bool aValue) { FMultiThreaded = aValue; }

bool TNetWndControl::GetTerminated()
{
    return FTerminated || QCoreApplication::closingDown();
}

void TNetWndControl::SetTerminated(bool aValue) { FTerminated = aValue; }
void TNetWndControl::SetOnMessagePump(TNetNotifyEvent aValue) { FOnMessagePump = std::move(aValue); }
void TNetWndControl::SetOnBgException(TNetBgExceptionEvent aValue) { FOnBgException = std::move(aValue); }

void TNetWndControl::WndProc(TMessage& MsgRec)
{
    try {
        // FMsgRelease is 0 while no number is held; without the first test, message 0 would then
        // delete the control.
        if (FMsgRelease != 0 && MsgRec.Msg == FMsgRelease)
            HandleReleaseMessage(MsgRec);
        else
            MsgRec.Result = 0;
    } catch (const std::exception& E) {
        HandleBgException(E, QStringLiteral("TNetWndControl.WndProc"));
    }
}

// Logs the exception, tells the application, then aborts the component unless the application set
// canClose to false. Each step has its own try block, so a failing step doesn't keep the later
// ones from running. ENetAbort ends here silently.
void TNetWndControl::HandleBgException(const std::exception& E, const QString& Source)
{
    if (dynamic_cast<const ENetAbort*>(&E))
        return;
    bool canClose = true;
    if (FNetLogger) {
        try {
            if (FNetLogger->LogOptions().Contains(loWsockErr))
                FNetLogger->DoDebugLog(this, loWsockErr,
                    QStringLiteral("Handle Background Exception, source: ") + Source + QStringLiteral(" - ")
                        + ExceptionText(E));
        } catch (const std::exception& e) {
            NetLogFailure(QStringLiteral("TNetWndControl.HandleBackGroundException logger"), e);
        }
    }
    if (FOnBgException) {
        try {
            CallOnBgException(E, canClose);
        } catch (const std::exception& e) {
            NetLogFailure(QStringLiteral("TNetWndControl.HandleBackGroundException OnBgException"), e);
        }
    } else {
        // Nobody else hears of it, and it may have cost the connection.
        NetLogFailure(QStringLiteral("Background exception, source: ") + Source, E);
    }
    if (canClose) {
        try {
            if (FExceptAbortProc)
                FExceptAbortProc(E);
        } catch (const std::exception& e) {
            NetLogFailure(QStringLiteral("TNetWndControl.HandleBackGroundException abort procedure"), e);
        }
        try {
            AbortComponent(E);
        } catch (const std::exception& e) {
            NetLogFailure(QStringLiteral("TNetWndControl.HandleBackGroundException AbortComponent"), e);
        }
    }
}

void TNetWndControl::CallOnBgException(const std::exception& E, bool& CanClose)
{
    if (FOnBgException)
        FOnBgException(this, E, CanClose);
}

void TNetWndControl::HandleReleaseMessage(TMessage&)
{
    // Nothing may use the control after this; the callers up the stack return without touching it.
    delete this;
}

// Binds the control to the calling thread. The pool's lock is held from choosing the handler until
// the numbers are taken, so no other control can use up the free numbers in between.
void TNetWndControl::AllocateWindow()
{
    if (FHandle)
        return;
    TNetWndHandlerPool& pool = NetWndHandlerPool();
    FThreadId = NetCurrentThreadId();
    std::lock_guard guard(pool);
    if (!FWndHandler)
        FWndHandler = pool.GetWndHandler(MessageNumberCount(), FThreadId);
    FWndHandler->AllocateHWnd();
    FHandle = FWndHandler->Handle();
    AllocateMessageNumbers();
}

void TNetWndControl::DeallocateWindow()
{
    if (!FHandle)
        return;
    TNetWndHandlerPool& pool = NetWndHandlerPool();
    std::lock_guard guard(pool);
    // Freeing the numbers comes first, because the count left decides whether the handler goes
    // too. Other controls that share the handler keep it alive.
    FreeMessageNumbers();
    if (FWndHandler && FWndHandler->MsgCount() <= 0)
        pool.FreeWndHandler(FWndHandler);
    FHandle = 0;
    FWndHandler = nullptr;
    FThreadId = 0;
}

// Must cover what AllocateMessageNumbers takes, since GetWndHandler chooses a handler with room by
// this count.
int TNetWndControl::MessageNumberCount() { return 1; }

void TNetWndControl::AllocateMessageNumbers()
{
    FMsgRelease = FWndHandler->AllocateMsgHandler(this);
}

void TNetWndControl::FreeMessageNumbers()
{
    if (FWndHandler)
        FWndHandler->UnregisterMessage(FMsgRelease);
}

void TNetWndControl::AbortComponent(const std::exception&) {}

// Defers the delete to the message loop, so code running on the control's own thread can return
// through its methods first.
void TNetWndControl::Release()
{
    NetPostMessage(Handle(), FMsgRelease, 0, 0);
}

// Moves a control to the calling thread; ThreadDetach must have been called on the old thread
// before.
void TNetWndControl::ThreadAttach()
{
    if (FHandle)
        throw ENetException(QStringLiteral("Cannot attach when not detached"));
    AllocateWindow();
}

void TNetWndControl::ThreadDetach()
{
    // The window can be deleted directly only on its own thread. A control already detached has
    // thread id 0 and is refused as well.
    if (NetCurrentThreadId() != FThreadId)
        throw ENetException(QStringLiteral("Cannot detach from another thread"));
    DeallocateWindow();
}

// Runs until WM_QUIT arrives and then marks the control as terminated. Loops may nest: the outer
// one is remembered and restored, so WM_QUIT ends only the innermost.
void TNetWndControl::MessageLoop()
{
    if (!GetTerminated()) {
        QEventLoop loop;
        QEventLoop* outer = tLoopState.Loop;
        tLoopState.Loop = &loop;
        // A quit taken before the loop started counts for this loop, which then ends without
        // running.
        if (tLoopState.QuitPosted)
            tLoopState.QuitPosted = false;
        else
            loop.exec();
        tLoopState.Loop = outer;
    }
    FTerminated = true;
}

// Handles what is pending without waiting, and returns whether anything was done.
bool TNetWndControl::ProcessMessage()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        // Constructing a QEventLoop makes Qt create the dispatcher for a thread that has none yet.
        QEventLoop createsDispatcher;
        dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher)
            return false;
    }
    const quint64 before = tLoopState.Delivered;
    const bool any = dispatcher->processEvents(QEventLoop::AllEvents);
    // Set only when no MessageLoop is running on this thread; otherwise Deliver ends that loop
    // instead.
    if (tLoopState.QuitPosted) {
        tLoopState.QuitPosted = false;
        FTerminated = true;
    }
    return any || tLoopState.Delivered != before;
}

void TNetWndControl::ProcessMessages()
{
    while (ProcessMessage()) {
    }
}

void TNetWndControl::MessagePump()
{
    if (FOnMessagePump)
        FOnMessagePump(this);
    else if (FMultiThreaded)
        ProcessMessages();
    else
        QCoreApplication::processEvents();
}

// Uses FHandle rather than Handle(), so a control without a window gets false instead of a new
// window.
bool TNetWndControl::PostQuitMessage()
{
    return NetPostMessage(FHandle, WM_QUIT, 0, 0);
}

// ------------------------------------------------------------ TNetTimer

static TNetWndControl* CheckTimerOwner(TNetWndControl* AOwner)
{
    // Runs before the base class constructor, which therefore never sees a null owner.
    if (!AOwner)
        throw ENetTimerException(QStringLiteral("Owner not assigned"));
    return AOwner;
}

// Enabled with 1000 ms from the start, yet nothing runs until SetOnTimer supplies a handler.
TNetTimer::TNetTimer(TNetWndControl* AOwner) : TNetComponent(CheckTimerOwner(AOwner))
{
    FNetWndControl = AOwner;
    FEnabled = true;
    FInterval = 1000;
    FUID = quintptr(this);
    NetRegisterLiveTimer(this);
}

TNetTimer::~TNetTimer()
{
    // Done first, so that a timer message still on its way is ignored. With FEnabled false,
    // UpdateTimer then only stops the timer.
    NetUnregisterLiveTimer(this);
    FUID = 0;
    if (FNetWndControl && FNetWndControl->ThreadID() != 0) {
        FEnabled = false;
        TNetTimer::UpdateTimer();
    }
}

void TNetTimer::CheckWindow()
{
    if (!FNetWndControl || FNetWndControl->ThreadID() == 0)
        throw ENetTimerException(QStringLiteral("No window available"));
}

void TNetTimer::SetEnabled(bool aValue)
{
    if (aValue == FEnabled)
        return;
    CheckWindow();
    FEnabled = aValue;
    UpdateTimer();
}

void TNetTimer::SetInterval(quint32 aValue)
{
    if (aValue == Interval())
        return;
    CheckWindow();
    FInterval = aValue;
    UpdateTimer();
}

// Also starts or stops the timer: an empty handler stops it, and a new one restarts the interval.
void TNetTimer::SetOnTimer(TNetNotifyEvent aValue)
{
    CheckWindow();
    FOnTimer = std::move(aValue);
    UpdateTimer();
}

// Stops the timer, then starts it again if it has an interval, is enabled and has a handler. The
// object's address is the timer id, which TNetWndHandler::WndProc turns back into the pointer.
void TNetTimer::UpdateTimer()
{
    const TNetWndHandle wnd = FNetWndControl->Handle();
    NetKillTimer(wnd, quintptr(this));
    if (Interval() != 0 && FEnabled && FOnTimer) {
        if (!NetSetTimer(wnd, quintptr(this), Interval())) {
            // Cleared before the throw, so that the timer doesn't claim to be enabled while it
            // isn't running.
            FEnabled = false;
            throw ENetTimerException(QStringLiteral("No more timers"));
        }
        FLastEvent = TickCount64();
    }
}

void TNetTimer::HandleTimerMessage(TMessage&)
{
    if (FOnTimer)
        FOnTimer(this);
}
