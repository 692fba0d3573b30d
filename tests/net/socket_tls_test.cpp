// The TLS engine of the socket against real peers: openssl s_server and
// s_client, scripted TCP peers, and our own sockets on both ends.
#include "net/net_logger.h"
#include "net/net_utils.h"
#include "net/winsock_binding.h"
#include "net/ssl_cert_routines.h"
#include "net/ssl_context.h"
#include "net/wsocket.h"
#include "net/x509_base.h"
#include "socket_peer.h"
#include "tls_test_peer.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <QCryptographicHash>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

using namespace x509_test;
using namespace tls_test;
using socket_test::RunOnWorker;
using socket_test::WaitFor;

inline void PrintTo(const QStringList& aList, std::ostream* aOut) { *aOut << aList.join(QStringLiteral(" | ")).toStdString(); }

namespace {

// A client context trusting the test root.
struct TClientCtx : TSslContext
{
    TClientCtx() : TSslContext(nullptr)
    {
        SetSslCAFile(Fixture(QStringLiteral("root.pem")));
        SetSslVerifyPeer(true);
    }
};

// A server context with the leaf (names switch.example.test, 127.0.0.1) and its chain.
struct TServerCtx : TSslContext
{
    explicit TServerCtx(const QString& aCert = QStringLiteral("chain.pem"),
                        const QString& aKey = QStringLiteral("leaf.key"))
        : TSslContext(nullptr)
    {
        SetSslCertFile(Fixture(aCert));
        SetSslPrivKeyFile(Fixture(aKey));
        SetSslVerifyPeer(false);
    }
};

// s_server serves the leaf of aCert with the test intermediate unless aMore names a chain.
QStringList SServerArgs(const QString& aCert, const QString& aKey, const QStringList& aMore = {})
{
    QStringList args{QStringLiteral("-cert"), Fixture(aCert), QStringLiteral("-key"), Fixture(aKey)};
    if (!aMore.contains(QStringLiteral("-cert_chain")))
        args << QStringLiteral("-cert_chain") << Fixture(QStringLiteral("inter.pem"));
    return args + aMore;
}

// Records what a TLS client socket reports.
struct TClientLog
{
    QStringList Events;
    QByteArray Data;
    int HandshakeErr = -1;
    int HandshakeCount = 0;
    int DataSent = 0;
    int Closed = -1;
    QString BgError;

    explicit TClientLog(TWSocket& s)
    {
        s.OnSessionConnected = [this](TCustomWSocket*, uint16_t e) { Events << QStringLiteral("connected %1").arg(e); };
        s.OnSslHandshakeDone = [this](TCustomWSocket*, uint16_t e, TX509Base*, bool&) {
            Events << QStringLiteral("handshake %1").arg(e);
            HandshakeErr = e;
            ++HandshakeCount;
        };
        s.OnDataAvailable = [this](TCustomWSocket* so, uint16_t) {
            char buf[65536];
            for (;;) {
                const int n = so->Receive(buf, sizeof(buf));
                if (n <= 0)
                    break;
                Data.append(buf, n);
            }
        };
        s.OnDataSent = [this](TCustomWSocket*, uint16_t) { ++DataSent; };
        s.OnSessionClosed = [this](TCustomWSocket*, uint16_t e) {
            Events << QStringLiteral("closed %1").arg(e);
            Closed = e;
        };
        s.SetOnBgException([this](TNetObject*, const std::exception& e, bool&) { BgError = QString::fromUtf8(e.what()); });
    }
};

// VESK_TLS_TRACE=1 writes the sockets' TLS log lines to standard error.
TNetLogger* TraceLogger()
{
    static TNetLogger* logger = [] {
        auto* l = new TNetLogger(nullptr);
        TLogOptions o;
        for (TLogOption x : {loDestEvent, loSslErr, loSslInfo, loSslDevel, loWsockErr})
            o.Include(x);
        l->SetLogOptions(o);
        l->SetOnNetLogEvent([](TNetObject*, TLogOption, const QString& m) { fprintf(stderr, "%s\n", qPrintable(m)); });
        return l;
    }();
    return qEnvironmentVariableIsSet("VESK_TLS_TRACE") ? logger : nullptr;
}

void Connect(TWSocket& s, TSslContext* aCtx, int aPort, const QString& aAddr = QStringLiteral("127.0.0.1"))
{
    if (TNetLogger* l = TraceLogger())
        s.SetNetLogger(l);
    s.SetAddr(aAddr);
    s.SetPort(QString::number(aPort));
    s.SetSslContext(aCtx);
    s.SetSslEnable(true);
    s.Connect();
}

// A server's data handler sending back what one Receive gives.
void EchoOneRead(TCustomWSocket* aSocket, uint16_t)
{
    char buf[256];
    const int n = aSocket->Receive(buf, sizeof(buf));
    if (n > 0)
        aSocket->Send(buf, n);
}

// Our own TLS server: a listening socket whose accepted connections are
// adopted by TLS server sockets.
class TOwnServer
{
public:
    explicit TOwnServer(TSslContext* aCtx) : fCtx(aCtx)
    {
        fListener.SetAddr(QStringLiteral("127.0.0.1"));
        fListener.SetPort(QStringLiteral("0"));
        fListener.OnSessionAvailable = [this](TCustomWSocket* so, uint16_t) {
            auto c = std::make_unique<TWSocket>();
            c->SetSslContext(fCtx);
            c->SetSslMode(sslModeServer);
            c->SetSslEnable(true);
            if (Setup)
                Setup(*c);
            TWSocket* raw = c.get();
            Clients.push_back(std::move(c));
            raw->Dup(so->Accept());
        };
        fListener.Listen();
    }
    int Port() { return fListener.GetXPort().toInt(); }
    TWSocket* Last() { return Clients.empty() ? nullptr : Clients.back().get(); }

    std::function<void(TWSocket&)> Setup;
    std::vector<std::unique_ptr<TWSocket>> Clients;

private:
    TSslContext* fCtx;
    TWSocket fListener;
};

} // namespace

// A client against s_server: the TCP connection is reported first, then
// the handshake; data sent before the handshake leaves after it, in order.
TEST(SslEngine, ClientAgainstSServerBothVersions)
{
    struct TCase {
        const char* Flag;
        const char* Version;
        int Number;
        bool Tls13;
    } cases[] = {{"-tls1_3", "TLSv1.3", 772, true}, {"-tls1_2", "TLSv1.2", 771, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Version);
        TSServer server(SServerArgs(QStringLiteral("leaf.pem"), QStringLiteral("leaf.key"),
                                    {QString::fromLatin1(c.Flag)}));
        ASSERT_GT(server.Port(), 0);
        TClientCtx ctx;
        TWSocket s;
        TClientLog log(s);
        s.OnSessionConnected = [&](TCustomWSocket* so, uint16_t e) {
            log.Events << QStringLiteral("connected %1").arg(e);
            so->SendStr(QByteArray("first line\n"));
            so->SendStr(QByteArray("second line\n"));
        };
        Connect(s, &ctx, server.Port());
        ASSERT_TRUE(WaitFor([&] { return log.Data.contains("enil dnoces"); })) << server.Output().constData();
        EXPECT_EQ(log.Events.mid(0, 2), (QStringList{QStringLiteral("connected 0"), QStringLiteral("handshake 0")}));
        EXPECT_EQ(log.Data, "enil tsrif\nenil dnoces\n");
        EXPECT_EQ(s.SslState(), sslEstablished);
        EXPECT_EQ(s.SslVersion(), QString::fromLatin1(c.Version));
        EXPECT_EQ(s.SslVersNum(), c.Number);
        EXPECT_EQ(s.SslVerifyResult(), 0);
        EXPECT_FALSE(s.SslGroupName().isEmpty());
        const QString msg = s.SslHandshakeRespMsg();
        EXPECT_TRUE(msg.startsWith(QStringLiteral("SSL Connected OK with %1, cipher %2, ").arg(c.Version, s.SslCipher())))
            << msg.toStdString();
        EXPECT_EQ(msg.contains(QStringLiteral("key auth")), !c.Tls13) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QStringLiteral("encryption ") + s.SslEncryption())) << msg.toStdString();
        EXPECT_TRUE(msg.endsWith(QStringLiteral("group ") + s.SslGroupName())) << msg.toStdString();
        EXPECT_EQ(s.SslPeerCert()->SubjectCName(), QStringLiteral("switch.example.test"));
        EXPECT_TRUE(WaitFor([&] { return log.DataSent >= 1; }));
        socket_test::Pump(100);
        EXPECT_EQ(log.DataSent, 1);
        EXPECT_EQ(log.HandshakeCount, 1);
        s.Close();
        EXPECT_TRUE(WaitFor([&] { return s.State() == wsClosed; }));
    }
}

