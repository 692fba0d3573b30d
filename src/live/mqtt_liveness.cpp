/*
 * Keeps the times of the last send, the last receive and the start of a wait, and works out from
 * them when to ping and when the broker counts as gone.
 */
#include "live/mqtt_liveness.h"

void TMQTTLiveness::Start(qint64 aNow, uint16_t aKeepAlive)
{
    fKeepAlive = aKeepAlive;
    fLastSent = fLastReceived = aNow;
    fAwaitingSince = -1;
}

void TMQTTLiveness::Received(qint64 aNow)
{
    fLastReceived = aNow;
    fAwaitingSince = -1;
}

bool TMQTTLiveness::Expect(qint64 aNow)
{
    if (fKeepAlive == 0 || Awaiting())
        return false;
    fAwaitingSince = aNow;
    return true;
}

qint64 TMQTTLiveness::Since() const
{
    // While an answer is awaited, what came in says nothing new: only what
    // was sent times the next PINGREQ.
    return Awaiting() ? fLastSent : qMin(fLastSent, fLastReceived);
}

bool TMQTTLiveness::PingDue(qint64 aNow) const
{
    return fKeepAlive != 0 && aNow - Since() >= qint64(fKeepAlive) * 750;
}

qint64 TMQTTLiveness::UntilPingDue(qint64 aNow) const
{
    if (fKeepAlive == 0)
        return -1;
    const qint64 period = qint64(fKeepAlive) * 750;
    // The bounds give 0 for an overdue ping and at most one full period: keep-alive 10 makes 7500
    // ms, so 2000 ms after the older stamp 5500 remain.
    return qBound<qint64>(0, Since() + period - aNow, period);
}

qint64 TMQTTLiveness::UntilGone(qint64 aNow) const
{
    if (!Awaiting())
        return -1;
    return qMax<qint64>(0, fAwaitingSince + qint64(fKeepAlive) * 1500 - aNow);
}
