#include "net/wsocket.h"
#include "net/winsock_binding.h"

#include "net/socket_peer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace socket_test;

namespace {

// Records every event of a socket as one line each.
struct TEventLog
{
    QStringList Lines;
    QByteArray Received;
    std::function<void(TCustomWSocket*)> OnData; // replaces the default read

    void Attach(TCustomWSocket& s)
    {
        s.OnChangeState = [this](TCustomWSocket*, TSocketState o, TSocketState n) {
            Lines << QStringLiteral("state %1>%2").arg(int(o)).arg(int(n));
        };
        s.OnSessionConnected = [this](TCustomWSocket*, uint16_t e) { Lines << QStringLiteral("connected %1").arg(e); };
        s.OnSessionClosed = [this](TCustomWSocket* so, uint16_t e) {
            Lines << QStringLiteral("closed %1 in %2").arg(e).arg(int(so->State()));
        };
        s.OnDataSent = [this](TCustomWSocket*, uint16_t e) { Lines << QStringLiteral("datasent %1").arg(e); };
        s.OnSendData = [this](TCustomWSocket*, int n) { Lines << QStringLiteral("senddata %1").arg(n); };
        s.OnDataAvailable = [this](TCustomWSocket* so, uint16_t e) {
            if (OnData) {
                OnData(so);
                return;
            }
            const QByteArray b = so->ReceiveStrA();
            Received += b;
            Lines << QStringLiteral("data %1 %2").arg(e).arg(b.size());
        };
    }
    bool Has(const QString& l) const { return Lines.contains(l); }
    int Count(const QString& l) const { return int(Lines.count(l)); }
};

QString StateChange(TSocketState o, TSocketState n)
{
    return QStringLiteral("state %1>%2").arg(int(o)).arg(int(n));
}

// A plain listener on a free loopback port, outside any socket's loop; its
// port in aPort. aRcvBuf > 0 sets its receive buffer before the bind.
void ConnectTo(TWSocket& s, int Port)
{
    s.SetAddr("127.0.0.1");
    s.SetPort(QString::number(Port));
    s.SetProto("tcp");
    s.Connect();
}

} // namespace

TEST(SocketSession, RefusedConnect)
{
    TEventLog log; // outlives the socket, whose destructor may still report
    TWSocket s;
    log.Attach(s);
    ConnectTo(s, ClosedPort());
    EXPECT_EQ(s.State(), wsConnecting);
    ASSERT_TRUE(WaitFor([&] { return log.Lines.size() >= 5; }));
    Pump(50);
    EXPECT_EQ(log.Lines, QStringList({StateChange(wsClosed, wsOpened), StateChange(wsOpened, wsConnecting),
                                      "connected 10061", StateChange(wsConnecting, wsClosed), "closed 0 in 8"}));
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(s.HSocket(), -1);
}

TEST(SocketSession, SendSplitsByBlockAndReportsDataSentOnce)
{
    TScriptedPeer peer("echo");
    TEventLog log; // outlives the socket, whose destructor may still report
    TWSocket s;
    log.Attach(s);
    ConnectTo(s, peer.Port());
    // A new connection is writable at once, which fires one OnDataSent.
    ASSERT_TRUE(WaitFor([&] { return log.Has("datasent 0"); }));
    EXPECT_EQ(s.GetXPort().toInt(), s.SessIpInfo().LocalPort.toInt());
    Pump(50);
    log.Lines.clear();

    QByteArray payload(5000, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 31);
    EXPECT_EQ(s.Send(payload.constData(), int(payload.size())), 5000);
    // OnDataSent never fires from inside Send.
    EXPECT_EQ(log.Lines, QStringList({"senddata 1460", "senddata 1460", "senddata 1460", "senddata 620"}));
    ASSERT_TRUE(WaitFor([&] { return log.Received.size() >= 5000 && log.Has("datasent 0"); }));
    Pump(100);
    EXPECT_EQ(log.Received, payload);
    EXPECT_EQ(log.Lines.filter("send").size(), 4);
    EXPECT_EQ(log.Count("datasent 0"), 1) << log.Lines.join("|").toStdString();
    EXPECT_EQ(s.WriteCount(), 5000);
    EXPECT_EQ(s.ReadCount(), 5000);
    EXPECT_EQ(s.BufferedByteCount(), 0);
    EXPECT_TRUE(s.AllSent());
    EXPECT_EQ(s.PeerAddr(), "127.0.0.1");
    EXPECT_EQ(s.PeerPort(), peer.PortText());

    // Zero bytes queue nothing and still end in OnDataSent from the loop.
    log.Lines.clear();
    EXPECT_EQ(s.Send(payload.constData(), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return log.Has("datasent 0"); }));
    EXPECT_EQ(log.Lines, QStringList({"datasent 0"}));
}