// Verification with the test root trusted: each bad certificate fails with
// its own verdict; the host checked defaults to the address connected to.
TEST(SslEngine, VerificationFailuresCarryTheirVerdict)
{
    QTemporaryDir dir;
    bool ok = false;
    const QString selfCert = dir.filePath(QStringLiteral("self.pem"));
    const QString selfKey = dir.filePath(QStringLiteral("self.key"));
    OpenSsl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), selfKey, QStringLiteral("-out"), selfCert,
             QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")},
            ok);
    ASSERT_TRUE(ok);
    const QString interPem = Fixture(QStringLiteral("inter.pem"));
    struct TCase {
        const char* Name;
        QString Cert, Key, Addr, ServerName;
        bool Crl;
        int Verdict;
        bool NoChain = false; // the server leaves out the intermediate
    } cases[] = {
        {"expired", Fixture(QStringLiteral("expired.pem")), Fixture(QStringLiteral("expired.key")),
         QStringLiteral("127.0.0.1"), QStringLiteral("expired.example.test"), false, X509_V_ERR_CERT_HAS_EXPIRED},
        {"wrong host", Fixture(QStringLiteral("leaf.pem")), Fixture(QStringLiteral("leaf.key")),
         QStringLiteral("localhost"), QString(), false, X509_V_ERR_HOSTNAME_MISMATCH},
        {"self-signed", selfCert, selfKey, QStringLiteral("127.0.0.1"), QString(), false,
         X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
        {"revoked", Fixture(QStringLiteral("revoked.pem")), Fixture(QStringLiteral("revoked.key")),
         QStringLiteral("127.0.0.1"), QStringLiteral("revoked.example.test"), true, X509_V_ERR_CERT_REVOKED},
        {"ip san", Fixture(QStringLiteral("leaf.pem")), Fixture(QStringLiteral("leaf.key")),
         QStringLiteral("127.0.0.1"), QString(), false, X509_V_OK},
        {"unknown issuer", Fixture(QStringLiteral("leaf.pem")), Fixture(QStringLiteral("leaf.key")),
         QStringLiteral("127.0.0.1"), QString(), false, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList args{QStringLiteral("-cert"), c.Cert, QStringLiteral("-key"), c.Key};
        if (!c.NoChain)
            args << QStringLiteral("-cert_chain") << interPem;
        TSServer server(args);
        ASSERT_GT(server.Port(), 0);
        TClientCtx ctx;
        if (c.Crl) {
            ctx.SetSslCRLFile(Fixture(QStringLiteral("inter.crl.pem")));
            ctx.SetSslVerifyFlags(TSslVerifyFlags{sslX509_V_FLAG_CRL_CHECK});
        }
        TWSocket s;
        TClientLog log(s);
        TSslState stateAtDone = sslNone;
        QString message;
        s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
            log.HandshakeErr = e;
            ++log.HandshakeCount;
            stateAtDone = static_cast<TWSocket*>(so)->SslState();
            message = static_cast<TWSocket*>(so)->SslHandshakeRespMsg();
        };
        s.SetSslServerName(c.ServerName);
        Connect(s, &ctx, server.Port(), c.Addr);
        ASSERT_TRUE(WaitFor([&] { return log.HandshakeCount > 0; }));
        EXPECT_EQ(s.SslVerifyResult(), c.Verdict);
        if (c.Verdict == X509_V_OK) {
            EXPECT_EQ(log.HandshakeErr, 0);
            EXPECT_EQ(stateAtDone, sslEstablished);
        } else {
            EXPECT_NE(log.HandshakeErr, 0);
            EXPECT_EQ(stateAtDone, sslHandshakeFailed);
            // The failure names the certificate's fault.
            EXPECT_TRUE(message.contains(X509VerifyErrorText(c.Verdict))) << message.toStdString();
            EXPECT_TRUE(WaitFor([&] { return log.Closed >= 0; }));
        }
        EXPECT_EQ(log.HandshakeCount, 1);
    }
}

// A handler that accepts lets an unverifiable chain through; the first
// verdict stays and every certificate met is listed with its own.
TEST(SslEngine, VerifyHandlerOverrulesAndChainIsRecorded)
{
    TSServer server(SServerArgs(QStringLiteral("dstleaf.pem"), QStringLiteral("dstleaf.key"),
                                {QStringLiteral("-cert_chain"), Fixture(QStringLiteral("dstinter.pem"))}));
    ASSERT_GT(server.Port(), 0);
    TClientCtx ctx;
    TWSocket s;
    TClientLog log(s);
    int calls = 0;
    s.OnSslVerifyPeer = [&](TCustomWSocket*, int& Ok, TX509Base*) {
        ++calls;
        Ok = 1;
    };
    s.SetSslServerName(QStringLiteral("dst.example.test"));
    Connect(s, &ctx, server.Port());
    ASSERT_TRUE(WaitFor([&] { return log.HandshakeCount > 0; }));
    EXPECT_EQ(log.HandshakeErr, 0);
    EXPECT_GE(calls, 2);
    EXPECT_EQ(s.SslVerifyResult(), X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
    ASSERT_GE(s.SslCertChain()->Count(), 2);
    QStringList names;
    for (int i = 0; i < s.SslCertChain()->Count(); ++i)
        names << s.SslCertChain()->X509Base(i)->SubjectCName();
    EXPECT_TRUE(names.contains(QStringLiteral("dst.example.test")));
    EXPECT_TRUE(names.contains(QStringLiteral("Vesk Test R3")));
    EXPECT_EQ(s.SslCertChain()->X509Base(0)->FirstVerifyResult(), X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
    s.Close();
}

// Failures before or during the handshake.
TEST(SslEngine, MissingContextClosesWith10053)
{
    socket_test::TScriptedPeer peer(QStringLiteral("read"));
    TWSocket s;
    TClientLog log(s);
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(peer.PortText());
    s.SetSslEnable(true);
    s.Connect();
    ASSERT_TRUE(WaitFor([&] { return log.Closed >= 0; }));
    EXPECT_EQ(log.Closed, 10053);
    EXPECT_TRUE(log.BgError.contains(QStringLiteral("SSL requires a context object"))) << log.BgError.toStdString();
}

TEST(SslEngine, PeerClosingMidHandshakeReportsFailureThenClose)
{
    socket_test::TScriptedPeer peer(QStringLiteral("closeafter"), QStringLiteral("1"));
    TClientCtx ctx;
    TWSocket s;
    TClientLog log(s);
    Connect(s, &ctx, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return log.Closed >= 0; }));
    // The peer left with the hello unread: a reset or an orderly end.
    ASSERT_EQ(log.Events.size(), 3) << log.Events.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(log.Events[0], QStringLiteral("connected 0"));
    EXPECT_EQ(log.Events[1], QStringLiteral("handshake 1"));
    EXPECT_TRUE(log.Events[2].startsWith(QStringLiteral("closed "))) << log.Events[2].toStdString();
    EXPECT_EQ(s.SslState(), sslNone); // freed at the close
    EXPECT_TRUE(s.SslHandshakeRespMsg().contains(QStringLiteral("connection closed unexpectedly")))
        << s.SslHandshakeRespMsg().toStdString();
}

TEST(SslEngine, PlainHttpToTlsServerIsNamed)
{
    TServerCtx ctx;
    TOwnServer server(&ctx);
    int err = -1;
    QString msg;
    server.Setup = [&](TWSocket& c) {
        if (TNetLogger* l = TraceLogger())
            c.SetNetLogger(l);
        c.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
            err = e;
            msg = static_cast<TWSocket*>(so)->SslHandshakeRespMsg();
        };
    };
    const int fd = ConnectLoopback(server.Port());
    ASSERT_GE(fd, 0);
    const char req[] = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(fd, req, sizeof(req) - 1, 0), ssize_t(sizeof(req) - 1));
    EXPECT_TRUE(WaitFor([&] { return err >= 0; }));
    ::close(fd);
    EXPECT_EQ(err, 156);
    EXPECT_EQ(msg, QStringLiteral("Error, HTTP request, no SSL handshake"));
}

