/*
 * Checks TMQTTParser in both directions without a socket: the Send methods by the bytes they hand
 * to OnSend, and Parse and ParseSome by the callbacks they raise. Many tests use a Recorder, which
 * keeps the last packet sent and turns received packets into lines of text, so content and order
 * are compared as one list. Some tests feed what one parser built into a second one, which checks
 * both sides against each other. Reception keeps its place between calls, and RxState shows it: 0
 * before a packet, 1 within the length bytes, 2 while the body is awaited.
 */
#include <gtest/gtest.h>
#include "live/mqtt_parser.h"

#include <QStringList>

namespace {

QByteArray Hex(const char* aHex) { return QByteArray::fromHex(aHex); }

// Collects everything the parser raises as readable lines, in order.
struct Recorder
{
    TMQTTParser p;
    QStringList events;
    QByteArray lastSent;
    // Starts at a value no test sends, so that "nothing was sent" differs from the 0 reported for
    // packets without an identifier.
    uint16_t lastSentId = 0xFFFF;

    // The callbacks capture this, so a Recorder has to stay where it was built; a copy's parser
    // would still write into the original.
    Recorder()
    {
        p.OnSend = [this](TMQTTParser*, uint16_t id, int32_t retry, const QByteArray& s) {
            lastSent = s;
            lastSentId = id;
            // A packet sent directly through a Send method is reported as a first attempt; a test
            // that raised the retry count would fail here.
            EXPECT_EQ(retry, 0);
        };
        p.OnConnAck = [this](TMQTTParser*, uint8_t c) { events << QString("connack %1").arg(c); };
        // The payload is written as hex so that binary data stays readable. QoS and retain are not
        // arguments of the callback and are read from the parser while it runs.
        p.OnPublish = [this](TMQTTParser* s, uint16_t id, const QByteArray& t, const QByteArray& m) {
            events << QString("publish %1 %2 %3 q%4 r%5").arg(id).arg(QString::fromUtf8(t), QString::fromLatin1(m.toHex()))
                          .arg(int(s->RxQos)).arg(int(s->RxRetain));
        };
        p.OnPubAck = [this](TMQTTParser*, uint16_t id) { events << QString("puback %1").arg(id); };
        p.OnPubRec = [this](TMQTTParser*, uint16_t id) { events << QString("pubrec %1").arg(id); };
        p.OnPubRel = [this](TMQTTParser*, uint16_t id) { events << QString("pubrel %1").arg(id); };
        p.OnPubComp = [this](TMQTTParser*, uint16_t id) { events << QString("pubcomp %1").arg(id); };
        p.OnUnsubAck = [this](TMQTTParser*, uint16_t id) { events << QString("unsuback %1").arg(id); };
        p.OnPingResp = [this](TMQTTParser*) { events << "pingresp"; };
        p.OnPing = [this](TMQTTParser*) { events << "ping"; };
        p.OnDisconnect = [this](TMQTTParser*) { events << "disconnect"; };
        // Codes are listed as plain numbers, so a refused subscription shows as 128 beside the
        // granted QoS values.
        p.OnSubAck = [this](TMQTTParser*, uint16_t id, const TMQTTQosArray& q) {
            QStringList l;
            for (auto v : q) l << QString::number(v);
            events << QString("suback %1 [%2]").arg(id).arg(l.join(','));
        };
        p.OnSubscribe = [this](TMQTTParser*, uint16_t id, const TMQTTTopicList& t) {
            QStringList l;
            for (auto& e : t) l << QString::fromUtf8(e.Topic) + ":" + QString::number(e.Qos);
            events << QString("subscribe %1 [%2]").arg(id).arg(l.join(','));
        };
        p.OnUnsubscribe = [this](TMQTTParser*, uint16_t id, const TMQTTTopicList& t) {
            QStringList l;
            for (auto& e : t) l << QString::fromUtf8(e.Topic);
            events << QString("unsubscribe %1 [%2]").arg(id).arg(l.join(','));
        };
        p.OnConnect = [this](TMQTTParser*, const QByteArray& proto, uint8_t ver, const QByteArray& cid,
                             const QByteArray& user, const QByteArray& pass, uint16_t ka, bool clean) {
            events << QString("connect %1 %2 %3 %4 %5 %6 %7").arg(QString(proto)).arg(ver).arg(QString(cid), QString(user), QString(pass))
                          .arg(ka).arg(int(clean));
        };
        // The will has its own callback, so a CONNECT that carries one gives two events.
        p.OnSetWill = [this](TMQTTParser*, const QByteArray& t, const QByteArray& m, TMQTTQOSType q, bool r) {
            events << QString("will %1 %2 %3 %4").arg(QString(t), QString(m)).arg(int(q)).arg(int(r));
        };
        p.OnMalformed = [this](TMQTTParser*, const QString&) { events << "malformed"; };
    }
};

} // namespace

