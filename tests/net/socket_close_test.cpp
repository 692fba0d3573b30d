// How a session ends while bytes are still queued: a graceful close and a
// shutdown of the sending side wait for them, a peer's end of the stream
// ends reading only, and each session reports its end once, with an error
// whenever bytes were lost. Against real peers on loopback.
#include "net/winsock_binding.h"
#include "net/wsocket.h"

#include "net/socket_peer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QProcess>

using namespace socket_test;

namespace {

constexpr int kTotal = 8 * 1024 * 1024;

// The bytes of a stream: byte i is i mod 251, as half_close_client.py makes them.
QByteArray Pattern(int aTotal)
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

// The end events of a socket and the state it was in at each.
struct TEnds
{
    QStringList Lines;
    void Attach(TCustomWSocket& s)
    {
        s.OnSessionClosed = [this](TCustomWSocket* so, uint16_t e) {
            Lines << QStringLiteral("closed %1 queued %2").arg(e).arg(so->BufferedByteCount());
        };
        s.OnChangeState = [this](TCustomWSocket*, TSocketState, TSocketState n) {
            if (n == wsClosed)
                Lines << QStringLiteral("state closed");
        };
    }
    int Closes() const { return int(Lines.filter(QStringLiteral("closed ")).size()); }
};

void ConnectTo(TWSocket& s, int aPort)
{
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(QString::number(aPort));
    s.SetProto(QStringLiteral("tcp"));
    s.Connect();
}

} // namespace

// Send 8 MiB, then end at once, to a peer that reads slowly: everything
// arrives, then the end of the stream; the session ends once, cleanly, after
// the last byte left. A Close waits for the queue (Send then refused), a
// Shutdown of the sending side as well (the peer's close then ends the
// session); an Abort while waiting discards and resets.
TEST(SocketClose, EndRightAfterSendWaitsForTheQueue)
{
    enum class TEnd { Close, Shutdown, CloseThenAbort };
    const QByteArray data = Pattern(kTotal);
    for (TEnd end : {TEnd::Close, TEnd::Shutdown, TEnd::CloseThenAbort}) {
        SCOPED_TRACE(int(end));
        TScriptedPeer peer(QStringLiteral("slowread"));
        TEnds ends;
        TWSocket s;
        ends.Attach(s);
        int errors = 0;
        s.OnError = [&](TCustomWSocket*) { ++errors; };
        ConnectTo(s, peer.Port());
        ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
        ASSERT_EQ(s.Send(data.constData(), kTotal), kTotal);
        ASSERT_GT(s.BufferedByteCount(), 0) << "the peer took everything at once: nothing to wait for";
        if (end == TEnd::Shutdown)
            s.Shutdown(1);
        else
            s.Close();
        // The end waits; nothing joins the queue meanwhile, and LastError
        // says why, with the send exception off as well.
        EXPECT_EQ(s.State(), wsConnected);
        EXPECT_EQ(ends.Closes(), 0);
        SetSendException(s, false);
        EXPECT_EQ(s.Send("x", 1), -1);
        EXPECT_EQ(s.LastError(), WinsockBinding::WSAESHUTDOWN);
        EXPECT_EQ(errors, 0);
        SetSendException(s, true);
        EXPECT_EQ(s.Send("x", 1), -1);
        EXPECT_EQ(s.LastError(), WinsockBinding::WSAESHUTDOWN);
        EXPECT_EQ(errors, 1);
        if (end == TEnd::CloseThenAbort) {
            s.Abort();
            peer.Signal();
            EXPECT_EQ(ends.Lines, QStringList({"state closed", "closed 0 queued 0"}));
            EXPECT_TRUE(peer.WaitResult().startsWith("reset"));
            continue;
        }
        peer.Signal(); // the peer starts reading only now
        const QString result = peer.WaitResult(120000);
        EXPECT_EQ(result, QStringLiteral("eof %1").arg(kTotal));
        EXPECT_EQ(peer.Sha256(), Sha256Hex(data));
        ASSERT_TRUE(WaitFor([&] { return s.State() == wsClosed; }));
        Pump(200);
        // Local close: the state changes, then the close event; after a
        // shutdown, the peer's close ends the session as usual.
        const QStringList expected = end == TEnd::Close ? QStringList({"state closed", "closed 0 queued 0"})
                                                         : QStringList({"closed 0 queued 0", "state closed"});
        EXPECT_EQ(ends.Lines, expected);
        EXPECT_EQ(s.WriteCount(), kTotal);
        // Once closed, a Send finds no connection.
        SetSendException(s, false);
        EXPECT_EQ(s.Send("x", 1), -1);
        EXPECT_EQ(s.LastError(), WinsockBinding::WSAENOTCONN);
        SetSendException(s, true);
        EXPECT_EQ(s.Send("x", 1), -1);
        EXPECT_EQ(s.LastError(), WinsockBinding::WSAENOTCONN);
        EXPECT_EQ(errors, 2);
        EXPECT_EQ(ends.Closes(), 1);
    }
}

