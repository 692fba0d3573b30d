#include "live/mqtt_client.h"
#include "net/net_logger.h"

#include "live/mqtt_topics.h"
#include "net/ssl_cert_routines.h"
#include "net/winsock_binding.h"
#include "net/wsocket.h"
#include "platform/ui_text.h"

#include <QSet>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <thread>
#include <utility>

namespace {
constexpr int kConnectTimer = 1;
constexpr int kKeepAliveTimer = 2;
constexpr int kRetryTimer = 3;
constexpr int kWatchdogTimer = 4;
constexpr int kConnectTimeoutTimer = 5;
constexpr int kReadRestTimer = 6;
constexpr int kCutTimer = 7;
// A short read, once kReadRestPackets packets came within kReadRestNsecs, is
// followed by a rest of that long before the next read.
constexpr quint64 kReadRestPackets = 8;
constexpr int kReadRestMilliseconds = 3;
constexpr qint64 kReadRestNsecs = qint64(kReadRestMilliseconds) * 1000000;
// Milliseconds to the next attempt after the client ended the connection
// itself to make a new one.
constexpr int kReconnectSoonMilliseconds = 100;

QString IdText(uint16_t anID) { return QString::number(anID); }

int PacketType(const QByteArray& aPacket)
{
    return aPacket.isEmpty() ? -1 : uint8_t(aPacket[0]) >> 4;
}

// Where the variable header of a complete packet begins.
qsizetype BodyStart(const QByteArray& aPacket)
{
    qsizetype pos = 1;
    while (pos < aPacket.size() && (uint8_t(aPacket[pos]) & 0x80) && pos < 4)
        ++pos;
    return pos + 1;
}

// The topic of a complete PUBLISH packet; empty when it holds none.
QByteArray PublishTopic(const QByteArray& aPacket)
{
    const qsizetype pos = BodyStart(aPacket);
    if (pos + 2 > aPacket.size())
        return {};
    const int length = (uint8_t(aPacket[pos]) << 8) | uint8_t(aPacket[pos + 1]);
    return aPacket.mid(pos + 2, length);
}

// The topic filters of a complete SUBSCRIBE or UNSUBSCRIBE packet.
QList<QByteArray> FilterTopics(const QByteArray& aPacket)
{
    QList<QByteArray> out;
    qsizetype pos = BodyStart(aPacket) + 2; // past the identifier
    const bool subscribe = PacketType(aPacket) == mtSUBSCRIBE;
    while (pos + 2 <= aPacket.size()) {
        const int length = (uint8_t(aPacket[pos]) << 8) | uint8_t(aPacket[pos + 1]);
        out << aPacket.mid(pos + 2, length);
        pos += 2 + length + (subscribe ? 1 : 0);
    }
    return out;
}

// What is wrong with a fixed header a broker sent, empty when a broker may
// send it: only the server's packets, with their fixed flag bits (MQTT 3.1.1
// made the bits of 3.1's packets binding; brokers send them so).
QString ForbiddenHeader(TMQTTMessageType aType, uint8_t aFlags)
{
    switch (aType) {
    case mtPUBLISH:
        return (aFlags >> 1 & 3) == 3 ? TUiText::tr("PUBLISH mit QoS 3") : QString();
    case mtCONNACK:
    case mtPUBACK:
    case mtPUBREC:
    case mtPUBCOMP:
    case mtSUBACK:
    case mtUNSUBACK:
    case mtPINGRESP:
        if (aFlags == 0)
            return {};
        break;
    case mtPUBREL:
        if (aFlags == 2)
            return {};
        break;
    case mtCONNECT:
    case mtSUBSCRIBE:
    case mtUNSUBSCRIBE:
    case mtPINGREQ:
    case mtDISCONNECT:
        return TUiText::tr("%1, das nur ein Client sendet").arg(MessageTypeName(aType));
    default:
        return TUiText::tr("reservierter Pakettyp %1").arg(int(aType));
    }
    return TUiText::tr("%1 mit falschen Flag-Bits (Kopfbyte 0x%2)")
        .arg(MessageTypeName(aType))
        .arg(QString::number(uint8_t(aType) << 4 | aFlags, 16).toUpper());
}

// Distinct topics in the order met, the first ten named.
QString TopicList(const QList<QByteArray>& aTopics)
{
    QStringList names;
    for (const QByteArray& t : aTopics) {
        const QString name = QString::fromUtf8(t);
        if (!names.contains(name))
            names << name;
    }
    const qsizetype all = names.size();
    if (all > 10) {
        names = names.mid(0, 10);
        names << TUiText::tr("%1 weitere").arg(all - 10);
    }
    return names.join(QStringLiteral(", "));
}
} // namespace

QString NewSessionCommandText()
{
    return TUiText::tr("Neue Sitzung beginnen");
}

bool SplitPublish(const QByteArray& aPacket, TMQTTQueuedPublish& aOut)
{
    if (PacketType(aPacket) != mtPUBLISH)
        return false;
    const uint8_t first = uint8_t(aPacket[0]);
    qsizetype pos = BodyStart(aPacket);
    if (pos + 2 > aPacket.size())
        return false;
    const int length = (uint8_t(aPacket[pos]) << 8) | uint8_t(aPacket[pos + 1]);
    pos += 2;
    if (pos + length > aPacket.size())
        return false;
    aOut.Topic = aPacket.mid(pos, length);
    pos += length;
    aOut.Qos = TMQTTQOSType((first >> 1) & 3);
    aOut.Retain = (first & 1) != 0;
    if (aOut.Qos != qtAT_MOST_ONCE)
        pos += 2; // the identifier
    aOut.Message = pos < aPacket.size() ? aPacket.mid(pos) : QByteArray();
    return true;
}

QString ConnAckRefusalText(uint8_t aCode)
{
    switch (aCode) {
    case 1: return TUiText::tr("Protokollversion vom Broker nicht unterstützt");
    case 2: return TUiText::tr("Client-ID vom Broker abgelehnt");
    case 3: return TUiText::tr("MQTT-Dienst des Brokers nicht verfügbar");
    case 4: return TUiText::tr("Benutzername oder Passwort ungültig");
    case 5: return TUiText::tr("Anmeldung abgelehnt: nicht berechtigt");
    default: return TUiText::tr("Anmeldung vom Broker abgelehnt (Code %1)").arg(aCode);
    }
}

QString ConnectErrorText(int aCode, const QString& aHost)
{
    switch (aCode) {
    case WinsockBinding::WSAECONNREFUSED: return TUiText::tr("Verbindung abgelehnt");
    case WinsockBinding::WSAETIMEDOUT: return TUiText::tr("Zeitüberschreitung beim Verbinden");
    case WinsockBinding::WSAECONNRESET: return TUiText::tr("Verbindung vom Broker zurückgesetzt");
    case WinsockBinding::WSAECONNABORTED: return TUiText::tr("Verbindung abgebrochen");
    case WinsockBinding::WSAENETUNREACH:
    case WinsockBinding::WSAEHOSTUNREACH:
    case WinsockBinding::WSAEHOSTDOWN:
    case WinsockBinding::WSAENETDOWN: return TUiText::tr("Broker nicht erreichbar");
    case 11001: return TUiText::tr("Adresse „%1“ nicht gefunden").arg(aHost);
    case 11002:
    case 11003:
    case 11004: return TUiText::tr("Adresse „%1“ konnte nicht aufgelöst werden").arg(aHost);
    default: return TUiText::tr("Netzwerkfehler %1").arg(aCode);
    }
}

TMQTTPacket* TMQTTPacketStore::AddPacket(uint16_t anID, const QByteArray& aMsg, int32_t aRetry, uint32_t aCount)
{
    auto p = std::make_unique<TMQTTPacket>();
    p->ID = anID;
    p->Stamp = QDateTime::currentDateTime();
    p->Counter = aCount;
    p->Retries = aRetry;
    p->Msg = aMsg;
    p->State = TMQTTDelivery(aMsg.isEmpty() ? 0 : uint8_t(aMsg[0]));
    return Append(std::move(p));
}

TMQTTMessage* TMQTTMessageStore::AddMsg(uint16_t anID, const QByteArray& aTopic, const QByteArray& aMessage,
                                        TMQTTQOSType aQos, int32_t aRetry, uint32_t aCount, bool aRetained)
{
    auto m = std::make_unique<TMQTTMessage>();
    m->ID = anID;
    m->Stamp = m->LastUsed = QDateTime::currentDateTime();
    m->Qos = aQos;
    m->Retained = aRetained;
    m->Counter = aCount;
    m->Retries = aRetry;
    m->Topic = aTopic;
    m->Message = aMessage;
    return Append(std::move(m));
}

