#pragma once
// MQTT 3.1 client: one event-driven TCP connection to a broker, re-issue of
// unacknowledged packets, QoS 2 hand-over, subscriptions and reconnects.
#include "live/mqtt_delivery.h"
#include "live/mqtt_flow.h"
#include "live/mqtt_liveness.h"
#include "live/mqtt_parser.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QTimer;
class TWSocket;

// Why the broker refused a login (CONNACK return codes 1-5, any other code),
// in the interface language.
QString ConnAckRefusalText(uint8_t aCode);
// Why an attempt ended before the broker answered, from the socket's error
// code; aHost names the broker's address in a failed name lookup.
QString ConnectErrorText(int aCode, const QString& aHost);
// The broker editor's command that starts a new session, as the advice
// of a stalled queue names it.
QString NewSessionCommandText();

struct TMQTTPacket
{
    uint16_t ID = 0;
    QDateTime Stamp;
    // Retry-pass ticks until it falls due again (0: not timed).
    uint32_t Counter = 0;
    // Re-sends that were attempts: on a live connection, the broker heard
    // from since the copy before (see TMQTTDelivery::RetryDue).
    int32_t Retries = 0;
    // Where it stands in its handshake and what may go next (see TMQTTDelivery).
    TMQTTDelivery State;
    // True while the packet itself is to be re-sent; false once a PUBREC
    // came, after which only its PUBREL goes.
    bool Publishing() const { return State.Sending(); }
    QByteArray Msg;
    // Where its last copy went: the connection (TMQTTClient::ConnectionNumber)
    // and the position in that connection's outgoing stream just past it.
    uint32_t SentOn = 0;
    qint64 SentEnd = 0;
    // Packets received from the broker when its last copy went: a broker
    // that sent nothing since may not have read it, and a re-send then is
    // no attempt.
    quint64 AliveMark = 0;
    // Its PUBREL went unanswered past its attempts once already: the user
    // was told, and (in a kept session) a new connection sent it again.
    bool Held = false;
    void Assign(const TMQTTPacket& aSource) { *this = aSource; }
};
inline qint64 EntryBytes(const TMQTTPacket& aPacket) { return aPacket.Msg.size(); }

struct TMQTTMessage
{
    uint16_t ID = 0;
    QDateTime Stamp;
    QDateTime LastUsed;
    TMQTTQOSType Qos = qtAT_MOST_ONCE;
    bool Retained = false;
    uint32_t Counter = 0;
    int32_t Retries = 0;
    QByteArray Topic;
    QByteArray Message;
    void Assign(const TMQTTMessage& aSource) { *this = aSource; }
};
inline qint64 EntryBytes(const TMQTTMessage& aMessage) { return aMessage.Topic.size() + aMessage.Message.size(); }

// Owning list of entries in the order they were added, looked up by message
// identifier in constant time. Identifiers are unique: adding one that is
// already held replaces that entry.
template <class T>
class TMQTTStore
{
public:
    using TList = std::list<std::unique_ptr<T>>;

    TMQTTStore() : Stamp(QDateTime::currentDateTime()) {}
    TMQTTStore(const TMQTTStore&) = delete;
    TMQTTStore& operator=(const TMQTTStore&) = delete;