// A request, the end of the sending side, then the peer's answer, which
// comes only after that end: a Send meanwhile is refused (WSAESHUTDOWN, the
// exception when it is on) and changes nothing, whether the shutdown took
// effect at once or after the queued request left; the whole answer
// arrives and the session ends cleanly when the peer closes.
TEST(SocketClose, SendAfterShutdownIsRefusedAndTheAnswerArrives)
{
    constexpr int kAnswer = 1024 * 1024;
    for (int requestSize : {5, kTotal}) {
        SCOPED_TRACE(requestSize);
        const QByteArray request = Pattern(requestSize);
        TScriptedPeer peer(QStringLiteral("answer"), QString::number(kAnswer));
        TEnds ends;
        TWSocket s;
        ends.Attach(s);
        int errors = 0;
        QByteArray answer;
        QStringList strays; // the Send in the answer's first data event
        s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
            const QByteArray b = so->ReceiveStrA();
            if (!b.isEmpty() && answer.isEmpty()) {
                SetSendException(*so, false);
                const int r = so->Send("stray", 5);
                strays << QStringLiteral("%1 %2").arg(r).arg(so->LastError());
            }
            answer += b;
        };
        ConnectTo(s, peer.Port());
        ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
        ASSERT_EQ(s.Send(request.constData(), requestSize), requestSize);
        if (requestSize == kTotal) {
            ASSERT_GT(s.BufferedByteCount(), 0) << "the peer took everything at once: nothing to wait for";
        } else {
            ASSERT_TRUE(WaitFor([&] { return s.BufferedByteCount() == 0; }));
        }
        s.Shutdown(1);

        SetSendException(s, false);
        EXPECT_EQ(s.Send("stray", 5), -1);
        EXPECT_EQ(s.LastError(), WinsockBinding::WSAESHUTDOWN);
        SetSendException(s, true);
        bool raised = false;
        try {
            s.Send("stray", 5);
        } catch (const ESocketException& e) {
            raised = true;
            EXPECT_EQ(e.ErrorCode(), WinsockBinding::WSAESHUTDOWN);
        }
        EXPECT_TRUE(raised);
        EXPECT_EQ(s.LastError(), WinsockBinding::WSAESHUTDOWN);
        s.OnError = [&](TCustomWSocket*) { ++errors; };
        EXPECT_EQ(s.Send("stray", 5), -1);
        EXPECT_EQ(errors, 1);
        s.OnError = nullptr;
        EXPECT_EQ(s.State(), wsConnected);
        EXPECT_TRUE(ends.Lines.isEmpty()) << ends.Lines.join('|').toStdString();

        peer.Signal();
        ASSERT_TRUE(WaitFor([&] { return s.State() == wsClosed; }, 120000));
        Pump(200);
        EXPECT_EQ(peer.WaitResult(), QStringLiteral("eof %1").arg(requestSize));
        EXPECT_EQ(peer.Sha256(), Sha256Hex(request));
        EXPECT_EQ(strays, QStringList{QStringLiteral("-1 %1").arg(WinsockBinding::WSAESHUTDOWN)});
        EXPECT_EQ(answer.size(), kAnswer);
        EXPECT_TRUE(answer == Pattern(kAnswer));
        EXPECT_EQ(ends.Lines, QStringList({"closed 0 queued 0", "state closed"}));
        EXPECT_EQ(s.WriteCount(), requestSize);
    }
}