// Our client and our server: bulk data intact both ways, reads announced
// again while unread, and the close-notify of one side ends the other.
TEST(SslEngine, OwnClientAndServerEchoTenMegabytes)
{
    TServerCtx sctx;
    TOwnServer server(&sctx);
    server.Setup = [](TWSocket& c) {
        if (TNetLogger* l = TraceLogger())
            c.SetNetLogger(l);
        c.OnDataAvailable = [](TCustomWSocket* so, uint16_t) {
            char buf[32768];
            for (;;) {
                const int n = so->Receive(buf, sizeof(buf));
                if (n <= 0)
                    break;
                so->Send(buf, n);
            }
        };
    };
    TClientCtx cctx;
    TWSocket s;
    TClientLog log(s);
    QByteArray payload(qEnvironmentVariableIntValue("VESK_TLS_ECHO_KB") > 0
                           ? qEnvironmentVariableIntValue("VESK_TLS_ECHO_KB") * 1024
                           : 10 * 1024 * 1024,
                       Qt::Uninitialized);
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char((uint32_t(i) * 7919u) >> 3);
    s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
        log.HandshakeErr = e;
        if (e == 0)
            so->Send(payload.constData(), int(payload.size()));
    };
    Connect(s, &cctx, server.Port());
    ASSERT_TRUE(WaitFor([&] { return log.Data.size() >= payload.size() || log.Closed >= 0; }, 120000));
    EXPECT_EQ(log.HandshakeErr, 0);
    EXPECT_TRUE(log.Data == payload);
    ASSERT_NE(server.Last(), nullptr);
    TWSocket* peer = server.Last();
    int peerClosed = -1;
    peer->OnSessionClosed = [&](TCustomWSocket*, uint16_t e) { peerClosed = e; };
    bool clientSawShutdown = false;
    s.OnSslShutDownComplete = [&](TCustomWSocket*, bool, int) { clientSawShutdown = true; };
    peer->Close();
    ASSERT_TRUE(WaitFor([&] { return log.Closed >= 0 && peerClosed >= 0; }));
    EXPECT_TRUE(clientSawShutdown);
    // The client answers the close-notify; the server may have closed by
    // then, so its answer can meet a reset.
    EXPECT_TRUE(log.Closed == 0 || log.Closed == 10053 || log.Closed == 10054) << log.Closed;
}

// The TLS layer's debug log names each BIO call with its arguments and
// result; a dump log instead shows the bytes of every transfer that moved
// some, and nothing else.
TEST(SslEngine, BioCallsInTheDebugAndDumpLogs)
{
    const QRegularExpression develTransfer(
        QStringLiteral(R"(^\S+ BIO_(read|write)\((sslbio|nbio|ibio|bio), 0x[0-9a-f]+, -?\d+\) = -?\d+   \[\d+\]$)"));
    const QRegularExpression develQuery(
        QStringLiteral(R"(^\S+ BIO_(ctrl_pending|ctrl_get_read_request|ctrl_get_write_guarantee|should_retry)\()"
                       R"((sslbio|nbio|ibio|bio)\) = -?\d+   \[\d+\]$)"));
    const QRegularExpression develControl(
        QStringLiteral(R"(^\S+ BIO_ctrl\((sslbio|nbio|ibio|bio), \w+, \w+, 0x[0-9a-f]+\) = -?\d+   \[\d+\]$)"));
    const QRegularExpression dumpTransfer(
        QStringLiteral(R"(^\S+ BIO_(read|write)\((sslbio|nbio|ibio|bio), 0x[0-9a-f]+, -?\d+\) = [1-9]\d*   \[\d+\] Data:)"));
    for (const TLogOption option : {loSslDevel, loSslDump}) {
        SCOPED_TRACE(option == loSslDevel ? "debug" : "dump");
        QStringList lines;
        TNetLogger logger(nullptr);
        TLogOptions o;
        o.Include(loDestEvent);
        o.Include(option);
        logger.SetLogOptions(o);
        logger.SetOnNetLogEvent([&](TNetObject*, TLogOption, const QString& m) {
            if (m.contains(QStringLiteral(" BIO_")))
                lines << m;
        });
        TServerCtx sctx;
        TOwnServer server(&sctx);
        server.Setup = [](TWSocket& c) { c.OnDataAvailable = EchoOneRead; };
        TClientCtx cctx;
        TWSocket s;
        TClientLog log(s);
        s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
            log.HandshakeErr = e;
            if (e == 0)
                so->SendStr(QByteArray("ping"));
        };
        Connect(s, &cctx, server.Port());
        s.SetNetLogger(&logger);
        ASSERT_TRUE(WaitFor([&] { return log.Data == "ping" || log.Closed >= 0; }));
        EXPECT_EQ(log.Data, "ping");
        s.Abort();
        s.SetNetLogger(nullptr);
        ASSERT_FALSE(lines.isEmpty());
        bool transfer = false, query = false;
        for (const QString& line : lines) {
            if (option == loSslDump) {
                EXPECT_TRUE(dumpTransfer.match(line).hasMatch()) << line.toStdString();
                continue;
            }
            const bool isTransfer = develTransfer.match(line).hasMatch();
            const bool isQuery = develQuery.match(line).hasMatch() || develControl.match(line).hasMatch();
            EXPECT_TRUE(isTransfer || isQuery) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("Data:"))) << line.toStdString();
            transfer = transfer || isTransfer;
            query = query || isQuery;
        }
        if (option == loSslDevel) {
            EXPECT_TRUE(transfer);
            EXPECT_TRUE(query);
        }
    }
}

// Decrypted data not read by the handler is announced again after each
// Receive, never twice while an announcement waits.
TEST(SslEngine, UnreadDataIsAnnouncedAgain)
{
    TSServer server(SServerArgs(QStringLiteral("leaf.pem"), QStringLiteral("leaf.key")));
    ASSERT_GT(server.Port(), 0);
    TClientCtx ctx;
    TWSocket s;
    TClientLog log(s);
    int announcements = 0;
    int duringHandshake = 0;
    int duringHandshakeError = 0;
    QByteArray got;
    s.OnSessionConnected = [&](TCustomWSocket* so, uint16_t) {
        char c;
        duringHandshake = so->Receive(&c, 1);
        duringHandshakeError = so->LastError();
        so->SendStr(QByteArray("abcdefgh\n"));
    };
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        ++announcements;
        char c;
        EXPECT_EQ(so->Receive(&c, 0), 0);
        if (so->Receive(&c, 1) == 1) // one byte per announcement
            got += c;
    };
    Connect(s, &ctx, server.Port());
    ASSERT_TRUE(WaitFor([&] { return got.size() >= 9; }));
    EXPECT_EQ(got, "hgfedcba\n");
    EXPECT_EQ(announcements, 9);
    EXPECT_EQ(duringHandshake, -1);
    EXPECT_EQ(duringHandshakeError, 10035);
    socket_test::Pump(100);
    EXPECT_EQ(announcements, 9);
    s.Close();
}

// Server side against s_client: client certificate, protocol choice, a
// context switch for the requested name.
TEST(SslEngine, ServerAgainstSClient)
{
    TServerCtx ctx;
    ctx.SetSslVerifyPeer(true);
    ctx.SetSslCAFile(Fixture(QStringLiteral("root.pem")));
    TServerCtx other(QStringLiteral("wildcard.pem"), QStringLiteral("wildcard.key"));
    // The switched-to context verifies the client's certificate from here on.
    other.SetSslCAFile(Fixture(QStringLiteral("root.pem")));
    other.SetSslVerifyPeer(true);
    struct TCase {
        const char* Name;
        TTlsExtError Answer;
        const char* Expected;
    } cases[] = {{"ok", teeOk, "mqtt"}, {"noack", teeNoAck, ""}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOwnServer server(&ctx);
        QString alpn, sni, peerName;
        int err = -1;
        QStringList offered;
        server.Setup = [&](TWSocket& sock) {
            sock.OnSslAlpnSelect = [&](TCustomWSocket*, const QStringList& list, QString& sel, TTlsExtError& e) {
                offered = list;
                sel = QStringLiteral("mqtt");
                e = c.Answer;
            };
            sock.OnSslServerName = [&](TCustomWSocket* so, TSslContext*& ctxOut, TTlsExtError&) {
                sni = static_cast<TWSocket*>(so)->SslServerName();
                ctxOut = &other;
            };
            sock.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base* cert, bool&) {
                err = e;
                alpn = static_cast<TWSocket*>(so)->SslAlpnProto();
                peerName = cert ? cert->SubjectCName() : QString();
            };
        };
        TOpenSslProcess client;
        client.Start({QStringLiteral("s_client"), QStringLiteral("-connect"),
                      QStringLiteral("127.0.0.1:%1").arg(server.Port()), QStringLiteral("-servername"),
                      QStringLiteral("a.example.test"), QStringLiteral("-alpn"), QStringLiteral("h2,mqtt"),
                      QStringLiteral("-cert"), Fixture(QStringLiteral("leaf.pem")), QStringLiteral("-key"),
                      Fixture(QStringLiteral("leaf.key")), QStringLiteral("-CAfile"), Fixture(QStringLiteral("root.pem")),
                      QStringLiteral("-cert_chain"), Fixture(QStringLiteral("inter.pem"))});
        ASSERT_TRUE(WaitFor([&] { return err >= 0; }));
        const QByteArray out = client.WaitFor("Verify return code");
        client.Stop();
        EXPECT_EQ(err, 0);
        EXPECT_EQ(alpn, QString::fromLatin1(c.Expected));
        EXPECT_EQ(offered, (QStringList{QStringLiteral("h2"), QStringLiteral("mqtt")}));
        EXPECT_EQ(sni, QStringLiteral("a.example.test"));
        EXPECT_EQ(peerName, QStringLiteral("switch.example.test"));
        // the switched context's certificate was served
        EXPECT_TRUE(out.contains("CN = *.example.test") || out.contains("CN=*.example.test")) << out.constData();
        EXPECT_FALSE(out.contains("alert"));
        ASSERT_NE(server.Last(), nullptr);
        EXPECT_EQ(server.Last()->CliHelloData().PunyServerName, QStringLiteral("a.example.test"));
        EXPECT_EQ(server.Last()->CliHelloData().AlpnList, QStringLiteral("h2,mqtt"));
        EXPECT_EQ(server.Last()->SslBytesToCiphers(QByteArray("\x13\x01", 2)), QStringLiteral("TLS_AES_128_GCM_SHA256\r\n"));
    }
}

