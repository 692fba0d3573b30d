// The TLS layer while TLS is off: its settings and state, its error helpers,
// and a whole connection through the full socket chain that takes no
// OpenSSL reference.
#include "net/net_logger.h"
#include "net/openssl_loader.h"
#include "net/openssl_support.h"
#include "net/ssl_context.h"
#include "net/wsocket.h"
#include "net/x509_base.h"
#include "socket_peer.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>

#include <QRegularExpression>

namespace {

// Reaches the TLS layer's protected fields, so a test can put a socket into a given TLS state
// without running a handshake.
class TProbeSslSocket : public TWSocket
{
public:
    using TWSocket::TWSocket;
    // Writes one text into both the version and the cipher, so after a reset both must be back at
    // "Unknown" for the test to pass.
    void ForceState(TSslState aState, const QString& aVersion)
    {
        FSSLState = aState;
        FSslVersion = aVersion;
        FSslCipher = aVersion;
    }
    void SetInCallback(bool aValue) { FSsl_In_CB = aValue; }
};

// Has the signature RaiseSslError expects of its callback and throws exactly the text it is
// handed, so the catch block can compare the finished message.
void RaiseContextError(const QString& aMsg)
{
    throw ESslContextException(aMsg);
}

// Queues the same OpenSSL errors each time: a file that cannot be opened.
void QueueOpenSslErrors()
{
    // Errors left by earlier code would sit ahead of the new ones, and ERR_peek_error returns the
    // oldest entry.
    ERR_clear_error();
    BIO* b = BIO_new_file("/nonexistent/vesk-test-file", "r");
    // A failed ASSERT leaves only this helper; the calling test would carry on.
    ASSERT_EQ(b, nullptr);
    ASSERT_NE(ERR_peek_error(), 0u);
}

} // namespace

TEST(SslLayer, NewSocketStartsWithTlsOffAndLayerDefaults)
{
    TWSocket s;
    EXPECT_FALSE(s.SslEnable());
    EXPECT_EQ(s.SslContext(), nullptr);
    EXPECT_EQ(s.SslState(), sslNone);
    EXPECT_EQ(s.SslVersion(), "Unknown");
    EXPECT_EQ(s.SslCipher(), "Unknown");
    EXPECT_EQ(s.SslMode(), sslModeClient);
    EXPECT_TRUE(s.SslAcceptableHosts().isEmpty());
    EXPECT_EQ(s.SslCertChain()->Count(), 0);
    EXPECT_EQ(s.SSL(), nullptr);
    // Not 0, because OpenSSL's X509_V_OK is 0 and would read as a passed verification.
    EXPECT_EQ(s.SslVerifyResult(), -1);
    EXPECT_EQ(s.OcspStapleStatus(), -1);
    EXPECT_EQ(s.LastSslError(), 0u);
    EXPECT_FALSE(s.SslOK());
    EXPECT_FALSE(s.SslSessionReused());
    EXPECT_FALSE(s.SslRenegotiatePending());
    EXPECT_FALSE(s.SslStartRenegotiation());
    // The peer certificate object is made on first read, then kept.
    TX509Base* cert = s.SslPeerCert();
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(s.SslPeerCert(), cert);
    // The wrapper exists even without a certificate, so a non-null SslPeerCert() does not mean
    // that the peer sent one; GetX509() tells.
    EXPECT_EQ(cert->GetX509(), nullptr);

    // The other layers' defaults.
    EXPECT_EQ(s.LineEnd(), QByteArray("\r\n"));
    EXPECT_FALSE(s.LineMode());
    EXPECT_FALSE(s.LineEdit());
    EXPECT_EQ(s.LineLimit(), 65536);
    EXPECT_EQ(s.TimeoutSampling(), 5000u);
    EXPECT_EQ(s.TimeoutConnect(), 0u);
    EXPECT_EQ(s.TimeoutIdle(), 0u);
    EXPECT_EQ(s.BandwidthSampling(), 1000u);
    EXPECT_EQ(s.BandwidthLimit(), 0u);
    EXPECT_TRUE(s.TimeoutKeepThreadAlive());
    EXPECT_EQ(s.ComponentCount(), 0); // no timer
}

TEST(SslLayer, SocketTakesThirteenMessageNumbersAndGivesThemBack)
{
    TWSocket a;
    // An exact count: a layer that takes one more message number has to change it here and in the
    // check below.
    EXPECT_EQ(a.MessageNumberCount(), 13);
    TNetWndHandler* handler = a.WndHandler();
    ASSERT_NE(handler, nullptr);
    const int before = handler->MsgCount();
    {
        TWSocket b;
        // The second socket may be served by another handler, and then this handler's count says
        // nothing about it.
        if (b.WndHandler() == handler) {
            EXPECT_EQ(handler->MsgCount() - before, 13);
        }
    }
    // Read after b is destroyed while a still lives: b must give back its own numbers and leave
    // a's alone.
    EXPECT_EQ(handler->MsgCount(), before);
}