TEST(MqttParser, RemainingLengthEncodingAtBoundaries)
{
    // Each pair sits on both sides of a point where the length grows by a byte: 124 + 3 = 127
    // still fits in 7f, while 125 + 3 = 128 needs 80 01. The same happens at 16383/16384 and
    // 2097151/2097152.
    struct Case { int payload; const char* lengthHex; };
    // Topic "t" (3 bytes on the wire) plus payload gives the body size.
    const Case cases[] = {
        {124, "7f"}, {125, "8001"}, {16380, "ff7f"}, {16381, "808001"},
        {2097148, "ffff7f"}, {2097149, "80808001"},
    };
    for (const Case& c : cases) {
        Recorder r;
        // At QoS 0 the identifier 7 is not written to the packet; at QoS 1 or 2 it would add two
        // bytes and shift the boundaries in the table.
        r.p.SendPublish(7, "t", QByteArray(c.payload, 'x'), qtAT_MOST_ONCE, false, false);
        const QByteArray len = Hex(c.lengthHex);
        EXPECT_EQ(r.lastSent.mid(1, len.size()).toHex(), len.toHex()) << c.payload;
        // The total size also catches a surplus length byte or a cut payload, which the comparison
        // of the length bytes alone would miss.
        EXPECT_EQ(r.lastSent.size(), 1 + len.size() + 3 + c.payload);
    }
}

TEST(MqttParser, ConnectPacketBytes)
{
    Recorder r;
    r.p.SendConnect("abcd", "", "", 60);
    // The length 0x12 is 18: protocol name 2 + 6, version 1, flags 1, keep-alive 2, client id 2 +
    // 4. Empty user and password leave the flags at 00 and add no fields.
    EXPECT_EQ(r.lastSent.toHex(), Hex("101200064d51497364700300003c0004").toHex() + QByteArray("abcd").toHex());
    EXPECT_EQ(r.lastSentId, 0);
    EXPECT_EQ(r.p.KeepAlive(), 60);

    r.p.Clean = true;
    r.p.SetWill("w/t", "bye", qtEXACTLY_ONCE, true);
    r.p.SendConnect("c", "user", "pw", 10);
    Recorder rx;
    rx.p.Parse(r.lastSent);
    ASSERT_EQ(rx.events.size(), 2);
    // The will is raised before the connect event, so a receiver knows it by the time it handles
    // the CONNECT.
    EXPECT_EQ(rx.events[0], "will w/t bye 2 1");
    EXPECT_EQ(rx.events[1], "connect MQIsdp 3 c user pw 10 1");
    // Byte 11 holds the connect flags: it follows the first byte, one length byte (the body is 35
    // bytes), the name's 2 + 6 bytes and the version. The bits are user, password, will, will QoS
    // 2 (2 << 3 = 0x10), will retain and clean session.
    EXPECT_EQ(uint8_t(r.lastSent[11]), 0x80 | 0x40 | 0x04 | 0x10 | 0x20 | 0x02);
}

// A will with an empty message is not set at all, so WillFlag stays false until both texts are
// given.
TEST(MqttParser, WillNeedsTopicAndMessage)
{
    TMQTTParser p;
    p.SetWill("t", "", qtAT_MOST_ONCE, false);
    EXPECT_FALSE(p.WillFlag());
    p.SetWill("t", "m", qtAT_MOST_ONCE, false);
    EXPECT_TRUE(p.WillFlag());
}

