// Line mode and ReadLine against scripted loopback peers that send their
// bytes in timed pieces.
#include "common/loopback.h"
#include "net/wsocket.h"
#include "step_peer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <unistd.h>

namespace {

using LineSteps = QStringList;

// A socket connected to a step peer, collecting what the data event reads.
struct TLineClient
{
    explicit TLineClient(const LineSteps& aSteps) : peer(aSteps)
    {
        s.OnSessionClosed = [this](TCustomWSocket*, uint16_t) { closed = true; };
        s.SetAddr(QStringLiteral("127.0.0.1"));
        s.SetPort(peer.PortText());
    }
    bool Connect()
    {
        s.Connect();
        return PumpUntil([this] { return s.State() == wsConnected; });
    }
    TStepPeer peer;
    TWSocket s;
    bool closed = false;
};

class TProbeLineSocket : public TWSocket
{
public:
    using TWSocket::TWSocket;
    // Records the time-out ReadLine computed instead of waiting.
    int WaitForDone(bool&) override
    {
        recordedTimeout = FTimeout;
        return 12001;
    }
    int recordedTimeout = -1;
};

} // namespace

// A line split over three reads is delivered once, whole; the byte after it
// stays held and comes as the last line when the peer closes.
TEST(LineMode, LineSplitOverReadsIsDeliveredWhole)
{
    TLineClient c({Hex("AB"), "w:300", Hex("C\r"), "w:300", Hex("\nD"), "w:500", "close"});
    QList<QByteArray> lines;
    QList<int> countsDuring;
    c.s.SetLineMode(true);
    c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        countsDuring << so->RcvdCount();
        lines << so->ReceiveStrA();
    };
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(PumpUntil([&] { return !lines.isEmpty(); }));
    EXPECT_EQ(lines[0], "ABC\r\n");
    EXPECT_EQ(countsDuring[0], 5);
    EXPECT_EQ(c.s.RcvdCount(), 0);
    EXPECT_EQ(c.s.RcvdCnt(), 1); // D held
    ASSERT_TRUE(PumpUntil([&] { return c.closed; }));
    EXPECT_EQ(lines, (QList<QByteArray>{"ABC\r\n", "D"}));
}

// A handler reading 2 bytes at a time gets each line in pieces; the event
// repeats until the line is read.
TEST(LineMode, HandlerReadingSmallPiecesGetsTheWholeLine)
{
    TLineClient c({Hex("hello\r\nworld\r\n"), "w:300", "close"});
    QByteArray got;
    int events = 0;
    QList<int> counts;
    c.s.SetLineMode(true);
    c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        ++events;
        counts << so->RcvdCount();
        char buf[2];
        const int n = so->Receive(buf, 2);
        if (n > 0)
            got.append(buf, n);
    };
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(PumpUntil([&] { return c.closed; }));
    EXPECT_EQ(got, "hello\r\nworld\r\n");
    EXPECT_EQ(events, 8);
    EXPECT_EQ(counts.mid(0, 4), (QList<int>{7, 5, 3, 1}));
}

// Turning line mode off in the middle of a line: the rest of the line and
// then the following bytes come as plain data, each byte once.
TEST(LineMode, TurningLineModeOffMidLineDeliversEveryByteOnce)
{
    TLineClient c({Hex("abcdef\r\nXYZ"), "w:400", Hex("123"), "w:300", "close"});
    QByteArray got;
    c.s.SetLineMode(true);
    c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        if (so == &c.s && c.s.LineMode()) {
            char buf[2];
            const int n = so->Receive(buf, 2);
            if (n > 0)
                got.append(buf, n);
            c.s.SetLineMode(false);
            return;
        }
        got += so->ReceiveStrA();
    };
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(PumpUntil([&] { return c.closed; }));
    EXPECT_EQ(got, "abcdef\r\nXYZ123");
}

// A handler that turns line mode off and reads on in the same call gets the
// rest of the line, then the bytes behind it, each once.
TEST(LineMode, ReadingOnAfterTurningLineModeOffMidLine)
{
    TLineClient c({Hex("abcdef\r\nXYZ"), "w:400", Hex("123"), "w:300", "close"});
    QByteArray got;
    c.s.SetLineMode(true);
    c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        if (c.s.LineMode()) {
            char buf[2];
            const int n = so->Receive(buf, 2);
            if (n > 0)
                got.append(buf, n);
            c.s.SetLineMode(false);
        }
        got += so->ReceiveStrA();
    };
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(PumpUntil([&] { return c.closed; }));
    EXPECT_EQ(got, "abcdef\r\nXYZ123");
}

