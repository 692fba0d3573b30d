#include "net/net_async_dns.h"
#include "net/winsock_binding.h"
#include "net/wsocket.h"

#include "net/socket_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace socket_test;

namespace {

// A resolver that answers from a table and can hold every lookup until the
// test lets it go; it records the names in the order the workers asked.
struct TGateResolver
{
    std::mutex M;
    std::condition_variable C;
    bool Open = true;
    QList<QByteArray> Asked;
    THostResolver Old;

    TGateResolver()
    {
        Old = SetHostResolver([this](const QByteArray& Name, int, int, std::vector<TResolvedAddress>& Out) {
            std::unique_lock l(M);
            Asked << Name;
            C.notify_all();
            C.wait(l, [this] { return Open; });
            if (Name.endsWith(".invalid"))
                return 11001;
            TResolvedAddress a;
            a.Family = AF_INET;
            const uint8_t addr[4] = {10, 0, 0, uint8_t(Asked.size())};
            std::memcpy(a.Addr, addr, 4);
            Out.push_back(a);
            return 0;
        });
    }
    ~TGateResolver()
    {
        Release();
        SetHostResolver(Old);
    }
    void Close()
    {
        std::lock_guard l(M);
        Open = false;
    }
    void Release()
    {
        std::lock_guard l(M);
        Open = true;
        C.notify_all();
    }
    int AskedCount()
    {
        std::lock_guard l(M);
        return int(Asked.size());
    }
};

// Receives pool results on its own message number.
class TResultSink : public TNetWndControl
{
public:
    TResultSink() : TNetWndControl(nullptr) { Handle(); }
    ~TResultSink() override
    {
        if (FWndHandler)
            FWndHandler->UnregisterMessage(Msg);
    }
    int MessageNumberCount() override { return TNetWndControl::MessageNumberCount() + 1; }
    void AllocateMessageNumbers() override
    {
        TNetWndControl::AllocateMessageNumbers();
        Msg = FWndHandler->AllocateMsgHandler(this);
    }
    void WndProc(TMessage& M) override
    {
        if (M.Msg == Msg)
            Got << M;
        else
            TNetWndControl::WndProc(M);
    }
    quint32 Msg = 0;
    QList<TMessage> Got;
};

struct TDoneLog
{
    QList<int> Codes;
    void Attach(TCustomWSocket& s)
    {
        s.OnDnsLookupDone = [this](TCustomWSocket*, uint16_t e) { Codes << e; };
    }
};

} // namespace

