#include "platform/main_thread_call.h"

#include "platform/log_file.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// How long a caller, and the main thread after a caller's call, look for the
// other side before they sleep. Workers such as the start-up hand over one
// call after the other (its previews in many short batches); every sleep
// between two of them costs a wake-up, which a busy machine delays far longer
// than the call itself takes.
constexpr std::chrono::microseconds kLookAhead(300);

void Pause(int aRound)
{
    // Gives way to the other side when both share a processor.
    if (aRound % 16 == 15)
        std::this_thread::yield();
#if defined(__x86_64__) || defined(__i386__)
    else
        __builtin_ia32_pause();
#endif
}

// Looks until aReady or the look-ahead is over; returns aReady's last answer.
template<class TReady> bool LookAhead(TReady aReady)
{
    const auto until = std::chrono::steady_clock::now() + kLookAhead;
    for (int round = 0;; ++round) {
        if (aReady())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        Pause(round);
    }
}

// A RunOnMainThread caller waiting for its call.
struct TWaitingCaller
{
    std::mutex Lock;
    std::condition_variable Done;
    // Set under the lock; also read without it while the caller looks ahead.
    std::atomic<bool> Finished { false };
    std::exception_ptr Error;
};

struct TQueuedCall
{
    std::function<void()> Call;
    std::shared_ptr<TWaitingCaller> Caller; // nil for a posted call
};

std::mutex gQueueLock;
std::deque<TQueuedCall> gQueue;
// Counts the calls ever queued: the main thread looks for the next one without the lock.
std::atomic<unsigned> gQueuedCount { 0 };

void RunOne(TQueuedCall& aEntry)
{
    if (!aEntry.Caller) {
        try {
            aEntry.Call();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("PostToMainThread: ") + QString::fromUtf8(e.what()), 0);
        }
        return;
    }
    TWaitingCaller& caller = *aEntry.Caller;
    try {
        aEntry.Call();
    } catch (...) {
        caller.Error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(caller.Lock);
        caller.Finished.store(true);
    }
    caller.Done.notify_one();
}

// Main thread: runs every queued call. Each queued call posts one run, so a
// run that finds the queue empty did its work in an earlier one.
void RunQueuedCalls()
{
    bool lookAhead = false;
    for (;;) {
        TQueuedCall entry;
        bool taken = false;
        unsigned queued = 0;
        {
            std::lock_guard<std::mutex> lock(gQueueLock);
            queued = gQueuedCount.load();
            if (gQueue.empty()) {
                if (!lookAhead)
                    return;
                lookAhead = false;
            } else {
                entry = std::move(gQueue.front());
                gQueue.pop_front();
                taken = true;
            }
        }
        if (!taken) {
            // A caller whose call just ran often hands over its next one at once.
            if (!LookAhead([queued] { return gQueuedCount.load() != queued; }))
                return;
            continue;
        }
        lookAhead = entry.Caller != nullptr;
        RunOne(entry);
    }
}

bool Enqueue(TQueuedCall aEntry)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    std::lock_guard<std::mutex> lock(gQueueLock);
    gQueue.push_back(std::move(aEntry));
    gQueuedCount.fetch_add(1);
    // Captures nothing: see the header. Posted under the lock, so the main
    // thread's freeing of Qt's call object comes after this allocation for the
    // thread checker too (the queue's lock is taken before the object goes).
    QMetaObject::invokeMethod(app, [] { RunQueuedCalls(); }, Qt::QueuedConnection);
    return true;
}

} // namespace

bool PostToMainThread(std::function<void()> aCall)
{
    return Enqueue(TQueuedCall{std::move(aCall), nullptr});
}

void RunOnMainThread(const std::function<void()>& aCall)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        aCall();
        return;
    }
    auto caller = std::make_shared<TWaitingCaller>();
    // The caller waits below, so aCall outlives the call.
    if (!Enqueue(TQueuedCall{[&aCall] { aCall(); }, caller})) {
        aCall(); // the application went meanwhile
        return;
    }
    // A short call ends before a sleep and its wake-up would.
    LookAhead([&caller] { return caller->Finished.load(); });
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(caller->Lock);
        caller->Done.wait(lock, [&caller] { return caller->Finished.load(); });
        // Taken out, so the exception ends on this thread however the two
        // threads let go of the shared state.
        error = std::move(caller->Error);
    }
    if (error)
        std::rethrow_exception(error);
}
