#pragma once
// An aedes broker (node, installed into tests/peers by the install script)
// for the MQTT tests: a second broker beside mosquitto, one that checks the
// reserved flag bits of every packet.
#include "common/test_peers.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>


namespace test_peers {

class TAedes
{
public:
    // On a free port, or on aPort (a broker started again where it was).
    // Subscriptions to topics that begin with aRefusedPrefix are refused.
    explicit TAedes(int aPort = 0, const QString& aRefusedPrefix = {})
    {
        fProc.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{QStringLiteral(VESK_SOURCE_DIR "/tests/peers/aedes_broker.js")};
        if (aPort != 0 || !aRefusedPrefix.isEmpty())
            args << QString::number(aPort);
        if (!aRefusedPrefix.isEmpty())
            args << aRefusedPrefix;
        fPort = StartPortPeer(fProc, QStringLiteral("node"), args, "aedes broker");
    }
    ~TAedes() { Stop(); }
    void Stop() { test_peers::StopPeer(fProc); }
    // Kills the broker without a goodbye, as a crash would (a paused one too).
    void Kill() { test_peers::KillPeer(fProc); }
    // Freezes the broker: its connections stay open, it reads and answers
    // nothing until Resume (or Kill).
    void Pause() { test_peers::PausePeer(fProc, true); }
    void Resume() { test_peers::PausePeer(fProc, false); }
    bool Ready() const { return fPort != 0; }
    int Port() const { return fPort; }
    // The broker's event lines: "CLIENT id", "GONE id", "ERROR id text",
    // "ASK id filter qos" (a subscription asked for), "SUB id filter qos"
    // (granted), "PUB id topic qos retain payload-hex".
    QStringList Lines()
    {
        fOut += fProc.readAllStandardOutput();
        return QString::fromUtf8(fOut).split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList Errors() { return Lines().filter(QRegularExpression(QStringLiteral("^ERROR "))); }

private:
    QProcess fProc;
    QByteArray fOut;
    int fPort = 0;
};

} // namespace test_peers
