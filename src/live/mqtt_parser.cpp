/*
 * Turns received bytes into MQTT packet events and outgoing packets into bytes. ParseSome walks
 * three states, the first header byte, the remaining length and the body, and keeps its place in
 * the FRx fields so that a packet may arrive in pieces; DispatchBody then decodes a finished body
 * and raises its event. The Send methods assemble a packet in the shared FTxStream and pass it to
 * OnSend through Emit, so each new packet overwrites the last. Handlers run inside these calls,
 * and FResets tells the parse loop when one of them has reset the parser.
 */
#include "live/mqtt_parser.h"

namespace {

// Writes seven bits per byte, lowest group first, with the top bit set while more follow: 300 is
// 44 + 2 * 128 and goes out as 0xAC 0x02. The loop tests at its end so that 0 still yields one
// byte.
void WriteLength(QByteArray& aOut, int32_t aValue)
{
    do {
        uint8_t digit = uint8_t(aValue % 128);
        aValue /= 128;
        if (aValue > 0)
            digit |= 0x80;
        aOut.append(char(digit));
    } while (aValue > 0);
}

void WriteId(QByteArray& aOut, uint16_t anID)
{
    aOut.append(char(anID >> 8));
    aOut.append(char(anID & 0xFF));
}

void WriteStr(QByteArray& aOut, const QByteArray& aStr)
{
    // A wire string carries at most 65535 bytes; longer input is cut rather
    // than written with a wrapped length that would desynchronise the peer.
    const qsizetype len = qMin<qsizetype>(aStr.size(), 0xFFFF);
    aOut.append(char(len >> 8));
    aOut.append(char(len & 0xFF));
    aOut.append(aStr.constData(), len);
}

// Must apply the same cut as WriteStr: builders write the remaining length from this size before
// the string itself, and a difference would shift the next packet.
int StrSize(const QByteArray& aStr) { return 2 + int(qMin<qsizetype>(aStr.size(), 0xFFFF)); }

// Sequential reader over a packet body. A field that runs past the end
// reads as the codec always read it (a byte as 0, a string as empty) and
// marks the body as overrun: no peer sends such a packet.
class TBodyReader
{
public:
    explicit TBodyReader(const QByteArray& aBody) : fData(aBody.constData()), fSize(aBody.size()) {}
    qsizetype Remaining() const { return fSize - fPos; }
    qsizetype Position() const { return fPos; }
    bool Overrun() const { return fOverrun; }
    uint8_t Byte()
    {
        if (fPos >= fSize) {
            fOverrun = true;
            return 0;
        }
        return uint8_t(fData[fPos++]);
    }
    uint16_t Word()
    {
        // The high byte is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated.
        const uint16_t hi = Byte();
        return uint16_t(hi << 8 | Byte());
    }
    QByteArray Str()
    {
        const uint16_t len = Word();
        if (Remaining() < len) {
            // The flag is never cleared, so a caller can read several fields and test Overrun once
            // at the end. It has to test before using the values, since a later short field may
            // still read normally.
            fOverrun = true;
            return QByteArray();
        }
        QByteArray s(fData + fPos, len);
        fPos += len;
        return s;
    }

private:
    const char* fData;
    qsizetype fSize;
    qsizetype fPos = 0;
    bool fOverrun = false;
};

} // namespace

QString QosName(TMQTTQOSType aQos)
{
    switch (aQos) {
    case qtAT_MOST_ONCE: return QStringLiteral("AT_MOST_ONCE");
    case qtAT_LEAST_ONCE: return QStringLiteral("AT_LEAST_ONCE");
    case qtEXACTLY_ONCE: return QStringLiteral("EXACTLY_ONCE");
    default: return QStringLiteral("RESERVED");
    }
}

QString ConnAckCodeText(uint8_t aCode)
{
    switch (aCode) {
    case 0: return QStringLiteral("ACCEPTED");
    case 1: return QStringLiteral("PROTOCOL UNACCEPTABLE");
    case 2: return QStringLiteral("IDENTIFIER REJECTED");
    case 3: return QStringLiteral("SERVER UNAVILABLE");
    case 4: return QStringLiteral("BAD LOGIN");
    case 5: return QStringLiteral("NOT AUTHORISED");
    default: return QStringLiteral("RESERVED ") + QString::number(aCode);
    }
}

