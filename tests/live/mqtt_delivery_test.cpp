#include <gtest/gtest.h>

#include "live/mqtt_delivery.h"
#include "live/mqtt_flow.h"
#include "live/mqtt_liveness.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

const char* StageName(TMQTTDeliveryStage aStage)
{
    switch (aStage) {
    case TMQTTDeliveryStage::Sending: return "sending";
    case TMQTTDeliveryStage::Releasing: return "releasing";
    default: return "done";
    }
}

const char* SendName(TMQTTDeliverySend aSend)
{
    switch (aSend) {
    case TMQTTDeliverySend::Packet: return "packet";
    case TMQTTDeliverySend::Release: return "PUBREL";
    default: return "nothing";
    }
}

const char* VerdictName(TMQTTAckVerdict aVerdict)
{
    switch (aVerdict) {
    case TMQTTAckVerdict::Taken: return "taken";
    case TMQTTAckVerdict::TakenAgain: return "taken again";
    case TMQTTAckVerdict::Done: return "done";
    default: return "wrong";
    }
}

// Walks a packet through acknowledgements: "verdict -> stage, next send" per step.
std::vector<std::string> Walk(uint8_t aFirstByte, std::initializer_list<TMQTTMessageType> aAcks)
{
    TMQTTDelivery d(aFirstByte);
    std::vector<std::string> out{std::string("start -> ") + StageName(d.Stage()) + ", " + SendName(d.Next())};
    for (const TMQTTMessageType ack : aAcks) {
        const TMQTTAckVerdict v = d.Take(ack);
        out.push_back(MessageTypeName(ack).toStdString() + ": " + VerdictName(v) + " -> " + StageName(d.Stage()) +
                      ", " + SendName(d.Next()));
    }
    return out;
}

} // namespace

