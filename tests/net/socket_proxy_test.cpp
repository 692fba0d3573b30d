#include "net/net_logger.h"
#include "net/url_parts.h"
#include "net/winsock_binding.h"
#include "net/wsocket.h"
#include "platform/log_file.h"

#include "net/proxy_peer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace socket_test;

namespace {

QByteArray Script(const QByteArray& aConnections)
{
    return "{\"connections\": " + aConnections + "}";
}

// Everything a proxied socket reports, one line per event.
struct TProxyLog
{
    QStringList Lines;
    QByteArray Data;
    void Attach(TWSocket& s)
    {
        s.OnSessionConnected = [this](TCustomWSocket*, uint16_t e) { Lines << QStringLiteral("connected %1").arg(e); };
        s.OnSessionClosed = [this](TCustomWSocket*, uint16_t) { Lines << QStringLiteral("closed"); };
        s.OnDataAvailable = [this](TCustomWSocket* so, uint16_t) {
            const int held = so->RcvdCount();
            const QByteArray b = so->ReceiveStrA();
            if (!b.isEmpty())
                Lines << QStringLiteral("data %1 held %2").arg(QString::fromLatin1(b)).arg(held);
            Data += b;
        };
        s.OnHttpTunnelError = [this](TCustomWSocket*, uint16_t e, THttpTunnelServerAuthTypes, const QString& m) {
            Lines << QStringLiteral("tunnel error %1 %2").arg(e).arg(m);
        };
        s.OnSocksError = [this](TCustomWSocket*, int e, const QString& m) {
            Lines << QStringLiteral("socks error %1 %2").arg(e).arg(m);
        };
        s.OnSocksAuthState = [this](TCustomWSocket*, TSocksAuthState a) {
            Lines << QStringLiteral("auth %1").arg(int(a));
        };
    }
    bool Has(const QString& aLine) const { return Lines.contains(aLine); }
};

// The socket's event and wire dump, for checks of what it never shows.
class TDumpLog
{
public:
    explicit TDumpLog(TWSocket& s) : fSocket(s)
    {
        fLogger.SetLogOptions({loDestEvent, loWsockDump});
        fLogger.SetOnNetLogEvent([this](TNetObject*, TLogOption, const QString& m) { Lines << m; });
        fSocket.SetNetLogger(&fLogger);
    }
    ~TDumpLog() { fSocket.SetNetLogger(nullptr); }
    QStringList Lines;

private:
    TWSocket& fSocket;
    TNetLogger fLogger{nullptr};
};

void Tunnel(TWSocket& s, TProxyPeer& p, const QString& aDest = QStringLiteral("example.com"))
{
    s.SetHttpTunnelServer(QStringLiteral("127.0.0.1"));
    s.SetHttpTunnelPort(p.PortText());
    s.SetAddr(aDest);
    s.SetPort(QStringLiteral("443"));
    s.Connect();
}

const char* kOk = "HTTP/1.1 200 Connection established\\r\\n\\r\\n";

} // namespace

// ---------------------------------------------------------------------------
// HTTP tunnel

TEST(HttpTunnel, PlainRequestThenConnectEventThenHeldBytes)
{
    TProxyPeer p(Script(R"([[["recv_http"], ["send_text", "HTTP/1.1 200 OK\r\n\r\nhello"], ["drain"]]])"));
    TWSocket s;
    TProxyLog log;
    log.Attach(s);
    Tunnel(s, p);
    ASSERT_TRUE(WaitFor([&] { return log.Data == "hello"; }));
    EXPECT_EQ(p.WaitBytes("REQ 0"),
              QByteArray("CONNECT example.com:443 HTTP/1.1\r\nProxy-Connection: Keep-Alive\r\n\r\n"));
    EXPECT_EQ(log.Lines, (QStringList{"connected 0", "data hello held 5"}));
    EXPECT_EQ(s.HttpTunnelLastResponse(), QStringLiteral("HTTP/1.1 200 OK"));
}