QString MessageTypeName(TMQTTMessageType aType)
{
    static const char* const names[16] = {
        "BROKERCONNECT", "CONNECT", "CONNACK", "PUBLISH", "PUBACK", "PUBREC", "PUBREL", "PUBCOMP",
        "SUBSCRIBE", "SUBACK", "UNSUBSCRIBE", "UNSUBACK", "PINGREQ", "PINGRESP", "DISCONNECT", "RESERVED15"};
    // The mask keeps the index inside the 16 names whatever value was cast to the type.
    return QString::fromLatin1(names[aType & 15]);
}

TMQTTParser::TMQTTParser() = default;

void TMQTTParser::Reset()
{
    // ParseSome compares this counter with its value on entry to see that a handler reset the
    // parser. Handlers, will, keep-alive and FPacketsReceived survive a reset, so the packet count
    // keeps rising across connections.
    ++FResets;
    FRxState = 0;
    FRxMult = 0;
    FRxVal = 0;
    FRxLenBytes = 0;
    FTxStream.clear();
    FRxStream.clear();
    RxMsg = mtReserved15;
    RxDup = false;
    RxQos = qtAT_MOST_ONCE;
    RxRetain = false;
}

void TMQTTParser::SetKeepAlive(uint16_t aValue)
{
    FKeepAlive = aValue;
}

void TMQTTParser::SetWill(const QByteArray& aTopic, const QByteArray& aMessage, TMQTTQOSType aQos, bool aRetain)
{
    WillTopic = aTopic;
    WillMessage = aMessage;
    WillQos = aQos;
    WillRetain = aRetain;
    // BuildConnect goes by this flag alone, so an empty topic or an empty message leaves the will
    // out of CONNECT, and assigning WillTopic directly does not switch it on.
    FWillFlag = !aTopic.isEmpty() && !aMessage.isEmpty();
}

void TMQTTParser::Mon(const QString& aStr)
{
    if (OnMon)
        OnMon(this, QStringLiteral("P ") + aStr);
}

void TMQTTParser::Parse(const QByteArray& aBytes)
{
    Parse(aBytes.constData(), aBytes.size());
}

void TMQTTParser::Malformed(const QString& aReason)
{
    // The reset comes before the handler so that the handler finds an idle parser. Callers have
    // already built the reason text by then, which matters because Reset overwrites RxMsg.
    Reset();
    if (OnMalformed)
        OnMalformed(this, aReason);
}

void TMQTTParser::Parse(const char* aData, qsizetype aSize)
{
    ParseSome(aData, aSize, 0);
}

qsizetype TMQTTParser::ParseSome(const char* aData, qsizetype aSize, quint64 aMaxPackets)
{
    // A handler that resets the parser (a malformed packet, a client that
    // drops the connection) ends this call.
    const quint64 resets = FResets;
    // The limit is turned into an absolute packet count: with 5 received and a limit of 2 the loop
    // ends once the count reaches 7. All bits set stands for no limit.
    const quint64 last = aMaxPackets == 0 ? ~quint64(0) : FPacketsReceived + aMaxPackets;
    qsizetype pos = 0;
    // The conditions are tested again after each step, so a reset or a reached limit stops before
    // the next packet's first byte is taken.
    while (pos < aSize && FResets == resets && FPacketsReceived < last) {
        switch (FRxState) {
        case 0: {
            const uint8_t b = uint8_t(aData[pos++]);
            // The type sits in the upper four bits and the flags in the lower four: 0x32 gives
            // type 3 (PUBLISH), QoS 1, no DUP and no RETAIN.
            RxMsg = TMQTTMessageType(b >> 4);
            RxDup = (b & 0x08) != 0;
            RxQos = TMQTTQOSType((b >> 1) & 3);
            RxRetain = (b & 0x01) != 0;
            FRxState = 1;
            FRxMult = 1;
            FRxVal = 0;
            FRxLenBytes = 0;
            if (OnHeader)
                OnHeader(this, RxMsg, RxDup, RxQos, RxRetain);
            break;
        }
        case 1: {
            const uint8_t b = uint8_t(aData[pos++]);
            ++FRxLenBytes;
            // FRxMult runs through 1, 128, 16384 and 2097152, so 0xAC 0x02 adds up to 44 + 2 * 128
            // = 300. Four bytes reach at most MaxRemainingLength, which fits an int32_t.
            FRxVal += (b & 127) * FRxMult;
            // Tested on the partial sum after each byte: further length bytes can only add to it,
            // so a sum already too large need not wait for the last one.
            if (FRxVal > MaxPacketSize) {
                // Refused before a byte of the body is held.
                Malformed(QStringLiteral("%1 packet announces more than %2 bytes")
                              .arg(MessageTypeName(RxMsg))
                              .arg(MaxPacketSize));
                return pos;
            }
            if (b & 0x80) {
                if (FRxLenBytes >= 4) {
                    // A fifth length byte cannot be valid MQTT: drop the stream state.
                    Malformed(QStringLiteral("remaining length longer than four bytes"));
                    return pos;
                }
                FRxMult *= 128;
                break;
            }
            FRxStream.clear();
            if (FRxVal == 0) {
                // The state is idle again and the packet counted before the event is raised, so a
                // handler that resets the parser or feeds it more bytes does not meet a
                // half-finished packet.
                FRxState = 0;
                ++FPacketsReceived;
                switch (RxMsg) {
                case mtPINGREQ: if (OnPing) OnPing(this); break;
                case mtPINGRESP: if (OnPingResp) OnPingResp(this); break;
                case mtDISCONNECT: if (OnDisconnect) OnDisconnect(this); break;
                default: break;
                }
            } else {
                // One buffer of the announced size (at most MaxPacketSize):
                // the body is never copied while it grows.
                FRxState = 2;
                FRxStream.reserve(FRxVal);
            }
            break;
        }
        default: {
            // FRxVal now counts the body bytes still to come: a body of 10 arriving as 4 and 6
            // takes it from 10 to 6 to 0. Bytes beyond the body stay for the next pass of the
            // loop.
            const qsizetype take = qMin<qsizetype>(FRxVal, aSize - pos);
            FRxStream.append(aData + pos, take);
            pos += take;
            FRxVal -= int32_t(take);
            if (FRxVal == 0) {
                FRxState = 0;
                ++FPacketsReceived;
                DispatchBody();
            }
            break;
        }
        }
    }
    return pos;
}