// Turning line mode on with plain bytes held delivers them as lines.
TEST(LineMode, TurningLineModeOnSplitsHeldBytes)
{
    TLineClient c({Hex("one\r\ntwo\r\nthr"), "w:300", Hex("ee\r\n"), "w:300", "close"});
    QList<QByteArray> got;
    c.s.SetLineMode(true);
    c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        // Read one piece of the first line, then switch off and on again.
        if (got.isEmpty()) {
            char buf[1];
            so->Receive(buf, 1);
            got << QByteArray(buf, 1);
            c.s.SetLineMode(false);
            c.s.SetLineMode(true);
            return;
        }
        got << so->ReceiveStrA();
    };
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(PumpUntil([&] { return c.closed; }));
    EXPECT_EQ(got, (QList<QByteArray>{"o", "ne\r\n", "two\r\n", "three\r\n"}));
}

TEST(LineMode, LineLimitEventCanClearOrKeepTheData)
{
    for (const bool clear : {true, false}) {
        // The rest comes once the client says so ("r:1").
        TLineClient c({Hex("0123456789A"), "r:1", Hex("BC\r\n"), "w:300", "close"});
        QList<int> limitCounts;
        QList<QByteArray> lines;
        c.s.SetLineMode(true);
        c.s.SetLineLimit(10);
        c.s.OnLineLimitExceeded = [&](TCustomWSocket*, int n, bool& ClearData) {
            limitCounts << n;
            EXPECT_TRUE(ClearData);
            ClearData = clear;
        };
        c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { lines << so->ReceiveStrA(); };
        ASSERT_TRUE(c.Connect());
        ASSERT_TRUE(PumpUntil([&] { return !limitCounts.isEmpty(); }));
        EXPECT_EQ(limitCounts[0], 11);
        EXPECT_EQ(c.s.RcvdCnt(), clear ? 0 : 11);
        c.s.SendStr(QByteArray("k"));
        ASSERT_TRUE(PumpUntil([&] { return c.closed; }));
        if (clear)
            EXPECT_EQ(lines, (QList<QByteArray>{"BC\r\n"}));
        else
            EXPECT_EQ(lines, (QList<QByteArray>{"0123456789ABC\r\n"}));
    }
}

TEST(LineMode, LineEditAppliesBackspaceAndTabsAndEchoes)
{
    struct Case
    {
        QByteArray input;
        bool echo;
        QByteArray line;
        QByteArray echoed;
    };
    const Case cases[] = {
        {"ab\bc\r\n", false, "ac\r\n", ""},
        {"ab\bc\r\n", true, "ac\r\n", "ab\b \bc\r\n"},
        {"abc\tz\r\n", false, "abc     z\r\n", ""},
        {"\b\bx\r\n", false, "x\r\n", ""},
    };
    for (const Case& k : cases) {
        TLineClient c({Hex(k.input), "w:500", "close"});
        QList<QByteArray> lines;
        c.s.SetLineMode(true);
        c.s.SetLineEdit(true);
        c.s.SetLineEcho(k.echo);
        c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { lines << so->ReceiveStrA(); };
        ASSERT_TRUE(c.Connect());
        ASSERT_TRUE(PumpUntil([&] { return !lines.isEmpty(); }));
        EXPECT_EQ(lines[0], k.line) << k.input.toHex().toStdString();
        ASSERT_TRUE(PumpUntil([&] { return c.closed; }));
        c.s.Close();
        EXPECT_EQ(c.peer.WaitGot(), k.echoed) << k.input.toHex().toStdString();
    }
}

// Echo without editing sends each read back unchanged.
TEST(LineMode, EchoWithoutEditSendsBytesBack)
{
    TLineClient c({Hex("ab\bc\r\n"), "w:500", "close"});
    QList<QByteArray> lines;
    c.s.SetLineMode(true);
    c.s.SetLineEcho(true);
    c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { lines << so->ReceiveStrA(); };
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(PumpUntil([&] { return c.closed; }));
    EXPECT_EQ(lines, (QList<QByteArray>{"ab\bc\r\n"}));
    EXPECT_EQ(c.peer.WaitGot(), "ab\bc\r\n");
}

TEST(LineMode, SendLineAppendsTheLineEnd)
{
    TLineClient c({"w:100"});
    ASSERT_TRUE(c.Connect());
    EXPECT_EQ(c.s.SendLine(QByteArray()), 0);
    EXPECT_EQ(c.s.SendLine(QByteArray("hi")), 4);
    c.s.SetLineEnd(QByteArray("\n"));
    EXPECT_EQ(c.s.SendLine(QStringLiteral("Grüße"), 28591), 6);
    EXPECT_EQ(c.s.SendLine(QString()), 0);
    PumpFor(100);
    c.s.Close();
    EXPECT_EQ(c.peer.WaitGot(), QByteArray("hi\r\nGr\xfc\xdf" "e\n"));
}