TEST(HttpTunnel, BasicLoginAndBracketedIPv6Destination)
{
    TProxyPeer p(Script(QByteArray(R"([[["recv_http"], ["send_text", ")") + kOk + R"("], ["echo"]]])"));
    TWSocket s;
    TProxyLog log;
    log.Attach(s);
    TDumpLog wire(s);
    const QStringList& dump = wire.Lines;
    s.SetHttpTunnelAuthType(htatBasic);
    s.SetHttpTunnelUsercode(QStringLiteral("user"));
    s.SetHttpTunnelPassword(QStringLiteral("pass"));
    Tunnel(s, p, QStringLiteral("::1"));
    ASSERT_TRUE(WaitFor([&] { return log.Has("connected 0"); }));
    EXPECT_EQ(p.WaitBytes("REQ 0"),
              QByteArray("CONNECT [::1]:443 HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n"));
    s.SendStr(QByteArray("ping"));
    ASSERT_TRUE(WaitFor([&] { return log.Data == "ping"; }));
    // The login never reaches the log.
    EXPECT_FALSE(dump.isEmpty());
    for (const QString& line : dump)
        EXPECT_FALSE(line.contains(QLatin1String("dXNlcjpwYXNz"))) << line.toStdString();
}

TEST(HttpTunnel, ProxyThatKeepsTheConnectionGetsTheLoginOnIt)
{
    // A chunked 407 body leaves nothing behind for the tunnel's data.
    TProxyPeer p(Script(QByteArray(R"([[["recv_http"],
        ["send_text", "HTTP/1.1 407 Login\r\nProxy-Authenticate: Basic realm=\"x\"\r\nTransfer-Encoding: chunked\r\nProxy-Connection: keep-alive\r\n\r\n5\r\nhello\r\n0\r\nX-Trailer: 1\r\n\r\n"],
        ["recv_http"], ["send_text", "HTTP/1.1 200 OK\r\n\r\nabc"], ["drain"]]])")));
    TWSocket s;
    TProxyLog log;
    log.Attach(s);
    s.SetHttpTunnelAuthType(htatDetect);
    s.SetHttpTunnelUsercode(QStringLiteral("user"));
    s.SetHttpTunnelPassword(QStringLiteral("pass"));
    Tunnel(s, p);
    ASSERT_TRUE(WaitFor([&] { return log.Data == "abc"; }));
    const QStringList requests = p.Lines().filter(QRegularExpression(QStringLiteral("^REQ 0 ")));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(QByteArray::fromHex(requests[1].section(QLatin1Char(' '), 2).toLatin1())
                    .contains("Proxy-Authorization: Basic dXNlcjpwYXNz\r\n"));
    EXPECT_EQ(log.Lines, (QStringList{"connected 0", "data abc held 3"}));
    EXPECT_EQ(s.HttpTunnelCurrentAuthType(), htatBasic);
}

TEST(HttpTunnel, ProxyThatClosesIsReconnectedWithTheLoginFirst)
{
    TProxyPeer p(Script(QByteArray(R"([[["recv_http"],
        ["send_text", "HTTP/1.1 407 Login\r\nProxy-Authenticate: Basic realm=\"x\"\r\nProxy-Connection: close\r\nContent-Length: 0\r\n\r\n"],
        ["close"]],
        [["recv_http"], ["send_text", ")") + kOk + R"("], ["echo"]]])"));
    TWSocket s;
    TProxyLog log;
    log.Attach(s);
    s.SetHttpTunnelAuthType(htatDetect);
    s.SetHttpTunnelUsercode(QStringLiteral("user"));
    s.SetHttpTunnelPassword(QStringLiteral("pass"));
    Tunnel(s, p);
    ASSERT_TRUE(WaitFor([&] { return log.Has("connected 0"); }));
    EXPECT_EQ(p.WaitBytes("REQ 1"),
              QByteArray("CONNECT example.com:443 HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n"));
    EXPECT_EQ(log.Lines, QStringList{"connected 0"}); // no close event for the first connection
    s.SendStr(QByteArray("x"));
    ASSERT_TRUE(WaitFor([&] { return log.Data == "x"; }));
}