// A hello in the SSL 2 format is refused with a protocol-version alert.
TEST(SslEngine, Sslv2HelloIsRefused)
{
    TServerCtx ctx;
    TOwnServer server(&ctx);
    int err = -1;
    server.Setup = [&](TWSocket& c) {
        c.OnSslHandshakeDone = [&](TCustomWSocket*, uint16_t e, TX509Base*, bool&) { err = e; };
    };
    const int fd = ConnectLoopback(server.Port());
    ASSERT_GE(fd, 0);
    // SSLv2-format ClientHello offering TLS 1.0 with one cipher.
    const unsigned char hello[] = {0x80, 0x19, 0x01, 0x03, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10,
                                   0x00, 0x00, 0x2f, 1,    2,    3,    4,    5,    6,    7,    8,
                                   9,    10,   11,   12,   13,   14,   15,   16};
    ASSERT_EQ(::send(fd, hello, sizeof(hello), 0), ssize_t(sizeof(hello)));
    ASSERT_TRUE(WaitFor([&] { return err >= 0; }));
    char reply[64] = {};
    const ssize_t n = ::recv(fd, reply, sizeof(reply), 0);
    ::close(fd);
    EXPECT_NE(err, 0);
    if (n >= 7) {
        EXPECT_EQ(reply[0], 21); // alert record
        EXPECT_EQ(reply[6], 70); // protocol version
    }
}

// A bidirectional shutdown ends once the peer's close-notify came back: TLS
// is off then and the TCP connection still open.
TEST(SslEngine, BidirectionalShutdownLeavesTcpOpen)
{
    TServerCtx sctx;
    TOwnServer server(&sctx);
    TClientCtx cctx;
    TWSocket s;
    TClientLog log(s);
    Connect(s, &cctx, server.Port());
    ASSERT_TRUE(WaitFor([&] { return log.HandshakeCount > 0; }));
    ASSERT_EQ(log.HandshakeErr, 0);
    bool bidirectional = false;
    int shutErr = -1;
    TSocketState stateAtEnd = wsInvalidState;
    bool tlsOffAtEnd = false;
    s.OnSslShutDownComplete = [&](TCustomWSocket* so, bool Bi, int e) {
        bidirectional = Bi;
        shutErr = e;
        stateAtEnd = so->State();
        tlsOffAtEnd = !static_cast<TWSocket*>(so)->SslEnable();
    };
    s.SslBiShutDownAsync();
    ASSERT_TRUE(WaitFor([&] { return shutErr >= 0; }));
    EXPECT_TRUE(bidirectional);
    EXPECT_EQ(shutErr, 0);
    EXPECT_EQ(stateAtEnd, wsConnected);
    EXPECT_TRUE(tlsOffAtEnd);
    EXPECT_EQ(s.SSL(), nullptr);
    // The server answered and closed its side: the plain connection ends.
    EXPECT_TRUE(WaitFor([&] { return log.Closed >= 0; }));
}

namespace {

// A successful OCSP response for the test leaf, signed by its issuer.
QByteArray GoodOcspResponse(const QTemporaryDir& aDir)
{
    bool ok = false;
    const QString req = aDir.filePath(QStringLiteral("req.der"));
    const QString resp = aDir.filePath(QStringLiteral("resp.der"));
    OpenSsl({QStringLiteral("ocsp"), QStringLiteral("-issuer"), Fixture(QStringLiteral("inter.pem")),
             QStringLiteral("-cert"), Fixture(QStringLiteral("leaf.pem")), QStringLiteral("-no_nonce"),
             QStringLiteral("-reqout"), req},
            ok);
    if (!ok)
        return {};
    OpenSsl({QStringLiteral("ocsp"), QStringLiteral("-index"), Fixture(QStringLiteral("ca-inter/index.txt")),
             QStringLiteral("-rsigner"), Fixture(QStringLiteral("inter.pem")), QStringLiteral("-rkey"),
             Fixture(QStringLiteral("inter.key")), QStringLiteral("-CA"), Fixture(QStringLiteral("inter.pem")),
             QStringLiteral("-reqin"), req, QStringLiteral("-respout"), resp, QStringLiteral("-ndays"),
             QStringLiteral("1")},
            ok);
    return ok ? FileBytes(resp) : QByteArray();
}

} // namespace

// A stapled OCSP response reaches the client whether s_server or our own
// server staples it; an unsuccessful one leaves only its status.
TEST(SslEngine, OcspStapleServedAndReceived)
{
    QTemporaryDir dir;
    const QByteArray good = GoodOcspResponse(dir);
    ASSERT_FALSE(good.isEmpty());
    // An OCSP response carrying only the status "unauthorized" (6).
    const QByteArray unauthorized("\x30\x03\x0a\x01\x06", 5);
    struct TCase {
        const char* Name;
        bool Own;
        QByteArray Staple, Kept;
        int Status;
    } cases[] = {
        {"s_server good", false, good, good, 0},
        {"s_server unauthorized", false, unauthorized, {}, 6},
        {"own good", true, good, good, 0},
        {"own unauthorized", true, unauthorized, {}, 6},
        {"own nothing", true, {}, {}, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TServerCtx sctx;
        sctx.SetSslOcspStatus(true);
        std::unique_ptr<TOwnServer> own;
        std::unique_ptr<TSServer> peer;
        int port = 0;
        if (c.Own) {
            own = std::make_unique<TOwnServer>(&sctx);
            own->Setup = [&](TWSocket& so) { so.SetOcspStapleRaw(c.Staple); };
            port = own->Port();
        } else {
            const QString file = dir.filePath(QStringLiteral("staple.der"));
            WriteFile(file, c.Staple);
            peer = std::make_unique<TSServer>(
                SServerArgs(QStringLiteral("leaf.pem"), QStringLiteral("leaf.key"), {QStringLiteral("-status_file"), file}));
            port = peer->Port();
        }
        ASSERT_GT(port, 0);
        TClientCtx cctx;
        cctx.SetSslOcspStatus(true);
        TWSocket s;
        TClientLog log(s);
        Connect(s, &cctx, port);
        ASSERT_TRUE(WaitFor([&] { return log.HandshakeCount > 0; }));
        EXPECT_EQ(log.HandshakeErr, 0);
        EXPECT_EQ(s.OcspStapleStatus(), c.Status);
        EXPECT_TRUE(s.OcspStapleRaw() == c.Kept) << s.OcspStapleRaw().size();
        s.Close();
        EXPECT_TRUE(WaitFor([&] { return s.State() == wsClosed; }));
    }
}

namespace {

// Keeps the client's newest session and offers it on the next connection.
struct TClientSessions
{
    SSL_SESSION* Saved = nullptr;
    int Created = 0;
    int Offered = 0;

    ~TClientSessions()
    {
        if (Saved)
            SSL_SESSION_free(Saved);
    }
    void Attach(TWSocket& s)
    {
        s.OnSslCliNewSession = [this](TCustomWSocket*, void* Session, bool, bool& IncRefCount) {
            ++Created;
            if (Saved)
                SSL_SESSION_free(Saved);
            Saved = static_cast<SSL_SESSION*>(Session);
            IncRefCount = true;
        };
        s.OnSslCliGetSession = [this](TCustomWSocket*, void*& Session, bool& FreeSession) {
            if (!Saved)
                return;
            ++Offered;
            Session = Saved; // the socket releases our reference
            Saved = nullptr;
            FreeSession = true;
        };
    }
};

// One exchange of a line with the peer (TLS 1.3 sessions come after the
// handshake), then the close; whether the session was a resumed one.
bool ExchangeAndClose(TSslContext& aCtx, int aPort, TClientSessions& aSessions, bool& aReused)
{
    TWSocket s;
    TClientLog log(s);
    aSessions.Attach(s);
    s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
        log.HandshakeErr = e;
        ++log.HandshakeCount;
        aReused = static_cast<TWSocket*>(so)->SslSessionReused();
        if (e == 0)
            so->SendStr(QByteArray("ping\n"));
    };
    Connect(s, &aCtx, aPort);
    const bool ok = WaitFor([&] { return log.Data.contains('\n') || log.Closed >= 0; }) && log.HandshakeErr == 0 &&
                    log.Data.endsWith('\n');
    s.Close();
    WaitFor([&] { return s.State() == wsClosed; });
    return ok;
}

} // namespace

