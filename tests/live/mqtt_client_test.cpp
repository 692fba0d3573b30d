#include <gtest/gtest.h>

#include "live/mqtt_client.h"
#include "common/late_resolver.h"
#include "mqtt_test_support.h"
#include "net/ssl_cert_routines.h"
#include "net/ssl_context.h"
#include "net/wsocket.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <openssl/x509_vfy.h>

using namespace mqtt_test;

namespace {

// A client with every event recorded.
struct TClientProbe
{
    TMQTTClient c;
    QStringList mon;
    QStringList msgs; // "topic payload qos retained"
    int online = 0;
    QList<bool> offline;
    QList<int> failures;
    int pingResps = 0;
    QByteArray assignedId;
    QStringList faults; // OnConnectFault, in order

    explicit TClientProbe(int aPort, bool aAutoSubscribe = true)
    {
        c.Host = "127.0.0.1";
        c.Port = aPort;
        c.AutoSubscribe = aAutoSubscribe;
        c.OnMon = [this](TMQTTClient*, const QString& s) { mon << s; };
        c.OnOnline = [this](TMQTTClient*) { ++online; };
        c.OnOffline = [this](TMQTTClient*, bool g) { offline << g; };
        c.OnFailure = [this](TMQTTClient*, int32_t r, bool& close) {
            failures << r;
            close = false;
        };
        c.OnMsg = [this](TMQTTClient*, const QByteArray& t, const QByteArray& m, TMQTTQOSType q, bool r) {
            msgs << QString("%1 %2 %3 %4").arg(QString::fromUtf8(t), QString::fromUtf8(m)).arg(int(q)).arg(int(r));
        };
        c.OnClientID = [this](TMQTTClient*, QByteArray& id) { assignedId = id; };
        c.OnConnectFault = [this](TMQTTClient*, const QString& f) { faults << f; };
        c.Parser->OnPingResp = [this](TMQTTParser*) { ++pingResps; };
    }
    // Each connection gets a 4 KiB socket send buffer, so that what the
    // broker does not take soon waits in the client.
    void UseSmallSendBuffer()
    {
        auto connected = c.Link->OnSessionConnected;
        c.Link->OnSessionConnected = [this, connected](TCustomWSocket* aSocket, uint16_t aError) {
            if (aError == 0)
                aSocket->SetSocketSndBufSize(4096);
            connected(aSocket, aError);
        };
    }
    bool WaitOnline(int aCount = 1, int aMs = kReadyLimitMs)
    {
        return WaitUntil([&] { return online >= aCount && c.Online(); }, aMs);
    }
    bool WaitMsgs(int aCount, int aMs = kReadyLimitMs)
    {
        return WaitUntil([&] { return msgs.size() >= aCount; }, aMs);
    }
    bool WaitSubscribed(int aMs = kReadyLimitMs)
    {
        // Every subscription acknowledged: nothing left in flight.
        return WaitUntil([&] {
            if (c.InFlight.Count() != 0 || c.Subscriptions.empty())
                return false;
            for (const auto& s : c.Subscriptions)
                if ((s.Number & 0xFF00) != 0xFF00 && (s.Number >> 16) != 0)
                    return false;
            return true;
        }, aMs);
    }
};

// Counts the turns of the event loop by a posted event that posts itself
// again, and the most packets the client took from the broker in one turn.
// (Events posted while the posted ones are sent wait for the next turn.)
struct TTurnProbe
{
    explicit TTurnProbe(TMQTTClient& aClient) : fClient(aClient), fLast(aClient.Parser->PacketsReceived()) { Post(); }
    int Turns = 0;
    quint64 MostPerTurn = 0;

private:
    void Post()
    {
        QMetaObject::invokeMethod(&fReceiver, [this] {
            const quint64 now = fClient.Parser->PacketsReceived();
            MostPerTurn = qMax(MostPerTurn, now - fLast);
            fLast = now;
            ++Turns;
            Post();
        }, Qt::QueuedConnection);
    }
    TMQTTClient& fClient;
    quint64 fLast;
    QObject fReceiver; // its posted events go with it
};

// A burst of numbered QoS 1 or 2 messages to a stock mosquitto, killed once
// a fifth of them is acknowledged and started again on its port, with a
// subscriber of its own. The client waits for its reconnect on a port nobody
// listens on until that subscriber is there. (What the killed broker had
// acknowledged was its to deliver and died with it.)
struct TKilledBurst
{
    static constexpr int kCount = 5000;
    // What the client held when the connection was lost: in flight (and of
    // those the QoS 2 ones whose PUBREC had come, so the killed broker had
    // them), and queued.
    QStringList InFlight;
    QSet<QString> Recorded;
    QStringList Queued;
    QStringList Received; // by the subscriber of the restarted broker
    QStringList Undelivered;
    // Killed mid-burst, and everything acknowledged by the restarted broker.
    bool Ok = false;

    TKilledBurst(bool aClean, TMQTTQOSType aQos)
    {
        const int port = FreeLoopbackPort();
        TMosquitto broker(QString(), QString(), port);
        const QByteArray topic = "burst/q" + QByteArray::number(int(aQos));
        TClientProbe p(port, false);
        p.c.OnMon = nullptr;
        p.c.SetClientID(aClean ? "burst-clean" : "burst-kept");
        p.c.SetClean(aClean);
        p.c.ReconnectDelay = 200;
        p.c.OnUndelivered = [this](TMQTTClient*, const QString& aReason) { Undelivered << aReason; };
        p.c.OnOffline = [&](TMQTTClient* aClient, bool aGraceful) {
            p.offline << aGraceful;
            for (const auto& e : aClient->InFlight.Items()) {
                InFlight << QString::fromLatin1(e->Msg.right(6));
                if (!e->Publishing())
                    Recorded.insert(InFlight.last());
            }
            for (const TMQTTQueuedPublish& m : aClient->Queued.Items())
                Queued << QString::fromLatin1(m.Message);
        };
        p.c.Activate(true);
        if (!p.WaitOnline())
            return;
        for (int i = 0; i < kCount; ++i)
            if (!p.c.Publish(topic, QByteArray::number(i).rightJustified(6, '0'), aQos, false).isEmpty())
                return;
        if (!WaitUntil([&] { return p.c.Queued.Count() <= kCount * 4 / 5; }))
            return;
        const TRefusingPort nowhere;
        p.c.Port = nowhere.Port();
        broker.Kill();
        // Killed mid-burst: some in flight, more queued.
        if (!WaitUntil([&] { return p.offline.size() == 1; }) || InFlight.isEmpty() || Queued.isEmpty() ||
            !broker.Start())
            return;
        TMosquittoSub sub(port, "burst/#", kCount, 1);
        if (!sub.WaitSubscribed())
            return;
        p.c.Port = port;
        const QByteArray last = topic + ' ' + QByteArray::number(kCount - 1).rightJustified(6, '0') + '\n';
        if (!WaitUntil([&] { sub.Collect(); return sub.Raw().contains(last); }) ||
            !WaitUntil([&] { return p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0; }))
            return;
        sub.Stop();
        for (const QString& m : sub.Messages())
            Received << m.section(' ', 1);
        Ok = true;
    }
};

// Starts a client of a kept session that reconnects at once and neither
// pings nor re-sends on a timer, so that only the broker ends connections;
// the messages it reports undelivered go to aUndelivered.
void StartKeptSession(TClientProbe& aProbe, const QByteArray& aClientId, QStringList& aUndelivered)
{
    aProbe.c.OnUndelivered = [&aUndelivered](TMQTTClient*, const QString& aReason) { aUndelivered << aReason; };
    aProbe.c.SetClientID(aClientId);
    aProbe.c.SetClean(false);
    aProbe.c.SetKeepAlive(0);
    aProbe.c.SetRetryTime(600);
    aProbe.c.ReconnectDelay = 50;
    aProbe.c.Activate(true);
}

// The row of waiting messages that make no progress (OnStalled): its parts.
struct TStallRow
{
    int Seconds = 0;
    int Waiting = 0;
    QString Topics;
    // Connections that ended meanwhile (0: the broker stayed connected), and
    // what each began with; or how many waiting were sent and unconfirmed.
    int Ended = 0;
    QString First;
    int Sent = -1;
    bool Matched = false;
};

TStallRow ReadStallRow(const QString& aRow)
{
    static const QRegularExpression re(QStringLiteral(
        "^Seit (\\d+) s wurde keine der (\\d+) wartenden Nachrichten abgeschlossen \\(Themen: (.*)\\)\\. (?:In dieser "
        "Zeit endete die Verbindung zum Broker (\\d+)-mal; jede begann mit (.*)\\.|Der Broker war in dieser Zeit "
        "verbunden; (\\d+) davon sind gesendet und unbestätigt\\.) Hat der Broker seine Sitzung verloren \\(neu "
        "gestartet ohne gespeicherten Zustand oder aus einer älteren Sicherung\\) oder beantwortet er Freigaben "
        "\\(PUBREL\\) nicht, hilft es, im Editor des Brokers „Neue Sitzung beginnen“ zu klicken: Danach geht die "
        "Warteschlange weiter; QoS-2-Nachrichten, die auf seine Bestätigung warteten, werden aufgegeben und gezählt, "
        "QoS-1-Nachrichten gehen erneut an ihn\\.$"));
    TStallRow r;
    const auto m = re.match(aRow);
    if (!m.hasMatch())
        return r;
    r.Matched = true;
    r.Seconds = m.captured(1).toInt();
    r.Waiting = m.captured(2).toInt();
    r.Topics = m.captured(3);
    r.Ended = m.captured(4).toInt();
    r.First = m.captured(5);
    if (m.capturedLength(6) > 0)
        r.Sent = m.captured(6).toInt();
    return r;
}

// The user's answer to that row, as it advises: a new session (the broker
// editor's command), one connection with a clean session. The QoS 2 messages
// that waited for an acknowledgement then are returned (payloads): the new
// session gives them up.
QStringList StartNewSessionAsAdvised(TClientProbe& aProbe, int aPayloadChars)
{
    const int online = aProbe.online;
    QStringList held;
    for (const auto& e : aProbe.c.InFlight.Items())
        if (e->State.IsPublish() && e->State.Qos() == 2)
            held << QString::fromLatin1(e->Msg.right(aPayloadChars));
    aProbe.c.StartNewSession();
    WaitUntil([&] { return aProbe.online > online && aProbe.c.Online(); });
    return held;
}

// The tests that every conforming broker must pass, run against mosquitto
// and against aedes, which refuses packets with wrong reserved bits.
class MqttClientOnBrokers : public testing::TestWithParam<TBrokerKind>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Brokers, MqttClientOnBrokers, testing::Values(TBrokerKind::Mosquitto, TBrokerKind::Aedes),
                         [](const testing::TestParamInfo<TBrokerKind>& aInfo) { return std::string(BrokerKindName(aInfo.param)); });

// ---------------------------------------------------------------------------
// Without a peer

TEST(MqttClient, NextMessageIdWrapsAndSkipsIdsInFlight)
{
    TMQTTClient c;
    EXPECT_EQ(c.NextMessageID(), 1);
    for (int i = 2; i < 65535; ++i)
        c.NextMessageID();
    EXPECT_EQ(c.NextMessageID(), 65535);
    c.InFlight.AddPacket(1, "x", 0, 0);
    c.InFlight.AddPacket(2, "x", 0, 0);
    EXPECT_EQ(c.NextMessageID(), 3); // never 0, 1 and 2 are taken
}

TEST(MqttClient, NextMessageIdGivesUpWhenEveryIdIsInFlight)
{
    TMQTTClient c;
    for (int id = 1; id <= 65535; ++id)
        c.InFlight.AddPacket(uint16_t(id), "x", 0, 0);
    QStringList mon;
    c.OnMon = [&](TMQTTClient*, const QString& s) { mon << s; };
    EXPECT_EQ(c.NextMessageID(), 0);
    EXPECT_EQ(mon.size(), 1);
    // A publish takes its identifier only when it is sent: it waits.
    EXPECT_EQ(c.Publish("a", "b", qtAT_LEAST_ONCE, false), QString());
    EXPECT_EQ(c.InFlight.Count(), 65535);
    EXPECT_EQ(c.Queued.Count(), 1);
}

TEST(MqttClient, LocalTopicMatchTable)
{
    struct Case { const char* filter; const char* topic; bool match; };
    const Case cases[] = {
        {"a/#", "a", true},        {"a/#", "a/b/c", true},  {"a/#", "b/c", false},
        {"#", "x", true},          {"+", "a/b", false},     {"a/+/c", "a/b/c", true},
        {"a/+/c", "a/b/d", false}, {"a/b", "a/b", true},    {"a/b", "a/b/", false},
        {"a/b/#", "a", false},     {"a", "A", false},       {"+/+", "/x", true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TMQTTClient::LocalTopicMatch(k.filter, k.topic), k.match) << k.filter << " " << k.topic;
}

TEST(MqttClient, SubscribeNumbersAndSubAckGrants)
{
    // Not connected: packets are dropped, the subscription list still follows.
    TMQTTClient c;
    TMQTTSubscriptionList l{{"a/#", 1}, {"b", 2}, {"a/#", 0}};
    c.Subscribe(l);
    ASSERT_EQ(c.Subscriptions.size(), 2u);
    EXPECT_EQ(c.Subscriptions[0].Number, 1u * 65536 + 0 + 2 * 256); // the later entry wins
    EXPECT_EQ(c.Subscriptions[1].Number, 1u * 65536 + 2 + 1 * 256);
    EXPECT_EQ(c.InFlight.Count(), 0);
    c.Unsubscribe(QStringList{"b"});
    ASSERT_EQ(c.Subscriptions.size(), 1u);
    c.Subscribe("c", qtEXACTLY_ONCE);
    EXPECT_EQ(c.Subscriptions.back().Number, uint32_t(c.Subscriptions.back().Number >> 16) * 65536 + 2);
}

// ---------------------------------------------------------------------------
// Against mosquitto

TEST_P(MqttClientOnBrokers, ReceivesQos012AndAnswersEveryHandshake)
{
    TAnyBroker broker(GetParam());
    ASSERT_TRUE(broker.Ready());
    TClientProbe p(broker.Port());
    p.c.SetClientID("probe-recv");
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    EXPECT_TRUE(p.mon.contains("Connection ACCEPTED"));
    p.c.Subscribe(TMQTTSubscriptionList{{"t/#", 2}, {"u", 1}, {"v", 0}});
    ASSERT_TRUE(p.WaitSubscribed());
    EXPECT_EQ(p.c.Subscriptions[0].Number, 0xFF00u + 2); // granted QoS 2
    EXPECT_EQ(p.c.Subscriptions[1].Number, 0xFF00u + 1);
    EXPECT_EQ(p.c.Subscriptions[2].Number, 0xFF00u + 0);

    ASSERT_TRUE(MosquittoPub(broker.Port(), "t/0", "zero", 0));
    ASSERT_TRUE(MosquittoPub(broker.Port(), "t/1", "one", 1));
    ASSERT_TRUE(MosquittoPub(broker.Port(), "t/2", "two", 2));
    ASSERT_TRUE(MosquittoPub(broker.Port(), "u", "down", 2)); // granted 1
    ASSERT_TRUE(MosquittoPub(broker.Port(), "t/r", "kept", 1, {"-r"}));
    ASSERT_TRUE(MosquittoPub(broker.Port(), "v", "low", 1)); // granted 0
    ASSERT_TRUE(p.WaitMsgs(6));
    // Each is handed on when it comes, QoS 2 too, in the order sent.
    EXPECT_EQ(p.msgs.join('|').toStdString(), "t/0 zero 0 0|t/1 one 1 0|t/2 two 2 0|u down 1 0|t/r kept 1 0|v low 0 0");
    ASSERT_TRUE(WaitUntil([&] { return p.c.Releasables.Count() == 0; }));
    EXPECT_EQ(p.mon.filter("delivered, identifier kept").size(), 1);
    EXPECT_EQ(p.mon.filter(QRegularExpression("^REL Message \\d+ removed from storage.$")).size(), 1);

    // A retained message comes with the flag on a new subscription.
    p.c.Subscribe("t/r", qtAT_LEAST_ONCE);
    ASSERT_TRUE(p.WaitMsgs(7));
    EXPECT_EQ(p.msgs.last(), "t/r kept 1 1");
    EXPECT_EQ(p.online, 1); // never dropped and reconnected
    EXPECT_EQ(broker.Refusals(), QStringList());
}

// The client's socket is the whole socket chain with every layer off: it
// samples bandwidth every second but never creates a timer.
TEST(MqttClient, SocketIsTheFullChainWithEveryLayerOff)
{
    TMosquitto broker;
    ASSERT_TRUE(broker.Ready());
    TClientProbe p(broker.Port());
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    p.c.Subscribe("chain/#", qtAT_LEAST_ONCE);
    ASSERT_TRUE(p.WaitSubscribed());
    ASSERT_TRUE(MosquittoPub(broker.Port(), "chain/1", "through", 1));
    ASSERT_TRUE(p.WaitMsgs(1));
    const TWSocket* link = p.c.Link.get();
    EXPECT_EQ(link->BandwidthSampling(), 1000u);
    EXPECT_EQ(link->BandwidthLimit(), 0u);
    EXPECT_FALSE(link->BandwidthEnabled());
    EXPECT_EQ(link->TimeoutTimer(), nullptr);
    EXPECT_EQ(link->BandwidthTimer(), nullptr);
    EXPECT_EQ(link->ComponentCount(), 0);
    EXPECT_FALSE(link->SslEnable());
    EXPECT_EQ(link->SslState(), sslNone);
    EXPECT_FALSE(link->LineMode());
    EXPECT_EQ(link->RcvdPtr(), nullptr);
    EXPECT_EQ(p.c.Link->MessageNumberCount(), 13);
}

TEST_P(MqttClientOnBrokers, PublishesQos012SeenBySubscriber)
{
    TAnyBroker broker(GetParam());
    ASSERT_TRUE(broker.Ready());
    TMosquittoSub sub(broker.Port(), "out/#", 3);
    ASSERT_TRUE(sub.WaitSubscribed());
    TClientProbe p(broker.Port());
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    // Made-up identifier: "CID" and the local port, kept for later connections.
    EXPECT_TRUE(p.assignedId.startsWith("CID"));
    EXPECT_EQ(p.c.ClientID(), p.assignedId);
    p.c.Publish("out/0", "q0", qtAT_MOST_ONCE, false);
    p.c.Publish("out/1", "q1", qtAT_LEAST_ONCE, false);
    p.c.Publish("out/2", QByteArray("q2\xC3\xA4", 4), qtEXACTLY_ONCE, false);
    ASSERT_TRUE(sub.WaitFinished()) << sub.Messages().join("|").toStdString() << p.mon.join("|").toStdString();
    EXPECT_EQ(sub.Messages(), (QStringList{"out/0 q0", "out/1 q1", QString::fromUtf8("out/2 q2\xC3\xA4")}));
    // Every acknowledgement came back: nothing left in flight.
    ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0; }));
    EXPECT_TRUE(p.mon.filter(QRegularExpression("^ACK Message \\d+ disposed of\\.$")).size() == 1);
    EXPECT_TRUE(p.mon.filter(QRegularExpression("^COMP Message \\d+ disposed of\\.$")).size() == 1);
    EXPECT_TRUE(p.mon.filter(QRegularExpression("^REC Message \\d+ recorded\\.$")).size() == 1);
    EXPECT_EQ(p.online, 1);
    EXPECT_EQ(broker.Refusals(), QStringList());
}

