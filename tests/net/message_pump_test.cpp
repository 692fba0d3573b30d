/*
 * Drives components through their message windows: a component takes message numbers on a window
 * of its thread, NetPostMessage queues a message for a window and number, and pumping on that
 * thread brings it to the component's WndProc. TTestControl plays the component and passes its own
 * numbers to a callback, while TWorker supplies a second thread. Handle() gives a component its
 * window and numbers, so it has to be called before a test reads Numbers or posts. Posted messages
 * wait until their thread pumps, through PumpUntil, PumpFor or the component's own loop.
 */
#include "net/net_logger.h"
#include "net/wnd_control.h"

#include "common/event_pump.h"

#include <QThread>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <set>
#include <memory>

namespace {

// A worker QThread. QThread::wait() returns through Qt's own locks, which the
// thread checker cannot see; the body's end is also published through an
// atomic that Join() reads, so that the test's later reads are ordered after
// everything the worker did.
class TWorker
{
public:
    // The lambda keeps this, so the object has to stay where it is; its atomic and unique_ptr
    // members already rule out copying and moving. The thread starts in the constructor body, once
    // both members exist.
    explicit TWorker(std::function<void()> aBody)
        : fThread(QThread::create([this, body = std::move(aBody)] {
              body();
              fDone.store(true, std::memory_order_release);
          }))
    {
        fThread->start();
    }
    // The body refers to the test's locals: never leave it running.
    ~TWorker() { fThread->wait(); }
    // Blocks without pumping, so a body that waits for the calling thread to handle a message
    // would never end. Tests that need such an exchange pump first and join afterwards.
    bool Join() { return fThread->wait(QDeadlineTimer(QDeadlineTimer::Forever)) && fDone.load(std::memory_order_acquire); }

private:
    std::atomic<bool> fDone{false};
    std::unique_ptr<QThread> fThread;
};

// A component that takes twelve numbers of its own besides the release
// message (13 in all, as the socket chain does) and records what arrives.
class TTestControl : public TNetWndControl
{
public:
    explicit TTestControl(TNetComponent* AOwner = nullptr, int aExtra = 12) : TNetWndControl(AOwner), fExtra(aExtra) {}
    ~TTestControl() override
    {
        // Our own FreeMessageNumbers must run while we are still a TTestControl.
        DisposeResources(true);
        if (fDestroyed)
            *fDestroyed = true;
    }

    std::vector<quint32> Numbers;
    // Receives messages for the numbers in Numbers, on the thread that pumps the window. It may
    // throw: WndProc catches what derives from std::exception.
    std::function<void(TMessage&)> OnMsg;
    // If set, the destructor writes true here, which lets a test notice the end of an object it
    // may no longer touch. The bool must outlive the component.
    bool* fDestroyed = nullptr;
    // Counts the calls to AbortComponent, which is overridden to do nothing else, so the component
    // keeps receiving messages after an abort.
    int Aborted = 0;

    // Must agree with what AllocateMessageNumbers takes: one for the base plus 12 by default gives
    // 13.
    int MessageNumberCount() override { return TNetWndControl::MessageNumberCount() + fExtra; }
    // The base goes first, so the release number is the lowest one taken. The first component on a
    // fresh window therefore has 1025 as its release number.
    void AllocateMessageNumbers() override
    {
        TNetWndControl::AllocateMessageNumbers();
        for (int i = 0; i < fExtra; ++i)
            Numbers.push_back(FWndHandler->AllocateMsgHandler(this));
    }
    void FreeMessageNumbers() override
    {
        // UnregisterMessage takes its argument by reference and sets it to 0, hence the non-const
        // loop variable. Once the list is cleared, a second call has none of these numbers left to
        // give back.
        for (quint32& n : Numbers)
            FWndHandler->UnregisterMessage(n);
        Numbers.clear();
        TNetWndControl::FreeMessageNumbers();
    }
    // Splits the traffic by number: own numbers go to OnMsg and the rest, including the release
    // message, to the base. An exception is turned into a HandleBgException call here, so it does
    // not travel up into the message loop.
    void WndProc(TMessage& MsgRec) override
    {
        if (std::find(Numbers.begin(), Numbers.end(), MsgRec.Msg) != Numbers.end()) {
            try {
                if (OnMsg)
                    OnMsg(MsgRec);
            } catch (const std::exception& E) {
                HandleBgException(E, QStringLiteral("TTestControl.WndProc"));
            }
            // An own number counts as handled even when OnMsg is empty or has thrown.
            return;
        }
        TNetWndControl::WndProc(MsgRec);
    }
    void AbortComponent(const std::exception&) override { ++Aborted; }
    quint32 ReleaseNumber() const { return FMsgRelease; }

private:
    int fExtra;
};

} // namespace