// A handler that sends again from OnDataSent gets the next OnDataSent from the
// loop, after its Send returned, once per emptied queue; reads of the same
// socket still get their turn, and a loop the handler runs itself still
// delivers its OnDataSent.
TEST(SocketSession, SendingFromDataSentKeepsTheEventOrder)
{
    TScriptedPeer peer("echo");
    TWSocket s;
    QByteArray sent, echoed;
    int dataSent = 0, sends = 0;
    bool inSend = false, sentInsideSend = false;
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { echoed += so->ReceiveStrA(); };
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
    Pump(50);

    // Keeps sending until the first echo is read: reads are never starved.
    s.OnDataSent = [&](TCustomWSocket* so, uint16_t e) {
        EXPECT_EQ(e, 0);
        sentInsideSend = sentInsideSend || inSend;
        ++dataSent;
        if (!echoed.isEmpty() || sends >= 200000)
            return;
        const QByteArray chunk = QByteArray::number(sends++).append(',');
        sent += chunk;
        inSend = true;
        so->SendStr(chunk);
        inSend = false;
    };
    EXPECT_EQ(s.SendStr(QByteArray("start,")), 6);
    sent.prepend("start,");
    ASSERT_TRUE(WaitFor([&] { return !echoed.isEmpty() && echoed.size() == sent.size(); }));
    // The last echo may be read before the loop hands out the last OnDataSent.
    WaitFor([&] { return dataSent >= sends + 1; });
    EXPECT_LT(sends, 200000) << "reads waited for the whole chain";
    EXPECT_FALSE(sentInsideSend);
    EXPECT_EQ(dataSent, sends + 1);
    EXPECT_EQ(echoed, sent);
    EXPECT_EQ(s.WriteCount(), sent.size());

    // A handler that waits in a loop of its own for the next OnDataSent gets it.
    int outer = 0, inner = 0;
    bool arrived = false;
    s.OnDataSent = [&](TCustomWSocket* so, uint16_t) {
        if (outer++ > 0) {
            ++inner;
            return;
        }
        so->SendStr(QByteArray("wait"));
        arrived = WaitFor([&] { return inner > 0; });
    };
    s.SendStr(QByteArray("go"));
    ASSERT_TRUE(WaitFor([&] { return outer >= 2; }));
    Pump(100);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 2);
}

TEST(SocketSession, PeerCloseWithUnreadBytes)
{
    TScriptedPeer peer("sendclose", "616263");
    TEventLog log; // outlives the socket, whose destructor may still report
    TWSocket s;
    log.Attach(s);
    TSocketState stateAtClose = wsInvalidState;
    s.OnSessionClosed = [&](TCustomWSocket* so, uint16_t e) {
        stateAtClose = so->State();
        log.Lines << QStringLiteral("closed %1").arg(e);
    };
    // Paused right after the connect, so the bytes and the peer's close are
    // both waiting when events resume; nothing fires while paused.
    s.OnSessionConnected = [&](TCustomWSocket* so, uint16_t) { so->Pause(); log.Lines << "connected"; };
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return log.Has("connected"); }));
    EXPECT_EQ(peer.WaitResult(), "eof 0");
    Pump(200);
    EXPECT_EQ(log.Lines.last(), "connected");
    s.Resume();
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsClosed; }));
    EXPECT_EQ(log.Received, "abc");
    const int iData = int(log.Lines.indexOf("data 0 3"));
    const int iClosed = int(log.Lines.indexOf("closed 0"));
    const int iState = int(log.Lines.indexOf(StateChange(wsConnected, wsClosed)));
    ASSERT_GE(iData, 0);
    EXPECT_LT(iData, iClosed);
    EXPECT_LT(iClosed, iState);
    EXPECT_EQ(stateAtClose, wsConnected);
    EXPECT_EQ(log.Count("closed 0"), 1);
}

