#include "platform/main_thread_call.h"

#include "platform/log_file.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// A RunOnMainThread caller waiting for its call.
struct TWaitingCaller
{
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    std::exception_ptr Error;
};

struct TQueuedCall
{
    std::function<void()> Call;
    std::shared_ptr<TWaitingCaller> Caller; // nil for a posted call
};

std::mutex gQueueLock;
std::deque<TQueuedCall> gQueue;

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
        caller.Finished = true;
    }
    caller.Done.notify_one();
}

// Main thread: runs every queued call. Each queued call posts one run, so a
// run that finds the queue empty did its work in an earlier one.
void RunQueuedCalls()
{
    for (;;) {
        TQueuedCall entry;
        {
            std::lock_guard<std::mutex> lock(gQueueLock);
            if (gQueue.empty())
                return;
            entry = std::move(gQueue.front());
            gQueue.pop_front();
        }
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
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(caller->Lock);
        caller->Done.wait(lock, [&caller] { return caller->Finished; });
        // Taken out, so the exception ends on this thread however the two
        // threads let go of the shared state.
        error = std::move(caller->Error);
    }
    if (error)
        std::rethrow_exception(error);
}