TEST(MessagePump, SixteenthComponentGetsASecondWindowWithTheSameNumbers)
{
    std::vector<std::unique_ptr<TTestControl>> controls;
    for (int i = 0; i < 16; ++i) {
        controls.push_back(std::make_unique<TTestControl>());
        controls.back()->Handle();
    }
    // 200 numbers per window, 13 per component: 15 share the first window.
    for (int i = 1; i < 15; ++i)
        EXPECT_EQ(controls[size_t(i)]->Handle(), controls[0]->Handle());
    // Fifteen components take 15 * 13 = 195 of the 200 numbers, and the 5 left cannot serve a
    // sixteenth. Its new window starts again at 1025, so a number identifies a component only
    // together with its window.
    EXPECT_NE(controls[15]->Handle(), controls[0]->Handle());
    EXPECT_EQ(controls[0]->WndHandler()->MsgLow(), 1025u);
    EXPECT_EQ(controls[15]->WndHandler()->MsgLow(), 1025u);
    EXPECT_EQ(controls[0]->WndHandler()->MsgLeft(), 200 - 15 * 13);
    // Every number lies in 1025..1224 and none is handed out twice on a window.
    std::set<quint32> first;
    for (int i = 0; i < 15; ++i) {
        first.insert(controls[size_t(i)]->ReleaseNumber());
        for (quint32 n : controls[size_t(i)]->Numbers) {
            EXPECT_GE(n, 1025u);
            EXPECT_LE(n, 1224u);
            first.insert(n);
        }
    }
    // The set drops duplicates, so a size of 195 proves that no number was given to two
    // components.
    EXPECT_EQ(first.size(), size_t(15 * 13));
    EXPECT_EQ(controls[15]->ReleaseNumber(), 1025u);
}

TEST(MessagePump, PostedMessageArrivesWithItsParameters)
{
    TTestControl c;
    c.Handle();
    std::vector<TMessage> got;
    c.OnMsg = [&](TMessage& m) { got.push_back(m); };
    // Index 3 is posted before index 0, so delivery sorted by number would not pass for posting
    // order. The negative LParam checks that the sign survives.
    ASSERT_TRUE(NetPostMessage(c.Handle(), c.Numbers[3], 42, -7));
    ASSERT_TRUE(NetPostMessage(c.Handle(), c.Numbers[0], 1, 2));
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[0].Msg, c.Numbers[3]);
    EXPECT_EQ(got[0].WParam, 42u);
    EXPECT_EQ(got[0].LParam, -7);
    EXPECT_EQ(got[1].Msg, c.Numbers[0]); // in posting order
}

// Messages a thread posts to its own windows: posting order holds across two
// windows, a loop run by a handler gets what is posted meanwhile, and a
// window that goes with messages queued leaves the other's to arrive.
TEST(MessagePump, OwnThreadPostsKeepOrderReachInnerLoopsAndOutliveAWindow)
{
    std::vector<std::unique_ptr<TTestControl>> controls;
    // Sixteen components are needed so that the last one, b, sits on a second window of the same
    // thread.
    for (int i = 0; i < 16; ++i) {
        controls.push_back(std::make_unique<TTestControl>());
        controls.back()->Handle();
    }
    TTestControl& a = *controls[0];
    TTestControl& b = *controls[15];
    ASSERT_NE(a.Handle(), b.Handle());
    std::vector<int> got;
    const auto record = [&](TMessage& m) { got.push_back(int(m.WParam)); };
    a.OnMsg = record;
    b.OnMsg = record;
    // Odd values go to a and even ones to b, so emptying one window's queue before the other's
    // would give 1, 3, 5, 2, 4, 6.
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(NetPostMessage(i % 2 ? a.Handle() : b.Handle(), i % 2 ? a.Numbers[0] : b.Numbers[0], quintptr(i), 0));
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 6; }));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5, 6}));

    got.clear();
    bool innerSeen = false;
    a.OnMsg = [&](TMessage& m) {
        record(m);
        // Only message 10 runs the inner loop. Message 12 re-enters this handler from inside that
        // loop and returns at once.
        if (m.WParam != 10)
            return;
        NetPostMessage(b.Handle(), b.Numbers[0], 11, 0);
        // The round limit makes a lost message fail the test instead of hanging it.
        for (int i = 0; i < 200 && !innerSeen; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            innerSeen = std::find(got.begin(), got.end(), 11) != got.end();
        }
    };
    ASSERT_TRUE(NetPostMessage(a.Handle(), a.Numbers[0], 10, 0));
    ASSERT_TRUE(NetPostMessage(a.Handle(), a.Numbers[0], 12, 0));
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 3; }));
    EXPECT_TRUE(innerSeen);
    EXPECT_EQ(got, (std::vector<int>{10, 12, 11})); // 12 was posted before 11

    got.clear();
    a.OnMsg = record;
    // The handle is copied because b is a dangling reference after the pop_back below.
    const TNetWndHandle gone = b.Handle();
    ASSERT_TRUE(NetPostMessage(b.Handle(), b.Numbers[0], 20, 0));
    ASSERT_TRUE(NetPostMessage(a.Handle(), a.Numbers[0], 21, 0));
    controls.pop_back(); // b and its window go with 20 queued
    ASSERT_FALSE(NetIsWindow(gone));
    ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
    // The wait above ends with the first arrival; this extra time would let a stray 20 show up as
    // well.
    PumpFor(20);
    EXPECT_EQ(got, (std::vector<int>{21}));
}

