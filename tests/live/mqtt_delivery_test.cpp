#include <gtest/gtest.h>

#include "live/mqtt_delivery.h"
#include "live/mqtt_flow.h"
#include "live/mqtt_liveness.h"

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
// One connection as the flow sees it: how long it lasted (ms, its start
// counted from the end of the one before), who ended it, how many messages
// waited at its end and how many completed on it.
struct TEnd
{
    qint64 Lasted;
    bool ByPeer;
    int Waiting;
    int Completed;
};
constexpr TEnd Stuck{6000, true, 40, 0};

// Runs the connections through a flow; the numbers (from 1) of those at
// whose end the user is told.
std::vector<int> Reported(TMQTTFlow& aFlow, const std::vector<TEnd>& aEnds, qint64& aNow)
{
    std::vector<int> out;
    for (size_t i = 0; i < aEnds.size(); ++i) {
        aFlow.Online(aNow);
        for (int c = 0; c < aEnds[i].Completed; ++c)
            aFlow.Completed();
        aNow += aEnds[i].Lasted;
        if (aFlow.Ended(aNow, aEnds[i].ByPeer, aEnds[i].Waiting))
            out.push_back(int(i) + 1);
        EXPECT_EQ(aFlow.Window(), TMQTTFlow::SendWindow) << i;
    }
    return out;
}
} // namespace

// Connections that end before the waiting messages get through are told
// of once they have kept doing so for StallConnections connections and the
// report time, once per run; a connection that gets a window's worth
// through, one the client ended itself, one that leaves nothing waiting and
// a clean session each end the run. The window never changes.
TEST(MqttFlow, ConnectionsThatKeepEndingBeforeTheMessagesGetThroughAreToldOfOnce)
{
    struct Case
    {
        const char* Name;
        std::vector<TEnd> Ends;
        std::vector<int> Reported;
    };
    const TEnd quick{100, true, 40, 0};
    const Case cases[] = {
        {"ten at 6 s, nothing completed", std::vector<TEnd>(10, Stuck), {10}},
        {"eight at 6 s (a line cut right after each CONNACK)", std::vector<TEnd>(8, Stuck), {}},
        {"a few completed on each", std::vector<TEnd>(10, TEnd{6000, true, 40, TMQTTFlow::SendWindow - 1}), {10}},
        {"a window's worth through on one", {Stuck, Stuck, Stuck, Stuck, Stuck, {6000, true, 40, 20}, Stuck, Stuck,
                                             Stuck, Stuck, Stuck, Stuck, Stuck, Stuck, Stuck, Stuck}, {16}},
        {"the client ended one", {Stuck, Stuck, Stuck, Stuck, Stuck, {6000, false, 40, 0}, Stuck, Stuck, Stuck,
                                  Stuck, Stuck, Stuck, Stuck, Stuck, Stuck, Stuck}, {16}},
        {"nothing waited at one", {Stuck, Stuck, Stuck, Stuck, Stuck, {6000, true, 0, 3}, Stuck}, {}},
        {"many, but for less than the report time", std::vector<TEnd>(400, quick), {}},
        {"four over long connections, then a fifth", {{20000, true, 5, 0}, {20000, true, 5, 0},
                                                       {20000, true, 5, 0}, {20000, true, 5, 0}, quick},
         {5}},
    };
    for (const Case& k : cases) {
        TMQTTFlow f;
        qint64 now = 0;
        EXPECT_EQ(Reported(f, k.Ends, now), k.Reported) << k.Name;
    }
    // What the report says, and a second run reported again after a clean session.
    TMQTTFlow f;
    qint64 now = 0;
    std::vector<TEnd> run(10, Stuck);
    run[3].Completed = 4;
    EXPECT_EQ(Reported(f, run, now), std::vector<int>{10});
    EXPECT_EQ(f.Stall().Connections, 10);
    EXPECT_EQ(f.Stall().Lasted, 10 * 6000);
    EXPECT_EQ(f.Stall().MostCompleted, 4);
    EXPECT_EQ(Reported(f, std::vector<TEnd>(5, Stuck), now), std::vector<int>{});
    f.Reset();
    EXPECT_EQ(Reported(f, std::vector<TEnd>(10, Stuck), now), std::vector<int>{10});
    // The report time is the client's setting.
    TMQTTFlow g;
    g.StallReportAfter = 1000;
    now = 0;
    EXPECT_EQ(Reported(g, std::vector<TEnd>(6, TEnd{300, true, 40, 0}), now), std::vector<int>{5});
}

// The window holds a count and, but for a message alone, a byte bound.
TEST(MqttFlow, RoomIsBoundedByCountAndBytes)
{
    EXPECT_TRUE(TMQTTFlow::HasRoom(0, 0, 10 * TMQTTFlow::SendWindowBytes)); // alone, however large
    EXPECT_TRUE(TMQTTFlow::HasRoom(TMQTTFlow::SendWindow - 1, 100, 100));
    EXPECT_FALSE(TMQTTFlow::HasRoom(TMQTTFlow::SendWindow, 100, 100));
    EXPECT_FALSE(TMQTTFlow::HasRoom(1, TMQTTFlow::SendWindowBytes - 10, 11));
}