void TMQTTParser::DispatchBody()
{
    // The body leaves the parser: a PUBLISH hands its buffer on as the
    // payload, and a handler may reset or re-enter the parser.
    QByteArray body = std::move(FRxStream);
    FRxStream = QByteArray();
    TBodyReader r(body);
    const qsizetype size = body.size();
    const auto overrun = [this](const char* aField) {
        // The text has to be complete before Malformed resets RxMsg. Callers return or break after
        // this and read nothing more from the packet.
        Malformed(QStringLiteral("%1 %2 runs past the packet").arg(MessageTypeName(RxMsg), QLatin1String(aField)));
    };
    const auto wrongSize = [this, size] {
        if (OnWrongSize)
            OnWrongSize(this, RxMsg, size);
    };
    switch (RxMsg) {
    case mtBROKERCONNECT:
    case mtCONNECT: {
        const QByteArray protocol = r.Str();
        const uint8_t version = r.Byte();
        const uint8_t flags = r.Byte();
        const uint16_t keepAlive = r.Word();
        const QByteArray clientId = r.Str();
        QByteArray willTopic, willMessage;
        // The flags say which strings are present, in the fixed order client ID, will topic, will
        // message, user, password. Reading one that was not announced would shift those after it;
        // 0xC2, for example, means user, password and clean session without a will.
        if (flags & 0x04) {
            willTopic = r.Str();
            willMessage = r.Str();
        }
        const QByteArray user = (flags & 0x80) ? r.Str() : QByteArray();
        const QByteArray pass = (flags & 0x40) ? r.Str() : QByteArray();
        // One test covers all the reads above, and it stands before the first event so that a
        // truncated CONNECT raises neither OnSetWill nor a connect event.
        if (r.Overrun()) {
            overrun("field");
            return;
        }
        if ((flags & 0x04) && OnSetWill)
            OnSetWill(this, willTopic, willMessage, TMQTTQOSType((flags & 0x18) >> 3), (flags & 0x20) != 0);
        const TMQTTConnectEvent& ev = RxMsg == mtCONNECT ? OnConnect : OnBrokerConnect;
        if (ev)
            ev(this, protocol, version, clientId, user, pass, keepAlive, (flags & 0x02) != 0);
        break;
    }
    case mtCONNACK:
        // A short body is malformed and resets the parser, while a long one is only reported: its
        // announced length was consumed in full, so the next packet still starts in the right
        // place.
        if (size < 2) {
            overrun("return code");
        } else if (size > 2) {
            wrongSize();
        } else {
            // Steps over the first byte; the return code is the second.
            r.Byte();
            const uint8_t code = r.Byte();
            if (OnConnAck)
                OnConnAck(this, code);
        }
        break;
    case mtPUBLISH: {
        const QByteArray topic = r.Str();
        if (r.Overrun()) {
            overrun("topic");
            return;
        }
        if (topic.isEmpty()) {
            Malformed(QStringLiteral("PUBLISH without a topic"));
            return;
        }
        uint16_t id = 0;
        // Only QoS 1 and 2 carry an identifier. For other values these two bytes already belong to
        // the payload, and the handler gets id 0.
        if (RxQos == qtAT_LEAST_ONCE || RxQos == qtEXACTLY_ONCE) {
            id = r.Word();
            if (r.Overrun()) {
                overrun("message identifier");
                return;
            }
        }
        if (size >= 4 && OnPublish) {
            // The payload is the rest of the body, in the body's own buffer.
            body.remove(0, r.Position());
            OnPublish(this, id, topic, body);
        }
        break;
    }
    case mtPUBACK:
    case mtPUBREC:
    case mtPUBREL:
    case mtPUBCOMP:
        if (size < 2) {
            overrun("message identifier");
        } else if (size > 2) {
            wrongSize();
        } else {
            const uint16_t id = r.Word();
            // The four acknowledgements share one layout, a bare identifier, and differ only in
            // the handler. The reference avoids copying a std::function.
            const TMQTTIDEvent& ev = RxMsg == mtPUBACK ? OnPubAck
                                   : RxMsg == mtPUBREC ? OnPubRec
                                   : RxMsg == mtPUBREL ? OnPubRel : OnPubComp;
            if (ev)
                ev(this, id);
        }
        break;
    case mtSUBSCRIBE:
    case mtUNSUBSCRIBE: {
        const bool subscribe = RxMsg == mtSUBSCRIBE;
        const uint16_t id = r.Word();
        TMQTTTopicList topics;
        // The smallest entry is an empty string's two length bytes, plus a QoS byte for SUBSCRIBE.
        // The loop stops when fewer bytes than that remain.
        while (!r.Overrun() && r.Remaining() >= (subscribe ? 3 : 2)) {
            TMQTTTopicEntry e;
            e.Topic = r.Str();
            if (subscribe)
                e.Qos = TMQTTQOSType(r.Byte() & 3);
            topics.push_back(std::move(e));
        }
        if (r.Overrun()) {
            // The size tells which read failed: a body of one byte cannot hold the identifier, and
            // in a longer one only a topic can overrun.
            overrun(size < 2 ? "message identifier" : "topic");
            return;
        }
        const TMQTTSubscribeEvent& ev = subscribe ? OnSubscribe : OnUnsubscribe;
        if (ev)
            ev(this, id, topics);
        break;
    }
    case mtSUBACK:
        if (size < 2) {
            overrun("message identifier");
        } else {
            const uint16_t id = r.Word();
            TMQTTQosArray qoss;
            // Each topic answers with one byte, so the bytes left after the identifier are the
            // number of entries.
            qoss.reserve(size_t(r.Remaining()));
            // A refused topic (0x80) stays one: it is no grant of QoS 0.
            while (r.Remaining() > 0) {
                const uint8_t code = r.Byte();
                // Codes other than 0x80 are cut to their two QoS bits, so 0x02 stays 2. The
                // enumeration has uint8_t as its underlying type and can therefore hold 0x80,
                // which handlers must expect.
                qoss.push_back(TMQTTQOSType(code == 0x80 ? code : code & 3));
            }
            if (OnSubAck)
                OnSubAck(this, id, qoss);
        }
        break;
    case mtUNSUBACK:
        if (size < 2) {
            overrun("message identifier");
        } else if (size > 2) {
            wrongSize();
        } else {
            const uint16_t id = r.Word();
            if (OnUnsubAck)
                OnUnsubAck(this, id);
        }
        break;
    // These types get here only with a body; their normal empty form is raised in ParseSome.
    case mtPINGREQ:
    case mtPINGRESP:
    case mtDISCONNECT:
        wrongSize();
        break;
    default:
        break;
    }
}