TMQTTClient::TMQTTClient()
    : Parser(std::make_unique<TMQTTParser>())
{
    for (int i = 1; i <= kCutTimer; ++i) {
        FTimers[i] = new QTimer();
        FTimers[i]->setSingleShot(true);
        QObject::connect(FTimers[i], &QTimer::timeout, FTimers[i], [this, i] { TimerFired(i); });
    }
    FPoster = new QObject();
    FClock.start();
    Link = std::make_unique<TWSocket>();
    // One read per read event: the event loop runs between reads however
    // fast the broker sends (DataAvailable reads at most ReadBound bytes).
    // The broker's name is looked up off the main thread: a slow resolver
    // must not freeze the window.
    TWSocketOptions options = Link->ComponentOptions();
    options.Include(wsoNoReceiveLoop);
    options.Include(wsoAsyncDnsLookup);
    Link->SetComponentOptions(options);
    Parser->OnSend = [this](TMQTTParser*, uint16_t id, int32_t retry, const QByteArray& s) { HandleSend(id, retry, s); };
    Parser->OnConnAck = [this](TMQTTParser*, uint8_t code) { HandleConnAck(code); };
    Parser->OnPublish = [this](TMQTTParser*, uint16_t id, const QByteArray& t, const QByteArray& m) { HandlePublish(id, t, m); };
    Parser->OnSubAck = [this](TMQTTParser*, uint16_t id, const TMQTTQosArray& q) { HandleSubAck(id, q); };
    Parser->OnUnsubAck = [this](TMQTTParser*, uint16_t id) { HandleUnsubAck(id); };
    Parser->OnPubAck = [this](TMQTTParser*, uint16_t id) { HandlePubAck(id); };
    Parser->OnPubComp = [this](TMQTTParser*, uint16_t id) { HandlePubComp(id); };
    Parser->OnPubRel = [this](TMQTTParser*, uint16_t id) { HandlePubRel(id); };
    Parser->OnPubRec = [this](TMQTTParser*, uint16_t id) { HandlePubRec(id); };
    Parser->OnMalformed = [this](TMQTTParser*, const QString& r) { DropConnection("Malformed packet: " + r); };
    Parser->OnHeader = [this](TMQTTParser*, TMQTTMessageType aType, bool aDup, TMQTTQOSType aQos, bool aRetain) {
        const QString what = ForbiddenHeader(aType, uint8_t((aDup ? 8 : 0) | aQos << 1 | (aRetain ? 1 : 0)));
        if (!what.isEmpty())
            ForbiddenPacket(what);
    };
    Parser->OnWrongSize = [this](TMQTTParser*, TMQTTMessageType aType, qsizetype aSize) {
        const int want = aType == mtPINGREQ || aType == mtPINGRESP || aType == mtDISCONNECT ? 0 : 2;
        ForbiddenPacket(TUiText::tr("%1 mit %2 statt %3 Bytes").arg(MessageTypeName(aType)).arg(aSize).arg(want));
    };

    Link->OnSessionConnected = [this](TCustomWSocket*, uint16_t err) { SessionConnected(err); };
    Link->OnSessionClosed = [this](TCustomWSocket*, uint16_t err) { SessionClosed(err); };
    Link->OnDataAvailable = [this](TCustomWSocket*, uint16_t err) { DataAvailable(err); };
    Link->OnSslHandshakeDone = [this](TCustomWSocket*, uint16_t err, TX509Base*, bool&) { SslHandshakeDone(err); };
}

TMQTTClient::~TMQTTClient()
{
    Releasables.Clear();
    InFlight.Clear();
    Queued.Clear();
    for (int i = 1; i <= kCutTimer; ++i) {
        delete FTimers[i];
        FTimers[i] = nullptr;
    }
    // Its posted turns go with it.
    delete FPoster;
    FPoster = nullptr;
    if (Link) {
        Link->OnSessionConnected = nullptr;
        Link->OnSessionClosed = nullptr;
        Link->OnDataAvailable = nullptr;
        Link->OnSslHandshakeDone = nullptr;
        try {
            Link->Close();
        } catch (const std::exception& e) {
            NetLogFailure(QStringLiteral("TMQTTClient.Destroy"), e);
        }
        Link.reset();
    }
}

void TMQTTClient::StartTimer(int aTimer, int aMilliseconds)
{
    if (FTimers[aTimer])
        FTimers[aTimer]->start(aMilliseconds);
}

void TMQTTClient::StopTimer(int aTimer)
{
    if (FTimers[aTimer])
        FTimers[aTimer]->stop();
}

// Callers test OnMon first: the texts are built only when someone listens.
void TMQTTClient::Mon(const QString& aStr)
{
    if (OnMon)
        OnMon(this, aStr);
}

void TMQTTClient::Activate(bool Enable)
{
    if (Enable == FEnable)
        return;
    FEnable = Enable;
    // The user ends or restarts: an attempt under way has no reason to give.
    FAttemptOpen = false;
    if (Enable)
        FLoginRefused = false;
    if (Enable && Link->SslEnable())
        FSslEnable = true;
    try {
        if (Link->State() == wsConnected) {
            Parser->SendDisconnect();
            FGraceful = true;
            // Called from a handler during a read: its answers and the
            // DISCONNECT go before the close.
            FlushAnswers(false);
        }
        // The close sends what is queued, DISCONNECT last, then ends the
        // stream (else the broker would publish the will).
        Link->CloseDelayed();
    } catch (const std::exception& e) {
        NetLogFailure(QStringLiteral("TMQTTClient.Disconnect"), e);
    }
    // The connection is on its way out: nothing more that arrives on it is
    // parsed (a refused CONNACK ends the packets behind it too).
    FClosing = true;
    Parser->Reset();
    DropBacklog();
    if (Enable) {
        StartTimer(kConnectTimer, 100);
    } else {
        for (int t : {kConnectTimer, kKeepAliveTimer, kRetryTimer, kWatchdogTimer, kConnectTimeoutTimer, kReadRestTimer})
            StopTimer(t);
        // Switched off (by the user, or by a refused login): a stretch
        // without progress is looked at anew once connected again.
        FFlow.Reset();
    }
    // A broker that reads nothing does not hold the connection open.
    if (Link->State() != wsClosed && !FTimers[kCutTimer]->isActive())
        StartTimer(kCutTimer, CloseGrace);
    if (OnEnableChange)
        OnEnableChange(this);
}

void TMQTTClient::TimerFired(int aTimer)
{
    StopTimer(aTimer);
    switch (aTimer) {
    case kConnectTimer:
        ConnectTimerFired();
        break;
    case kKeepAliveTimer: {
        if (FClosing || Link->State() != wsConnected)
            break;
        if (FLiveness.PingDue(Now())) {
            // The watchdog first: the PINGREQ then times the next one by
            // what was sent only.
            Expect();
            Ping();
        }
        ArmLiveness();
        break;
    }
    case kRetryTimer:
        RetryPass();
        break;
    case kWatchdogTimer:
        // Nothing came back in time: the broker is taken for gone. Waiting
        // for it to read a close is pointless; the close report schedules
        // the next attempt while the client stays enabled.
        if (OnMon)
            Mon(QStringLiteral("No answer from the broker, closing."));
        if (!FClosing)
            SetConnectFault(TUiText::tr("Keine Antwort vom Broker (Keep-Alive %1 s)").arg(KeepAlive()));
        CloseConnection(true);
        break;
    case kConnectTimeoutTimer:
        if (OnMon)
            Mon(QStringLiteral("Connect timed out."));
        SetAttemptFault(ConnectErrorText(WinsockBinding::WSAETIMEDOUT, Host));
        if (Link->State() == wsDnsLookup || Link->State() == wsClosed) {
            // Still looking up the broker's name: no connection exists whose
            // close would end the attempt. The lookup is given up.
            CutLink();
            EndAttempt(QString());
        } else {
            CloseConnection(true);
        }
        break;
    case kReadRestTimer:
        if (FReadOwed && Link)
            PostBacklog();
        break;
    case kCutTimer:
        CutLink();
        break;
    default:
        break;
    }
}

void TMQTTClient::Expect()
{
    if (FLiveness.Expect(Now()))
        ArmLiveness();
}

void TMQTTClient::ArmLiveness()
{
    const qint64 now = Now();
    const qint64 ping = FLiveness.UntilPingDue(now);
    if (ping < 0)
        StopTimer(kKeepAliveTimer);
    else
        StartTimer(kKeepAliveTimer, int(ping));
    // A wait under way keeps its deadline.
    const qint64 gone = FLiveness.UntilGone(now);
    if (gone < 0)
        StopTimer(kWatchdogTimer);
    else if (!FTimers[kWatchdogTimer]->isActive())
        StartTimer(kWatchdogTimer, int(gone));
}