    int Count() const { return int(fList.size()); }
    // Bytes the entries hold (packets, or topics and payloads).
    qint64 Bytes() const { return fBytes; }
    // Entry at an index (a walk: for tests and single look-ups), nil outside the list.
    T* GetItem(int aIndex) const
    {
        if (aIndex < 0 || aIndex >= Count())
            return nullptr;
        auto it = fList.begin();
        std::advance(it, aIndex);
        return it->get();
    }
    T* Get(uint16_t anID) const
    {
        const auto it = fIndex.find(anID);
        return it == fIndex.end() ? nullptr : it->second->get();
    }
    void Del(uint16_t anID)
    {
        const auto it = fIndex.find(anID);
        if (it == fIndex.end())
            return;
        fBytes -= EntryBytes(**it->second);
        fList.erase(it->second);
        fIndex.erase(it);
    }
    T* Append(std::unique_ptr<T> aItem)
    {
        Del(aItem->ID);
        fBytes += EntryBytes(*aItem);
        fList.push_back(std::move(aItem));
        fIndex[fList.back()->ID] = std::prev(fList.end());
        return fList.back().get();
    }
    // Takes the entry out without freeing it; nil when it is not held.
    std::unique_ptr<T> Remove(T* aItem)
    {
        const auto it = aItem ? fIndex.find(aItem->ID) : fIndex.end();
        if (it == fIndex.end() || it->second->get() != aItem)
            return nullptr;
        std::unique_ptr<T> out = std::move(*it->second);
        fBytes -= EntryBytes(*out);
        fList.erase(it->second);
        fIndex.erase(it);
        return out;
    }
    void Clear()
    {
        fIndex.clear();
        fList.clear();
        fBytes = 0;
    }
    void Assign(const TMQTTStore& aOther)
    {
        Clear();
        for (const auto& e : aOther.fList)
            Append(std::make_unique<T>(*e));
    }
    // The entries, oldest first; iterators stay valid while other entries
    // are added or removed.
    const TList& Items() const { return fList; }

    QDateTime Stamp;

private:
    TList fList;
    std::unordered_map<uint16_t, typename TList::iterator> fIndex;
    qint64 fBytes = 0;
};

class TMQTTPacketStore : public TMQTTStore<TMQTTPacket>
{
public:
    TMQTTPacket* AddPacket(uint16_t anID, const QByteArray& aMsg, int32_t aRetry, uint32_t aCount);
    void DelPacket(uint16_t anID) { Del(anID); }
    TMQTTPacket* GetPacket(uint16_t anID) const { return Get(anID); }
};

class TMQTTMessageStore : public TMQTTStore<TMQTTMessage>
{
public:
    TMQTTMessage* AddMsg(uint16_t anID, const QByteArray& aTopic, const QByteArray& aMessage, TMQTTQOSType aQos,
                         int32_t aRetry, uint32_t aCount, bool aRetained = false);
    void DelMsg(uint16_t anID) { Del(anID); }
    TMQTTMessage* GetMsg(uint16_t anID) const { return Get(anID); }
};

// A QoS 1 or 2 message waiting for room in the window of unacknowledged
// publishes. It takes its message identifier only when it is sent.
struct TMQTTQueuedPublish
{
    QByteArray Topic;
    QByteArray Message;
    TMQTTQOSType Qos = qtAT_LEAST_ONCE;
    bool Retain = false;
};

// The topic, payload, QoS and retain flag of a complete PUBLISH packet;
// false when it holds no topic.
bool SplitPublish(const QByteArray& aPacket, TMQTTQueuedPublish& aOut);

// The messages waiting for the window, oldest first.
class TMQTTPublishQueue
{
public:
    int Count() const { return int(fItems.size()); }
    // Bytes the topics and payloads hold.
    qint64 Bytes() const { return fBytes; }
    const std::deque<TMQTTQueuedPublish>& Items() const { return fItems; }
    void Push(TMQTTQueuedPublish aItem)
    {
        fBytes += aItem.Topic.size() + aItem.Message.size();
        fItems.push_back(std::move(aItem));
    }
    // Puts messages before the others, in the order given.
    void PushFront(std::vector<TMQTTQueuedPublish> aItems)
    {
        for (const TMQTTQueuedPublish& m : aItems)
            fBytes += m.Topic.size() + m.Message.size();
        fItems.insert(fItems.begin(), std::make_move_iterator(aItems.begin()), std::make_move_iterator(aItems.end()));
    }
    TMQTTQueuedPublish Pop()
    {
        TMQTTQueuedPublish out = std::move(fItems.front());
        fItems.pop_front();
        fBytes -= out.Topic.size() + out.Message.size();
        return out;
    }
    void Clear()
    {
        fItems.clear();
        fBytes = 0;
    }

private:
    std::deque<TMQTTQueuedPublish> fItems;
    qint64 fBytes = 0;
};