// Passes FTxStream by reference, and the next builder overwrites it, so a handler that needs the
// bytes later has to keep its own copy. Packets without an identifier pass 0. Without OnSend the
// packet can still be read through TxStream.
void TMQTTParser::Emit(uint16_t anID)
{
    if (OnSend)
        OnSend(this, anID, 0, FTxStream);
}

void TMQTTParser::BuildConnect(uint8_t aHeader, const QByteArray& aClientID, const QByteArray& aUsername,
                               const QByteArray& aPassword, uint16_t aKeepAlive)
{
    SetKeepAlive(aKeepAlive);
    // The payload is built first because the remaining length, which depends on its size, goes out
    // ahead of it. Client ID, will, user and password must keep this order, the one DispatchBody
    // reads.
    QByteArray payload;
    WriteStr(payload, aClientID);
    if (FWillFlag) {
        WriteStr(payload, WillTopic);
        WriteStr(payload, WillMessage);
    }
    if (!aUsername.isEmpty())
        WriteStr(payload, aUsername);
    if (!aPassword.isEmpty())
        WriteStr(payload, aPassword);

    // Each presence bit must match a string written above under the same condition, or the
    // receiver would take one field for another. User, password, Clean and a will of QoS 1 without
    // retain give 0x80 + 0x40 + 0x02 + 0x04 + 0x08 = 0xCE.
    uint8_t flags = 0;
    if (!aUsername.isEmpty())
        flags |= 0x80;
    if (!aPassword.isEmpty())
        flags |= 0x40;
    if (FWillFlag) {
        flags |= 0x04;
        flags |= uint8_t((WillQos & 3) * 8);
        if (WillRetain)
            flags |= 0x20;
    }
    if (Clean)
        flags |= 0x02;

    FTxStream.clear();
    FTxStream.append(char(aHeader));
    // The 12 covers what stands between the length and the payload: 2 + 6 for the protocol name, 1
    // for the version, 1 for the flags and 2 for the keep-alive.
    WriteLength(FTxStream, int32_t(payload.size()) + 12);
    WriteStr(FTxStream, QByteArrayLiteral("MQIsdp"));
    FTxStream.append(char(3));
    FTxStream.append(char(flags));
    WriteId(FTxStream, aKeepAlive);
    FTxStream.append(payload);
    Emit(0);
}

