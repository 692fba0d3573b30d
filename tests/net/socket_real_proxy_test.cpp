// The tunnel and SOCKS layers against real proxy servers (tinyproxy, squid,
// microsocks, dante), each started by the test on a free loopback port
// with a configuration the test writes.
#include "net/wsocket.h"

#include "net/socket_peer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <initializer_list>

using namespace socket_test;

namespace {

// A proxy daemon in the foreground, ending with the test.
class TDaemon
{
public:
    // A graceful daemon is asked to end (and cleans up after itself) before
    // it is killed.
    TDaemon(const QString& aProgram, const QStringList& aArgs, int aPort, bool aGraceful = false)
        : fGraceful(aGraceful)
    {
        test_peers::StartPeer(fProc, aProgram, aArgs);
        if (!WaitFor([&] { return test_peers::LoopbackPortAnswers(aPort) || fProc.state() != QProcess::Running; }) ||
            fProc.state() != QProcess::Running)
            throw test_peers::EPeerNotStarted(aProgram.toStdString() + " did not start: " +
                                              fProc.readAllStandardError().toStdString());
    }
    ~TDaemon()
    {
        if (fGraceful) {
            fProc.terminate();
            if (fProc.waitForFinished(test_peers::kReadyLimitMs))
                return;
        }
        fProc.kill();
        fProc.waitForFinished(test_peers::kReadyLimitMs);
    }

private:
    bool fGraceful;
    QProcess fProc;
};

QString Program(const char* aName)
{
    QString p = QStandardPaths::findExecutable(QString::fromLatin1(aName));
    if (p.isEmpty())
        p = QStandardPaths::findExecutable(QString::fromLatin1(aName), {QStringLiteral("/usr/sbin")});
    return p;
}

// Writes a daemon's file; false when it cannot.
bool WriteFile(const QString& aPath, const QByteArray& aText)
{
    QFile f(aPath);
    return f.open(QIODevice::WriteOnly) && f.write(aText) == aText.size();
}

// Logs s in to the HTTP proxy on aPort as "user".
void UseTunnel(TWSocket& s, int aPort, THttpTunnelAuthType aAuth, const QString& aPassword = QStringLiteral("pass"))
{
    s.SetHttpTunnelServer(QStringLiteral("127.0.0.1"));
    s.SetHttpTunnelPort(QString::number(aPort));
    s.SetHttpTunnelAuthType(aAuth);
    s.SetHttpTunnelUsercode(QStringLiteral("user"));
    s.SetHttpTunnelPassword(aPassword);
}

void ConnectTo(TWSocket& s, const QString& aPort)
{
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(aPort);
    s.Connect();
}

// Connects through the configured proxy to the echo peer and echoes a line.
void EchoThrough(TWSocket& s, TScriptedPeer& aEcho)
{
    QList<int> connected;
    QByteArray got;
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { connected << e; };
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { got += so->ReceiveStrA(); };
    ConnectTo(s, aEcho.PortText());
    ASSERT_TRUE(WaitFor([&] { return !connected.isEmpty(); }));
    ASSERT_EQ(connected, QList<int>{0}) << s.HttpTunnelLastResponse().toStdString();
    s.SendStr(QByteArray("through the proxy"));
    ASSERT_TRUE(WaitFor([&] { return got.size() >= 17; }));
    EXPECT_EQ(got, QByteArray("through the proxy"));
    s.Close();
}

// Each way of logging in to the HTTP proxy on aPort carries an echo.
void EchoThroughEach(int aPort, std::initializer_list<THttpTunnelAuthType> aAuths)
{
    for (const THttpTunnelAuthType auth : aAuths) {
        SCOPED_TRACE(int(auth));
        TScriptedPeer echo("echo");
        TWSocket s;
        UseTunnel(s, aPort, auth);
        EchoThrough(s, echo);
    }
}

} // namespace