// A client keeps the session s_server gave it and resumes it on the next
// connection through the session events.
TEST(SslEngine, ClientSessionResumedThroughEvents)
{
    for (const char* version : {"-tls1_3", "-tls1_2"}) {
        SCOPED_TRACE(version);
        TSServer server(SServerArgs(QStringLiteral("leaf.pem"), QStringLiteral("leaf.key"), {QString::fromLatin1(version)}));
        ASSERT_GT(server.Port(), 0);
        TClientCtx ctx;
        ctx.SetSslSessionCacheModes(TSslSessCacheModes{sslSESS_CACHE_CLIENT});
        TClientSessions sessions;
        bool reused = true;
        ASSERT_TRUE(ExchangeAndClose(ctx, server.Port(), sessions, reused));
        EXPECT_FALSE(reused);
        EXPECT_GE(sessions.Created, 1);
        ASSERT_NE(sessions.Saved, nullptr);
        ASSERT_TRUE(ExchangeAndClose(ctx, server.Port(), sessions, reused));
        EXPECT_EQ(sessions.Offered, 1);
        EXPECT_TRUE(reused);
    }
}

// Our server keeps its sessions outside OpenSSL's cache through the server
// session events and finds them again for a returning client.
TEST(SslEngine, ServerSessionsKeptByTheApplication)
{
    for (TSslVerMethod version : {sslVerTLS1_2, sslVerTLS1_3}) {
        SCOPED_TRACE(int(version));
        TServerCtx sctx;
        sctx.SetSslMaxVersion(version);
        sctx.SetSslOptions2(TSslOptions2{sslOpt2_NO_TICKET});
        sctx.SetSslSessionCacheModes(
            TSslSessCacheModes{sslSESS_CACHE_SERVER, sslSESS_CACHE_NO_INTERNAL_LOOKUP, sslSESS_CACHE_NO_INTERNAL_STORE});
        std::map<QByteArray, SSL_SESSION*> store;
        int lookups = 0, found = 0;
        bool serverReused = false;
        QString idContext;
        TOwnServer server(&sctx);
        server.Setup = [&](TWSocket& so) {
            so.OnSslSetSessionIDContext = [](TCustomWSocket*, TSslSessionIdContext& Ctx) { Ctx = QStringLiteral("vesk"); };
            so.OnSslSvrNewSession = [&](TCustomWSocket*, void* Session, void* Id, int Len, bool& Keep) {
                const QByteArray key(static_cast<const char*>(Id), Len);
                if (store.count(key))
                    SSL_SESSION_free(store[key]);
                store[key] = static_cast<SSL_SESSION*>(Session);
                Keep = true; // the reference is ours now
            };
            so.OnSslSvrGetSession = [&](TCustomWSocket*, void*& Session, void* Id, int Len, bool& IncRefCount) {
                ++lookups;
                auto it = store.find(QByteArray(static_cast<const char*>(Id), Len));
                if (it == store.end())
                    return;
                ++found;
                Session = it->second;
                IncRefCount = true; // OpenSSL takes its own reference
            };
            so.OnSslHandshakeDone = [&](TCustomWSocket* x, uint16_t, TX509Base*, bool&) {
                serverReused = static_cast<TWSocket*>(x)->SslSessionReused();
            };
            so.OnDataAvailable = EchoOneRead;
        };
        TClientCtx cctx;
        cctx.SetSslSessionCacheModes(TSslSessCacheModes{sslSESS_CACHE_CLIENT});
        TClientSessions sessions;
        bool reused = true;
        ASSERT_TRUE(ExchangeAndClose(cctx, server.Port(), sessions, reused));
        EXPECT_FALSE(reused);
        EXPECT_FALSE(store.empty());
        ASSERT_TRUE(ExchangeAndClose(cctx, server.Port(), sessions, reused));
        EXPECT_TRUE(reused);
        EXPECT_TRUE(serverReused);
        EXPECT_GE(lookups, 1);
        EXPECT_GE(found, 1);
        for (auto& kv : store)
            SSL_SESSION_free(kv.second);
    }
}

namespace {

// Python's ssl module as the peer (tests/net/peers/tls_echo.py); its port, or 0.
int StartPythonPeer(QProcess& aPeer, QByteArray& aOut, const QStringList& aMore)
{
    aPeer.setProcessChannelMode(QProcess::MergedChannels);
    test_peers::StartPeer(aPeer, QStringLiteral("python3"),
                          QStringList{QStringLiteral(VESK_SOURCE_DIR "/tests/net/peers/tls_echo.py"),
                                      Fixture(QStringLiteral("chain.pem")), Fixture(QStringLiteral("leaf.key"))} +
                              aMore);
    WaitFor([&] {
        aPeer.waitForReadyRead(50);
        aOut += aPeer.readAll();
        return aOut.contains('\n') || aPeer.state() == QProcess::NotRunning;
    });
    return aOut.startsWith("PORT ") ? aOut.mid(5, aOut.indexOf('\n') - 5).trimmed().toInt() : 0;
}

bool WaitForOutput(QProcess& aPeer, QByteArray& aOut, const QByteArray& aMarker)
{
    return WaitFor([&] {
        aPeer.waitForReadyRead(50);
        aOut += aPeer.readAll();
        return aOut.contains(aMarker);
    });
}

} // namespace

// Python's ssl module as the peer: data both ways and a proper end of TLS
// from our side, for both versions.
TEST(SslEngine, PythonTlsEchoPeer)
{
    for (const char* version : {"tls1.3", "tls1.2"}) {
        SCOPED_TRACE(version);
        QProcess peer;
        QByteArray out;
        const int port = StartPythonPeer(peer, out, {QString::fromLatin1(version)});
        ASSERT_GT(port, 0) << out.constData();
        TClientCtx ctx;
        TWSocket s;
        TClientLog log(s);
        QByteArray payload(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char((uint32_t(i) * 2654435761u) >> 24);
        s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
            log.HandshakeErr = e;
            if (e == 0)
                so->Send(payload.constData(), int(payload.size()));
        };
        Connect(s, &ctx, port);
        ASSERT_TRUE(WaitFor([&] { return log.Data.size() >= payload.size() || log.Closed >= 0; }));
        EXPECT_EQ(log.HandshakeErr, 0);
        EXPECT_EQ(s.SslVersion(), QString::fromLatin1(version).replace(QStringLiteral("tls"), QStringLiteral("TLSv")));
        EXPECT_TRUE(log.Data == payload) << log.Data.size();
        s.Close();
        ASSERT_TRUE(WaitForOutput(peer, out, "END "));
        EXPECT_TRUE(out.contains(QByteArray("END close-notify ") + QByteArray::number(payload.size()))) << out.constData();
        EXPECT_TRUE(WaitFor([&] { return log.Closed >= 0; }));
        peer.waitForFinished(30000);
    }
}