TEST(NameLookup, LiteralsCompleteBeforeReturning)
{
    TWSocket s;
    TDoneLog log;
    log.Attach(s);
    s.DnsLookup(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(log.Codes, QList<int>{0});
    EXPECT_EQ(s.DnsResult(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.DnsResultList(), QStringList{QStringLiteral("127.0.0.1")});

    s.SetSocketFamily(sfIPv6);
    s.DnsLookup(QStringLiteral(" 0:0:0::0001 "));
    EXPECT_EQ(log.Codes, (QList<int>{0, 0}));
    EXPECT_EQ(s.DnsResult(), QStringLiteral("::1"));
    EXPECT_FALSE(s.DnsLookupPending());
}

TEST(NameLookup, BroadcastAddressGoesToTheAsynchronousLookup)
{
    TWSocket s;
    TDoneLog log;
    log.Attach(s);
    s.DnsLookup(QStringLiteral("255.255.255.255"));
    EXPECT_TRUE(log.Codes.isEmpty());
    EXPECT_TRUE(s.DnsLookupPending());
    ASSERT_TRUE(WaitFor([&] { return !log.Codes.isEmpty(); }));
    EXPECT_EQ(log.Codes, QList<int>{0});
    EXPECT_EQ(s.DnsResult(), QStringLiteral("255.255.255.255"));
}

TEST(NameLookup, LocalhostThroughBothPathsAndBack)
{
    for (const bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "pool" : "socket library");
        TWSocket s;
        TDoneLog log;
        log.Attach(s);
        if (pool)
            s.SetComponentOptions({wsoNetDnsLookup});
        s.DnsLookup(QStringLiteral("localhost"));
        ASSERT_TRUE(WaitFor([&] { return !log.Codes.isEmpty(); }));
        EXPECT_EQ(log.Codes, QList<int>{0});
        EXPECT_EQ(s.DnsResult(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(pool, s.AsyncLookupPool() != nullptr);

        log.Codes.clear();
        s.ReverseDnsLookup(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(WaitFor([&] { return !log.Codes.isEmpty(); }));
        EXPECT_EQ(log.Codes, QList<int>{0});
        EXPECT_EQ(s.DnsResult(), QStringLiteral("localhost"));

        log.Codes.clear();
        s.ReverseDnsLookupSync(QStringLiteral("127.0.0.1"));
        EXPECT_EQ(log.Codes, QList<int>{0});
        EXPECT_EQ(s.DnsResult(), QStringLiteral("localhost"));
    }
}

TEST(NameLookup, BadNamesReportAndFinishWith10022)
{
    TWSocket s;
    TDoneLog log;
    log.Attach(s);
    try {
        s.ReverseDnsLookupSync(QString(257, QLatin1Char('1')));
        FAIL() << "no exception";
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Reverse DNS Lookup: Invalid host name."));
    }
    EXPECT_EQ(log.Codes, QList<int>{10022});
    try {
        s.DnsLookup(QString());
        FAIL() << "no exception";
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("DNS lookup: invalid host name."));
    }
    EXPECT_EQ(log.Codes, (QList<int>{10022, 10022}));
}

TEST(NameLookup, SecondLookupReplacesTheFirstSilently)
{
    TGateResolver gate;
    gate.Close();
    TWSocket s;
    TDoneLog log;
    log.Attach(s);
    s.SetComponentOptions({wsoNetDnsLookup});
    s.DnsLookup(QStringLiteral("first.test"));
    s.DnsLookup(QStringLiteral("second.test"));
    gate.Release();
    ASSERT_TRUE(WaitFor([&] { return !log.Codes.isEmpty(); }));
    Pump(100);
    EXPECT_EQ(log.Codes, QList<int>{0});
    EXPECT_TRUE(s.DnsResult().startsWith(QStringLiteral("10.0.0.")));
}

TEST(NameLookup, ConnectWithAsyncLookupConnects)
{
    TScriptedPeer peer("echo");
    TWSocket s;
    QList<int> connected;
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { connected << e; };
    s.SetComponentOptions({wsoAsyncDnsLookup});
    s.SetAddr(QStringLiteral("localhost"));
    s.SetPort(peer.PortText());
    s.Connect();
    EXPECT_EQ(s.State(), wsDnsLookup);
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
    EXPECT_EQ(connected, QList<int>{0});
    EXPECT_EQ(s.DnsResult(), QStringLiteral("127.0.0.1"));
    s.Close();
}

TEST(NameLookup, CancelledOrFailedConnectLookupEndsClosed)
{
    TGateResolver gate;
    gate.Close();
    TWSocket s;
    TDoneLog log;
    log.Attach(s);
    QList<int> connected;
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { connected << e; };
    s.SetComponentOptions({wsoAsyncDnsLookup, wsoNetDnsLookup});
    s.SetAddr(QStringLiteral("slow.test"));
    s.SetPort(QStringLiteral("1"));
    s.Connect();
    EXPECT_EQ(s.State(), wsDnsLookup);
    s.CancelDnsLookup();
    EXPECT_EQ(log.Codes, QList<int>{10004});
    EXPECT_EQ(s.State(), wsClosed);
    gate.Release();
    Pump(100);
    EXPECT_EQ(log.Codes, QList<int>{10004});
    EXPECT_TRUE(connected.isEmpty());

    // A lookup that fails reports the connect as failed and ends closed.
    s.SetAddr(QStringLiteral("nohost.invalid"));
    s.Connect();
    ASSERT_TRUE(WaitFor([&] { return !connected.isEmpty(); }));
    EXPECT_EQ(connected, QList<int>{11001});
    EXPECT_EQ(s.State(), wsClosed);
}

// ---------------------------------------------------------------------------
// The pool

TEST(LookupPool, ThreadLimits)
{
    TNetAsyncDnsLookup pool(4, 0, 60);
    EXPECT_EQ(pool.MaxThreads(), 4);
    EXPECT_EQ(pool.MinThreads(), 0);
    pool.SetMinMaxThreads(5, 0);
    EXPECT_EQ(pool.MaxThreads(), 1);
    EXPECT_EQ(pool.MinThreads(), 1);
    EXPECT_EQ(pool.ThreadIdleTimeoutMsec(), 60000u);
}

// Workers leave after the idle time-out, down to the minimum. The time-out
// is the pool's setting (60 s by default); one second here. A loaded machine
// only makes a worker leave later, never earlier.
TEST(LookupPool, IdleWorkersLeaveDownToTheMinimum)
{
    for (const int minimum : {0, 1}) {
        SCOPED_TRACE(minimum);
        TResultSink sink;
        TNetAsyncDnsLookup pool(2, minimum, 1);
        EXPECT_EQ(pool.ThreadIdleTimeoutMsec(), 1000u);
        pool.QueueLookup(sink.Handle(), sink.Msg, sfIPv4, false, QStringLiteral("localhost"), 6);
        ASSERT_TRUE(WaitFor([&] { return !sink.Got.isEmpty(); }));
        EXPECT_EQ(pool.ThreadCount(), 1);
        if (minimum == 0) {
            ASSERT_TRUE(WaitFor([&] { return pool.ThreadCount() == 0; }));
        } else {
            Pump(3000); // three time-outs
            EXPECT_EQ(pool.ThreadCount(), 1);
        }
        // The pool starts a worker again for the next lookup.
        const int before = int(sink.Got.size());
        pool.QueueLookup(sink.Handle(), sink.Msg, sfIPv4, false, QStringLiteral("localhost"), 6);
        ASSERT_TRUE(WaitFor([&] { return int(sink.Got.size()) > before; }));
        EXPECT_EQ(pool.ThreadCount(), 1);
    }
}

TEST(LookupPool, OneWorkerRunsTheQueueInOrderAndCancelsAsAsked)
{
    TGateResolver gate;
    gate.Close();
    TResultSink sink;
    TNetAsyncDnsLookup pool(1, 0, 60);
    auto* a = pool.QueueLookup(sink.Handle(), sink.Msg, sfIPv4, false, QStringLiteral("a.test"), 6);
    auto* b = pool.QueueLookup(sink.Handle(), sink.Msg, sfIPv4, false, QStringLiteral("b.test"), 6);
    auto* c = pool.QueueLookup(sink.Handle(), sink.Msg, sfIPv4, false, QStringLiteral("c.test"), 6);
    ASSERT_TRUE(WaitFor([&] { return gate.AskedCount() == 1; }));
    EXPECT_EQ(pool.QueueCount(), 3);
    // Queued: freed at once. Being looked up: its result never comes.
    EXPECT_EQ(pool.CancelLookup(c), 0);
    EXPECT_EQ(pool.QueueCount(), 2);
    EXPECT_EQ(pool.CancelLookup(a), 0);
    EXPECT_EQ(pool.CancelLookup(c), -1);
    EXPECT_EQ(WinsockBinding::WSAGetLastError(), 10022);
    gate.Release();
    ASSERT_TRUE(WaitFor([&] { return sink.Got.size() == 1; }));
    Pump(100);
    ASSERT_EQ(sink.Got.size(), 1);
    EXPECT_EQ(sink.Got[0].WParam, reinterpret_cast<quintptr>(b));
    EXPECT_EQ(gate.Asked, (QList<QByteArray>{"a.test", "b.test"}));
    EXPECT_LE(pool.PeakThreadCount(), 1);

    // A posted result cannot be cancelled; the message then finds nothing.
    EXPECT_EQ(pool.CancelLookup(b), -1);
    EXPECT_EQ(WinsockBinding::WSAGetLastError(), 10037);
    QStringList answers;
    int err = -1;
    EXPECT_FALSE(pool.TakeResult(b, answers, err));
    EXPECT_EQ(pool.QueueCount(), 0);
}

TEST(LookupPool, ResultsAreTakenOnce)
{
    TResultSink sink;
    TNetAsyncDnsLookup pool(2, 0, 60);
    auto* r = pool.QueueLookup(sink.Handle(), sink.Msg, sfIPv4, false, QStringLiteral("localhost"), 6);
    ASSERT_TRUE(WaitFor([&] { return !sink.Got.isEmpty(); }));
    EXPECT_EQ(WinsockBinding::WSAGETASYNCERROR(sink.Got[0].LParam), 0);
    QStringList answers;
    int err = -1;
    ASSERT_TRUE(pool.TakeResult(r, answers, err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(answers, QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_FALSE(pool.TakeResult(r, answers, err));
}

TEST(LookupPool, FreeingAPoolMidLookupNeitherBlocksNorDelivers)
{
    TGateResolver gate;
    gate.Close();
    TResultSink sink;
    auto* pool = new TNetAsyncDnsLookup(1, 0, 60);
    pool->QueueLookup(sink.Handle(), sink.Msg, sfIPv4, false, QStringLiteral("held.test"), 6);
    pool->QueueLookup(sink.Handle(), sink.Msg, sfIPv4, false, QStringLiteral("queued.test"), 6);
    ASSERT_TRUE(WaitFor([&] { return gate.AskedCount() == 1; }));
    delete pool; // the worker is still inside the lookup
    gate.Release();
    Pump(200);
    EXPECT_TRUE(sink.Got.isEmpty());
    EXPECT_EQ(gate.AskedCount(), 1);
}

TEST(LookupPool, FamilyOrderOfForwardAnswers)
{
    THostResolver old = SetHostResolver([](const QByteArray&, int, int, std::vector<TResolvedAddress>& Out) {
        auto add = [&](int f, uint8_t last) {
            TResolvedAddress a;
            a.Family = f;
            if (f == AF_INET) {
                const uint8_t v4[4] = {192, 0, 2, last};
                std::memcpy(a.Addr, v4, 4);
            } else {
                a.Addr[0] = 0x20;
                a.Addr[1] = 0x01;
                a.Addr[2] = 0x0d;
                a.Addr[3] = 0xb8;
                a.Addr[15] = last;
            }
            Out.push_back(a);
        };
        add(AF_INET6, 1);
        add(AF_INET, 2);
        add(AF_INET6, 3);
        add(AF_INET, 4);
        add(AF_INET, 4); // listed again for another socket type
        return 0;
    });
    QStringList r;
    EXPECT_EQ(LookupHostNames(QStringLiteral("both.test"), false, sfAnyIPv4, r, 6), 0);
    EXPECT_EQ(r, (QStringList{"192.0.2.2", "192.0.2.4", "2001:db8::1", "2001:db8::3"}));
    LookupHostNames(QStringLiteral("both.test"), false, sfAnyIPv6, r, 6);
    EXPECT_EQ(r, (QStringList{"2001:db8::1", "2001:db8::3", "192.0.2.2", "192.0.2.4"}));
    LookupHostNames(QStringLiteral("both.test"), false, sfAny, r, 6);
    EXPECT_EQ(r, (QStringList{"2001:db8::1", "192.0.2.2", "2001:db8::3", "192.0.2.4"}));
    SetHostResolver(old);
}

// A resolver that raises is a failed lookup: the socket hears of it with an
// error instead of waiting for ever; the pool goes on serving.
TEST(LookupPool, ALookupThatRaisesReportsAFailure)
{
    std::atomic<bool> raise{true};
    THostResolver old = SetHostResolver([&](const QByteArray&, int, int, std::vector<TResolvedAddress>& Out) {
        if (raise)
            throw std::runtime_error("the resolver broke");
        TResolvedAddress a;
        a.Family = AF_INET;
        const uint8_t addr[4] = {10, 0, 0, 7};
        std::memcpy(a.Addr, addr, 4);
        Out.push_back(a);
        return 0;
    });
    TDoneLog log;
    TWSocket s;
    log.Attach(s);
    s.SetComponentOptions({wsoNetDnsLookup});
    s.DnsLookup(QStringLiteral("raises.test"));
    const bool reported = WaitFor([&] { return !log.Codes.isEmpty(); });
    raise = false;
    s.DnsLookup(QStringLiteral("works.test"));
    const bool second = WaitFor([&] { return log.Codes.size() == 2; });
    SetHostResolver(old);
    ASSERT_TRUE(reported);
    EXPECT_EQ(log.Codes.first(), WinsockBinding::WSANO_RECOVERY);
    ASSERT_TRUE(second);
    EXPECT_EQ(log.Codes.last(), 0);
    EXPECT_EQ(s.DnsResult(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(s.AsyncLookupPool()->QueueCount(), 0);
}

TEST(LookupPool, StoreCountsItsUsers)
{
    TThreadLocalStore store;
    std::lock_guard l(store);
    void** a = store.RegisterStore(7);
    *a = &store;
    void** b = store.RegisterStore(7);
    EXPECT_EQ(a, b);
    store.RegisterStore(3);
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.UnregisterStore(7), nullptr);
    EXPECT_EQ(store.UnregisterStore(7), &store);
    EXPECT_EQ(store.UnregisterStore(7), nullptr);
    EXPECT_EQ(store.Count(), 1);
}

TEST(LookupPool, SocketsOfOneThreadShareOnePool)
{
    auto first = std::make_unique<TWSocket>();
    TWSocket second;
    first->SetMinMaxNetAsyncDnsLookupThreads(0, 2);
    second.SetMinMaxNetAsyncDnsLookupThreads(0, 2);
    ASSERT_NE(first->AsyncLookupPool(), nullptr);
    EXPECT_EQ(first->AsyncLookupPool(), second.AsyncLookupPool());
    first.reset(); // one user less: the pool stays
    TDoneLog log;
    log.Attach(second);
    second.SetComponentOptions({wsoNetDnsLookup});
    second.DnsLookup(QStringLiteral("localhost"));
    ASSERT_TRUE(WaitFor([&] { return !log.Codes.isEmpty(); }));
    EXPECT_EQ(log.Codes, QList<int>{0});
}

TEST(LookupPool, FreeingThePoolRightAfterAResultLeavesItsWorkerAlone)
{
    // The worker may still be ending its pass when the result arrives and the
    // last socket frees the pool; it must not free itself while the pool is
    // still telling it to end (the address checker sees such a use).
    struct TResolverGuard
    {
        THostResolver Old = SetHostResolver([](const QByteArray&, int, int, std::vector<TResolvedAddress>& Out) {
            TResolvedAddress a;
            a.Family = AF_INET;
            const uint8_t addr[4] = {10, 0, 0, 1};
            std::memcpy(a.Addr, addr, 4);
            Out.push_back(a);
            return 0;
        });
        ~TResolverGuard() { SetHostResolver(Old); }
    } resolver;
    for (int i = 0; i < 200; ++i) {
        TDoneLog log;
        TWSocket s; // the thread's only socket: the pool goes with it
        log.Attach(s);
        s.SetComponentOptions({wsoNetDnsLookup});
        s.DnsLookup(QStringLiteral("pool.test"));
        ASSERT_TRUE(WaitFor([&] { return !log.Codes.isEmpty(); })) << i;
        ASSERT_EQ(log.Codes, QList<int>{0}) << i;
    }
}

// ---------------------------------------------------------------------------
// Listening

TEST(SocketListen, ChosenPortAcceptAndDup)
{
    TWSocket server;
    server.SetAddr(QStringLiteral("127.0.0.1"));
    server.SetPort(QStringLiteral("0"));
    server.Listen();
    EXPECT_EQ(server.State(), wsListening);
    const QString port = server.GetXPort();
    ASSERT_NE(port.toInt(), 0);

    TWSocket accepted;
    int connectEvents = 0;
    accepted.OnSessionConnected = [&](TCustomWSocket*, uint16_t) { ++connectEvents; };
    QByteArray got;
    accepted.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { got += so->ReceiveStrA(); };
    server.OnSessionAvailable = [&](TCustomWSocket* so, uint16_t) { accepted.SetHSocket(so->Accept()); };

    TWSocket client;
    client.SetAddr(QStringLiteral("127.0.0.1"));
    client.SetPort(port);
    client.Connect();
    ASSERT_TRUE(WaitFor([&] { return accepted.State() == wsConnected && client.State() == wsConnected; }));
    EXPECT_EQ(accepted.ReadCount(), 0);
    EXPECT_EQ(accepted.WriteCount(), 0);
    EXPECT_EQ(connectEvents, 0);
    client.SendStr(QByteArray("over the accepted handle"));
    ASSERT_TRUE(WaitFor([&] { return got.size() == 24; }));
    EXPECT_EQ(got, QByteArray("over the accepted handle"));
    EXPECT_EQ(server.State(), wsListening);
}

// Datagram and raw sockets listen by binding: they are connected at once
// and read what arrives, from anyone.
TEST(SocketListen, DatagramAndRawListenReceiveFromAnySender)
{
    struct TCase
    {
        const char* Proto;
        int PlainType;
        int PlainProto;
        int HeaderBytes; // what the system puts before the payload
    };
    // 253 is a protocol number set aside for experiments.
    const TCase cases[] = {{"udp", SOCK_DGRAM, 0, 0}, {"raw_253", SOCK_RAW, 253, 20}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Proto);
        const int sender = ::socket(AF_INET, c.PlainType, c.PlainProto);
        if (sender < 0 && c.PlainType == SOCK_RAW) {
            std::printf("raw sockets not permitted here (%s): raw case skipped\n", std::strerror(errno));
            continue;
        }
        ASSERT_GE(sender, 0);

        TWSocket server;
        QStringList events;
        server.OnChangeState = [&](TCustomWSocket*, TSocketState, TSocketState n) {
            events << QStringLiteral("state %1").arg(int(n));
        };
        server.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { events << QStringLiteral("connected %1").arg(e); };
        QByteArray got;
        sockaddr_in from{};
        server.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
            char buf[256];
            int fl = sizeof(from);
            const int n = so->ReceiveFrom(buf, sizeof(buf), from, fl);
            if (n > 0)
                got.append(buf, n);
        };
        server.SetAddr(QStringLiteral("127.0.0.1"));
        server.SetPort(QStringLiteral("0"));
        server.SetProto(QString::fromLatin1(c.Proto));
        server.Listen();
        EXPECT_EQ(events, QStringList({QStringLiteral("state %1").arg(int(wsBound)),
                                       QStringLiteral("state %1").arg(int(wsListening)),
                                       QStringLiteral("state %1").arg(int(wsConnected)), "connected 0"}));
        EXPECT_EQ(server.State(), wsConnected);

        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(uint16_t(server.GetXPort().toInt()));
        ASSERT_EQ(::sendto(sender, "hello", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 5);
        ASSERT_TRUE(WaitFor([&] { return got.size() >= c.HeaderBytes + 5; }));
        EXPECT_EQ(got.mid(c.HeaderBytes), QByteArray("hello"));
        EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

        if (c.PlainType == SOCK_DGRAM) {
            // The answer goes back to the sender the datagram named.
            sockaddr_in mine{};
            socklen_t ml = sizeof(mine);
            ::getsockname(sender, reinterpret_cast<sockaddr*>(&mine), &ml);
            EXPECT_EQ(from.sin_port, mine.sin_port);
            EXPECT_EQ(server.SendToTB(from, sizeof(from), QByteArray("back")), 4);
            char buf[16] = {};
            timeval tv{10, 0};
            ::setsockopt(sender, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
            EXPECT_EQ(::recv(sender, buf, sizeof(buf), 0), 4);
            EXPECT_EQ(QByteArray(buf, 4), QByteArray("back"));
        }
        server.Close();
        EXPECT_EQ(server.State(), wsClosed);
        ::close(sender);
    }
}

TEST(SocketListen, PortInUseAndAcceptWhenNotListening)
{
    TWSocket first;
    first.SetAddr(QStringLiteral("127.0.0.1"));
    first.SetPort(QStringLiteral("0"));
    first.Listen();
    const QString port = first.GetXPort();

    TWSocket second;
    second.SetAddr(QStringLiteral("127.0.0.1"));
    second.SetPort(port);
    second.SetSocketErrs(wsErrFriendly);
    try {
        second.Listen();
        FAIL() << "no exception";
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.ErrorCode(), 10048);
        EXPECT_EQ(e.Message(), QStringLiteral("Another server is already listening on 127.0.0.1:") + port);
    }
    EXPECT_EQ(second.HSocket(), -1);

    TWSocket idle;
    try {
        idle.Accept();
        FAIL() << "no exception";
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid argument (#10022 in not a listening socket)"));
    }
    int errors = 0;
    idle.OnError = [&](TCustomWSocket*) { ++errors; };
    EXPECT_EQ(idle.Accept(), -1);
    EXPECT_EQ(errors, 1);
}
