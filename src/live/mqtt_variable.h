#pragma once
// MQTT topic items (a topic or topic filter with its QoS and retain flag) and
// the MQTT variable, the custom variable fed by a broker subscription.
#include "live/custom_variable.h"
#include "live/mqtt_capture.h"
#include "live/mqtt_parser.h"

#include <QSet>

class TResourceConnection;

// A received payload: the bytes as they came, decoded as UTF-8 on first use
// (the broker decodes a message once for all the variables it reaches).
class TMQTTPayload
{
public:
    explicit TMQTTPayload(const QByteArray& aBytes) : fBytes(aBytes) {}
    TMQTTPayload(const TMQTTPayload&) = delete;
    TMQTTPayload& operator=(const TMQTTPayload&) = delete;

    const QByteArray& Bytes() const { return fBytes; }
    const QString& Text()
    {
        if (!fDecoded) {
            fText = QString::fromUtf8(fBytes);
            fDecoded = true;
        }
        return fText;
    }

private:
    const QByteArray& fBytes;
    QString fText;
    bool fDecoded = false;
};

class TResourceMQTTTopic : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(VeskMqtt::TMQTTQOSType QoS READ QoS WRITE SetQoS)
    Q_PROPERTY(bool Retain READ Retain WRITE SetRetain)

public:
    explicit TResourceMQTTTopic(TItem* aOwner = nullptr);
    static const TPropertyTable<TResourceMQTTTopic>& Properties();

    TMQTTQOSType QoS() const { return fQoS; }
    bool Retain() const { return fRetain; }
    void SetQoS(TMQTTQOSType aValue);
    void SetRetain(bool aValue);

    // The retain flag belongs to key command topics only.
    bool RetainAvailable() const;
    bool WildcardsPossible() const { return false; }
    // Lets the owning variable or broker follow a changed subscription.
    void NotifyOwner();

    void Changed() override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;

private:
    friend class TResourceMQTTVariable;
    TMQTTQOSType fQoS = qtAT_MOST_ONCE;
    bool fRetain = false;
};

class TResourceMQTTVariable : public TResourceCustomVariable
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(TResourceMQTTCaptureList* Captures READ Captures)
    Q_PROPERTY(TResourceMQTTTopic* MQTTSubscribeTopic READ MQTTSubscribeTopic)

public:
    explicit TResourceMQTTVariable(TItem* aOwner = nullptr);
    ~TResourceMQTTVariable() override;
    static const TPropertyTable<TResourceMQTTVariable>& Properties();
    // A variable bound to a connection, configured from a captured message when one is given.
    static TResourceMQTTVariable* CreateManual(TResourceConnection* aConnection, TResourceMQTTCapture* aCapture);

    TResourceMQTTCaptureList* Captures() const { return fCaptures; }
    TResourceMQTTTopic* MQTTSubscribeTopic() const { return fMQTTSubscribeTopic; }

    // A message the broker found matching: decoded, evaluated and recorded.
    void ReceivePayload(const QString& aTopic, const QString& aPayload);
    // The same with the payload already decoded from its bytes as UTF-8 (the
    // broker decodes a message once for all variables it reaches); aUtf8, when
    // given, holds the bytes aText was decoded from, for a JSON path to read.
    void ReceiveText(const QString& aTopic, const QString& aText, const QByteArray* aUtf8 = nullptr);
    // The same for a payload as received: the same bytes as the last time
    // are not decoded again.
    void ReceiveBytes(const QString& aTopic, TMQTTPayload& aPayload);
    // Its broker syncs its subscriptions with this variable's topic filter
    // and QoS (after the edit under way).
    void UpdateSubscription();
    // The subscribe topic has a new name: what came for the old one is gone,
    // and the value stays invalid until the new topic delivers.
    void SubscribeTopicRenamed();
    // A message the broker keeps for aTopic (sent with the retain flag
    // because a subscription was made) is for this variable: it has had
    // nothing on that topic since it joined the subscription.
    bool KeptValueDue(const QString& aTopic) const
    {
        return fKeptValueDue && (fKeptTaken.isEmpty() || !fKeptTaken.contains(aTopic));
    }

    bool DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass) override;
    // A new variable takes the store's default broker.
    void InitDefaults(TBaseRepository* aRepository) override;
    int GetImageIndex() const override { return 109; }
    const QMetaObject* GetEditFormClass() const override;
    // The editor dialog class (installed by the window layer).
    static void SetEditFormClass(const QMetaObject* aClass);
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

private:
    friend class TResourceMQTTBroker;
    // Subscribed under its filter on the connection numbered aEpoch (see
    // TResourceMQTTBroker): the broker sends the values it keeps.
    void Joined(quint64 aEpoch);
    // Took a message on aTopic: a kept one of that topic sent later is older.
    void MessageTaken(const QString& aTopic);
    // What was received goes; the value is invalid until a message comes.
    void ForgetReceived();

    TResourceMQTTCaptureList* fCaptures = nullptr;
    TResourceMQTTTopic* fMQTTSubscribeTopic = nullptr;
    // Kept by the broker: the filter and the connection (its number, see
    // TResourceMQTTBroker) under which this variable was last subscribed.
    // A variable subscribed under neither is new to its subscription.
    QString fSubscribedFilter;
    quint64 fSubscribedEpoch = 0;
    bool fKeptValueDue = false;
    // With a wildcard filter: the topics that brought a message since it
    // joined (an exact filter has one topic, and fKeptValueDue says it).
    QSet<QString> fKeptTaken;
    bool fWildcardFilter = false;
    // The last payload received as bytes and its text.
    QByteArray fReceivedBytes;
    QString fReceivedText;
    bool fReceivedKept = false;
};

void RegisterMQTTVariableClasses();
