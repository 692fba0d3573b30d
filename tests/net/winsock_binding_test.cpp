/*
 * Drives the Winsock-style socket calls over loopback and checks that socket events come back as
 * window messages carrying Winsock error codes. TSelectWindow supplies the window and message
 * number, Listen and Connect register their sockets with it, and its WndProc records what arrives.
 * Tests pump the event loop, with PumpUntil to wait for an event they need and PumpFor to give an
 * unwanted one time to show up. The remaining tests cover error texts, loading and unloading,
 * handle reuse, name lookups and the thread that drains closed sockets.
 */
#include "net/winsock_binding.h"

#include "common/event_pump.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <cstring>
#include <unistd.h>

using namespace WinsockBinding;

namespace {

// One select message taken apart: the socket comes from WParam, the event and its error are both
// packed in LParam.
struct TEvent
{
    TSocket Socket;
    int Event;
    int Error;
};

// A component with one number: the select message of the sockets under test.
class TSelectWindow : public TNetWndControl
{
public:
    // Called from the body of this constructor, where the members are initialised and virtual
    // calls already reach the overrides below.
    TSelectWindow() : TNetWndControl(nullptr) { Handle(); }
    // Disposing here rather than leaving it to the base destructor keeps the overrides below
    // reachable; once the base destructor runs, virtual calls no longer get to them.
    ~TSelectWindow() override { DisposeResources(true); }
    // The extra one stands for Msg and has to match the single number taken in
    // AllocateMessageNumbers.
    int MessageNumberCount() override { return TNetWndControl::MessageNumberCount() + 1; }
    void AllocateMessageNumbers() override
    {
        TNetWndControl::AllocateMessageNumbers();
        Msg = FWndHandler->AllocateMsgHandler(this);
    }
    void FreeMessageNumbers() override
    {
        // Gives numbers back in the reverse order of AllocateMessageNumbers: this class's own
        // first, then those of the base.
        FWndHandler->UnregisterMessage(Msg);
        TNetWndControl::FreeMessageNumbers();
    }
    void WndProc(TMessage& M) override
    {
        if (M.Msg == Msg) {
            // Recorded before OnEvent runs, so a callback already finds the event through Count
            // and Find. The reference it receives points into the vector and holds only until the
            // next event is added.
            Events.push_back({TSocket(M.WParam), WSAGETSELECTEVENT(M.LParam), WSAGETSELECTERROR(M.LParam)});
            if (OnEvent)
                OnEvent(Events.back());
            return;
        }
        TNetWndControl::WndProc(M);
    }
    int Count(TSocket s, int aEvent) const
    {
        int n = 0;
        for (const TEvent& e : Events)
            n += e.Socket == s && e.Event == aEvent;
        return n;
    }
    // Returns the oldest match, or null if there is none. The pointer goes into Events, so it must
    // not be kept across further pumping, which may grow the vector.
    const TEvent* Find(TSocket s, int aEvent) const
    {
        for (const TEvent& e : Events)
            if (e.Socket == s && e.Event == aEvent)
                return &e;
        return nullptr;
    }

    quint32 Msg = 0;
    // Nothing clears this list, so counts are totals since the window was made; tests compare
    // against an earlier count or an exact total.
    std::vector<TEvent> Events;
    std::function<void(const TEvent&)> OnEvent;
};

sockaddr_in Loopback(quint16 aPort)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = ::htons(aPort);
    a.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    return a;
}

// A listening socket of the binding on a free loopback port.
TSocket Listen(TSelectWindow& w, quint16& aPort)
{
    TSocket l = WinsockBinding::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(l, INVALID_SOCKET);
    // Port 0 lets the system choose a free port, which getsockname then reads back for the caller.
    sockaddr_in a = Loopback(0);
    EXPECT_EQ(WinsockBinding::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    int len = sizeof(a);
    EXPECT_EQ(WinsockBinding::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len), 0);
    aPort = ::ntohs(a.sin_port);
    // Selected before listen, so that interest in FD_ACCEPT is registered by the time a client can
    // connect.
    EXPECT_EQ(WSAAsyncSelect(l, w.Handle(), w.Msg, FD_ACCEPT), 0);
    EXPECT_EQ(WinsockBinding::listen(l, 5), 0);
    return l;
}