void TMQTTClient::ConnectTimerFired()
{
    // What is left of the last connection (a close still sending to a broker
    // that reads nothing) gives way to the new attempt; its close report
    // schedules nothing.
    if (Link->State() != wsClosed && Link->State() != wsDnsLookup) {
        CutLink();
        StopTimer(kConnectTimer);
    }
    StopTimer(kCutTimer);
    FReconnectSoon = false;
    FAttemptOpen = true;
    FAttemptFaulted = false;
    FAttemptError = 0;
    if (OnMon)
        Mon("Connecting to " + Host + " on Port " + QString::number(Port));
    try {
        Link->SetAddr(Host);
        Link->SetPort(QString::number(Port));
        Link->SetProto(QStringLiteral("tcp"));
        // Each close leaves the socket without TLS.
        Link->SetSslEnable(FSslEnable);
        Link->Connect();
        if (ConnectTimeout > 0 && FAttemptOpen)
            StartTimer(kConnectTimeoutTimer, ConnectTimeout * 1000);
    } catch (const std::exception& e) {
        // The attempt ended at once (an address the socket refuses, no
        // handle ...): named, and the next one follows.
        NetLogFailure(QStringLiteral("TMQTTClient.Connect"), e);
        const auto* se = dynamic_cast<const ESocketException*>(&e);
        const int code = se ? se->ErrorCode() : 0;
        EndAttempt(code != 0 ? ConnectErrorText(code, Host) : TUiText::tr("Verbindungsaufbau fehlgeschlagen"));
        // A handle left open by the failed connect goes; its close report
        // belongs to no attempt.
        CutLink();
    }
}

void TMQTTClient::CutLink()
{
    if (!Link || Link->State() == wsClosed)
        return;
    try {
        Link->Abort();
    } catch (const std::exception& e) {
        NetLogFailure(QStringLiteral("TMQTTClient.Abort"), e);
    }
}

void TMQTTClient::SetConnectFault(const QString& aFault)
{
    FConnectFault = aFault;
    if (OnConnectFault)
        OnConnectFault(this, aFault);
}

void TMQTTClient::SetAttemptFault(const QString& aFault)
{
    if (!FAttemptOpen || FAttemptFaulted || aFault.isEmpty())
        return;
    FAttemptFaulted = true;
    SetConnectFault(aFault);
}

void TMQTTClient::EndAttempt(const QString& aFault)
{
    if (!FAttemptOpen)
        return;
    SetAttemptFault(aFault);
    FAttemptOpen = false;
    StopTimer(kConnectTimeoutTimer);
    if (FEnable)
        StartTimer(kConnectTimer, ReconnectDelay);
}

void TMQTTClient::HandleSend(uint16_t anID, int32_t Retry, const QByteArray& aStream)
{
    // Nothing goes out on a connection being closed. (Publishes are queued
    // and leave only while online; what waits for an acknowledgement stays
    // in InFlight for the next connection.)
    if (FClosing || Link->State() != wsConnected || aStream.isEmpty())
        return;
    Transmit(anID, Retry, aStream);
}

void TMQTTClient::Transmit(uint16_t anID, int32_t Retry, const QByteArray& aStream)
{
    const uint8_t first = uint8_t(aStream[0]);
    const int qos = (first >> 1) & 3;
    const int type = first >> 4;
    if ((qos == 1 || qos == 2) && (type == mtPUBLISH || type == mtSUBSCRIBE || type == mtUNSUBSCRIBE) && anID != 0) {
        TMQTTPacket* p = InFlight.AddPacket(anID, aStream, Retry, RetryTime());
        // Where it will lie in the stream: the unsent bound, checked as it
        // is handed over, knows it as the client's own.
        p->SentOn = FConnectionNumber;
        p->SentEnd = FStreamOut + aStream.size();
        p->AliveMark = Parser->PacketsReceived();
        if (OnMon)
            Mon("Message " + IdText(anID) + " created.");
    }
    SendStream(aStream);
}

void TMQTTClient::SendStream(const QByteArray& aStream)
{
    if (FClosing || Link->State() != wsConnected)
        return;
    // The answers to one read leave together when it is parsed. What a
    // handler's own event loop sends (a modal window: pings, timers) goes at
    // once, behind the answers gathered so far.
    if (FGatherDepth > 0) {
        if (QThread::currentThread()->loopLevel() == FGatherLoopLevel) {
            FAnswers += aStream;
            FStreamOut += aStream.size();
            return;
        }
        FlushAnswers();
        if (FClosing || Link->State() != wsConnected)
            return;
    }
    FLiveness.Sent(Now());
    ArmLiveness();
    FStreamOut += aStream.size();
    Link->Send(aStream.constData(), int(aStream.size()));
    // The packet went out: the other side may take it now. One only queued
    // (the broker is not reading) gives nothing to wait for.
    if (Link->AllSent())
        std::this_thread::yield();
    CheckUnsent();
}

void TMQTTClient::Reissue(TMQTTPacket& aPacket)
{
    aPacket.SentOn = FConnectionNumber;
    aPacket.AliveMark = Parser->PacketsReceived();
    const TMQTTDeliverySend next = aPacket.State.Next();
    if (next == TMQTTDeliverySend::Nothing)
        return;
    if (next == TMQTTDeliverySend::Release) {
        // Without DUP: PUBREL's flag bits are fixed at 0010.
        const uint16_t id = aPacket.ID;
        Parser->SendPubRel(id, false);
        if (TMQTTPacket* p = InFlight.GetPacket(id))
            p->SentEnd = FStreamOut;
        return;
    }
    // DUP marks a re-sent PUBLISH only: in SUBSCRIBE and UNSUBSCRIBE the
    // bit is reserved, and strict brokers close the connection.
    if (PacketType(aPacket.Msg) == mtPUBLISH)
        aPacket.Msg[0] = char(uint8_t(aPacket.Msg[0]) | 0x08);
    // A copy: sending may reach handlers that change the store.
    const QByteArray bytes = aPacket.Msg;
    aPacket.SentEnd = FStreamOut + bytes.size();
    SendStream(bytes);
}

qint64 TMQTTClient::Written()
{
    return FStreamOut - FAnswers.size() - Link->UnsentByteCount();
}

bool TMQTTClient::StillWaiting(const TMQTTPacket& aPacket)
{
    return aPacket.SentOn == FConnectionNumber && !FClosing && Link->State() == wsConnected &&
           aPacket.SentEnd > Written();
}

void TMQTTClient::FlushAnswers(bool aCheck)
{
    if (FAnswers.isEmpty())
        return;
    const QByteArray out = std::exchange(FAnswers, QByteArray());
    if (FClosing || Link->State() != wsConnected)
        return;
    FLiveness.Sent(Now());
    ArmLiveness();
    Link->Send(out.constData(), int(out.size()));
    if (Link->AllSent())
        std::this_thread::yield();
    if (aCheck)
        CheckUnsent();
}

void TMQTTClient::CheckUnsent()
{
    // A broker that reads nothing while it keeps asking for answers cannot
    // fill memory: past the bound its connection is dropped. Over TLS the
    // plain bytes waiting to be encrypted count as well. Messages that were
    // never sent stay queued for the next connection.
    if (FClosing)
        return;
    const qint64 unsent = Link->UnsentByteCount();
    if (unsent <= MaxUnsentBytes)
        return;
    // What the client handed over in one go of its own is no sign of a
    // broker that does not read: the publishes of the window (bounded by
    // it), and one publish given to a socket with nothing waiting. Only
    // the part of each that has not left yet is taken off.
    const qint64 written = FStreamOut - FAnswers.size() - unsent;
    const auto waiting = [written](qint64 aStart, qint64 aEnd) { return qMax<qint64>(0, aEnd - qMax(aStart, written)); };
    qint64 own = waiting(FLoneStart, qMin(FLoneEnd, FStreamOut));
    for (const auto& p : InFlight.Items())
        if (p->Publishing() && p->SentOn == FConnectionNumber && p->State.IsPublish())
            own += waiting(p->SentEnd - p->Msg.size(), p->SentEnd);
    if (unsent - own <= MaxUnsentBytes)
        return;
    DropConnection(TUiText::tr("Der Broker liest nicht: mehr als %1 Bytes warten auf den Versand").arg(MaxUnsentBytes),
                   true);
}

int TMQTTClient::WindowUsed() const
{
    int used = 0;
    for (const auto& p : InFlight.Items())
        if (PacketType(p->Msg) == mtPUBLISH)
            ++used;
    return used;
}