TEST(MqttParser, BuildersProduceTheWireBytes)
{
    struct Case { const char* name; std::function<void(TMQTTParser&)> build; const char* hex; int id; };
    // The id is what OnSend reports, not always what is on the wire: "publish q0" reports 9 though
    // its bytes hold no identifier. Flags are part of the first byte, so 3c is PUBLISH 30 with DUP
    // 08 and QoS 2 (04), and 33 is QoS 1 (02) with retain (01). Identifiers go high byte first,
    // 258 as 0102. The "brokerconnect" packet has the body layout of a CONNECT but the first byte
    // 02 instead of 10.
    const Case cases[] = {
        {"connack", [](TMQTTParser& p) { p.SendConnAck(5); }, "20020005", 0},
        {"publish q0", [](TMQTTParser& p) { p.SendPublish(9, "a/b", "hi", qtAT_MOST_ONCE, false, false); }, "30070003612f626869", 9},
        {"publish q1 retain", [](TMQTTParser& p) { p.SendPublish(258, "a", "", qtAT_LEAST_ONCE, false, true); }, "3305000161" "0102", 258},
        {"publish q2 dup", [](TMQTTParser& p) { p.SendPublish(1, "a", "z", qtEXACTLY_ONCE, true, false); }, "3c060001610001" "7a", 1},
        {"puback", [](TMQTTParser& p) { p.SendPubAck(300); }, "4002012c", 300},
        {"pubrec", [](TMQTTParser& p) { p.SendPubRec(1); }, "50020001", 1},
        {"pubrel", [](TMQTTParser& p) { p.SendPubRel(2, false); }, "62020002", 2},
        {"pubrel dup", [](TMQTTParser& p) { p.SendPubRel(2, true); }, "6a020002", 2},
        {"pubcomp", [](TMQTTParser& p) { p.SendPubComp(3); }, "70020003", 3},
        {"subscribe", [](TMQTTParser& p) { p.SendSubscribe(10, "x/#", qtAT_LEAST_ONCE); }, "820800" "0a0003782f2301", 10},
        {"subscribe list", [](TMQTTParser& p) { p.SendSubscribe(11, TMQTTTopicList{{"a", qtEXACTLY_ONCE}, {"b", qtAT_MOST_ONCE}}); },
         "820a000b00016102000162" "00", 11},
        {"unsubscribe", [](TMQTTParser& p) { p.SendUnsubscribe(12, "ab"); }, "a206000c00026162", 12},
        {"unsubscribe list", [](TMQTTParser& p) { p.SendUnsubscribe(13, TMQTTTopicList{{"a"}, {"b"}}); }, "a208000d0001610001" "62", 13},
        {"suback", [](TMQTTParser& p) { p.SendSubAck(14, {qtAT_LEAST_ONCE, qtEXACTLY_ONCE}); }, "9004000e0102", 14},
        {"unsuback", [](TMQTTParser& p) { p.SendUnsubAck(15); }, "b002000f", 15},
        {"ping", [](TMQTTParser& p) { p.SendPing(); }, "c000", 0},
        {"pingresp", [](TMQTTParser& p) { p.SendPingResp(); }, "d000", 0},
        {"disconnect", [](TMQTTParser& p) { p.SendDisconnect(); }, "e000", 0},
        {"brokerconnect", [](TMQTTParser& p) { p.SendBrokerConnect("c", "", "", 5); }, "020f00064d5149736470030000050001" "63", 0},
    };
    for (const Case& c : cases) {
        // A new Recorder for each case keeps a builder that sends nothing from passing on the
        // bytes of the case before it.
        Recorder r;
        c.build(r.p);
        EXPECT_EQ(r.lastSent.toHex(), Hex(c.hex).toHex()) << c.name;
        EXPECT_EQ(r.lastSentId, c.id) << c.name;
    }
}

