// Connect and idle time-outs, checked with generous margins: a loaded
// machine may deliver a tick late, never early.
#include "common/late_resolver.h"
#include "net/net_timer.h"
#include "net/ssl_context.h"
#include "net/wsocket.h"
#include "socket_peer.h"
#include "step_peer.h"
#include "tls_test_peer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A listener that never accepts, with its accept queue filled, so that a
// further connect gets no answer.
class TFullBacklogListener
{
public:
    // Four connects are more than a backlog of 0 can hold, so the later ones stay pending and a
    // client that comes after them waits in the same way.
    TFullBacklogListener()
    {
        fListen = ListenOnLoopback(fPort, {.Backlog = 0});
        const sockaddr_in a = LoopbackAddress(fPort);
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, since a blocking connect that gets no answer would hang the
            // constructor itself.
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
            ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
            fFillers.push_back(s);
        }
        // The connects above have merely been started; the pause lets the queue fill before a test
        // makes its own attempt.
        QThread::msleep(200);
    }
    ~TFullBacklogListener()
    {
        for (int s : fFillers)
            ::close(s);
        ::close(fListen);
    }
    QString PortText() const { return QString::number(fPort); }

private:
    int fListen = -1;
    int fPort = 0;
    std::vector<int> fFillers;
};

// The two lists run in parallel: at[i] is the time of reasons[i], in milliseconds since Attach.
// The handler captures this object, so the log must stay in place as long as the socket can report
// a time-out.
struct TTimeoutLog
{
    QList<TTimeoutReason> reasons;
    QList<qint64> at;
    QElapsedTimer clock;
    // Takes over OnTimeout, so a test with its own handler must set it after this call. Called
    // before Connect, the clock starts slightly early, which can lengthen a measured wait but
    // never shorten it.
    void Attach(TWSocket& s)
    {
        clock.start();
        s.OnTimeout = [this](TCustomWSocket*, TTimeoutReason r) {
            reasons << r;
            at << clock.elapsed();
        };
    }
};

} // namespace

TEST(SocketTimeout, SamplingIsRaisedToOneSecondUnlessZero)
{
    struct Case
    {
        uint32_t set;
        uint32_t read;
    };
    // One socket runs through the whole list, so the 0 that follows a stored 1000 also shows that
    // zero replaces an earlier value. 999 and 1000 sit on either side of the minimum.
    const Case cases[] = {{250, 1000}, {1, 1000}, {999, 1000}, {0, 0}, {1000, 1000}, {7000, 7000}};
    TWSocket s;
    for (const Case& c : cases) {
        s.SetTimeoutSampling(c.set);
        EXPECT_EQ(s.TimeoutSampling(), c.read) << c.set;
    }
}

// Sampling 0: the timer is created but never armed, so nothing expires.
TEST(SocketTimeout, ZeroSamplingNeverArms)
{
    TWSocket s;
    TTimeoutLog log;
    log.Attach(s);
    s.SetTimeoutSampling(0);
    s.SetTimeoutIdle(100);
    // Started by hand because this test makes no connection.
    s.TimeoutStartSampling();
    ASSERT_NE(s.TimeoutTimer(), nullptr);
    // Fifteen times the idle limit, and also longer than the one-second period that a non-zero
    // sampling would have been raised to.
    PumpFor(1500);
    EXPECT_TRUE(log.reasons.isEmpty());
}

// No limit of any kind is set. The session still connects, sends and closes, so the places that
// might create a timer are passed before the checks.
TEST(SocketTimeout, BothZeroCreateNoTimer)
{
    socket_test::TScriptedPeer peer(QStringLiteral("echo"));
    TWSocket s;
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(peer.PortText());
    s.Connect();
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
    s.SendStr(QByteArray("x"));
    s.Close();
    EXPECT_EQ(s.TimeoutTimer(), nullptr);
    EXPECT_EQ(s.BandwidthTimer(), nullptr);
    EXPECT_EQ(s.ComponentCount(), 0);
}

