#pragma once
// A resolver hook for the tests' own names, so that no lookup leaves the
// machine: one name answers 127.0.0.1 after a delay (only the first
// aSlowLookups questions wait, when that is given), every other name fails
// at once with 11001 (host not found). The hook serves the socket's lookups
// and the socket library's own; it counts the questions.
#include "net/wsocket.h"

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <sys/socket.h>
#include <vector>

class TLateResolver
{
public:
    TLateResolver(const QByteArray& aName, int aDelayMs, int aSlowLookups = -1)
    {
        fOld = SetHostResolver([this, aName, aDelayMs, aSlowLookups](const QByteArray& aAsked, int, int,
                                                                     std::vector<TResolvedAddress>& aOut) {
            const int n = ++fLookups;
            struct Answered {
                std::atomic<int>& count;
                ~Answered() { ++count; }
            } answered{fAnswered};
            if (aAsked != aName)
                return 11001;
            if (aSlowLookups < 0 || n <= aSlowLookups)
                QThread::msleep(ulong(aDelayMs));
            TResolvedAddress a;
            a.Family = AF_INET;
            a.Addr[0] = 127;
            a.Addr[3] = 1;
            aOut.push_back(a);
            return 0;
        });
    }
    ~TLateResolver()
    {
        SetHostResolver(fOld);
        // A lookup given up by its socket may still be waiting in the hook,
        // which uses this object.
        while (fAnswered < fLookups)
            QThread::msleep(10);
    }
    TLateResolver(const TLateResolver&) = delete;
    TLateResolver& operator=(const TLateResolver&) = delete;
    int Lookups() const { return fLookups; }

private:
    THostResolver fOld;
    std::atomic<int> fLookups{0};
    std::atomic<int> fAnswered{0};
};