// Sent, then closed: a TLS sink that reads late (so the sockets are full when
// the close comes) gets every byte, then the close-notify. TLS 1.3 sends
// session tickets the client never reads: they must not turn the close into
// a reset. Closing right after Send waits for the bytes still to be encrypted.
TEST(SslEngine, CloseDeliversEverythingSentBefore)
{
    struct TCase
    {
        int Size;
        bool WaitForDataSent;
    };
    for (const TCase c : {TCase{1 << 20, true}, TCase{1 << 20, true}, TCase{1 << 20, true}, TCase{1 << 20, false},
                          TCase{100 << 20, true}}) {
        SCOPED_TRACE(testing::Message() << c.Size << (c.WaitForDataSent ? " after OnDataSent" : " right after Send"));
        // The payload is made before the peer starts: the peer waits for the
        // test, and nothing the test does first counts against it.
        QByteArray payload(c.Size, Qt::Uninitialized);
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char((uint32_t(i) * 2654435761u) >> 21);
        QProcess peer;
        QByteArray out;
        const int port = StartPythonPeer(peer, out, {QStringLiteral("tls1.3"), QStringLiteral("count")});
        ASSERT_GT(port, 0) << out.constData();
        TClientCtx ctx;
        TWSocket s;
        TClientLog log(s);
        // The peer reads once told: right after the close, or (to let
        // OnDataSent come) right after the Send.
        s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
            log.HandshakeErr = e;
            if (e != 0)
                return;
            so->Send(payload.constData(), int(payload.size()));
            if (!c.WaitForDataSent)
                so->Close();
            peer.write("go\n");
        };
        Connect(s, &ctx, port);
        if (c.WaitForDataSent) {
            ASSERT_TRUE(WaitFor([&] { return log.DataSent > 0 || log.Closed >= 0; }));
            s.Close();
        }
        ASSERT_TRUE(WaitForOutput(peer, out, "END ")) << out.right(200).constData();
        EXPECT_TRUE(out.contains(QByteArray("END close-notify ") + QByteArray::number(payload.size())))
            << out.right(200).constData();
        EXPECT_TRUE(out.contains("SHA256 " + QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex()));
        EXPECT_TRUE(WaitFor([&] { return log.Closed >= 0; }));
        EXPECT_EQ(log.Closed, 0);
        peer.waitForFinished(30000);
    }
}

// A peer that reads nothing for a while lets the socket fill up, so that it
// takes only part of a write: the rest and everything queued after it still
// leave, with no event from the reading side to help.
TEST(SslEngine, SendingGoesOnAfterAShortWrite)
{
    const int total = 24 << 20;
    QProcess peer;
    QByteArray out;
    const int port = StartPythonPeer(peer, out, {QStringLiteral("tls1.3"), QStringLiteral("sink"), QString::number(total)});
    ASSERT_GT(port, 0) << out.constData();
    TClientCtx ctx;
    TWSocket s;
    TClientLog log(s);
    const QByteArray chunk(64 * 1024, 'x');
    int queued = 0;
    const auto next = [&](TCustomWSocket* so) {
        if (queued >= total)
            return;
        queued += int(chunk.size());
        so->Send(chunk.constData(), int(chunk.size()));
    };
    s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
        log.HandshakeErr = e;
        if (e == 0)
            next(so);
    };
    s.OnDataSent = [&](TCustomWSocket* so, uint16_t) { next(so); };
    Connect(s, &ctx, port);
    const QByteArray expected = "got " + QByteArray::number(total) + "\n";
    EXPECT_TRUE(WaitFor([&] { return log.Data.contains(expected) || log.Closed >= 0; }, 120000))
        << "queued " << queued << ", peer: " << (out + peer.readAll()).constData();
    EXPECT_EQ(log.HandshakeErr, 0);
    EXPECT_EQ(log.Data, expected);
    s.Close();
    EXPECT_TRUE(WaitFor([&] { return log.Closed >= 0; }));
    peer.waitForFinished(30000);
}

// Close called while decrypted data waits: the application reads it all
// first, then the close-notify leaves and the connection ends.
TEST(SslEngine, CloseDeliversUnreadDataFirst)
{
    TServerCtx sctx;
    TOwnServer server(&sctx);
    bool serverSawCloseNotify = false;
    server.Setup = [&](TWSocket& so) {
        so.OnSslHandshakeDone = [](TCustomWSocket* x, uint16_t e, TX509Base*, bool&) {
            if (e == 0)
                x->SendStr(QByteArray("0123456789"));
        };
        so.OnSslShutDownComplete = [&](TCustomWSocket*, bool, int) { serverSawCloseNotify = true; };
    };
    TClientCtx cctx;
    TWSocket s;
    TClientLog log(s);
    QStringList order;
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        char buf[64];
        const bool first = log.Data.isEmpty();
        const int n = so->Receive(buf, first ? 1 : int(sizeof(buf)));
        if (n > 0) {
            log.Data.append(buf, n);
            order << QStringLiteral("data %1").arg(n);
        }
        if (first)
            so->Close();
    };
    s.OnSessionClosed = [&](TCustomWSocket*, uint16_t e) {
        order << QStringLiteral("closed");
        log.Closed = e;
    };
    Connect(s, &cctx, server.Port());
    ASSERT_TRUE(WaitFor([&] { return log.Closed >= 0; }));
    EXPECT_EQ(log.Data, "0123456789");
    EXPECT_EQ(order, (QStringList{QStringLiteral("data 1"), QStringLiteral("data 9"), QStringLiteral("closed")}));
    EXPECT_EQ(log.Closed, 0);
    EXPECT_TRUE(WaitFor([&] { return serverSawCloseNotify; }));
}

// A connection handed to another thread: the announcement that was waiting
// when the socket left its thread comes on the new one.
TEST(SslEngine, ThreadAttachRepostsPendingEvents)
{
    TSServer server(SServerArgs(QStringLiteral("leaf.pem"), QStringLiteral("leaf.key")));
    ASSERT_GT(server.Port(), 0);
    TClientCtx ctx;
    TWSocket s;
    TClientLog log(s);
    std::atomic<bool> detached{false};
    std::atomic<int> mainCalls{0}, workerCalls{0};
    const quint32 mainThread = NetCurrentThreadId();
    s.OnSslHandshakeDone = [](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
        if (e == 0)
            so->SendStr(QByteArray("abcdefgh\n"));
    };
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        ++(NetCurrentThreadId() == mainThread ? mainCalls : workerCalls);
        if (log.Data.isEmpty()) {
            // Leave the thread from the message loop, before the next
            // announcement this Receive posts is handled.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] {
                    s.ThreadDetach();
                    detached = true;
                },
                Qt::QueuedConnection);
        }
        char c;
        if (so->Receive(&c, 1) == 1) // one byte per announcement
            log.Data += c;
    };
    Connect(s, &ctx, server.Port());
    ASSERT_TRUE(WaitFor([&] { return detached.load(); }));
    EXPECT_EQ(log.Data, "h");
    RunOnWorker(&s, [&] {
        s.ThreadAttach();
        WaitFor([&] { return log.Data.size() >= 9; }, 60000);
        s.ThreadDetach();
    });
    s.ThreadAttach();
    EXPECT_EQ(log.Data, "hgfedcba\n");
    EXPECT_GE(workerCalls.load(), 1);
    EXPECT_EQ(mainCalls.load() + workerCalls.load(), 9);
    s.Close();
    EXPECT_TRUE(WaitFor([&] { return s.State() == wsClosed; }));
}

