#pragma once
// Connection resources: the abstract connection (address, port, connect
// switch) and the MQTT broker, which keeps a client connected, follows its
// variables' topic filters and hands received messages to them.
#include "live/mqtt_capture.h"
#include "live/mqtt_topic_index.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TMQTTClient;
class TResourceMQTTTopic;
class TResourceMQTTVariable;

class TResourceConnection : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QString Address READ Address WRITE SetAddress)
    Q_PROPERTY(quint16 Port READ Port WRITE SetPort)
    Q_PROPERTY(bool Connect READ Connect WRITE SetConnect)
    Q_PROPERTY(bool Connected READ GetConnected)

public:
    explicit TResourceConnection(TItem* aOwner = nullptr);
    static const TPropertyTable<TResourceConnection>& Properties();

    const QString& Address() const { return fAddress; }
    quint16 Port() const { return fPort; }
    bool Connect() const { return fConnect; }
    void SetAddress(const QString& aValue);
    void SetPort(quint16 aValue);
    // Opens or closes the connection when the switch changes.
    void SetConnect(bool aValue);

    virtual bool GetConnected() const = 0;
    virtual void UpdateConnection() = 0;
    virtual void Disconnect() = 0;

    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    QString GetDefaultName() const override;

protected:
    QString fAddress;
    quint16 fPort = 0;
    bool fConnect = false;
};

class TResourceMQTTBroker : public TResourceConnection
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QString Username READ Username WRITE SetUsername)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_PROPERTY(QString ClientID READ ClientID WRITE SetClientID)
    Q_PROPERTY(TResourceMQTTCaptureList* Captures READ Captures)
    Q_PROPERTY(quint16 KeepAlive READ KeepAlive WRITE SetKeepAlive)
    Q_PROPERTY(quint16 ConnectTimeout READ ConnectTimeout WRITE SetConnectTimeout)
    Q_PROPERTY(bool CleanSession READ CleanSession WRITE SetCleanSession)

public:
    explicit TResourceMQTTBroker(TItem* aOwner = nullptr);
    ~TResourceMQTTBroker() override;
    static const TPropertyTable<TResourceMQTTBroker>& Properties();

    const QString& Username() const { return fUsername; }
    const QString& Password() const { return fPassword; }
    const QString& ClientID() const { return fClientID; }
    TResourceMQTTCaptureList* Captures() const { return fCaptures; }
    quint16 KeepAlive() const { return fKeepAlive; }
    quint16 ConnectTimeout() const { return fConnectTimeout; }
    bool CleanSession() const { return fCleanSession; }
    void SetUsername(const QString& aValue);
    void SetPassword(const QString& aValue);
    void SetClientID(const QString& aValue);
    void SetKeepAlive(quint16 aValue);
    void SetConnectTimeout(quint16 aValue);
    void SetCleanSession(bool aValue);

    // The client identifier of the current connection (empty while not connected).
    QString AssignedClient() const;
    // Why the last connection attempt failed or the connection was lost (a
    // refused login or connection, a name not found, a refused certificate ...).
    QString ConnectionFault() const;
    // The client, nil before the first connection.
    TMQTTClient* Client() const { return fClient.get(); }

    bool GetConnected() const override;
    void UpdateConnection() override;
    void Disconnect() override;

    // Sends a payload (as single-byte text) to the topic item's topic while
    // the client is enabled (QoS 1 and 2 wait for a connection under way);
    // refused while the broker refuses the login; nothing while it is
    // switched off. Returns why the client refused the message (logged as
    // well), empty when it took it.
    QString Publish(TResourceMQTTTopic* aTopic, const QString& aPayload);
    // Makes the client's subscriptions equal to the variables' topic filters
    // (and "#" while the capture list records). A topic asked for at a QoS
    // stays subscribed whatever QoS the broker granted, and one it refused
    // is not asked for again; a variable new to a topic has it subscribed
    // again, so that the value the broker keeps for it comes once more.
    void SyncSubscriptions();
    // Starts a new session with the broker: the connection is made anew,
    // once with a clean session (see TMQTTClient::StartNewSession). What
    // helps when the waiting messages make no progress; nothing while the
    // broker is not switched on.
    void StartNewSession();
    // Whether StartNewSession can act: the broker is switched on.
    bool CanStartNewSession() const;
    // SyncSubscriptions once the edit under way is done (in the next turn
    // of the event loop): one sync however many variables an edit adds,
    // changes or takes away. Nothing while not connected.
    void SyncSubscriptionsSoon();
    // One received message to every matching variable, then to the capture list.
    void DispatchReceivedMessage(const QString& aTopic, const QString& aPayload);

    static bool TopicMatchesFilter(QStringView aFilter, QStringView aTopic);
    static bool IsValidTopicFilter(QStringView aFilter);
    // Some subscribe topic's name may have changed: every broker re-reads its
    // variables' filters before the next message.
    static void SubscribeFiltersChanged();

    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void CrossLinksChanged() override;
    int GetImageIndex() const override { return 103; }
    const QMetaObject* GetEditFormClass() const override;
    // The editor dialog class (installed by the window layer).
    static void SetEditFormClass(const QMetaObject* aClass);