TEST(MqttClient, UserAndPasswordAcceptedOrRefused)
{
    TMosquitto broker("anna", "s3cret");
    ASSERT_TRUE(broker.Ready()) << broker.Output().toStdString();
    {
        TClientProbe p(broker.Port());
        p.c.SetUsername("anna");
        p.c.SetPassword("s3cret");
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitOnline());
        for (const QString& l : p.mon)
            EXPECT_FALSE(l.contains("s3cret"));
    }
    {
        TClientProbe p(broker.Port());
        p.c.SetUsername("anna");
        p.c.SetPassword("wrong");
        p.c.Activate(true);
        ASSERT_TRUE(WaitUntil([&] { return !p.c.Enabled(); })) << p.mon.join("|").toStdString();
        EXPECT_EQ(p.online, 0);
        const QStringList refused = p.mon.filter("Connection ");
        ASSERT_FALSE(refused.isEmpty());
        EXPECT_TRUE(refused.last() == "Connection BAD LOGIN" || refused.last() == "Connection NOT AUTHORISED")
            << refused.last().toStdString();
        // The reason in the interface language.
        const QString reason = refused.last() == "Connection BAD LOGIN" ? ConnAckRefusalText(4) : ConnAckRefusalText(5);
        EXPECT_EQ(p.c.ConnectFault(), reason);
        EXPECT_EQ(p.faults, QStringList{reason});
    }
}

TEST(MqttClient, CleanSessionDecidesWhetherMissedMessagesArrive)
{
    TMosquitto broker;
    ASSERT_TRUE(broker.Ready());
    for (const bool clean : {false, true}) {
        SCOPED_TRACE(clean ? "clean" : "persistent");
        const QByteArray id = clean ? "probe-clean" : "probe-keep";
        TClientProbe p(broker.Port(), false);
        p.c.SetClientID(id);
        p.c.SetClean(clean);
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitOnline());
        p.c.Subscribe("missed", qtAT_LEAST_ONCE);
        ASSERT_TRUE(p.WaitSubscribed());
        p.c.Activate(false);
        ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
        EXPECT_TRUE(p.offline[0]); // graceful
        ASSERT_TRUE(MosquittoPub(broker.Port(), "missed", "while away", 1));
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitOnline(2));
        if (clean) {
            // A fresh session: nothing queued, and no subscription either.
            ASSERT_TRUE(MosquittoPub(broker.Port(), "missed", "after", 1));
            RunFor(300);
            EXPECT_TRUE(p.msgs.isEmpty());
        } else {
            ASSERT_TRUE(p.WaitMsgs(1));
            EXPECT_EQ(p.msgs[0], "missed while away 1 0");
        }
    }
}

TEST(MqttClient, KeepAlivePingsHoldAnIdleConnection)
{
    TMosquitto broker;
    ASSERT_TRUE(broker.Ready());
    TClientProbe p(broker.Port());
    p.c.SetKeepAlive(2); // PINGREQ every 1.5 s; mosquitto drops us after 3 s without
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    ASSERT_TRUE(WaitUntil([&] { return p.pingResps >= 3; }));
    EXPECT_TRUE(p.c.Online());
    EXPECT_TRUE(p.offline.isEmpty());
}

TEST_P(MqttClientOnBrokers, GracefulDisconnectSuppressesTheWill)
{
    TAnyBroker broker(GetParam());
    ASSERT_TRUE(broker.Ready());
    TClientProbe watcher(broker.Port());
    watcher.c.Activate(true);
    ASSERT_TRUE(watcher.WaitOnline());
    watcher.c.Subscribe("will/#", qtAT_MOST_ONCE);
    ASSERT_TRUE(watcher.WaitSubscribed());

    for (const bool graceful : {true, false}) {
        SCOPED_TRACE(graceful ? "graceful" : "dropped");
        watcher.msgs.clear();
        TClientProbe p(broker.Port());
        p.c.SetWill("will/gone", "bye", qtAT_MOST_ONCE, false);
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitOnline());
        if (graceful) {
            p.c.Activate(false);
            ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
            EXPECT_TRUE(p.offline[0]);
        } else {
            p.c.Link->Abort();
        }
        // A marker after the close: a will, if any, is sent by then.
        ASSERT_TRUE(MosquittoPub(broker.Port(), "will/marker", "m", 0));
        ASSERT_TRUE(watcher.WaitMsgs(graceful ? 1 : 2));
        RunFor(100);
        QStringList got = watcher.msgs;
        got.sort();
        if (graceful)
            EXPECT_EQ(got, QStringList{"will/marker m 0 0"});
        else
            EXPECT_EQ(got, (QStringList{"will/gone bye 0 0", "will/marker m 0 0"}));
    }
}

TEST(MqttClient, ReconnectsAfterBrokerRestartAndRestoresSubscriptions)
{
    const int port = FreeLoopbackPort();
    auto broker = std::make_unique<TMosquitto>(QString(), QString(), port);
    ASSERT_TRUE(broker->Ready());
    TClientProbe p(port);
    p.c.SetClean(true);
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    p.c.Subscribe("r/+", qtAT_LEAST_ONCE);
    ASSERT_TRUE(p.WaitSubscribed());

    broker->Kill();
    ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
    EXPECT_FALSE(p.offline[0]); // not graceful
    EXPECT_FALSE(p.c.Online());
    broker = std::make_unique<TMosquitto>(QString(), QString(), port);
    ASSERT_TRUE(broker->Ready());
    // The default delay between attempts is 6 s.
    ASSERT_TRUE(p.WaitOnline(2));
    ASSERT_TRUE(p.WaitSubscribed());
    ASSERT_TRUE(MosquittoPub(port, "r/x", "back", 1));
    ASSERT_TRUE(p.WaitMsgs(1));
    EXPECT_EQ(p.msgs[0], "r/x back 1 0");
}

TEST(MqttClient, RefusedConnectionIsRetriedWhileEnabled)
{
    const int port = FreeLoopbackPort(); // nobody listens yet
    TClientProbe p(port);
    p.c.ReconnectDelay = 300;
    p.c.Activate(true);
    ASSERT_TRUE(WaitUntil([&] { return p.mon.filter("Connecting to").size() >= 2; }));
    EXPECT_EQ(p.c.ConnectFault(), "Verbindung abgelehnt");
    EXPECT_EQ(p.faults.value(0), "Verbindung abgelehnt");
    TMosquitto broker(QString(), QString(), port);
    ASSERT_TRUE(broker.Ready());
    ASSERT_TRUE(p.WaitOnline());
    EXPECT_TRUE(p.c.ConnectFault().isEmpty()); // online: nothing to name
    EXPECT_TRUE(p.offline.isEmpty()); // never online before: no offline report
    // Activate(true) again changes nothing.
    const int attempts = p.mon.filter("Connecting to").size();
    p.c.Activate(true);
    RunFor(300);
    EXPECT_EQ(p.mon.filter("Connecting to").size(), attempts);
}

// ---------------------------------------------------------------------------
// Against the scripted broker

TEST(MqttClient, RefusedConnAckDisablesWithItsText)
{
    // The monitor line keeps the protocol's wording; the reason the user
    // reads is in the interface language.
    const struct { int code; const char* text; const char* fault; } cases[] = {
        {1, "Connection PROTOCOL UNACCEPTABLE", "Protokollversion vom Broker nicht unterstützt"},
        {2, "Connection IDENTIFIER REJECTED", "Client-ID vom Broker abgelehnt"},
        {3, "Connection SERVER UNAVILABLE", "MQTT-Dienst des Brokers nicht verfügbar"},
        {4, "Connection BAD LOGIN", "Benutzername oder Passwort ungültig"},
        {5, "Connection NOT AUTHORISED", "Anmeldung abgelehnt: nicht berechtigt"},
        {9, "Connection RESERVED 9", "Anmeldung vom Broker abgelehnt (Code 9)"},
    };
    for (const auto& k : cases) {
        TScriptedBroker peer("refuse", QString::number(k.code));
        ASSERT_NE(peer.Port(), 0);
        TClientProbe p(peer.Port());
        p.c.ReconnectDelay = 200;
        p.c.Activate(true);
        ASSERT_TRUE(WaitUntil([&] { return !p.c.Enabled(); })) << k.code;
        EXPECT_EQ(p.mon.filter("Connection ").last(), k.text);
        EXPECT_EQ(p.c.ConnectFault(), QString::fromUtf8(k.fault));
        EXPECT_EQ(p.faults, QStringList{QString::fromUtf8(k.fault)});
        // Disabled: no further attempt.
        ASSERT_TRUE(WaitUntil([&] { return peer.Count("CLOSED") == 1; }));
        RunFor(400);
        EXPECT_EQ(peer.Count("CONN "), 1);
        EXPECT_EQ(p.online, 0);
        EXPECT_TRUE(p.msgs.isEmpty()); // the message sent behind the refusal
    }
}

// A message given up after its retries leaves the window (its identifier is
// free again) and is named by its topic.
TEST(MqttClient, UnacknowledgedQos1And2AreResentWithDupThenFail)
{
    for (const int qos : {1, 2}) {
        SCOPED_TRACE(qos);
        TScriptedBroker peer("noack");
        TClientProbe p(peer.Port());
        QStringList undelivered;
        p.c.OnUndelivered = [&](TMQTTClient*, const QString& aReason) { undelivered << aReason; };
        p.c.SetRetryTime(1); // one retry pass (100 ms) per time-out
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitOnline());
        p.c.Publish("x", "payload", TMQTTQOSType(qos), false);
        ASSERT_TRUE(WaitUntil([&] { return !p.failures.isEmpty(); }));
        RunFor(400); // the failed entry is not timed again
        EXPECT_EQ(p.failures, QList<int>{1});
        EXPECT_EQ(undelivered, QStringList{"„x“ aufgegeben: nach 9 Versuchen keine Bestätigung vom Broker"});
        EXPECT_EQ(p.c.InFlight.Count(), 0);
        EXPECT_TRUE(p.mon.contains("Message 1 given up after 9 attempts."));
        const QStringList pubs = peer.Received({0x30 | (qos << 1), 0x38 | (qos << 1)});
        ASSERT_EQ(pubs.size(), 9); // the first send and eight re-sends
        EXPECT_EQ(pubs[0].section(' ', 2, 2).toInt(nullptr, 16) & 0x08, 0);
        for (int i = 1; i < 9; ++i)
            EXPECT_EQ(pubs[i].section(' ', 2, 2).toInt(nullptr, 16) & 0x08, 0x08) << i;
        // The re-sends carry the same bytes otherwise.
        EXPECT_EQ(pubs[8].section(' ', 3), pubs[0].section(' ', 3));
        EXPECT_EQ(p.mon.filter("Re-issuing Message").size(), 8);
        EXPECT_EQ(p.mon.filter("Re-issuing Message").last(), "Re-issuing Message 1 Retry 8");
        // The handler kept the connection.
        EXPECT_TRUE(p.c.Online());
    }
}

// PUBREL, SUBSCRIBE and UNSUBSCRIBE have their flag bits fixed at 0010; a
// re-send that set DUP in them would be refused by a strict broker. A PUBREL
// the broker leaves unanswered while it is there is re-sent as an attempt;
// past the attempts it is held, never given up (the broker holds the
// message), with one row, and in a kept session the client makes a new
// connection that sends it again, as the row says; never the PUBLISH again.
// Held again there, it keeps its place silently: no second row, no second
// new connection for it. With "Saubere Sitzung" the connection stays, and
// the row says so.
TEST(MqttClient, Qos2WithoutPubCompResendsPubRelWithItsFixedFlagsAndHoldsIt)
{
    for (const bool clean : {false, true}) {
        SCOPED_TRACE(clean ? "clean session" : "kept session");
        TScriptedBroker peer("recnocomp");
        TClientProbe p(peer.Port());
        QStringList errors, unconfirmed, undelivered;
        p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) { errors << aReason; };
        p.c.OnUnconfirmed = [&](TMQTTClient*, const QString& aText) { unconfirmed << aText; };
        p.c.OnUndelivered = [&](TMQTTClient*, const QString& aText) { undelivered << aText; };
        p.c.SetClientID("nocomp");
        p.c.SetClean(clean);
        p.c.SetRetryTime(1);
        p.c.SetMaxRetries(2);
        p.c.ReconnectDelay = 60000; // only the client's own new connection comes soon
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitOnline());
        p.c.Publish("x", "y", qtEXACTLY_ONCE, false);
        ASSERT_TRUE(WaitUntil([&] { return !unconfirmed.isEmpty(); })) << p.mon.join("|").toStdString();
        // The first PUBREL and two re-sends on the first connection.
        EXPECT_EQ(peer.Received({0x62}).filter(QRegularExpression("^RX 1 ")).size(), 3);
        const QString head = "„x“: der Broker hat die Freigabe (PUBREL) nach 3 Versuchen nicht bestätigt; ";
        if (clean) {
            EXPECT_EQ(unconfirmed, QStringList{head + "sie wartet weiter auf seine Bestätigung (mit „Saubere Sitzung“ "
                                                      "gibt die nächste Verbindung sie auf)"});
            RunFor(500);
            EXPECT_EQ(peer.Count("CONN "), 1);
            EXPECT_TRUE(p.c.Online());
            EXPECT_EQ(peer.Received({0x62}).size(), 3);
        } else {
            EXPECT_EQ(unconfirmed, QStringList{head + "die Verbindung wird neu aufgebaut, und sie geht dann erneut an ihn"});
            // The promise kept: a new connection, which sends the PUBREL again.
            ASSERT_TRUE(p.WaitOnline(2));
            ASSERT_TRUE(WaitUntil([&] { return p.failures.size() == 2; })) << p.mon.join("|").toStdString();
            RunFor(500);
            EXPECT_EQ(p.offline, QList<bool>{true}); // the client's own, graceful end
            EXPECT_EQ(peer.Received({0xE0}).size(), 1);
            EXPECT_EQ(peer.Count("CONN "), 2);
            EXPECT_EQ(peer.Received({0x62}).filter(QRegularExpression("^RX 2 ")).size(), 1);
            EXPECT_TRUE(p.c.Online());
            EXPECT_EQ(unconfirmed.size(), 1);
            // Three more connections, each sending it again and holding it: no more rows.
            for (int k = 3; k <= 5; ++k) {
                p.c.Activate(false);
                ASSERT_TRUE(WaitUntil([&] { return !p.c.Online(); }));
                p.c.Activate(true);
                ASSERT_TRUE(p.WaitOnline(k));
                ASSERT_TRUE(WaitUntil([&] { return p.failures.size() == k; }));
            }
            EXPECT_EQ(peer.Count("CONN "), 5);
            EXPECT_EQ(unconfirmed.size(), 1);
        }
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_TRUE(undelivered.isEmpty());
        EXPECT_EQ(p.c.InFlight.Count(), 1);
        EXPECT_EQ(p.c.ReservedIDs(), 0);
        EXPECT_EQ(peer.Received({0x34, 0x3C}).size(), 1);
        EXPECT_TRUE(peer.Received({0x6A}).isEmpty());
        EXPECT_TRUE(p.mon.contains("REC Message 1 recorded."));
        EXPECT_TRUE(p.mon.contains("Re-issuing PUBREL Message 1 Retry 1"));
    }
}

// A broker that leaves every 25th PUBREL it reads unanswered (and releases
// the message at the next), behind a line that ends each connection after
// 37 PUBRELs: the message holds its own place in the window until its
// PUBREL goes again, and the messages behind it keep going, on that
// connection as on a resumed one. Every message arrives once; nothing is
// given up.
TEST(MqttClient, UnansweredPubRelsHoldTheirOwnPlaceAndTheQueueGoesOn)
{
    TScriptedBroker peer("qos2", "relskip:25:37");
    TClientProbe p(peer.Port(), false);
    p.c.OnMon = nullptr;
    QStringList undelivered, unconfirmed, errors, stalled;
    p.c.OnUnconfirmed = [&](TMQTTClient*, const QString& aText) { unconfirmed << aText; };
    p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) { errors << aReason; };
    p.c.OnStalled = [&](TMQTTClient*, const QString& aText) { stalled << aText; };
    StartKeptSession(p, "relskip", undelivered);
    p.c.SetKeepAlive(5);
    p.c.SetRetryTime(3);
    ASSERT_TRUE(p.WaitOnline());
    constexpr int kCount = 300;
    int most = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { most = qMax(most, p.c.InFlight.Count()); });
    probe.start(1);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(p.c.Publish("g/t", "m" + QByteArray::number(i), qtEXACTLY_ONCE, false), QString());
    ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0; }))
        << p.c.InFlight.Count() << " in flight, " << p.c.Queued.Count() << " queued";
    QStringList lines, got;
    ASSERT_TRUE(WaitUntil([&] {
        lines = peer.Lines();
        return lines.filter(QRegularExpression("^DELIVER ")).size() >= kCount;
    }));
    for (const QString& d : lines.filter(QRegularExpression("^DELIVER ")))
        got << d.section(' ', 3);
    QStringList want;
    for (int i = 0; i < kCount; ++i)
        want << QStringLiteral("m%1").arg(i);
    // Once each (the broker itself delivers a skipped one late).
    QStringList sorted = got;
    std::sort(sorted.begin(), sorted.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sorted, want);
    // Messages behind each skipped one were delivered while it waited (but
    // for the last ones, which have none behind them).
    const QStringList skipped = lines.filter(QRegularExpression("^SKIPPED "));
    ASSERT_GE(skipped.size(), kCount / 25 - 1);
    for (const QString& s : skipped) {
        // ("-": a PUBREL sent again for a message released already, its
        // PUBCOMP lost with the connection.)
        const QString m = s.section(' ', 2);
        if (m == "-" || m.mid(1).toInt() >= kCount - TMQTTClient::SendWindow)
            continue;
        const qsizetype at = lines.indexOf(s);
        const qsizetype delivered = lines.indexOf(QRegularExpression("^DELIVER \\d+ g/t " + m + "$"), at);
        ASSERT_GT(delivered, at) << m.toStdString();
        EXPECT_GT(lines.mid(at, delivered - at).filter(QRegularExpression("^DELIVER ")).size(), 0) << m.toStdString();
    }
    EXPECT_EQ(most, TMQTTClient::SendWindow);
    EXPECT_GE(peer.Count("CONN "), kCount / 37);
    EXPECT_EQ(undelivered, QStringList());
    EXPECT_EQ(unconfirmed, QStringList());
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(stalled, QStringList());
    EXPECT_TRUE(p.failures.isEmpty());
}