TEST(SslLayer, AcceptableHostsAndAlpnProtocols)
{
    TWSocket s;
    // Splits at the semicolons, trims each piece and drops the empty ones: " alpha ", "", " ", "
    // beta" and "" leave two hosts.
    s.SetAcceptableHostsList(QStringLiteral(" alpha ;; ; beta;"));
    EXPECT_EQ(s.SslAcceptableHosts(), (QStringList{"alpha", "beta"}));
    s.SetAcceptableHostsList(QString());
    EXPECT_TRUE(s.SslAcceptableHosts().isEmpty());

    s.SetSslAlpnProtocols(nullptr);
    EXPECT_EQ(s.SslAlpnProtocols(), nullptr);
    const QStringList protos{"h2", "http/1.1"};
    s.SetSslAlpnProtocols(&protos);
    ASSERT_NE(s.SslAlpnProtocols(), nullptr);
    EXPECT_EQ(*s.SslAlpnProtocols(), protos);
    // Null is ignored once a list is set, so it cannot be used to clear the protocols.
    s.SetSslAlpnProtocols(nullptr);
    EXPECT_EQ(*s.SslAlpnProtocols(), protos);
}

TEST(SslLayer, FreeingTheAssignedContextClearsTheLink)
{
    TWSocket s;
    auto* ctx = new TSslContext(nullptr);
    s.SetSslContext(ctx);
    EXPECT_EQ(s.SslContext(), ctx);
    // The context goes first here, so the socket must drop its pointer or SslContext() would
    // return a dangling one.
    delete ctx;
    EXPECT_EQ(s.SslContext(), nullptr);

    // A context that outlives the socket loses its notification cleanly.
    TSslContext kept(nullptr);
    {
        TWSocket t;
        // The reverse order: t dies at the end of this block, and kept is destroyed later without
        // a socket left to notify.
        t.SetSslContext(&kept);
    }
}

TEST(SslLayer, ResetSslWaitsWhileSettingUpOrInCallback)
{
    TProbeSslSocket s;
    s.ForceState(sslHandshakeInit, QStringLiteral("TLSv1.3"));
    s.ResetSSL();
    EXPECT_EQ(s.SslState(), sslHandshakeInit);
    EXPECT_EQ(s.SslVersion(), "TLSv1.3");

    s.ForceState(sslEstablished, QStringLiteral("TLSv1.3"));
    // The flag alone must hold the reset back, since the same established state is reset below
    // once the flag is off.
    s.SetInCallback(true);
    s.ResetSSL();
    EXPECT_EQ(s.SslState(), sslEstablished);
    s.SetInCallback(false);

    s.ResetSSL();
    EXPECT_EQ(s.SslState(), sslNone);
    EXPECT_EQ(s.SslVersion(), "Unknown");
    EXPECT_EQ(s.SslCipher(), "Unknown");
}