TEST(SocketSession, PeerResetEndsSession)
{
    TScriptedPeer peer("reset");
    TEventLog log; // outlives the socket, whose destructor may still report
    TWSocket s;
    log.Attach(s);
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsClosed && log.Lines.size() >= 4; }));
    Pump(50);
    int closes = 0;
    for (const QString& l : log.Lines)
        if (l.startsWith("closed"))
            ++closes;
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(log.Has("closed 10054 in 5") || log.Has("closed 0 in 5")) << log.Lines.join("|").toStdString();
}

TEST(SocketSession, ResetRightAfterConnectGivesConnectThenClose)
{
    // A plain listener takes the connection and resets it before the socket's
    // loop ever looked at it: the connect still succeeded, so the events are
    // the connect (0), then the close with the reset (10054).
    int port = 0;
    const int l = ListenOnLoopback(port);
    ASSERT_GE(l, 0);

    TEventLog log; // outlives the socket, whose destructor may still report
    TWSocket s;
    log.Attach(s);
    ConnectTo(s, port);
    const int c = ::accept(l, nullptr, nullptr); // the handshake needs no loop
    ASSERT_GE(c, 0);
    const linger hard{1, 0};
    ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    ::close(c);
    ::close(l);

    ASSERT_TRUE(WaitFor([&] { return s.State() == wsClosed && !log.Lines.filter("closed").isEmpty(); }));
    Pump(50);
    const QStringList events = log.Lines.filter(QRegularExpression("^(connected|closed)"));
    EXPECT_EQ(events, QStringList({"connected 0", "closed 10054 in 5"})) << log.Lines.join("|").toStdString();
    EXPECT_TRUE(log.Has(StateChange(wsConnecting, wsConnected)));
}

TEST(SocketSession, LocalCloseOrderAndPeerSeesEnd)
{
    TScriptedPeer peer("read");
    TEventLog log; // outlives the socket, whose destructor may still report
    TWSocket s;
    log.Attach(s);
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
    log.Lines.clear();
    s.Close();
    EXPECT_EQ(log.Lines, QStringList({StateChange(wsConnected, wsClosed), "closed 0 in 8"}));
    // The default linger (on, 0 seconds, not set by the application) is a
    // graceful end, not a reset.
    EXPECT_EQ(peer.WaitResult(), "eof 0");
    // Closing again does nothing.
    log.Lines.clear();
    s.Close();
    EXPECT_TRUE(log.Lines.isEmpty());
}

TEST(SocketSession, LingerOnZeroSetByTheApplicationResets)
{
    TScriptedPeer peer("read");
    TWSocket s;
    s.SetLingerOnOff(wsLingerOn);
    s.SetLingerTimeout(0);
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
    s.Close();
    EXPECT_EQ(peer.WaitResult(), "reset 0");
}

// Sent, OnDataSent, Close: everything reaches a peer that reads late (its
// buffers are full when the close comes), then the end of the stream.
TEST(SocketSession, CloseAfterDataSentDeliversEverything)
{
    for (int total : {1 << 20, 8 << 20, 100 << 20}) {
        SCOPED_TRACE(total);
        TScriptedPeer peer("lateread");
        TEventLog log;
        TWSocket s;
        log.Attach(s);
        s.OnSendData = nullptr;
        QByteArray data(total, Qt::Uninitialized);
        for (int i = 0; i < total; ++i)
            data[i] = char((uint32_t(i) * 2654435761u) >> 23);
        s.OnSessionConnected = [&](TCustomWSocket* so, uint16_t e) {
            if (e == 0)
                so->Send(data.constData(), total);
        };
        ConnectTo(s, peer.Port());
        ASSERT_TRUE(WaitFor([&] { return log.Has("datasent 0") || log.Lines.filter("closed").size() > 0; }));
        s.Close();
        EXPECT_EQ(log.Lines.filter("closed"), QStringList{"closed 0 in 8"});
        EXPECT_EQ(peer.WaitResult(), QStringLiteral("eof %1").arg(total));
        EXPECT_EQ(peer.Sha256(), QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    }
}

// A close waits for what is queued, however long the peer takes to read;
// destroying the socket instead discards it, and the peer sees a reset, not
// a clean end.
TEST(SocketSession, CloseWithQueuedBytesWaitsDestroyResets)
{
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        TScriptedPeer peer("silent");
        TEventLog log;
        auto s = std::make_unique<TWSocket>();
        log.Attach(*s);
        s->OnSendData = nullptr;
        ConnectTo(*s, peer.Port());
        ASSERT_TRUE(WaitFor([&] { return s->State() == wsConnected; }));
        const int total = 8 * 1024 * 1024;
        QByteArray big(total, 'q');
        s->Send(big.constData(), total);
        ASSERT_GT(s->BufferedByteCount(), 0);
        log.Lines.clear();
        if (destroy) {
            s.reset();
            EXPECT_TRUE(log.Lines.filter("closed").isEmpty());
            peer.CloseInput();
            EXPECT_TRUE(peer.WaitResult().startsWith("reset"));
            continue;
        }
        s->Close();
        Pump(500);
        EXPECT_EQ(s->State(), wsConnected);
        EXPECT_TRUE(log.Lines.isEmpty());
        peer.CloseInput(); // now it reads
        EXPECT_EQ(peer.WaitResult(60000), QStringLiteral("eof %1").arg(total));
        ASSERT_TRUE(WaitFor([&] { return s->State() == wsClosed; }));
        EXPECT_EQ(log.Lines.filter(QRegularExpression("^(state|closed)")),
                  QStringList({StateChange(wsConnected, wsClosed), "closed 0 in 8"}));
    }
}