TEST(MqttParser, ReceivesEveryPacketTypeEvenWhenSplitAtEveryByte)
{
    // Fourteen packets in 73 bytes, each raising exactly one event; the checks on ParseSome below
    // count events as packets and depend on that. A packet added here needs its line in the
    // expected list.
    const QByteArray stream = Hex(
        "20020000"               // CONNACK accepted
        "300a0003612f62" "68656c6c6f" // PUBLISH q0 a/b hello  (3+2+5=10)
        "3207000161" "0005" "7879" // PUBLISH q1 id 5 "xy"
        "4002012c"                // PUBACK 300
        "50020001" "62020002" "70020003"
        "9005000e018006"          // SUBACK 14 [1, refused 0x80, 6&3=2]
        "b002012c"                // UNSUBACK 300
        "d000" "c000" "e000"
        "8206000100016101"        // SUBSCRIBE 1 [a:1]
        "a2050002000162"          // UNSUBSCRIBE 2 [b]
    );
    const QStringList expected = {
        "connack 0", "publish 0 a/b 68656c6c6f q0 r0", "publish 5 a 7879 q1 r0", "puback 300",
        "pubrec 1", "pubrel 2", "pubcomp 3", "suback 14 [1,128,2]", "unsuback 300", "pingresp", "ping", "disconnect",
        "subscribe 1 [a:1]", "unsubscribe 2 [b]"};

    Recorder whole;
    whole.p.Parse(stream);
    EXPECT_EQ(whole.events, expected);

    // Cuts the stream at each inner position, so that a call ends after a first byte, within a
    // topic, between two packets and so on. ASSERT stops at the first bad position instead of
    // reporting dozens.
    for (qsizetype split = 1; split < stream.size(); ++split) {
        Recorder r;
        r.p.Parse(stream.left(split));
        r.p.Parse(stream.mid(split));
        ASSERT_EQ(r.events, expected) << "split at " << split;
    }
    Recorder bytes;
    for (char c : stream)
        bytes.p.Parse(QByteArray(1, c));
    EXPECT_EQ(bytes.events, expected);

    // A few packets at a time, the rest handed in again (from the first
    // byte not taken), also when a call starts inside a packet.
    for (const quint64 most : {1, 2, 5}) {
        // At 9 the first call ends inside the PUBLISH that starts at byte 4: its first byte,
        // length and three body bytes (00 03 61) are taken, and ParseSome has to finish it.
        for (const qsizetype split : {qsizetype(0), qsizetype(9)}) {
            Recorder r;
            r.p.Parse(stream.left(split));
            QByteArray rest = stream.mid(split);
            int calls = 0;
            while (!rest.isEmpty() && calls < 100) {
                const qsizetype before = r.events.size();
                // The return value is the number of bytes taken, and the caller hands in the rest
                // again from there. Were it too large, packets would be lost; too small, bytes
                // would be parsed twice.
                const qsizetype taken = r.p.ParseSome(rest.constData(), rest.size(), most);
                // A call that took nothing would be repeated with the same bytes, so progress is
                // required each time.
                ASSERT_GT(taken, 0);
                ASSERT_LE(quint64(r.events.size() - before), most);
                rest = rest.mid(taken);
                ++calls;
            }
            EXPECT_EQ(r.events, expected) << most << " at a time from " << split;
        }
    }
}

TEST(MqttParser, LargePublishSplitInsideTheLengthBytes)
{
    Recorder tx;
    const QByteArray payload(20000, 'p');
    // The body is 2 + 3 + 20000 = 20005 bytes, which needs three length bytes; a cut after two
    // bytes of the packet therefore falls between them.
    tx.p.SendPublish(0, "big", payload, qtAT_MOST_ONCE, false, true);
    Recorder r;
    r.p.Parse(tx.lastSent.left(2)); // header and first length byte only
    EXPECT_EQ(r.p.RxState(), 1);
    // These 1000 bytes hold the last two length bytes and 998 bytes of the body, so the packet is
    // still incomplete and nothing may be raised.
    r.p.Parse(tx.lastSent.mid(2, 1000));
    EXPECT_TRUE(r.events.isEmpty());
    r.p.Parse(tx.lastSent.mid(1002));
    ASSERT_EQ(r.events.size(), 1);
    EXPECT_TRUE(r.events[0].startsWith("publish 0 big 7070"));
    EXPECT_TRUE(r.events[0].endsWith("q0 r1"));
}