TEST(SslLayer, RaiseSslErrorCarriesTheErrorQueue)
{
    QueueOpenSslErrors();
    const unsigned long first = ERR_peek_error();
    // The expected text is taken once from this queue; each case queues the same errors afresh,
    // because RaiseSslError empties the queue.
    const QString text = OpenSslErrorQueueText(true);
    ASSERT_NE(text, "No error returned");

    struct Case
    {
        QString custom;
        QString message;
        QString resp;
    };
    // The exception text is wrapped in line breaks while the stored response is not; a custom text
    // goes in front, joined by " - ".
    const Case cases[] = {
        {QString(), "\r\n" + text + "\r\n", text},
        {QStringLiteral("X"), "\r\nX - " + text + "\r\n", "X - " + text},
    };
    for (const Case& c : cases) {
        // A new socket for each case, so values recorded by the first cannot satisfy the checks of
        // the second.
        TWSocket s;
        QueueOpenSslErrors();
        try {
            s.RaiseSslError(&RaiseContextError, c.custom);
            // Reached only if RaiseSslError returns instead of letting the callback's exception
            // through.
            ADD_FAILURE() << "no exception";
        } catch (const ESslContextException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // The oldest queued code is the one kept, narrowed from unsigned long to 32 bits.
        EXPECT_EQ(s.LastSslError(), uint32_t(first));
        EXPECT_EQ(s.SslHandshakeRespMsg(), c.resp);
        EXPECT_EQ(ERR_peek_error(), 0u); // the queue was emptied
    }

    // An empty queue says so.
    TWSocket s;
    ERR_clear_error();
    // An empty queue still throws; only the text changes.
    EXPECT_THROW(s.RaiseSslError(&RaiseContextError, QStringLiteral("Y")), ESslContextException);
    EXPECT_EQ(s.SslHandshakeRespMsg(), "Y - No error returned");
}

TEST(SslLayer, HandleSslErrorRecordsAndLogsWithTheLineCounter)
{
    TWSocket s;
    TNetLogger logger(nullptr);
    QStringList lines;
    logger.SetOnNetLogEvent([&](TNetObject*, TLogOption, const QString& m) { lines << m; });
    TLogOptions opts;
    opts.Include(loDestEvent);
    opts.Include(loSslErr);
    logger.SetLogOptions(opts);
    s.SetNetLogger(&logger);

    QueueOpenSslErrors();
    const unsigned long first = ERR_peek_error();
    s.HandleSslError();
    EXPECT_EQ(s.LastSslError(), uint32_t(first));
    // The same code is kept a second time, as a signed int.
    EXPECT_EQ(s.SslHandshakeErr(), int(first));
    EXPECT_FALSE(s.SslHandshakeRespMsg().isEmpty());
    EXPECT_EQ(ERR_peek_error(), 0u);
    ASSERT_EQ(lines.size(), 1);
    // The line starts with the socket's address as 16 hex digits; the handle is -1 because nothing
    // was opened. The bracketed number is captured: if it is 7, the next counter value must be 8,
    // so no other line may be formatted in between.
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{16} HandleSslError handle=-1  \\[(\\d+)\\] "));
    const auto m = form.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    // The counter numbers every formatted line of the process.
    EXPECT_EQ(NextSslLogCounter(), m.captured(1).toInt() + 1);

    // Nothing queued: nothing recorded, nothing logged.
    s.HandleSslError();
    // A call with an empty queue overwrites the earlier code with 0 rather than keeping it.
    EXPECT_EQ(s.LastSslError(), 0u);
    EXPECT_EQ(lines.size(), 1);
    // The logger is declared after the socket and so destroyed before it; unlinking keeps the
    // socket from holding a dead logger in its destructor.
    s.SetNetLogger(nullptr);
}

TEST(SslLayer, DataToPrintableShowsOtherBytesInHex)
{
    const QByteArray data("Ab\x01\xff~ \x7f", 7);
    // Each hex form carries its own trailing space: 0x01 gives "$01 " and 0xFF gives "$FF ", while
    // the space after "~" is the data's own.
    EXPECT_EQ(DataToPrintable(data.constData(), int(data.size())), "Ab$01 $FF ~ $7F ");
    // A null pointer gives an empty text even with a length of 4.
    EXPECT_EQ(DataToPrintable(nullptr, 4), "");
    EXPECT_EQ(DataToPrintable(data.constData(), 0), "");
}

// A whole connection with TLS off: the bytes pass every layer unchanged and
// the socket neither takes an OpenSSL reference nor creates a timer.
TEST(SslLayer, TlsOffConnectionTakesNoOpenSslReference)
{
    // Compared with the later value instead of 0, since other tests in the process may have loaded
    // OpenSSL already.
    const uint32_t loads = OpenSslState().LoadCount;
    socket_test::TScriptedPeer peer(QStringLiteral("echo"));
    TWSocket s;
    QByteArray got;
    bool closed = false;
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { got += so->ReceiveStrA(); };
    s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { closed = true; };
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(peer.PortText());
    s.Connect();
    ASSERT_TRUE(socket_test::WaitFor([&] { return s.State() == wsConnected; }));
    EXPECT_EQ(s.SendStr(QByteArray("through every layer")), 19);
    // Waits for a byte count, as TCP may deliver the 19 bytes in several pieces.
    ASSERT_TRUE(socket_test::WaitFor([&] { return got.size() >= 19; }));
    EXPECT_EQ(got, "through every layer");
    s.Close();
    // Checked without running the loop: with nothing left to send, Close reports the end before it
    // returns.
    EXPECT_TRUE(closed);
    EXPECT_EQ(peer.WaitResult(), "eof 19");
    EXPECT_EQ(OpenSslState().LoadCount, loads);
    EXPECT_FALSE(s.SslInitialized());
    EXPECT_EQ(s.SslState(), sslNone);
    EXPECT_EQ(s.ComponentCount(), 0);
}

// An accepted handle adopted with Dup is connected at once.
TEST(SslLayer, DupAdoptsAcceptedConnection)
{
    TWSocket server;
    server.SetAddr(QStringLiteral("127.0.0.1"));
    // Port 0 lets the system pick a free port, so Listen has to come before GetXPort can pass the
    // real one to the client.
    server.SetPort(QStringLiteral("0"));
    server.Listen();
    TWSocket client;
    client.SetAddr(QStringLiteral("127.0.0.1"));
    client.SetPort(server.GetXPort());
    TWSocket adopted;
    QByteArray got;
    adopted.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { got += so->ReceiveStrA(); };
    // Set before the client connects, so the handler is in place when the connection arrives.
    server.OnSessionAvailable = [&](TCustomWSocket* so, uint16_t) { adopted.Dup(so->Accept()); };
    client.Connect();
    // Both ends must be connected, in whichever order the loop reports them: a send on a socket
    // still connecting fails and closes it.
    ASSERT_TRUE(socket_test::WaitFor([&] { return adopted.State() == wsConnected && client.State() == wsConnected; }));
    client.SendStr(QByteArray("dup"));
    ASSERT_TRUE(socket_test::WaitFor([&] { return got == "dup"; }));
    EXPECT_FALSE(adopted.SslEnable());
    adopted.Close();
    client.Close();
    server.Close();
}