TEST(HttpTunnel, RefusalsAndBrokenAnswers)
{
    struct TCase
    {
        const char* Name;
        QByteArray Actions;
        int BufferSize;
        TWSocketOptions Options;
        QString Error;
    };
    const QList<TCase> cases = {
        {"403", R"([["recv_http"], ["send_text", "HTTP/1.1 403 Forbidden\r\nContent-Length: 4\r\n\r\nnope"], ["drain"]])",
         1024, {}, "tunnel error 21403 HTTP/1.1 403 Forbidden"},
        {"599", R"([["recv_http"], ["send_text", "HTTP/1.1 599 Odd\r\n\r\n"], ["drain"]])", 1024, {},
         "tunnel error 21599 HTTP/1.1 599 Odd"},
        {"HTTP/1.0", R"([["recv_http"], ["send_text", "HTTP/1.0 200 OK\r\n\r\n"], ["drain"]])", 1024,
         {wsoNoHttp10Tunnel}, "tunnel error 21002 Proxy server must support HTTP/1.1"},
        {"long line", R"([["recv_http"], ["send_text", "HTTP/1.1 200 Connection established\r\n\r\n"], ["drain"]])",
         16, {}, "tunnel error 21000 Received header line too long. Increase HttpTunnelBufferSize."},
        {"lost proxy", R"([["recv_http"], ["close"]])", 1024, {}, "tunnel error 21001 HTTP Proxy - General Failure"},
        {"huge length",
         R"([["recv_http"], ["send_text", "HTTP/1.1 407 x\r\nContent-Length: 99999999999\r\n\r\n"], ["drain"]])",
         1024, {}, "tunnel error 21000 Content-Length too large"},
        {"huge chunk",
         R"([["recv_http"], ["send_text", "HTTP/1.1 407 x\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFF\r\n"], ["drain"]])",
         1024, {}, "tunnel error 21000 Chunk size too large"},
        {"not http", R"([["recv_http"], ["send_text", "SSH-2.0-OpenSSH\r\n"], ["drain"]])", 1024, {},
         "tunnel error 21000 "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TProxyPeer p(Script("[" + c.Actions + "]"));
        TWSocket s;
        TProxyLog log;
        log.Attach(s);
        s.SetComponentOptions(c.Options);
        s.SetHttpTunnelBufferSize(c.BufferSize);
        Tunnel(s, p);
        ASSERT_TRUE(WaitFor([&] { return log.Has("closed"); }));
        const int code = c.Error.section(QLatin1Char(' '), 2, 2).toInt();
        EXPECT_EQ(log.Lines, (QStringList{c.Error, QStringLiteral("connected %1").arg(code), "closed"}));
        EXPECT_EQ(s.State(), wsClosed);
    }
}

// The tunnel's NTLM login against a proxy that checks the NTLMv2 answer
// with the password it knows.
TEST(HttpTunnel, NtlmLoginEndToEnd)
{
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right ? "right password" : "wrong password");
        TProxyPeer p(Script(R"([[["recv_http"],
            ["send_text", "HTTP/1.1 407 Login\r\nProxy-Authenticate: Basic realm=\"x\"\r\nProxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n"],
            ["ntlm", "alice", "S3cret!"], ["echo"]]])"));
        TWSocket s;
        TProxyLog log;
        log.Attach(s);
        s.SetHttpTunnelAuthType(htatDetect);
        s.SetHttpTunnelUsercode(QStringLiteral("alice"));
        s.SetHttpTunnelPassword(right ? QStringLiteral("S3cret!") : QStringLiteral("guess"));
        Tunnel(s, p);
        // Basic is offered too, but the password goes out only inside NTLM.
        const QString verdict = p.WaitLine(QStringLiteral("NTLM 0"));
        EXPECT_EQ(verdict, right ? QStringLiteral("NTLM 0 ok alice DOM") : QStringLiteral("NTLM 0 bad alice DOM"));
        EXPECT_TRUE(p.WaitBytes("REQ 0").contains("Proxy-Connection: Keep-Alive"));
        if (right) {
            ASSERT_TRUE(WaitFor([&] { return log.Has("connected 0"); }));
            s.SendStr(QByteArray("data"));
            ASSERT_TRUE(WaitFor([&] { return log.Data == "data"; }));
            EXPECT_EQ(s.HttpTunnelCurrentAuthType(), htatNtlm);
        } else {
            ASSERT_TRUE(WaitFor([&] { return log.Has("closed"); }));
            ASSERT_FALSE(log.Lines.isEmpty());
            EXPECT_TRUE(log.Lines[0].startsWith(QLatin1String("tunnel error 21407"))) << log.Lines[0].toStdString();
            EXPECT_TRUE(log.Has("connected 21407"));
        }
    }
}