TEST(MessagePump, PostToADestroyedWindowFails)
{
    TNetWndHandle h;
    {
        TTestControl c;
        h = c.Handle();
        EXPECT_TRUE(NetIsWindow(h));
    }
    EXPECT_FALSE(NetIsWindow(h));
    EXPECT_FALSE(NetPostMessage(h, 1025, 0, 0));
}

TEST(MessagePump, PostFailsOnceTheWindowWentThoughThisThreadPostedToItBefore)
{
    // The window goes on its own thread, and from another thread (where it
    // is only handed to its own thread for deletion).
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "freed on another thread" : "freed on its own thread");
        auto c = std::make_unique<TTestControl>();
        const TNetWndHandle h = c->Handle();
        const quint32 n = c->Numbers[0];
        int got = 0;
        c->OnMsg = [&](TMessage&) { ++got; };
        // A successful post comes first, so that anything remembered about the window from it must
        // not let the later post succeed.
        ASSERT_TRUE(NetPostMessage(h, n, 0, 0));
        ASSERT_TRUE(PumpUntil([&] { return got == 1; }));
        if (elsewhere) {
            TWorker worker([&] { c.reset(); });
            ASSERT_TRUE(worker.Join());
        } else {
            c.reset();
        }
        // In the second round the deletion is still pending on this thread, yet the window must
        // already count as gone.
        EXPECT_FALSE(NetIsWindow(h));
        EXPECT_FALSE(NetPostMessage(h, n, 0, 0));
        // Carries out the deletion handed over by the worker. Without it the window object could
        // linger into later tests, one of which requires a live window count of 0.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(MessagePump, ComponentsOfTwoThreadsNeverShareAWindow)
{
    TTestControl mainControl;
    mainControl.Handle();
    TNetWndHandle workerWindow = 0;
    quint32 workerThread = 0;
    std::atomic<bool> inList{false};
    TWorker worker([&] {
        TTestControl c;
        workerWindow = c.Handle();
        workerThread = NetCurrentThreadId();
        // The pool is locked for each look at a thread's list, here and after the join. ThreadList
        // gives null for a thread that has no list.
        NetWndHandlerPool().Lock();
        inList = NetWndHandlerPool().ThreadList(workerThread) != nullptr;
        NetWndHandlerPool().UnLock();
    });
    ASSERT_TRUE(worker.Join());
    EXPECT_NE(workerWindow, mainControl.Handle());
    EXPECT_NE(workerThread, mainControl.ThreadID());
    EXPECT_TRUE(inList);
    // The worker's last window went with its component, and its list with it.
    NetWndHandlerPool().Lock();
    EXPECT_EQ(NetWndHandlerPool().ThreadList(workerThread), nullptr);
    EXPECT_NE(NetWndHandlerPool().ThreadList(mainControl.ThreadID()), nullptr);
    NetWndHandlerPool().UnLock();
}