TEST(SocketSession, GracefulCloseWithLingerOffDeliversEverything)
{
    TScriptedPeer peer("read");
    TWSocket s;
    s.SetLingerOnOff(wsLingerOff);
    bool connected = false;
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { connected = e == 0; };
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return connected; }));
    QByteArray data(100000, 'x');
    s.Send(data.constData(), int(data.size()));
    s.Flush();
    EXPECT_TRUE(s.AllSent());
    s.Close();
    EXPECT_EQ(peer.WaitResult(), "eof 100000");
}

TEST(SocketSession, AbortDiscardsQueueAndClosesWithoutShutdown)
{
    TScriptedPeer peer("silent");
    TEventLog log; // outlives the socket, whose destructor may still report
    TWSocket s;
    log.Attach(s);
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
    QByteArray big(8 * 1024 * 1024, 'a');
    s.Send(big.constData(), int(big.size()));
    ASSERT_GT(s.BufferedByteCount(), 0);
    log.Lines.clear();
    s.Abort();
    EXPECT_EQ(s.BufferedByteCount(), 0);
    EXPECT_EQ(log.Lines, QStringList({StateChange(wsConnected, wsClosed), "closed 0 in 8"}));
    EXPECT_EQ(s.HSocket(), -1);
    // An abort resets the connection.
    peer.CloseInput();
    EXPECT_TRUE(peer.WaitResult().startsWith("reset"));
}

TEST(SocketSession, CloseDelayedInsideDataHandler)
{
    TScriptedPeer peer("echo");
    TEventLog log; // outlives the socket, whose destructor may still report
    TWSocket s;
    log.Attach(s);
    bool closeAsked = false;
    log.OnData = [&](TCustomWSocket* so) {
        log.Received += so->ReceiveStrA();
        log.Lines << "data";
        if (!closeAsked && log.Received.size() >= 5) {
            closeAsked = true;
            so->CloseDelayed();
            // Returns at once; the session is still open.
            EXPECT_EQ(so->State(), wsConnected);
            log.Lines << "close asked";
        }
    };
    s.OnSessionConnected = [&](TCustomWSocket* so, uint16_t) { so->SendStr(QByteArray("hello")); };
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsClosed; }));
    EXPECT_EQ(log.Received, "hello");
    const int asked = int(log.Lines.indexOf("close asked"));
    ASSERT_GE(asked, 0);
    const QStringList tail = log.Lines.mid(asked + 1);
    EXPECT_EQ(tail.filter("state").value(0), StateChange(wsConnected, wsClosed));
    EXPECT_EQ(tail.last(), "closed 0 in 8");
    EXPECT_EQ(log.Count("closed 0 in 8"), 1);
}

