/*
 * Ends the program through Qt's quit, retrying every 10 ms until the message loop runs.
 */
#include "app/update/application_end.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {

void QuitWhenLoopRuns()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // A quit outside the message loop would be dropped.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
    else
        QTimer::singleShot(10, app, &QuitWhenLoopRuns);
}

} // namespace

void TerminateApplication()
{
    // Queued to the application object's thread, so a worker thread may ask too; without an
    // application object the request is dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QuitWhenLoopRuns, Qt::QueuedConnection);
}