// Disconnect set by the handshake handler closes an established connection;
// on a failed handshake it changes nothing (the failure closes anyway).
TEST(SslEngine, DisconnectFromHandshakeHandler)
{
    struct TCase {
        const char* Name;
        QString Addr;
        bool Ok;
    } cases[] = {{"established", QStringLiteral("127.0.0.1"), true}, {"failed", QStringLiteral("localhost"), false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSServer server(SServerArgs(QStringLiteral("leaf.pem"), QStringLiteral("leaf.key")));
        ASSERT_GT(server.Port(), 0);
        TClientCtx ctx;
        TWSocket s;
        TClientLog log(s);
        int closes = 0;
        s.OnSslHandshakeDone = [&](TCustomWSocket*, uint16_t e, TX509Base*, bool& Disconnect) {
            log.Events << QStringLiteral("handshake %1").arg(e == 0 ? 0 : 1);
            ++log.HandshakeCount;
            Disconnect = true;
        };
        s.OnSessionClosed = [&](TCustomWSocket*, uint16_t e) {
            log.Events << QStringLiteral("closed");
            log.Closed = e;
            ++closes;
        };
        Connect(s, &ctx, server.Port(), c.Addr);
        ASSERT_TRUE(WaitFor([&] { return log.Closed >= 0; })) << log.Events.join(QStringLiteral(", ")).toStdString();
        socket_test::Pump(100);
        EXPECT_EQ(log.Events, (QStringList{QStringLiteral("connected 0"), QStringLiteral("handshake %1").arg(c.Ok ? 0 : 1),
                                           QStringLiteral("closed")}));
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(s.State(), wsClosed);
        if (c.Ok) { // the peer read our close-notify as the end of the connection
            EXPECT_TRUE(WaitFor([&] { return server.Output().contains("CONNECTION CLOSED"); }))
                << server.Output().constData();
        }
    }
}

// An address as server name goes out as its reverse-lookup name and is
// checked against the certificate's IP address.
TEST(SslEngine, AddressAsServerName)
{
    TServerCtx sctx;
    TOwnServer server(&sctx);
    TClientCtx cctx;
    TWSocket s;
    TClientLog log(s);
    s.SetSslServerName(QStringLiteral("127.0.0.1"));
    Connect(s, &cctx, server.Port());
    ASSERT_TRUE(WaitFor([&] { return log.HandshakeCount > 0; }));
    EXPECT_EQ(log.HandshakeErr, 0);
    EXPECT_EQ(s.SslVerifyResult(), X509_V_OK);
    ASSERT_NE(server.Last(), nullptr);
    EXPECT_EQ(server.Last()->CliHelloData().PunyServerName, QStringLiteral("1.0.0.127.in-addr.arpa"));
    s.Close();
}

namespace {

// Byte i is i mod 251, as the half-closing client makes them.
QByteArray Pattern251(int aTotal)
{
    QByteArray data(aTotal, Qt::Uninitialized);
    for (int i = 0; i < aTotal; ++i)
        data[i] = char(i % 251);
    return data;
}

QByteArray Sha256Hex(const QByteArray& aData)
{
    return QCryptographicHash::hash(aData, QCryptographicHash::Sha256).toHex();
}

int Count(const QStringList& aEvents, const QString& aPrefix)
{
    return int(std::count_if(aEvents.begin(), aEvents.end(), [&](const QString& e) { return e.startsWith(aPrefix); }));
}

} // namespace

// Sent (or nothing), then the sending side shut down or the connection
// closed at once, to a sink that reads only later: every byte arrives, then
// the close-notify and the end of the stream; the close is reported once,
// as clean. Send is refused meanwhile (WSAESHUTDOWN) and, once closed, finds
// no connection (WSAENOTCONN); LastError says why with the send exception
// off as well.
TEST(SslEngine, EndRightAfterSendSendsWhatIsQueuedFirst)
{
    struct TCase
    {
        int Size;
        bool Close;
    };
    for (const TCase c :
         {TCase{0, false}, TCase{0, true}, TCase{70000, false}, TCase{8 << 20, false}, TCase{8 << 20, true}}) {
        SCOPED_TRACE(testing::Message() << c.Size << (c.Close ? " Close" : " Shutdown"));
        QByteArray payload(c.Size, Qt::Uninitialized);
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char((uint32_t(i) * 2654435761u) >> 21);
        QProcess peer;
        QByteArray out;
        const int port = StartPythonPeer(peer, out, {QStringLiteral("tls1.3"), QStringLiteral("count")});
        ASSERT_GT(port, 0) << out.constData();
        TClientCtx ctx;
        TWSocket s;
        TClientLog log(s);
        int errors = 0;
        s.OnError = [&](TCustomWSocket*) { ++errors; };
        QStringList refusals;
        const auto refused = [&](TCustomWSocket* so, bool aException) {
            socket_test::SetSendException(*so, aException);
            const int r = so->SendStr(QByteArray("after"));
            refusals << QStringLiteral("%1 %2").arg(r).arg(so->LastError());
        };
        s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
            log.HandshakeErr = e;
            if (e != 0)
                return;
            so->Send(payload.constData(), int(payload.size()));
            if (c.Close)
                so->Close();
            else
                so->Shutdown(1);
            refused(so, false);
            refused(so, true);
            peer.write("go\n");
        };
        Connect(s, &ctx, port);
        ASSERT_TRUE(WaitForOutput(peer, out, "END ")) << out.right(200).constData();
        EXPECT_TRUE(out.contains(QByteArray("END close-notify ") + QByteArray::number(c.Size))) << out.right(200).constData();
        EXPECT_TRUE(out.contains("SHA256 " + Sha256Hex(payload)));
        ASSERT_TRUE(WaitFor([&] { return log.Closed >= 0; }));
        socket_test::Pump(200);
        EXPECT_EQ(log.Closed, 0);
        EXPECT_EQ(Count(log.Events, QStringLiteral("closed")), 1) << log.Events.join('|').toStdString();
        const QString shut = QStringLiteral("-1 %1").arg(WinsockBinding::WSAESHUTDOWN);
        EXPECT_EQ(refusals, QStringList({shut, shut})) << refusals.join('|').toStdString();
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(s.State(), wsClosed);
        refusals.clear();
        refused(&s, false);
        refused(&s, true);
        const QString gone = QStringLiteral("-1 %1").arg(WinsockBinding::WSAENOTCONN);
        EXPECT_EQ(refusals, QStringList({gone, gone})) << refusals.join('|').toStdString();
        EXPECT_EQ(errors, 2);
        EXPECT_EQ(Count(log.Events, QStringLiteral("closed")), 1) << log.Events.join('|').toStdString();
        peer.waitForFinished(30000);
    }
}

// Our TLS echo server; the client sends 8 MiB without reading, ends its
// side (close-notify, or a bare FIN) and then reads: it gets the whole echo,
// then our close-notify; the server reports one clean end.
TEST(SslEngine, PeerHalfCloseWaitsForTheQueuedEcho)
{
    constexpr int kTotal = 8 << 20;
    const QByteArray data = Pattern251(kTotal);
    for (const char* how : {"close-notify", "fin"}) {
        SCOPED_TRACE(how);
        TServerCtx sctx;
        TOwnServer server(&sctx);
        QStringList events;
        qint64 received = 0;
        server.Setup = [&](TWSocket& so) {
            so.OnDataAvailable = [&](TCustomWSocket* x, uint16_t) {
                char buf[65536];
                for (;;) {
                    const int n = x->Receive(buf, sizeof(buf));
                    if (n <= 0)
                        break;
                    received += n;
                    x->Send(buf, n);
                }
            };
            so.OnSessionClosed = [&](TCustomWSocket*, uint16_t e) { events << QStringLiteral("closed %1").arg(e); };
        };
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        test_peers::StartPeer(client, QStringLiteral("python3"),
                              {QStringLiteral(VESK_SOURCE_DIR "/tests/net/peers/tls_half_close_client.py"),
                               QString::number(server.Port()), QString::number(kTotal), QString::fromLatin1(how)});
        QByteArray out;
        ASSERT_TRUE(WaitForOutput(client, out, "END ")) << out.constData();
        ASSERT_TRUE(WaitFor([&] { return !events.isEmpty(); }));
        socket_test::Pump(200);
        EXPECT_EQ(received, kTotal);
        EXPECT_TRUE(out.contains(QByteArray("END close-notify ") + QByteArray::number(kTotal))) << out.constData();
        EXPECT_TRUE(out.contains("SHA256 " + Sha256Hex(data))) << out.constData();
        EXPECT_EQ(events, QStringList{QStringLiteral("closed 0")});
        client.waitForFinished(30000);
    }
}

// The application ends its sending side (Shutdown(1)) and waits for the
// answer, as over plain TCP: the peer reads up to the close-notify and then
// answers 1 MiB. The reading side stays open until the peer ends: every
// byte arrives, then the close. TLS 1.3 keeps a session's other direction
// open after a close-notify, so the end is clean; before it the close-notify
// ends both, and a peer may drop its answer: the close reports that
// (WSAECONNABORTED) rather than a clean end, even when this peer sent all.
TEST(SslEngine, ShutdownOfTheSendingSideStillReadsTheAnswer)
{
    constexpr int kAnswer = 1 << 20;
    const QByteArray answer = Pattern251(kAnswer);
    for (const char* version : {"tls1.3", "tls1.2"}) {
        SCOPED_TRACE(version);
        const bool tls13 = QByteArray(version) == "tls1.3";
        QProcess peer;
        QByteArray out;
        const int port =
            StartPythonPeer(peer, out, {QString::fromLatin1(version), QStringLiteral("answer"), QString::number(kAnswer)});
        ASSERT_GT(port, 0) << out.constData();
        TClientCtx ctx;
        TWSocket s;
        TClientLog log(s);
        qsizetype dataAtClose = -1;
        s.OnSessionClosed = [&](TCustomWSocket*, uint16_t e) {
            log.Events << QStringLiteral("closed %1").arg(e);
            log.Closed = e;
            dataAtClose = log.Data.size();
        };
        s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
            log.HandshakeErr = e;
            if (e != 0)
                return;
            so->SendStr(QByteArray("question"));
            so->Shutdown(1);
        };
        Connect(s, &ctx, port);
        ASSERT_TRUE(WaitForOutput(peer, out, "END ")) << out.constData();
        ASSERT_TRUE(WaitFor([&] { return log.Closed >= 0; })) << log.Events.join('|').toStdString();
        socket_test::Pump(200);
        EXPECT_EQ(log.HandshakeErr, 0);
        EXPECT_EQ(Count(log.Events, QStringLiteral("closed")), 1) << log.Events.join('|').toStdString();
        EXPECT_EQ(s.State(), wsClosed);
        EXPECT_TRUE(out.contains("END answered 8")) << out.constData();
        EXPECT_EQ(dataAtClose, kAnswer);
        EXPECT_TRUE(log.Data == answer) << log.Data.size();
        EXPECT_EQ(log.Closed, tls13 ? 0 : WinsockBinding::WSAECONNABORTED);
        peer.waitForFinished(30000);
    }
}