TEST(SocketSession, PartialWritesWhenPeerDoesNotRead)
{
    TScriptedPeer peer("silent");
    TEventLog log; // outlives the socket, whose destructor may still report
    TWSocket s;
    log.Attach(s);
    s.SetLingerOnOff(wsLingerOff);
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
    // Nothing waiting: an empty string and "would block".
    EXPECT_TRUE(s.ReceiveStrA().isEmpty());
    EXPECT_EQ(s.LastError(), WinsockBinding::WSAEWOULDBLOCK);
    log.Lines.clear();
    const int total = 8 * 1024 * 1024;
    QByteArray big(total, 'b');
    EXPECT_EQ(s.Send(big.constData(), total), total);
    Pump(200);
    // The kernel took part of it; the rest waits in the queue and no
    // OnDataSent fires while it does.
    EXPECT_GT(s.BufferedByteCount(), 0);
    EXPECT_LT(s.BufferedByteCount(), total);
    EXPECT_EQ(s.BufferedByteCount() + s.WriteCount(), total);
    EXPECT_FALSE(s.AllSent());
    EXPECT_FALSE(log.Has("datasent 0"));
    // Every write was reported before its bytes left the queue.
    qint64 reported = 0;
    for (const QString& l : log.Lines)
        if (l.startsWith("senddata "))
            reported += l.mid(9).toInt();
    EXPECT_EQ(reported, s.WriteCount());
    s.Close();
}

TEST(SocketSession, SlowReaderGetsEverythingThenDataSent)
{
    // Small blocks and blocks larger than the system's buffer: a short write
    // must not stall the queue.
    for (int block : {1460, 1 << 20}) {
        TScriptedPeer peer("read");
        TEventLog log;
        TWSocket s;
        log.Attach(s);
        s.SetBufSize(block);
        s.SetLingerOnOff(wsLingerOff);
        ConnectTo(s, peer.Port());
        ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
        Pump(50);
        log.Lines.clear();
        const int total = 16 * 1024 * 1024;
        QByteArray big(total, 'c');
        s.Send(big.constData(), total);
        ASSERT_TRUE(WaitFor([&] { return log.Has("datasent 0"); })) << block;
        EXPECT_EQ(log.Count("datasent 0"), 1);
        EXPECT_EQ(s.WriteCount(), total);
        EXPECT_EQ(s.BufferedByteCount(), 0);
        s.Close();
        EXPECT_EQ(peer.WaitResult(), QStringLiteral("eof %1").arg(total));
    }
}

TEST(SocketSession, QueuedBlocksLeaveInOrderThroughShortWrites)
{
    // A reader that starts late and reads in odd sizes makes the system take
    // the queue in uneven pieces that end inside blocks.
    int port = 0;
    const int l = ListenOnLoopback(port, {.RcvBuf = 16384});
    ASSERT_GE(l, 0);
    QByteArray got;
    std::thread reader([&] {
        const int c = ::accept(l, nullptr, nullptr);
        QThread::msleep(300);
        char buf[7001];
        for (int i = 0;; ++i) {
            const ssize_t r = ::recv(c, buf, 1 + (i * 977) % sizeof(buf), 0);
            if (r <= 0)
                break;
            got.append(buf, int(r));
        }
        ::close(c);
    });
    TEventLog log;
    TWSocket s;
    log.Attach(s);
    s.SetLingerOnOff(wsLingerOff);
    ConnectTo(s, port);
    ASSERT_TRUE(WaitFor([&] { return log.Has("datasent 0"); }));
    s.SetSocketSndBufSize(32768); // the system takes a part of a large Send
    log.Lines.clear();
    // A handler that sends while a Send is being written: its bytes follow
    // everything sent before, whatever part of that the system took.
    bool inSend = false, nested = false;
    QByteArray sent;
    const auto report = s.OnSendData;
    s.OnSendData = [&](TCustomWSocket* so, int n) {
        report(so, n);
        if (inSend && !nested) {
            nested = true;
            so->Send("<nested>", 8);
        }
    };
    // The first Send meets an empty queue and more than the system takes.
    const int sizes[] = {700000, 1, 1459, 3000, 1460, 5, 2920, 1 << 20};
    for (int k = 0; k < int(std::size(sizes)); ++k) {
        const int n = sizes[k];
        QByteArray part(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            part[i] = char((sent.size() + i) * 131 % 251);
        inSend = true;
        const bool before = nested;
        EXPECT_EQ(s.Send(part.constData(), n), n);
        inSend = false;
        sent += part;
        if (nested && !before)
            sent += "<nested>";
    }
    EXPECT_TRUE(nested);
    // Sends that the system took at once each report the empty queue.
    ASSERT_TRUE(WaitFor([&] { return s.AllSent() && log.Lines.last() == "datasent 0"; }, 30000));
    EXPECT_EQ(s.WriteCount(), sent.size());
    EXPECT_EQ(s.BufferedByteCount(), 0);
    qint64 reported = 0;
    for (const QString& line : log.Lines)
        if (line.startsWith("senddata ")) {
            const int n = line.mid(9).toInt();
            EXPECT_GT(n, 0);
            EXPECT_LE(n, 1460); // never more than one block per report
            reported += n;
        }
    EXPECT_EQ(reported, sent.size());
    s.Close();
    reader.join();
    ::close(l);
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();
}

TEST(SocketSession, SendWhileConnectingClosesWith10057)
{
    TScriptedPeer peer("read");
    TEventLog log; // outlives the socket, whose destructor may still report
    TWSocket s;
    log.Attach(s);
    s.OnError = [&](TCustomWSocket*) { log.Lines << "error"; };
    ConnectTo(s, peer.Port());
    ASSERT_EQ(s.State(), wsConnecting);
    EXPECT_EQ(s.Send("x", 1), -1);
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(s.LastError(), WinsockBinding::WSAENOTCONN);
    EXPECT_TRUE(log.Has("closed 10057 in 3"));
    EXPECT_TRUE(log.Has("error"));
    Pump(100);
    EXPECT_FALSE(log.Has("connected 0"));
}

TEST(SocketSession, NoDataHandlerDiscardsIncoming)
{
    TScriptedPeer peer("echo");
    TWSocket s;
    bool connected = false;
    s.OnSessionConnected = [&](TCustomWSocket* so, uint16_t) {
        connected = true;
        QByteArray d(3000, 'q');
        so->Send(d.constData(), int(d.size()));
    };
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return s.ReadCount() == 3000; }));
    EXPECT_TRUE(connected);
    EXPECT_EQ(s.RcvdCount(), 0);
}