TEST(MqttClient, UnacknowledgedSubscribeAndUnsubscribeAreResentWithTheirFixedFlags)
{
    TScriptedBroker peer("noack");
    TClientProbe p(peer.Port(), false);
    QStringList undelivered;
    p.c.OnUndelivered = [&](TMQTTClient*, const QString& aReason) { undelivered << aReason; };
    p.c.SetRetryTime(1);
    p.c.SetMaxRetries(2);
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    p.c.Subscribe("s", qtAT_LEAST_ONCE);
    p.c.Unsubscribe("u");
    ASSERT_TRUE(WaitUntil([&] { return p.failures.size() >= 2; })) << p.mon.join("|").toStdString();
    EXPECT_EQ(undelivered, (QStringList{"Abonnieren von „s“ aufgegeben: nach 3 Versuchen keine Bestätigung vom Broker",
                                        "Abbestellen von „u“ aufgegeben: nach 3 Versuchen keine Bestätigung vom Broker"}));
    WaitUntil([&] { return peer.Received({0x82}).size() >= 3 && peer.Received({0xA2}).size() >= 3; });
    EXPECT_EQ(peer.Received({0x82}).size(), 3);
    EXPECT_EQ(peer.Received({0xA2}).size(), 3);
    EXPECT_TRUE(peer.Received({0x8A, 0xAA}).isEmpty());
}

// A resumed session sends what waits for an acknowledgement at once, before
// any answer: the PUBRELs in the order their PUBRECs came, then the PUBLISH
// the broker did not answer (with DUP), then what was queued meanwhile. The
// broker of the second connection answers everything 0.3 s late. "late",
// never answered there either, is given up after its attempts on that live
// connection; the PUBRELs are never given up.
TEST(MqttClient, ResumedSessionSendsWhatItHoldsAtOnceInOrder)
{
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "never answered");
        TScriptedBroker peer("holdrel", answered ? QString() : QStringLiteral("deaflate"));
        TClientProbe p(peer.Port(), false);
        p.c.SetClientID("held");
        p.c.SetClean(false);
        p.c.SetKeepAlive(0);
        p.c.SetRetryTime(answered ? 600 : 8);
        p.c.SetMaxRetries(2);
        p.c.ReconnectDelay = 60000;
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitOnline());
        // "rec1" and "rec2" recorded (their PUBRELs unanswered), then "late"
        // sent and not answered.
        for (const char* m : {"rec1", "rec2"})
            ASSERT_EQ(p.c.Publish("h/t", m, qtEXACTLY_ONCE, false), QString());
        ASSERT_TRUE(WaitUntil([&] { return peer.Received({0x62}).size() == 2; }));
        ASSERT_EQ(p.c.Publish("h/t", "late", qtEXACTLY_ONCE, false), QString());
        ASSERT_TRUE(WaitUntil([&] { return peer.Received({0x34}).size() == 3; }));
        ASSERT_EQ(p.c.InFlight.Count(), 3);
        p.c.Activate(false);
        ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
        ASSERT_EQ(p.c.Publish("h/t", "queued", qtEXACTLY_ONCE, false), QString());
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitOnline(2));
        ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0; })) << p.mon.join("|").toStdString();
        // What the second connection read and answered, in order.
        QStringList second;
        WaitUntil([&] { return peer.Received({0x62}).size() >= (answered ? 6 : 5); });
        for (const QString& l : peer.Lines()) {
            if (!l.startsWith("RX 2 ") && !l.startsWith("TX 2 "))
                continue;
            const QString kind = l.section(' ', 2, 2);
            if (l.startsWith("TX "))
                second << "TX " + kind + " " + l.section(' ', 3).right(4);
            else if (kind == "62")
                second << "RX 62 " + l.section(' ', 3).right(4);
            else if (kind == "3C" || kind == "34")
                second << "RX " + kind + " " + l.section(' ', 3).mid(10, 4);
        }
        const QStringList atOnce{"RX 62 0001", "RX 62 0002", "RX 3C 0003", "RX 34 0004"};
        ASSERT_GE(second.size(), 4) << second.join(", ").toStdString();
        EXPECT_EQ(second.mid(0, 4), atOnce) << second.join(", ").toStdString();
        if (answered) {
            // The broker's answers, in order; the client's PUBREL of "late"
            // may come between them, as soon as its PUBREC is there.
            EXPECT_EQ(second.mid(4).filter(QRegularExpression(QStringLiteral("^TX "))).mid(0, 4),
                      (QStringList{"TX 70 0001", "TX 70 0002", "TX 50 0003", "TX 50 0004"}))
                << second.join(", ").toStdString();
            EXPECT_TRUE(p.failures.isEmpty());
        } else {
            EXPECT_EQ(second.filter("RX 62"), (QStringList{"RX 62 0001", "RX 62 0002", "RX 62 0004"}));
            EXPECT_EQ(p.failures.size(), 1);
            EXPECT_TRUE(p.mon.contains("Message 3 given up after 3 attempts.")) << p.mon.join("|").toStdString();
        }
    }
}

// A broker that forgot one of the QoS 2 messages it recorded ends the
// connection at that one's PUBREL (aedes does), on every connection. Nothing
// tells that apart from a line that drops there each time, so nothing is
// given up and nothing is reordered: once it has lasted the report time, one
// row says what is seen and what helps. One connection with a clean session
// then moves the queue on, and the row of the clean session counts what it
// gave up.
TEST(MqttClient, BrokerThatEndsEveryConnectionAtTheSamePubRelIsToldOfAndACleanSessionMovesOn)
{
    TScriptedBroker peer("qos2", "forget");
    TClientProbe p(peer.Port(), false);
    p.c.OnMon = nullptr;
    QStringList undelivered, unconfirmed, stalled;
    p.c.OnUnconfirmed = [&](TMQTTClient*, const QString& aText) { unconfirmed << aText; };
    p.c.OnStalled = [&](TMQTTClient*, const QString& aText) { stalled << aText; };
    StartKeptSession(p, "forgets", undelivered);
    p.c.SetStallReportAfter(1500);
    ASSERT_TRUE(p.WaitOnline());
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(p.c.Publish("r/" + QByteArray::number(i), "m" + QByteArray::number(i), qtEXACTLY_ONCE, false),
                  QString());
    ASSERT_TRUE(WaitUntil([&] { return !stalled.isEmpty(); })) << p.online << " connections";
    RunFor(300);
    ASSERT_EQ(stalled.size(), 1) << stalled.join(" / ").toStdString();
    const TStallRow row = ReadStallRow(stalled[0]);
    ASSERT_TRUE(row.Matched) << stalled[0].toStdString();
    EXPECT_GE(row.Ended, TMQTTFlow::StallConnections);
    EXPECT_GE(row.Seconds, 2);
    EXPECT_EQ(row.Waiting, 20);
    EXPECT_EQ(row.Topics, "r/0, r/1, r/2, r/3, r/4, r/5, r/6, r/7, r/8, r/9, 10 weitere");
    EXPECT_EQ(row.First, "der Freigabe (PUBREL) von „r/0“");
    // Nothing given up, nothing delivered out of order: every connection
    // started with the PUBREL of r/0.
    EXPECT_EQ(p.c.InFlight.Count(), 20);
    EXPECT_EQ(undelivered, QStringList());
    EXPECT_EQ(unconfirmed, QStringList());
    EXPECT_TRUE(p.failures.isEmpty());
    EXPECT_TRUE(peer.Lines().filter(QRegularExpression("^DELIVER ")).isEmpty());
    const QStringList forgotten = peer.Lines().filter(QRegularExpression("^FORGOTTEN "));
    EXPECT_GE(forgotten.size(), TMQTTFlow::StallConnections - 1);
    EXPECT_EQ(forgotten.filter(QRegularExpression(" 0001$")).size(), forgotten.size());
    // The user connects once with a clean session: the 20 are given up and
    // counted, the messages after them arrive.
    StartNewSessionAsAdvised(p, 3);
    EXPECT_EQ(undelivered, QStringList{"Neue Sitzung (Clean Session): 20 unbestätigte Nachrichten aufgegeben; Themen: "
                                       "r/0, r/1, r/2, r/3, r/4, r/5, r/6, r/7, r/8, r/9, 10 weitere"});
    for (int i = 20; i < 25; ++i)
        ASSERT_EQ(p.c.Publish("r/t", "m" + QByteArray::number(i), qtEXACTLY_ONCE, false), QString());
    ASSERT_TRUE(WaitUntil([&] { return peer.Lines().filter(QRegularExpression("^DELIVER ")).size() >= 5; }));
    QStringList got;
    for (const QString& d : peer.Lines().filter(QRegularExpression("^DELIVER ")))
        got << d.section(' ', 3);
    EXPECT_EQ(got, (QStringList{"m20", "m21", "m22", "m23", "m24"}));
    EXPECT_EQ(stalled.size(), 1);
}

// A broker whose quota of unreleased messages an older session fills (16
// messages the client never sent; or, restored from a save taken 20
// messages before its end, the 20 it delivered since) takes new messages
// only up to the quota and answers the next with a PUBREC that records
// nothing (MQTT 3.1 has no code for a refusal), ending the connection:
// mosquitto does so. Those messages are its own loss: the client cannot send
// a message again once the broker took it, and the broker completes its
// PUBREL. Messages complete on every connection, so no row blames the
// broker; nothing is released or given up, the window stays, and the rest
// arrives once and in order.
TEST(MqttClient, BrokerWhoseQuotaAnOlderSessionFillsLosesOnlyWhatItRefused)
{
    // The end as a broker that read everything, and as mosquitto ends it:
    // with the client's packets unread, so that its answer meets a reset.
    for (const QString mode : {"quota", "quota-reset", "restore"}) {
        SCOPED_TRACE(mode.toStdString());
        TScriptedBroker peer("qos2", mode);
        TClientProbe p(peer.Port(), false);
        p.c.OnMon = nullptr;
        QStringList undelivered, unconfirmed, stalled;
        p.c.OnUnconfirmed = [&](TMQTTClient*, const QString& aText) { unconfirmed << aText; };
        p.c.OnStalled = [&](TMQTTClient*, const QString& aText) { stalled << aText; };
        StartKeptSession(p, "quota", undelivered);
        p.c.SetStallReportAfter(1500);
        ASSERT_TRUE(p.WaitOnline());
        constexpr int kCount = 300;
        for (int i = 0; i < kCount; ++i)
            ASSERT_EQ(p.c.Publish("q/t", "m" + QByteArray::number(i).rightJustified(3, '0'), qtEXACTLY_ONCE, false),
                      QString());
        ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0; }))
            << p.c.InFlight.Count() << " in flight, " << p.c.Queued.Count() << " queued";
        EXPECT_GT(p.online, 5);
        EXPECT_EQ(p.c.Window(), TMQTTClient::SendWindow);
        const QString last = QStringLiteral("m%1").arg(kCount - 1);
        QStringList got;
        QMap<QString, int> times;
        QSet<QString> refused;
        ASSERT_TRUE(WaitUntil([&] {
            got.clear();
            times.clear();
            for (const QString& d : peer.Lines().filter(QRegularExpression("^DELIVER "))) {
                const QString m = d.section(' ', 3);
                if (times[m]++ == 0)
                    got << m;
            }
            for (const QString& r : peer.Lines().filter(QRegularExpression("^REFUSED ")))
                refused.insert(r.section(' ', 2));
            return times.contains(last) || refused.contains(last);
        })) << got.size() << " delivered";
        EXPECT_FALSE(refused.isEmpty());
        // In order, once each; missing only what the broker refused.
        QStringList want;
        for (int i = 0; i < kCount; ++i) {
            const QString m = QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
            if (times.contains(m))
                want << m;
            else
                EXPECT_TRUE(refused.contains(m)) << m.toStdString();
        }
        EXPECT_EQ(got, want);
        for (auto it = times.begin(); it != times.end(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
        EXPECT_EQ(undelivered, QStringList());
        EXPECT_EQ(unconfirmed, QStringList());
        EXPECT_EQ(stalled, QStringList());
    }
}

// A QoS 2 message given up while the broker holds it (its PUBRECs are
// lost): its identifier is not handed out again, or the broker would take
// the next message that gets it for the old one, drop it and deliver the
// old one instead.
TEST(MqttClient, GivenUpQos2IdentifierIsNotReusedWhileTheBrokerHoldsIt)
{
    TScriptedBroker peer("qos2", "lostrec");
    TClientProbe p(peer.Port(), false);
    p.c.SetClientID("keeps");
    p.c.SetClean(false);
    p.c.SetKeepAlive(0);
    p.c.SetRetryTime(1);
    p.c.SetMaxRetries(2);
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    ASSERT_EQ(p.c.Publish("q/t", "lost", qtEXACTLY_ONCE, false), QString());
    ASSERT_TRUE(WaitUntil([&] { return p.failures.size() == 1; }));
    EXPECT_EQ(p.c.ReservedIDs(), 1);
    // Every other identifier once: the next would be the given-up one's.
    for (int i = 0; i < 65534; ++i)
        p.c.NextMessageID();
    ASSERT_EQ(p.c.Publish("q/t", "second", qtEXACTLY_ONCE, false), QString());
    ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0 && !peer.Lines().filter("DELIVER ").isEmpty(); }));
    EXPECT_EQ(peer.Lines().filter("DELIVER "), QStringList{"DELIVER 1 q/t second"});
    EXPECT_EQ(p.c.ReservedIDs(), 1);
    // A clean session ends what the broker held: the identifier is free.
    p.c.Activate(false);
    ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
    p.c.SetClean(true);
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline(2));
    EXPECT_EQ(p.c.ReservedIDs(), 0);
}

// A QoS 2 message is delivered when it first comes; a copy sent again
// before its PUBREL is the same message (answered, not delivered again); a
// second PUBREL still gets its PUBCOMP.
TEST(MqttClient, DuplicateQos2PublishIsDeliveredOnce)
{
    TScriptedBroker peer("dupqos2");
    TClientProbe p(peer.Port());
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    ASSERT_TRUE(WaitUntil([&] { return peer.Received({0x70}).size() == 3; }))
        << peer.Lines().join("|").toStdString() << p.mon.join("|").toStdString();
    EXPECT_EQ(p.msgs, QStringList{"dup/t once 2 0"});
    EXPECT_EQ(peer.Received({0x50}).size(), 2); // each PUBLISH answered with PUBREC
    const QStringList comps = peer.Received({0x70});
    EXPECT_EQ(comps[0].section(' ', 3), "0007");
    EXPECT_EQ(comps[1].section(' ', 3), "0007");
    EXPECT_EQ(comps[2].section(' ', 3), "0063");
    EXPECT_TRUE(p.mon.contains("Message 7 delivered, identifier kept."));
    EXPECT_TRUE(p.mon.contains("Message 7 already delivered."));
    EXPECT_TRUE(p.mon.contains("REL Message 7 removed from storage."));
    EXPECT_TRUE(p.mon.contains("REL Message 7 has been already removed from storage."));
    EXPECT_TRUE(p.mon.contains("REL Message 99 has been already removed from storage."));
    EXPECT_EQ(p.c.Releasables.Count(), 0);
}

TEST(MqttClient, PacketsArrivingByteByByteOrInOneRead)
{
    {
        TScriptedBroker peer("bytewise");
        TClientProbe p(peer.Port());
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitMsgs(3));
        EXPECT_EQ(p.msgs, (QStringList{"slow/a " + QString(200, 'x') + " 0 0", "slow/b second 1 0",
                                       "slow/c third 2 0"}));
        ASSERT_TRUE(WaitUntil([&] { return peer.Received({0x40}).size() == 1; }));
        EXPECT_EQ(peer.Received({0x40})[0].section(' ', 3), "012C"); // PUBACK 300
    }
    {
        TScriptedBroker peer("burst");
        TClientProbe p(peer.Port());
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitMsgs(3));
        EXPECT_EQ(p.msgs, (QStringList{"b/1 one 0 0", "b/2 two 1 0", "b/3 three 0 0"}));
    }
}

// An acknowledgement of the wrong kind for a packet in flight is the
// broker's protocol error: the connection closes with the reason, the message
// stays in flight and the next connection sends it again (the peer answers
// properly from its second connection on).
TEST(MqttClient, AcknowledgementOfTheWrongKindClosesAndKeepsTheMessageInFlight)
{
    const struct
    {
        const char* Arg;
        TMQTTQOSType Qos;
        const char* Reason;
    } cases[] = {
        {"puback2", qtEXACTLY_ONCE,
         "Protokollfehler des Brokers: PUBACK für Paket 1 (PUBLISH QoS 2 „w/t“, noch ohne PUBREC)"},
        {"compfirst", qtEXACTLY_ONCE,
         "Protokollfehler des Brokers: PUBCOMP für Paket 1 (PUBLISH QoS 2 „w/t“, noch ohne PUBREC)"},
        {"subackpub", qtAT_LEAST_ONCE, "Protokollfehler des Brokers: SUBACK für Paket 1 (PUBLISH QoS 1 „w/t“)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Arg);
        TScriptedBroker peer("wrongack", k.Arg);
        TClientProbe p(peer.Port());
        QStringList errors;
        p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) { errors << aReason; };
        int heldAtClose = -1;
        p.c.OnOffline = [&](TMQTTClient* aClient, bool aGraceful) {
            p.offline << aGraceful;
            heldAtClose = aClient->InFlight.Count();
        };
        p.c.ReconnectDelay = 200;
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitOnline());
        p.c.Publish("w/t", "m", k.Qos, false);
        ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
        EXPECT_EQ(errors, QStringList{QString::fromUtf8(k.Reason)});
        EXPECT_EQ(heldAtClose, 1);
        // Sent again on the next connection, with DUP, and acknowledged there.
        ASSERT_TRUE(p.WaitOnline(2));
        ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0; }));
        const QStringList pubs = peer.Received({0x30 | (k.Qos << 1), 0x38 | (k.Qos << 1)});
        ASSERT_EQ(pubs.size(), 2);
        EXPECT_EQ(pubs[1].section(' ', 1, 1), "2");
        EXPECT_EQ(pubs[1].section(' ', 2, 2).toInt(nullptr, 16) & 0x08, 0x08);
        EXPECT_TRUE(p.failures.isEmpty());
    }
}

TEST(MqttClient, SilentBrokerIsDroppedAndReconnected)
{
    TScriptedBroker peer("silent");
    TClientProbe p(peer.Port());
    p.c.SetKeepAlive(1);
    p.c.ReconnectDelay = 200;
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    // PINGREQ after 0.75 s, no answer for 1.5 s: closed, then a new attempt.
    ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
    EXPECT_FALSE(p.offline[0]);
    EXPECT_FALSE(peer.Received({0xC0}).isEmpty());
    ASSERT_TRUE(p.WaitOnline(2));
    EXPECT_EQ(peer.Count("CONN "), 2);
}

TEST(MqttClient, ConnectTimeoutAbandonsAPeerThatNeverAcknowledges)
{
    TScriptedBroker peer("silent-connect");
    TClientProbe p(peer.Port());
    p.c.SetKeepAlive(0); // no pings: only the connect time-out can end it
    p.c.ConnectTimeout = 1;
    p.c.ReconnectDelay = 200;
    p.c.Activate(true);
    ASSERT_TRUE(WaitUntil([&] { return peer.Count("CLOSED") >= 1; }));
    EXPECT_TRUE(p.mon.contains("Connect timed out."));
    EXPECT_EQ(p.c.ConnectFault(), "Zeitüberschreitung beim Verbinden");
    ASSERT_TRUE(WaitUntil([&] { return peer.Count("CONN ") >= 2; }));
    EXPECT_EQ(p.online, 0);
    EXPECT_TRUE(p.offline.isEmpty());
}