TEST(MessagePump, AttachAndDetachRules)
{
    TTestControl c;
    c.Handle();
    try {
        c.ThreadAttach();
        FAIL() << "attach while attached";
    } catch (const ENetException& e) {
        EXPECT_EQ(e.Message(), "Cannot attach when not detached");
    }
    QString otherThreadError;
    TWorker t([&] {
        // The exception is caught inside the body because it must not leave the thread; its text
        // is carried out and read after the join.
        try {
            c.ThreadDetach();
        } catch (const ENetException& e) {
            otherThreadError = e.Message();
        }
    });
    ASSERT_TRUE(t.Join());
    EXPECT_EQ(otherThreadError, "Cannot detach from another thread");
    // A refused detach must change nothing: the component keeps its thread and its window.
    EXPECT_NE(c.ThreadID(), 0u);
    EXPECT_TRUE(NetIsWindow(c.Handle()));
    const TNetWndHandle old = c.Handle();
    // Detaching on the owning thread sets the thread id to 0, and the window goes too because c
    // was its only component. Only from this state is ThreadAttach accepted.
    c.ThreadDetach();
    EXPECT_EQ(c.ThreadID(), 0u);
    EXPECT_FALSE(NetIsWindow(old));
    c.ThreadAttach();
    EXPECT_NE(c.ThreadID(), 0u);
}

// Registration follows the number of live windows: it comes with the first and ends with the last.
// A component left over from an earlier test would keep the class registered.
TEST(MessagePump, LastWindowUnregistersTheClassAndTheNextRegistersItAgain)
{
    ASSERT_EQ(NetLiveWindowCount(), 0) << "windows left over by an earlier test";
    {
        TTestControl c;
        c.Handle();
        EXPECT_TRUE(NetWndClassRegistered());
        EXPECT_EQ(NetLiveWindowCount(), 1);
    }
    EXPECT_FALSE(NetWndClassRegistered());
    TTestControl again;
    again.Handle();
    EXPECT_TRUE(NetWndClassRegistered());
}

TEST(MessagePump, ReleaseFreesTheComponentAfterTheRunningHandlerReturned)
{
    bool destroyed = false;
    // Starts as true so that a handler that never ran fails the test too.
    bool destroyedInsideHandler = true;
    auto* c = new TTestControl();
    c->fDestroyed = &destroyed;
    c->OnMsg = [&](TMessage&) {
        // The running lambda is stored in c itself, so deleting c inside Release() would destroy
        // the handler while it executes.
        c->Release();
        // Still alive here; it goes when the release message is processed.
        destroyedInsideHandler = destroyed;
    };
    c->Handle();
    NetPostMessage(c->Handle(), c->Numbers[0], 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return destroyed; }));
    EXPECT_FALSE(destroyedInsideHandler);
}

TEST(MessagePump, BackgroundExceptionIsLoggedHandledAndTheLoopGoesOn)
{
    // Declared before c, so it is destroyed after the component that refers to it.
    TNetLogger logger(nullptr);
    QStringList lines;
    logger.SetLogOptions({loDestEvent, loWsockErr});
    logger.SetOnNetLogEvent([&](TNetObject*, TLogOption, const QString& m) { lines << m; });

    TTestControl c;
    c.SetNetLogger(&logger);
    int handled = 0;
    QString seen;
    c.SetOnBgException([&](TNetObject* sender, const std::exception& e, bool& canClose) {
        EXPECT_EQ(sender, &c);
        seen = QString::fromUtf8(e.what());
        ++handled;
        // handled was just raised, so the first exception gives true and the second false. Two
        // exceptions therefore lead to two log lines but one abort.
        canClose = handled == 1; // first aborts the component, second not
    });
    int after = 0;
    c.Handle();
    c.OnMsg = [&](TMessage& m) {
        if (m.WParam == 1)
            throw EVeskError(QStringLiteral("boom"));
        ++after;
    };
    NetPostMessage(c.Handle(), c.Numbers[0], 1, 0);
    NetPostMessage(c.Handle(), c.Numbers[0], 1, 0);
    // Queued last, so its arrival shows that both failing messages were dealt with and that the
    // loop survived them.
    NetPostMessage(c.Handle(), c.Numbers[0], 2, 0);
    ASSERT_TRUE(PumpUntil([&] { return after == 1; }));
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(seen, "boom");
    EXPECT_EQ(c.Aborted, 1);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Handle Background Exception, source: TTestControl.WndProc - boom");
}

