/*
 * Runs a worker's body on a std::thread and brings it to an end without blocking the main thread's
 * hand-overs. Work and stop requests wake the worker through the same event, so one blocked in
 * WaitForTrigger notices both. On the main thread a stop keeps processing events until the body
 * has ended, because a worker inside Synchronize cannot go on before its call has run there.
 */
#include "design/base_thread.h"

#include "model/counted_objects.h"
#include "platform/log_file.h"
#include "platform/main_thread_call.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <exception>
#include <memory>
#include <pthread.h>

// TAutoResetEvent -----------------------------------------------------------------------

void TAutoResetEvent::Set()
{
    {
        // The flag changes under the lock so that a waiter between its test and its sleep cannot
        // miss it.
        std::lock_guard<std::mutex> lock(fLock);
        fSet = true;
    }
    fCondition.notify_one();
}

bool TAutoResetEvent::Wait(qint64 aTimeoutMs)
{
    std::unique_lock<std::mutex> lock(fLock);
    if (aTimeoutMs < 0)
        fCondition.wait(lock, [this] { return fSet; });
    else if (!fCondition.wait_for(lock, std::chrono::milliseconds(aTimeoutMs), [this] { return fSet; }))
        return false;
    // Cleared under the lock that saw it set, so one Set releases one wait.
    fSet = false;
    return true;
}

// TBaseThread ---------------------------------------------------------------------------

TBaseThread::TBaseThread(const QString& aClassName) : fClassName(aClassName)
{
    GetCountedObjects()->IncThreads();
}

TBaseThread::~TBaseThread()
{
    ThreadTerminated();
    WaitForEnd();
}

void TBaseThread::Start()
{
    fThread = std::thread([this] {
        Run();
        {
            // Taking the lock keeps WaitFinished from missing the notification between its test
            // and its wait.
            std::lock_guard<std::mutex> lock(fFinishLock);
            fFinished = true;
        }
        fFinishCondition.notify_all();
    });
}

bool TBaseThread::WaitFinished(qint64 aTimeoutMs)
{
    std::unique_lock<std::mutex> lock(fFinishLock);
    return fFinishCondition.wait_for(lock, std::chrono::milliseconds(aTimeoutMs), [this] { return fFinished.load(); });
}

void TBaseThread::Trigger()
{
    fTriggerCount.fetch_add(1);
    fTriggerEvent.Set();
}

void TBaseThread::Terminate()
{
    WriteLog(fClassName + QStringLiteral(".Terminate(ENTER)"), 1);
    // The flag comes before the trigger; the other way round, the thread could wake, see no stop
    // and sleep again.
    fTerminated = true;
    Trigger();
    PumpUntilFinished(true);
    WriteLog(QString(), 3);
    WriteLog(fClassName + QStringLiteral(".Terminate(LEAVE)"), 0);
}

void TBaseThread::PumpUntilFinished(bool aLogDots)
{
    const bool onMain = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    while (!Finished() && onMain && QCoreApplication::instance()) {
        if (aLogDots)
            WriteLog(QStringLiteral("."), 2);
        try {
            QCoreApplication::processEvents();
        } catch (const std::exception&) {
            WriteLog(fClassName + QStringLiteral(".Terminate(EXCEPTION)"), 2);
        }
        // Paces the loop to about 10 ms a round, yet returns at once when the body ends.
        WaitFinished(10);
    }
}

void TBaseThread::WaitForEnd()
{
    fTerminated = true;
    Trigger();
    // A thread that waits for a hand-over can only end while the main thread serves it.
    PumpUntilFinished(false);
    // False for a thread never started or already joined, so the base destructor may repeat the
    // call of a final class.
    if (fThread.joinable())
        fThread.join();
}

void TBaseThread::ThreadTerminated()
{
    WriteLog(fClassName + QStringLiteral(".ThreadTerminated(ENTER)"), 0);
    GetCountedObjects()->DecThreads();
    WriteLog(fClassName + QStringLiteral(".ThreadTerminated(LEAVE)"), 0);
}

bool TBaseThread::WaitForTrigger(qint64 aTimeoutMs)
{
    return fTriggerEvent.Wait(aTimeoutMs);
}

void TBaseThread::Synchronize(const std::function<void()>& aProc)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        aProc();
        return;
    }
    // This thread waits for the main thread's run.
    RunOnMainThread([&aProc] {
        // An exception of a handed-over call is logged here and does not reach the worker; in the
        // direct call above it goes to the caller.
        try {
            aProc();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("TBaseThread.Synchronize: ") + QString::fromUtf8(e.what()), 0);
        }
    });
}

void TBaseThread::NameThreadForDebugging(const QString& aName)
{
    // The kernel keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), aName.toUtf8().left(15).constData());
}

void TBaseThread::Run()
{
    try {
        Execute();
    } catch (const std::exception& e) {
        // Nothing may leave a thread; the owner still stops and frees it.
        WriteLog(fClassName + QStringLiteral(".Execute: ") + QString::fromUtf8(e.what()), 0);
    }
}