// A subscribed topic filter with its attached number (QoS in bits 0-1; while
// a multi-topic SUBSCRIBE waits for its SUBACK, position in bits 8-15 and the
// packet identifier in bits 16-31).
struct TMQTTSubscription
{
    QString Topic;
    uint32_t Number = 0;
    // The connection (TMQTTClient::ConnectionNumber) whose SUBSCRIBE carried
    // it; 0 when none did yet. Subscriptions are sent once per connection.
    uint32_t SentOn = 0;
};
using TMQTTSubscriptionList = std::vector<TMQTTSubscription>;

class TMQTTClient
{
public:
    using TMQTTMonEvent = std::function<void(TMQTTClient* Sender, const QString& aStr)>;
    using TNotifyEvent = std::function<void(TMQTTClient* Sender)>;
    using TMQTTDisconnectEvent = std::function<void(TMQTTClient* Sender, bool Graceful)>;
    using TMQTTMsgEvent = std::function<void(TMQTTClient* Sender, const QByteArray& aTopic, const QByteArray& aMessage,
                                             TMQTTQOSType aQos, bool aRetained)>;
    using TMQTTFailureEvent = std::function<void(TMQTTClient* Sender, int32_t aReason, bool& CloseClient)>;
    using TMQTTClientIDEvent = std::function<void(TMQTTClient* Sender, QByteArray& aClientID)>;
    // The broker broke the protocol or a bound (malformed packet, CONNACK
    // while online, too many unreleased QoS 2 messages, answers it does not
    // read); the connection is being dropped and is opened again after
    // ReconnectDelay.
    using TMQTTProtocolErrorEvent = std::function<void(TMQTTClient* Sender, const QString& aReason)>;
    // An attempt failed (or a connection was lost) for the reason given, in
    // the interface language; ConnectFault holds it.
    using TMQTTConnectFaultEvent = std::function<void(TMQTTClient* Sender, const QString& aFault)>;
    // Messages will not reach the broker: a publish was refused, a message
    // was given up after its retries, or a new session gave up the QoS 2
    // messages that waited for their acknowledgement (a second copy could
    // deliver one twice; QoS 1 messages go again). The reason, in the
    // interface language, says which and why.
    using TMQTTUndeliveredEvent = std::function<void(TMQTTClient* Sender, const QString& aReason)>;
    // Something the user should know about messages that wait for the
    // broker, in the interface language: a PUBREL the broker left unanswered
    // past its attempts (OnUnconfirmed, once per message), or waiting
    // messages that make no progress (OnStalled, see TMQTTFlow).
    using TMQTTNoticeEvent = std::function<void(TMQTTClient* Sender, const QString& aText)>;

    // Bytes one read event takes from the socket; the event loop runs
    // before the next read, however fast the broker sends.
    static constexpr int ReadBound = 64 * 1024;
    // Packets handled in one turn of the event loop: the rest of a read
    // waits for the next turn, so small packets (a flood of PUBRELs) hold
    // the loop no longer than large ones.
    static constexpr int PacketsPerTurn = 1024;
    // QoS 1 and 2 messages that may wait for their acknowledgement at once
    // (a QoS 2 message until its PUBCOMP); the rest wait in Queued, in
    // order, until acknowledgements free the window (see TMQTTFlow).
    static constexpr int SendWindow = TMQTTFlow::SendWindow;
    static constexpr qint64 SendWindowBytes = TMQTTFlow::SendWindowBytes;
    // The window in use (see TMQTTFlow).
    int Window() const { return FFlow.Window(); }

    TMQTTClient();
    ~TMQTTClient();
    TMQTTClient(const TMQTTClient&) = delete;
    TMQTTClient& operator=(const TMQTTClient&) = delete;

    void Activate(bool Enable);
    bool Enabled() const { return FEnable; }
    bool Online() const { return FOnline; }
    // Why the last attempt failed or the last connection was lost (refused
    // login, refused connection, name not found, time-out, refused
    // certificate ...); empty once online.
    const QString& ConnectFault() const { return FConnectFault; }
    // The broker refused the login and the client switched itself off; a
    // publish is refused with that reason until the client is enabled again.
    bool LoginRefused() const { return FLoginRefused; }
    // What waits for the broker: how many messages in all, of those how
    // many wait for an acknowledgement and how often they were sent, how
    // many were not sent yet, their topics; empty when none does.
    QString InFlightSummary() const;
    // Identifiers of QoS 2 messages given up that the broker may still hold:
    // not handed out again until it answers or a clean session starts.
    int ReservedIDs() const { return int(FReservedIDs.size()); }
    // The QoS 1 and 2 messages that wait for the broker: sent and not
    // acknowledged, and queued.
    int Waiting() const;
    // Every connection, reconnects included, speaks TLS (the socket forgets
    // it at each close). A socket that had TLS enabled when the client was
    // activated counts as set up for TLS.
    bool SslEnable() const { return FSslEnable; }
    void SetSslEnable(bool aValue) { FSslEnable = aValue; }

