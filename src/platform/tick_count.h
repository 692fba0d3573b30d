#pragma once
// The 32-bit millisecond tick count that animations and worker threads plan
// with. It wraps after 49.7 days; the due rules below cope with that. Tests
// replace the source to step time by hand.
#include <QtGlobal>
#include <functional>

// Milliseconds of a steady clock, cut to 32 bits (wrapping).
quint32 GetTickCount32();
// Replaces the source of GetTickCount32 (thread-safe); an empty function
// goes back to the steady clock.
void SetTickCountSource(std::function<quint32()> aSource);

// The smaller of two due ticks, 0 meaning none: the smaller when both are set,
// else the one that is set, 0 when neither.
quint32 MinNonZero(quint32 aA, quint32 aB);
// True when aDue is set and the signed difference aNow - aDue is not negative.
bool IsTickDue(quint32 aNow, quint32 aDue);
