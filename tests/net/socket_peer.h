#pragma once
// Test helpers: scripted peers started as child processes on loopback, and
// a message-loop wait.
#include "common/test_peers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace socket_test {

// Runs the message loop until Pred holds (or the limit for awaited events passes).
inline bool WaitFor(const std::function<bool()>& Pred, int LimitMs = test_peers::kReadyLimitMs)
{
    QElapsedTimer t;
    t.start();
    while (!Pred()) {
        if (t.elapsed() > LimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(200);
    }
    return true;
}

// Lets queued messages run for a while.
inline void Pump(int Ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(500);
    }
}

inline QString PeerScript()
{
    return QStringLiteral(VESK_SOURCE_DIR "/tests/net/peers/tcp_peer.py");
}

class TScriptedPeer
{
public:
    TScriptedPeer(const QString& Mode, const QString& Arg = QString())
    {
        QStringList args{Mode == QLatin1String("udpecho")
                             ? QStringLiteral(VESK_SOURCE_DIR "/tests/net/peers/udp_echo.py")
                             : PeerScript()};
        if (Mode != QLatin1String("udpecho"))
            args << Mode;
        if (!Arg.isEmpty())
            args << Arg;
        test_peers::StartPeer(fProc, QStringLiteral("python3"), args);
        // The peer prints its port once it listens; a slow start is waited
        // for, a peer that ends or never says it fails the test.
        QDeadlineTimer deadline(test_peers::kReadyLimitMs);
        while (fPort == 0 && !deadline.hasExpired()) {
            if (!fProc.canReadLine() && !fProc.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
            while (fProc.canReadLine()) {
                const QByteArray line = fProc.readLine().trimmed();
                if (line.startsWith("PORT ")) {
                    fPort = line.mid(5).toInt();
                    break;
                }
            }
        }
        if (fPort == 0)
            throw test_peers::EPeerNotStarted("scripted peer " + Mode.toStdString() + " gave no port: " +
                                              fProc.readAllStandardError().toStdString());
    }
    ~TScriptedPeer()
    {
        // A peer still waiting for its client or its input is ended.
        fProc.closeWriteChannel();
        if (!fProc.waitForFinished(3000)) {
            fProc.kill();
            fProc.waitForFinished(test_peers::kReadyLimitMs);
        }
    }
    int Port() const { return fPort; }
    QString PortText() const { return QString::number(fPort); }
    void CloseInput() { fProc.closeWriteChannel(); }
    // The peer's report: "eof N" or "reset N"; empty until it ends.
    QString Result()
    {
        fOut += fProc.readAllStandardOutput();
        const int i = fOut.indexOf("END ");
        if (i < 0)
            return QString();
        return QString::fromLatin1(fOut.mid(i + 4)).trimmed();
    }
    QString WaitResult(int LimitMs = test_peers::kReadyLimitMs)
    {
        QString r;
        WaitFor([&] { r = Result(); return !r.isEmpty(); }, LimitMs);
        return r;
    }

private:
    QProcess fProc;
    QByteArray fOut;
    int fPort = 0;
};

// A loopback port nobody listens on.
inline int ClosedPort() { return test_peers::FreeLoopbackPort(); }

} // namespace socket_test
