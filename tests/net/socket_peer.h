#pragma once
// Test helpers: scripted peers started as child processes on loopback, and
// a message-loop wait.
#include "common/test_peers.h"
#include "common/event_pump.h"
#include "net/net_logger.h"
#include "net/wsocket.h"
#include "platform/thread_handoff.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace socket_test {

// The socket tests' names for the shared message-loop waits.
inline bool WaitFor(const std::function<bool()>& Pred, int LimitMs = test_peers::kReadyLimitMs)
{
    return PumpUntil(Pred, LimitMs);
}
inline void Pump(int Ms) { PumpFor(Ms); }

// Collects what the networking library writes to the program's log while
// it lives.
struct TLogCapture
{
    QStringList Lines;
    TLogCapture()
    {
        SetNetFailureHook([this](const QString& aText) { Lines << aText; });
    }
    ~TLogCapture() { SetNetFailureHook(nullptr); }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;
};

// Whether a refused Send raises (or reports to OnError) besides setting LastError.
inline void SetSendException(TCustomWSocket& s, bool aOn)
{
    TWSocketOptions o = s.ComponentOptions();
    if (aOn)
        o.Exclude(wsoNoSendException);
    else
        o.Include(wsoNoSendException);
    s.SetComponentOptions(o);
}

// Runs aWork on a thread of its own, which owns aToken (a socket) meanwhile.
// QThread's start and wait hand it over unseen by the thread checker, so
// the hand-overs are marked.
inline void RunOnWorker(const void* aToken, const std::function<void()>& aWork)
{
    ThreadHandOffSend(aToken);
    QThread* worker = QThread::create([&] {
        ThreadHandOffReceive(aToken);
        aWork();
        ThreadHandOffSend(aToken);
    });
    worker->start();
    worker->wait();
    ThreadHandOffReceive(aToken);
    delete worker;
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
        fPort = test_peers::StartPortPeer(fProc, args, "scripted peer " + Mode.toStdString());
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
    // Tells a peer that waits for the test to go on.
    void Signal(const QByteArray& aLine = QByteArrayLiteral("go"))
    {
        fProc.write(aLine + '\n');
        fProc.waitForBytesWritten(test_peers::kReadyLimitMs);
    }
    // The peer's report: "eof N" or "reset N"; empty until it ends.
    QString Result()
    {
        fOut += fProc.readAllStandardOutput();
        const int i = fOut.indexOf("END ");
        if (i < 0)
            return QString();
        return QString::fromLatin1(fOut.mid(i + 4)).trimmed();
    }
    // The SHA-256 the peer printed of what it read (modes that print one).
    QByteArray Sha256()
    {
        fOut += fProc.readAllStandardOutput();
        const int i = fOut.indexOf("SHA256 ");
        return i < 0 ? QByteArray() : fOut.mid(i + 7, 64);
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
