#pragma once
// Base of the program's worker threads: a trigger event that wakes the
// thread, a stop that waits for the thread's end while the main thread keeps
// serving the thread's hand-overs, thread counting for the status bar and
// log lines.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// An auto-reset event: a Set wakes one wait and is then cleared; several Sets
// before the next wait count as one.
class TAutoResetEvent
{
public:
    void Set();
    // Waits until the event is set (and clears it) or aTimeoutMs passed;
    // a negative time-out waits without one. True when the event was set.
    bool Wait(qint64 aTimeoutMs);

private:
    std::mutex fLock;
    std::condition_variable fCondition;
    bool fSet = false;
};

// A thread of its own (std::thread: its start and join are visible to the
// thread sanitizer, which does not see into Qt's own thread class).
class TBaseThread
{
public:
    virtual ~TBaseThread();
    TBaseThread(const TBaseThread&) = delete;
    TBaseThread& operator=(const TBaseThread&) = delete;

    // Wakes the thread.
    void Trigger();
    // Stops the thread and waits for its end. Called on the main thread: its
    // messages are processed meanwhile, so a pending hand-over is served.
    void Terminate();
    bool Terminated() const { return fTerminated.load(); }
    bool Finished() const { return fFinished.load(); }
    const QString& ThreadClassName() const { return fClassName; }
    // Wake-ups so far (Trigger calls).
    quint32 TriggerCount() const { return fTriggerCount.load(); }

protected:
    // Counts the thread; the final class calls Start at the end of its constructor.
    explicit TBaseThread(const QString& aClassName);
    void Start();
    // The thread body; returns when Terminated() is seen.
    virtual void Execute() = 0;
    // Blocks the thread until Trigger or the time-out; negative: no time-out.
    bool WaitForTrigger(qint64 aTimeoutMs);
    // Runs aProc on the main thread and waits for it; directly when called on
    // the main thread or when there is no application object.
    static void Synchronize(const std::function<void()>& aProc);
    // The thread's name in the debugger and in Qt.
    static void NameThreadForDebugging(const QString& aName);
    // Stops the thread and waits for its end without logging; destructors of
    // the final classes call it first, before their members go.
    void WaitForEnd();

private:
    void Run();
    // Waits up to aTimeoutMs for the end of the thread body; True when it ended.
    bool WaitFinished(qint64 aTimeoutMs);
    // Logs and uncounts the thread (the destructor's first step).
    void ThreadTerminated();
    // Waits for the end, serving the main thread's messages when on it.
    void PumpUntilFinished(bool aLogDots);

    QString fClassName;
    TAutoResetEvent fTriggerEvent;
    std::atomic<bool> fTerminated{false};
    std::atomic<quint32> fTriggerCount{0};
    std::thread fThread;
    std::mutex fFinishLock;
    std::condition_variable fFinishCondition;
    std::atomic<bool> fFinished{false};
};