    // QoS 1 and 2 messages join Queued and leave in order as the window
    // has room, on this connection or the next; QoS 0 goes out at once.
    // Returns why the message was refused (the queue is full; QoS 0 without
    // a connection; the login was refused), empty when it was taken. A
    // refusal is reported through OnUndelivered too.
    QString Publish(const QByteArray& aTopic, const QByteArray& aMessage, TMQTTQOSType aQos, bool aRetain);
    void Subscribe(const TMQTTSubscriptionList& Topics);
    void Subscribe(const QString& aTopic, TMQTTQOSType aQos);
    void Unsubscribe(const QStringList& Topics);
    void Unsubscribe(const QString& aTopic);
    void Ping();
    // A new session: the connection (if any) ends, and the next one is made
    // once with a clean session, whatever Clean says. The broker forgets
    // what it held for the client; QoS 1 messages in flight go again, QoS 2
    // ones are given up and counted (OnUndelivered).
    void StartNewSession();
    // Topics unsubscribed whose UNSUBACK has not come: a kept session sends
    // them again on each new connection until it does.
    int UnsubscribesPending() const { return int(FUnsubscribing.size()); }
    // Next free message identifier (never 0); 0 when all 65535 are taken.
    // Only packets in flight and reserved identifiers hold one, so the
    // search ends at the first gap.
    uint16_t NextMessageID();
    void SetWill(const QByteArray& aTopic, const QByteArray& aMessage, TMQTTQOSType aQos, bool aRetain);
    void Mon(const QString& aStr);

    // Connection settings.
    QString Host;
    int32_t Port = 1883;
    bool LocalBounce = false;
    bool AutoSubscribe = false;
    bool Broker = false;
    // Seconds a connect attempt (up to the CONNACK) may take before it is
    // abandoned (0: no bound).
    uint16_t ConnectTimeout = 0;
    // Milliseconds between a lost connection and the next attempt.
    int ReconnectDelay = 6000;
    // Bound of the QoS 2 messages received and not yet released (PUBREL):
    // each keeps its identifier; a broker that goes past it loses the
    // connection.
    int MaxUnreleasedCount = 10000;
    // Bytes the socket may hold because the broker does not read them (its
    // queues; over TLS the plain bytes waiting to be encrypted as well); a
    // broker that lets more pile up loses the connection. Publishes of the
    // window, and a publish handed to a socket with nothing waiting, do not
    // count: they are the client's own, bounded sends, however large. Queued
    // is kept for the next connection.
    qint64 MaxUnsentBytes = 16 * 1024 * 1024;
    // Bounds of Queued: a publish past either is refused with its reason.
    int MaxQueuedCount = 250000;
    qint64 MaxQueuedBytes = 128 * 1024 * 1024;
    // Milliseconds a graceful close may take to send what is queued,
    // DISCONNECT last, to a broker that reads slowly or not at all.
    int CloseGrace = 10000;
    // Milliseconds the waiting messages must make no progress until
    // OnStalled tells so (see TMQTTFlow).
    qint64 StallReportAfter() const { return FFlow.StallReportAfter; }
    void SetStallReportAfter(qint64 aMs) { FFlow.StallReportAfter = aMs; }