// With a tick every 1000 ms, the one near 1000 is too early for the 1500 ms limit and the one near
// 2000 is the first that can report it.
TEST(SocketTimeout, ConnectTimeoutFiresOnceAfterTheLimit)
{
    TFullBacklogListener listener;
    TWSocket s;
    TTimeoutLog log;
    s.SetTimeoutConnect(1500);
    s.SetTimeoutSampling(1000);
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(listener.PortText());
    log.Attach(s);
    s.Connect();
    ASSERT_TRUE(PumpUntil([&] { return !log.reasons.isEmpty(); }, 30000));
    EXPECT_EQ(log.reasons[0], torConnect);
    EXPECT_GT(log.at[0], 1500);
    // One sampling period after the limit, plus slack for a loaded machine.
    EXPECT_LT(log.at[0], 1500 + 1000 + 5000);
    EXPECT_NE(s.State(), wsConnected);
    // Long enough for two more sampling periods, so a time-out that repeats would show up as a
    // second entry.
    PumpFor(2500);
    EXPECT_EQ(log.reasons.size(), 1);
    EXPECT_FALSE(s.TimeoutTimer()->Enabled());
    // The log's handler just records, so the test has to end the attempt itself.
    s.Abort();
}

// A closed loopback port answers the connect with an error well before the limit; that failure has
// to stop the timer.
TEST(SocketTimeout, RefusedConnectBringsNoTimeout)
{
    TWSocket s;
    TTimeoutLog log;
    bool failed = false;
    s.SetTimeoutConnect(1200);
    s.SetTimeoutSampling(1000);
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(QString::number(socket_test::ClosedPort()));
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { failed = e != 0; };
    log.Attach(s);
    s.Connect();
    ASSERT_TRUE(PumpUntil([&] { return failed; }));
    // The limit plus one period is 1200 + 1000 = 2200 ms, so a timer left running would have
    // reported within this wait.
    PumpFor(2500);
    EXPECT_TRUE(log.reasons.isEmpty());
    EXPECT_FALSE(s.TimeoutTimer()->Enabled());
}

// Bytes every half second keep a 2 s idle time-out quiet; silence then
// brings one torIdle, not before 2 s after the last byte.
TEST(SocketTimeout, IdleTimeoutWaitsForSilence)
{
    TStepPeer peer({"tick:2e:500:8", "w:20000"});
    TWSocket s;
    TTimeoutLog log;
    qint64 lastByte = 0;
    int bytes = 0;
    s.SetTimeoutIdle(2000);
    s.SetTimeoutSampling(1000);
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(peer.PortText());
    log.Attach(s);
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        bytes += int(so->ReceiveStrA().size());
        lastByte = log.clock.elapsed();
    };
    s.Connect();
    ASSERT_TRUE(PumpUntil([&] { return !log.reasons.isEmpty(); }, 60000));
    // Eight bytes half a second apart span well over the 2 s limit. A time-out counted from the
    // connect instead of the last byte would come before all of them had arrived.
    EXPECT_EQ(bytes, 8);
    EXPECT_EQ(log.reasons[0], torIdle);
    EXPECT_GE(log.at[0] - lastByte, 1900); // the two clocks may differ by a tick
    PumpFor(2500);
    EXPECT_EQ(log.reasons.size(), 1);
    s.Abort();
}

// Moving the socket to another thread parks the running timer and starts it
// again there; a detach from a foreign thread is refused and parks nothing.
TEST(SocketTimeout, ThreadMoveKeepsTheTimer)
{
    TWSocket s;
    s.SetTimeoutIdle(1500);
    s.SetTimeoutSampling(1000);
    // Atomic because the handler runs on the worker thread while the counters belong to the main
    // thread's test.
    std::atomic<int> fired{0};
    std::atomic<quint32> firedOn{0};
    s.OnTimeout = [&](TCustomWSocket*, TTimeoutReason) {
        firedOn = NetCurrentThreadId();
        ++fired;
    };
    s.TimeoutStartSampling();
    ASSERT_TRUE(s.TimeoutTimer()->Enabled());

    bool refused = false;
    // The plain flags set inside the worker functions are read straight after RunOnWorker, which
    // relies on it returning once the function has ended.
    socket_test::RunOnWorker(&s, [&] {
        try {
            s.ThreadDetach();
        } catch (const ENetException&) {
            refused = true;
        }
    });
    EXPECT_TRUE(refused);
    EXPECT_TRUE(s.TimeoutTimer()->Enabled());

    // The order matters: the owning thread detaches, then the new one attaches. The way back
    // repeats it, so the socket is destroyed on the thread that created it.
    s.ThreadDetach();
    EXPECT_FALSE(s.TimeoutTimer()->Enabled());
    quint32 workerId = 0;
    bool attachedEnabled = false;
    socket_test::RunOnWorker(&s, [&] {
        workerId = NetCurrentThreadId();
        s.ThreadAttach();
        // Read before any event is processed, so it shows that the attach itself restarted the
        // timer.
        attachedEnabled = s.TimeoutTimer()->Enabled();
        QElapsedTimer t;
        t.start();
        // Ticks arrive through the event loop of the thread that owns the timer, so the worker
        // must pump its own. The deadline keeps a missing tick from hanging the test.
        while (fired == 0 && t.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(5);
        }
        s.ThreadDetach();
    });
    s.ThreadAttach();
    EXPECT_TRUE(attachedEnabled);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_EQ(firedOn.load(), workerId);
}