qint64 TMQTTClient::WindowBytes() const
{
    qint64 bytes = 0;
    for (const auto& p : InFlight.Items())
        if (PacketType(p->Msg) == mtPUBLISH)
            bytes += p->Msg.size();
    return bytes;
}

void TMQTTClient::SendQueued()
{
    int used = WindowUsed();
    qint64 bytes = WindowBytes();
    while (Queued.Count() > 0) {
        // Checked for each one: a send may end the connection.
        if (!FOnline || FClosing || Link->State() != wsConnected)
            return;
        // The window's bytes are bounded too; a message larger than the
        // bound goes alone. (Topic and payload stand for the packet.)
        const TMQTTQueuedPublish& next = Queued.Items().front();
        const qint64 size = next.Topic.size() + next.Message.size();
        if (!FFlow.HasRoom(used, bytes, size))
            return;
        const uint16_t id = NextMessageID();
        if (id == 0)
            return; // every identifier in flight: the queue waits for acknowledgements
        const TMQTTQueuedPublish m = Queued.Pop();
        Parser->SendPublish(id, m.Topic, m.Message, m.Qos, false, m.Retain);
        ++used;
        bytes += size;
    }
}

QString TMQTTClient::Refuse(const QString& aReason)
{
    if (OnMon)
        Mon(aReason);
    if (OnUndelivered)
        OnUndelivered(this, aReason);
    return aReason;
}

void TMQTTClient::RetryPass()
{
    // Count down first, then re-issue the packets that are due in the order
    // they were sent (MQTT keeps re-sends in order), each where it stands in
    // InFlight; a handler may add and remove entries meanwhile.
    std::vector<uint16_t> due;
    for (const auto& p : InFlight.Items())
        if (p->Counter != 0 && --p->Counter == 0)
            due.push_back(p->ID);
    bool freed = false;
    bool ask = false;
    for (const uint16_t id : due) {
        TMQTTPacket* p = InFlight.GetPacket(id);
        if (FClosing)
            break;
        if (!p)
            continue;
        p->Counter = RetryTime();
        // Not sent on this connection: a resumed session sends it at its start.
        if (p->SentOn != FConnectionNumber)
            continue;
        // An attempt only when the broker could have answered: its last copy
        // left, and the broker sent something since (a hung broker keeps the
        // connection open; another copy would only wait behind the first).
        switch (p->State.RetryDue(!StillWaiting(*p), Parser->PacketsReceived() != p->AliveMark, p->Retries,
                                  MaxRetries())) {
        case TMQTTRetryStep::Wait:
            break;
        case TMQTTRetryStep::Ask:
            ask = true;
            // Looked at again with the next pass: once the broker answered
            // the PINGREQ it has read this copy too, and the attempt counts
            // then, a retry time after the copy, not two. (Without a
            // keep-alive no answer is awaited: the next look is a retry
            // time away, or a PINGREQ would go every pass.)
            if (FLiveness.KeepAlive() > 0)
                p->Counter = 1;
            break;
        case TMQTTRetryStep::Resend:
            if (OnMon)
                Mon((p->Publishing() ? "Re-issuing Message " : "Re-issuing PUBREL Message ") + IdText(p->ID) +
                    " Retry " + QString::number(p->Retries));
            Reissue(*p);
            break;
        case TMQTTRetryStep::GiveUp:
            GiveUp(id);
            freed = true;
            break;
        case TMQTTRetryStep::Hold:
            Hold(*p);
            break;
        }
    }
    if (ask && !FClosing && Link->State() == wsConnected && !FLiveness.Awaiting()) {
        if (OnMon)
            Mon(QStringLiteral("Nothing from the broker since the last copy, pinging."));
        Expect();
        Ping();
    }
    // A packet given up on leaves the window to the ones queued.
    if (freed)
        SendQueued();
    if (FOnline && !FClosing) {
        CheckProgress();
        StartTimer(kRetryTimer, 100);
    }
}

void TMQTTClient::Resume()
{
    // All at once: a message the broker leaves unanswered holds its own
    // place, never the ones behind it. The PUBRELs first, in the order their
    // PUBRECs came (InFlight's order): a broker delivers a message at its
    // PUBREL, so this keeps the order of the messages; then the PUBLISHes
    // the broker did not take, in the order they were first sent. None of
    // these copies is an attempt: the line may have dropped the last ones.
    std::vector<uint16_t> order;
    for (const bool releasing : {true, false})
        for (const auto& p : InFlight.Items())
            if (p->State.Resumes() && p->State.TakenByBroker() == releasing)
                order.push_back(p->ID);
    for (const uint16_t id : order) {
        if (FClosing)
            return;
        TMQTTPacket* p = InFlight.GetPacket(id);
        if (!p || p->SentOn == FConnectionNumber)
            continue;
        if (OnMon)
            Mon("Re-sending " + QString(p->Publishing() ? "Message " : "PUBREL Message ") + IdText(id) +
                " on the new connection");
        p->Counter = RetryTime();
        Reissue(*p);
    }
    SendQueued();
}

void TMQTTClient::GiveUp(uint16_t anID)
{
    TMQTTPacket* p = InFlight.GetPacket(anID);
    if (!p)
        return;
    const QByteArray packet = p->Msg;
    const int32_t attempts = p->Retries;
    // The window moves on; a late acknowledgement finds nothing. A QoS 2
    // message may be held by the broker: were its identifier handed out
    // again, the broker would take the new message for the old one. It
    // stays reserved until the broker answers or a clean session starts.
    if (p->State.IsPublish() && p->State.Qos() == 2)
        FReservedIDs.insert(anID);
    InFlight.DelPacket(anID);
    if (OnMon)
        Mon("Message " + IdText(anID) + " given up after " + QString::number(attempts) + " attempts.");
    bool close = true;
    if (OnFailure)
        OnFailure(this, 1, close);
    if (OnUndelivered) {
        const QString tail = TUiText::tr("nach %1 Versuchen keine Bestätigung vom Broker").arg(attempts);
        switch (PacketType(packet)) {
        case mtPUBLISH:
            OnUndelivered(this, TUiText::tr("„%1“ aufgegeben: %2").arg(QString::fromUtf8(PublishTopic(packet)), tail));
            break;
        case mtSUBSCRIBE:
            OnUndelivered(this, TUiText::tr("Abonnieren von „%1“ aufgegeben: %2").arg(TopicList(FilterTopics(packet)), tail));
            break;
        default:
            OnUndelivered(this, TUiText::tr("Abbestellen von „%1“ aufgegeben: %2").arg(TopicList(FilterTopics(packet)), tail));
            break;
        }
    }
    if (close && FOnline && !FClosing)
        CloseConnection();
}

void TMQTTClient::Hold(TMQTTPacket& aPacket)
{
    // Not timed again on this connection.
    aPacket.Counter = 0;
    const uint16_t id = aPacket.ID;
    const int32_t attempts = aPacket.Retries;
    const bool again = aPacket.Held;
    aPacket.Held = true;
    const QString topic = QString::fromUtf8(PublishTopic(aPacket.Msg));
    if (OnMon)
        Mon("PUBREL Message " + IdText(id) + " unanswered after " + QString::number(attempts) + " attempts, held.");
    bool close = true;
    if (OnFailure)
        OnFailure(this, 1, close);
    // Nine copies on a connection that stands, the broker answering other
    // packets meanwhile: it does not answer this one there. A kept session
    // sends it again at the start of a new connection, as the protocol
    // re-sends a PUBREL; the user is told once, and the client makes that
    // connection once for it. A new session (clean) would end it instead,
    // so there it keeps its place until the broker answers.
    const bool resumes = !Clean() && !FCleanOnce;
    if (!again && OnUnconfirmed) {
        const QString head = TUiText::tr("„%1“: der Broker hat die Freigabe (PUBREL) nach %2 Versuchen nicht bestätigt")
                                 .arg(topic)
                                 .arg(attempts);
        OnUnconfirmed(this, resumes ? TUiText::tr("%1; die Verbindung wird neu aufgebaut, und sie geht dann erneut an ihn")
                                          .arg(head)
                                    : TUiText::tr("%1; sie wartet weiter auf seine Bestätigung (mit „Saubere Sitzung“ "
                                                  "gibt die nächste Verbindung sie auf)")
                                          .arg(head));
    }
    if (!FOnline || FClosing)
        return; // a handler ended the connection: the next one sends it again
    if (resumes && !again)
        Reconnect();
    else if (close)
        CloseConnection();
}

void TMQTTClient::Reconnect()
{
    if (FClosing || Link->State() != wsConnected)
        return;
    Parser->SendDisconnect();
    FGraceful = true;
    FReconnectSoon = true;
    CloseConnection();
}