    // Settings kept in the parser.
    QByteArray ClientID() const { return Parser->ClientID; }
    void SetClientID(const QByteArray& a) { Parser->ClientID = a; }
    uint16_t KeepAlive() const { return Parser->KeepAlive(); }
    void SetKeepAlive(uint16_t a) { Parser->SetKeepAlive(a); }
    int32_t MaxRetries() const { return Parser->MaxRetries; }
    void SetMaxRetries(int32_t a) { Parser->MaxRetries = uint16_t(a); }
    uint32_t RetryTime() const { return Parser->RetryTime; }
    void SetRetryTime(uint32_t a) { Parser->RetryTime = uint16_t(a); }
    bool Clean() const { return Parser->Clean; }
    void SetClean(bool a) { Parser->Clean = a; }
    QByteArray Username() const { return Parser->UserName; }
    void SetUsername(const QByteArray& a) { Parser->UserName = a; }
    QByteArray Password() const { return Parser->Password; }
    void SetPassword(const QByteArray& a) { Parser->Password = a; }
    // The largest packet accepted from the broker (remaining length in bytes).
    int32_t MaxPacketSize() const { return Parser->MaxPacketSize; }
    void SetMaxPacketSize(int32_t a) { Parser->MaxPacketSize = a; }

    // Counts the connections made (1 for the first); see TMQTTSubscription.SentOn.
    uint32_t ConnectionNumber() const { return FConnectionNumber; }
    // The read path after the socket read: bytes as they came from the
    // broker. At most PacketsPerTurn packets are handled at once; the rest
    // follows in later turns of the event loop (posted events).
    void ReceivedData(const char* aData, qsizetype aSize);
    // Bytes read and not handled yet.
    bool ReadPending() const { return FBacklogPos < FBacklog.size(); }

    TMQTTMonEvent OnMon;
    TNotifyEvent OnOnline;
    TMQTTDisconnectEvent OnOffline;
    TNotifyEvent OnEnableChange;
    TMQTTMsgEvent OnMsg;
    TMQTTFailureEvent OnFailure;
    TMQTTClientIDEvent OnClientID;
    TMQTTProtocolErrorEvent OnProtocolError;
    TMQTTConnectFaultEvent OnConnectFault;
    TMQTTUndeliveredEvent OnUndelivered;
    // A PUBREL the broker left unanswered past its attempts (see TMQTTNoticeEvent).
    TMQTTNoticeEvent OnUnconfirmed;
    // The waiting messages make no progress (see TMQTTFlow).
    TMQTTNoticeEvent OnStalled;
    // A SUBACK was taken into Subscriptions (a refused topic holds 0x80).
    TNotifyEvent OnSubAck;

    std::unique_ptr<TWSocket> Link;
    std::unique_ptr<TMQTTParser> Parser;
    TMQTTPacketStore InFlight;
    // QoS 1 and 2 messages not sent yet (the window was full, or there was
    // no connection), oldest first. Never sent, they are no session state:
    // they stay across reconnects and clean sessions.
    TMQTTPublishQueue Queued;
    // The identifiers of QoS 2 messages received and delivered, kept until
    // the broker releases them (PUBREL): a second copy before that is the
    // same message and is not delivered again. (Delivered when they come,
    // as MQTT 3.1.1 allows: a new session loses none of them.)
    TMQTTMessageStore Releasables;
    TMQTTSubscriptionList Subscriptions;

    // Local topic matching used for LocalBounce.
    static bool LocalTopicMatch(const QByteArray& aFilter, const QByteArray& aTopic);

private:
    void StartTimer(int aTimer, int aMilliseconds);
    void StopTimer(int aTimer);
    void TimerFired(int aTimer);
    void ConnectTimerFired();
    void RetryPass();
    // An answer is awaited from now on (see TMQTTLiveness): the watchdog runs.
    void Expect();
    // Sets timers 2 and 4 to what FLiveness says.
    void ArmLiveness();
    // Milliseconds on the client's monotonic clock.
    qint64 Now() const { return FClock.elapsed(); }

