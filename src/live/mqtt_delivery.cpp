/*
 * Moves one kept packet through its acknowledgement stages. Take alone changes the stage; Next and
 * RetryDue only read it, so an acknowledgement must be taken before either is asked what goes out.
 * The attempt count belongs to the caller and is raised through a reference.
 */
#include "live/mqtt_delivery.h"

// 0x32 gives type 3 (PUBLISH) and QoS 1; the DUP and RETAIN bits are dropped.
TMQTTDelivery::TMQTTDelivery(uint8_t aFirstByte)
    : fType(TMQTTMessageType(aFirstByte >> 4)), fQos((aFirstByte >> 1) & 3)
{
}

TMQTTDeliverySend TMQTTDelivery::Next() const
{
    switch (fStage) {
    case TMQTTDeliveryStage::Sending: return TMQTTDeliverySend::Packet;
    case TMQTTDeliveryStage::Releasing: return TMQTTDeliverySend::Release;
    default: return TMQTTDeliverySend::Nothing;
    }
}

TMQTTAckVerdict TMQTTDelivery::Take(TMQTTMessageType anAck)
{
    if (fStage == TMQTTDeliveryStage::Done)
        return TMQTTAckVerdict::Wrong;
    // The one acknowledgement each kind of packet gets at each stage.
    TMQTTMessageType done = mtReserved15;
    switch (fType) {
    case mtPUBLISH:
        if (fQos == 1) {
            done = mtPUBACK;
        } else if (fQos == 2) {
            if (anAck == mtPUBREC) {
                if (fStage == TMQTTDeliveryStage::Releasing)
                    return TMQTTAckVerdict::TakenAgain;
                fStage = TMQTTDeliveryStage::Releasing;
                return TMQTTAckVerdict::Taken;
            }
            // A PUBCOMP before the PUBREC completes nothing.
            if (fStage == TMQTTDeliveryStage::Releasing)
                done = mtPUBCOMP;
        }
        break;
    case mtSUBSCRIBE: done = mtSUBACK; break;
    case mtUNSUBSCRIBE: done = mtUNSUBACK; break;
    default: break;
    }
    // A PUBCOMP while Sending meets mtReserved15 here, so it is Wrong and the stage stays.
    if (anAck != done)
        return TMQTTAckVerdict::Wrong;
    fStage = TMQTTDeliveryStage::Done;
    return TMQTTAckVerdict::Done;
}

TMQTTRetryStep TMQTTDelivery::RetryDue(bool aLeft, bool aHeard, int32_t& aRetries, int32_t aMaxRetries) const
{
    if (fStage == TMQTTDeliveryStage::Done)
        return TMQTTRetryStep::Wait;
    if (!aLeft)
        return TMQTTRetryStep::Wait;
    if (!aHeard)
        return TMQTTRetryStep::Ask;
    // Waiting and asking cost no attempt. Starting from 0 with a maximum of 3, three calls resend
    // and the fourth holds or gives up.
    ++aRetries;
    if (aRetries <= aMaxRetries)
        return TMQTTRetryStep::Resend;
    return fStage == TMQTTDeliveryStage::Releasing ? TMQTTRetryStep::Hold : TMQTTRetryStep::GiveUp;
}