void TMQTTClient::StartNewSession()
{
    FCleanOnce = true;
    if (!FEnable)
        return;
    if (!FClosing && Link->State() == wsConnected) {
        Reconnect();
        return;
    }
    // Between attempts: the next one starts it, at once.
    if (FTimers[kConnectTimer]->isActive())
        StartTimer(kConnectTimer, kReconnectSoonMilliseconds);
}

void TMQTTClient::BeginNewSession()
{
    // The broker forgets the session: what waited for its acknowledgement
    // is not resumed. A QoS 1 message goes again (MQTT allows it twice,
    // never lost); a QoS 2 message may have reached the broker (its PUBREC
    // lost with the line, or its PUBREL unanswered), and a second copy
    // could deliver it twice: given up, and said so. Queued ones were never
    // sent and go out on this connection, after the QoS 1 ones.
    std::vector<TMQTTQueuedPublish> again;
    QList<QByteArray> topics;
    for (const auto& p : InFlight.Items()) {
        if (!p->State.IsPublish())
            continue;
        TMQTTQueuedPublish m;
        if (p->State.Qos() == 1 && SplitPublish(p->Msg, m))
            again.push_back(std::move(m));
        else
            topics << PublishTopic(p->Msg);
    }
    InFlight.Clear();
    // What was received was delivered when it came; the broker forgets it too.
    Releasables.Clear();
    FReservedIDs.clear();
    // The new session holds no subscription.
    FUnsubscribing.clear();
    FFlow.Reset();
    // Nothing of the old session holds an identifier: they start afresh.
    FMessageID = 0;
    Queued.PushFront(std::move(again));
    if (!topics.isEmpty() && OnUndelivered)
        OnUndelivered(this, TUiText::tr("Neue Sitzung (Clean Session): %1 unbestätigte Nachrichten aufgegeben; "
                                        "Themen: %2")
                                .arg(topics.size())
                                .arg(TopicList(topics)));
}

int TMQTTClient::Waiting() const
{
    return WindowUsed() + Queued.Count();
}

void TMQTTClient::CheckProgress()
{
    // A kept session's PUBREL still within its attempts on this connection
    // is the client's own recovery under way: past them, a new connection
    // sends it again (see Hold), as it does when the client ended the
    // connection for that. The user is told once that has run.
    // (Without a keep-alive nothing ends the connection of a broker that
    // went silent, and its attempts never count: once it has sent nothing
    // for two retry times, no recovery is under way.)
    bool recovering = FReconnectSoon;
    const bool answering = FLiveness.KeepAlive() > 0 || Now() - FLiveness.LastReceived() < 2 * qint64(RetryTime()) * 100;
    if (FOnline && !FClosing && !Clean() && !FCleanOnce && answering)
        for (const auto& p : InFlight.Items())
            if (p->State.TakenByBroker() && !p->Held && p->SentOn == FConnectionNumber) {
                recovering = true;
                break;
            }
    if (FFlow.StallDue(Now(), Waiting(), !recovering))
        ReportStall();
}

void TMQTTClient::ReportStall()
{
    const TMQTTStall& s = FFlow.Stall();
    // Up to the eleventh distinct topic (TopicList names ten).
    QList<QByteArray> topics;
    QSet<QByteArray> seen;
    const auto add = [&](const QByteArray& aTopic) {
        if (!seen.contains(aTopic)) {
            seen.insert(aTopic);
            topics << aTopic;
        }
    };
    int sent = 0;
    for (const auto& p : InFlight.Items())
        if (p->State.IsPublish()) {
            add(PublishTopic(p->Msg));
            ++sent;
        }
    for (const TMQTTQueuedPublish& m : Queued.Items()) {
        if (seen.size() > 10)
            break;
        add(m.Topic);
    }
    QString seenText;
    if (s.Ended > 0) {
        // What a new connection starts with: the first PUBREL, else the
        // first PUBLISH again, else the first message queued.
        QString first;
        const TMQTTPacket* head = nullptr;
        for (const auto& p : InFlight.Items())
            if (p->State.IsPublish() && (!head || (p->State.TakenByBroker() && !head->State.TakenByBroker())))
                head = p.get();
        if (head && head->State.TakenByBroker())
            first = TUiText::tr("der Freigabe (PUBREL) von „%1“").arg(QString::fromUtf8(PublishTopic(head->Msg)));
        else if (head)
            first = TUiText::tr("„%1“, erneut gesendet").arg(QString::fromUtf8(PublishTopic(head->Msg)));
        else if (Queued.Count() > 0)
            first = TUiText::tr("„%1“").arg(QString::fromUtf8(Queued.Items().front().Topic));
        seenText = TUiText::tr("In dieser Zeit endete die Verbindung zum Broker %1-mal; jede begann mit %2.")
                       .arg(s.Ended)
                       .arg(first);
    } else {
        seenText = TUiText::tr("Der Broker war in dieser Zeit verbunden; %1 davon sind gesendet und unbestätigt.").arg(sent);
    }
    if (OnMon)
        Mon(QStringLiteral("No message completed for %1 s while %2 waited.").arg(s.Lasted / 1000).arg(Waiting()));
    if (OnStalled)
        OnStalled(this, TUiText::tr("Seit %1 s wurde keine der %2 wartenden Nachrichten abgeschlossen (Themen: %3). %4 "
                                    "Hat der Broker seine Sitzung verloren (neu gestartet ohne gespeicherten Zustand "
                                    "oder aus einer älteren Sicherung) oder beantwortet er Freigaben (PUBREL) nicht, "
                                    "hilft es, im Editor des Brokers „%5“ zu klicken: Danach geht die Warteschlange "
                                    "weiter; QoS-2-Nachrichten, die auf seine Bestätigung warteten, werden aufgegeben "
                                    "und gezählt, QoS-1-Nachrichten gehen erneut an ihn.")
                                .arg((s.Lasted + 999) / 1000)
                                .arg(Waiting())
                                .arg(TopicList(topics))
                                .arg(seenText)
                                .arg(NewSessionCommandText()));
}

QString TMQTTClient::InFlightSummary() const
{
    int count = 0;
    int32_t most = 0;
    QList<QByteArray> topics;
    for (const auto& p : InFlight.Items())
        if (PacketType(p->Msg) == mtPUBLISH) {
            ++count;
            // A held PUBREL counts one past its attempts.
            most = qMax(most, qMin(p->Retries, MaxRetries()));
            topics << PublishTopic(p->Msg);
        }
    const int queued = Queued.Count();
    if (count == 0 && queued == 0)
        return {};
    // The queue's topics up to the eleventh distinct one (TopicList names ten).
    QSet<QByteArray> seen(topics.begin(), topics.end());
    for (const TMQTTQueuedPublish& m : Queued.Items()) {
        if (seen.size() > 10)
            break;
        if (!seen.contains(m.Topic)) {
            seen.insert(m.Topic);
            topics << m.Topic;
        }
    }
    // Attempts are the first send and the re-sends.
    if (queued == 0)
        return TUiText::tr("Unbestätigte Nachrichten: %1, bis zu %2 von %3 Versuchen; Themen: %4")
            .arg(count)
            .arg(most + 1)
            .arg(MaxRetries() + 1)
            .arg(TopicList(topics));
    if (count == 0)
        return TUiText::tr("Wartende Nachrichten: %1, noch nicht gesendet; Themen: %2").arg(queued).arg(TopicList(topics));
    return TUiText::tr("Wartende Nachrichten: %1 (%2 unbestätigt, bis zu %3 von %4 Versuchen; %5 noch nicht "
                       "gesendet); Themen: %6")
        .arg(count + queued)
        .arg(count)
        .arg(most + 1)
        .arg(MaxRetries() + 1)
        .arg(queued)
        .arg(TopicList(topics));
}

