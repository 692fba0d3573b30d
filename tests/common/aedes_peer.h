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
    TAedes()
    {
        fProc.setProcessChannelMode(QProcess::SeparateChannels);
        fPort = StartPortPeer(fProc, QStringLiteral("node"), {QStringLiteral(VESK_SOURCE_DIR "/tests/peers/aedes_broker.js")},
                              "aedes broker");
    }
    ~TAedes() { Stop(); }
    void Stop() { test_peers::StopPeer(fProc); }
    bool Ready() const { return fPort != 0; }
    int Port() const { return fPort; }
    // The broker's event lines: "CLIENT id", "GONE id", "ERROR id text",
    // "SUB id filter qos", "PUB id topic qos retain payload-hex".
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