// What may go next from each stage, and what each acknowledgement does to
// each kind of packet: PUBLISH until the PUBREC, PUBREL after it and never
// the PUBLISH again, nothing after the last acknowledgement; anything else
// is the broker's protocol error and changes nothing.
TEST(MqttDelivery, EachAcknowledgementMovesEachKindOfPacketAsTheProtocolSays)
{
    struct Case
    {
        const char* Name;
        uint8_t First;
        std::initializer_list<TMQTTMessageType> Acks;
        std::vector<std::string> Steps;
    };
    const Case cases[] = {
        {"QoS 2 handshake", 0x34, {mtPUBREC, mtPUBREC, mtPUBCOMP, mtPUBCOMP},
         {"start -> sending, packet", "PUBREC: taken -> releasing, PUBREL", "PUBREC: taken again -> releasing, PUBREL",
          "PUBCOMP: done -> done, nothing", "PUBCOMP: wrong -> done, nothing"}},
        {"QoS 2 completed before it was taken", 0x34, {mtPUBCOMP, mtPUBACK, mtSUBACK, mtPUBREC},
         {"start -> sending, packet", "PUBCOMP: wrong -> sending, packet", "PUBACK: wrong -> sending, packet",
          "SUBACK: wrong -> sending, packet", "PUBREC: taken -> releasing, PUBREL"}},
        {"QoS 2 re-sent with DUP", 0x3C, {mtPUBACK, mtPUBREC, mtPUBACK, mtUNSUBACK, mtPUBCOMP},
         {"start -> sending, packet", "PUBACK: wrong -> sending, packet", "PUBREC: taken -> releasing, PUBREL",
          "PUBACK: wrong -> releasing, PUBREL", "UNSUBACK: wrong -> releasing, PUBREL",
          "PUBCOMP: done -> done, nothing"}},
        {"QoS 1", 0x32, {mtPUBREC, mtPUBCOMP, mtPUBACK, mtPUBACK},
         {"start -> sending, packet", "PUBREC: wrong -> sending, packet", "PUBCOMP: wrong -> sending, packet",
          "PUBACK: done -> done, nothing", "PUBACK: wrong -> done, nothing"}},
        {"SUBSCRIBE", 0x82, {mtPUBACK, mtUNSUBACK, mtSUBACK},
         {"start -> sending, packet", "PUBACK: wrong -> sending, packet", "UNSUBACK: wrong -> sending, packet",
          "SUBACK: done -> done, nothing"}},
        {"UNSUBSCRIBE", 0xA2, {mtPUBREC, mtSUBACK, mtUNSUBACK},
         {"start -> sending, packet", "PUBREC: wrong -> sending, packet", "SUBACK: wrong -> sending, packet",
          "UNSUBACK: done -> done, nothing"}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Walk(k.First, k.Acks), k.Steps) << k.Name;
}

// A resumed session continues PUBLISH and PUBREL only.
TEST(MqttDelivery, ResumedSessionContinuesPublishesOnly)
{
    TMQTTDelivery q2(0x34), q1(0x32), sub(0x82), unsub(0xA2);
    EXPECT_TRUE(q2.Resumes());
    EXPECT_TRUE(q1.Resumes());
    EXPECT_FALSE(sub.Resumes());
    EXPECT_FALSE(unsub.Resumes());
    EXPECT_FALSE(q2.TakenByBroker());
    q2.Take(mtPUBREC);
    EXPECT_TRUE(q2.Resumes());
    EXPECT_TRUE(q2.TakenByBroker());
    q2.Take(mtPUBCOMP);
    EXPECT_FALSE(q2.Resumes());
    EXPECT_FALSE(q2.TakenByBroker());
}

// A re-send that fell due is an attempt only when the broker could have
// answered: its last copy left, and the broker sent something since. Past
// its attempts a packet the broker never took is given up; a PUBREL is held
// (the broker holds its message).
TEST(MqttDelivery, ARetryCountsOnlyWhenTheBrokerCouldHaveAnsweredAndAPubRelIsNeverGivenUp)
{
    struct Case
    {
        const char* Name;
        uint8_t First;
        bool Taken;
        bool Left;
        bool Heard;
        int32_t Retries;
        TMQTTRetryStep Step;
        int32_t RetriesAfter;
    };
    using S = TMQTTRetryStep;
    const Case cases[] = {
        {"copy still in the socket", 0x34, false, false, true, 0, S::Wait, 0},
        {"nothing heard since", 0x34, false, true, false, 0, S::Ask, 0},
        {"PUBREL, nothing heard since", 0x34, true, true, false, 8, S::Ask, 8},
        {"QoS 2 PUBLISH again", 0x34, false, true, true, 0, S::Resend, 1},
        {"QoS 2 PUBLISH, last attempt", 0x34, false, true, true, 7, S::Resend, 8},
        {"QoS 2 PUBLISH past its attempts", 0x34, false, true, true, 8, S::GiveUp, 9},
        {"QoS 1 PUBLISH past its attempts", 0x32, false, true, true, 8, S::GiveUp, 9},
        {"SUBSCRIBE past its attempts", 0x82, false, true, true, 8, S::GiveUp, 9},
        {"PUBREL again", 0x34, true, true, true, 3, S::Resend, 4},
        {"PUBREL past its attempts", 0x34, true, true, true, 8, S::Hold, 9},
    };
    for (const Case& k : cases) {
        TMQTTDelivery d(k.First);
        if (k.Taken)
            d.Take(mtPUBREC);
        int32_t retries = k.Retries;
        EXPECT_EQ(int(d.RetryDue(k.Left, k.Heard, retries, 8)), int(k.Step)) << k.Name;
        EXPECT_EQ(retries, k.RetriesAfter) << k.Name;
    }
}

// With a keep-alive of 2 s: a PINGREQ 1.5 s after the last packet sent or
// received, whichever is older; while an answer is awaited only what was
// sent counts, and the broker has 3 s to send a complete packet.
TEST(MqttLiveness, PingsAndDeadlinesFollowWhatWasSentAndReceived)
{
    TMQTTLiveness l;
    l.Start(0, 2);
    EXPECT_FALSE(l.PingDue(1499));
    EXPECT_EQ(l.UntilPingDue(1000), 500);
    // Receiving alone does not hold it off: nothing was sent since 0.
    l.Received(1000);
    EXPECT_TRUE(l.PingDue(1500));
    // Nor does sending alone: the older of the two counts.
    l.Sent(1200);
    EXPECT_FALSE(l.PingDue(2499));
    EXPECT_TRUE(l.PingDue(2500));
    // A PINGREQ goes: now only what is sent times the next one.
    EXPECT_TRUE(l.Expect(2500));
    l.Sent(2500);
    EXPECT_FALSE(l.Expect(2600)); // a wait under way keeps its deadline
    EXPECT_EQ(l.UntilGone(2600), 2900);
    EXPECT_EQ(l.UntilPingDue(2600), 1400);
    // The answer comes: nothing is awaited any more.
    l.Received(3000);
    EXPECT_FALSE(l.Awaiting());
    EXPECT_EQ(l.UntilGone(3000), -1);
    EXPECT_EQ(l.UntilPingDue(3000), 1000);
    // Without a keep-alive nothing is timed.
    l.Start(5000, 0);
    EXPECT_FALSE(l.PingDue(100000));
    EXPECT_FALSE(l.Expect(100000));
    EXPECT_EQ(l.UntilPingDue(100000), -1);
    EXPECT_EQ(l.UntilGone(100000), -1);
}

namespace {
// A line to a broker as the flow sees it: a connection stands Stands ms
// after its CONNACK (-1: to the end), the next CONNACK follows Gap ms after
// it ended; Completes says whether a message completes at a moment (ms
// since the CONNACK, the connection's number from 1); Waiting messages wait.
struct TLine
{
    qint64 Stands = -1;
    qint64 Gap = 6000;
    std::function<bool(qint64 aSince, int aConnection)> Completes = [](qint64, int) { return false; };
    int Waiting = 40;
    bool EndedByPeer = true;
};

// Runs the line for aMs in steps of 10 ms, asking the flow as the client
// does (every 100 ms while online, and at each end); the moments the user
// was told. aBefore runs before each step (to reset the flow).
std::vector<qint64> Told(TMQTTFlow& aFlow, const TLine& aLine, qint64 aMs,
                         const std::function<void(qint64)>& aBefore = {})
{
    std::vector<qint64> out;
    qint64 onlineAt = 0;
    int connection = 1;
    bool online = true;
    qint64 nextConnAck = 0;
    aFlow.Online(0, aLine.Waiting);
    for (qint64 now = 10; now <= aMs; now += 10) {
        if (aBefore)
            aBefore(now);
        if (!online && now >= nextConnAck) {
            online = true;
            onlineAt = now;
            ++connection;
            aFlow.Online(now, aLine.Waiting);
        }
        if (!online)
            continue;
        if (aLine.Completes(now - onlineAt, connection))
            aFlow.Completed();
        if (aLine.Stands >= 0 && now - onlineAt >= aLine.Stands) {
            online = false;
            nextConnAck = now + aLine.Gap;
            aFlow.Ended(now, aLine.EndedByPeer);
            if (aFlow.StallDue(now, aLine.Waiting))
                out.push_back(now);
        } else if ((now - onlineAt) % 100 == 0 && aFlow.StallDue(now, aLine.Waiting)) {
            out.push_back(now);
        }
        EXPECT_EQ(aFlow.Window(), TMQTTFlow::SendWindow);
    }
    return out;
}
} // namespace

// The user is told once when the waiting messages have made no progress for
// the report time while the broker could answer: on a connection that
// stands, or over connections that keep ending. Never while messages
// complete, however slowly and however often the line drops; never for a
// broker that is not reached; again only after progress or a new session.
TEST(MqttFlow, WaitingMessagesWithoutProgressAreToldOfOnce)
{
    struct Case
    {
        const char* Name;
        TLine Line;
        qint64 Ms;
        std::vector<qint64> Told;
    };
    TLine standing;
    TLine endingAtOnce;
    endingAtOnce.Stands = 50;
    endingAtOnce.Gap = 6000;
    // A correct broker answering one PUBACK every 0.5 s behind a line that
    // drops 8 s after each CONNACK.
    TLine slowAnswers;
    slowAnswers.Stands = 8000;
    slowAnswers.Completes = [](qint64 aSince, int) { return aSince > 0 && aSince % 500 == 0; };
    // Answers taking 1-3 s on a line that drops every 1-4 s: some
    // connections complete nothing.
    TLine shortLines;
    shortLines.Stands = 1500;
    shortLines.Gap = 2500;
    shortLines.Completes = [](qint64 aSince, int aConnection) { return aConnection % 4 == 0 && aSince == 1200; };
    // The broker went away a second after the messages began to wait, and
    // came back ten minutes later, completing them.
    TLine awayAndBack;
    awayAndBack.Stands = 1000;
    awayAndBack.Gap = 600000;
    awayAndBack.Completes = [](qint64 aSince, int aConnection) { return aConnection > 1 && aSince % 200 == 0; };
    TLine nothingWaits;
    nothingWaits.Waiting = 0;
    TLine progressOnce;
    progressOnce.Completes = [](qint64 aSince, int) { return aSince == 50000; };
    // The client ends each connection itself (a held PUBREL sent again on
    // a new one), and nothing completes.
    TLine clientEnds;
    clientEnds.Stands = 20000;
    clientEnds.Gap = 100;
    clientEnds.EndedByPeer = false;
    const Case cases[] = {
        {"a connection that stands, nothing completes", standing, 200000, {55000}},
        {"connections that end at once, nothing completes", endingAtOnce, 200000, {60500}},
        {"one PUBACK every 0.5 s, the line dropping every 8 s", slowAnswers, 90000, {}},
        {"answers of 1-3 s on a line that drops every 1-4 s", shortLines, 200000, {}},
        {"a broker away for ten minutes", awayAndBack, 700000, {}},
        {"nothing waits", nothingWaits, 200000, {}},
        {"progress after 50 s", progressOnce, 200000, {105000}},
        // Only the time they stood counts.
        {"connections the client ends itself", clientEnds, 200000, {55200}},
    };
    for (const Case& k : cases) {
        TMQTTFlow f;
        EXPECT_EQ(Told(f, k.Line, k.Ms), k.Told) << k.Name;
    }
    // What the user is told of.
    {
        TMQTTFlow f;
        ASSERT_EQ(Told(f, endingAtOnce, 60500), std::vector<qint64>{60500});
        EXPECT_EQ(f.Stall().Lasted, 60500);
        EXPECT_EQ(f.Stall().Connections, 11);
        EXPECT_EQ(f.Stall().Ended, 10);
        TMQTTFlow g;
        ASSERT_EQ(Told(g, standing, 56000), std::vector<qint64>{55000});
        EXPECT_EQ(g.Stall().Connections, 1);
        EXPECT_EQ(g.Stall().Ended, 0);
    }
    // A new session (or the user switching off) looks anew.
    {
        TMQTTFlow f;
        EXPECT_EQ(Told(f, standing, 200000, [&f](qint64 aNow) { if (aNow == 100000) f.Reset(); }),
                  (std::vector<qint64>{55000, 155000}));
    }
    // While the client is at its own recovery nothing is told; once that
    // has run, at once.
    {
        TMQTTFlow f;
        TLine line;
        qint64 now = 0;
        std::vector<qint64> told;
        f.Online(0, line.Waiting);
        for (now = 100; now <= 120000; now += 100)
            if (f.StallDue(now, line.Waiting, now > 80000))
                told.push_back(now);
        EXPECT_EQ(told, std::vector<qint64>{80100});
    }
    // The report time is the client's setting.
    TMQTTFlow g;
    g.StallReportAfter = 1000;
    EXPECT_EQ(Told(g, standing, 3000), std::vector<qint64>{1000});
}

// The window holds a count and, but for a message alone, a byte bound.
TEST(MqttFlow, RoomIsBoundedByCountAndBytes)
{
    EXPECT_TRUE(TMQTTFlow::HasRoom(0, 0, 10 * TMQTTFlow::SendWindowBytes)); // alone, however large
    EXPECT_TRUE(TMQTTFlow::HasRoom(TMQTTFlow::SendWindow - 1, 100, 100));
    EXPECT_FALSE(TMQTTFlow::HasRoom(TMQTTFlow::SendWindow, 100, 100));
    EXPECT_FALSE(TMQTTFlow::HasRoom(1, TMQTTFlow::SendWindowBytes - 10, 11));
}
