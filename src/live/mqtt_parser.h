#pragma once
// MQTT 3.1 packet codec: builders that turn packets into bytes and a receive
// state machine that turns bytes, in any split, back into packet events.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

enum TMQTTMessageType : uint8_t {
    mtBROKERCONNECT = 0, mtCONNECT, mtCONNACK, mtPUBLISH, mtPUBACK, mtPUBREC, mtPUBREL,
    mtPUBCOMP, mtSUBSCRIBE, mtSUBACK, mtUNSUBSCRIBE, mtUNSUBACK, mtPINGREQ, mtPINGRESP,
    mtDISCONNECT, mtReserved15
};

// A named enumeration: topic items store the QoS by its value name.
namespace VeskMqtt
{
Q_NAMESPACE

enum TMQTTQOSType : uint8_t { qtAT_MOST_ONCE = 0, qtAT_LEAST_ONCE, qtEXACTLY_ONCE, qtReserved3 };
Q_ENUM_NS(TMQTTQOSType)
} // namespace VeskMqtt

using VeskMqtt::TMQTTQOSType;
using enum VeskMqtt::TMQTTQOSType;

// Display name of a QoS value as used in log texts ("AT_MOST_ONCE" ...).
QString QosName(TMQTTQOSType aQos);
// Connect return code text ("ACCEPTED", ..., "RESERVED 9").
QString ConnAckCodeText(uint8_t aCode);
// Name of a packet type for monitor lines ("CONNECT", "PUBLISH" ...).
QString MessageTypeName(TMQTTMessageType aType);

struct TMQTTTopicEntry
{
    QByteArray Topic;     // UTF-8
    TMQTTQOSType Qos = qtAT_MOST_ONCE;
};
using TMQTTTopicList = std::vector<TMQTTTopicEntry>;
using TMQTTQosArray = std::vector<TMQTTQOSType>;

class TMQTTParser
{
public:
    using TMQTTStreamEvent = std::function<void(TMQTTParser* Sender, uint16_t anID, int32_t Retry, const QByteArray& aStream)>;
    using TMQTTMonEvent = std::function<void(TMQTTParser* Sender, const QString& aStr)>;
    using TMQTTIDEvent = std::function<void(TMQTTParser* Sender, uint16_t anID)>;
    using TMQTTAckEvent = std::function<void(TMQTTParser* Sender, uint8_t aCode)>;
    using TMQTTSubscribeEvent = std::function<void(TMQTTParser* Sender, uint16_t anID, const TMQTTTopicList& Topics)>;
    using TMQTTUnsubscribeEvent = std::function<void(TMQTTParser* Sender, uint16_t anID, const TMQTTTopicList& Topics)>;
    using TMQTTSubAckEvent = std::function<void(TMQTTParser* Sender, uint16_t anID, const TMQTTQosArray& Qoss)>;
    using TMQTTPublishEvent = std::function<void(TMQTTParser* Sender, uint16_t anID, const QByteArray& aTopic, const QByteArray& aMessage)>;
    using TMQTTConnectEvent = std::function<void(TMQTTParser* Sender, const QByteArray& Protocol, uint8_t Version,
                                                 const QByteArray& ClientID, const QByteArray& UserName,
                                                 const QByteArray& Password, uint16_t KeepAlive, bool Clean)>;
    using TMQTTWillEvent = std::function<void(TMQTTParser* Sender, const QByteArray& aTopic, const QByteArray& aMessage,
                                              TMQTTQOSType aQos, bool aRetain)>;
    using TMQTTHeaderEvent = std::function<void(TMQTTParser* Sender, TMQTTMessageType MsgType, bool Dup,
                                                TMQTTQOSType Qos, bool Retain)>;
    using TNotifyEvent = std::function<void(TMQTTParser* Sender)>;
    // Raised for a packet no peer may send: a remaining length past four
    // bytes or past MaxPacketSize, a field that runs past its packet, a
    // PUBLISH without a topic. The parser has already reset itself (the rest
    // of the bytes at hand is not parsed) and the connection should be dropped.
    using TMalformedEvent = std::function<void(TMQTTParser* Sender, const QString& aReason)>;
    // Raised for a complete packet whose body has a size its type never has
    // (an acknowledgement or CONNACK of more than 2 bytes, a PINGREQ,
    // PINGRESP or DISCONNECT with a body); the packet's own event is not
    // raised, as for any body that fails its size test.
    using TMQTTSizeEvent = std::function<void(TMQTTParser* Sender, TMQTTMessageType MsgType, qsizetype aSize)>;

    // The largest remaining length MQTT can express in four bytes.
    static constexpr int32_t MaxRemainingLength = 268435455;
    // Default for MaxPacketSize: far above any payload a switch project uses.
    static constexpr int32_t DefaultMaxPacketSize = 16 * 1024 * 1024;

    TMQTTParser();