TEST(MessagePump, SilentAbortIsIgnoredAndAHandlerExceptionIsSwallowed)
{
    TTestControl c;
    int calls = 0;
    c.SetOnBgException([&](TNetObject*, const std::exception&, bool&) {
        ++calls;
        // Thrown before the bool is touched, yet the component is still aborted once, so a failing
        // handler does not prevent the abort.
        throw std::runtime_error("handler fails too");
    });
    int after = 0;
    c.Handle();
    c.OnMsg = [&](TMessage& m) {
        if (m.WParam == 1)
            throw ENetAbort();
        if (m.WParam == 2)
            throw std::runtime_error("plain");
        ++after;
    };
    NetPostMessage(c.Handle(), c.Numbers[0], 1, 0);
    NetPostMessage(c.Handle(), c.Numbers[0], 2, 0);
    NetPostMessage(c.Handle(), c.Numbers[0], 3, 0);
    ASSERT_TRUE(PumpUntil([&] { return after == 1; }));
    // Three messages give one call: ENetAbort reaches neither this handler nor AbortComponent, the
    // plain error reaches both, and the third message throws nothing.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(c.Aborted, 1);
}

TEST(MessagePump, FreedNumberDropsItsQueuedMessages)
{
    TTestControl keep; // keeps the window alive
    keep.Handle();
    auto* c = new TTestControl();
    int got = 0;
    c->OnMsg = [&](TMessage&) { ++got; };
    c->Handle();
    const quint32 n = c->Numbers[0];
    NetPostMessage(c->Handle(), n, 0, 0);
    delete c; // frees n while its message is queued
    // d takes numbers on the same window and may be given n again, so the old message could reach
    // the wrong component. Both callbacks count into got to catch either case.
    auto* d = new TTestControl();
    d->OnMsg = [&](TMessage&) { ++got; };
    EXPECT_EQ(d->Handle(), keep.Handle());
    // An arrival that must not happen cannot be waited for, so the queue is simply given time to
    // run.
    PumpFor(50);
    EXPECT_EQ(got, 0);
    delete d;
}

TEST(MessagePump, MessageNumberFaults)
{
    // Without extra numbers the component takes just its release number, leaving 199 of 200 free.
    TTestControl c(nullptr, 0);
    c.Handle();
    TNetWndHandler* h = c.WndHandler();
    quint32 zero = 0;
    EXPECT_NO_THROW(h->UnregisterMessage(zero));
    // Returns the message of the exception thrown by f, or an empty string if nothing was thrown,
    // so a missing exception fails the comparison.
    auto text = [](auto&& f) {
        try {
            f();
        } catch (const ENetException& e) {
            return e.Message();
        }
        return QString();
    };
    quint32 freeNumber = h->MsgLow() + 150;
    EXPECT_EQ(text([&] { h->UnregisterMessage(freeNumber); }), "Msg not registered");
    // The window covers 1025 to 1224, so an offset of 200 gives 1225, the first number past the
    // end.
    quint32 outside = h->MsgLow() + 200;
    EXPECT_EQ(text([&] { h->UnregisterMessage(outside); }), "Msg value out of bound");
    EXPECT_EQ(text([&] { h->RegisterMessage(h->MsgLow() + 200, &c); }), "Msg value out of bound");
    h->RegisterMessage(h->MsgLow() + 150, &c);
    EXPECT_EQ(text([&] { h->RegisterMessage(h->MsgLow() + 150, &c); }), "Msg already registered");
    EXPECT_EQ(h->MsgLeft(), 198);
    std::vector<quint32> taken;
    // Number 1175 was registered by hand in the middle of the range, so filling the remaining 198
    // places has to step around it.
    for (int i = 0; i < 198; ++i)
        taken.push_back(h->AllocateMsgHandler(&c));
    EXPECT_EQ(text([&] { h->AllocateMsgHandler(&c); }), "No more free global messages, total 200");
    // c's own cleanup does not know these numbers, so they are handed back here, as is 1175 below.
    for (quint32& n : taken)
        h->UnregisterMessage(n);
    quint32 registered = h->MsgLow() + 150;
    h->UnregisterMessage(registered);
    EXPECT_EQ(registered, 0u);
    // A handler that has been given no window has no lowest number yet, so it cannot hand any out.
    TNetWndHandler bare;
    EXPECT_EQ(text([&] { bare.AllocateMsgHandler(&c); }), "MsgLow not defined");
    EXPECT_EQ(text([&] { NetWndHandlerPool().SetWndHandlerMaxMsgIDs(100); }),
              "Maximum number of message IDs per handler can only be set when the pool is empty");
}

