#pragma once
// Where one packet that waits for the broker's acknowledgement stands in its
// handshake, and what the protocol lets the client send for it next:
//   PUBLISH QoS 1     PUBLISH ... PUBACK
//   PUBLISH QoS 2     PUBLISH ... PUBREC, then PUBREL ... PUBCOMP
//   SUBSCRIBE         SUBSCRIBE ... SUBACK
//   UNSUBSCRIBE       UNSUBSCRIBE ... UNSUBACK
// Once a PUBREL went out, the PUBLISH never goes again: a broker that has
// released the message takes another copy for a new message. A PUBREL is
// never given up: the broker holds the message until it comes (and with it
// one of its places for unreleased messages), and only its PUBCOMP or a
// clean session ends that.
#include "live/mqtt_parser.h"

#include <cstdint>

enum class TMQTTDeliveryStage : uint8_t {
    // Sent; its first acknowledgement (PUBACK, PUBREC, SUBACK, UNSUBACK) awaited.
    Sending,
    // QoS 2: the broker took the message (PUBREC); PUBREL sent, PUBCOMP awaited.
    Releasing,
    // Acknowledged to the end: nothing more goes.
    Done,
};

// What may go to the broker for the packet: nothing, the packet again (a
// PUBLISH with DUP), or its PUBREL.
enum class TMQTTDeliverySend : uint8_t { Nothing, Packet, Release };

// What a re-send that fell due on a live connection comes to.
enum class TMQTTRetryStep : uint8_t {
    // Its last copy has not even left the socket: no answer could have come.
    Wait,
    // Nothing came from the broker since the last copy went: it may not have
    // read it; a PINGREQ asks whether it is there. No attempt.
    Ask,
    // Sent again (an attempt).
    Resend,
    // Past its attempts and never taken by the broker: given up.
    GiveUp,
    // Past its attempts, its PUBREL unanswered: kept, and sent again on the
    // next connection (which a kept session makes for it, once); it holds
    // its own place in the window meanwhile.
    Hold,
};

// What an acknowledgement means for the packet it names.
enum class TMQTTAckVerdict : uint8_t {
    // PUBREC for a QoS 2 PUBLISH: answered with PUBREL, now releasing.
    Taken,
    // PUBREC again while releasing: answered with PUBREL again.
    TakenAgain,
    // Its last acknowledgement: the packet is done.
    Done,
    // An acknowledgement this packet cannot get: the broker broke the protocol.
    Wrong,
};

class TMQTTDelivery
{
public:
    // The packet kept, by its first byte (type and QoS).
    explicit TMQTTDelivery(uint8_t aFirstByte = 0x32);

    TMQTTMessageType Type() const { return fType; }
    int Qos() const { return fQos; }
    bool IsPublish() const { return fType == mtPUBLISH; }
    TMQTTDeliveryStage Stage() const { return fStage; }
    // Still waiting for its first acknowledgement.
    bool Sending() const { return fStage == TMQTTDeliveryStage::Sending; }
    // The broker has the message (PUBREC came); its PUBREL is what goes now.
    bool TakenByBroker() const { return fStage == TMQTTDeliveryStage::Releasing; }

    // What goes on a re-send or at a resumed session.
    TMQTTDeliverySend Next() const;
    // Whether a resumed session continues it: PUBLISH and PUBREL do; a
    // SUBSCRIBE or UNSUBSCRIBE sent again later would undo what the new
    // connection's own subscriptions set up.
    bool Resumes() const { return IsPublish() && fStage != TMQTTDeliveryStage::Done; }
    // An acknowledgement (PUBACK, PUBREC, PUBCOMP, SUBACK or UNSUBACK) for
    // this packet: the stage moves on as the verdict says; Wrong changes nothing.
    TMQTTAckVerdict Take(TMQTTMessageType anAck);
    // A re-send fell due on a live connection. aLeft: its last copy left the
    // socket; aHeard: the broker sent something since that copy went.
    // aRetries counts the attempts made on live connections (a resumed
    // session's copy is none: the line may have dropped it).
    TMQTTRetryStep RetryDue(bool aLeft, bool aHeard, int32_t& aRetries, int32_t aMaxRetries) const;

private:
    TMQTTMessageType fType;
    int fQos;
    TMQTTDeliveryStage fStage = TMQTTDeliveryStage::Sending;
};