// Without a readable local host name the NTLM answer still goes (NTLM
// allows it), and the failure goes on record: a row in the program's log and
// one in the socket's error log.
TEST(HttpTunnel, NtlmAnswerWithoutHostNameKeepsTheFailure)
{
    QTemporaryDir dir;
    const QString logFile = dir.filePath(QStringLiteral("net.log"));
    LogStart(logFile);
    const auto old = WinsockBinding::SetHostNameQuery([](char*, int) { return int(WinsockBinding::WSAEFAULT); });
    TProxyPeer p(Script(R"([[["recv_http"],
        ["send_text", "HTTP/1.1 407 Login\r\nProxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n"],
        ["ntlm", "alice", "S3cret!"], ["echo"]]])"));
    TWSocket s;
    TProxyLog log;
    log.Attach(s);
    QStringList errors;
    TNetLogger logger(nullptr);
    logger.SetLogOptions({loDestEvent, loWsockErr});
    logger.SetOnNetLogEvent([&](TNetObject*, TLogOption, const QString& m) { errors << m; });
    s.SetNetLogger(&logger);
    s.SetHttpTunnelAuthType(htatDetect);
    s.SetHttpTunnelUsercode(QStringLiteral("alice"));
    s.SetHttpTunnelPassword(QStringLiteral("S3cret!"));
    Tunnel(s, p);
    const bool connected = WaitFor([&] { return log.Has("connected 0"); });
    s.SetNetLogger(nullptr);
    WinsockBinding::SetHostNameQuery(old);
    LogEnd();
    ASSERT_TRUE(connected);
    EXPECT_EQ(p.WaitLine(QStringLiteral("NTLM 0")), QStringLiteral("NTLM 0 ok alice DOM"));
    EXPECT_EQ(errors.filter(QStringLiteral("without the local host name")).size(), 1) << errors.join(u'|').toStdString();
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("NTLM answer goes without the local host name"), 1);
}

TEST(HttpTunnel, DigestIsPreferredOverBasicAndCachedForTheNextConnect)
{
    TProxyPeer p(Script(R"([[["recv_http"],
        ["send_text", "HTTP/1.1 407 Login\r\nProxy-Authenticate: Basic realm=\"r\"\r\nProxy-Authenticate: Digest realm=\"r\", nonce=\"n0nce\", qop=\"auth\", algorithm=MD5\r\nContent-Length: 0\r\n\r\n"],
        ["digest", "pass"], ["drain"]],
        [["digest", "pass"], ["drain"]]])"));
    TWSocket s;
    TProxyLog log;
    log.Attach(s);
    s.SetHttpTunnelAuthType(htatDetect);
    s.SetHttpTunnelUsercode(QStringLiteral("user"));
    s.SetHttpTunnelPassword(QStringLiteral("pass"));
    Tunnel(s, p);
    EXPECT_EQ(p.WaitLine(QStringLiteral("DIGEST 0")), QStringLiteral("DIGEST 0 ok /"));
    ASSERT_TRUE(WaitFor([&] { return log.Has("connected 0"); }));
    EXPECT_EQ(s.HttpTunnelCurrentAuthType(), htatDigest);
    s.Close();
    // The next connect answers with Digest at once (next nonce count).
    log.Lines.clear();
    Tunnel(s, p);
    EXPECT_EQ(p.WaitLine(QStringLiteral("DIGEST 1")), QStringLiteral("DIGEST 1 ok /"));
    ASSERT_TRUE(WaitFor([&] { return log.Has("connected 0"); }));
    EXPECT_TRUE(p.WaitBytes("REQ 1").contains("nc=00000002"));
}

