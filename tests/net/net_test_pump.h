#pragma once
// Pumps the calling thread's events until a condition holds or time runs out.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

inline bool PumpUntil(const std::function<bool()>& aCondition, int aTimeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!aCondition()) {
        if (t.elapsed() > aTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

inline void PumpFor(int aMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < aMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}