// An echo server on the listening socket; the client sends 8 MiB, ends its
// sending side and reads slowly: it gets the whole echo and then the end of
// the stream, and the server reports a clean end once the echo is out. A
// client that resets instead costs the echo, and the server says so.
TEST(SocketClose, PeerEndOfStreamEndsReadingNotTheQueuedEcho)
{
    const QByteArray data = Pattern(kTotal);
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        TWSocket server;
        server.SetAddr(QStringLiteral("127.0.0.1"));
        server.SetPort(QStringLiteral("0"));
        server.Listen();
        ASSERT_EQ(server.State(), wsListening);
        TWSocket echo;
        TEnds ends;
        ends.Attach(echo);
        qint64 received = 0;
        echo.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
            const QByteArray b = so->ReceiveStrA();
            received += b.size();
            if (!b.isEmpty())
                so->Send(b.constData(), int(b.size()));
        };
        server.OnSessionAvailable = [&](TCustomWSocket* so, uint16_t) { echo.Dup(so->Accept()); };

        QProcess client;
        QStringList args{QStringLiteral(VESK_SOURCE_DIR "/tests/net/peers/half_close_client.py"), server.GetXPort(),
                         QString::number(kTotal)};
        if (reset)
            args << QStringLiteral("reset");
        test_peers::StartPeer(client, QStringLiteral("python3"), args);
        QByteArray out;
        ASSERT_TRUE(WaitFor([&] {
            out += client.readAllStandardOutput();
            return out.contains("END ");
        }, 120000)) << out.toStdString();
        ASSERT_TRUE(WaitFor([&] { return echo.State() == wsClosed; }));
        Pump(200);
        ASSERT_EQ(ends.Closes(), 1) << ends.Lines.join('|').toStdString();
        if (!reset) {
            EXPECT_EQ(received, kTotal);
            EXPECT_TRUE(out.contains(QStringLiteral("END eof %1").arg(kTotal).toLatin1())) << out.toStdString();
            EXPECT_TRUE(out.contains("SHA256 " + Sha256Hex(data))) << out.toStdString();
            // Reported once the last byte left, as a peer's close is.
            EXPECT_EQ(ends.Lines, QStringList({"closed 0 queued 0", "state closed"}));
        } else {
            // The echo could not all be delivered: not a clean end.
            EXPECT_FALSE(ends.Lines.contains("closed 0 queued 0")) << ends.Lines.join('|').toStdString();
        }
        client.waitForFinished(test_peers::kReadyLimitMs);
    }
}

// A connection reset ends the session with one close event: when a write
// finds it (the close then writes nothing more), when a handler's query
// inside the close event's own receive loop finds it first, and when the
// close event's handler answers and its write finds the reset (the end is
// reported already).
TEST(SocketClose, OneResetRaisesOneSessionClosed)
{
    enum class TFinder { Write, Query, AnswerInCloseEvent };
    for (TFinder finder : {TFinder::Write, TFinder::Query, TFinder::AnswerInCloseEvent}) {
        SCOPED_TRACE(int(finder));
        TScriptedPeer peer(QStringLiteral("reset"));
        TEnds ends;
        TWSocket s;
        ends.Attach(s);
        s.OnError = [](TCustomWSocket*) {};
        s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
            so->ReceiveStrA();
            if (finder == TFinder::Query)
                so->GetPeerAddr(); // finds the connection gone (10057)
        };
        int answers = 0;
        if (finder == TFinder::AnswerInCloseEvent) {
            s.OnSessionClosed = [&](TCustomWSocket* so, uint16_t e) {
                ends.Lines << QStringLiteral("closed %1 queued %2").arg(e).arg(so->BufferedByteCount());
                if (answers++ == 0 && so->State() == wsConnected)
                    so->SendStr(QByteArray("bye"));
            };
        }
        bool connected = false;
        s.OnSessionConnected = [&](TCustomWSocket* so, uint16_t e) {
            connected = e == 0;
            if (finder == TFinder::Write)
                so->Pause(); // the reset is found by the next write, not by a read event
        };
        ConnectTo(s, peer.Port());
        ASSERT_TRUE(WaitFor([&] { return connected; }));
        EXPECT_EQ(peer.WaitResult(), "reset 0");
        if (finder == TFinder::Write) {
            Pump(200);
            const QByteArray some(64 * 1024, 'r');
            s.Send(some.constData(), int(some.size()));
            s.Resume();
        }
        ASSERT_TRUE(WaitFor([&] { return s.State() == wsClosed && ends.Closes() > 0; }));
        Pump(300);
        EXPECT_EQ(ends.Closes(), 1) << ends.Lines.join('|').toStdString();
        EXPECT_TRUE(ends.Lines.filter(QStringLiteral("closed 0 ")).isEmpty()) << ends.Lines.join('|').toStdString();
    }
}