void TMQTTClient::SessionConnected(uint16_t aError)
{
    // The connect time-out stays armed until the CONNACK: a peer that takes
    // the connection but never answers is abandoned as well.
    if (aError != 0) {
        FAttemptError = aError;
        // A failed name lookup: no close report follows, the attempt ends here.
        if (Link->State() == wsDnsLookup || Link->State() == wsClosed) {
            NetLogFailure(QStringLiteral("TMQTTClient.Connect"),
                          std::runtime_error(WinsockErrorTextWithCode(aError).toStdString()));
            EndAttempt(ConnectErrorText(aError, Host));
        }
        return;
    }
    ++FConnectionNumber;
    FClosing = false;
    FLiveness.Start(Now(), KeepAlive());
    FStreamOut = 0;
    FLoneStart = FLoneEnd = 0;
    FGraceful = false;
    Parser->Reset();
    QByteArray id = Parser->ClientID;
    if (id.isEmpty())
        id = "CID" + Link->GetXPort().toUtf8();
    if (OnClientID)
        OnClientID(this, id);
    Parser->ClientID = id;
    DropBacklog();
    FSessionClean = Clean() || FCleanOnce;
    if (FSessionClean) {
        BeginNewSession();
    } else {
        // Only PUBLISH and PUBREL continue in a resumed session. A SUBSCRIBE
        // re-sent later would undo what the subscriptions of the new
        // connection set up; the subscriptions go anew at each connect, and
        // the unsubscribes still pending go again (SendPendingUnsubscribes).
        std::vector<uint16_t> stale;
        for (const auto& p : InFlight.Items())
            if (!p->State.Resumes())
                stale.push_back(p->ID);
        for (const uint16_t id : stale)
            InFlight.DelPacket(id);
    }
    // The CONNECT says whether the session is new.
    const bool cleanSetting = Parser->Clean;
    Parser->Clean = FSessionClean;
    if (Broker)
        Parser->SendBrokerConnect(id, Parser->UserName, Parser->Password, KeepAlive());
    else
        Parser->SendConnect(id, Parser->UserName, Parser->Password, KeepAlive());
    Parser->Clean = cleanSetting;
}

void TMQTTClient::SslHandshakeDone(uint16_t aError)
{
    if (aError == 0)
        return;
    // The socket's verify result says why a certificate was refused.
    const QString message = Link->SslHandshakeRespMsg();
    const int verify = Link->SslVerifyResult();
    if (OnMon)
        Mon(message);
    SetAttemptFault(verify > 0 ? X509VerifyErrorText(verify) : message);
}

void TMQTTClient::SessionClosed(uint16_t aError)
{
    StopTimer(kKeepAliveTimer);
    StopTimer(kRetryTimer);
    StopTimer(kWatchdogTimer);
    StopTimer(kConnectTimeoutTimer);
    StopTimer(kCutTimer);
    StopTimer(kReadRestTimer);
    DropBacklog();
    FReadOwed = false;
    const bool wasOnline = FOnline;
    FOnline = false;
    // Whatever ended it, what waits for an acknowledgement stays as it is
    // and goes again on the next connection (a PUBREL stays a PUBREL).
    // Only waiting messages that make no progress are told of (see TMQTTFlow).
    if (wasOnline)
        FFlow.Ended(Now(), !FClosing);
    if (FAttemptOpen) {
        // Ended before the broker accepted the login.
        const int code = aError != 0 ? aError : FAttemptError;
        EndAttempt(code != 0 ? ConnectErrorText(code, Host)
                             : TUiText::tr("Verbindung vom Broker vor der Anmeldung beendet"));
    } else if (wasOnline && aError != 0 && !FGraceful && FConnectFault.isEmpty()) {
        SetConnectFault(ConnectErrorText(aError, Host));
    }
    if (OnOffline && wasOnline)
        OnOffline(this, FGraceful);
    if (wasOnline)
        CheckProgress();
    if (FEnable)
        StartTimer(kConnectTimer, FReconnectSoon ? kReconnectSoonMilliseconds : ReconnectDelay);
    FReconnectSoon = false;
}

void TMQTTClient::DataAvailable(uint16_t aError)
{
    if (aError != 0)
        return;
    // The socket reports no more data until it is read. The read waits for
    // the end of a rest, and for a turn already posted (what was read before
    // comes first, and one turn handles one batch).
    FReadOwed = true;
    if (!FTimers[kReadRestTimer]->isActive() && !FBacklogPosted)
        Turn();
}

bool TMQTTClient::Turn()
{
    if (FHandling)
        return false; // a handler runs the event loop: the turn under way posts the next
    if (!ReadPending()) {
        if (!FReadOwed || FTimers[kReadRestTimer]->isActive())
            return false;
        ReadOnce();
    }
    if (FClosing) {
        DropBacklog(); // read and dropped: the connection is on its way out
        return false;
    }
    if (!ReadPending())
        return false;
    HandleBacklog();
    return true;
}

void TMQTTClient::PostBacklog()
{
    if (FBacklogPosted || !FPoster)
        return;
    FBacklogPosted = true;
    QMetaObject::invokeMethod(FPoster, [this] {
        FBacklogPosted = false;
        // A read event later in this turn of the loop must not handle a
        // second batch: it finds a turn posted and leaves the read to it.
        if (Turn())
            PostBacklog();
    }, Qt::QueuedConnection);
}

void TMQTTClient::DropBacklog()
{
    FBacklog.clear();
    FBacklogPos = 0;
    FReadSize = 0;
    ++FBacklogDrops;
}

void TMQTTClient::ReadOnce()
{
    FReadOwed = false;
    // One read of whatever is there, at most ReadBound bytes; the socket
    // reports again once it has been read.
    FBacklog.resize(ReadBound);
    const int n = Link->Receive(FBacklog.data(), ReadBound);
    FBacklog.resize(qMax(n, 0));
    FBacklogPos = 0;
    FReadSize = qMax(n, 0);
    FReadPackets = 0;
}

void TMQTTClient::ReceivedData(const char* aData, qsizetype aSize)
{
    if (FClosing || aSize <= 0)
        return; // read and dropped: the connection is on its way out
    if (!ReadPending()) {
        FBacklog.resize(0);
        FBacklogPos = 0;
    }
    FBacklog.append(aData, aSize);
    if (!FHandling)
        HandleBacklog();
}

void TMQTTClient::HandleBacklog()
{
    const quint64 packets = Parser->PacketsReceived();
    const quint64 drops = FBacklogDrops;
    // Kept alive here: a handler may drop the backlog (a close) while the
    // parser still walks it.
    const QByteArray data = FBacklog;
    qsizetype used = 0;
    {
        // The answers to what this turn brought leave in one send: a flood
        // of small packets costs one send per turn, not one per packet. A
        // handler that runs the event loop sends what came so far.
        struct TGather
        {
            TMQTTClient* c;
            int outerLevel;
            ~TGather()
            {
                --c->FGatherDepth;
                c->FGatherLoopLevel = outerLevel;
                c->FHandling = false;
            }
        } gather{this, std::exchange(FGatherLoopLevel, QThread::currentThread()->loopLevel())};
        ++FGatherDepth;
        FHandling = true;
        used = Parser->ParseSome(data.constData() + FBacklogPos, data.size() - FBacklogPos, PacketsPerTurn);
    }
    const quint64 parsed = Parser->PacketsReceived() - packets;
    // Taken before the answers go: a send that fails ends the connection
    // at once, and what was parsed no longer counts as waiting (the end
    // judges whether a PUBREC came last).
    if (drops == FBacklogDrops)
        FBacklogPos += used;
    FlushAnswers();
    if (FClosing || drops != FBacklogDrops) {
        if (FClosing)
            DropBacklog();
        return;
    }
    FReadPackets += parsed;
    // The watchdog counts complete packets, not bytes: a broker that
    // trickles a packet is as silent as one that sends nothing.
    if (parsed != 0)
        FLiveness.Received(Now());
    if (Parser->RxState() != 0)
        FLiveness.Expect(Now());
    if (parsed != 0 || Parser->RxState() != 0)
        ArmLiveness();
    if (ReadPending()) {
        PostBacklog();
        return;
    }
    // Emptied, its buffer kept for the next read.
    FBacklog.resize(0);
    FBacklogPos = 0;
    if (FReadSize > 0) {
        // A stream of small messages: waking the thread for every few of
        // them costs more than the messages, so once a few came within a
        // moment, the next read waits that moment and takes what came
        // meanwhile. A lone answer (a handshake) is read at once.
        const qint64 now = FReadClock.isValid() ? FReadClock.nsecsElapsed() : (FReadClock.start(), 0);
        if (now - FStreamStart > kReadRestNsecs) {
            FStreamStart = now;
            FStreamPackets = 0;
        }
        FStreamPackets += FReadPackets;
        if (FReadSize < ReadBound / 4 && FStreamPackets >= kReadRestPackets) {
            FStreamPackets = 0;
            StartTimer(kReadRestTimer, kReadRestMilliseconds);
        }
        FReadSize = 0;
    }
    if (FReadOwed && !FTimers[kReadRestTimer]->isActive())
        PostBacklog();
}

void TMQTTClient::CloseConnection(bool aAtOnce)
{
    // Answers gathered before the close still go out with a graceful one.
    if (!aAtOnce && !FClosing)
        FlushAnswers(false);
    FClosing = true;
    // Nothing more is sent or parsed on this connection: what waits for its
    // acknowledgement stays in flight (and what is queued stays queued) for
    // the next one.
    for (int t : {kKeepAliveTimer, kRetryTimer, kWatchdogTimer, kReadRestTimer})
        StopTimer(t);
    DropBacklog();
    if (!aAtOnce) {
        try {
            Link->CloseDelayed();
        } catch (const std::exception& e) {
            NetLogFailure(QStringLiteral("TMQTTClient.CloseConnection"), e);
        }
    }
    StartTimer(kCutTimer, aAtOnce ? 0 : CloseGrace);
}