TEST(HttpTunnel, SettingsRefusedWhileNotClosed)
{
    TProxyPeer p(Script(R"([[["recv_http"], ["sleep", 60000]]])"));
    TWSocket s;
    Tunnel(s, p);
    try {
        s.SetHttpTunnelServer(QStringLiteral("other"));
        FAIL() << "no exception";
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't change HTTP proxy if not closed"));
    }
    try {
        s.Listen();
        FAIL() << "no exception";
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Listening is not supported thru HTTP proxy servers"));
    }
    s.Abort();
}

// ---------------------------------------------------------------------------
// SOCKS

namespace {

void Socks(TWSocket& s, TProxyPeer& p, const QString& aLevel = QStringLiteral("5"),
           const QString& aDest = QStringLiteral("example.com"))
{
    s.SetSocksServer(QStringLiteral("127.0.0.1"));
    s.SetSocksPort(p.PortText());
    s.SetSocksLevel(aLevel);
    s.SetAddr(aDest);
    s.SetPort(QStringLiteral("443"));
    s.Connect();
}

} // namespace

TEST(SocksProxy, Version5WithoutLoginAndHeldData)
{
    TProxyPeer p(Script(R"([[["recv", 3], ["send", "0500"], ["recv", 18],
        ["send", "050000017f000001005061 6263"], ["drain"]]])"));
    TWSocket s;
    TProxyLog log;
    log.Attach(s);
    Socks(s, p);
    ASSERT_TRUE(WaitFor([&] { return log.Data == "abc"; }));
    EXPECT_EQ(p.WaitBytes("RECV 0"), QByteArray::fromHex("050100"));
    EXPECT_EQ(p.WaitBytes("RECV 0 05010003"), QByteArray("\x05\x01\x00\x03\x0b" "example.com\x01\xbb", 18));
    EXPECT_EQ(log.Lines, (QStringList{"connected 0", "data abc held 3"}));
    EXPECT_EQ(s.BoundAddr(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.BoundPort(), QStringLiteral("80"));
}

TEST(SocksProxy, Version5LoginIsMaskedInTheLog)
{
    TProxyPeer p(Script(R"([[["recv", 3], ["send", "0502"], ["recv", 11], ["send", "0100"], ["recv", 10],
        ["send", "05000001000000000000"], ["echo"]]])"));
    TWSocket s;
    TProxyLog log;
    log.Attach(s);
    TDumpLog wire(s);
    const QStringList& dump = wire.Lines;
    s.SetSocksUsercode(QStringLiteral("user"));
    s.SetSocksPassword(QStringLiteral("pass"));
    s.SetSocksAuthentication(socksAuthenticateUsercode);
    Socks(s, p, QStringLiteral("5"), QStringLiteral("10.1.2.3"));
    ASSERT_TRUE(WaitFor([&] { return log.Has("connected 0"); }));
    EXPECT_EQ(p.WaitBytes("RECV 0"), QByteArray::fromHex("050102"));
    EXPECT_EQ(p.WaitBytes("RECV 0 0104"), QByteArray("\x01\x04user\x04pass"));
    EXPECT_EQ(p.WaitBytes("RECV 0 05010001"), QByteArray::fromHex("050100010a01020301bb"));
    EXPECT_EQ(log.Lines, (QStringList{QStringLiteral("auth %1").arg(int(socksAuthStart)),
                                      QStringLiteral("auth %1").arg(int(socksAuthSuccess)), "connected 0"}));
    for (const QString& line : dump)
        EXPECT_FALSE(line.contains(QLatin1String("70 61 73 73"))) << line.toStdString();
}

namespace {

// A socket whose sends fail as on a broken connection.
class TFailingSendSocket : public TWSocket
{
public:
    int Send(const void* Data, int Len) override
    {
        if (Fail) {
            SetLastError(WinsockBinding::WSAENOBUFS);
            throw ESocketException(QStringLiteral("Send failed"), WinsockBinding::WSAENOBUFS);
        }
        return TWSocket::Send(Data, Len);
    }
    using TWSocket::Send;
    bool Fail = true;
};

} // namespace