TEST(MqttParser, ShortBodiesRaiseNothingFieldsPastThePacketAreMalformed)
{
    struct Case { const char* hex; QStringList expected; };
    // Two outcomes are kept apart: a packet that is merely ignored raises nothing, while one whose
    // fields do not fit raises "malformed". For example, 3004 00ff 6162 announces a topic of 255
    // bytes with only 2 left, and 3206 0003 612f78 01 leaves one byte for a two-byte identifier.
    const Case cases[] = {
        // Whole fields but a body its type does not take: nothing.
        {"3003000161", {}},                         // PUBLISH body of 3 bytes
        {"2003000000", {}},                         // CONNACK of 3 bytes
        {"40030001ff", {}},                         // PUBACK of 3 bytes
        {"f0020102", {}},                           // type 15 with a body
        // A field that runs past its packet, or a PUBLISH without a topic.
        {"200100", {"malformed"}},                  // CONNACK return code
        {"b00100", {"malformed"}},                  // UNSUBACK identifier
        {"400100", {"malformed"}},                  // PUBACK identifier
        {"900100", {"malformed"}},                  // SUBACK identifier
        {"300cffff612f787061796c6f6164", {"malformed"}}, // topic length past the packet
        {"32060003612f78" "01", {"malformed"}},     // QoS 1: identifier cut off
        {"30090000" "7a65726f2d7130", {"malformed"}}, // empty topic
        {"3004" "00ff" "6162", {"malformed"}},
        {"8205" "0001" "000961", {"malformed"}},    // SUBSCRIBE topic past the packet
        {"a205" "0001" "000561", {"malformed"}},    // UNSUBSCRIBE topic past the packet
        {"1005" "0006" "4d5149", {"malformed"}},    // CONNECT protocol name cut off
        // Nothing after a malformed packet is parsed.
        {"200100" "d000" "20020000", {"malformed"}},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.p.Parse(Hex(c.hex));
        EXPECT_EQ(r.events, c.expected) << c.hex;
        // After either outcome the parser is back at the start of a packet, not waiting for more
        // of this one.
        EXPECT_EQ(r.p.RxState(), 0) << c.hex;
    }
}

TEST(MqttParser, LengthOverTheLimitIsRefusedBeforeTheBody)
{
    // The default limit is 16 MiB: one byte more is refused as soon as its length is read.
    const QByteArray over = Hex("3081808008"); // 16 MiB + 1
    Recorder r;
    // Only the first byte and the length are given: 1 + 8 * 2097152 = 16777217. The refusal comes
    // without a single body byte, so such a length cannot make the parser wait for or collect the
    // body.
    r.p.Parse(over);
    EXPECT_EQ(r.events, QStringList{"malformed"});
    EXPECT_EQ(r.p.RxState(), 0);
    Recorder at;
    at.p.Parse(Hex("3080808008")); // exactly 16 MiB waits for its body
    EXPECT_TRUE(at.events.isEmpty());
    // State 2 shows that the length was accepted and the body is awaited; the limit itself is
    // still allowed.
    EXPECT_EQ(at.p.RxState(), 2);
    // A smaller limit is hit while the length is still being read.
    Recorder small;
    small.p.MaxPacketSize = 1000;
    // The first ff gives 127, below 1000; the second adds 127 * 128 and makes 16383. Its top bit
    // announces a further length byte, but the limit is already passed and the packet is refused
    // there.
    small.p.Parse(Hex("30ffff"));
    EXPECT_EQ(small.events, QStringList{"malformed"});
    small.events.clear();
    // This is a new call to Parse. Bytes that follow a malformed packet within the same call are
    // dropped, as the case with "200100" above shows.
    small.p.Parse(Hex("d000" "3004000161" "62")); // the parser takes the next packets
    EXPECT_EQ(small.events, (QStringList{"pingresp", "publish 0 a 62 q0 r0"}));
}