private:
    void HookClient();
    void ClientOnline();
    void ClientOffline(bool aGraceful);
    void ClientFault(const QString& aFault);
    void ClientMessage(const QByteArray& aTopic, const QByteArray& aPayload, bool aRetained);
    // A SUBACK came: each topic the broker refused is told once.
    void SubscriptionsAcknowledged();

    // Which cross-linked variables a topic reaches. Filters without wildcard
    // levels are looked up by the topic, the others are kept split into
    // levels; positions are those in the cross links, so matches are applied
    // in that order.
    struct TIndexedVariable
    {
        int Position = 0;
        TResourceMQTTVariable* Variable = nullptr;
    };
    // The variables of one filter without wildcards, in cross-link order; the
    // filter text is the topic of every message that reaches them.
    struct TExactFilter
    {
        QString Topic;
        std::vector<TIndexedVariable> Targets;
    };
    struct TReceived;
    struct TWildcardFilter
    {
        TIndexedVariable Target;
        std::vector<QString> Levels;
        bool LeadingWildcard = false;
    };
    bool DispatchIndexCurrent(const TCrossLinkCollection* aLinks) const;
    void BuildDispatchIndex(const TCrossLinkCollection* aLinks);
    // One message to the variables its topic reaches, then to the capture list.
    void Dispatch(TReceived& aMessage);
    // The plain walk over the cross links from aFrom on, for when the links
    // change while a message is being applied.
    void DispatchFrom(int aFrom, const QString& aTopic, const std::function<void(TResourceMQTTVariable*)>& aApply);

    std::unique_ptr<TMQTTClient> fClient;
    QString fUsername;
    QString fPassword;
    QString fClientID;
    TResourceMQTTCaptureList* fCaptures = nullptr;
    quint16 fKeepAlive = 60;
    quint16 fConnectTimeout = 10;
    bool fCleanSession = false;
    bool fConnected = false;
    QString fAssignedClientID;
    // The last reason written to the event log: an attempt that fails again
    // for the same reason every few seconds adds no new row.
    QString fLoggedFault;

    // Numbered by the filter's UTF-8 bytes: a topic is looked up as it arrived.
    TMQTTTopicIndex fExactIndex;
    std::vector<TExactFilter> fExactFilters;
    std::vector<TWildcardFilter> fWildcardFilters;
    bool fDispatchIndexDirty = true;
    quint64 fDispatchIndexGeneration = 0;
    quint64 fDispatchIndexBuilds = 0;
    int fDispatchIndexLinks = -1;

    // Runs the sync asked for by SyncSubscriptionsSoon; made on the main thread.
    std::unique_ptr<QObject> fSyncPoster;
    bool fSyncDue = false;
    // The connection the subscriptions belong to: a number no other
    // connection of any broker had (see TResourceMQTTVariable).
    quint64 fConnectionEpoch = 0;
    // The QoS each topic of the client's subscriptions was asked for (the
    // SUBACK may grant less, which the client keeps in their place).
    QHash<QString, quint8> fAskedQoS;
    // Refused topics the event list names already.
    QSet<QString> fRefusalsTold;
};

void RegisterMQTTBrokerClasses();
