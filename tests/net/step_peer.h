#pragma once
// A loopback peer that plays timed steps (send, wait, close) against one
// client and reports every byte the client sent (tests/net/peers/step_peer.py).
#include "common/test_peers.h"
#include "common/event_pump.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class TStepPeer
{
public:
    explicit TStepPeer(const QStringList& aSteps)
    {
        QStringList args{QStringLiteral(VESK_SOURCE_DIR "/tests/net/peers/step_peer.py")};
        args << aSteps;
        fPort = test_peers::StartPortPeer(fProc, args, "step peer");
    }
    ~TStepPeer()
    {
        if (!fProc.waitForFinished(3000)) {
            fProc.kill();
            fProc.waitForFinished(test_peers::kReadyLimitMs);
        }
    }
    QString PortText() const { return QString::number(fPort); }
    // What the client sent, once the peer ended; empty before.
    bool Finished()
    {
        fOut += fProc.readAllStandardOutput();
        return fOut.contains("END");
    }
    QByteArray WaitGot()
    {
        PumpUntil([this] { return Finished(); });
        const int i = fOut.indexOf("GOT ");
        if (i < 0)
            return QByteArray("<no report>");
        const int e = fOut.indexOf('\n', i);
        return QByteArray::fromHex(fOut.mid(i + 4, e - i - 4).trimmed());
    }

private:
    QProcess fProc;
    QByteArray fOut;
    int fPort = 0;
};

inline QString Hex(const QByteArray& aBytes)
{
    return QStringLiteral("s:") + QString::fromLatin1(aBytes.toHex());
}