// ---------------------------------------------------------------------------
// The connect time-out covers the whole way to a usable session; the idle
// time-out counts only silence of a connection.


// A peer that takes the TCP connection and then says nothing, as a proxy of
// either kind and as a TLS server: the connect time-out still fires, and
// the session it ends closes with the time-out's code.
TEST(SocketTimeout, ConnectTimeoutCoversProxyAndTlsHandshake)
{
    TLateResolver resolver("late.test", 0); // the proxies get the name; nothing is looked up here
    for (const char* kind : {"http proxy", "socks proxy", "tls server"}) {
        SCOPED_TRACE(kind);
        TStepPeer silent({"w:20000"});
        TSslContext ctx(nullptr);
        ctx.SetSslCAFile(x509_test::Fixture(QStringLiteral("root.pem")));
        TWSocket s;
        TTimeoutLog log;
        QStringList events;
        s.SetTimeoutConnect(2500);
        s.SetTimeoutSampling(1000);
        s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { events << QStringLiteral("connected %1").arg(e); };
        s.OnSessionClosed = [&](TCustomWSocket*, uint16_t e) { events << QStringLiteral("closed %1").arg(e); };
        log.Attach(s);
        // Replaces the handler set by Attach, keeping its records and adding the abort. Placed
        // before Attach it would be overwritten and the session would stay open.
        s.OnTimeout = [&](TCustomWSocket* so, TTimeoutReason r) {
            log.reasons << r;
            log.at << log.clock.elapsed();
            so->Abort();
        };
        // In each case TCP reaches the silent peer quickly. What stays outstanding is the proxy's
        // reply or the server's part of the TLS handshake.
        if (qstrcmp(kind, "http proxy") == 0) {
            s.SetHttpTunnelServer(QStringLiteral("127.0.0.1"));
            s.SetHttpTunnelPort(silent.PortText());
            s.SetAddr(QStringLiteral("switch.test"));
            s.SetPort(QStringLiteral("443"));
        } else if (qstrcmp(kind, "socks proxy") == 0) {
            s.SetSocksServer(QStringLiteral("127.0.0.1"));
            s.SetSocksPort(silent.PortText());
            s.SetSocksLevel(QStringLiteral("5"));
            s.SetAddr(QStringLiteral("switch.test"));
            s.SetPort(QStringLiteral("443"));
        } else {
            s.SetAddr(QStringLiteral("127.0.0.1"));
            s.SetPort(silent.PortText());
            s.SetSslContext(&ctx);
            s.SetSslEnable(true);
        }
        s.Connect();
        ASSERT_TRUE(PumpUntil([&] { return !log.reasons.isEmpty(); }, 30000)) << events.join(", ").toStdString();
        EXPECT_EQ(log.reasons[0], torConnect);
        EXPECT_GT(log.at[0], 2500);
        EXPECT_LT(log.at[0], 2500 + 1000 + 5000);
        // The abort runs inside the time-out handler, so the socket is already closed when the
        // wait above returns.
        EXPECT_EQ(s.State(), wsClosed);
        // The session ended by the time-out says so.
        EXPECT_EQ(events.filter(QStringLiteral("closed")), QStringList{QStringLiteral("closed 10060")})
            << events.join(", ").toStdString();
        PumpFor(1500);
        EXPECT_EQ(log.reasons.size(), 1);
    }
}

