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

// A resumed session continues PUBLISH and PUBREL only; a message the broker
// took counts as possibly delivered when given up.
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
TMQTTConnectionEnd TakingEnd(int aTaken) { return {true, aTaken - 1, false, false, 0}; }
TMQTTConnectionEnd ReleaseEnd(bool aProbe = false, int aUntried = 5) { return {false, 0, true, aProbe, aUntried}; }
TMQTTConnectionEnd OtherEnd() { return {}; }
} // namespace

// Only the broker's signal, shown by several connections in a row, moves
// the flow: a single end of either kind, or ends of other kinds between
// them, change nothing.
TEST(MqttFlow, RecoveriesNeedTheSignalOnSeveralConnectionsInARow)
{
    TMQTTFlow f;
    for (int round = 0; round < 3; ++round) {
        for (int i = 1; i < (round == 2 ? TMQTTFlow::ReleaseEnds : TMQTTFlow::SignalEnds); ++i) {
            const TMQTTRecovery r = f.BrokerEnded(round == 2 ? ReleaseEnd() : TakingEnd(5));
            EXPECT_FALSE(r.Release || r.ForgetReleases || r.ProbeRelease || r.LoweredTo) << round << " " << i;
        }
        // A connection that ends otherwise breaks the row.
        const TMQTTRecovery r = f.BrokerEnded(OtherEnd());
        EXPECT_FALSE(r.Release || r.ForgetReleases || r.LoweredTo) << round;
    }
    EXPECT_EQ(f.Window(), TMQTTFlow::SendWindow);
    // At PUBRELs: the client asks with the newest; an end at it too means
    // the broker forgot them all; so does a row that leaves none untried.
    TMQTTRecovery r;
    for (int i = 0; i < TMQTTFlow::ReleaseEnds; ++i)
        r = f.BrokerEnded(ReleaseEnd());
    EXPECT_TRUE(r.ProbeRelease);
    EXPECT_FALSE(r.ForgetReleases);
    r = f.BrokerEnded(ReleaseEnd(true));
    EXPECT_TRUE(r.ForgetReleases);
    EXPECT_FALSE(r.Release);
    EXPECT_EQ(r.Ends, TMQTTFlow::ReleaseEnds + 1);
    for (int i = 0; i < TMQTTFlow::ReleaseEnds; ++i)
        r = f.BrokerEnded(ReleaseEnd(false, 0));
    EXPECT_TRUE(r.ForgetReleases);
    // The newest was known: the row is broken.
    f.BrokerEnded(ReleaseEnd());
    f.BrokerEnded(ReleaseEnd());
    r = f.BrokerEnded(OtherEnd());
    EXPECT_FALSE(r.ForgetReleases || r.ProbeRelease);
    r = f.BrokerEnded(ReleaseEnd());
    EXPECT_FALSE(r.ForgetReleases || r.ProbeRelease);
}

