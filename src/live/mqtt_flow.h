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
// A broker that lost its session looks, under MQTT 3.1, like such a line:
// aedes started again without its store ends the connection at each PUBREL
// it does not know; mosquitto restored from a save older than its end holds
// messages the client completed long ago as unreleased, and once they fill
// its quota it takes each new message only to end the connection. Neither
// says so in a way a line could not fake. What is seen is that the
// connections end, one after the other, before the waiting messages get
// through; once that has lasted a while, the user is told so and what helps
// if the broker did lose its session (one connection with a clean session).
#include <QtGlobal>

// One run of connections that ended before the waiting messages got
// through, as the user is told of it.
struct TMQTTStall
{
    // Connections in the run, and from the start of its first to the end
    // of its last (milliseconds).
    int Connections = 0;
    qint64 Lasted = 0;
    // The most messages completed on one of them.
    int MostCompleted = 0;
};

class TMQTTFlow
{
public:
    // Publishes that may wait for their acknowledgement at once: brokers take
    // this many unreleased messages of a client (mosquitto by default).
    static constexpr int SendWindow = 20;
    // Bytes those publishes may hold at once; a larger message goes alone.
    static constexpr qint64 SendWindowBytes = 1024 * 1024;
    // Connections in a row that must end before the messages got through,
    // and how long the run must last, before the user is told: far beyond
    // what a line that drops now and then does, within about a minute at
    // the program's reconnect delay.
    static constexpr int StallConnections = 5;
    static constexpr qint64 DefaultStallReportAfter = 55000;

    int Window() const { return SendWindow; }
    // Whether a publish of aNext bytes may go while aUsed publishes of
    // aBytes wait for their acknowledgement.
    static bool HasRoom(int aUsed, qint64 aBytes, qint64 aNext)
    {
        return aUsed < SendWindow && (aUsed == 0 || aBytes + aNext <= SendWindowBytes);
    }

    // Milliseconds a run must last before it is reported.
    qint64 StallReportAfter = DefaultStallReportAfter;

    // The broker accepted a connection (CONNACK) at aNow.
    void Online(qint64 aNow);
    // The broker completed a publish (PUBACK, PUBCOMP) on it.
    void Completed() { ++fCompletedHere; }
    // Publishes completed on the current connection.
    int CompletedHere() const { return fCompletedHere; }
    // That connection ended at aNow: by the other side (the broker, or the
    // line), or by the client itself; aWaiting messages still wait for the
    // broker. True when the run it belongs to is to be reported now (once
    // per run); Stall then describes it.
    bool Ended(qint64 aNow, bool aByPeer, int aWaiting);
    const TMQTTStall& Stall() const { return fStall; }
    // A clean session: whatever held the messages is gone.
    void Reset();

private:
    qint64 fOnlineAt = 0;
    int fCompletedHere = 0;
    qint64 fRunStart = -1;
    bool fReported = false;
    TMQTTStall fStall;
};
