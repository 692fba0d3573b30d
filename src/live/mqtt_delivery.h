#pragma once
// Where one packet that waits for the broker's acknowledgement stands in its
// handshake, and what the protocol lets the client send for it next:
//   PUBLISH QoS 1     PUBLISH ... PUBACK
//   PUBLISH QoS 2     PUBLISH ... PUBREC, then PUBREL ... PUBCOMP
//   SUBSCRIBE         SUBSCRIBE ... SUBACK
//   UNSUBSCRIBE       UNSUBSCRIBE ... UNSUBACK
// Once a PUBREL went out, the PUBLISH never goes again: a broker that has
// released the message takes another copy for a new message.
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
    // The broker has the message (PUBREC came): given up, it may still have
    // been delivered.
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

private:
    TMQTTMessageType fType;
    int fQos;
    TMQTTDeliveryStage fStage = TMQTTDeliveryStage::Sending;
};