// A graceful close, or a shutdown of the sending side, to a peer that reads
// nothing gives up once nothing moved for the socket's stall time (60 s
// unless set): the queue goes, the connection is reset, and the close
// reports the time-out, once.
TEST(SocketClose, StalledGracefulCloseGivesUp)
{
    enum class TEnd { Close, CloseDelayed, Shutdown };
    const QByteArray data = Pattern(4 * 1024 * 1024);
    for (TEnd end : {TEnd::Close, TEnd::CloseDelayed, TEnd::Shutdown}) {
        SCOPED_TRACE(int(end));
        TScriptedPeer peer(QStringLiteral("silent"));
        TEnds ends;
        TWSocket s;
        ends.Attach(s);
        EXPECT_EQ(s.CloseStallTimeout(), 60000);
        s.SetCloseStallTimeout(1500);
        ConnectTo(s, peer.Port());
        ASSERT_TRUE(WaitFor([&] { return s.State() == wsConnected; }));
        ASSERT_EQ(s.Send(data.constData(), int(data.size())), int(data.size()));
        ASSERT_GT(s.BufferedByteCount(), 0);
        if (end == TEnd::CloseDelayed)
            s.CloseDelayed();
        else if (end == TEnd::Shutdown)
            s.Shutdown(1);
        else
            s.Close();
        ASSERT_TRUE(WaitFor([&] { return s.State() == wsClosed; })) << "the end never came";
        Pump(200);
        EXPECT_EQ(ends.Lines, QStringList({"state closed", QStringLiteral("closed %1 queued 0").arg(WinsockBinding::WSAETIMEDOUT)}));
        EXPECT_EQ(s.BufferedByteCount(), 0);
        peer.CloseInput();
        EXPECT_TRUE(peer.WaitResult().startsWith("reset"));
    }
}

// An exception that escapes an event handler aborts the connection with
// what is still queued: the close reports the loss (WSAECONNABORTED), and
// the exception reaches the background handler or, when none is set, the
// program's log.
TEST(SocketClose, HandlerExceptionAbortsAndSaysSo)
{
    const QByteArray data = Pattern(kTotal);
    for (bool handled : {false, true}) {
        SCOPED_TRACE(handled);
        TLogCapture log;
        TScriptedPeer peer(QStringLiteral("slowread"));
        TEnds ends;
        TWSocket s;
        ends.Attach(s);
        QString caught;
        if (handled)
            s.SetOnBgException([&](TNetObject*, const std::exception& e, bool&) { caught = QString::fromUtf8(e.what()); });
        s.OnSessionConnected = [&](TCustomWSocket* so, uint16_t) {
            so->Send(data.constData(), kTotal);
            throw std::runtime_error("the handler failed");
        };
        ConnectTo(s, peer.Port());
        ASSERT_TRUE(WaitFor([&] { return s.State() == wsClosed; }));
        Pump(200);
        EXPECT_EQ(ends.Lines, QStringList({"state closed", QStringLiteral("closed %1 queued 0").arg(WinsockBinding::WSAECONNABORTED)}))
            << ends.Lines.join('|').toStdString();
        const QStringList logged = log.Lines.filter(QStringLiteral("the handler failed"));
        if (handled) {
            EXPECT_EQ(caught, QStringLiteral("the handler failed"));
            EXPECT_TRUE(logged.isEmpty()) << logged.join('|').toStdString();
        } else {
            EXPECT_EQ(logged.size(), 1) << log.Lines.join('|').toStdString();
        }
        peer.Signal();
        EXPECT_TRUE(peer.WaitResult().startsWith("reset"));
    }
}