void TMQTTParser::SendConnect(const QByteArray& aClientID, const QByteArray& aUsername, const QByteArray& aPassword, uint16_t aKeepAlive)
{
    // The flag bits of CONNECT are reserved: a broker that checks them
    // closes the connection on anything but 0.
    BuildConnect(0x10, aClientID, aUsername, aPassword, aKeepAlive);
}

void TMQTTParser::SendBrokerConnect(const QByteArray& aClientID, const QByteArray& aUsername, const QByteArray& aPassword, uint16_t aKeepAlive)
{
    // The upper four bits are 0, which the receiving side reads as mtBROKERCONNECT; the rest of
    // the packet is the same as a CONNECT.
    BuildConnect(0x02, aClientID, aUsername, aPassword, aKeepAlive);
}

void TMQTTParser::SendConnAck(uint8_t aCode)
{
    FTxStream.clear();
    FTxStream.append(char(0x20));
    // DispatchBody accepts a CONNACK body of exactly two bytes, of which the second is the code.
    FTxStream.append(char(2));
    FTxStream.append(char(0));
    FTxStream.append(char(aCode));
    Emit(0);
}

void TMQTTParser::SendPublish(uint16_t anID, const QByteArray& aTopic, const QByteArray& aMessage, TMQTTQOSType aQOS, bool aDup, bool aRetain)
{
    const bool withId = aQOS == qtAT_LEAST_ONCE || aQOS == qtEXACTLY_ONCE;
    // Counted in advance so that the packet is written once into a single buffer. Topic "a/b" with
    // a 10-byte message at QoS 1 makes 5 + 2 + 10 = 17; the terms must match what is appended
    // below.
    const qsizetype bodySize = StrSize(aTopic) + (withId ? 2 : 0) + aMessage.size();
    FTxStream.clear();
    // The extra 5 leave room for the header byte and up to four length bytes.
    FTxStream.reserve(bodySize + 5);
    // Puts the flags where ParseSome reads them: DUP is 8, QoS counts double and RETAIN is 1, so a
    // retained repeat at QoS 1 starts with 0x30 + 8 + 2 + 1 = 0x3B.
    FTxStream.append(char(0x30 + (aDup ? 8 : 0) + (aQOS & 3) * 2 + (aRetain ? 1 : 0)));
    WriteLength(FTxStream, int32_t(bodySize));
    WriteStr(FTxStream, aTopic);
    if (withId)
        WriteId(FTxStream, anID);
    FTxStream.append(aMessage);
    // The handler gets the identifier even at QoS 0, where it is not part of the packet.
    Emit(anID);
}