    void Reset();
    uint16_t KeepAlive() const { return FKeepAlive; }
    void SetKeepAlive(uint16_t aValue);
    void SetWill(const QByteArray& aTopic, const QByteArray& aMessage, TMQTTQOSType aQos, bool aRetain);
    bool WillFlag() const { return FWillFlag; }
    void Mon(const QString& aStr);

    // Runs the receive state machine over the bytes. A handler that resets
    // the parser ends the call: the bytes after that packet are not parsed.
    void Parse(const QByteArray& aBytes);
    void Parse(const char* aData, qsizetype aSize);
    // The same, but stops once aMaxPackets packets are complete (0: no
    // limit); returns the bytes taken. The caller hands the rest on later.
    qsizetype ParseSome(const char* aData, qsizetype aSize, quint64 aMaxPackets);
    // Complete packets received since creation (the client's watchdog counts them).
    quint64 PacketsReceived() const { return FPacketsReceived; }

    void SendConnect(const QByteArray& aClientID, const QByteArray& aUsername, const QByteArray& aPassword, uint16_t aKeepAlive);
    void SendBrokerConnect(const QByteArray& aClientID, const QByteArray& aUsername, const QByteArray& aPassword, uint16_t aKeepAlive);
    void SendConnAck(uint8_t aCode);
    void SendPublish(uint16_t anID, const QByteArray& aTopic, const QByteArray& aMessage, TMQTTQOSType aQOS, bool aDup, bool aRetain);
    void SendPubAck(uint16_t anID);
    void SendPubRec(uint16_t anID);
    void SendPubRel(uint16_t anID, bool aDup = false);
    void SendPubComp(uint16_t anID);
    void SendSubscribe(uint16_t anID, const QByteArray& aTopic, TMQTTQOSType aQOS);
    void SendSubscribe(uint16_t anID, const TMQTTTopicList& Topics);
    void SendUnsubscribe(uint16_t anID, const QByteArray& aTopic);
    void SendUnsubscribe(uint16_t anID, const TMQTTTopicList& Topics);
    void SendSubAck(uint16_t anID, const TMQTTQosArray& Qoss);
    void SendUnsubAck(uint16_t anID);
    void SendPing();
    void SendPingResp();
    void SendDisconnect();

    // Event slots.
    TMQTTStreamEvent OnSend;
    TMQTTAckEvent OnConnAck;
    TMQTTIDEvent OnUnsubAck;
    TMQTTSubscribeEvent OnSubscribe;
    TNotifyEvent OnPing;
    TNotifyEvent OnDisconnect;
    TNotifyEvent OnPingResp;
    TMQTTPublishEvent OnPublish;
    TMQTTConnectEvent OnConnect;
    TMQTTConnectEvent OnBrokerConnect;
    TMQTTUnsubscribeEvent OnUnsubscribe;
    TMQTTSubAckEvent OnSubAck;
    TMQTTWillEvent OnSetWill;
    TMQTTHeaderEvent OnHeader;
    TMQTTMonEvent OnMon;
    TMQTTIDEvent OnPubAck;
    TMQTTIDEvent OnPubRel;
    TMQTTIDEvent OnPubComp;
    TMQTTIDEvent OnPubRec;
    TMalformedEvent OnMalformed;
    TMQTTSizeEvent OnWrongSize;

    uint16_t MaxRetries = 8;
    uint16_t RetryTime = 60;
    int32_t NosRetries = 0;
    // The largest remaining length accepted; a longer one is a malformed
    // packet before any of its body is buffered.
    int32_t MaxPacketSize = DefaultMaxPacketSize;

    // Fixed-header fields of the packet being received (or last received).
    TMQTTMessageType RxMsg = mtReserved15;
    TMQTTQOSType RxQos = qtAT_MOST_ONCE;
    bool RxDup = false;
    bool RxRetain = false;

    QByteArray UserName;
    QByteArray Password;
    QByteArray WillTopic;
    QByteArray WillMessage;
    bool WillRetain = false;
    TMQTTQOSType WillQos = qtAT_LEAST_ONCE;
    QByteArray ClientID;
    bool Clean = false;

    int32_t RxState() const { return FRxState; }
    const QByteArray& TxStream() const { return FTxStream; }

private:
    void BuildConnect(uint8_t aHeader, const QByteArray& aClientID, const QByteArray& aUsername,
                      const QByteArray& aPassword, uint16_t aKeepAlive);
    void Emit(uint16_t anID);
    void DispatchBody();
    void Malformed(const QString& aReason);

    QByteArray FTxStream;
    QByteArray FRxStream;
    uint16_t FKeepAlive = 10;
    bool FWillFlag = false;
    int32_t FRxState = 0;
    int32_t FRxMult = 0;
    int32_t FRxVal = 0;
    int32_t FRxLenBytes = 0;
    quint64 FPacketsReceived = 0;
    // Counts resets, so that Parse notices one made by a handler.
    quint64 FResets = 0;
};