TEST(MqttClient, MalformedLengthClosesAndReconnects)
{
    TScriptedBroker peer("malformed");
    TClientProbe p(peer.Port());
    p.c.ReconnectDelay = 200;
    p.c.Activate(true);
    ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
    EXPECT_FALSE(p.mon.filter("Malformed packet").isEmpty());
    ASSERT_TRUE(p.WaitOnline(2));
    EXPECT_EQ(p.c.Parser->RxState(), 0);
}

// ---------------------------------------------------------------------------
// Against a broken or hostile broker

TEST(MqttClient, StreamingBrokerLeavesTheEventLoopRunning)
{
    // Two seconds of PINGRESP without a pause, then a marker message.
    TScriptedBroker peer("stream", "2");
    TClientProbe p(peer.Port());
    p.c.SetKeepAlive(0);
    int ticks = 0;
    int ticksAtEnd = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    // Bytes handled per read event, seen as the PINGRESPs (2 bytes each) it raised.
    int largestRead = 0;
    auto read = p.c.Link->OnDataAvailable;
    p.c.Link->OnDataAvailable = [&](TCustomWSocket* aSocket, uint16_t aError) {
        const int before = p.pingResps;
        read(aSocket, aError);
        largestRead = qMax(largestRead, 2 * (p.pingResps - before));
    };
    p.c.OnMsg = [&](TMQTTClient*, const QByteArray& aTopic, const QByteArray&, TMQTTQOSType, bool) {
        if (aTopic == "stream/end")
            ticksAtEnd = ticks;
    };
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    const int ticksAtStart = ticks;
    ASSERT_TRUE(WaitUntil([&] { return ticksAtEnd >= 0; }));
    EXPECT_GE(ticksAtEnd - ticksAtStart, 2) << "the timer did not fire while the stream lasted";
    EXPECT_GT(p.pingResps, 32768); // more than one read's worth arrived
    EXPECT_LE(largestRead, TMQTTClient::ReadBound);
}

// The broker's name is looked up off the main thread: a 50 ms timer keeps
// ticking while a two-second lookup runs. A name that is not found ends the
// attempt, named, and the next one follows.
TEST(MqttClient, SlowNameLookupLeavesTheEventLoopRunning)
{
    TMosquitto broker;
    ASSERT_TRUE(broker.Ready());
    TLateResolver resolver("broker.test", 2000);

    TClientProbe p(broker.Port());
    p.c.Host = "broker.test";
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worstGap = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        worstGap = qMax(worstGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    timer.start(50);
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    timer.stop();
    EXPECT_EQ(resolver.Lookups(), 1);
    EXPECT_GE(clock.elapsed(), 2000);
    // Well below the two seconds of the lookup, with room for a loaded machine.
    EXPECT_LE(worstGap, 500) << "the event loop stood still during the lookup";
    p.c.Activate(false);
    ASSERT_TRUE(WaitUntil([&] { return p.c.Link->State() == wsClosed; }));

    TClientProbe q(broker.Port());
    q.c.Host = "nowhere.test";
    q.c.ConnectTimeout = 1;
    q.c.ReconnectDelay = 300;
    q.c.Activate(true);
    ASSERT_TRUE(WaitUntil([&] { return resolver.Lookups() >= 4; }));
    EXPECT_EQ(q.c.ConnectFault(), "Adresse „nowhere.test“ nicht gefunden");
    EXPECT_EQ(q.faults.value(0), q.c.ConnectFault());
    EXPECT_FALSE(q.mon.contains("Connect timed out."));
    EXPECT_EQ(q.online, 0);
    q.c.Activate(false);
}

// A lookup slower than the connect time-out ends the attempt with the
// time-out, and the next attempt follows (here with a quick answer, which
// brings the client online). Only the resolver hook answers: no lookup
// leaves the machine.
TEST(MqttClient, LookupSlowerThanTheConnectTimeoutStillReconnects)
{
    TMosquitto broker;
    ASSERT_TRUE(broker.Ready());
    TLateResolver resolver("broker.test", 5000, 1);
    TClientProbe p(broker.Port());
    p.c.Host = "broker.test";
    p.c.ConnectTimeout = 2;
    p.c.ReconnectDelay = 1000;
    QElapsedTimer clock;
    clock.start();
    p.c.Activate(true);
    ASSERT_TRUE(WaitUntil([&] { return p.mon.contains("Connect timed out."); }));
    EXPECT_EQ(p.c.ConnectFault(), "Zeitüberschreitung beim Verbinden");
    EXPECT_EQ(p.faults, QStringList{"Zeitüberschreitung beim Verbinden"});
    ASSERT_TRUE(p.WaitOnline());
    EXPECT_EQ(resolver.Lookups(), 2);
    EXPECT_EQ(p.mon.filter("Connecting to").size(), 2);
    // The time-out, then the delay; Qt's coarse timers may fire up to 5% early.
    EXPECT_GE(clock.elapsed(), 2850);
    EXPECT_TRUE(p.c.ConnectFault().isEmpty());
}

TEST(MqttClient, SecondConnAckClosesTheConnection)
{
    TScriptedBroker peer("connack2");
    TClientProbe p(peer.Port());
    QStringList errors;
    p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) { errors << aReason; };
    p.c.ReconnectDelay = 200;
    p.c.Subscribe("s/#", qtAT_MOST_ONCE);
    p.c.Activate(true);
    // The second CONNACK closes the first connection; the second connection stays.
    ASSERT_TRUE(p.WaitOnline(2));
    EXPECT_EQ(errors, QStringList{"CONNACK while online"});
    EXPECT_EQ(p.offline, QList<bool>{false});
    EXPECT_EQ(p.online, 2);
    EXPECT_EQ(peer.Count("CONN "), 2);
    // No second round of connect handling on the first connection.
    EXPECT_EQ(p.mon.filter("Connection ACCEPTED").size(), 2);
    // One SUBSCRIBE per connection at most (the first may not get through before the close).
    ASSERT_TRUE(WaitUntil([&] { return !peer.Received({0x82}).filter(QRegularExpression("^RX 2 ")).isEmpty(); }));
    RunFor(100);
    const QStringList subs = peer.Received({0x82});
    EXPECT_LE(subs.filter(QRegularExpression("^RX 1 ")).size(), 1);
    EXPECT_EQ(subs.filter(QRegularExpression("^RX 2 ")).size(), 1);
}

TEST(MqttClient, SubscriptionsGoOutOncePerConnection)
{
    TScriptedBroker peer("plain");
    TClientProbe p(peer.Port());
    p.c.ReconnectDelay = 200;
    // As the broker resource does: what is not yet subscribed goes out in
    // one SUBSCRIBE when the client comes online.
    p.c.OnOnline = [&](TMQTTClient* c) {
        ++p.online;
        if (c->Subscriptions.empty())
            c->Subscribe(TMQTTSubscriptionList{{"a/#", 0}, {"b", 1}});
    };
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    ASSERT_TRUE(p.WaitSubscribed());
    p.c.Link->Abort(); // a lost connection: the next one sends each subscription again
    ASSERT_TRUE(p.WaitOnline(2));
    ASSERT_TRUE(WaitUntil([&] { return peer.Received({0x82}).size() >= 3; }));
    RunFor(200);
    const QStringList subs = peer.Received({0x82});
    ASSERT_EQ(subs.size(), 3) << subs.join('|').toStdString();
    EXPECT_TRUE(subs[0].startsWith("RX 1 82 0001" "0003612F2300" "00016201")); // both in one packet
    EXPECT_TRUE(subs[1].startsWith("RX 2 82 ") && subs[1].endsWith("0003612F2300"));
    EXPECT_TRUE(subs[2].startsWith("RX 2 82 ") && subs[2].endsWith("00016201"));
}

// A broker that releases nothing fills no memory: each QoS 2 message is
// delivered when it comes and keeps only its identifier until its PUBREL,
// and past the bound the connection is dropped, the message past it neither
// acknowledged nor delivered.
TEST(MqttClient, UnreleasedQos2MessagesHitTheBound)
{
    struct Case { int count; int messages; int kept; };
    const Case cases[] = {
        {10000, 65535, 10000}, // the default bound
        {100, 100, 100},       // at the bound
        {75, 100, 75},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.messages);
        TScriptedBroker peer("qos2flood", QString::number(k.messages));
        TClientProbe p(peer.Port());
        p.c.OnMon = nullptr;
        QStringList errors;
        p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) { errors << aReason; };
        p.c.MaxUnreleasedCount = k.count;
        p.c.SetKeepAlive(0);
        p.c.ReconnectDelay = 60000;
        p.c.Activate(true);
        if (k.kept == k.messages) {
            ASSERT_TRUE(WaitUntil([&] { return p.c.Releasables.Count() == k.kept; }));
            RunFor(200);
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_TRUE(p.c.Online());
            EXPECT_EQ(p.msgs.size(), k.kept);
            continue;
        }
        ASSERT_TRUE(WaitUntil([&] { return !errors.isEmpty(); }));
        EXPECT_EQ(errors[0], QStringLiteral("More than %1 QoS 2 messages awaiting release").arg(k.count));
        EXPECT_EQ(p.c.Releasables.Count(), k.kept);
        // Only identifiers are kept.
        EXPECT_EQ(p.c.Releasables.Bytes(), 0);
        ASSERT_TRUE(WaitUntil([&] { return peer.Count("CLOSED") == 1; }));
        // A PUBREC for each message kept, none for the one refused.
        EXPECT_EQ(peer.Received({0x50}).size(), k.kept);
        EXPECT_EQ(p.msgs.size(), k.kept);
    }
}

TEST(MqttClient, PacketOverTheSizeLimitIsRefusedBeforeItsBody)
{
    TScriptedBroker peer("huge");
    TClientProbe p(peer.Port());
    QStringList errors;
    p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) { errors << aReason; };
    p.c.ReconnectDelay = 60000;
    p.c.Activate(true);
    ASSERT_TRUE(WaitUntil([&] { return peer.Count("SENT 1 ") == 1; }));
    EXPECT_EQ(errors, QStringList{"Malformed packet: PUBLISH packet announces more than 16777216 bytes"});
    EXPECT_TRUE(p.msgs.isEmpty());
    // The connection ended long before the 32 MiB were through.
    const QString sent = peer.Lines().filter("SENT 1 ").value(0);
    EXPECT_LT(sent.section(' ', 2).toLongLong(), 16 * 1024 * 1024) << sent.toStdString();
}

TEST(MqttClient, TricklingBrokerIsDroppedAfterOneAndAHalfKeepAlives)
{
    // One byte of a 1,000-byte PUBLISH every 100 ms: bytes arrive, packets do not.
    TScriptedBroker peer("trickle");
    TClientProbe p(peer.Port());
    p.c.SetKeepAlive(1);
    p.c.ReconnectDelay = 60000;
    QElapsedTimer since; // from before the connection: a bound from below
    since.start();
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
    EXPECT_GE(since.elapsed(), 1400); // 1.5 x KeepAlive, less a coarse timer's slack
    EXPECT_TRUE(p.mon.contains("No answer from the broker, closing."));
    EXPECT_TRUE(p.msgs.isEmpty());
}

// With a TLS context on its socket the client speaks TLS to the broker: its
// CONNECT, sent when the TCP connection comes up, leaves after the handshake.
TEST(MqttClient, TlsContextOnItsSocketReachesTlsListener)
{
    const QString data = QStringLiteral(VESK_TEST_DATA_DIR "/x509/");
    TMosquitto broker({}, {}, 0,
                      QStringLiteral("cafile %1root.pem\ncertfile %1chain.pem\nkeyfile %1leaf.key\n").arg(data));
    ASSERT_TRUE(broker.Ready());
    TSslContext ctx(nullptr);
    ctx.SetSslCAFile(data + QStringLiteral("root.pem"));
    TClientProbe p(broker.Port());
    p.c.SetClientID("probe-tls");
    p.c.Link->SetSslContext(&ctx);
    p.c.Link->SetSslEnable(true);
    int handshake = -1;
    p.c.Link->OnSslHandshakeDone = [&](TCustomWSocket*, uint16_t e, TX509Base*, bool&) { handshake = e; };
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    EXPECT_EQ(handshake, 0);
    EXPECT_EQ(p.c.Link->SslVerifyResult(), 0);
    p.c.Subscribe("tls/#", qtAT_LEAST_ONCE);
    ASSERT_TRUE(p.WaitSubscribed());
    ASSERT_TRUE(MosquittoPub(broker.Port(), "tls/1", "secret", 1,
                             {QStringLiteral("--cafile"), data + QStringLiteral("root.pem")}));
    ASSERT_TRUE(p.WaitMsgs(1));
    EXPECT_EQ(p.msgs.last(), "tls/1 secret 1 0");
}

// A refused broker certificate is named in the client's report (which the
// broker logs) and kept as the reason of the failed attempt.
TEST(MqttClient, RefusedBrokerCertificateIsNamed)
{
    const QString data = QStringLiteral(VESK_TEST_DATA_DIR "/x509/");
    TMosquitto broker({}, {}, 0,
                      QStringLiteral("cafile %1root.pem\ncertfile %1chain.pem\nkeyfile %1leaf.key\n").arg(data));
    ASSERT_TRUE(broker.Ready());
    struct TCase
    {
        const char* Name;
        QString CAFile, ServerName;
        int Verdict;
    };
    for (const TCase& k : {TCase{"wrong host", QStringLiteral("root.pem"), QStringLiteral("other.example.test"),
                                 X509_V_ERR_HOSTNAME_MISMATCH},
                           TCase{"untrusted root", QStringLiteral("dstroot.pem"), QString(),
                                 X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN}}) {
        SCOPED_TRACE(k.Name);
        TSslContext ctx(nullptr);
        ctx.SetSslCAFile(data + k.CAFile);
        TClientProbe p(broker.Port());
        p.c.ReconnectDelay = 60000;
        p.c.Link->SetSslContext(&ctx);
        p.c.Link->SetSslEnable(true);
        p.c.Link->SetSslServerName(k.ServerName);
        p.c.Activate(true);
        ASSERT_TRUE(WaitUntil([&] { return !p.faults.isEmpty(); }));
        const QString reason = X509VerifyErrorText(k.Verdict);
        EXPECT_EQ(p.faults, QStringList{reason});
        EXPECT_TRUE(p.mon.filter(reason).size() >= 1) << p.mon.join('|').toStdString();
        EXPECT_EQ(p.c.ConnectFault(), reason);
        EXPECT_EQ(p.online, 0);
        p.c.Activate(false);
    }
}

// A broker that floods packets which each ask for an answer (QoS 2 PUBLISH:
// PUBREC; PUBREC: PUBREL) and reads none of the answers: the answers queue
// up to a bound, then the connection is dropped with its reason; the event
// loop keeps turning all along.
TEST(MqttClient, BrokerThatStopsReadingNeverStallsTheLoop)
{
    TScriptedBroker peer("ackflood", "60");
    TClientProbe p(peer.Port());
    QStringList errors;
    TTurnProbe turns(p.c);
    int turnsAtError = -1;
    p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) {
        errors << aReason;
        turnsAtError = turns.Turns;
    };
    p.c.OnMon = nullptr; // as in the program: a line per packet would measure the probe
    p.c.SetKeepAlive(0);
    p.c.ReconnectDelay = 60000;
    p.c.MaxUnsentBytes = 2 * 1024 * 1024;
    // Small socket buffers on both sides (the broker's is set by its mode),
    // so that the answers queue in the client, as on a slow link.
    p.UseSmallSendBuffer();
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    const int turnsAtOnline = turns.Turns;
    ASSERT_TRUE(WaitUntil([&] { return !errors.isEmpty(); }, 120000)) << peer.Lines().filter("FLOOD").join('|').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return peer.Count("CLOSED") == 1; }));
    // The row says the answers did queue past the bound.
    EXPECT_EQ(errors, QStringList{"Der Broker liest nicht: mehr als 2097152 Bytes warten auf den Versand"});
    // More than 2 MiB of answers came in turns of the event loop, not in one.
    EXPECT_GT(turnsAtError - turnsAtOnline, 2 * 1024 * 1024 / 8 / TMQTTClient::PacketsPerTurn);
    EXPECT_EQ(p.offline, QList<bool>{false});
}

// A client set up for TLS speaks TLS on every connection: the peer drops the
// first one after its CONNACK, and the reconnect (the socket forgets TLS at
// each close) comes with TLS again; the login never travels in plain text.
TEST(MqttClient, TlsClientStaysTlsOnEveryReconnect)
{
    const QString data = QStringLiteral(VESK_TEST_DATA_DIR "/x509/");
    TScriptedBroker peer(QStringLiteral("tls_recording_broker.py"),
                         {data + QStringLiteral("chain.pem"), data + QStringLiteral("leaf.key")});
    TSslContext ctx(nullptr);
    ctx.SetSslCAFile(data + QStringLiteral("root.pem"));
    TClientProbe p(peer.Port());
    p.c.SetUsername("anna");
    p.c.SetPassword("plain-secret");
    p.c.SetKeepAlive(0);
    p.c.ReconnectDelay = 200;
    // Set up on the socket, as before the client had a TLS setting of its own.
    p.c.Link->SetSslContext(&ctx);
    p.c.Link->SetSslEnable(true);
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline(2)) << peer.Lines().join('|').toStdString();
    EXPECT_TRUE(p.c.SslEnable());
    const QStringList tls = peer.Lines().filter(QRegularExpression("^TLS "));
    ASSERT_EQ(tls.size(), 2) << peer.Lines().join('|').toStdString();
    // Both CONNECTs carry the login, inside TLS.
    for (const QString& l : tls)
        EXPECT_TRUE(l.contains(QByteArray("plain-secret").toHex().toUpper())) << l.toStdString();
    EXPECT_TRUE(peer.Lines().filter(QRegularExpression("^PLAIN ")).isEmpty()) << peer.Lines().join('|').toStdString();
    p.c.Activate(false);
}

// mosquitto with TLS and a password file goes away and comes back on the
// same port: the client, set up for TLS through its own setting, logs in
// again over TLS.
TEST(MqttClient, TlsBrokerRestartBringsTheClientBackOverTls)
{
    const QString data = QStringLiteral(VESK_TEST_DATA_DIR "/x509/");
    const int port = FreeLoopbackPort();
    const QString tlsConf = QStringLiteral("cafile %1root.pem\ncertfile %1chain.pem\nkeyfile %1leaf.key\n").arg(data);
    auto broker = std::make_unique<TMosquitto>("anna", "s3cret", port, tlsConf);
    ASSERT_TRUE(broker->Ready());
    TSslContext ctx(nullptr);
    ctx.SetSslCAFile(data + QStringLiteral("root.pem"));
    TClientProbe p(port);
    p.c.SetUsername("anna");
    p.c.SetPassword("s3cret");
    p.c.ReconnectDelay = 300;
    p.c.Link->SetSslContext(&ctx);
    p.c.SetSslEnable(true);
    int handshakes = 0;
    auto handshake = p.c.Link->OnSslHandshakeDone;
    p.c.Link->OnSslHandshakeDone = [&](TCustomWSocket* s, uint16_t e, TX509Base* c, bool& d) {
        handshakes += e == 0;
        handshake(s, e, c, d);
    };
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    broker->Kill();
    ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
    broker = std::make_unique<TMosquitto>("anna", "s3cret", port, tlsConf);
    ASSERT_TRUE(broker->Ready());
    ASSERT_TRUE(p.WaitOnline(2)) << p.mon.join('|').toStdString();
    EXPECT_GE(handshakes, 2);
    EXPECT_TRUE(p.c.ConnectFault().isEmpty());
    p.c.Activate(false);
}

