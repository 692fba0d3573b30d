#pragma once
// Pumps the calling thread's events until a condition holds or time runs out.
#include "common/test_peers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

// The limit is only reached when the awaited event never comes: a loaded
// machine may take seconds for what takes milliseconds on an idle one.
inline bool PumpUntil(const std::function<bool()>& aCondition, int aTimeoutMs = test_peers::kReadyLimitMs)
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
