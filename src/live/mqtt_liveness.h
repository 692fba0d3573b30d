#pragma once
// Whether the broker is still there: when the next PINGREQ is due and when a
// broker that owes an answer counts as gone. Times are milliseconds on the
// client's monotonic clock; the client turns the answers into its timers.
//
// A PINGREQ goes once nothing has been sent, or nothing received, for 0.75 x
// keep-alive: sending alone does not hold it off, since a broker that stopped
// reading sends nothing back and only a PINGREQ it does not answer tells.
// While an answer is awaited (a PINGREQ, a packet begun and not complete),
// the broker has 1.5 x keep-alive to send a complete packet.
#include <QtGlobal>

#include <cstdint>

class TMQTTLiveness
{
public:
    // A new connection with the keep-alive it announced (0: none).
    void Start(qint64 aNow, uint16_t aKeepAlive);
    uint16_t KeepAlive() const { return fKeepAlive; }

    // A packet went out.
    void Sent(qint64 aNow) { fLastSent = aNow; }
    // Complete packets came in: the broker is there, and what was awaited came.
    void Received(qint64 aNow);
    // An answer is awaited from now on (a PINGREQ, a packet begun); whether
    // the wait started now (one already under way keeps its deadline).
    // Without a keep-alive nothing is awaited.
    bool Expect(qint64 aNow);
    bool Awaiting() const { return fAwaitingSince >= 0; }
    // When complete packets last came.
    qint64 LastReceived() const { return fLastReceived; }

    // A PINGREQ is due now.
    bool PingDue(qint64 aNow) const;
    // Milliseconds until the next PINGREQ may be due; -1 without a keep-alive.
    qint64 UntilPingDue(qint64 aNow) const;
    // Milliseconds until a broker that owes an answer counts as gone; -1
    // while nothing is awaited.
    qint64 UntilGone(qint64 aNow) const;

private:
    qint64 Since() const;

    uint16_t fKeepAlive = 0;
    qint64 fLastSent = 0;
    qint64 fLastReceived = 0;
    qint64 fAwaitingSince = -1;
};