// ---------------------------------------------------------------------------
// Bursts, floods and brokers that do not keep up

// A burst past the broker's window of unreleased messages: mosquitto with its
// stock settings takes 20 per client and answers the rest with a PUBREC it
// discards. 1,000 QoS 2 and 1,000 QoS 1 messages published at once all
// arrive, in order per topic; at most a window's worth waits for its
// acknowledgement at a time. The witness subscribes at QoS 0: the order it
// sees is then the order the broker took the messages in, not that of the
// broker's own window towards the witness (also 20; under load a QoS 2
// witness was seen to get a run of messages after later ones, while the
// client had sent them in order and re-sent none).
TEST(MqttClient, BurstPastTheBrokersWindowArrivesWholeAndInOrder)
{
    constexpr int kEach = 1000;
    TMosquitto broker;
    ASSERT_TRUE(broker.Ready());
    TMosquittoSub sub(broker.Port(), "burst/#", 2 * kEach, 0);
    ASSERT_TRUE(sub.WaitSubscribed());
    TClientProbe p(broker.Port());
    p.c.OnMon = nullptr;
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    int mostInFlight = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { mostInFlight = qMax(mostInFlight, p.c.InFlight.Count()); });
    probe.start(5);
    for (int i = 0; i < kEach; ++i) {
        p.c.Publish("burst/q2", QByteArray::number(i), qtEXACTLY_ONCE, false);
        p.c.Publish("burst/q1", QByteArray::number(i), qtAT_LEAST_ONCE, false);
    }
    EXPECT_EQ(p.c.InFlight.Count(), TMQTTClient::SendWindow);
    EXPECT_EQ(p.c.Queued.Count(), 2 * kEach - TMQTTClient::SendWindow);
    ASSERT_TRUE(sub.WaitFinished()) << sub.Messages().size() << " of " << 2 * kEach << " arrived";
    ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0; }));
    EXPECT_LE(mostInFlight, TMQTTClient::SendWindow);
    QStringList q1, q2;
    for (const QString& m : sub.Messages())
        (m.startsWith("burst/q1 ") ? q1 : q2) << m.section(' ', 1);
    QStringList want;
    for (int i = 0; i < kEach; ++i)
        want << QString::number(i);
    // Where a list first differs says what went wrong (a loss, a copy, a swap).
    const auto firstDifference = [&](const QStringList& aGot) {
        qsizetype i = 0;
        while (i < aGot.size() && i < want.size() && aGot[i] == want[i])
            ++i;
        return QStringLiteral("%1 messages; from #%2: %3").arg(aGot.size()).arg(i).arg(aGot.mid(i, 8).join(' ')).toStdString();
    };
    EXPECT_EQ(q1, want) << firstDifference(q1);
    EXPECT_EQ(q2, want) << firstDifference(q2);
    EXPECT_TRUE(p.c.Online());
}

// A stock mosquitto killed in the middle of a burst and started again: the
// client resumes its session and sends what waited for an acknowledgement
// again at once, in the order it was first sent, then the queue. The
// subscriber of the new broker gets all of it, in order (a QoS 2 message
// whose PUBREC had come was the killed broker's: only its PUBREL goes again).
TEST(MqttClient, ResumedSessionSendsAgainInTheOriginalOrderAfterABrokerKill)
{
    for (const TMQTTQOSType qos : {qtAT_LEAST_ONCE, qtEXACTLY_ONCE}) {
        SCOPED_TRACE(int(qos));
        const TKilledBurst b(false, qos);
        ASSERT_TRUE(b.Ok);
        QStringList want;
        for (const QString& m : b.InFlight + b.Queued)
            if (!b.Recorded.contains(m))
                want << m;
        // In order, each once (a re-sent QoS 1 message may come twice), none missing.
        QStringList got = b.Received;
        got.removeDuplicates();
        EXPECT_EQ(got, want);
        EXPECT_EQ(b.Undelivered, QStringList());
    }
}

// A stock mosquitto that saves its state every second, killed three times
// in a burst of 20,000 QoS 2 messages and started again on its port from its
// last save, with a subscriber whose session it keeps. Nothing is given up
// or released by the client; every message arrives but ones the broker took
// (PUBREC) and dropped itself: ones a killed broker took shortly before its
// end (a save older than its end does not hold them), and ones a restored
// broker whose quota its old session fills took only to refuse them (MQTT
// 3.1 has no code for a refusal; the client cannot send the PUBLISH again
// once the broker took it). A restored broker whose quota its old session
// fills ends every connection after a few messages, completing some: the
// queue crawls, and as messages complete no row says it makes no progress.
// The user, seeing connection after connection end (or the row, where none
// completes), starts a new session, as the help advises for a broker that
// lost its session; it gives up what waited then (counted), and the queue
// moves on. Runs twice: where the kills fall decides what the broker
// restores.
TEST(MqttClient, MosquittoKilledThreeTimesInAQos2BurstLosesNoMessageOfTheClients)
{
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        TMosquitto broker({}, {}, 0, {}, true);
        TMosquittoSub sub(broker.Port(), "pk/#", 1000000, 1, {"-c", "-i", "pk-sub"});
        ASSERT_TRUE(sub.WaitSubscribed());
        // The subscription is in a save before the first kill.
        const QDateTime before = QFileInfo(broker.SaveFile()).lastModified();
        ASSERT_TRUE(WaitUntil([&] {
            const QFileInfo save(broker.SaveFile());
            return save.exists() && save.lastModified() != before;
        }));
        TClientProbe p(broker.Port(), false);
        QStringList undelivered, unconfirmed, stalled;
        p.c.OnUndelivered = [&](TMQTTClient*, const QString& aReason) { undelivered << aReason; };
        p.c.OnUnconfirmed = [&](TMQTTClient*, const QString& aText) { unconfirmed << aText; };
        p.c.OnStalled = [&](TMQTTClient*, const QString& aText) { stalled << aText; };
        // The messages the broker took (their PUBREC came).
        QSet<QString> taken;
        static const QRegularExpression recRe("^REC Message (\\d+) recorded\\.$");
        p.c.OnMon = [&](TMQTTClient* aClient, const QString& aLine) {
            if (const auto m = recRe.match(aLine); m.hasMatch())
                if (const TMQTTPacket* e = aClient->InFlight.GetPacket(uint16_t(m.captured(1).toUInt())))
                    taken.insert(QString::fromLatin1(e->Msg.right(6)));
        };
        p.c.SetClientID("pk-pub");
        p.c.SetClean(false);
        p.c.ReconnectDelay = 200;
        p.c.SetStallReportAfter(5000);
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitOnline());
        constexpr int kCount = 20000;
        for (int i = 0; i < kCount; ++i)
            ASSERT_EQ(p.c.Publish("pk/t", QByteArray::number(i).rightJustified(6, '0'), qtEXACTLY_ONCE, false),
                      QString());
        // The user starts a new session at each row, or once the broker
        // ended 30 connections in a row since a kill; how long after the
        // last kill each one came.
        QElapsedTimer sinceKill;
        sinceKill.start();
        QStringList held, sessionsAfter;
        int sessions = 0, endedAtKill = 0, answeredRows = 0;
        bool answeredSinceKill = false;
        const auto answer = [&] {
            const bool row = stalled.size() > answeredRows;
            if (!row && (answeredSinceKill || p.offline.size() - endedAtKill < 30))
                return;
            answeredRows = int(stalled.size());
            answeredSinceKill = true;
            sessionsAfter << QString::number(sinceKill.elapsed());
            const QStringList given = StartNewSessionAsAdvised(p, 6);
            sessions += given.isEmpty() ? 0 : 1;
            held += given;
        };
        // Killed once a quarter, a half and three quarters are taken.
        QStringList kills;
        for (int k = 1; k <= 3; ++k) {
            ASSERT_TRUE(WaitUntil([&] { answer(); return taken.size() >= kCount * k / 4; }, 300000))
                << taken.size() << " taken before kill " << k;
            kills << QString::number(taken.size());
            broker.Kill();
            ASSERT_TRUE(WaitUntil([&] { return !p.c.Online(); }));
            ASSERT_TRUE(broker.Start());
            sinceKill.restart();
            endedAtKill = int(p.offline.size());
            answeredSinceKill = false;
        }
        ASSERT_TRUE(WaitUntil([&] {
            answer();
            return p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0;
        }, 300000)) << p.c.InFlight.Count() << " in flight, " << p.c.Queued.Count() << " queued";
        EXPECT_TRUE(unconfirmed.isEmpty()) << unconfirmed.join(" / ").toStdString();
        // Each row named what was seen; each new session counted what it gave up.
        EXPECT_EQ(undelivered.size(), sessions) << undelivered.join(" / ").toStdString();
        for (const QString& row : stalled)
            EXPECT_TRUE(ReadStallRow(row).Matched) << row.toStdString();
        for (const QString& row : undelivered)
            EXPECT_TRUE(row.startsWith("Neue Sitzung (Clean Session): ")) << row.toStdString();
        // Everything acknowledged: what the broker kept arrives, then no more.
        qsizetype seen = -1;
        WaitUntil([&] {
            sub.Collect();
            const qsizetype now = sub.Raw().size();
            if (now == seen)
                return true;
            seen = now;
            RunFor(1000);
            return false;
        });
        RunFor(300);
        sub.Stop();
        QSet<QString> got;
        for (const QString& m : sub.Messages())
            got.insert(m.section(' ', 1));
        QStringList missing;
        int dropped = 0;
        for (int i = 0; i < kCount; ++i) {
            const QString m = QString::number(i).rightJustified(6, '0');
            if (got.contains(m) || held.contains(m))
                continue;
            if (taken.contains(m))
                ++dropped; // the broker took it and lost it itself
            else
                missing << m;
        }
        EXPECT_TRUE(missing.isEmpty()) << missing.size() << " missing: " << missing.mid(0, 20).join(", ").toStdString();
        std::printf("run %d: %d of %d received, kills after %s taken, %d dropped by the broker, %d given up by %d "
                    "new sessions (%s ms after the kill before them), %d rows, %d connections\n",
                    run, int(got.size()), kCount, qPrintable(kills.join(", ")), dropped, int(held.size()), sessions,
                    qPrintable(sessionsAfter.join(", ")), int(stalled.size()), p.online);
    }
}

// A clean session after the broker was killed: the QoS 1 messages that
// waited for their PUBACK go again first (a second copy is allowed, a loss
// is not), then the queue; the QoS 2 ones, which a second copy could
// deliver twice, are given up and counted.
TEST(MqttClient, CleanSessionSendsQos1AgainAndNamesTheQos2ItGivesUp)
{
    for (const TMQTTQOSType qos : {qtAT_LEAST_ONCE, qtEXACTLY_ONCE}) {
        SCOPED_TRACE(int(qos));
        const TKilledBurst b(true, qos);
        ASSERT_TRUE(b.Ok);
        if (qos == qtAT_LEAST_ONCE) {
            EXPECT_EQ(b.Received, b.InFlight + b.Queued);
            EXPECT_EQ(b.Undelivered, QStringList());
        } else {
            EXPECT_EQ(b.Received, b.Queued);
            EXPECT_EQ(b.Undelivered, QStringList{QStringLiteral("Neue Sitzung (Clean Session): %1 unbestätigte "
                                                                "Nachrichten aufgegeben; Themen: burst/q2")
                                                     .arg(b.InFlight.size())});
        }
    }
}

// A broker that hangs (stopped, its connection open, its receive window
// full) is given up by the keep-alive watchdog and closed gracefully; the
// close waits for bytes the broker never reads. Re-sends that fall due
// meanwhile keep their messages in flight, and the broker that takes its
// place gets all of them.
TEST(MqttClient, MessagesAwaitingAcknowledgementOutlastTheCloseOfAHungBroker)
{
    const int port = FreeLoopbackPort();
    TMosquitto broker(QString(), QString(), port);
    ASSERT_TRUE(broker.Ready());
    TClientProbe p(port, false);
    p.c.SetClientID("hung-broker");
    p.c.SetKeepAlive(1); // PINGREQ 0.75 s after the last packet, closed 1.5 s later without an answer
    p.c.SetRetryTime(10); // a re-send every second, during the close too
    p.c.CloseGrace = 3000;
    p.c.ReconnectDelay = 200;
    // A small socket buffer: what the hung broker does not take waits in the client.
    p.UseSmallSendBuffer();
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    broker.Pause();
    const QByteArray fill(256 * 1024, 'h');
    for (const char* m : {"m0", "m1", "m2"})
        EXPECT_EQ(p.c.Publish("hung/t", m + fill, qtAT_LEAST_ONCE, false), QString());
    const TRefusingPort nowhere;
    p.c.Port = nowhere.Port();
    ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
    ASSERT_TRUE(p.mon.contains("No answer from the broker, closing."));
    EXPECT_EQ(p.c.InFlight.Count(), 3);
    broker.Kill();
    ASSERT_TRUE(broker.Start());
    TMosquittoSub sub(port, "hung/#", 3, 1);
    ASSERT_TRUE(sub.WaitSubscribed());
    p.c.Port = port;
    ASSERT_TRUE(sub.WaitFinished()) << sub.Messages().size() << " of 3 arrived";
    QStringList got;
    for (const QString& m : sub.Messages())
        got << m.left(9) + (m.mid(9) == QString::fromLatin1(fill) ? "" : " (payload changed)");
    EXPECT_EQ(got, (QStringList{"hung/t m0", "hung/t m1", "hung/t m2"}));
    ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0; }));
    EXPECT_TRUE(p.failures.isEmpty());
}

// Identifiers are taken as messages enter the window: a burst of 100,000
// QoS 1 messages to a broker that acknowledges nothing is taken whole (the
// window holds identifiers 1 to 20, the rest wait without one). A publish
// past the queue's bound is refused with its reason, to the caller and in
// the report, and the connection stays.
TEST(MqttClient, BurstPastEveryIdentifierIsQueuedWholeAndRefusedOnlyPastTheQueueBound)
{
    TScriptedBroker peer("noack");
    TClientProbe p(peer.Port());
    QStringList undelivered, errors;
    p.c.OnUndelivered = [&](TMQTTClient*, const QString& aReason) { undelivered << aReason; };
    p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) { errors << aReason; };
    p.c.OnMon = nullptr;
    p.c.SetKeepAlive(0);
    p.c.ReconnectDelay = 60000;
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    constexpr int kBurst = 100000;
    int refused = 0;
    for (int i = 0; i < kBurst; ++i)
        refused += !p.c.Publish("ids/t", QByteArray::number(i), qtAT_LEAST_ONCE, false).isEmpty();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(p.c.InFlight.Count(), TMQTTClient::SendWindow);
    EXPECT_EQ(p.c.Queued.Count(), kBurst - TMQTTClient::SendWindow);
    for (int i = 0; i < TMQTTClient::SendWindow; ++i)
        EXPECT_EQ(p.c.InFlight.GetItem(i)->ID, i + 1);
    ASSERT_TRUE(WaitUntil([&] { return peer.Received({0x32}).size() == TMQTTClient::SendWindow; }));

    p.c.MaxQueuedCount = p.c.Queued.Count();
    const QString reason = p.c.Publish("ids/t", "one more", qtAT_LEAST_ONCE, false);
    EXPECT_EQ(reason, QStringLiteral("„ids/t“ abgelehnt: 99980 Nachrichten warten bereits auf den Versand"));
    EXPECT_EQ(undelivered, QStringList{reason});
    EXPECT_EQ(p.c.Queued.Count(), kBurst - TMQTTClient::SendWindow);
    RunFor(200);
    EXPECT_EQ(errors, QStringList());
    EXPECT_TRUE(p.c.Online());
    EXPECT_TRUE(p.offline.isEmpty());
    EXPECT_EQ(peer.Received({0x32}).size(), TMQTTClient::SendWindow);
}

// The queue has a bound of its own: behind a broker that acknowledges
// nothing, publishes past MaxQueuedBytes are refused with their reason and
// the connection stays (the unsent bound judges what the socket could not
// send, and the socket sent everything it was given).
TEST(MqttClient, QueueBehindABrokerThatNeverAcknowledgesRefusesPastItsBound)
{
    TScriptedBroker peer("noack");
    TClientProbe p(peer.Port());
    QStringList undelivered, errors;
    p.c.OnUndelivered = [&](TMQTTClient*, const QString& aReason) { undelivered << aReason; };
    p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) { errors << aReason; };
    p.c.OnMon = nullptr;
    p.c.SetKeepAlive(0);
    p.c.ReconnectDelay = 60000;
    p.c.MaxUnsentBytes = 256 * 1024;
    p.c.MaxQueuedBytes = 256 * 1024;
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    const QByteArray payload(1018, 'q'); // 1 KiB with the topic
    QStringList reasons;
    for (int i = 0; i < 1000; ++i)
        if (const QString r = p.c.Publish("held/t", payload, qtAT_LEAST_ONCE, false); !r.isEmpty())
            reasons << r;
    // The window's worth went out; 256 messages fill the queue.
    EXPECT_EQ(p.c.Queued.Count(), 256);
    EXPECT_EQ(reasons.size(), 1000 - TMQTTClient::SendWindow - 256);
    const QString reason = QStringLiteral("„held/t“ abgelehnt: mehr als 262144 Bytes würden auf den Versand warten");
    EXPECT_EQ(reasons.value(0), reason);
    EXPECT_EQ(undelivered, reasons);
    ASSERT_TRUE(WaitUntil([&] { return peer.Received({0x32}).size() == TMQTTClient::SendWindow; }));
    RunFor(200);
    EXPECT_EQ(errors, QStringList());
    EXPECT_TRUE(p.c.Online());
    EXPECT_EQ(peer.Received({0x32}).size(), TMQTTClient::SendWindow);
}

