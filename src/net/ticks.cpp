/*
 * Supplies millisecond ticks taken from CLOCK_MONOTONIC and does the due and elapsed arithmetic on
 * them. TickCount64 chooses a source itself when InitTickCount has not run yet, and ElapsedTicks
 * and TickIsDueAt read that shared choice to decide whether the 32-bit wrap matters. Two sentinel
 * values stand for never and at once, and they are tested before any arithmetic.
 */
#include "net/ticks.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<quint8> gSource{0};
std::atomic<qint64> gPerfOffset{0};

qint64 MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The counter runs in nanoseconds, so its frequency is 10^9 per second.
constexpr qint64 kPerfFrequency = 1000000000LL;

qint64 Tick32()
{
    return qint64(quint32(MonotonicNs() / 1000000LL));
}

} // namespace

void InitTickCount(quint8 aRequested)
{
    gSource = 3;
    if (aRequested == 3)
        return;
    if (aRequested == 0 || aRequested == 1) {
        gSource = 1;
        return;
    }
    const qint64 counter = MonotonicNs();
    if (kPerfFrequency != 0 && counter != 0) {
        // The counter is read before Tick32, so below the first 32-bit wrap the difference is zero
        // or slightly negative. After a wrap it is near 4294967296, which is above the bound and
        // becomes 0.
        qint64 offset = counter / (kPerfFrequency / 1000) - Tick32();
        if (offset > 900000)
            offset = 0;
        gPerfOffset = offset;
        gSource = 2;
    }
}

quint8 TickCountSource()
{
    return gSource;
}

qint64 TickCount64()
{
    quint8 source = gSource.load(std::memory_order_relaxed);
    if (source == 0) {
        InitTickCount(0);
        source = gSource;
    }
    switch (source) {
    case 1:
        return MonotonicNs() / 1000000LL;
    case 2:
        return MonotonicNs() / (kPerfFrequency / 1000) - gPerfOffset;
    default:
        return Tick32();
    }
}

qint64 ElapsedTicks(qint64 aStart, qint64 aNow)
{
    // A sentinel is no point in time, and subtracting it would give a huge negative number.
    if (aStart == TicksNeverDue || aStart == TicksAlwaysDue)
        return 0;
    const quint8 source = gSource;
    if (source == 1 || source == 2 || aNow >= aStart)
        return aNow - aStart;
    return 4294967295LL - (aStart - aNow);
}

qint64 ElapsedSince(qint64 aStart)
{
    return ElapsedTicks(aStart, TickCount64());
}

qint64 AddTicks(qint64 aTick, qint64 aMilliseconds)
{
    if (aTick == TicksNeverDue || aTick == TicksAlwaysDue)
        return TickCount64();
    return aTick + aMilliseconds;
}

qint64 DueTick(qint64 aMilliseconds)
{
    // A zero delay is not caught here: it yields the current tick, which TickIsDueAt accepts
    // because it compares with >=.
    if (aMilliseconds < 0)
        return TicksAlwaysDue;
    return TickCount64() + aMilliseconds;
}

bool TickIsDueAt(qint64 aDue, qint64 aNow)
{
    if (aDue == TicksNeverDue)
        return false;
    if (aDue == TicksAlwaysDue)
        return true;
    const quint8 source = gSource;
    if (source == 1 || source == 2 || aNow <= 2147483647LL)
        return aNow >= aDue;
    // The 32-bit count is in its upper half: a due tick in the lower half
    // belongs to the next wrap.
    return aDue > 2147483647LL && aNow >= aDue;
}

bool TickIsDue(qint64 aDue)
{
    return TickIsDueAt(aDue, TickCount64());
}
