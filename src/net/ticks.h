#pragma once
// Millisecond tick counts of the networking library. The default source is a
// monotonic 64-bit clock that never wraps; the 32-bit source (3) wraps after
// 49.7 days and the elapsed and due rules below cope with that.
#include <QtGlobal>

inline constexpr qint64 TicksNeverDue = 9223372036854775807LL;
inline constexpr qint64 TicksAlwaysDue = 9223372036854775806LL;

// Chooses the tick source: 0 automatic, 1 monotonic 64-bit, 2 high-resolution
// counter in milliseconds, 3 32-bit count that wraps.
void InitTickCount(quint8 aRequested = 0);
// The source in use (0 while none was chosen yet).
quint8 TickCountSource();
qint64 TickCount64();
qint64 ElapsedTicks(qint64 aStart, qint64 aNow);
qint64 ElapsedSince(qint64 aStart);
qint64 AddTicks(qint64 aTick, qint64 aMilliseconds);
qint64 DueTick(qint64 aMilliseconds);
bool TickIsDue(qint64 aDue);
// The same rule with the current tick given (what TickIsDue applies).
bool TickIsDueAt(qint64 aDue, qint64 aNow);