// A burst of 20 MiB, more than the unsent bound, to a broker that reads it:
// every message arrives, in order, and the bound never takes the broker for
// one that does not read. A slow machine may still lose the connection for
// another reason (a keep-alive missed): then the user was told, the reason
// is recorded, and nothing is lost.
TEST(MqttClient, BurstOfTwentyMebibytesToAReadingBrokerArrivesWhole)
{
    constexpr int kCount = 1280;
    TMosquitto broker;
    ASSERT_TRUE(broker.Ready());
    TMosquittoSub sub(broker.Port(), "big/#", kCount, 1);
    ASSERT_TRUE(sub.WaitSubscribed());
    TClientProbe p(broker.Port());
    // Why each connection ended: the broker's fault, the socket's, the
    // client's own monitor lines about closing.
    QStringList why;
    p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) { why << "protocol: " + aReason; };
    p.c.OnConnectFault = [&](TMQTTClient*, const QString& aFault) { why << "fault: " + aFault; };
    p.c.OnMon = [&](TMQTTClient*, const QString& aLine) {
        if (aLine.contains("closing") || aLine.contains("timed out"))
            why << "monitor: " + aLine;
    };
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    for (int i = 0; i < kCount; ++i) {
        const QByteArray payload = QByteArray::number(i).rightJustified(6, '0') + QByteArray(16 * 1024 - 6, 'b');
        ASSERT_EQ(p.c.Publish("big/t", payload, qtAT_LEAST_ONCE, false), QString()) << i;
    }
    EXPECT_GT(p.c.Queued.Bytes(), p.c.MaxUnsentBytes);
    ASSERT_TRUE(sub.WaitFinished()) << sub.Messages().size() << " of " << kCount << " arrived; " << why.join(" / ").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0; }));
    // In order, none missing (a QoS 1 message re-sent after a reconnect may come twice).
    QStringList got, want;
    for (const QString& m : sub.Messages())
        got << m.mid(6, 6);
    got.removeDuplicates();
    for (int i = 0; i < kCount; ++i)
        want << QString::number(i).rightJustified(6, '0');
    EXPECT_EQ(got, want);
    EXPECT_TRUE(why.filter("Der Broker liest nicht").isEmpty()) << why.join(" / ").toStdString();
    // Every lost connection was reported, a reason for it recorded, and the
    // client came back.
    EXPECT_EQ(p.online, p.offline.size() + 1) << why.join(" / ").toStdString();
    if (!p.offline.isEmpty()) {
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_TRUE(p.c.Online());
}

// Messages larger than the window's bytes and the unsent bound (five QoS 1
// messages and one QoS 0 message of 20 MiB) to a stock mosquitto: each QoS 1
// message waits for the window to be empty and goes alone, the QoS 0 one goes
// at once to a socket with nothing waiting, and every one arrives whole. The
// bytes handed over in one go do not count as bytes the broker did not read.
TEST(MqttClient, MessagesLargerThanTheWindowGoAloneAndArriveWhole)
{
    constexpr int kSize = 20 * 1024 * 1024;
    TMosquitto broker;
    ASSERT_TRUE(broker.Ready());
    TMosquittoSub sub(broker.Port(), "large/#", 6, 1);
    ASSERT_TRUE(sub.WaitSubscribed());
    TClientProbe p(broker.Port());
    QStringList errors;
    p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) { errors << aReason; };
    p.c.OnMon = nullptr;
    p.c.SetKeepAlive(60);
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    const auto payload = [](char aMark) { return QByteArray(1, aMark) + QByteArray(kSize - 1, 'L'); };
    EXPECT_EQ(p.c.Publish("large/q0", payload('z'), qtAT_MOST_ONCE, false), QString());
    for (const char mark : {'a', 'b', 'c', 'd', 'e'})
        EXPECT_EQ(p.c.Publish("large/q1", payload(mark), qtAT_LEAST_ONCE, false), QString()) << mark;
    EXPECT_EQ(p.c.InFlight.Count(), 1);
    EXPECT_EQ(p.c.Queued.Count(), 4);
    int mostInFlight = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { mostInFlight = qMax(mostInFlight, p.c.InFlight.Count()); });
    probe.start(5);
    ASSERT_TRUE(sub.WaitFinished()) << errors.join(" / ").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0; }));
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(mostInFlight, 1);
    // The message lines as bytes ("topic payload"): 120 MiB compared, not decoded.
    QStringList got;
    const QByteArray fill(kSize - 1, 'L');
    for (const QByteArray& line : sub.Raw().split('\n')) {
        if (!line.startsWith("large/"))
            continue;
        const qsizetype space = line.indexOf(' ');
        const QByteArrayView body = QByteArrayView(line).sliced(space + 1);
        got << QString::fromLatin1(line.left(space)) + " " + QChar(body.isEmpty() ? '-' : body[0]) + " " +
                   QString::number(body.size()) + (body.size() > 0 && body.sliced(1) == fill ? "" : " (changed)");
    }
    const QString size = QString::number(kSize);
    EXPECT_EQ(got, (QStringList{"large/q0 z " + size, "large/q1 a " + size, "large/q1 b " + size,
                                "large/q1 c " + size, "large/q1 d " + size, "large/q1 e " + size}));
    EXPECT_EQ(p.online, 1);
    EXPECT_TRUE(p.offline.isEmpty());
}

// A message whose last copy has not even left the client (a broker that
// stopped reading right after its CONNACK) is not sent again when its retry
// falls due: no answer could have come, so it is no attempt. Nothing piles
// up behind it, and it is not given up.
TEST(MqttClient, RetryWaitsWhileTheLastCopyHasNotLeft)
{
    TScriptedBroker peer("deaf");
    TClientProbe p(peer.Port());
    p.c.SetKeepAlive(0);
    p.c.SetRetryTime(1); // due every retry pass
    p.c.SetMaxRetries(2);
    p.c.ReconnectDelay = 60000;
    p.UseSmallSendBuffer();
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    const QByteArray payload(4 * 1024 * 1024, 'w');
    EXPECT_EQ(p.c.Publish("deaf/t", payload, qtAT_LEAST_ONCE, false), QString());
    ASSERT_GT(p.c.Link->UnsentByteCount(), 3 * 1024 * 1024);
    RunFor(1000); // ten retry passes
    EXPECT_TRUE(p.failures.isEmpty());
    EXPECT_TRUE(p.mon.filter("Re-issuing Message").isEmpty());
    ASSERT_EQ(p.c.InFlight.Count(), 1);
    EXPECT_EQ(p.c.InFlight.GetItem(0)->Retries, 0);
    EXPECT_LE(p.c.Link->UnsentByteCount(), payload.size() + 64);
    EXPECT_TRUE(p.c.Online());
}

// aedes, killed in a QoS 2 burst and started again on its port without its
// state, has forgotten the session: it ends the connection at every PUBREL
// the client sends again for the messages whose PUBREC it had sent, on
// every connection. MQTT 3.1 gives nothing that tells this from a line that
// drops there each time: nothing is given up, nothing goes out of order,
// and every lost connection names what waits. Once that has lasted the
// report time, one row says what is seen and what helps; after one
// connection with a clean session (counted in its row: what waited then)
// the queue moves on and every message queued behind arrives, in order and
// once. It is killed while the window holds recorded messages and ones it
// had not answered yet.
TEST(MqttClient, AedesStartedAgainWithoutItsStateIsToldOfAndACleanSessionMovesTheQueue)
{
    constexpr int kCount = 3000;
    const int port = FreeLoopbackPort();
    auto broker = std::make_unique<TAedes>(port);
    TClientProbe p(port, false);
    p.c.OnMon = nullptr;
    p.c.SetClientID("aedes-kept");
    p.c.SetClean(false);
    p.c.ReconnectDelay = 50;
    p.c.SetStallReportAfter(1500);
    QStringList undelivered, unconfirmed, summaries, stalled;
    p.c.OnUndelivered = [&](TMQTTClient*, const QString& aReason) { undelivered << aReason; };
    p.c.OnUnconfirmed = [&](TMQTTClient*, const QString& aText) { unconfirmed << aText; };
    p.c.OnStalled = [&](TMQTTClient*, const QString& aText) { stalled << aText; };
    // What the client held when the killed broker's connection was lost.
    QStringList inFlight, queued;
    QSet<QString> recorded;
    p.c.OnOffline = [&](TMQTTClient* aClient, bool aGraceful) {
        p.offline << aGraceful;
        summaries << aClient->InFlightSummary();
        if (p.offline.size() > 1)
            return;
        for (const auto& e : aClient->InFlight.Items()) {
            inFlight << QString::fromLatin1(e->Msg.right(6));
            if (!e->Publishing())
                recorded.insert(inFlight.last());
        }
        for (const TMQTTQueuedPublish& m : aClient->Queued.Items())
            queued << QString::fromLatin1(m.Message.right(6));
    };
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    // 8 KiB messages: the window spans several reads of the broker, so that
    // it is caught with some answered and some not.
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(p.c.Publish("burst/q2", QByteArray(8 * 1024, 'x') + QByteArray::number(i).rightJustified(6, '0'),
                              qtEXACTLY_ONCE, false),
                  QString());
    ASSERT_TRUE(WaitUntil([&] { return p.c.Queued.Count() <= kCount * 4 / 5; }));
    // Killed at a moment when some PUBRECs had come and some PUBLISHes were
    // not answered yet: the broker is held still until the client has
    // handled what it sent.
    const TRefusingPort nowhere; // no reconnect until the new broker has its subscriber
    p.c.Port = nowhere.Port();
    bool mixed = false;
    for (int tries = 0; tries < 200 && !mixed; ++tries) {
        RunFor(tries % 5 + 1);
        broker->Pause();
        RunFor(50);
        bool some = false, unanswered = false;
        for (const auto& e : p.c.InFlight.Items()) {
            some = some || !e->Publishing();
            unanswered = unanswered || e->Publishing();
        }
        mixed = some && unanswered;
        if (!mixed)
            broker->Resume();
    }
    ASSERT_TRUE(mixed);
    broker->Kill();
    ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
    ASSERT_FALSE(recorded.isEmpty());
    broker = std::make_unique<TAedes>(port);
    TMosquittoSub sub(port, "burst/#", int(queued.size()), 2);
    ASSERT_TRUE(sub.WaitSubscribed());
    const int onlineBefore = p.online;
    p.c.Port = port;
    ASSERT_TRUE(WaitUntil([&] { return !stalled.isEmpty(); })) << p.online - onlineBefore << " connections";
    // Nothing given up meanwhile; every connection ended at the first PUBREL.
    EXPECT_EQ(undelivered, QStringList());
    EXPECT_EQ(unconfirmed, QStringList());
    EXPECT_TRUE(p.failures.isEmpty());
    EXPECT_EQ(p.c.InFlight.Count(), inFlight.size());
    EXPECT_EQ(p.c.Queued.Count(), queued.size());
    const TStallRow row = ReadStallRow(stalled[0]);
    ASSERT_TRUE(row.Matched) << stalled[0].toStdString();
    EXPECT_GE(row.Ended, TMQTTFlow::StallConnections);
    EXPECT_EQ(row.Waiting, inFlight.size() + queued.size());
    EXPECT_EQ(row.First, "der Freigabe (PUBREL) von „burst/q2“");
    EXPECT_GE(broker->Errors().filter("no such packet").size(), TMQTTFlow::StallConnections - 1);
    // The connections the broker ended named what waited and how often it was sent.
    ASSERT_GE(summaries.size(), 2);
    EXPECT_TRUE(summaries[1].startsWith("Wartende Nachrichten: ")) << summaries[1].toStdString();
    EXPECT_TRUE(summaries[1].endsWith("Themen: burst/q2")) << summaries[1].toStdString();
    // The user connects once with a clean session.
    const QStringList held = StartNewSessionAsAdvised(p, 6);
    EXPECT_EQ(held, inFlight);
    EXPECT_EQ(undelivered, QStringList{QStringLiteral("Neue Sitzung (Clean Session): %1 unbestätigte Nachrichten "
                                                      "aufgegeben; Themen: burst/q2")
                                           .arg(inFlight.size())});
    ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0; }))
        << p.online << " connections, in flight " << p.c.InFlight.Count() << ", queued " << p.c.Queued.Count();
    ASSERT_TRUE(sub.WaitFinished()) << sub.Messages().size() << " of " << queued.size() << " arrived";
    QStringList got;
    for (const QString& m : sub.Messages())
        got << m.section(' ', 1).right(6);
    EXPECT_EQ(got, queued);
    EXPECT_EQ(stalled.size(), 1);
    EXPECT_TRUE(p.c.Online());
}

// However small the packets, one turn of the event loop handles at most
// PacketsPerTurn of them: under a flood of PUBRELs (16,384 in a read of
// 64 KiB) or of PUBLISHes the loop turns all along, and every PUBREL is
// answered with its PUBCOMP. (The loop's gap under both floods is measured
// by bench_mqtt_flood_gap.)
TEST(MqttClient, FloodsAreHandledInBoundedTurnsOfTheEventLoop)
{
    constexpr int kCount = 200000;
    for (const char* mode : {"relflood", "pubflood"}) {
        SCOPED_TRACE(mode);
        TScriptedBroker peer(mode, QString::number(kCount));
        TClientProbe p(peer.Port());
        p.c.OnMon = nullptr; // as in the program
        p.c.SetKeepAlive(0);
        p.c.ReconnectDelay = 60000;
        bool done = false;
        p.c.OnMsg = [&](TMQTTClient*, const QByteArray& aTopic, const QByteArray&, TMQTTQOSType, bool) {
            done = done || aTopic == "flood/end";
        };
        TTurnProbe turns(p.c);
        p.c.Activate(true);
        ASSERT_TRUE(WaitUntil([&] { return done; }, 300000));
        EXPECT_LE(turns.MostPerTurn, quint64(TMQTTClient::PacketsPerTurn));
        EXPECT_GE(turns.Turns, kCount / TMQTTClient::PacketsPerTurn);
        if (QByteArray(mode) == "relflood") {
            EXPECT_TRUE(WaitUntil([&] { return peer.Count(QStringLiteral("DRAINED 1 %1").arg(4 * kCount)) == 1; }));
        }
        EXPECT_TRUE(p.c.Online());
    }
}

// Over TLS the plain bytes waiting to be encrypted count against the unsent
// bound: a broker that never reads loses the connection once the bound is
// passed, as over plain TCP, and memory does not grow with what the program
// keeps publishing.
TEST(MqttClient, TlsBrokerThatNeverReadsHitsTheUnsentBound)
{
    const QString data = QStringLiteral(VESK_TEST_DATA_DIR "/x509/");
    TScriptedBroker peer(QStringLiteral("tls_recording_broker.py"),
                         {data + QStringLiteral("chain.pem"), data + QStringLiteral("leaf.key"), QStringLiteral("deaf")});
    TSslContext ctx(nullptr);
    ctx.SetSslCAFile(data + QStringLiteral("root.pem"));
    TClientProbe p(peer.Port());
    QStringList errors;
    p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) { errors << aReason; };
    p.c.OnMon = nullptr;
    p.c.SetKeepAlive(0);
    p.c.ReconnectDelay = 60000;
    p.c.MaxUnsentBytes = 1024 * 1024;
    p.c.Link->SetSslContext(&ctx);
    p.c.SetSslEnable(true);
    // A small socket buffer, so that the bytes wait in the client.
    p.UseSmallSendBuffer();
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    ASSERT_TRUE(WaitUntil([&] { return peer.Count("DEAF ") == 1; }));
    const QByteArray payload(16 * 1024, 'x');
    qint64 published = 0;
    qint64 mostUnsent = 0;
    while (errors.isEmpty() && published < 64 * 1024 * 1024) {
        p.c.Publish("deaf/t", payload, qtAT_MOST_ONCE, false);
        published += payload.size();
        if (p.c.Online())
            mostUnsent = qMax(mostUnsent, p.c.Link->UnsentByteCount());
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(errors, QStringList{"Der Broker liest nicht: mehr als 1048576 Bytes warten auf den Versand"})
        << published << " bytes published, " << mostUnsent << " waiting at most";
    EXPECT_GT(mostUnsent, 512 * 1024); // the bytes did wait in the client
    // The bound and what the socket buffers took, not the 64 MiB offered.
    EXPECT_LT(published, 4 * 1024 * 1024);
    ASSERT_TRUE(WaitUntil([&] { return p.offline.size() == 1; }));
    EXPECT_EQ(p.offline, QList<bool>{false});
}

// A broker that freezes mid-burst (mosquitto stopped, its connections left
// open) is pinged, found gone and left; the client tries again while it is
// frozen and sends nothing more into the dead connection meanwhile. Once it
// runs again every message arrives: at QoS 1 none more than once per
// reconnect, at QoS 2 exactly once; none is given up.
TEST(MqttClient, FrozenBrokerIsLeftAndEveryMessageArrivesOnceItRunsAgain)
{
    for (const TMQTTQOSType qos : {qtAT_LEAST_ONCE, qtEXACTLY_ONCE}) {
        SCOPED_TRACE(int(qos));
        TMosquitto broker;
        TMosquittoSub sub(broker.Port(), "frz/#", 1000000, 2);
        ASSERT_TRUE(sub.WaitSubscribed());
        TClientProbe p(broker.Port(), false);
        QStringList undelivered;
        p.c.OnUndelivered = [&](TMQTTClient*, const QString& aReason) { undelivered << aReason; };
        p.c.SetClientID("frozen-q" + QByteArray::number(int(qos)));
        p.c.SetClean(false);
        p.c.SetKeepAlive(2);
        p.c.SetRetryTime(5);
        p.c.SetMaxRetries(8);
        p.c.ConnectTimeout = 2;
        p.c.ReconnectDelay = 200;
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitOnline());
        constexpr int kCount = 100;
        for (int i = 0; i < kCount; ++i)
            ASSERT_EQ(p.c.Publish("frz/t", QByteArray::number(i), qos, false), QString());
        broker.Pause();
        // Left for an unanswered PINGREQ, then an attempt that times out.
        const bool left = WaitUntil([&] { return p.offline.size() >= 1 && p.faults.size() >= 2; }, 60000);
        // A broker that something else let run again answers the client.
        const bool stillPaused = broker.Paused();
        broker.Resume();
        ASSERT_TRUE(left) << undelivered.join(" / ").toStdString() << "; offline " << p.offline.size() << ", faults "
                          << p.faults.join(" / ").toStdString()
                          << "; broker still paused: " << (stillPaused ? "yes" : "no") << "; the client's last lines:\n"
                          << p.mon.mid(qMax<qsizetype>(0, p.mon.size() - 40)).join("\n").toStdString()
                          << "\nthe broker's output:\n" << broker.Output().toStdString();
        EXPECT_EQ(p.faults.value(0), "Keine Antwort vom Broker (Keep-Alive 2 s)");
        ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0; }))
            << undelivered.join(" / ").toStdString();
        QMap<QString, int> seen;
        const bool all = WaitUntil([&] {
            sub.Collect();
            seen.clear();
            for (const QString& m : sub.Messages())
                ++seen[m];
            return seen.size() >= kCount;
        });
        sub.Stop();
        EXPECT_TRUE(all) << seen.size();
        EXPECT_TRUE(undelivered.isEmpty()) << undelivered.join(" / ").toStdString();
        const int most = qos == qtEXACTLY_ONCE ? 1 : 1 + int(p.offline.size());
        for (int i = 0; i < kCount; ++i) {
            const int n = seen.value(QStringLiteral("frz/t %1").arg(i));
            EXPECT_GE(n, 1) << i;
            EXPECT_LE(n, most) << i;
        }
    }
}

// A broker a test froze stays frozen whatever job control does to the test's
// own process group: the kernel continues the stopped processes of a group
// whose shell went away while a run started in the background goes on, as a
// shell continues a job it resumes.
TEST(TestPeers, FrozenBrokerStaysFrozenWhenTheTestsGroupIsContinued)
{
    TMosquitto broker;
    broker.Pause();
    ASSERT_TRUE(WaitUntil([&] { return broker.Paused(); }));
    ::kill(0, SIGCONT);
    EXPECT_TRUE(broker.Paused());
    broker.Resume();
    EXPECT_FALSE(broker.Paused());
}

