#pragma once
// MQTT 3.1 client: one event-driven TCP connection to a broker, re-issue of
// unacknowledged packets, QoS 2 hand-over, subscriptions and reconnects.
#include "live/mqtt_parser.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TWSocket;

struct TMQTTPacket
{
    uint16_t ID = 0;
    QDateTime Stamp;
    uint32_t Counter = 0;
    int32_t Retries = 0;
    bool Publishing = true;
    QByteArray Msg;
    void Assign(const TMQTTPacket& aSource) { *this = aSource; }
};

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

// Owning list of entries looked up by message identifier.
template <class T>
class TMQTTStore
{
public:
    TMQTTStore() : Stamp(QDateTime::currentDateTime()) {}
    int Count() const { return int(List.size()); }
    T* GetItem(int aIndex) const { return aIndex >= 0 && aIndex < Count() ? List[aIndex].get() : nullptr; }
    void SetItem(int aIndex, std::unique_ptr<T> aItem)
    {
        if (aIndex >= 0 && aIndex < Count())
            List[aIndex] = std::move(aItem);
    }
    T* Get(uint16_t anID) const
    {
        for (const auto& e : List)
            if (e->ID == anID)
                return e.get();
        return nullptr;
    }
    void Del(uint16_t anID)
    {
        for (int i = Count() - 1; i >= 0; --i)
            if (List[i]->ID == anID) {
                List.erase(List.begin() + i);
                return;
            }
    }
    T* Append(std::unique_ptr<T> aItem)
    {
        List.push_back(std::move(aItem));
        return List.back().get();
    }
    std::unique_ptr<T> Remove(T* aItem)
    {
        for (auto it = List.begin(); it != List.end(); ++it)
            if (it->get() == aItem) {
                std::unique_ptr<T> out = std::move(*it);
                List.erase(it);
                return out;
            }
        return nullptr;
    }
    void Clear() { List.clear(); }
    void Assign(const TMQTTStore& aOther)
    {
        Clear();
        for (const auto& e : aOther.List)
            List.push_back(std::make_unique<T>(*e));
    }

    std::vector<std::unique_ptr<T>> List;
    QDateTime Stamp;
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

// A subscribed topic filter with its attached number (QoS in bits 0-1; while
// a multi-topic SUBSCRIBE waits for its SUBACK, position in bits 8-15 and the
// packet identifier in bits 16-31).
struct TMQTTSubscription
{
    QString Topic;
    uint32_t Number = 0;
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

    TMQTTClient();
    ~TMQTTClient();
    TMQTTClient(const TMQTTClient&) = delete;
    TMQTTClient& operator=(const TMQTTClient&) = delete;

    void Activate(bool Enable);
    bool Enabled() const { return FEnable; }
    bool Online() const { return FOnline; }

    void Publish(const QByteArray& aTopic, const QByteArray& aMessage, TMQTTQOSType aQos, bool aRetain);
    void Subscribe(const TMQTTSubscriptionList& Topics);
    void Subscribe(const QString& aTopic, TMQTTQOSType aQos);
    void Unsubscribe(const QStringList& Topics);
    void Unsubscribe(const QString& aTopic);
    void Ping();
    // Next free message identifier (never 0); 0 when all 65535 are in flight.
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

    TMQTTMonEvent OnMon;
    TNotifyEvent OnOnline;
    TMQTTDisconnectEvent OnOffline;
    TNotifyEvent OnEnableChange;
    TMQTTMsgEvent OnMsg;
    TMQTTFailureEvent OnFailure;
    TMQTTClientIDEvent OnClientID;

    std::unique_ptr<TWSocket> Link;
    std::unique_ptr<TMQTTParser> Parser;
    TMQTTPacketStore InFlight;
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
    void StartWatchdog();

    void HandleSend(uint16_t anID, int32_t Retry, const QByteArray& aStream);
    void HandleConnAck(uint8_t aCode);
    void HandlePublish(uint16_t anID, const QByteArray& aTopic, const QByteArray& aMessage);
    void HandlePubRel(uint16_t anID);
    void HandlePubRec(uint16_t anID);
    void HandleSubAck(uint16_t anID, const TMQTTQosArray& Qoss);
    void HandleMalformed(const QString& aReason);
    void SessionConnected(uint16_t aError);
    void SessionClosed();
    void DataAvailable(uint16_t aError);
    void UpsertSubscription(const QString& aTopic, uint32_t aNumber);

    uint16_t FMessageID = 0;
    bool FEnable = false;
    bool FOnline = false;
    bool FGraceful = false;
    // timers 1 (connect), 2 (keep-alive), 3 (retry pass), 4 (silent-broker
    // watchdog after a PINGREQ), 5 (connect attempt time-out)
    QTimer* FTimers[6] = {};
};
