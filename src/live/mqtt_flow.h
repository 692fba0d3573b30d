#pragma once
// How many publishes wait for the broker's acknowledgement at once (the
// window), and when the user is told that the messages do not get through.
//
// How a connection ended says nothing by itself about the broker's state: a
// line that drops can end any connection at any packet, again and again,
// and a slow broker widens each of those moments. So nothing here gives a
// message up, releases an identifier, reorders the messages or narrows the
// window because connections ended; MQTT 3.1 has no way for the broker to
// say that it takes fewer, so the window stays as set.
//
// What is seen is progress: whether the broker completes any of the waiting
// messages. A broker that lost its session (aedes started again without its
// store ends the connection at each PUBREL it does not know; mosquitto
// restored from an older save takes each new message only to end the
// connection), or one that leaves PUBRELs unanswered on a connection that
// stands, completes none, and nothing it sends tells it apart from a line
// that drops. Once none has completed for about a minute while the broker
// could answer (the connection stood that long, or several connections came
// and went), the user is told so, once, and what helps if the broker did
// lose its session (a new session). A broker that completes messages, however
// slowly and however often its connections end, is never told of; one that
// is not reached at all is told of by the rows of its connection.
#include <QtGlobal>

// A stretch in which none of the waiting messages was completed, as the
// user is told of it.
struct TMQTTStall
{
    // Milliseconds since the last message was completed (or since messages
    // began to wait on a connection).
    qint64 Lasted = 0;
    // Connections the broker accepted in that time, and how many of them the
    // other side (the broker, or the line) ended.
    int Connections = 0;
    int Ended = 0;
};

class TMQTTFlow
{
public:
    // Publishes that may wait for their acknowledgement at once: brokers take
    // this many unreleased messages of a client (mosquitto by default).
    static constexpr int SendWindow = 20;
    // Bytes those publishes may hold at once; a larger message goes alone.
    static constexpr qint64 SendWindowBytes = 1024 * 1024;
    // A stretch without progress is told once it lasted the report time and
    // the broker could have answered in it: its connections stood that long
    // in all, or this many were accepted in it (connections that end at once
    // stand only moments).
    static constexpr int StallConnections = 5;
    static constexpr qint64 DefaultStallReportAfter = 55000;

    int Window() const { return SendWindow; }
    // Whether a publish of aNext bytes may go while aUsed publishes of
    // aBytes wait for their acknowledgement.
    static bool HasRoom(int aUsed, qint64 aBytes, qint64 aNext)
    {
        return aUsed < SendWindow && (aUsed == 0 || aBytes + aNext <= SendWindowBytes);
    }

    // Milliseconds a stretch without progress must last before it is told.
    qint64 StallReportAfter = DefaultStallReportAfter;

    // The broker accepted a connection (CONNACK) at aNow; aWaiting messages
    // wait for it.
    void Online(qint64 aNow, int aWaiting);
    // The broker completed a message (PUBACK, PUBCOMP): progress.
    void Completed();
    // The connection ended at aNow: by the other side (the broker, or the
    // line), or by the client itself.
    void Ended(qint64 aNow, bool aByPeer);
    // Whether the user is to be told now that aWaiting messages make no
    // progress (once per stretch); Stall then describes it. Asked while
    // online and whenever a connection ends. With aMayTell false the client
    // is still at its own recovery, and nothing is told yet.
    bool StallDue(qint64 aNow, int aWaiting, bool aMayTell = true);
    const TMQTTStall& Stall() const { return fStall; }
    // A new session, or the user switched the connection off: whatever held
    // the messages is gone, or the user acts.
    void Reset();

private:
    void Start(qint64 aNow);

    // Since when the current connection stands; -1 while there is none.
    qint64 fOnlineAt = -1;
    // Since when no message completed while messages waited; -1: none waits
    // (or none waited on a connection since the last progress).
    qint64 fRunStart = -1;
    // Milliseconds the connections of the stretch stood, but for the current one.
    qint64 fStood = 0;
    bool fReported = false;
    TMQTTStall fStall;
};