// A request the proxy never gets is never answered: the failed send ends
// the exchange with its error, and the program's log has a row for it.
TEST(SocksProxy, AFailedSendEndsTheExchangeWithItsError)
{
    QTemporaryDir dir;
    const QString logFile = dir.filePath(QStringLiteral("net.log"));
    LogStart(logFile);
    TProxyPeer p(Script(R"([[["recv", 3], ["send", "0500"], ["drain"]]])"));
    TFailingSendSocket s;
    TProxyLog log;
    log.Attach(s);
    Socks(s, p);
    const bool closed = WaitFor([&] { return log.Has("closed"); });
    LogEnd();
    ASSERT_TRUE(closed);
    ASSERT_FALSE(log.Lines.isEmpty());
    EXPECT_TRUE(log.Lines[0].startsWith(QStringLiteral("socks error %1").arg(WinsockBinding::WSAENOBUFS)))
        << log.Lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(log.Has(QStringLiteral("connected %1").arg(WinsockBinding::WSAENOBUFS)));
    EXPECT_EQ(s.State(), wsClosed);
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("SOCKS: the request to 127.0.0.1"), 1);
}

TEST(SocksProxy, LoginNotRequiredAndVersion4A)
{
    {
        TProxyPeer p(Script(R"([[["recv", 3], ["send", "0500"], ["recv", 10], ["send", "05000001000000000000"],
            ["drain"]]])"));
        TWSocket s;
        TProxyLog log;
        log.Attach(s);
        s.SetSocksUsercode(QStringLiteral("u"));
        s.SetSocksAuthentication(socksAuthenticateUsercode);
        Socks(s, p, QStringLiteral("5"), QStringLiteral("10.0.0.1"));
        ASSERT_TRUE(WaitFor([&] { return log.Has("connected 0"); }));
        EXPECT_EQ(log.Lines.first(), QStringLiteral("auth %1").arg(int(socksAuthNotRequired)));
    }
    TProxyPeer p(Script(R"([[["recv", 12], ["send", "005a000000000000"], ["drain"]]])"));
    TWSocket s;
    TProxyLog log;
    log.Attach(s);
    s.SetSocksUsercode(QStringLiteral("u"));
    s.SetSocksLevel(QStringLiteral("4a"));
    EXPECT_EQ(s.SocksLevel(), QStringLiteral("4A"));
    Socks(s, p, QStringLiteral("4a"), QStringLiteral("h"));
    ASSERT_TRUE(WaitFor([&] { return log.Has("connected 0"); }));
    EXPECT_EQ(p.WaitBytes("RECV 0"), QByteArray("\x04\x01\x01\xbb\x00\x00\x00\x01u\x00h\x00", 12));
    // After the close the proxy settings are gone.
    s.Close();
    EXPECT_EQ(s.SocksServer(), QString());
    EXPECT_EQ(s.ProxyURL(), QString());
    EXPECT_EQ(s.SocksLevel(), QStringLiteral("5"));
}

TEST(SocksProxy, Version4WithAnUnknownHostSendsNothing)
{
    THostResolver old = SetHostResolver([](const QByteArray&, int, int, std::vector<TResolvedAddress>&) { return 11001; });
    TProxyPeer p(Script(R"([[["drain"]]])"));
    TWSocket s;
    TProxyLog log;
    log.Attach(s);
    Socks(s, p, QStringLiteral("4"), QStringLiteral("nohost.test"));
    ASSERT_TRUE(WaitFor([&] { return log.Has("closed"); }));
    SetHostResolver(old);
    ASSERT_FALSE(log.Lines.isEmpty());
    EXPECT_TRUE(log.Lines[0].startsWith(QLatin1String("socks error 20017 ESocketException"))) << log.Lines[0].toStdString();
    EXPECT_EQ(log.Lines.mid(1), (QStringList{"connected 20017", "closed"}));
    EXPECT_EQ(p.WaitLine(QStringLiteral("DRAIN")), QStringLiteral("DRAIN 0 0"));
}