TEST(SocketSession, NoReceiveLoopFiresOncePerReadEvent)
{
    TScriptedPeer peer("echo");
    TWSocket s;
    s.SetComponentOptions({wsoNoReceiveLoop});
    int calls = 0;
    QByteArray got;
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        ++calls;
        char buf[10];
        const int n = so->Receive(buf, sizeof(buf));
        if (n > 0)
            got.append(buf, n);
    };
    s.OnSessionConnected = [&](TCustomWSocket* so, uint16_t) { so->SendStr(QByteArray(35, 'z')); };
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return got.size() == 35; }));
    // Ten bytes per event: each read event fired the handler once.
    EXPECT_EQ(calls, 4);
}

TEST(SocketSession, DestroyWhileConnectedFiresNoSessionClosed)
{
    TScriptedPeer peer("read");
    bool closedFired = false;
    {
        TWSocket s;
        s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { closedFired = true; };
        ConnectTo(s, peer.Port());
        ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
    }
    EXPECT_FALSE(closedFired);
    EXPECT_FALSE(peer.WaitResult().isEmpty());
}

TEST(SocketSession, ConnectAgainAfterClose)
{
    TScriptedPeer peer1("echo");
    TScriptedPeer peer2("echo");
    TEventLog log; // outlives the socket, whose destructor may still report
    TWSocket s;
    log.Attach(s);
    ConnectTo(s, peer1.Port());
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
    s.Close();
    ConnectTo(s, peer2.Port());
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
    s.SendStr(QByteArray("again"));
    ASSERT_TRUE(WaitFor([&] { return log.Received == "again"; }));
    EXPECT_EQ(log.Count("connected 0"), 2);
}

TEST(SocketSession, CounterTracksTicks)
{
    TScriptedPeer peer("echo");
    TEventLog log;
    TWSocket s;
    s.CreateCounter();
    ASSERT_NE(s.Counter(), nullptr);
    log.Attach(s);
    s.OnSessionConnected = [&](TCustomWSocket* so, uint16_t) { so->SendStr(QByteArray("tick")); };
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return log.Received == "tick"; }));
    EXPECT_GT(s.Counter()->ConnectTick, 0);
    EXPECT_GE(s.Counter()->LastSendTick, s.Counter()->ConnectTick);
    EXPECT_GE(s.Counter()->LastRecvTick, s.Counter()->LastSendTick);
    EXPECT_EQ(s.Counter()->LastAliveTick(), s.Counter()->LastRecvTick);
}

#include "net/net_logger.h"