void TMQTTClient::DropConnection(const QString& aReason, bool aAtOnce)
{
    if (FClosing)
        return;
    Parser->Reset();
    if (OnMon)
        Mon(aReason);
    if (OnProtocolError)
        OnProtocolError(this, aReason);
    CloseConnection(aAtOnce);
}

void TMQTTClient::HandleConnAck(uint8_t aCode)
{
    if (FOnline) {
        // Only the first CONNACK of a connection is an answer to our CONNECT.
        DropConnection(QStringLiteral("CONNACK while online"));
        return;
    }
    StopTimer(kConnectTimeoutTimer);
    if (OnMon)
        Mon("Connection " + ConnAckCodeText(aCode));
    if (aCode != 0) {
        // Refused: named, and no further attempt (the same login would be
        // refused again). Publishes are refused with the reason meanwhile.
        // (Set first: the report of the fault counts what waits then.)
        FLoginRefused = true;
        SetAttemptFault(ConnAckRefusalText(aCode));
        Activate(false);
        return;
    }
    FAttemptOpen = false;
    FOnline = true;
    FConnectFault.clear();
    FGraceful = false;
    StartTimer(kRetryTimer, 100);
    // The broker began the new session asked for.
    if (FSessionClean)
        FCleanOnce = false;
    FFlow.Online(Now(), Waiting());
    // A resumed session: what waits for its acknowledgement goes again at
    // once, then what was queued. (A clean session has none in flight.)
    Resume();
    if (OnOnline)
        OnOnline(this);
    // What was unsubscribed and not acknowledged, unless the online
    // handler subscribed it again.
    if (!FClosing)
        SendPendingUnsubscribes();
    if (AutoSubscribe && !FClosing) {
        // What the online handler subscribed went out on this connection already.
        for (size_t i = 0; i < Subscriptions.size() && !FClosing; ++i) {
            if (Subscriptions[i].SentOn == FConnectionNumber)
                continue;
            const uint16_t id = NextMessageID();
            if (id == 0)
                break;
            Subscriptions[i].SentOn = FConnectionNumber;
            const TMQTTSubscription s = Subscriptions[i];
            Parser->SendSubscribe(id, s.Topic.toUtf8(), TMQTTQOSType(s.Number & 3));
        }
    }
}

void TMQTTClient::HandlePublish(uint16_t anID, const QByteArray& aTopic, const QByteArray& aMessage)
{
    const bool retain = Parser->RxRetain;
    switch (Parser->RxQos) {
    case qtAT_MOST_ONCE:
        if (OnMsg)
            OnMsg(this, aTopic, aMessage, qtAT_MOST_ONCE, retain);
        break;
    case qtAT_LEAST_ONCE:
        Parser->SendPubAck(anID);
        if (OnMsg)
            OnMsg(this, aTopic, aMessage, qtAT_LEAST_ONCE, retain);
        break;
    case qtEXACTLY_ONCE:
        // Delivered when it comes, its identifier kept until the PUBREL: a
        // copy sent again before that is the same message (MQTT 3.1.1
        // allows either way). So a new session loses nothing received.
        if (Releasables.GetMsg(anID)) {
            Parser->SendPubRec(anID);
            if (OnMon)
                Mon("Message " + IdText(anID) + " already delivered.");
        } else if (Releasables.Count() >= MaxUnreleasedCount) {
            // Not acknowledged: a broker that releases nothing cannot fill memory.
            DropConnection(QStringLiteral("More than %1 QoS 2 messages awaiting release").arg(MaxUnreleasedCount));
        } else {
            Parser->SendPubRec(anID);
            // Kept first: the handler may re-enter the client.
            Releasables.AddMsg(anID, QByteArray(), QByteArray(), qtEXACTLY_ONCE, 0, 0, retain);
            if (OnMon)
                Mon("Message " + IdText(anID) + " delivered, identifier kept.");
            if (OnMsg)
                OnMsg(this, aTopic, aMessage, qtEXACTLY_ONCE, retain);
        }
        break;
    default:
        break;
    }
}

void TMQTTClient::HandlePubRel(uint16_t anID)
{
    if (Releasables.GetMsg(anID)) {
        // Delivered when it came: the identifier is free again.
        Releasables.DelMsg(anID);
        if (OnMon)
            Mon("REL Message " + IdText(anID) + " removed from storage.");
    } else {
        if (OnMon)
            Mon("REL Message " + IdText(anID) + " has been already removed from storage.");
    }
    Parser->SendPubComp(anID);
}

void TMQTTClient::WrongAcknowledgement(const char* aKind, const TMQTTPacket& aPacket)
{
    QString what;
    switch (aPacket.State.Type()) {
    case mtPUBLISH: {
        const int qos = aPacket.State.Qos();
        what = QStringLiteral("PUBLISH QoS %1 „%2“").arg(qos).arg(QString::fromUtf8(PublishTopic(aPacket.Msg)));
        if (qos == 2 && aPacket.Publishing())
            what = TUiText::tr("%1, noch ohne PUBREC").arg(what);
        break;
    }
    case mtSUBSCRIBE:
        what = QStringLiteral("SUBSCRIBE „%1“").arg(TopicList(FilterTopics(aPacket.Msg)));
        break;
    default:
        what = QStringLiteral("UNSUBSCRIBE „%1“").arg(TopicList(FilterTopics(aPacket.Msg)));
        break;
    }
    // The packet stays in flight: the next connection sends it again.
    DropConnection(TUiText::tr("Protokollfehler des Brokers: %1 für Paket %2 (%3)")
                       .arg(QString::fromLatin1(aKind))
                       .arg(aPacket.ID)
                       .arg(what));
}

void TMQTTClient::ForbiddenPacket(const QString& aWhat)
{
    DropConnection(TUiText::tr("Protokollfehler des Brokers: %1").arg(aWhat));
}

void TMQTTClient::NoteCompleted()
{
    FFlow.Completed();
}

void TMQTTClient::HandlePubAck(uint16_t anID)
{
    if (TMQTTPacket* p = InFlight.GetPacket(anID)) {
        if (p->State.Take(mtPUBACK) == TMQTTAckVerdict::Wrong) {
            WrongAcknowledgement("PUBACK", *p);
            return;
        }
        InFlight.DelPacket(anID);
        NoteCompleted();
    }
    if (OnMon)
        Mon("ACK Message " + IdText(anID) + " disposed of.");
    SendQueued();
}

void TMQTTClient::HandlePubComp(uint16_t anID)
{
    if (TMQTTPacket* p = InFlight.GetPacket(anID)) {
        if (p->State.Take(mtPUBCOMP) == TMQTTAckVerdict::Wrong) {
            WrongAcknowledgement("PUBCOMP", *p);
            return;
        }
        InFlight.DelPacket(anID);
        NoteCompleted();
    } else if (FReservedIDs.erase(anID) != 0) {
        // A given-up message the broker held is done with.
        NoteCompleted();
    }
    if (OnMon)
        Mon("COMP Message " + IdText(anID) + " disposed of.");
    SendQueued();
}

void TMQTTClient::HandleUnsubAck(uint16_t anID)
{
    if (TMQTTPacket* p = InFlight.GetPacket(anID)) {
        if (p->State.Take(mtUNSUBACK) == TMQTTAckVerdict::Wrong) {
            WrongAcknowledgement("UNSUBACK", *p);
            return;
        }
        InFlight.DelPacket(anID);
    }
    // The broker took the topics away: no connection sends them again.
    for (auto it = FUnsubscribing.begin(); it != FUnsubscribing.end();)
        it = it->ID == anID && it->SentOn == FConnectionNumber ? FUnsubscribing.erase(it) : std::next(it);
    if (OnMon)
        Mon("Message " + IdText(anID) + " disposed of.");
}

