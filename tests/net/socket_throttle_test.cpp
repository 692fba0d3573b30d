// Bandwidth throttling against loopback peers. Rates are checked with wide
// margins only; the exact figures over time live in bench/throttled_socket.
#include "net/net_timer.h"
#include "net/wsocket.h"
#include "socket_peer.h"
#include "step_peer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

class TProbeThrottledSocket : public TWSocket
{
public:
    using TWSocket::TWSocket;
    void Resume() override
    {
        countsAtResume << BandwidthCount();
        TWSocket::Resume();
    }
    QList<uint32_t> countsAtResume;
};

struct TThrottledClient
{
    explicit TThrottledClient(const QString& aPort, uint32_t aLimit)
    {
        s.SetBandwidthLimit(aLimit);
        s.SetAddr(QStringLiteral("127.0.0.1"));
        s.SetPort(aPort);
        s.OnSendData = [this](TCustomWSocket*, int n) { writes << n; };
    }
    bool Connect()
    {
        s.Connect();
        return PumpUntil([this] { return s.State() == wsConnected; });
    }
    TProbeThrottledSocket s;
    QList<int> writes;
};

} // namespace

TEST(SocketThrottle, SamplingMinimumAndAllowance)
{
    TWSocket s;
    s.SetBandwidthSampling(100);
    EXPECT_EQ(s.BandwidthSampling(), 500u);
    s.SetBandwidthSampling(2000);
    EXPECT_EQ(s.BandwidthSampling(), 2000u);

    struct Case
    {
        uint32_t limit;
        uint32_t sampling;
        uint32_t allowance;
    };
    const Case cases[] = {
        {10000, 500, 5000},
        {1000, 1000, 1000},
        {0xFFFFFFFFu, 1000, 2147483647u},
        {0xFFFFFFFFu, 60000, 2147483647u},
    };
    for (const Case& k : cases) {
        socket_test::TScriptedPeer p(QStringLiteral("read"));
        TThrottledClient t(p.PortText(), k.limit);
        t.s.SetBandwidthSampling(k.sampling);
        ASSERT_TRUE(t.Connect());
        EXPECT_TRUE(t.s.BandwidthEnabled());
        EXPECT_EQ(t.s.BandwidthMaxCount(), k.allowance) << k.limit << " " << k.sampling;
        EXPECT_TRUE(t.s.ComponentOptions().Contains(wsoNoReceiveLoop));
        t.s.Close();
        EXPECT_FALSE(t.s.BandwidthEnabled());
        EXPECT_FALSE(t.s.BandwidthTimer()->Enabled());
    }
}

// 1000 bytes per second: the first write takes one byte more than the
// allowance and pauses; the next tick leaves the overshoot and resumes; the
// rest leaves in later periods.
TEST(SocketThrottle, SendIsCutToTheAllowanceAndResumedEachPeriod)
{
    socket_test::TScriptedPeer peer(QStringLiteral("read"));
    TThrottledClient c(peer.PortText(), 1000);
    ASSERT_TRUE(c.Connect());
    QElapsedTimer t;
    t.start();
    const QByteArray data(5000, 'x');
    EXPECT_EQ(c.s.Send(data.constData(), int(data.size())), 5000);
    ASSERT_FALSE(c.writes.isEmpty());
    EXPECT_EQ(c.writes[0], 1001);
    EXPECT_EQ(c.writes.size(), 1);
    EXPECT_TRUE(c.s.BandwidthPaused());
    ASSERT_TRUE(PumpUntil([&] { return c.s.AllSent(); }, 60000));
    const qint64 took = t.elapsed();
    ASSERT_FALSE(c.s.countsAtResume.isEmpty());
    EXPECT_EQ(c.s.countsAtResume[0], 1u);
    int total = 0;
    for (int w : c.writes) {
        total += w;
        EXPECT_LE(w, 1001);
    }
    EXPECT_EQ(total, 5000);
    // At least four period starts were needed (never early).
    EXPECT_GE(took, 3000);
    c.s.Close();
    // Every byte arrived (the close itself may be abortive).
    EXPECT_TRUE(peer.WaitResult().endsWith(" 5000"));
}