// A two-second lookup is not idleness, neither is a TLS handshake whose
// records trickle in; a failed lookup leaves no timer running.
TEST(SocketTimeout, IdleTimeoutIgnoresLookupAndHandshakeProgress)
{
    // The lookup outlasts the 1500 ms idle limit used below by a second. Idle time counted from
    // Connect would expire at the tick near 2000 ms, while the name is still being resolved.
    TLateResolver resolver("late.test", 2500);
    {
        socket_test::TScriptedPeer peer(QStringLiteral("echo"));
        TWSocket s;
        TTimeoutLog log;
        qint64 connectedAt = -1;
        s.SetTimeoutIdle(1500);
        s.SetTimeoutSampling(1000);
        s.SetComponentOptions({wsoAsyncDnsLookup});
        s.SetAddr(QStringLiteral("late.test"));
        s.SetPort(peer.PortText());
        log.Attach(s);
        s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) {
            if (e == 0)
                connectedAt = log.clock.elapsed();
        };
        s.Connect();
        // Confirms that the lookup runs in the background and is still pending when Connect
        // returns.
        EXPECT_EQ(s.State(), wsDnsLookup);
        ASSERT_TRUE(PumpUntil([&] { return !log.reasons.isEmpty(); }, 30000));
        // Guards the premise, with 100 ms of tolerance on the 2500 ms delay. It also stops the
        // test if no connection was made and connectedAt is still -1.
        ASSERT_GE(connectedAt, 2400) << "connected before the lookup could end";
        EXPECT_EQ(log.reasons[0], torIdle);
        EXPECT_GE(log.at[0] - connectedAt, 1400);
        s.Abort();
    }
    {
        TWSocket s;
        TTimeoutLog log;
        QList<int> connected;
        s.SetTimeoutIdle(1000);
        s.SetTimeoutSampling(1000);
        s.SetComponentOptions({wsoAsyncDnsLookup});
        s.SetAddr(QStringLiteral("nowhere.test"));
        s.SetPort(QStringLiteral("1"));
        log.Attach(s);
        s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { connected << e; };
        s.Connect();
        ASSERT_TRUE(PumpUntil([&] { return !connected.isEmpty(); }));
        // 11001 is WSAHOST_NOT_FOUND; the one-element list also shows that the failure was
        // reported once.
        EXPECT_EQ(connected, QList<int>{11001});
        // Exceeds the idle limit plus one period, 1000 + 1000 ms, so a timer still armed after the
        // failure would have fired.
        PumpFor(2500);
        EXPECT_TRUE(log.reasons.isEmpty());
        EXPECT_FALSE(s.TimeoutTimer()->Enabled());
    }
    {
        // The server's first flight reaches the client 200 bytes every 300 ms.
        tls_test::TSServer server(
            {QStringLiteral("-cert"), x509_test::Fixture(QStringLiteral("leaf.pem")), QStringLiteral("-key"),
             x509_test::Fixture(QStringLiteral("leaf.key")), QStringLiteral("-cert_chain"),
             x509_test::Fixture(QStringLiteral("inter.pem"))});
        ASSERT_GT(server.Port(), 0);
        QProcess relay;
        // The client connects to the relay's port, and the relay passes the traffic on to the real
        // server.
        const int port = test_peers::StartPortPeer(
            relay,
            {QStringLiteral(VESK_SOURCE_DIR "/tests/net/peers/slow_relay.py"), QString::number(server.Port()),
             QStringLiteral("200"), QStringLiteral("300")},
            "slow relay");
        TSslContext ctx(nullptr);
        ctx.SetSslCAFile(x509_test::Fixture(QStringLiteral("root.pem")));
        ctx.SetSslVerifyPeer(true);
        TWSocket s;
        TTimeoutLog log;
        qint64 handshakeAt = -1;
        int handshakeErr = -1;
        s.SetTimeoutIdle(1500);
        s.SetTimeoutSampling(1000);
        s.SetAddr(QStringLiteral("127.0.0.1"));
        s.SetPort(QString::number(port));
        s.SetSslContext(&ctx);
        s.SetSslEnable(true);
        log.Attach(s);
        s.OnSslHandshakeDone = [&](TCustomWSocket*, uint16_t e, TX509Base*, bool&) {
            handshakeErr = e;
            handshakeAt = log.clock.elapsed();
        };
        s.Connect();
        ASSERT_TRUE(PumpUntil([&] { return !log.reasons.isEmpty(); }, 60000));
        EXPECT_EQ(handshakeErr, 0);
        // At 200 bytes per 300 ms, 1500 ms is about five steps. A handshake shorter than the idle
        // limit would pass the next check without proving that trickling records count as
        // activity.
        ASSERT_GE(handshakeAt, 1500) << "the relay did not slow the handshake down";
        EXPECT_GT(log.at[0], handshakeAt) << "idle during the handshake";
        s.Abort();
        relay.kill();
        // kill does not wait, so this lets the process end before its QProcess object is
        // destroyed.
        relay.waitForFinished(5000);
    }
}