namespace {
// Fills the buffer with the four bytes shared by the identifier-only acknowledgements. The length
// 2 is below 128 and needs no WriteLength.
void BuildIdPacket(QByteArray& aOut, uint8_t aHeader, uint16_t anID)
{
    aOut.clear();
    aOut.append(char(aHeader));
    aOut.append(char(2));
    WriteId(aOut, anID);
}
} // namespace

void TMQTTParser::SendPubAck(uint16_t anID) { BuildIdPacket(FTxStream, 0x40, anID); Emit(anID); }
void TMQTTParser::SendPubRec(uint16_t anID) { BuildIdPacket(FTxStream, 0x50, anID); Emit(anID); }
// The low bits of 0x62 are the QoS 1 bits PUBREL carries in its header; a repeat adds the DUP bit
// 8 and makes it 0x6A.
void TMQTTParser::SendPubRel(uint16_t anID, bool aDup) { BuildIdPacket(FTxStream, aDup ? 0x6A : 0x62, anID); Emit(anID); }
void TMQTTParser::SendPubComp(uint16_t anID) { BuildIdPacket(FTxStream, 0x70, anID); Emit(anID); }
void TMQTTParser::SendUnsubAck(uint16_t anID) { BuildIdPacket(FTxStream, 0xB0, anID); Emit(anID); }

void TMQTTParser::SendSubscribe(uint16_t anID, const QByteArray& aTopic, TMQTTQOSType aQOS)
{
    FTxStream.clear();
    FTxStream.append(char(0x82));
    // The 3 are the identifier's two bytes and the QoS byte after the topic: "a/b" gives 5 + 3 =
    // 8.
    WriteLength(FTxStream, StrSize(aTopic) + 3);
    WriteId(FTxStream, anID);
    WriteStr(FTxStream, aTopic);
    FTxStream.append(char(aQOS));
    Emit(anID);
}

void TMQTTParser::SendSubscribe(uint16_t anID, const TMQTTTopicList& Topics)
{
    // The list is encoded into its own buffer first, since the length that precedes it is known
    // only when the topics are written. An empty list leaves just the identifier.
    QByteArray body;
    WriteId(body, anID);
    for (const TMQTTTopicEntry& e : Topics) {
        WriteStr(body, e.Topic);
        body.append(char(e.Qos & 3));
    }
    FTxStream.clear();
    FTxStream.append(char(0x82));
    WriteLength(FTxStream, int32_t(body.size()));
    FTxStream.append(body);
    Emit(anID);
}

void TMQTTParser::SendUnsubscribe(uint16_t anID, const QByteArray& aTopic)
{
    FTxStream.clear();
    FTxStream.append(char(0xA2));
    // The 2 is the identifier; unlike SUBSCRIBE, no QoS byte follows the topic.
    WriteLength(FTxStream, StrSize(aTopic) + 2);
    WriteId(FTxStream, anID);
    WriteStr(FTxStream, aTopic);
    Emit(anID);
}

void TMQTTParser::SendUnsubscribe(uint16_t anID, const TMQTTTopicList& Topics)
{
    QByteArray body;
    WriteId(body, anID);
    for (const TMQTTTopicEntry& e : Topics)
        WriteStr(body, e.Topic);
    FTxStream.clear();
    FTxStream.append(char(0xA2));
    WriteLength(FTxStream, int32_t(body.size()));
    FTxStream.append(body);
    Emit(anID);
}

void TMQTTParser::SendSubAck(uint16_t anID, const TMQTTQosArray& Qoss)
{
    FTxStream.clear();
    FTxStream.append(char(0x90));
    WriteLength(FTxStream, int32_t(Qoss.size()) + 2);
    WriteId(FTxStream, anID);
    // The codes go out unmasked so that a refusal, 0x80, reaches the client as such. Their order
    // has to follow the topics of the SUBSCRIBE, because nothing else links a code to its topic.
    for (TMQTTQOSType q : Qoss)
        FTxStream.append(char(q));
    Emit(anID);
}

namespace {
// A packet without a body is the header byte and a zero length; ParseSome raises its event as soon
// as it has read that zero.
void BuildEmptyPacket(QByteArray& aOut, uint8_t aHeader)
{
    aOut.clear();
    aOut.append(char(aHeader));
    aOut.append(char(0));
}
} // namespace

void TMQTTParser::SendPing() { BuildEmptyPacket(FTxStream, 0xC0); Emit(0); }
void TMQTTParser::SendPingResp() { BuildEmptyPacket(FTxStream, 0xD0); Emit(0); }
void TMQTTParser::SendDisconnect() { BuildEmptyPacket(FTxStream, 0xE0); Emit(0); }