TEST(SocketSession, DebugLogLinesByOption)
{
    TScriptedPeer peer("echo");
    TNetLogger logger(nullptr);
    QStringList lines;
    logger.SetLogOptions({loDestEvent, loWsockInfo, loWsockDump});
    logger.SetOnNetLogEvent([&](TNetObject*, TLogOption, const QString& m) { lines << m; });
    TWSocket s;
    s.SetNetLogger(&logger);
    ConnectTo(s, peer.Port());
    // Not connected yet: no local port to report.
    EXPECT_EQ(s.GetXPort(), "error");
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
    ASSERT_TRUE(WaitFor([&] { return !lines.filter("TriggerDataSent handle=").isEmpty(); }));
    const QString prefix = QStringLiteral("%1 ").arg(quint64(reinterpret_cast<quintptr>(&s)), 16, 16, QLatin1Char('0')).toUpper();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(prefix + "Socket handle created handle="));
    EXPECT_EQ(lines[1], prefix + "TWSocket will connect to 127.0.0.1:" + peer.PortText());
    // Flush with nothing queued returns at once.
    s.Flush();
    s.SetNetLogger(nullptr);
    const qsizetype n = lines.size();
    s.Close();
    EXPECT_EQ(lines.size(), n);
}

TEST(SocketSession, WaitForCloseReadsUntilPeerEnds)
{
    TScriptedPeer peer("sendclose", "78797a");
    QByteArray got;
    TWSocket s;
    bool connected = false;
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { got += so->ReceiveStrA(); };
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { connected = e == 0; };
    ConnectTo(s, peer.Port());
    // Stops the loop wait as soon as the connect is done; the peer's bytes
    // and close may already be waiting.
    ASSERT_TRUE(WaitFor([&] { return connected; }));
    s.WaitForClose();
    // The wait ends at the end of the stream; the close event then closes.
    EXPECT_TRUE(WaitFor([&] { return s.State() == wsClosed; }));
    // The wait drops one byte whenever it finds none announced yet.
    EXPECT_TRUE(got.endsWith("yz") || got.endsWith("z")) << got.constData();
}

TEST(SocketSession, IPv6LoopbackSession)
{
    TScriptedPeer peer("echo6");
    TEventLog log;
    TWSocket s;
    log.Attach(s);
    s.SetSocketFamily(sfAny);
    s.SetAddr("::1");
    EXPECT_EQ(s.SocketFamily(), sfIPv6);
    s.SetPort(peer.PortText());
    s.OnSessionConnected = [&](TCustomWSocket* so, uint16_t e) {
        log.Lines << QStringLiteral("connected %1").arg(e);
        so->SendStr(QByteArray("six"));
    };
    s.Connect();
    ASSERT_TRUE(WaitFor([&] { return log.Received == "six"; }));
    EXPECT_EQ(s.AddrResolvedStr(), "::1");
    EXPECT_EQ(s.CurrentSocketFamily(), sfIPv6);
    EXPECT_EQ(s.PeerAddr(), "::1");
    EXPECT_EQ(s.GetXAddr(), "::1");
    EXPECT_EQ(s.SessIpInfo().SocFamily, sfIPv6);
    s.Close();
    // After the close the family learned from the handle is forgotten.
    s.SetAddr("localhost");
    EXPECT_EQ(s.SocketFamily(), sfAny);
}

TEST(SocketSession, AddressListChangeNotification)
{
    // Needs the right to add an address to the loopback interface.
    if (::geteuid() != 0 || QStandardPaths::findExecutable("ip").isEmpty())
        GTEST_SKIP() << "cannot change interface addresses here";
    TScriptedPeer peer("read");
    TWSocket s;
    int changes = 0;
    s.SetOnAddressListChanged([&](TCustomWSocket*, uint16_t e) {
        EXPECT_EQ(e, 0);
        ++changes;
    });
    EXPECT_TRUE(s.ComponentOptions().Contains(wsoNotifyAddressListChange));
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
    const QString addr = QStringLiteral("127.0.0.%1/8").arg(100 + (::getpid() % 100));
    if (QProcess::execute("ip", {"addr", "add", addr, "dev", "lo"}) != 0)
        GTEST_SKIP() << "cannot change interface addresses here";
    const bool seen = WaitFor([&] { return changes > 0; });
    QProcess::execute("ip", {"addr", "del", addr, "dev", "lo"});
    EXPECT_TRUE(seen);
    // One notification per request.
    Pump(300);
    EXPECT_EQ(changes, 1);
    s.SetOnAddressListChanged(nullptr);
    EXPECT_FALSE(s.ComponentOptions().Contains(wsoNotifyAddressListChange));
}