TEST(SocketThrottle, CountEqualToTheAllowanceDoesNotPause)
{
    socket_test::TScriptedPeer peer(QStringLiteral("read"));
    TThrottledClient c(peer.PortText(), 1000);
    ASSERT_TRUE(c.Connect());
    const QByteArray data(1000, 'y');
    c.s.Send(data.constData(), 1000);
    EXPECT_EQ(c.s.BandwidthCount(), 1000u);
    EXPECT_FALSE(c.s.BandwidthPaused());
    c.s.Send(uint8_t('z'));
    EXPECT_TRUE(c.s.BandwidthPaused());
    c.s.Close();
}

// Limit 0 on a connection held paused stops throttling at once: the rest
// leaves without waiting for periods.
TEST(SocketThrottle, LimitZeroStopsThrottlingAtOnce)
{
    socket_test::TScriptedPeer peer(QStringLiteral("read"));
    TThrottledClient c(peer.PortText(), 1000);
    ASSERT_TRUE(c.Connect());
    const QByteArray data(60000, 'q');
    c.s.Send(data.constData(), int(data.size()));
    EXPECT_TRUE(c.s.BandwidthPaused());
    QElapsedTimer t;
    t.start();
    c.s.SetBandwidthLimit(0);
    EXPECT_FALSE(c.s.BandwidthEnabled());
    EXPECT_FALSE(c.s.BandwidthPaused());
    EXPECT_FALSE(c.s.BandwidthTimer()->Enabled());
    // Throttled, the rest would take about a minute.
    ASSERT_TRUE(PumpUntil([&] { return c.s.AllSent(); }, 60000));
    EXPECT_LT(t.elapsed(), 30000);
    c.s.Close();
    EXPECT_TRUE(peer.WaitResult().endsWith(" 60000"));
}

// Receives count while the layer's single-read option is on; removed by the
// application, they are no longer counted.
TEST(SocketThrottle, ReceivesCountOnlyWithTheSingleReadOption)
{
    for (const bool keepOption : {true, false}) {
        TStepPeer peer({"w:300", Hex(QByteArray(100, 'r')), "w:2000"});
        TThrottledClient c(peer.PortText(), 100000);
        QList<uint32_t> added;
        c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
            const uint32_t before = c.s.BandwidthCount();
            const int n = int(so->ReceiveStrA().size());
            if (n > 0)
                added << c.s.BandwidthCount() - before;
        };
        ASSERT_TRUE(c.Connect());
        if (!keepOption) {
            TWSocketOptions o = c.s.ComponentOptions();
            o.Exclude(wsoNoReceiveLoop);
            c.s.SetComponentOptions(o);
        }
        ASSERT_TRUE(PumpUntil([&] { return !added.isEmpty(); }));
        uint32_t sum = 0;
        for (uint32_t a : added)
            sum += a;
        if (keepOption)
            EXPECT_GT(sum, 0u);
        else
            EXPECT_EQ(sum, 0u);
        c.s.Close();
    }
}

// Receiving is throttled as well: 300 bytes at 100 per second take periods.
TEST(SocketThrottle, ReceiveIsThrottled)
{
    TStepPeer peer({Hex(QByteArray(300, 'r')), "w:10000"});
    TThrottledClient c(peer.PortText(), 100);
    c.s.SetBandwidthSampling(500); // 50 bytes per period
    QByteArray got;
    QElapsedTimer t;
    c.s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { got += so->ReceiveStrA(); };
    t.start();
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(PumpUntil([&] { return got.size() >= 300; }, 60000));
    EXPECT_EQ(got, QByteArray(300, 'r'));
    // 300 bytes at 51 per period need five period starts at the least.
    EXPECT_GE(t.elapsed(), 2000);
    c.s.Close();
}