// A broker that never reads once it has accepted the login: the client
// pings it, leaves it for not answering and connects again, and gives none
// of the waiting messages up for copies the broker never read.
TEST(MqttClient, BrokerThatNeverReadsIsPingedLeftAndConnectedAgain)
{
    TScriptedBroker peer("deaf");
    TClientProbe p(peer.Port(), false);
    QStringList undelivered;
    p.c.OnUndelivered = [&](TMQTTClient*, const QString& aReason) { undelivered << aReason; };
    p.c.SetKeepAlive(1);
    p.c.SetRetryTime(1);
    p.c.SetMaxRetries(8);
    p.c.ReconnectDelay = 100;
    p.c.Activate(true);
    ASSERT_TRUE(p.WaitOnline());
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(p.c.Publish("d/t", QByteArray::number(i), qtAT_LEAST_ONCE, false), QString());
    ASSERT_TRUE(WaitUntil([&] { return p.online >= 3 && peer.Count("CONN ") >= 3; }, 60000))
        << undelivered.join(" / ").toStdString();
    EXPECT_TRUE(p.mon.contains("No answer from the broker, closing."));
    EXPECT_EQ(p.faults.value(0), "Keine Antwort vom Broker (Keep-Alive 1 s)");
    EXPECT_TRUE(undelivered.isEmpty()) << undelivered.join(" / ").toStdString();
    EXPECT_TRUE(p.failures.isEmpty());
    EXPECT_EQ(p.c.InFlight.Count() + p.c.Queued.Count(), 30);
}

// ---------------------------------------------------------------------------
// A line that drops, against brokers that keep their state

namespace {

// The brokers a line that drops is tried against: stock mosquitto, aedes,
// and the scripted broker that keeps QoS 2 state as the protocol says.
enum class TKeepingBroker { Mosquitto, Aedes, Scripted };

const char* KeepingBrokerName(TKeepingBroker aKind)
{
    switch (aKind) {
    case TKeepingBroker::Mosquitto: return "mosquitto";
    case TKeepingBroker::Aedes: return "aedes";
    default: return "scripted";
    }
}

// One such broker, and what reached a QoS 2 subscriber of its own (for the
// scripted broker: what it delivered), in order.
struct TKeepingPeer
{
    explicit TKeepingPeer(TKeepingBroker aKind, const QString& aTopics)
    {
        if (aKind == TKeepingBroker::Scripted) {
            Scripted = std::make_unique<TScriptedBroker>("qos2");
            Port = Scripted->Port();
            return;
        }
        Real = std::make_unique<TAnyBroker>(aKind == TKeepingBroker::Mosquitto ? TBrokerKind::Mosquitto
                                                                               : TBrokerKind::Aedes);
        Port = Real->Port();
        Sub = std::make_unique<TMosquittoSub>(Port, aTopics, 1000000, 2);
    }
    bool Ready() { return !Sub || Sub->WaitSubscribed(); }
    // The payloads delivered so far, in order.
    QStringList Got()
    {
        QStringList out;
        if (Sub) {
            Sub->Collect();
            for (const QString& m : Sub->Messages())
                out << m.section(' ', 1);
        } else {
            for (const QString& d : Scripted->Lines().filter(QRegularExpression("^DELIVER ")))
                out << d.section(' ', 3);
        }
        return out;
    }
    // Payload -> times delivered, once aCount distinct ones came.
    QMap<QString, int> Delivered(int aCount)
    {
        QMap<QString, int> seen;
        WaitUntil([&] {
            seen.clear();
            for (const QString& m : Got())
                ++seen[m];
            return seen.size() >= aCount;
        });
        return seen;
    }

    std::unique_ptr<TAnyBroker> Real;
    std::unique_ptr<TScriptedBroker> Scripted;
    std::unique_ptr<TMosquittoSub> Sub;
    int Port = 0;
};

QByteArray Numbered(int aIndex) { return QByteArray::number(aIndex).rightJustified(6, '0'); }

// The identifiers of the PUBCOMPs the relay kept from the client, in the
// lines it printed from aFrom on (which moves past them).
QSet<uint16_t> KeptPubComps(TScriptedBroker& aRelay, qsizetype& aFrom)
{
    static const QRegularExpression kept(QStringLiteral("^KEPT \\d+ PUBCOMP "));
    QSet<uint16_t> out;
    const QStringList lines = aRelay.Lines();
    for (; aFrom < lines.size(); ++aFrom)
        if (kept.match(lines[aFrom]).hasMatch())
            out.insert(uint16_t(lines[aFrom].section(' ', 3, 3).toUInt()));
    return out;
}

// One run of a client of a kept session (or, with aClean, a new session at
// every connection) behind the cut relay (its steps aRelay), publishing
// numbered messages to "line/t" against a broker with an independent QoS 2
// subscriber: a burst, or one at a time, each once the one before is
// acknowledged. The program's settings, but for a reconnect after
// 100 ms and no re-sends on a timer (only connections that end count).
// aedes ends the connection at a PUBREL it completed whose PUBCOMP the line
// lost, on every connection: where that happens the run shows the row and
// connects once with a clean session, as the user would.
struct TLineRun
{
    // The payloads, in the order the subscriber got them.
    QStringList Got;
    // Rows ("kind: text") but for the two of each such clean session.
    QStringList Rows;
    // For each time aedes ended every connection at a PUBREL: the stall row,
    // and the message it had released whose PUBCOMP the line lost; the
    // messages the clean sessions gave up.
    QStringList Stalled;
    QStringList Released;
    QStringList GivenUp;
    int Connections = 0;
    int Cuts = 0;
    // The window afterwards, and the most in flight in a burst after the run.
    int Window = 0;
    int MostInFlight = 0;
    // Identifiers held back once everything was acknowledged.
    int Reserved = -1;
    // Milliseconds from the last cut (the start without cuts) until every
    // message was acknowledged, and the messages not acknowledged then.
    qint64 AfterLastCut = 0;
    int LeftAtLastCut = 0;
    bool Done = false;
    std::string Trace;

    TLineRun(TKeepingBroker aKind, const QStringList& aRelay, TMQTTQOSType aQos, int aCount, bool aTrickle,
             bool aClean = false)
    {
        TKeepingPeer broker(aKind, "line/#");
        if (!broker.Ready())
            return;
        TScriptedBroker relay(QStringLiteral("cut_relay.py"), QStringList{QString::number(broker.Port)} + aRelay);
        TClientProbe p(relay.Port(), false);
        p.c.OnMon = nullptr;
        p.c.OnUndelivered = [&](TMQTTClient*, const QString& aText) { Rows << "undelivered: " + aText; };
        p.c.OnUnconfirmed = [&](TMQTTClient*, const QString& aText) { Rows << "unconfirmed: " + aText; };
        p.c.OnStalled = [&](TMQTTClient*, const QString& aText) { Stalled << aText; };
        p.c.OnProtocolError = [&](TMQTTClient*, const QString& aText) { Rows << "protocol: " + aText; };
        p.c.SetClientID("line-" + QByteArray(KeepingBrokerName(aKind)));
        p.c.SetClean(aClean);
        p.c.SetKeepAlive(0);
        p.c.SetRetryTime(600);
        p.c.ReconnectDelay = 100;
        p.c.Activate(true);
        if (!p.WaitOnline())
            return;
        QElapsedTimer clock;
        clock.start();
        qint64 lastCut = 0;
        int next = 0;
        const auto publishNext = [&] {
            p.c.Publish("line/t", Numbered(next), aQos, false);
            ++next;
        };
        QTimer trickle;
        if (aTrickle) {
            QObject::connect(&trickle, &QTimer::timeout, [&] {
                if (next < aCount && p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0)
                    publishNext();
            });
            trickle.start(2);
        } else {
            while (next < aCount)
                publishNext();
        }
        bool stuck = false;
        uint16_t stuckId = 0;
        QString stuckAt;
        QSet<uint16_t> kept;
        qsizetype keptFrom = 0;
        int checkedAt = 0;
        const bool finished = WaitUntil([&] {
            const int cuts = relay.Count("CUT ");
            if (cuts != Cuts) {
                Cuts = cuts;
                lastCut = clock.elapsed();
                int inFlight = 0;
                for (const auto& e : p.c.InFlight.Items())
                    inFlight += e->State.IsPublish();
                LeftAtLastCut = aCount - next + inFlight + p.c.Queued.Count();
            }
            if (aKind == TKeepingBroker::Aedes && !aClean && !stuck && p.online != checkedAt) {
                checkedAt = p.online;
                // Those of the last cut, for messages still waiting for them.
                kept += KeptPubComps(relay, keptFrom);
                QSet<uint16_t> waiting;
                for (const auto& e : p.c.InFlight.Items())
                    if (e->State.TakenByBroker() && kept.contains(e->ID))
                        waiting.insert(e->ID);
                kept = waiting;
                for (const auto& e : p.c.InFlight.Items())
                    if (e->State.TakenByBroker() && kept.contains(e->ID) && !stuck) {
                        stuck = true;
                        stuckId = e->ID;
                        stuckAt = QString::fromLatin1(e->Msg.right(6));
                    }
            }
            if (stuck) {
                // aedes wrote that PUBCOMP; whether it forgot the message or
                // (reading the PUBREL after the line closed) kept it shows
                // in what it does with the PUBREL on the next connections.
                // Nothing is given up meanwhile.
                const int at = p.online;
                const qsizetype rows = Rows.size();
                const qsizetype stalled = Stalled.size();
                const auto forgotten = [&] { return broker.Real->Refusals().filter("no such packet").size(); };
                const qsizetype before = forgotten();
                WaitUntil([&] {
                    return p.online >= at + TMQTTFlow::StallConnections || !p.c.InFlight.GetPacket(stuckId);
                });
                stuck = false;
                if (!p.c.InFlight.GetPacket(stuckId)) {
                    kept.remove(stuckId);
                    return false;
                }
                // Cuts of the line came first at some: looked at again on
                // the next connections.
                if (forgotten() - before < TMQTTFlow::StallConnections - 1)
                    return false;
                Released << stuckAt;
                Trace += "stuck at " + stuckAt.toStdString() + " after " + std::to_string(p.online) +
                         " connections; aedes: " + broker.Real->Refusals().last().toStdString() + "\n";
                // The row, sooner than a user would see it.
                p.c.SetStallReportAfter(500);
                WaitUntil([&] { return Stalled.size() > stalled; });
                p.c.SetStallReportAfter(TMQTTFlow::DefaultStallReportAfter);
                GivenUp += StartNewSessionAsAdvised(p, 6);
                // Identifiers start afresh with the clean session.
                kept.clear();
                if (Rows.size() == rows + 1 && Rows.last().startsWith("undelivered: Neue Sitzung (Clean Session)"))
                    Rows.removeLast();
                lastCut = clock.elapsed();
                LeftAtLastCut = aCount - next + p.c.Queued.Count();
            }
            return next == aCount && p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0;
        }, 600000);
        AfterLastCut = clock.elapsed() - lastCut;
        Connections = p.online;
        if (!finished) {
            Trace += std::to_string(p.c.InFlight.Count()) + " in flight, " + std::to_string(p.c.Queued.Count()) +
                     " queued after " + std::to_string(next) + " published, " + std::to_string(p.online) +
                     " connections; waiting:";
            for (const auto& e : p.c.InFlight.Items())
                Trace += " " + std::to_string(e->ID) + (e->State.TakenByBroker() ? "R" : "S");
            Trace += "\n" + Stalled.join("\n").toStdString() + "\n";
            if (broker.Real)
                Trace += broker.Real->Refusals().mid(0, 5).join(" / ").toStdString() + " (" +
                         std::to_string(broker.Real->Refusals().size()) + " in all)\n";
            const QStringList lines = relay.Lines();
            for (const QString& l : lines.mid(qMax<qsizetype>(0, lines.size() - 60)))
                Trace += l.toStdString() + "\n";
            return;
        }
        QSet<QString> want;
        for (int i = 0; i < aCount; ++i)
            if (!GivenUp.contains(QString::fromLatin1(Numbered(i))))
                want.insert(QString::fromLatin1(Numbered(i)));
        WaitUntil([&] {
            const QStringList got = broker.Got();
            return QSet<QString>(got.begin(), got.end()).contains(want);
        });
        RunFor(300); // a late duplicate would show
        Got = broker.Got();
        Window = p.c.Window();
        Reserved = p.c.ReservedIDs();
        // The next burst fills the whole window.
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] { MostInFlight = qMax(MostInFlight, p.c.InFlight.Count()); });
        probe.start(1);
        for (int i = 0; i < 100; ++i)
            p.c.Publish("line/after", "x", aQos, false);
        MostInFlight = qMax(MostInFlight, p.c.InFlight.Count());
        Done = WaitUntil([&] { return p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0; });
        for (const QString& l : relay.Lines())
            if (l.startsWith("CUT ") || l.startsWith("KEPT "))
                Trace += l.toStdString() + "\n";
    }
};

// Duplicates among the payloads, and whether their first arrivals keep the order.
int Duplicates(const QStringList& aGot, bool& aInOrder)
{
    QSet<QString> seen;
    QString last;
    int twice = 0;
    aInOrder = true;
    for (const QString& m : aGot) {
        if (seen.contains(m)) {
            ++twice;
            continue;
        }
        seen.insert(m);
        aInOrder = aInOrder && m > last;
        last = m;
    }
    return twice;
}

struct TLineCase
{
    const char* Name;
    QStringList Relay;
    TMQTTQOSType Qos;
    int Count;
    bool Trickle;
    // Grows with VESK_MQTT_LINE_SCALE (for runs at scale by hand): the
    // messages and the cutting steps, that many times.
    bool Scales = false;
};

const TLineCase kLineCases[] = {
    // The PUBREC reaches the client, its PUBREL not the broker; the first
    // resumed PUBREL does not either, twice.
    {"CutAfterAPubRecThenTwiceAfterConnAck", {"pubrec:20", "connack", "connack"}, qtEXACTLY_ONCE, 60, true},
    // The line drops the resumed PUBREL three times.
    {"ResumedPubRelHeldThreeTimes", {"pubrec:20", "holdrel", "holdrel", "holdrel"}, qtEXACTLY_ONCE, 60, true},
    // Twelve connections in a row, each ended right after its 15th PUBLISH.
    {"EveryConnectionEndedAfterItsFifteenthPublish", QStringList(12, "publish:15"), qtEXACTLY_ONCE, 400, false, true},
    {"EightCutsRightAfterConnAckInAQos1Stream", {"publish:200", "connack", "connack", "connack", "connack",
                                                 "connack", "connack", "connack", "connack"},
     qtAT_LEAST_ONCE, 1000, false},
    {"RandomCutsOverASlowLine", {"--delay", "100", "400", "after:300:2500", "after:300:2500", "after:300:2500",
                                 "after:300:2500", "after:300:2500", "after:300:2500"},
     qtEXACTLY_ONCE, 400, false, true},
};

class MqttLineThatDrops : public testing::TestWithParam<std::tuple<TKeepingBroker, int>>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, MqttLineThatDrops,
    testing::Combine(testing::Values(TKeepingBroker::Mosquitto, TKeepingBroker::Aedes),
                     testing::Range(0, int(std::size(kLineCases)))),
    [](const testing::TestParamInfo<std::tuple<TKeepingBroker, int>>& aInfo) {
        return std::string(KeepingBrokerName(std::get<0>(aInfo.param))) + "_" +
               kLineCases[std::get<1>(aInfo.param)].Name;
    });

// A healthy broker behind a line that drops loses nothing: every message
// arrives, in order, QoS 2 exactly once, none is given up, no row blames
// the broker, and the window is whole afterwards. aedes is healthy but for
// one thing: it ends the connection at a PUBREL it completed whose PUBCOMP
// the line lost (MQTT wants a PUBCOMP), on every connection; nothing tells
// that from a line that drops there each time, so there the row comes and
// the user's clean session gives up what waited, and only that.
TEST_P(MqttLineThatDrops, HealthyBrokerLosesNothing)
{
    const TKeepingBroker kind = std::get<0>(GetParam());
    TLineCase k = kLineCases[std::get<1>(GetParam())];
    if (const int scale = qEnvironmentVariableIntValue("VESK_MQTT_LINE_SCALE"); scale > 1 && k.Scales) {
        k.Count *= scale;
        QStringList relay;
        for (const QString& step : k.Relay)
            relay += step.contains(':') ? QStringList(scale, step) : QStringList{step};
        k.Relay = relay;
    }
    const TLineRun run(kind, k.Relay, k.Qos, k.Count, k.Trickle);
    ASSERT_TRUE(run.Done) << run.Trace;
    std::printf("%s, %s: %d connections, %d cuts, %d messages left at the last cut, acknowledged %lld ms later\n",
                KeepingBrokerName(kind), k.Name, run.Connections, run.Cuts, run.LeftAtLastCut,
                static_cast<long long>(run.AfterLastCut));
    if (qEnvironmentVariableIsSet("VESK_MQTT_LINE_REFERENCE")) {
        // The same run without cuts (the same slow line), for comparison.
        QStringList options;
        for (qsizetype i = 0; i + 2 < k.Relay.size(); ++i)
            if (k.Relay[i] == "--delay")
                options << k.Relay.mid(i, 3);
        const TLineRun uncut(kind, options, k.Qos, k.Count, k.Trickle);
        std::printf("  without cuts: %d messages in %lld ms, so %lld ms for those left at the last cut\n", k.Count,
                    static_cast<long long>(uncut.AfterLastCut),
                    static_cast<long long>(uncut.AfterLastCut * run.LeftAtLastCut / k.Count));
    }
    EXPECT_GE(run.Cuts, 1) << run.Trace;
    bool inOrder = false;
    const int twice = Duplicates(run.Got, inOrder);
    EXPECT_TRUE(inOrder) << run.Trace;
    // aedes delivers again the messages whose PUBRELs it read after the
    // line closed (its own duplicates).
    if (k.Qos == qtEXACTLY_ONCE && kind == TKeepingBroker::Mosquitto) {
        EXPECT_EQ(twice, 0) << run.Trace;
    }
    QStringList missing;
    for (int i = 0; i < k.Count; ++i) {
        const QString m = QString::fromLatin1(Numbered(i));
        if (!run.Got.contains(m) && !run.GivenUp.contains(m))
            missing << m;
    }
    EXPECT_EQ(missing, QStringList()) << run.Trace;
    EXPECT_EQ(run.Rows, QStringList()) << run.Trace;
    // Only where aedes ended every connection at a PUBREL it had released,
    // one row each time, and the message arrived (twice only where aedes
    // delivered a re-sent PUBLISH again, before its PUBREC).
    EXPECT_EQ(run.Stalled.size(), run.Released.size());
    for (const QString& row : run.Stalled)
        EXPECT_EQ(ReadStallRow(row).First, "der Freigabe (PUBREL) von „line/t“") << row.toStdString();
    for (const QString& m : run.Released)
        EXPECT_GE(run.Got.count(m), 1) << m.toStdString();
    if (kind == TKeepingBroker::Mosquitto) {
        EXPECT_EQ(run.Stalled, QStringList());
        EXPECT_EQ(run.GivenUp, QStringList());
    } else if (!run.Released.isEmpty()) {
        int lost = 0;
        for (const QString& m : run.GivenUp)
            lost += !run.Got.contains(m);
        std::printf("  aedes ended every connection at a PUBREL it had released %d times; %d messages given up by "
                    "the clean sessions, %d of them never arrived\n",
                    int(run.Released.size()), int(run.GivenUp.size()), lost);
    }
    EXPECT_EQ(run.Window, TMQTTClient::SendWindow);
    EXPECT_EQ(run.MostInFlight, TMQTTClient::SendWindow);
    // Every identifier the broker completed is free again.
    EXPECT_EQ(run.Reserved, 0);
}

