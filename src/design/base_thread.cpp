#include "design/base_thread.h"

#include "model/counted_objects.h"
#include "platform/log_file.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <exception>
#include <pthread.h>

// TAutoResetEvent -----------------------------------------------------------------------

void TAutoResetEvent::Set()
{
    {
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
    start(QThread::NormalPriority);
}

void TBaseThread::Trigger()
{
    fTriggerCount.fetch_add(1);
    fTriggerEvent.Set();
}

void TBaseThread::Terminate()
{
    WriteLog(fClassName + QStringLiteral(".Terminate(ENTER)"), 1);
    fTerminated = true;
    Trigger();
    PumpUntilFinished(true);
    WriteLog(QString(), 3);
    WriteLog(fClassName + QStringLiteral(".Terminate(LEAVE)"), 0);
}

void TBaseThread::PumpUntilFinished(bool aLogDots)
{
    const bool onMain = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    while (!isFinished() && onMain && QCoreApplication::instance()) {
        if (aLogDots)
            WriteLog(QStringLiteral("."), 2);
        try {
            QCoreApplication::processEvents();
        } catch (const std::exception&) {
            WriteLog(fClassName + QStringLiteral(".Terminate(EXCEPTION)"), 2);
        }
        wait(QDeadlineTimer(10));
    }
}

void TBaseThread::WaitForEnd()
{
    fTerminated = true;
    Trigger();
    // A thread that waits for a hand-over can only end while the main thread serves it.
    PumpUntilFinished(false);
    wait();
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
    QMetaObject::invokeMethod(app, aProc, Qt::BlockingQueuedConnection);
}

void TBaseThread::NameThreadForDebugging(const QString& aName)
{
    if (QThread* current = QThread::currentThread())
        current->setObjectName(aName);
    // The kernel keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), aName.toUtf8().left(15).constData());
}

void TBaseThread::run()
{
    try {
        Execute();
    } catch (const std::exception& e) {
        // Nothing may leave a thread; the owner still stops and frees it.
        WriteLog(fClassName + QStringLiteral(".Execute: ") + QString::fromUtf8(e.what()), 0);
    }
}