    void HandleSend(uint16_t anID, int32_t Retry, const QByteArray& aStream);
    // Sends a packet (or adds it to the answers of the read under way) and
    // keeps a copy in InFlight when it waits for an acknowledgement.
    void Transmit(uint16_t anID, int32_t Retry, const QByteArray& aStream);
    // Sends bytes (or adds them to the answers of the read under way).
    void SendStream(const QByteArray& aStream);
    // Sends an entry of InFlight again where it stands: the PUBLISH with DUP
    // (SUBSCRIBE, UNSUBSCRIBE as they were), or the PUBREL once a PUBREC came.
    void Reissue(TMQTTPacket& aPacket);
    // Refuses a publish: reported and returned.
    QString Refuse(const QString& aReason);
    // Sends the answers gathered while one read was parsed, in one piece;
    // then, with aCheck, applies the unsent bound.
    void FlushAnswers(bool aCheck = true);
    // The QoS 1 and 2 PUBLISH packets sent and not acknowledged, and their bytes.
    int WindowUsed() const;
    qint64 WindowBytes() const;
    // Bytes of this connection's outgoing stream the socket has passed on.
    qint64 Written();
    // The packet's last copy still waits in the socket: the broker cannot
    // have answered it yet.
    bool StillWaiting(const TMQTTPacket& aPacket);
    // A publish the broker completed (PUBACK, PUBCOMP).
    void NoteCompleted();
    // A resumed session: what waits for an acknowledgement goes again at
    // once, in order: the PUBRELs in the order their PUBRECs came, then the
    // PUBLISHes (with DUP) in the order they were first sent; then Queued.
    void Resume();
    // A packet the broker never took ran out of retries on live
    // connections: out of InFlight (the window moves on), reported with its
    // topic; OnFailure decides whether the connection closes. The identifier
    // of a QoS 2 message stays reserved.
    void GiveUp(uint16_t anID);
    // A PUBREL ran out of retries: it stays, holding its place in the
    // window; the first time, the user is told, and a kept session ends the
    // connection so that the next one sends it again.
    void Hold(TMQTTPacket& aPacket);
    // Ends the connection from the client's side (DISCONNECT) to make a new
    // one soon after.
    void Reconnect();
    // Tells the user when the waiting messages have made no progress for a
    // while (see TMQTTFlow): what is seen, and what helps, to OnStalled.
    void CheckProgress();
    void ReportStall();
    // A new session begins (clean CONNECT): QoS 1 messages in flight go
    // again first, QoS 2 ones are given up and counted.
    void BeginNewSession();
    // The unsubscribes still pending that this connection has not carried,
    // in one UNSUBSCRIBE.
    void SendPendingUnsubscribes();
    // A packet no broker may send (a client's packet type, a reserved one,
    // wrong flag bits, a body of the wrong size): the connection is dropped.
    void ForbiddenPacket(const QString& aWhat);
    // An acknowledgement of the wrong kind for a packet in flight: the
    // broker broke the protocol; the packet stays in flight.
    void WrongAcknowledgement(const char* aKind, const TMQTTPacket& aPacket);
    // Sends from Queued what the window has room for.
    void SendQueued();
    // Drops the connection once more than MaxUnsentBytes wait in the socket.
    void CheckUnsent();
    void HandleConnAck(uint8_t aCode);
    void HandlePublish(uint16_t anID, const QByteArray& aTopic, const QByteArray& aMessage);
    void HandlePubRel(uint16_t anID);
    void HandlePubRec(uint16_t anID);
    void HandlePubAck(uint16_t anID);
    void HandlePubComp(uint16_t anID);
    void HandleUnsubAck(uint16_t anID);
    void HandleSubAck(uint16_t anID, const TMQTTQosArray& Qoss);
    // Drops the connection because of the broker: logged, the parser reset,
    // nothing more parsed, closed; the close report schedules the reconnect.
    void DropConnection(const QString& aReason, bool aAtOnce = false);
    // Ends the connection from the event loop (not from inside the socket's
    // own event): gracefully, sending what is queued, but cut after a grace
    // period; or at once, discarding it, where waiting is pointless (the
    // attempt timed out, the broker reads nothing).
    void CloseConnection(bool aAtOnce = false);
    // Cuts a connection that is still there (timer 7).
    void CutLink();
    void SessionConnected(uint16_t aError);
    void SslHandshakeDone(uint16_t aError);
    void SessionClosed(uint16_t aError);
    // The reason of the attempt under way (the first one counts).
    void SetAttemptFault(const QString& aFault);
    void SetConnectFault(const QString& aFault);
    // The attempt under way ended without a connection: named (unless a
    // reason was given already) and, while enabled, the next one scheduled.
    void EndAttempt(const QString& aFault);
    void DataAvailable(uint16_t aError);
    // One read of at most ReadBound bytes into the backlog.
    void ReadOnce();
    // Handles the next PacketsPerTurn packets of the backlog; what is left,
    // and a read owed meanwhile, follow in the next turn.
    void HandleBacklog();
    // One turn: a read when one is owed and the backlog is empty, then
    // HandleBacklog; whether it handled packets.
    bool Turn();
    // Posts the next turn (one at a time).
    void PostBacklog();
    // Forgets what was read and not handled (the connection is closing or new).
    void DropBacklog();
    void UpsertSubscription(const QString& aTopic, uint32_t aNumber);