TEST(SocksProxy, SplitNameReplyWaitsForTheWhole)
{
    TProxyPeer p(Script(R"([[["recv", 3], ["send", "0500"], ["recv", 18],
        ["send_split", "0500000304686f7374 1f90 7a", 20], ["drain"]]])"));
    TWSocket s;
    TProxyLog log;
    log.Attach(s);
    Socks(s, p);
    ASSERT_TRUE(WaitFor([&] { return log.Data == "z"; }));
    EXPECT_EQ(s.BoundAddr(), QStringLiteral("host"));
    EXPECT_EQ(s.BoundPort(), QStringLiteral("8080"));
    EXPECT_EQ(log.Lines.first(), QStringLiteral("connected 0"));
}

TEST(SocksProxy, EveryReplyCodeAndBrokenReplies)
{
    struct TCase
    {
        QByteArray Reply;
        QString Error;
    };
    const QList<TCase> cases = {
        {"0501", "socks error 20004 general SOCKS server failure"},
        {"0502", "socks error 20005 connection not allowed by ruleset"},
        {"0503", "socks error 20006 network unreachable"},
        {"0504", "socks error 20007 host unreachable"},
        {"0505", "socks error 20008 connection refused"},
        {"0506", "socks error 20009 time to live expired"},
        {"0507", "socks error 20010 command not supported"},
        {"0508", "socks error 20011 address type not supported"},
        {"0509", "socks error 20012 unassigned error #9"},
        {"04", "socks error 20002 socks version error"},
        {"0500000900", "socks error 20011 address type not supported"},
        {"050000", "socks error 20004 SOCKS - General Failure"}, // short, then closed
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Error.toStdString());
        TProxyPeer p(Script(R"([[["recv", 3], ["send", "0500"], ["recv", 18], ["send", ")" + c.Reply +
                            R"("], ["sleep", 300], ["close"]]])"));
        TWSocket s;
        TProxyLog log;
        log.Attach(s);
        Socks(s, p);
        ASSERT_TRUE(WaitFor([&] { return log.Has("closed"); }));
        const int code = c.Error.section(QLatin1Char(' '), 2, 2).toInt();
        EXPECT_EQ(log.Lines, (QStringList{c.Error, QStringLiteral("connected %1").arg(code), "closed"}));
    }
}

TEST(SocksProxy, ProxyClosingDuringLogin)
{
    TProxyPeer p(Script(R"([[["recv", 3], ["send", "0502"], ["recv", 5], ["close"]]])"));
    TWSocket s;
    TProxyLog log;
    log.Attach(s);
    s.SetSocksUsercode(QStringLiteral("u"));
    s.SetSocksPassword(QStringLiteral("p"));
    s.SetSocksAuthentication(socksAuthenticateUsercode);
    Socks(s, p);
    ASSERT_TRUE(WaitFor([&] { return log.Has("closed"); }));
    EXPECT_EQ(log.Lines, (QStringList{QStringLiteral("auth %1").arg(int(socksAuthStart)),
                                      QStringLiteral("auth %1").arg(int(socksAuthFailure)),
                                      "socks error 20004 SOCKS - General Failure", "connected 20004", "closed"}));
}

TEST(SocksProxy, SettingsAndLimits)
{
    TWSocket s;
    EXPECT_THROW(s.SetSocksLevel(QStringLiteral("6")), ESocketException);
    s.SetSocksServer(QStringLiteral("127.0.0.1"));
    EXPECT_THROW(s.SetHttpTunnelServer(QStringLiteral("proxy")), EVeskError);
    EXPECT_EQ(s.HttpTunnelServer(), QString());
    // A version 5 name goes out behind a one-byte length: longer ones are refused.
    s.SetSocksPort(QStringLiteral("1080"));
    s.SetAddr(QString(256, QLatin1Char('a')));
    s.SetPort(QStringLiteral("80"));
    try {
        s.Connect();
        FAIL() << "no exception";
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Connect: Socks host name longer than 255 bytes"));
    }
    EXPECT_EQ(s.State(), wsClosed);
}

