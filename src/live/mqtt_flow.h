#pragma once
// How many publishes wait for the broker's acknowledgement at once (the
// window), and what the client does for a broker that shows, connection
// after connection, that it lost part of its state. Only the broker's own
// signal counts, repeated: a line that drops now and then never shows it, so
// a healthy broker never pays for these recoveries.
//
// Two signals, each seen when the broker (not the client) ends a connection:
// - It ended the connection early, before it had completed a window of
//   publishes on it, while publishes sent on it waited for their answer
//   (often right after taking one of them: its PUBREC came last). A broker
//   whose quota of unreleased messages is full does so (MQTT 3.1 has no code
//   for a refusal): mosquitto restored from a save older than its end holds
//   messages the client has long completed, and they fill its quota for good.
//   At the signal the client releases (PUBREL) a bounded block of the
//   identifiers it completed last; a broker that holds one of them frees its
//   place (and delivers that message again: its record of the completion was
//   lost with its save). If the signal comes again after a release, the
//   broker's quota is smaller than the window: the window comes down to what
//   it took, and goes up again as the broker completes messages.
// - It ended the connection at a resumed PUBREL and completed nothing on it.
//   A broker that does not know the message (aedes, once it released it and
//   the PUBCOMP was lost, or after a restart in memory) ends the connection
//   at its PUBREL (MQTT 3.1.1 wants a PUBCOMP). After two such connections
//   in a row the next one asks first with the newest PUBREL: a broker that
//   kept its state knows the newest (only the PUBRELs that reached it before
//   the line dropped are unknown to it, the older ones); one that ends the
//   connection at that one too forgot the session, and the client gives all
//   its PUBRELs up at once.
#include <QtGlobal>

#include <bitset>
#include <cstdint>
#include <functional>
#include <vector>

// How a connection that the broker ended looked at its end.
struct TMQTTConnectionEnd
{
    // The broker had completed at most a window of publishes on the
    // connection, and publishes sent on it waited for their answer. (A line
    // that drops ends a connection so early only now and then; a broker
    // whose quota is full ends every one so, at the first new message past
    // its quota.)
    bool Early = false;
    // Publishes the broker took (PUBREC) since it last completed one and
    // kept: the one whose PUBREC came last before the end not counted.
    int Taken = 0;
    // The connection ended at a resumed PUBREL that was the last packet sent,
    // with nothing received since, and nothing completed on the connection.
    bool AtRelease = false;
    // That PUBREL was the newest one, sent first to ask (ProbeRelease).
    bool AtProbe = false;
    // PUBRELs held that never had a connection end at them.
    int Untried = 0;
};

// What the client does after such an end.
struct TMQTTRecovery
{
    // Release the next block of completed identifiers (ReleaseBlock).
    bool Release = false;
    // Send the newest PUBREL first on the next connection (it must be one
    // that never had a connection end at it).
    bool ProbeRelease = false;
    // Give up every PUBREL held: the broker forgot them.
    bool ForgetReleases = false;
    // The window came down to this many (0: unchanged).
    int LoweredTo = 0;
    // Connections in a row that showed the signal.
    int Ends = 0;
};

class TMQTTFlow
{
public:
    // Publishes that may wait for their acknowledgement at once: brokers take
    // this many unreleased messages of a client (mosquitto by default).
    static constexpr int SendWindow = 20;
    // Bytes those publishes may hold at once; a larger message goes alone.
    static constexpr qint64 SendWindowBytes = 1024 * 1024;
    // Connections in a row that must show a signal before the client acts
    // (at PUBRELs: before it asks with the newest one).
    static constexpr int SignalEnds = 3;
    static constexpr int ReleaseEnds = 2;
    // Publishes the broker completes per step the window goes up again
    // (past what the broker took when it last refused, twice as many after
    // each refusal there).
    static constexpr int RaiseEvery = 100;
    // Identifiers one release sends PUBRELs for, at most.
    static constexpr int ReleaseSize = 4096;

    TMQTTFlow();

    int Window() const { return fWindow; }
    // Whether a publish of aNext bytes may go while aUsed publishes of
    // aBytes wait for their acknowledgement.
    bool HasRoom(int aUsed, qint64 aBytes, qint64 aNext) const
    {
        return aUsed < fWindow && (aUsed == 0 || aBytes + aNext <= SendWindowBytes);
    }

    // The broker completed a publish (PUBACK, PUBCOMP); QoS 2 identifiers
    // are remembered for a release.
    void Completed(uint16_t anID, bool aQos2);
    // The broker ended a connection that was online.
    TMQTTRecovery BrokerEnded(const TMQTTConnectionEnd& aEnd);
    // The next older block of completed QoS 2 identifiers, newest first,
    // each once, none that aInUse names; empty once the history is spent.
    std::vector<uint16_t> ReleaseBlock(const std::function<bool(uint16_t)>& aInUse);
    // A clean session: the broker starts from nothing.
    void Reset();

private:
    // Completed QoS 2 identifiers in the order they completed (a ring, by
    // sequence number), and where the releases of the current run of
    // signals have got to (all ones: none yet).
    std::vector<uint16_t> fHistory;
    quint64 fHistoryCount = 0;
    quint64 fReleasedFrom = ~quint64(0);
    int fWindow = SendWindow;
    // What the broker took when the window came down (0: it never did).
    int fLimit = 0;
    int fProbeStep = RaiseEvery;
    int fCompletedSinceChange = 0;
    int fTakingEnds = 0;
    int fReleaseEnds = 0;
    // Releases sent since the signal last stopped.
    int fReleases = 0;
};