    uint16_t FMessageID = 0;
    bool FEnable = false;
    bool FOnline = false;
    QString FConnectFault;
    bool FLoginRefused = false;
    bool FSslEnable = false;
    // An attempt is under way (from its start until the broker accepted it
    // or it ended); whether its reason is known; the socket error it met.
    bool FAttemptOpen = false;
    bool FAttemptFaulted = false;
    int FAttemptError = 0;
    bool FGraceful = false;
    // The connection is being closed: what still arrives is not parsed.
    bool FClosing = false;
    uint32_t FConnectionNumber = 0;
    // The window, and connections that end before the messages get through.
    TMQTTFlow FFlow;
    // See ReservedIDs.
    std::unordered_set<uint16_t> FReservedIDs;
    // The next connection starts a new session (StartNewSession); cleared
    // once the broker accepted one.
    bool FCleanOnce = false;
    // The current connection began a new session (clean CONNECT).
    bool FSessionClean = false;
    // The client ended the connection itself to make a new one: the next
    // attempt follows at once.
    bool FReconnectSoon = false;
    // See UnsubscribesPending: each topic with the identifier of the
    // UNSUBSCRIBE that last carried it and the connection it went on (0: none).
    struct TPendingUnsubscribe
    {
        uint16_t ID = 0;
        uint32_t SentOn = 0;
    };
    QHash<QString, TPendingUnsubscribe> FUnsubscribing;
    // Whether the broker is there (keep-alive, watchdog), on FClock.
    QElapsedTimer FClock;
    TMQTTLiveness FLiveness;
    // timers 1 (connect), 2 (keep-alive, see TMQTTLiveness), 3 (retry pass),
    // 4 (watchdog: no complete packet for 1.5 x KeepAlive after a PINGREQ or
    // since a packet began), 5 (connect attempt time-out), 6 (the rest between two reads
    // of a stream, see HandleBacklog), 7 (cut a connection being closed)
    QTimer* FTimers[8] = {};
    // A read event came during the rest, or while bytes read earlier were
    // still being handled.
    bool FReadOwed = false;
    // Bytes read and not handled yet (from FBacklogPos on), and whether a
    // turn of the event loop to handle them is posted.
    QByteArray FBacklog;
    qsizetype FBacklogPos = 0;
    bool FBacklogPosted = false;
    // Size of the read being handled and the packets it held so far.
    int FReadSize = 0;
    quint64 FReadPackets = 0;
    // Receives the posted turns; gone with the client, and its posts with it.
    QObject* FPoster = nullptr;
    // A turn is handling bytes read (a handler may run the event loop);
    // counts the drops of the backlog, so that a turn notices one.
    bool FHandling = false;
    quint64 FBacklogDrops = 0;
    // Packets read since FStreamStart (nanoseconds on FReadClock).
    QElapsedTimer FReadClock;
    qint64 FStreamStart = 0;
    quint64 FStreamPackets = 0;
    // While a turn is parsed (depth of nested ones), packets are gathered in
    // FAnswers and leave in one send when the turn is done.
    int FGatherDepth = 0;
    // The thread's event-loop level of the innermost read being parsed.
    int FGatherLoopLevel = 0;
    QByteArray FAnswers;
    // Bytes of this connection's outgoing stream so far (FAnswers included),
    // and where a publish handed to a socket with nothing waiting lies in it.
    qint64 FStreamOut = 0;
    qint64 FLoneStart = 0;
    qint64 FLoneEnd = 0;
};