TEST(MessagePump, WorkerMessageLoopEndsOnQuit)
{
    std::atomic<int> got{0};
    std::atomic<TNetWndHandle> wnd{0};
    std::atomic<quint32> number{0};
    TTestControl* control = nullptr;
    std::atomic<bool> terminated{false};
    TWorker worker([&] {
        TTestControl c;
        control = &c;
        c.OnMsg = [&](TMessage&) { ++got; };
        c.Handle();
        // Stored before wnd, because the main thread reads number as soon as it sees a window that
        // is not 0.
        number = c.Numbers[0];
        wnd = c.Handle();
        c.MessageLoop();
        terminated = c.Terminated();
        control = nullptr;
    });
    ASSERT_TRUE(PumpUntil([&] { return wnd != 0; }));
    for (int i = 0; i < 10; ++i)
        NetPostMessage(wnd, number, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return got == 10; }));
    // MessageLoop returns only on this message. It is posted after all ten have been counted, so
    // the loop cannot end with some of them undelivered.
    ASSERT_TRUE(NetPostMessage(wnd, WM_QUIT, 0, 0));
    ASSERT_TRUE(worker.Join());
    EXPECT_TRUE(terminated);
}

TEST(MessagePump, ProcessMessagesDrainsTheQueueAndTakesQuit)
{
    TTestControl c;
    c.SetMultiThreaded(true);
    int got = 0;
    c.OnMsg = [&](TMessage&) { ++got; };
    c.Handle();
    for (int i = 0; i < 5; ++i)
        NetPostMessage(c.Handle(), c.Numbers[0], 0, 0);
    // A single call must deliver all five queued messages, with no waiting helper involved.
    c.MessagePump();
    EXPECT_EQ(got, 5);
    EXPECT_FALSE(c.Terminated());
    // This only queues the quit; Terminated() turns true when ProcessMessages takes it from the
    // queue.
    EXPECT_TRUE(c.PostQuitMessage());
    c.ProcessMessages();
    EXPECT_TRUE(c.Terminated());
    int pumped = 0;
    c.SetOnMessagePump([&](TNetObject*) { ++pumped; });
    c.MessagePump();
    EXPECT_EQ(pumped, 1);
}

TEST(MessagePump, OwnerFreesItsComponentsAndLoggerFreeIsNoticed)
{
    bool childGone = false;
    auto* owner = new TTestControl();
    auto* child = new TTestControl(owner);
    child->fDestroyed = &childGone;
    auto* logger = new TNetLogger(nullptr);
    owner->SetNetLogger(logger);
    // The logger goes before the component that uses it, and the component's pointer must become
    // null rather than dangle.
    delete logger;
    EXPECT_EQ(owner->NetLogger(), nullptr);
    // Deleting the owner deletes the child, so the child must not be deleted here as well.
    delete owner;
    EXPECT_TRUE(childGone);
}

TEST(MessagePump, WindowTimerTicksAndStops)
{
    TTestControl c;
    // Owned by c, which frees it. The timer needs its owner's window, so even switching it off
    // throws before Handle() has been called.
    auto* timer = new TNetTimer(&c);
    try {
        timer->SetEnabled(false);
        FAIL() << "no window yet";
    } catch (const ENetTimerException& e) {
        EXPECT_EQ(e.Message(), "No window available");
    }
    c.Handle();
    int ticks = 0;
    timer->SetInterval(20);
    timer->SetOnTimer([&](TNetObject* s) {
        EXPECT_EQ(s, timer);
        ++ticks;
    });
    // No call to SetEnabled(true) is needed: the interval, the handler and the window are enough
    // to make it tick.
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    timer->SetInterval(0); // stops without error
    const int stopped = ticks;
    // 80 ms is four of the former 20 ms intervals, so a timer still running would have ticked.
    PumpFor(80);
    EXPECT_EQ(ticks, stopped);
    try {
        TNetTimer orphan(nullptr);
        FAIL();
    } catch (const ENetTimerException& e) {
        EXPECT_EQ(e.Message(), "Owner not assigned");
    }
}

TEST(MessagePump, TimerMessageForAFreedTimerReachesNoOne)
{
    TTestControl c;
    c.Handle();
    int ticks = 0;
    auto* timer = new TNetTimer(&c);
    timer->SetOnTimer([&](TNetObject*) { ++ticks; });
    // A timer's id is its address, noted before the delete. The message posted by hand stands for
    // a tick still queued at that moment, so the id must be matched against living timers and not
    // simply cast back to a pointer.
    const quintptr id = quintptr(timer);
    delete timer;
    NetPostMessage(c.Handle(), WM_TIMER, id, 0);
    PumpFor(30);
    EXPECT_EQ(ticks, 0);
}