void TMQTTClient::HandlePubRec(uint16_t anID)
{
    if (TMQTTPacket* p = InFlight.GetPacket(anID)) {
        switch (p->State.Take(mtPUBREC)) {
        case TMQTTAckVerdict::Wrong:
            WrongAcknowledgement("PUBREC", *p);
            return;
        case TMQTTAckVerdict::Taken:
            p->Counter = RetryTime();
            // The broker has the message: the PUBREL's attempts count from
            // here (a broker that lost older ones must not take this one
            // down with them).
            p->Retries = 0;
            // PUBRELs are re-sent in the order their PUBRECs came.
            p = InFlight.Append(InFlight.Remove(p));
            if (OnMon)
                Mon("REC Message " + IdText(anID) + " recorded.");
            break;
        default:
            p->Counter = RetryTime();
            if (OnMon)
                Mon("REC Message " + IdText(anID) + " already recorded.");
            break;
        }
    } else {
        if (OnMon)
            Mon("REC Message " + IdText(anID) + " not found.");
    }
    Parser->SendPubRel(anID, false);
    // The PUBREL is its last copy now.
    if (TMQTTPacket* p = InFlight.GetPacket(anID)) {
        p->SentOn = FConnectionNumber;
        p->SentEnd = FStreamOut;
        p->AliveMark = Parser->PacketsReceived();
    }
}

void TMQTTClient::HandleSubAck(uint16_t anID, const TMQTTQosArray& Qoss)
{
    if (TMQTTPacket* p = InFlight.GetPacket(anID)) {
        if (p->State.Take(mtSUBACK) == TMQTTAckVerdict::Wrong) {
            WrongAcknowledgement("SUBACK", *p);
            return;
        }
    }
    InFlight.DelPacket(anID);
    if (OnMon)
        Mon("Message " + IdText(anID) + " disposed of.");
    const int last = qMin<int>(int(Qoss.size()) - 1, 254);
    for (int p = 0; p <= last; ++p)
        for (TMQTTSubscription& s : Subscriptions)
            if ((s.Number >> 16) == anID && ((s.Number >> 8) & 0xFF) == uint32_t(p))
                s.Number = uint32_t(Qoss[p]) + 0xFF00;
    if (OnSubAck)
        OnSubAck(this);
}

uint16_t TMQTTClient::NextMessageID()
{
    // Only packets in flight and reserved identifiers hold one: with one
    // free the walk ends within as many steps as are taken.
    if (InFlight.Count() + qsizetype(FReservedIDs.size()) >= 65535) {
        if (OnMon)
            Mon(QStringLiteral("No free message identifier."));
        return 0;
    }
    do
        FMessageID = FMessageID == 65535 ? 1 : FMessageID + 1;
    while (InFlight.GetPacket(FMessageID) || FReservedIDs.count(FMessageID));
    return FMessageID;
}

QString TMQTTClient::Publish(const QByteArray& aTopic, const QByteArray& aMessage, TMQTTQOSType aQos, bool aRetain)
{
    if (LocalBounce && OnMsg) {
        for (const TMQTTSubscription& s : Subscriptions)
            if (LocalTopicMatch(s.Topic.toUtf8(), aTopic)) {
                Parser->RxQos = aQos;
                OnMsg(this, aTopic, aMessage, aQos, false);
                break;
            }
    }
    const QString topic = QString::fromUtf8(aTopic);
    if (!FEnable && FLoginRefused)
        return Refuse(TUiText::tr("„%1“ nicht gesendet: Anmeldung beim Broker abgelehnt (%2)").arg(topic, FConnectFault));
    if (aQos != qtAT_LEAST_ONCE && aQos != qtEXACTLY_ONCE) {
        // Nothing to keep it for: it goes now or not at all.
        if (FClosing || Link->State() != wsConnected)
            return Refuse(TUiText::tr("„%1“ nicht gesendet: keine Verbindung zum Broker").arg(topic));
        // Handed to a socket with nothing waiting, it is not judged by the
        // unsent bound, however large.
        const bool alone = FAnswers.isEmpty() && Link->UnsentByteCount() == 0;
        if (alone) {
            FLoneStart = FStreamOut;
            FLoneEnd = std::numeric_limits<qint64>::max();
        }
        Parser->SendPublish(0, aTopic, aMessage, aQos, false, aRetain);
        if (alone)
            FLoneEnd = FStreamOut;
        return {};
    }
    if (Queued.Count() >= MaxQueuedCount)
        return Refuse(TUiText::tr("„%1“ abgelehnt: %2 Nachrichten warten bereits auf den Versand")
                          .arg(topic)
                          .arg(Queued.Count()));
    if (Queued.Bytes() + aTopic.size() + aMessage.size() > MaxQueuedBytes)
        return Refuse(TUiText::tr("„%1“ abgelehnt: mehr als %2 Bytes würden auf den Versand warten")
                          .arg(topic)
                          .arg(MaxQueuedBytes));
    Queued.Push({aTopic, aMessage, aQos, aRetain});
    SendQueued();
    return {};
}

void TMQTTClient::UpsertSubscription(const QString& aTopic, uint32_t aNumber)
{
    // A packet built while not connected is dropped: then no connection has it.
    const uint32_t sentOn = Link->State() == wsConnected ? FConnectionNumber : 0;
    // Subscribed again: its UNSUBSCRIBE, if still pending, goes no more.
    FUnsubscribing.remove(aTopic);
    for (TMQTTSubscription& s : Subscriptions)
        if (s.Topic == aTopic) {
            s.Number = aNumber;
            s.SentOn = sentOn;
            return;
        }
    Subscriptions.push_back({aTopic, aNumber, sentOn});
}

void TMQTTClient::Subscribe(const TMQTTSubscriptionList& Topics)
{
    if (Topics.empty())
        return;
    const uint16_t id = NextMessageID();
    if (id == 0)
        return;
    TMQTTTopicList wire;
    for (size_t i = 0; i < Topics.size(); ++i) {
        const uint32_t qos = Topics[i].Number & 3;
        const uint32_t number = i < 255 ? uint32_t(id) * 65536 + qos + uint32_t(i) * 256 : qos;
        UpsertSubscription(Topics[i].Topic, number);
        wire.push_back({Topics[i].Topic.toUtf8(), TMQTTQOSType(qos)});
    }
    Parser->SendSubscribe(id, wire);
}

void TMQTTClient::Subscribe(const QString& aTopic, TMQTTQOSType aQos)
{
    if (aTopic.isEmpty())
        return;
    const uint16_t id = NextMessageID();
    if (id == 0)
        return;
    UpsertSubscription(aTopic, uint32_t(id) * 65536 + (aQos & 3));
    Parser->SendSubscribe(id, aTopic.toUtf8(), aQos);
}

void TMQTTClient::Unsubscribe(const QStringList& Topics)
{
    if (Topics.isEmpty())
        return;
    const uint16_t id = NextMessageID();
    // Kept until the broker acknowledges it: an UNSUBSCRIBE lost with the
    // line, or built while there was no connection, goes again on the next
    // connection of a kept session.
    const uint32_t sentOn = id != 0 && !FClosing && Link->State() == wsConnected ? FConnectionNumber : 0;
    TMQTTTopicList wire;
    for (const QString& t : Topics) {
        for (int i = int(Subscriptions.size()) - 1; i >= 0; --i)
            if (Subscriptions[i].Topic == t) {
                Subscriptions.erase(Subscriptions.begin() + i);
                break;
            }
        FUnsubscribing.insert(t, {id, sentOn});
        wire.push_back({t.toUtf8(), qtAT_MOST_ONCE});
    }
    if (id == 0)
        return;
    Parser->SendUnsubscribe(id, wire);
}

void TMQTTClient::SendPendingUnsubscribes()
{
    QStringList topics;
    for (auto it = FUnsubscribing.cbegin(); it != FUnsubscribing.cend(); ++it)
        if (it->SentOn != FConnectionNumber)
            topics << it.key();
    if (topics.isEmpty())
        return;
    const uint16_t id = NextMessageID();
    if (id == 0)
        return;
    topics.sort();
    TMQTTTopicList wire;
    for (const QString& t : topics) {
        FUnsubscribing.insert(t, {id, FConnectionNumber});
        wire.push_back({t.toUtf8(), qtAT_MOST_ONCE});
    }
    if (OnMon)
        Mon(QStringLiteral("Unsubscribing again: %1").arg(topics.join(QStringLiteral(", "))));
    Parser->SendUnsubscribe(id, wire);
}

void TMQTTClient::Unsubscribe(const QString& aTopic)
{
    if (aTopic.isEmpty())
        return;
    Unsubscribe(QStringList{aTopic});
}

void TMQTTClient::Ping()
{
    Parser->SendPing();
}

void TMQTTClient::SetWill(const QByteArray& aTopic, const QByteArray& aMessage, TMQTTQOSType aQos, bool aRetain)
{
    Parser->SetWill(aTopic, aMessage, aQos, aRetain);
}

bool TMQTTClient::LocalTopicMatch(const QByteArray& aFilter, const QByteArray& aTopic)
{
    // The same rules as the broker resource's dispatch, byte for byte.
    return mqtt_topics::Matches(QByteArrayView(aFilter), QByteArrayView(aTopic));
}