TSocket Connect(TSelectWindow& w, quint16 aPort)
{
    TSocket c = WinsockBinding::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The selection comes before connect, so the outcome has a window to go to however quickly
    // loopback answers.
    EXPECT_EQ(WSAAsyncSelect(c, w.Handle(), w.Msg, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    sockaddr_in a = Loopback(aPort);
    // A non-blocking connect always reports its outcome as an event.
    EXPECT_EQ(WinsockBinding::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    return c;
}

} // namespace

TEST(WinsockBinding, ErrorTexts)
{
    EXPECT_EQ(WinsockErrorText(10035), "Operation would block");
    EXPECT_EQ(WinsockErrorText(10061), "Connection refused");
    EXPECT_EQ(WinsockErrorText(11001), "Host not found");
    EXPECT_EQ(WinsockErrorText(0), "No Error");
    EXPECT_EQ(WinsockErrorText(1), "Not a WinSock error");
    EXPECT_EQ(WinsockErrorTextWithCode(10054), "Connection reset by peer (#10054)");
    EXPECT_EQ(ErrorFromErrno(ECONNREFUSED), WSAECONNREFUSED);
    EXPECT_EQ(ErrorFromErrno(EAGAIN), WSAEWOULDBLOCK);
    EXPECT_EQ(ErrorFromErrno(ECONNRESET), WSAECONNRESET);
    // The leading byte 255 marks an IPv6 multicast address; the bytes not listed are zero. A null
    // address below counts as not multicast.
    const quint8 multicast[16] = {255, 2};
    EXPECT_TRUE(IsIPv6Multicast(multicast));
    EXPECT_FALSE(IsIPv6Multicast(kIn6AddrLoopback));
    EXPECT_FALSE(IsIPv6Multicast(nullptr));
}

TEST(WinsockBinding, LoadsOnFirstUseAndUnloadsOnlyWithoutLiveSockets)
{
    TSocket s = WinsockBinding::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_TRUE(WinsockIsLoaded());
    {
        std::lock_guard guard(WinsockLock());
        // Raising the count by hand plays the part of a live socket; it is changed only under the
        // Winsock lock. The open handle s does not count by itself, as the unload further down
        // succeeds while s is still open.
        ++WSocketGCount;
    }
    UnloadWinsock();
    EXPECT_TRUE(WinsockIsLoaded());
    {
        std::lock_guard guard(WinsockLock());
        --WSocketGCount;
    }
    UnloadWinsock();
    EXPECT_FALSE(WinsockIsLoaded());
    // The handle outlives the unload: it can still be closed, exactly once, and the second attempt
    // finds no such socket.
    EXPECT_EQ(closesocket(s), 0); // loads again
    EXPECT_TRUE(WinsockIsLoaded());
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    // The low byte of the requested version is the major number, so 0x0001 asks for 1.0, which is
    // refused.
    EXPECT_EQ(WSAStartup(0x0001, nullptr), WSAVERNOTSUPPORTED);
}

TEST(WinsockBinding, ConnectDataPeerCloseAsPostedEvents)
{
    TSelectWindow w;
    quint16 port = 0;
    TSocket l = Listen(w, port);
    TSocket c = Connect(w, port);
    // The two events belong to different sockets and may come in either order, so both are awaited
    // together.
    ASSERT_TRUE(PumpUntil([&] { return w.Find(c, FD_CONNECT) && w.Find(l, FD_ACCEPT); }));
    EXPECT_EQ(w.Find(c, FD_CONNECT)->Error, 0);
    ASSERT_TRUE(PumpUntil([&] { return w.Find(c, FD_WRITE); })); // writable after connect
    EXPECT_EQ(w.Count(l, FD_ACCEPT), 1);

    sockaddr_in peer{};
    int plen = sizeof(peer);
    TSocket a = WinsockBinding::accept(l, reinterpret_cast<sockaddr*>(&peer), &plen);
    ASSERT_NE(a, INVALID_SOCKET);
    EXPECT_EQ(peer.sin_addr.s_addr, ::htonl(INADDR_LOOPBACK));
    // The listener asked for FD_ACCEPT alone, so the accepted socket needs its own selection to
    // report data and closing.
    ASSERT_EQ(WSAAsyncSelect(a, w.Handle(), w.Msg, FD_READ | FD_WRITE | FD_CLOSE), 0);

    // Data: one FD_READ until the application reads.
    ASSERT_EQ(WinsockBinding::send(c, "hello", 5, 0), 5);
    ASSERT_EQ(WinsockBinding::send(c, " world", 6, 0), 6);
    ASSERT_TRUE(PumpUntil([&] { return w.Find(a, FD_READ); }));
    // Leaves time for a second report to turn up: two sends, 11 bytes in all, must still give one
    // FD_READ.
    PumpFor(30);
    EXPECT_EQ(w.Count(a, FD_READ), 1);
    char buf[64] = {};
    ASSERT_EQ(WinsockBinding::recv(a, buf, 3, 0), 3);
    // Bytes left: reading re-enables the report.
    ASSERT_TRUE(PumpUntil([&] { return w.Count(a, FD_READ) == 2; }));
    // 3 of the 11 bytes are gone, so 8 remain. The zero-filled buffer supplies the terminator for
    // the string comparison.
    ASSERT_EQ(WinsockBinding::recv(a, buf + 3, sizeof(buf) - 3, 0), 8);
    EXPECT_STREQ(buf, "hello world");
    PumpFor(30);
    EXPECT_EQ(w.Count(a, FD_READ), 2);
    // An open but empty stream fails with would-block, whereas recv returns 0 below once the peer
    // has closed.
    EXPECT_EQ(WinsockBinding::recv(a, buf, sizeof(buf), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // Graceful close by the peer: one FD_CLOSE without error.
    ASSERT_EQ(closesocket(c), 0);
    ASSERT_TRUE(PumpUntil([&] { return w.Find(a, FD_CLOSE); }));
    EXPECT_EQ(w.Find(a, FD_CLOSE)->Error, 0);
    EXPECT_EQ(WinsockBinding::recv(a, buf, sizeof(buf), 0), 0);
    PumpFor(30);
    EXPECT_EQ(w.Count(a, FD_CLOSE), 1);
    closesocket(a);
    closesocket(l);
}

// Holding read reports: data arriving meanwhile is reported once released,
// neither call posts a write event (a new selection would), and a close still
// arrives while held.
TEST(WinsockBinding, HeldReadReportsFollowOnReleaseWithoutAWriteEvent)
{
    TSelectWindow w;
    quint16 port = 0;
    TSocket l = Listen(w, port);
    TSocket c = Connect(w, port);
    ASSERT_TRUE(PumpUntil([&] { return w.Find(l, FD_ACCEPT) && w.Find(c, FD_CONNECT); }));
    TSocket a = WinsockBinding::accept(l, nullptr, nullptr);
    ASSERT_NE(a, INVALID_SOCKET);
    ASSERT_EQ(WSAAsyncSelect(a, w.Handle(), w.Msg, FD_READ | FD_WRITE | FD_CLOSE), 0);
    ASSERT_TRUE(PumpUntil([&] { return w.Find(a, FD_WRITE); }));
    // Lets write events still on their way arrive first, so the count taken next is a steady
    // baseline for the rest of the test.
    PumpFor(20);
    const int writes = w.Count(a, FD_WRITE);

    ASSERT_EQ(HoldReadReports(a, true), 0);
    ASSERT_EQ(WinsockBinding::send(c, "abc", 3, 0), 3);
    PumpFor(50);
    EXPECT_EQ(w.Count(a, FD_READ), 0);
    ASSERT_EQ(HoldReadReports(a, false), 0);
    // No new data is sent after the release, so this report can only be for the three bytes that
    // came in during the hold.
    ASSERT_TRUE(PumpUntil([&] { return w.Count(a, FD_READ) == 1; }));
    char buf[8] = {};
    EXPECT_EQ(WinsockBinding::recv(a, buf, sizeof(buf), 0), 3);
    EXPECT_EQ(w.Count(a, FD_WRITE), writes);

    ASSERT_EQ(HoldReadReports(a, true), 0);
    ASSERT_EQ(closesocket(c), 0);
    ASSERT_TRUE(PumpUntil([&] { return w.Find(a, FD_CLOSE); }));
    // The single read event is the one from the first round; a close during a hold must not appear
    // as readable data.
    EXPECT_EQ(w.Count(a, FD_READ), 1);
    EXPECT_EQ(HoldReadReports(a, false), 0);
    PumpFor(20);
    EXPECT_EQ(w.Count(a, FD_WRITE), writes);
    EXPECT_EQ(HoldReadReports(INVALID_SOCKET, true), SOCKET_ERROR);
    closesocket(a);
    closesocket(l);
}

TEST(WinsockBinding, RefusedConnectArrivesAsConnectEventWithTheError)
{
    TSelectWindow w;
    // A port that was free a moment ago and has no listener now.
    TSocket probe = WinsockBinding::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    WinsockBinding::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int len = sizeof(a);
    WinsockBinding::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    const quint16 port = ::ntohs(a.sin_port);
    // The probe was bound but never listened, so closing it leaves a port number on which a
    // connect is refused.
    closesocket(probe);

    TSocket c = Connect(w, port);
    ASSERT_TRUE(PumpUntil([&] { return w.Find(c, FD_CONNECT); }));
    EXPECT_EQ(w.Find(c, FD_CONNECT)->Error, WSAECONNREFUSED);
    // On Linux a refused socket also polls as writable and hung up; neither may become an event of
    // its own after the failed connect.
    PumpFor(30);
    EXPECT_EQ(w.Count(c, FD_WRITE), 0);
    EXPECT_EQ(w.Count(c, FD_CLOSE), 0);
    closesocket(c);
}

TEST(WinsockBinding, ResetByPeerArrivesAsCloseWithTheError)
{
    TSelectWindow w;
    quint16 port = 0;
    TSocket l = Listen(w, port);
    TSocket c = Connect(w, port);
    ASSERT_TRUE(PumpUntil([&] { return w.Find(l, FD_ACCEPT) && w.Find(c, FD_CONNECT); }));
    TSocket a = WinsockBinding::accept(l, nullptr, nullptr);
    ASSERT_NE(a, INVALID_SOCKET);
    // Linger 0: closing sends a reset.
    linger lg{1, 0};
    ASSERT_EQ(WinsockBinding::setsockopt(a, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&lg), sizeof(lg)), 0);
    closesocket(a);
    ASSERT_TRUE(PumpUntil([&] { return w.Find(c, FD_CLOSE); }));
    // Same event as a graceful close, told apart only by its error, which is 0 in the graceful
    // case.
    EXPECT_EQ(w.Find(c, FD_CLOSE)->Error, WSAECONNRESET);
    char buf[8];
    EXPECT_EQ(WinsockBinding::recv(c, buf, sizeof(buf), 0), SOCKET_ERROR);
    closesocket(c);
    closesocket(l);
}

TEST(WinsockBinding, WriteEventAfterASendThatWouldBlock)
{
    TSelectWindow w;
    quint16 port = 0;
    TSocket l = Listen(w, port);
    TSocket c = Connect(w, port);
    ASSERT_TRUE(PumpUntil([&] { return w.Find(l, FD_ACCEPT) && w.Find(c, FD_WRITE); }));
    TSocket a = WinsockBinding::accept(l, nullptr, nullptr);
    // The write event that follows connecting has already been counted, so a later increase can
    // only come from regained buffer space.
    const int writesBefore = w.Count(c, FD_WRITE);
    std::vector<char> chunk(65536, 'x');
    int sent = 0;
    // Nobody reads at the other end, so the kernel buffers fill until send fails. The error must
    // be fetched before another socket call can replace it.
    while (WinsockBinding::send(c, chunk.data(), int(chunk.size()), 0) > 0)
        sent += int(chunk.size());
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    PumpFor(30);
    EXPECT_EQ(w.Count(c, FD_WRITE), writesBefore); // nothing while the buffer is full
    // The peer drains: the socket reports it can write again.
    ASSERT_EQ(WSAAsyncSelect(a, w.Handle(), w.Msg, 0), 0);
    // Draining sits inside the condition because bytes still queued at the sender move over after
    // each round; one pass might not free enough space.
    ASSERT_TRUE(PumpUntil([&] {
        while (WinsockBinding::recv(a, chunk.data(), int(chunk.size()), 0) > 0) {
        }
        return w.Count(c, FD_WRITE) > writesBefore;
    }));
    closesocket(a);
    closesocket(c);
    closesocket(l);
}

TEST(WinsockBinding, StaleHandleOfAReusedDescriptorIsRejected)
{
    TSocket first = WinsockBinding::socket(AF_INET, SOCK_STREAM, 0);
    const int fd = SocketDescriptor(first);
    closesocket(first);
    TSocket second = WinsockBinding::socket(AF_INET, SOCK_STREAM, 0);
    // POSIX hands out the lowest free descriptor, so the number normally returns. The test proves
    // nothing unless it does, hence ASSERT.
    ASSERT_EQ(SocketDescriptor(second), fd); // the descriptor number came back
    EXPECT_NE(second, first);
    char b;
    // The old handle must not reach the new socket, although both stand for the same descriptor
    // number.
    EXPECT_EQ(WinsockBinding::recv(first, &b, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    // Closing the stale handle fails without touching the descriptor, which the successful close
    // of the second one confirms.
    EXPECT_EQ(closesocket(first), SOCKET_ERROR);
    EXPECT_EQ(closesocket(second), 0);
}

TEST(WinsockBinding, NameLookups)
{
    hostent* h = WinsockBinding::gethostbyname("127.0.0.1");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->h_addr_list[0], nullptr);
    EXPECT_EQ(quint8(h->h_addr_list[0][0]), 127);
    // Names go to the lookup routine set here, never off the machine.
    const TNameLookup old = SetNameLookup([](const char* aName, QList<QByteArray>& aAddrs) {
        if (qstrcmp(aName, "switch.test") != 0)
            return WSAHOST_NOT_FOUND;
        aAddrs.append(QByteArray("\x0a\x01\x02\x03", 4));
        return 0;
    });
    EXPECT_EQ(WinsockBinding::gethostbyname("no-such-host.test"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    h = WinsockBinding::gethostbyname("switch.test");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "switch.test");
    ASSERT_NE(h->h_addr_list[0], nullptr);
    EXPECT_EQ(QByteArray(h->h_addr_list[0], 4), QByteArray("\x0a\x01\x02\x03", 4));
    // The address list ends with a null pointer: one address was supplied, so the second entry is
    // that end.
    EXPECT_EQ(h->h_addr_list[1], nullptr);
    SetNameLookup(old);

    TAddrInfoW hints;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    TAddrInfoW* res = nullptr;
    ASSERT_EQ(GetAddrInfoW(u"localhost", u"80", &hints, &res), 0);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->ai_family, AF_INET);
    EXPECT_EQ(::ntohs(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_port), 80);
    // The result list belongs to the caller, who has to release it with the matching call.
    FreeAddrInfoW(res);
    // A numeric-only lookup of a name fails without asking any resolver.
    TAddrInfoW numeric;
    numeric.ai_flags = AI_NUMERICHOST;
    EXPECT_EQ(GetAddrInfoW(u"no-such-host.test", nullptr, &numeric, &res), WSAHOST_NOT_FOUND);

    sockaddr_in a = Loopback(80);
    char16_t host[256];
    char16_t serv[32];
    // Both numeric flags ask for plain digits, so neither the host nor the service is turned into
    // a name.
    ASSERT_EQ(GetNameInfoW(reinterpret_cast<sockaddr*>(&a), sizeof(a), host, 256, serv, 32,
                           NI_NUMERICHOST | NI_NUMERICSERV), 0);
    EXPECT_EQ(QString::fromUtf16(host), "127.0.0.1");
    EXPECT_EQ(QString::fromUtf16(serv), "80");
}

TEST(WinsockBinding, AsyncHostLookupPostsItsResultAndCancelStopsIt)
{
    TSelectWindow w;
    std::vector<TMessage> got;
    // The lookup posts a message number other than the window's own Msg, so it is caught here and
    // marked as handled.
    w.WndHandler()->OnMessage = [&](TNetObject*, TMessage& m, bool& handled) {
        if (m.Msg == WM_USER + 77) {
            got.push_back(m);
            handled = true;
        }
    };
    // The lookup writes its result into this caller-owned buffer, which must stay alive until the
    // message arrives. The alignment is needed because it is read as a hostent afterwards.
    alignas(hostent) char buf[MAXGETHOSTSTRUCT];
    TAsyncHandle h = WSAAsyncGetHostByName(w.Handle(), WM_USER + 77, "127.0.0.1", buf, sizeof(buf));
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
    // WParam carries the request handle, which is how a receiver tells several pending lookups
    // apart.
    EXPECT_EQ(got[0].WParam, h);
    EXPECT_EQ(WSAGETASYNCERROR(got[0].LParam), 0);
    auto* he = reinterpret_cast<hostent*>(buf);
    EXPECT_EQ(quint8(he->h_addr_list[0][0]), 127);
    EXPECT_EQ(WSACancelAsyncRequest(h), SOCKET_ERROR); // already done
    // The handler refers to the local vector, which is destroyed before the window, so it must be
    // gone before the window's destructor runs.
    w.WndHandler()->OnMessage = nullptr;
}

namespace {

// Voluntary context switches of the threads named aName: each is one sleep
// the thread woke from. -1 when no thread has the name.
long WakeUpsOf(const QByteArray& aName)
{
    long total = -1;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // Linux cuts thread names to 15 characters, so a longer aName would never match;
        // NetCloseDrainer has exactly 15. The trim removes the newline that the kernel adds.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != aName)
            continue;
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        // A thread may end between the listing and this open; it is then passed over.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                total = qMax(total, 0L) + line.mid(24).trimmed().toLong();
    }
    return total;
}

} // namespace

// A gracefully closed stream is read until its peer ends; after that the
// drainer thread sleeps until there is something to drain again, instead of
// waking several times a second for the rest of the run.
TEST(WinsockBinding, DrainerSleepsOnceNothingIsLeftToDrain)
{
    TSelectWindow w;
    quint16 port = 0;
    TSocket l = Listen(w, port);
    TSocket c = Connect(w, port);
    ASSERT_TRUE(PumpUntil([&] { return w.Find(c, FD_CONNECT) && w.Find(l, FD_ACCEPT); }));
    TSocket a = WinsockBinding::accept(l, nullptr, nullptr);
    ASSERT_NE(a, INVALID_SOCKET);
    // Input nobody will read waits at the closing side.
    ASSERT_EQ(WinsockBinding::send(a, "unread", 6, 0), 6);
    ASSERT_TRUE(PumpUntil([&] { return w.Find(c, FD_READ); }));
    // On Linux a plain close with unread input sends a reset. The draining close must let the peer
    // see an ordinary end of stream instead, which the zero from recv below shows.
    ASSERT_EQ(closesocketDraining(c, 60000), 0);
    // The peer reads the end of the stream, then ends too.
    char buf[16];
    ASSERT_TRUE(PumpUntil([&] { return WinsockBinding::recv(a, buf, sizeof(buf), 0) == 0; }));
    closesocket(a);
    closesocket(l);
    // The thread must be found first: without it both readings in the loop would be -1, and equal
    // values would pass as quiet.
    ASSERT_TRUE(PumpUntil([] { return WakeUpsOf("NetCloseDrainer") >= 0; }));
    // Quiet: a whole second passes without a single wake-up. A loaded machine
    // may take a while to let the drainer finish its last round.
    bool quiet = false;
    // One quiet second is enough and ends the loop; the test fails only when 20 seconds in a row
    // each contain a wake-up.
    for (int tries = 0; tries < 20 && !quiet; ++tries) {
        const long before = WakeUpsOf("NetCloseDrainer");
        QThread::msleep(1000);
        quiet = WakeUpsOf("NetCloseDrainer") == before;
    }
    EXPECT_TRUE(quiet);
}