// A close offers the held bytes even while the handler switches the mode
// back and forth: each byte comes once.
TEST(LineMode, CloseOffersHeldBytesAcrossModeSwitches)
{
    TLineClient c({Hex("abcdefg"), "w:300", "close"});
    QByteArray got;
    c.s.SetLineMode(true);
    c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        char buf[2];
        const int n = so->Receive(buf, 2);
        if (n > 0)
            got.append(buf, n);
        c.s.SetLineMode(!c.s.LineMode());
    };
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(PumpUntil([&] { return c.closed; }));
    EXPECT_EQ(got, "abcdefg");
}

// An abort drops what was held, but the next connection's last unended
// line is offered again at its close.
TEST(LineMode, AbortDropsHeldBytesOnlyForItsConnection)
{
    QList<QByteArray> lines;
    {
        TLineClient c({Hex("lost"), "w:3000"});
        c.s.SetLineMode(true);
        c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { lines << so->ReceiveStrA(); };
        ASSERT_TRUE(c.Connect());
        ASSERT_TRUE(PumpUntil([&] { return c.s.RcvdCnt() == 4; }));
        c.s.Abort();
        EXPECT_TRUE(lines.isEmpty());

        TStepPeer second({Hex("tail"), "w:300", "close"});
        c.s.SetAddr(QStringLiteral("127.0.0.1"));
        c.s.SetPort(second.PortText());
        c.closed = false;
        c.s.Connect();
        ASSERT_TRUE(PumpUntil([&] { return c.closed; }));
    }
    EXPECT_EQ(lines, (QList<QByteArray>{"tail"}));
}

// A peer in the test's own thread that sends its bytes and closes its end
// before the socket has read any of them: the socket's first write after
// that is answered with a reset, and every later one fails.
struct TGonePeer
{
    TGonePeer() { fListen = ListenOnLoopback(fPort); }
    ~TGonePeer()
    {
        if (fListen >= 0)
            ::close(fListen);
    }
    bool Connect(TWSocket& s)
    {
        s.SetAddr(QStringLiteral("127.0.0.1"));
        s.SetPort(QString::number(fPort));
        s.Connect();
        return PumpUntil([&] { return s.State() == wsConnected; });
    }
    void SendAndGo(const QByteArray& aBytes)
    {
        const int c = ::accept(fListen, nullptr, nullptr);
        ASSERT_GE(c, 0);
        ASSERT_EQ(::send(c, aBytes.constData(), size_t(aBytes.size()), 0), aBytes.size());
        ::close(c);
    }
    int fListen = -1;
    int fPort = 0;
};

// A close that comes while the line code delivers (the echo or the handler's
// reply meets a peer that has gone, the handler closes or aborts) waits for
// the delivery: each byte that came before it is delivered once, in lines,
// and the close is reported once, after them. An abort drops what is held.
TEST(LineMode, CloseDuringDeliveryComesAfterTheBytesBeforeIt)
{
    enum TAction { None, Reply, Close, Abort };
    struct Case
    {
        const char* name;
        QByteArray input;
        bool edit;
        bool echo;
        // The socket writes once to the gone peer before it reads: its own
        // first write of the delivery fails then.
        bool writeFirst;
        TAction action; // what the handler does after reading a line
        QList<QByteArray> lines;
    };
    const QList<QByteArray> three{"one\r\n", "two\r\n", "thr"};
    const Case cases[] = {
        // The eight bytes of the report: no line end, the echo fails at the
        // second byte.
        {"edit echo", "abcdefgh", true, true, false, None, {"abcdefgh"}},
        {"edit echo, lines", "one\r\ntwo\r\nthr", true, true, false, None, three},
        {"edit echo, backspace", "ab\bc\r\nxy\b", true, true, false, None, {"ac\r\n", "x"}},
        {"echo", "one\r\ntwo\r\nthr", false, true, true, None, three},
        {"reply from the handler", "one\r\ntwo\r\nthr", false, false, false, Reply, three},
        {"handler closes", "one\r\ntwo\r\nthr", false, false, false, Close, three},
        {"handler closes, edit echo", "one\r\ntwo\r\nthr", true, true, false, Close, three},
        {"handler aborts", "one\r\ntwo\r\nthr", false, false, false, Abort, {"one\r\n"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TGonePeer peer;
        TWSocket s;
        QStringList events;
        s.SetLineMode(true);
        s.SetLineEdit(k.edit);
        s.SetLineEcho(k.echo);
        s.SetComponentOptions({wsoNoSendException});
        s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { events << QStringLiteral("closed"); };
        s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
            const QByteArray line = so->ReceiveStrA();
            events << QString::fromLatin1(line);
            switch (k.action) {
            case Reply: so->SendStr(QByteArray("ok\r\n")); break;
            case Close: so->Close(); break;
            case Abort: so->Abort(); break;
            case None: break;
            }
        };
        ASSERT_TRUE(peer.Connect(s));
        peer.SendAndGo(k.input);
        if (k.writeFirst)
            s.SendStr(QByteArray("?"));
        ASSERT_TRUE(PumpUntil([&] { return events.contains(QStringLiteral("closed")); }));
        PumpFor(100);
        QStringList expected;
        for (const QByteArray& l : k.lines)
            expected << QString::fromLatin1(l);
        expected << QStringLiteral("closed");
        EXPECT_EQ(events, expected);
        EXPECT_EQ(s.State(), wsClosed);
        EXPECT_EQ(s.RcvdCnt(), 0);
    }
}

// With line mode off the bytes are read from the socket directly.
TEST(LineMode, LineModeOffHoldsNothing)
{
    TLineClient c({Hex("no\r\nlines"), "w:300", "close"});
    QByteArray got;
    c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        got += so->ReceiveStrA();
        EXPECT_EQ(c.s.RcvdCnt(), 0);
        EXPECT_EQ(c.s.RcvdPtr(), nullptr);
    };
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(PumpUntil([&] { return c.closed; }));
    EXPECT_EQ(got, "no\r\nlines");
}

