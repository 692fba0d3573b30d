#pragma once
// A scripted HTTP or SOCKS proxy (tests/net/peers/proxy_peer.py) started on a
// free loopback port with a script of per-connection actions; it ends with
// the test.
#include "net/socket_peer.h"

#include <QTemporaryFile>

namespace socket_test {

class TProxyPeer
{
public:
    // aScript: the JSON of {"connections": [[action, ...], ...]}.
    explicit TProxyPeer(const QByteArray& aScript)
    {
        fScript.open();
        fScript.write(aScript);
        fScript.flush();
        fPort = test_peers::StartPortPeer(
            fProc, {QStringLiteral(VESK_SOURCE_DIR "/tests/net/peers/proxy_peer.py"), fScript.fileName()}, "proxy peer");
    }
    ~TProxyPeer()
    {
        fProc.kill();
        fProc.waitForFinished(test_peers::kReadyLimitMs);
    }
    QString PortText() const { return QString::number(fPort); }
    // Every line the peer printed after its port.
    QStringList Lines()
    {
        while (fProc.canReadLine() || fProc.bytesAvailable() > 0 || fProc.waitForReadyRead(0)) {
            if (!fProc.canReadLine())
                break;
            fLines << QString::fromLatin1(fProc.readLine().trimmed());
        }
        return fLines;
    }
    // The first line starting with aPrefix, waiting for it (empty when none came).
    QString WaitLine(const QString& aPrefix)
    {
        QString found;
        WaitFor([&] {
            for (const QString& l : Lines())
                if (l.startsWith(aPrefix)) {
                    found = l;
                    return true;
                }
            return false;
        });
        return found;
    }
    // The bytes of a "REQ i hex" or "RECV i hex" line.
    QByteArray WaitBytes(const QString& aPrefix)
    {
        const QString l = WaitLine(aPrefix);
        return QByteArray::fromHex(l.section(QLatin1Char(' '), 2).toLatin1());
    }

private:
    QTemporaryFile fScript;
    QProcess fProc;
    QStringList fLines;
    int fPort = 0;
};

} // namespace socket_test