TEST(SocksProxy, ProxyUrls)
{
    TWSocket s;
    s.SetProxyURL(QStringLiteral("socks5://bob:secret@127.0.0.1:1080"));
    EXPECT_EQ(s.SocksServer(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.SocksPort(), QStringLiteral("1080"));
    EXPECT_EQ(s.SocksUsercode(), QStringLiteral("bob"));
    EXPECT_EQ(s.SocksPassword(), QStringLiteral("secret"));
    EXPECT_EQ(s.SocksAuthentication(), socksAuthenticateUsercode);

    s.SetProxyURL(QStringLiteral("http://proxy.test:3128"));
    EXPECT_EQ(s.SocksServer(), QString());
    EXPECT_EQ(s.HttpTunnelServer(), QStringLiteral("proxy.test"));
    EXPECT_EQ(s.HttpTunnelPort(), QStringLiteral("3128"));
    EXPECT_EQ(s.HttpTunnelAuthType(), htatNone);

    const QList<QPair<QString, QString>> bad = {
        {"ftp://proxy.test:21", "Error with proxy URL \"ftp://proxy.test:21 - Unknown proxy protocol"},
        {"socks5://proxy.test:1080/x", "Error with proxy URL:socks5://proxy.test:1080/x - path not allowed"},
        {"proxy.test:1080", "Error with proxy URL: proxy.test:1080 - it must contain proto and host"},
    };
    for (const auto& b : bad) {
        try {
            s.SetProxyURL(b.first);
            ADD_FAILURE() << "no exception for " << b.first.toStdString();
        } catch (const ESocketException& e) {
            EXPECT_EQ(e.Message(), b.second);
        }
    }
    EXPECT_EQ(s.ProxyURL(), QStringLiteral("http://proxy.test:3128"));
}

TEST(UrlParts, SplitsAndRelativePaths)
{
    struct TCase
    {
        QString Url, Previous, Proto, User, Pass, Host, Port, Path;
    };
    const QList<TCase> cases = {
        {"socks5://user:pw@proxy.test:1080", "", "socks5", "user", "pw", "proxy.test", "1080", ""},
        {"http://host.test", "", "http", "", "", "host.test", "", ""},
        {"HTTP://host.test/a/b?q=1", "", "http", "", "", "host.test", "", "/a/b?q=1"},
        {"host.test:8080", "", "", "", "", "host.test", "8080", ""},
        {"http://[2001:db8::1]:8080/x", "", "http", "", "", "2001:db8::1", "8080", "/x"},
        {"socks5://u:p@[::1]:1080", "", "socks5", "u", "p", "::1", "1080", ""},
        {"http://user@host.test", "", "http", "user", "", "host.test", "", ""},
        {"/only/a/path", "", "http", "", "", "", "", "/only/a/path"},
        {"/", "", "http", "", "", "", "", "/"},
        {"//host.test/p", "", "http", "", "", "host.test", "", "/p"},
        {"mailto:someone@example.test", "", "mailto", "someone", "", "example.test", "", ""},
        {"./new.html", "/a/b/c.html", "", "", "", "", "", "/a/b/new.html"},
        {"../new.html", "/a/b/c.html", "", "", "", "", "", "/a/new.html"},
        {"../../new.html", "/a/b/c.html", "", "", "", "", "", "/new.html"},
        {"../../../../new.html", "/a/b/c.html", "", "", "", "", "", "/new.html"},
        {"ht tp://host.test/x", "", "http", "", "", "ht tp", "", "//host.test/x"},
        {"", "/keep", "", "", "", "", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        QString proto, user, pass, host, port, path = c.Previous;
        SplitUrlParts(c.Url, proto, user, pass, host, port, path);
        EXPECT_EQ(proto, c.Proto);
        EXPECT_EQ(user, c.User);
        EXPECT_EQ(pass, c.Pass);
        EXPECT_EQ(host, c.Host);
        EXPECT_EQ(port, c.Port);
        EXPECT_EQ(path, c.Path);
    }
    EXPECT_EQ(PosOccurrence(QStringLiteral(":"), QStringLiteral("a:b:c"), -1), 4);
    EXPECT_EQ(PosOccurrence(QStringLiteral(":"), QString(), -1), 0);
}