// ---------------------------------------------------------------------------
// ReadLine

TEST(ReadLine, TimeoutArgumentTable)
{
    struct Case
    {
        int arg;
        int ms;
    };
    const Case cases[] = {{0, 60000}, {-250, 250}, {2, 2000}, {1, 1000}};
    TStepPeer peer({"w:2000"});
    TProbeLineSocket s;
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(peer.PortText());
    s.Connect();
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
    for (const Case& c : cases) {
        QByteArray line = "old";
        s.ReadLine(c.arg, line);
        EXPECT_EQ(s.recordedTimeout, c.ms) << c.arg;
        EXPECT_TRUE(line.isEmpty());
    }
    s.Close();
}

TEST(ReadLine, ReturnsTheLineAndRestoresHandlerAndMode)
{
    // Two lines in one read: the second stays for the application.
    TLineClient c({"w:300", Hex("first\r\nsecond\r\n"), "w:300", "close"});
    QList<QByteArray> later;
    c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { later << so->ReceiveStrA(); };
    ASSERT_TRUE(c.Connect());
    QByteArray line;
    c.s.ReadLine(10, line);
    EXPECT_EQ(line, "first\r\n");
    EXPECT_FALSE(c.s.LineMode());
    ASSERT_TRUE(PumpUntil([&] { return c.closed; }));
    // The rest came to the application's own handler, as plain data.
    EXPECT_EQ(later.join(), "second\r\n");
}

TEST(ReadLine, TimeoutReturnsThePartialLine)
{
    TLineClient c({Hex("par"), "w:3000"});
    // Held in line mode until ReadLine runs (a slow machine may take longer
    // than the time-out to bring them).
    c.s.SetLineMode(true);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(PumpUntil([&] { return c.s.RcvdCnt() == 3; }));
    QElapsedTimer t;
    t.start();
    QByteArray line;
    c.s.ReadLine(-400, line);
    EXPECT_GE(t.elapsed(), 390);
    EXPECT_EQ(line, "par");
    EXPECT_EQ(c.s.RcvdCnt(), 0);
    c.s.Close();
}

TEST(ReadLine, NotConnectedRaises)
{
    TWSocket s;
    QByteArray line = "x";
    try {
        s.ReadLine(1, line);
        ADD_FAILURE() << "no exception";
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(), "ReadLine failed: not connected");
    }
    EXPECT_TRUE(line.isEmpty());
}

// The thread's other events run while ReadLine waits: another socket
// receives, and a close ends the wait with the last bytes.
TEST(ReadLine, OtherSocketsRunMeanwhileAndCloseEndsTheWait)
{
    // Both peers start when told ("r:2"); the line comes well after the ping.
    TLineClient c({"r:2", "w:1500", Hex("last"), "close"});
    TLineClient other({"r:2", "w:200", Hex("ping"), "w:3000"});
    QByteArray otherGot;
    other.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { otherGot += so->ReceiveStrA(); };
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(other.Connect());
    c.s.SendStr(QByteArray("go"));
    other.s.SendStr(QByteArray("go"));
    QElapsedTimer t;
    t.start();
    QByteArray line;
    c.s.ReadLine(30, line);
    EXPECT_LT(t.elapsed(), 25000);
    EXPECT_EQ(otherGot, "ping");
    EXPECT_EQ(line, "last");
    other.s.Close();
}