TEST(MqttParser, PayloadIsTheBodysOwnBuffer)
{
    // The payload handed on is the received body itself, not a copy of it.
    Recorder tx;
    tx.p.SendPublish(0, "t", QByteArray(100000, 'q'), qtAT_MOST_ONCE, false, false);
    TMQTTParser p;
    QByteArray payload;
    // Assigning a QByteArray shares its buffer, so the test looks at the very memory the parser
    // handed over. Recorder would not do, as it keeps only hex text.
    p.OnPublish = [&](TMQTTParser*, uint16_t, const QByteArray&, const QByteArray& m) { payload = m; };
    p.Parse(tx.lastSent);
    ASSERT_EQ(payload.size(), 100000);
    // Its buffer was reserved for the whole body: room for the 3 topic bytes before the payload.
    EXPECT_EQ(payload.data_ptr().freeSpaceAtBegin(), 3);
}

TEST(MqttParser, TextsAndDefaults)
{
    TMQTTParser p;
    EXPECT_EQ(p.KeepAlive(), 10);
    EXPECT_EQ(p.MaxRetries, 8);
    EXPECT_EQ(p.RetryTime, 60);
    EXPECT_EQ(p.WillQos, qtAT_LEAST_ONCE);
    // Off by default, so a session is resumed unless the client sets Clean before SendConnect.
    EXPECT_FALSE(p.Clean);
    EXPECT_EQ(p.RxMsg, mtReserved15);
    EXPECT_EQ(ConnAckCodeText(3), "SERVER UNAVILABLE");
    // A code without a text of its own is named by its number.
    EXPECT_EQ(ConnAckCodeText(9), "RESERVED 9");
    EXPECT_EQ(QosName(qtReserved3), "RESERVED");
    QString mon;
    p.OnMon = [&](TMQTTParser*, const QString& s) { mon = s; };
    p.Mon("x");
    EXPECT_EQ(mon, "P x");
}

TEST(MqttParser, LargestFourByteLengthWithItsWholeBody)
{
    // 268,435,455 bytes: topic "t" (2 + 1 bytes), then the payload.
    TMQTTParser p;
    // Needed because the default limit of 16 MiB would refuse this length at once.
    p.MaxPacketSize = TMQTTParser::MaxRemainingLength;
    qsizetype payloadSize = -1;
    char first = 0, last = 0;
    int events = 0;
    // Keeps only the size and the two end bytes, enough to show that nothing is lost or shifted,
    // without comparing some 256 MiB.
    p.OnPublish = [&](TMQTTParser*, uint16_t, const QByteArray& t, const QByteArray& m) {
        ++events;
        EXPECT_EQ(t, "t");
        payloadSize = m.size();
        first = m.front();
        last = m.back();
    };
    // The length ff ff ff 7f is 127 * (1 + 128 + 16384 + 2097152) = 268,435,455. The three body
    // bytes of the topic are sent along, hence the 3 subtracted below.
    p.Parse(Hex("30ffffff7f" "000174"));
    const qsizetype rest = TMQTTParser::MaxRemainingLength - 3;
    QByteArray chunk(1 << 20, 'm');
    qsizetype sent = 0;
    // Stops one byte short of the end: 255 full chunks of 1 MiB and a last one that is 5 bytes
    // shorter.
    while (sent < rest - 1) {
        const qsizetype n = qMin<qsizetype>(chunk.size(), rest - 1 - sent);
        p.Parse(chunk.constData(), n);
        sent += n;
    }
    // With one byte missing the packet must not be raised yet.
    EXPECT_EQ(events, 0);
    // The last body byte completes the packet; the next bytes are a new packet.
    p.Parse(Hex("7a" "d000"));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(payloadSize, rest);
    EXPECT_EQ(first, 'm');
    EXPECT_EQ(last, 'z');
    // The PINGRESP behind the last byte was taken as a packet of its own; had it been counted into
    // the body, the payload size and the last byte 'z' would be wrong.
    EXPECT_EQ(p.RxState(), 0);
}