// Ends right after taking a message: first a release (a restored session
// frees its quota), the window untouched; if the signal comes again, the
// broker takes fewer than the window, which comes down to what it took and
// goes up again as it completes messages; a refusal past that brings it
// straight back down. A clean session starts afresh.
TEST(MqttFlow, WindowComesDownOnlyWhenAReleaseDidNotHelpAndGoesUpAgain)
{
    TMQTTFlow f;
    TMQTTRecovery r;
    for (int i = 0; i < TMQTTFlow::SignalEnds; ++i)
        r = f.BrokerEnded(TakingEnd(5));
    EXPECT_TRUE(r.Release);
    EXPECT_EQ(r.LoweredTo, 0);
    EXPECT_EQ(f.Window(), TMQTTFlow::SendWindow);
    for (int i = 0; i < TMQTTFlow::SignalEnds; ++i)
        r = f.BrokerEnded(TakingEnd(5));
    EXPECT_TRUE(r.Release);
    EXPECT_EQ(r.LoweredTo, 4); // it took four, the fifth it did not keep
    EXPECT_EQ(f.Window(), 4);
    // Past what it took, each try costs a refusal there: after each refusal
    // the next try waits twice as long.
    for (int i = 0; i < TMQTTFlow::RaiseEvery - 1; ++i)
        f.Completed(uint16_t(i + 1), true);
    EXPECT_EQ(f.Window(), 4);
    f.Completed(1, true);
    EXPECT_EQ(f.Window(), 5);
    r = f.BrokerEnded(TakingEnd(5));
    EXPECT_EQ(r.LoweredTo, 4);
    EXPECT_FALSE(r.Release);
    EXPECT_EQ(f.Window(), 4);
    for (int i = 0; i < 2 * TMQTTFlow::RaiseEvery - 1; ++i)
        f.Completed(1, true);
    EXPECT_EQ(f.Window(), 4);
    f.Completed(1, true);
    EXPECT_EQ(f.Window(), 5);
    f.Reset();
    EXPECT_EQ(f.Window(), TMQTTFlow::SendWindow);

    // A broker that took nothing: one at a time, then back up by one for
    // every RaiseEvery completions while it refuses no more.
    TMQTTFlow g;
    for (int n = 0; n < 2 * TMQTTFlow::SignalEnds; ++n)
        r = g.BrokerEnded(TakingEnd(1));
    EXPECT_EQ(r.LoweredTo, 1);
    EXPECT_EQ(g.Window(), 1);
    for (int i = 0; i < TMQTTFlow::RaiseEvery; ++i)
        g.Completed(1, false);
    EXPECT_EQ(g.Window(), 2);
    for (int i = 0; i < TMQTTFlow::RaiseEvery; ++i)
        g.Completed(1, false);
    EXPECT_EQ(g.Window(), 3);
}

// The window holds a count and, but for a message alone, a byte bound.
TEST(MqttFlow, RoomIsBoundedByCountAndBytes)
{
    TMQTTFlow f;
    EXPECT_TRUE(f.HasRoom(0, 0, 10 * TMQTTFlow::SendWindowBytes)); // alone, however large
    EXPECT_TRUE(f.HasRoom(TMQTTFlow::SendWindow - 1, 100, 100));
    EXPECT_FALSE(f.HasRoom(TMQTTFlow::SendWindow, 100, 100));
    EXPECT_FALSE(f.HasRoom(1, TMQTTFlow::SendWindowBytes - 10, 11));
}

// Releases go back through the completed identifiers block by block, the
// newest first, each identifier once, none in use, and end when the history
// is spent; a connection that ends otherwise starts the next run from the
// newest again.
TEST(MqttFlow, ReleaseBlocksGoBackThroughTheCompletedIdentifiers)
{
    TMQTTFlow f;
    const int count = TMQTTFlow::ReleaseSize + 100;
    for (int i = 1; i <= count; ++i)
        f.Completed(uint16_t(i), true);
    f.Completed(5, true);     // completed again: counted once
    f.Completed(99, false);   // QoS 1: nothing to release
    const auto inUse = [](uint16_t anID) { return anID == count; };
    const std::vector<uint16_t> first = f.ReleaseBlock(inUse);
    ASSERT_EQ(int(first.size()), TMQTTFlow::ReleaseSize);
    EXPECT_EQ(first[0], 5);
    EXPECT_EQ(first[1], count - 1); // the newest not in use
    EXPECT_EQ(std::set<uint16_t>(first.begin(), first.end()).size(), first.size());
    const std::vector<uint16_t> second = f.ReleaseBlock(inUse);
    ASSERT_FALSE(second.empty());
    EXPECT_LT(second.front(), first.back());
    EXPECT_EQ(second.back(), 1);
    EXPECT_TRUE(f.ReleaseBlock(inUse).empty());
    f.BrokerEnded(OtherEnd());
    EXPECT_EQ(f.ReleaseBlock(inUse).front(), 5);
}
