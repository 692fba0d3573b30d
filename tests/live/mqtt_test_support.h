#pragma once
// Peers of the MQTT tests: a mosquitto broker on a free loopback port, its
// command-line clients, and the scripted broker; plus an event-loop wait.
// Every peer ends with the test process, and one that cannot start throws
// (the test fails with the reason).
#include "common/aedes_peer.h"
#include "common/mosquitto_peer.h"
#include "common/test_peers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

namespace mqtt_test {

using test_peers::EPeerNotStarted;
using test_peers::kReadyLimitMs;
// Waits for an awaited event as long as a test may run (see test_peers).
using test_peers::WaitUntil;

// Runs the event loop for a fixed time (for "nothing may happen" checks).
inline void RunFor(int aMs)
{
    WaitUntil([] { return false; }, aMs);
}

// Loopback ports for the brokers (see test_peers).
using test_peers::FreeLoopbackPort;
using test_peers::LoopbackPortAnswers;

// The brokers themselves (see test_peers).
using test_peers::TAedes;
using test_peers::TMosquitto;

// The broker implementations the client is tried against.
enum class TBrokerKind { Mosquitto, Aedes };

inline const char* BrokerKindName(TBrokerKind aKind)
{
    return aKind == TBrokerKind::Mosquitto ? "Mosquitto" : "Aedes";
}

// One broker of either kind, anonymous, on a free loopback port.
class TAnyBroker
{
public:
    explicit TAnyBroker(TBrokerKind aKind)
    {
        if (aKind == TBrokerKind::Mosquitto)
            fMosquitto = std::make_unique<TMosquitto>();
        else
            fAedes = std::make_unique<TAedes>();
    }
    int Port() const { return fMosquitto ? fMosquitto->Port() : fAedes->Port(); }
    bool Ready() const { return fMosquitto ? fMosquitto->Ready() : fAedes->Ready(); }
    // Ends the broker as one that goes away.
    void Stop() { fMosquitto ? fMosquitto->Stop() : fAedes->Stop(); }
    // The packets aedes refused ("ERROR ..." lines); mosquitto says none.
    QStringList Refusals() { return fAedes ? fAedes->Errors() : QStringList(); }
    // What the broker wrote, for failure messages.
    std::string Output()
    {
        return fMosquitto ? fMosquitto->Output().toStdString() : fAedes->Lines().join(u'\n').toStdString();
    }

private:
    std::unique_ptr<TMosquitto> fMosquitto;
    std::unique_ptr<TAedes> fAedes;
};

// mosquitto_pub, waited for while the event loop runs.
inline bool MosquittoPub(int aPort, const QString& aTopic, const QByteArray& aPayload, int aQos,
                         const QStringList& aExtra = {})
{
    QProcess p;
    QStringList args{"-h", "127.0.0.1", "-p", QString::number(aPort), "-V", "mqttv311", "-t", aTopic,
                     "-q", QString::number(aQos), "-s"};
    test_peers::StartPeer(p, "mosquitto_pub", args + aExtra);
    p.write(aPayload);
    p.closeWriteChannel();
    if (!WaitUntil([&] { return p.state() == QProcess::NotRunning; }))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// mosquitto_sub printing "topic payload" lines; Ready once its SUBACK came.
class TMosquittoSub
{
public:
    // aArgs: more options of mosquitto_sub ("-c", "-i", name: a session
    // the broker keeps, which the subscriber takes up again after a restart).
    TMosquittoSub(int aPort, const QString& aTopic, int aCount, int aQos = 2, const QStringList& aArgs = {})
    {
        test_peers::StartPeer(fProc, "stdbuf",
                              QStringList{"-oL", "mosquitto_sub", "-h", "127.0.0.1", "-p", QString::number(aPort), "-t",
                                          aTopic, "-q", QString::number(aQos), "-C", QString::number(aCount), "-v",
                                          "-d"} +
                                  aArgs);
    }
    ~TMosquittoSub()
    {
        if (fProc.state() != QProcess::NotRunning) {
            fProc.kill();
            fProc.waitForFinished(kReadyLimitMs);
        }
    }
    bool WaitSubscribed()
    {
        return WaitUntil([&] { Collect(); return fAll.contains("SUBACK"); });
    }
    bool WaitFinished(int aMs = kReadyLimitMs)
    {
        const bool ok = WaitUntil([&] { return fProc.state() == QProcess::NotRunning; }, aMs);
        Collect();
        return ok;
    }
    // The message lines ("topic payload"), debug lines left out.
    QStringList Messages() const
    {
        QStringList out;
        for (const QString& l : QString::fromUtf8(fAll).split('\n', Qt::SkipEmptyParts))
            if (!l.startsWith("Client ") && !l.startsWith("Subscribed"))
                out << l;
        return out;
    }
    const QByteArray& Raw() const { return fAll; }
    // Takes what it printed so far.
    void Collect() { fAll += fProc.readAllStandardOutput(); }
    // Ends it and keeps what it printed.
    void Stop()
    {
        if (fProc.state() != QProcess::NotRunning) {
            fProc.kill();
            fProc.waitForFinished(kReadyLimitMs);
        }
        Collect();
    }
    // The debug lines about PUBLISH packets received ("... q1, r0, m2, ...").
    QStringList PublishLines() const
    {
        QStringList out;
        for (const QString& l : QString::fromUtf8(fAll).split('\n', Qt::SkipEmptyParts))
            if (l.contains("received PUBLISH"))
                out << l;
        return out;
    }

private:
    QProcess fProc;
    QByteArray fAll;
};

// The scripted broker in tests/live/peers, one mode per process (or another
// peer script there).
class TScriptedBroker
{
public:
    explicit TScriptedBroker(const QString& aMode, const QString& aArg = {})
        : TScriptedBroker(QStringLiteral("scripted_broker.py"),
                          aArg.isEmpty() ? QStringList{aMode} : QStringList{aMode, aArg})
    {
    }
    // Another script of tests/live/peers that prints "PORT <n>" and lines.
    TScriptedBroker(const QString& aScript, const QStringList& aArgs)
    {
        const QStringList args = QStringList{QStringLiteral(VESK_SOURCE_DIR "/tests/live/peers/") + aScript} + aArgs;
        test_peers::StartPeer(fProc, "python3", args);
        WaitUntil([&] { Collect(); return fPort != 0 || fProc.state() == QProcess::NotRunning; });
        if (fPort == 0)
            throw EPeerNotStarted("scripted broker " + args.join(' ').toStdString() + " gave no port: " +
                                  fProc.readAllStandardError().toStdString());
    }
    ~TScriptedBroker()
    {
        fProc.kill();
        fProc.waitForFinished(kReadyLimitMs);
    }
    int Port() const { return fPort; }
    QStringList Lines()
    {
        Collect();
        return fLines;
    }
    // Received packets whose header byte is one of the given values.
    QStringList Received(std::initializer_list<int> aHeaders)
    {
        QStringList out;
        for (const QString& l : Lines()) {
            if (!l.startsWith("RX "))
                continue;
            const int h = l.section(' ', 2, 2).toInt(nullptr, 16);
            for (int want : aHeaders)
                if (h == want)
                    out << l;
        }
        return out;
    }
    int Count(const QString& aPrefix)
    {
        int n = 0;
        for (const QString& l : Lines())
            if (l.startsWith(aPrefix))
                ++n;
        return n;
    }

private:
    void Collect()
    {
        fBuffer += fProc.readAllStandardOutput();
        int nl;
        while ((nl = fBuffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(fBuffer.left(nl));
            fBuffer.remove(0, nl + 1);
            if (line.startsWith("PORT "))
                fPort = line.mid(5).toInt();
            fLines << line;
        }
    }
    QProcess fProc;
    QByteArray fBuffer;
    QStringList fLines;
    int fPort = 0;
};

} // namespace mqtt_test

// Readable QString output in failure messages.
#include <ostream>
inline void PrintTo(const QString& aText, std::ostream* aOut) { *aOut << '"' << aText.toStdString() << '"'; }