TEST(RealProxy, TinyproxyWithBasicLogin)
{
    const QString program = Program("tinyproxy");
    if (program.isEmpty())
        GTEST_SKIP() << "tinyproxy is not installed";
    QTemporaryDir dir;
    const int port = ClosedPort();
    const QString conf = dir.filePath(QStringLiteral("tinyproxy.conf"));
    ASSERT_TRUE(WriteFile(conf,
                          QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nMaxClients 10\nAllow 127.0.0.1\n"
                                         "BasicAuth user pass\nLogLevel Critical\n")
                              .arg(port)
                              .toLatin1()));
    TDaemon proxy(program, {QStringLiteral("-d"), QStringLiteral("-c"), conf}, port);

    EchoThroughEach(port, {htatBasic, htatDetect});

    // A wrong password is refused (tinyproxy answers it with 401, not 407).
    TScriptedPeer echo("echo");
    TWSocket s;
    QList<int> errors;
    s.OnHttpTunnelError = [&](TCustomWSocket*, uint16_t e, THttpTunnelServerAuthTypes, const QString&) { errors << e; };
    UseTunnel(s, port, htatBasic, QStringLiteral("wrong"));
    ConnectTo(s, echo.PortText());
    ASSERT_TRUE(WaitFor([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QList<int>{21401});
}

TEST(RealProxy, SquidWithDigestLogin)
{
    const QString program = Program("squid");
    const QString helper = QStringLiteral("/usr/lib/squid/digest_file_auth");
    if (program.isEmpty() || !QFile::exists(helper))
        GTEST_SKIP() << "squid is not installed";
    // Squid drops root for its own user, which must reach the files.
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    const int port = ClosedPort();
    const QString users = dir.filePath(QStringLiteral("users"));
    ASSERT_TRUE(WriteFile(users, "user:pass\n"));
    const QString conf = dir.filePath(QStringLiteral("squid.conf"));
    ASSERT_TRUE(WriteFile(conf,
                          QStringLiteral("http_port 127.0.0.1:%1\npid_filename %2/squid.pid\ncache_log %2/cache.log\n"
                                         "access_log none\ncache deny all\ncache_mem 8 MB\ncoredump_dir %2\n"
                                         "pinger_enable off\nshutdown_lifetime 0 seconds\n"
                                         "auth_param digest program %3 %2/users\nauth_param digest realm tessaro\n"
                                         "auth_param digest children 1 startup=1\n"
                                         "acl authed proxy_auth REQUIRED\nhttp_access allow authed\n"
                                         "http_access deny all\n")
                              .arg(port)
                              .arg(dir.path(), helper)
                              .toLatin1()));
    // Its own service name keeps its shared memory apart from any other squid.
    TDaemon proxy(program,
                  {QStringLiteral("-N"), QStringLiteral("-n"), QStringLiteral("tessarotest%1").arg(port),
                   QStringLiteral("-f"), conf},
                  port, true);

    // Squid offers Digest alone: asked for, or found by detection.
    EchoThroughEach(port, {htatDigest, htatDetect});

    // A wrong password gets another 407.
    TScriptedPeer echo("echo");
    TWSocket s;
    QList<int> errors, connected;
    s.OnHttpTunnelError = [&](TCustomWSocket*, uint16_t e, THttpTunnelServerAuthTypes, const QString&) { errors << e; };
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { connected << e; };
    UseTunnel(s, port, htatDigest, QStringLiteral("wrong"));
    ConnectTo(s, echo.PortText());
    ASSERT_TRUE(WaitFor([&] { return !connected.isEmpty(); }));
    EXPECT_EQ(errors, QList<int>{21407});
    EXPECT_EQ(connected, QList<int>{21407});
}

TEST(RealProxy, MicrosocksWithLogin)
{
    const QString program = Program("microsocks");
    if (program.isEmpty())
        GTEST_SKIP() << "microsocks is not installed";
    const int port = ClosedPort();
    TDaemon proxy(program,
                  {QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                   QStringLiteral("-u"), QStringLiteral("user"), QStringLiteral("-P"), QStringLiteral("pass")},
                  port);
    TScriptedPeer echo("echo");
    TWSocket s;
    s.SetProxyURL(QStringLiteral("socks5://user:pass@127.0.0.1:%1").arg(port));
    EchoThrough(s, echo);
}

TEST(RealProxy, DanteVersions4And5)
{
    const QString program = Program("danted");
    if (program.isEmpty())
        GTEST_SKIP() << "dante-server is not installed";
    QTemporaryDir dir;
    const int port = ClosedPort();
    const QString conf = dir.filePath(QStringLiteral("danted.conf"));
    ASSERT_TRUE(WriteFile(conf,
                          QStringLiteral("logoutput: stderr\ninternal: 127.0.0.1 port = %1\nexternal: 127.0.0.1\n"
                                         "socksmethod: none\nclientmethod: none\nuser.unprivileged: root\n"
                                         "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                                         "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 protocol: tcp }\n")
                              .arg(port)
                              .toLatin1()));
    // Its own pid file: the default one is the system-wide service's.
    TDaemon proxy(program,
                  {QStringLiteral("-f"), conf, QStringLiteral("-p"), dir.filePath(QStringLiteral("danted.pid")),
                   QStringLiteral("-N"), QStringLiteral("1")},
                  port);

    // Dante does not take 4A's host names; the scripted proxy checks those bytes.
    for (const char* level : {"4", "5"}) {
        SCOPED_TRACE(level);
        TScriptedPeer echo("echo");
        TWSocket s;
        s.SetSocksServer(QStringLiteral("127.0.0.1"));
        s.SetSocksPort(QString::number(port));
        s.SetSocksLevel(QString::fromLatin1(level));
        EchoThrough(s, echo);
    }

    // A destination nobody listens on is refused by the proxy.
    for (const auto& [level, code] : {std::pair{"4", 20016}, std::pair{"5", 20008}}) {
        SCOPED_TRACE(level);
        TWSocket s;
        QList<int> connected;
        s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { connected << e; };
        s.SetSocksServer(QStringLiteral("127.0.0.1"));
        s.SetSocksPort(QString::number(port));
        s.SetSocksLevel(QString::fromLatin1(level));
        ConnectTo(s, QString::number(ClosedPort()));
        ASSERT_TRUE(WaitFor([&] { return !connected.isEmpty(); }));
        EXPECT_EQ(connected, QList<int>{code});
    }
}