// A graceful close, or a shutdown of the sending side, to a TLS peer that
// reads nothing gives up once nothing moved for the socket's stall time:
// the queue goes, the connection is reset and the close reports the
// time-out. The same when the peer sent data the application never read
// (the close waits for it to be read).
TEST(SslEngine, StalledCloseGivesUp)
{
    enum class TEnd { Close, CloseDelayed, Shutdown };
    struct TCase
    {
        int PeerSends;
        TEnd End;
    };
    for (const TCase c : {TCase{0, TEnd::Close}, TCase{0, TEnd::CloseDelayed}, TCase{0, TEnd::Shutdown},
                          TCase{65536, TEnd::Close}}) {
        SCOPED_TRACE(testing::Message() << c.PeerSends << " end " << int(c.End));
        QProcess peer;
        QByteArray out;
        const int port =
            StartPythonPeer(peer, out, {QStringLiteral("tls1.3"), QStringLiteral("silent"), QString::number(c.PeerSends)});
        ASSERT_GT(port, 0) << out.constData();
        TClientCtx ctx;
        TWSocket s;
        TClientLog log(s);
        EXPECT_EQ(s.CloseStallTimeout(), 60000);
        s.SetCloseStallTimeout(1500);
        int announced = 0;
        s.OnDataAvailable = [&](TCustomWSocket*, uint16_t) { ++announced; }; // never read
        const QByteArray payload(4 << 20, 'q');
        Connect(s, &ctx, port);
        ASSERT_TRUE(WaitFor([&] { return log.HandshakeErr >= 0; }));
        ASSERT_EQ(log.HandshakeErr, 0);
        if (c.PeerSends > 0) {
            ASSERT_TRUE(WaitFor([&] { return announced > 0; }));
        }
        ASSERT_EQ(s.Send(payload.constData(), int(payload.size())), int(payload.size()));
        if (c.End == TEnd::CloseDelayed)
            s.CloseDelayed();
        else if (c.End == TEnd::Shutdown)
            s.Shutdown(1);
        else
            s.Close();
        ASSERT_TRUE(WaitFor([&] { return log.Closed >= 0; })) << "the end never came";
        socket_test::Pump(200);
        EXPECT_EQ(log.Closed, WinsockBinding::WSAETIMEDOUT);
        EXPECT_EQ(Count(log.Events, QStringLiteral("closed")), 1) << log.Events.join('|').toStdString();
        EXPECT_EQ(s.State(), wsClosed);
        EXPECT_EQ(s.BufferedByteCount(), 0);
        peer.write("reset\n");
        peer.waitForFinished(30000);
    }
}

// The peer ends the connection while a graceful close waits for it to
// read: one session, one close event, with the error that cost the bytes.
TEST(SslEngine, PeerEndDuringGracefulCloseReportsOnce)
{
    for (const char* how : {"reset", "fin"}) {
        SCOPED_TRACE(how);
        QProcess peer;
        QByteArray out;
        const int port = StartPythonPeer(peer, out, {QStringLiteral("tls1.3"), QStringLiteral("silent"), QStringLiteral("0")});
        ASSERT_GT(port, 0) << out.constData();
        TClientCtx ctx;
        TWSocket s;
        TClientLog log(s);
        s.SetCloseStallTimeout(1500); // the FIN leaves the peer reading nothing
        const QByteArray payload(4 << 20, 'q');
        Connect(s, &ctx, port);
        ASSERT_TRUE(WaitFor([&] { return log.HandshakeErr >= 0; }));
        ASSERT_EQ(log.HandshakeErr, 0);
        ASSERT_EQ(s.Send(payload.constData(), int(payload.size())), int(payload.size()));
        s.CloseDelayed();
        socket_test::Pump(300);
        ASSERT_EQ(log.Closed, -1) << "the close did not wait";
        peer.write(QByteArray(how) + "\n");
        ASSERT_TRUE(WaitFor([&] { return log.Closed >= 0; }));
        socket_test::Pump(500);
        EXPECT_EQ(Count(log.Events, QStringLiteral("closed")), 1) << log.Events.join('|').toStdString();
        EXPECT_NE(log.Closed, 0);
        EXPECT_EQ(s.State(), wsClosed);
        peer.closeWriteChannel();
        peer.waitForFinished(30000);
    }
}

// An exception that escapes an event handler aborts the connection with
// what is still queued: the sink gets no close-notify, the close reports
// the loss (WSAECONNABORTED) once, and the exception, which no background
// handler takes, reaches the program's log.
TEST(SslEngine, HandlerExceptionAbortsAndSaysSo)
{
    const QByteArray payload(8 << 20, 'e');
    QProcess peer;
    QByteArray out;
    const int port = StartPythonPeer(peer, out, {QStringLiteral("tls1.3"), QStringLiteral("count")});
    ASSERT_GT(port, 0) << out.constData();
    socket_test::TLogCapture logged;
    TClientCtx ctx;
    TWSocket s;
    TClientLog log(s);
    s.SetOnBgException(nullptr);
    s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
        log.HandshakeErr = e;
        if (e != 0)
            return;
        so->Send(payload.constData(), int(payload.size()));
        throw std::runtime_error("the handler failed");
    };
    Connect(s, &ctx, port);
    ASSERT_TRUE(WaitFor([&] { return log.Closed >= 0; }));
    socket_test::Pump(200);
    EXPECT_EQ(log.HandshakeErr, 0);
    EXPECT_EQ(log.Closed, WinsockBinding::WSAECONNABORTED);
    EXPECT_EQ(Count(log.Events, QStringLiteral("closed")), 1) << log.Events.join('|').toStdString();
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(logged.Lines.filter(QStringLiteral("the handler failed")).size(), 1)
        << logged.Lines.join('|').toStdString();
    peer.write("go\n");
    ASSERT_TRUE(WaitForOutput(peer, out, "END ")) << out.right(200).constData();
    EXPECT_FALSE(out.contains("END close-notify")) << out.right(200).constData();
    peer.waitForFinished(30000);
}

// Line mode over TLS: a handler that closes or aborts while lines are held
// (the abort frees the TLS objects at once) gets the lines that came before
// its close, each once, and the close after them; an abort drops the rest.
TEST(SslEngine, LineModeHandlerEndingTheSession)
{
    struct Case
    {
        bool abort;
        QStringList events;
    };
    const Case cases[] = {
        {false, {"one\r\n", "two\r\n", "thr", "closed"}},
        {true, {"one\r\n", "closed"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.abort ? "abort" : "close");
        TServerCtx sctx;
        TOwnServer server(&sctx);
        QStringList events;
        server.Setup = [&](TWSocket& c) {
            c.SetLineMode(true);
            c.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
                events << QString::fromLatin1(so->ReceiveStrA());
                if (k.abort)
                    so->Abort();
                else
                    so->Close();
            };
            c.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { events << QStringLiteral("closed"); };
        };
        TClientCtx cctx;
        TWSocket s;
        TClientLog log(s);
        s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
            log.HandshakeErr = e;
            if (e == 0)
                so->SendStr(QByteArray("one\r\ntwo\r\nthr"));
        };
        Connect(s, &cctx, server.Port());
        ASSERT_TRUE(WaitFor([&] { return events.contains(QStringLiteral("closed")); }));
        socket_test::Pump(100);
        EXPECT_EQ(log.HandshakeErr, 0);
        EXPECT_EQ(events, k.events);
        ASSERT_TRUE(WaitFor([&] { return log.Closed >= 0; }));
    }
}