// The line drops right after the broker released a QoS 2 message, before
// its PUBCOMP reaches the client (the PUBREC was the last packet the client
// got). The PUBLISH never goes again: a broker that released the message
// takes another copy for a new one. The PUBREL goes again: mosquitto and the
// scripted broker answer it, and every message arrives exactly once.
TEST(MqttClient, LineCutBeforeThePubCompNeverSendsTheReleasedMessageAgain)
{
    for (const TKeepingBroker kind : {TKeepingBroker::Mosquitto, TKeepingBroker::Scripted}) {
        SCOPED_TRACE(KeepingBrokerName(kind));
        constexpr int kCount = 1000;
        const TLineRun run(kind, QStringList(4, "pubcomp:200"), qtEXACTLY_ONCE, kCount, false);
        ASSERT_TRUE(run.Done) << run.Trace;
        EXPECT_EQ(run.Cuts, 4);
        bool inOrder = false;
        EXPECT_EQ(Duplicates(run.Got, inOrder), 0) << run.Trace;
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(QSet<QString>(run.Got.begin(), run.Got.end()).size(), kCount);
        EXPECT_EQ(run.Rows, QStringList());
        EXPECT_EQ(run.Stalled, QStringList());
    }
}

// aedes ends the connection at a PUBREL it does not know (MQTT wants a
// PUBCOMP), also at one it released itself when the line lost its PUBCOMP,
// and so on every later connection. Nothing tells that from a line that
// drops at that PUBREL each time: nothing is given up or sent again, and
// the row comes; one connection with a clean session moves the queue on and
// gives up only what waited then. The message itself arrived once.
TEST(MqttClient, AedesEndsEveryConnectionAtAPubRelWhosePubCompTheLineLost)
{
    constexpr int kCount = 300;
    const TLineRun run(TKeepingBroker::Aedes, {"pubcomp:100"}, qtEXACTLY_ONCE, kCount, false);
    ASSERT_TRUE(run.Done) << run.Trace;
    ASSERT_EQ(run.Stalled.size(), 1) << run.Trace;
    const TStallRow row = ReadStallRow(run.Stalled[0]);
    EXPECT_TRUE(row.Matched) << run.Stalled[0].toStdString();
    EXPECT_EQ(row.First, "der Freigabe (PUBREL) von „line/t“");
    EXPECT_EQ(row.Topics, "line/t");
    ASSERT_FALSE(run.GivenUp.isEmpty());
    EXPECT_LE(run.GivenUp.size(), TMQTTClient::SendWindow);
    EXPECT_EQ(run.Rows, QStringList());
    bool inOrder = false;
    Duplicates(run.Got, inOrder);
    EXPECT_TRUE(inOrder);
    // The message aedes released was given up: it had arrived, once.
    ASSERT_EQ(run.Released.size(), 1);
    EXPECT_TRUE(run.GivenUp.contains(run.Released[0])) << run.Released[0].toStdString();
    EXPECT_EQ(run.Got.count(run.Released[0]), 1) << run.Trace;
    for (int i = 0; i < kCount; ++i) {
        const QString m = QString::fromLatin1(Numbered(i));
        EXPECT_TRUE(run.Got.contains(m) || run.GivenUp.contains(m)) << m.toStdString();
    }
}

// ---------------------------------------------------------------------------
// What a row says, and what it stays silent about, against mosquitto and aedes

namespace {

class MqttRowsOnBrokers : public testing::TestWithParam<TKeepingBroker>
{
};

// The numbered payloads of aFrom..aTo that a subscriber's payloads lack.
QStringList Missing(const QStringList& aGot, int aFrom, int aTo)
{
    const QSet<QString> got(aGot.begin(), aGot.end());
    QStringList out;
    for (int i = aFrom; i < aTo; ++i)
        if (!got.contains(QString::fromLatin1(Numbered(i))))
            out << QString::fromLatin1(Numbered(i));
    return out;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Brokers, MqttRowsOnBrokers, testing::Values(TKeepingBroker::Mosquitto, TKeepingBroker::Aedes),
                         [](const testing::TestParamInfo<TKeepingBroker>& aInfo) {
                             return std::string(KeepingBrokerName(aInfo.param));
                         });

// A broker that leaves some PUBRELs unanswered on a connection that stands
// (the line drops nothing; the relay keeps every 25th PUBREL identifier of a
// connection from the broker, each copy of it), but answers them on a new
// connection: each such message is told of once, and the new connection the
// row promises comes and sends its PUBREL again. The queue moves on, every
// message arrives once, nothing is given up, and no row says the messages
// make no progress.
TEST_P(MqttRowsOnBrokers, PubRelsUnansweredOnAConnectionThatStandsGoAgainOnTheNewOneTheirRowPromises)
{
    constexpr int kCount = 300;
    TKeepingPeer broker(GetParam(), "line/#");
    ASSERT_TRUE(broker.Ready());
    TScriptedBroker relay(QStringLiteral("cut_relay.py"), {QString::number(broker.Port), "droprel:25*"});
    TClientProbe p(relay.Port(), false);
    p.c.OnMon = nullptr;
    QStringList undelivered, unconfirmed, stalled;
    p.c.OnUnconfirmed = [&](TMQTTClient*, const QString& aText) { unconfirmed << aText; };
    p.c.OnStalled = [&](TMQTTClient*, const QString& aText) { stalled << aText; };
    StartKeptSession(p, "steady-" + QByteArray(KeepingBrokerName(GetParam())), undelivered);
    // The program's retries, ten times as fast; no reconnect but the client's own.
    p.c.SetRetryTime(6);
    p.c.SetMaxRetries(8);
    p.c.ReconnectDelay = 60000;
    p.c.SetStallReportAfter(3000);
    ASSERT_TRUE(p.WaitOnline());
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(p.c.Publish("line/t", Numbered(i), qtEXACTLY_ONCE, false), QString());
    ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0; }))
        << p.c.InFlight.Count() << " in flight; " << relay.Lines().join(" / ").toStdString();
    const QMap<QString, int> times = broker.Delivered(kCount);
    RunFor(300); // a late duplicate would show
    EXPECT_EQ(Missing(broker.Got(), 0, kCount), QStringList());
    for (auto it = times.begin(); it != times.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    ASSERT_GE(relay.Count("SWALLOWED "), kCount / 25);
    // Each row once, and as many new connections as rows, each the client's own.
    ASSERT_GE(unconfirmed.size(), 1);
    for (const QString& row : unconfirmed)
        EXPECT_EQ(row, "„line/t“: der Broker hat die Freigabe (PUBREL) nach 9 Versuchen nicht bestätigt; die Verbindung "
                       "wird neu aufgebaut, und sie geht dann erneut an ihn");
    EXPECT_EQ(p.online, 1 + unconfirmed.size());
    EXPECT_EQ(p.offline, QList<bool>(unconfirmed.size(), true));
    EXPECT_EQ(undelivered, QStringList());
    EXPECT_EQ(stalled, QStringList());
    EXPECT_EQ(p.c.Window(), TMQTTClient::SendWindow);
}

// A broker that never answers some PUBRELs (the relay keeps every 25th
// PUBREL identifier from it on every connection, 20 in all, until a new
// session): each is told of once, and sent again on one new connection, as
// its row says; held again there, it keeps its place. Once the 20 fill the
// window, no message completes: one row says so within the report time, the
// broker being connected. The new session it advises gives up those 20
// (counted), and every message after them arrives.
TEST_P(MqttRowsOnBrokers, PubRelsNeverAnsweredFillTheWindowAndOneRowTellsWithinTheReportTime)
{
    constexpr int kCount = 500;
    TKeepingPeer broker(GetParam(), "line/#");
    ASSERT_TRUE(broker.Ready());
    TScriptedBroker relay(QStringLiteral("cut_relay.py"), {QString::number(broker.Port), "--loserel", "25:20"});
    TClientProbe p(relay.Port(), false);
    p.c.OnMon = nullptr;
    QStringList undelivered, unconfirmed, stalled;
    p.c.OnUnconfirmed = [&](TMQTTClient*, const QString& aText) { unconfirmed << aText; };
    p.c.OnStalled = [&](TMQTTClient*, const QString& aText) { stalled << aText; };
    StartKeptSession(p, "lost-" + QByteArray(KeepingBrokerName(GetParam())), undelivered);
    p.c.SetKeepAlive(5);
    p.c.SetRetryTime(3);
    p.c.SetMaxRetries(8);
    p.c.ReconnectDelay = 60000;
    p.c.SetStallReportAfter(3000);
    ASSERT_TRUE(p.WaitOnline());
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(p.c.Publish("line/t", Numbered(i), qtEXACTLY_ONCE, false), QString());
    ASSERT_TRUE(WaitUntil([&] { return !stalled.isEmpty(); })) << p.c.InFlight.Count() << " in flight";
    QElapsedTimer sinceRow;
    sinceRow.start();
    // Every held message was told of and sent again once.
    ASSERT_TRUE(WaitUntil([&] { return unconfirmed.size() == 20; })) << unconfirmed.size() << " rows";
    RunFor(500);
    EXPECT_EQ(stalled.size(), 1);
    const TStallRow row = ReadStallRow(stalled[0]);
    ASSERT_TRUE(row.Matched) << stalled[0].toStdString();
    EXPECT_EQ(row.Ended, 0);
    EXPECT_EQ(row.Sent, 20);
    EXPECT_EQ(row.Waiting, 20);
    EXPECT_EQ(row.Topics, "line/t");
    EXPECT_GE(row.Seconds, 3);
    EXPECT_EQ(unconfirmed.size(), 20);
    // One new connection for each, the client's own.
    EXPECT_EQ(p.offline.count(true), 20);
    EXPECT_EQ(relay.Count("LOST "), 20);
    EXPECT_EQ(undelivered, QStringList());
    EXPECT_EQ(p.c.InFlight.Count(), 20);
    EXPECT_TRUE(p.c.Online());
    // The new session the row advises: the 20 given up and counted.
    const QStringList held = StartNewSessionAsAdvised(p, 6);
    EXPECT_EQ(held.size(), 20);
    EXPECT_EQ(undelivered, QStringList{"Neue Sitzung (Clean Session): 20 unbestätigte Nachrichten aufgegeben; Themen: "
                                       "line/t"});
    for (int i = kCount; i < kCount + 100; ++i)
        ASSERT_EQ(p.c.Publish("line/t", Numbered(i), qtEXACTLY_ONCE, false), QString());
    ASSERT_TRUE(WaitUntil([&] { return p.c.InFlight.Count() == 0 && p.c.Queued.Count() == 0; }));
    broker.Delivered(kCount + 100 - 20);
    const QStringList got = broker.Got();
    QStringList missing = Missing(got, 0, kCount + 100);
    for (const QString& m : held)
        missing.removeAll(m);
    EXPECT_EQ(missing, QStringList());
    EXPECT_EQ(stalled.size(), 1);
}

// A correct broker that answers one PUBACK at a time, slowly, behind a line
// that drops a while after each connection began: the messages complete all
// along, so no row says they make no progress, however long it lasts. (The
// program's times scaled by a fifth: one PUBACK every 0.5 s, the line
// dropping 8 s in, a reconnect after 6 s, 90 s in all.)
TEST_P(MqttRowsOnBrokers, SlowAnswersBehindALineThatDropsAreNoStall)
{
    TKeepingPeer broker(GetParam(), "line/#");
    ASSERT_TRUE(broker.Ready());
    TScriptedBroker relay(QStringLiteral("cut_relay.py"),
                          {QString::number(broker.Port), "--pace", "100", "after:1600:1600*"});
    TClientProbe p(relay.Port(), false);
    p.c.OnMon = nullptr;
    QStringList undelivered, unconfirmed, stalled;
    p.c.OnUnconfirmed = [&](TMQTTClient*, const QString& aText) { unconfirmed << aText; };
    p.c.OnStalled = [&](TMQTTClient*, const QString& aText) { stalled << aText; };
    StartKeptSession(p, "slow-" + QByteArray(KeepingBrokerName(GetParam())), undelivered);
    p.c.ReconnectDelay = 1200;
    p.c.SetStallReportAfter(TMQTTFlow::DefaultStallReportAfter / 5);
    ASSERT_TRUE(p.WaitOnline());
    int completed = 0;
    p.c.OnMon = [&](TMQTTClient*, const QString& aLine) { completed += aLine.startsWith("ACK Message "); };
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(p.c.Publish("line/t", Numbered(i), qtAT_LEAST_ONCE, false), QString());
    RunFor(18000);
    EXPECT_EQ(stalled, QStringList());
    EXPECT_GE(relay.Count("CUT "), 3);
    EXPECT_GE(completed, 50);
    EXPECT_EQ(undelivered, QStringList());
    EXPECT_EQ(unconfirmed, QStringList());
}

// "Saubere Sitzung" set, a QoS 1 burst behind a line cut three times: each
// new connection is a new session, and the messages that waited for their
// PUBACK go again on it, so every message arrives at an independent
// subscriber (some twice, as QoS 1 allows) and no row tells of a loss.
TEST_P(MqttRowsOnBrokers, CleanSessionLosesNoQos1MessageBehindALineCutThreeTimes)
{
    constexpr int kCount = 3000;
    const TLineRun run(GetParam(), {"publish:700", "publish:700", "publish:700"}, qtAT_LEAST_ONCE, kCount, false, true);
    ASSERT_TRUE(run.Done) << run.Trace;
    EXPECT_EQ(run.Cuts, 3);
    EXPECT_EQ(Missing(run.Got, 0, kCount), QStringList()) << run.Trace;
    EXPECT_EQ(run.Rows, QStringList());
    EXPECT_EQ(run.Stalled, QStringList());
    EXPECT_EQ(run.MostInFlight, TMQTTClient::SendWindow);
}

// Three QoS 2 messages received, their PUBRELs lost with the line: each was
// delivered when it came, once. A new session loses none of them (and says
// nothing), a resumed one completes them without delivering them again.
// (aedes, resuming the session, sends a PUBLISH again after its PUBREL, a
// new message by the protocol, and leaves a PUBREL out: there a message may
// come twice, and its identifier stays kept; none is lost.)
TEST_P(MqttRowsOnBrokers, Qos2MessagesReceivedBeforeTheLineDropsAreDeliveredWhateverSessionFollows)
{
    const bool strict = GetParam() == TKeepingBroker::Mosquitto;
    for (const bool clean : {true, false}) {
        SCOPED_TRACE(clean ? "new session" : "kept session");
        TKeepingPeer broker(GetParam(), "none/#");
        ASSERT_TRUE(broker.Ready());
        TScriptedBroker relay(QStringLiteral("cut_relay.py"), {QString::number(broker.Port), "pubrel:3"});
        TClientProbe p(relay.Port());
        QStringList undelivered;
        p.c.OnUndelivered = [&](TMQTTClient*, const QString& aText) { undelivered << aText; };
        p.c.SetClientID("rx-" + QByteArray(KeepingBrokerName(GetParam())) + (clean ? "-clean" : "-kept"));
        p.c.SetClean(false);
        p.c.SetKeepAlive(0);
        p.c.ReconnectDelay = 100;
        p.c.Activate(true);
        ASSERT_TRUE(p.WaitOnline());
        p.c.Subscribe("rx/#", qtEXACTLY_ONCE);
        ASSERT_TRUE(p.WaitSubscribed());
        p.c.SetClean(clean);
        for (const char* m : {"m1", "m2", "m3"})
            ASSERT_TRUE(MosquittoPub(broker.Port, "rx/t", m, 2));
        ASSERT_TRUE(WaitUntil([&] { return relay.Count("CUT ") == 1; }));
        EXPECT_EQ(relay.Lines().filter(QRegularExpression("^KEPT 1 PUBREL ")).size(), 3);
        const QStringList three{"rx/t m1 2 0", "rx/t m2 2 0", "rx/t m3 2 0"};
        EXPECT_EQ(p.msgs, three);
        ASSERT_TRUE(p.WaitOnline(2));
        ASSERT_TRUE(p.WaitSubscribed());
        ASSERT_TRUE(MosquittoPub(broker.Port, "rx/t", "m4", 2));
        ASSERT_TRUE(WaitUntil([&] { return p.msgs.contains("rx/t m4 2 0"); }));
        RunFor(300);
        for (const QString& m : three)
            EXPECT_GE(p.msgs.count(m), 1) << m.toStdString();
        if (strict) {
            EXPECT_EQ(p.msgs, three + QStringList{"rx/t m4 2 0"});
            // The resumed session's PUBRELs came again and were completed.
            EXPECT_EQ(p.c.Releasables.Count(), 0);
        }
        EXPECT_EQ(undelivered, QStringList());
    }
}

// Packets no broker may send end the connection with a row that names them,
// as an acknowledgement of the wrong kind does; nothing behind them is taken.
TEST(MqttClient, PacketsNoBrokerMaySendCloseTheConnectionWithTheirName)
{
    const QStringList want = {
        "CONNECT, das nur ein Client sendet",
        "SUBSCRIBE, das nur ein Client sendet",
        "UNSUBSCRIBE, das nur ein Client sendet",
        "PINGREQ, das nur ein Client sendet",
        "DISCONNECT, das nur ein Client sendet",
        "reservierter Pakettyp 0",
        "reservierter Pakettyp 15",
        "PUBLISH mit QoS 3",
        "PUBREL mit falschen Flag-Bits (Kopfbyte 0x60)",
        "PUBCOMP mit 3 statt 2 Bytes",
        "PUBACK mit falschen Flag-Bits (Kopfbyte 0x42)",
        "PINGRESP mit 1 statt 0 Bytes",
    };
    TScriptedBroker peer("forbidden");
    TClientProbe p(peer.Port());
    QStringList errors;
    p.c.OnProtocolError = [&](TMQTTClient*, const QString& aReason) { errors << aReason; };
    p.c.ReconnectDelay = 50;
    p.c.Activate(true);
    ASSERT_TRUE(WaitUntil([&] { return p.msgs.contains("ok/final good 0 0"); }, 60000)) << errors.join(" / ").toStdString();
    QStringList expected;
    for (const QString& w : want)
        expected << "Protokollfehler des Brokers: " + w;
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(p.msgs, QStringList{"ok/final good 0 0"});
    EXPECT_EQ(p.offline.size(), want.size());
    EXPECT_EQ(p.c.Parser->RxState(), 0);
}
