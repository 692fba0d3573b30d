#include "live/mqtt_broker.h"
#include "platform/ui_text.h"
#include "model/property_table.h"

#include "model/binding_refresher.h"
#include "live/mqtt_client.h"
#include "live/mqtt_topics.h"
#include "live/mqtt_variable.h"
#include "model/class_registry.h"
#include "model/clipboard_repository.h"
#include "model/repository.h"
#include "model/document_reader.h"
#include "platform/code_pages.h"
#include "platform/vesk_error.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVarLengthArray>

namespace
{

// Inside a store (project or shared library), not in a clipboard copy or loose.
bool LiesInRepository(const TItem* aItem)
{
    return aItem->FindOwnerOfClass<TRepository>() != nullptr;
}

using TLevels = mqtt_topics::TLevelWalker<QStringView>;

// Bumped whenever a subscribe topic's name may have changed.
quint64 gSubscribeFilterGeneration = 1;

bool IsWildcardLevel(QStringView aLevel)
{
    return mqtt_topics::IsPlus(aLevel) || mqtt_topics::IsHash(aLevel);
}

// The same decision as TopicMatchesFilter for a valid filter already split,
// except for the "$" rule, which the caller applies.
bool LevelsMatch(const std::vector<QString>& aFilter, const QVarLengthArray<QStringView, 16>& aTopic)
{
    const size_t filterCount = aFilter.size();
    for (qsizetype i = 0; i < aTopic.size(); ++i) {
        if (size_t(i) >= filterCount)
            return false;
        const QString& f = aFilter[size_t(i)];
        if (f == u"#")
            return true;
        if (f != u"+" && f != aTopic[i])
            return false;
    }
    const size_t next = size_t(aTopic.size());
    return next == filterCount || (next + 1 == filterCount && aFilter[next] == u"#");
}

bool IsAscii(const QByteArray& aBytes)
{
    return QtPrivate::isAscii(QLatin1StringView(aBytes));
}

// Numbers every connection of every broker: a variable subscribed under
// another number than its broker's connection has not been subscribed on it.
quint64 gConnectionEpoch = 0;

// The SUBACK return code of a refused topic; the client keeps it in the
// subscription's number.
constexpr uint32_t kRefused = 0x80;
// Topics of one SUBSCRIBE: the client records the granted QoS of that many.
constexpr size_t kTopicsPerSubscribe = 255;

struct TWanted
{
    QString Topic;
    TMQTTQOSType QoS = qtAT_MOST_ONCE;
    // A variable joined it since it was last subscribed: the broker is
    // asked again, and sends the value it keeps once more.
    bool Joined = false;
    bool Current = false; // among the client's subscriptions, asked at QoS
    bool Refused = false;   // the broker refused it: it keeps nothing to send
};
} // namespace

void RegisterMQTTBrokerClasses()
{
    RegisterItemClass<TResourceMQTTBroker>();
}

// ---------------------------------------------------------------------------
// TResourceConnection

TResourceConnection::TResourceConnection(TItem* aOwner)
    : TResourceItem(aOwner)
{
}

const TPropertyTable<TResourceConnection>& TResourceConnection::Properties()
{
    using C = TResourceConnection;
    using P = TPropertyTable<C>;
    // A loaded connection starts from zero values, not from the constructor's.
    static const P table{
        P::String("Address", &C::fAddress),
        P::Word("Port", &C::fPort),
        P::Boolean("Connect", &C::fConnect),
    };
    return table;
}

void TResourceConnection::SetAddress(const QString& aValue)
{
    Properties().Set(*this, &TResourceConnection::fAddress, aValue);
}

void TResourceConnection::SetPort(quint16 aValue)
{
    Properties().Set(*this, &TResourceConnection::fPort, aValue);
}

void TResourceConnection::SetConnect(bool aValue)
{
    if (!Properties().Set(*this, &TResourceConnection::fConnect, aValue))
        return;
    if (fConnect)
        UpdateConnection();
    else
        Disconnect();
}

void TResourceConnection::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem,
                                       TResourceItemCollection* aCollection)
{
    TResourceItem::Notification(aCode, aSender, aItem, aCollection);
    if (aCode == NotificationCode::AttachUserInterface)
        UpdateConnection();
    else if (aCode == NotificationCode::DetachUserInterface)
        Disconnect();
}

void TResourceConnection::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceConnection::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceConnection::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceConnection*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

QString TResourceConnection::GetDefaultName() const
{
    return TUiText::tr("Neue Verbindung");
}

// ---------------------------------------------------------------------------
// TResourceMQTTBroker

TResourceMQTTBroker::TResourceMQTTBroker(TItem* aOwner)
    : TResourceConnection(aOwner)
{
    fPort = 1883;
    fCaptures = TResourceMQTTCaptureList::CreateManualEx(this);
}

TResourceMQTTBroker::~TResourceMQTTBroker()
{
    try {
        Disconnect();
    } catch (const std::exception& e) {
        TItem::LogFailure(QStringLiteral("TResourceMQTTBroker.Destroy"), e);
    }
    if (fClient) {
        fClient->OnClientID = nullptr;
        fClient->OnOnline = nullptr;
        fClient->OnOffline = nullptr;
        fClient->OnFailure = nullptr;
        fClient->OnMsg = nullptr;
        fClient->OnProtocolError = nullptr;
        fClient->OnConnectFault = nullptr;
        fClient->OnUndelivered = nullptr;
        fClient->OnUnconfirmed = nullptr;
        fClient->OnStalled = nullptr;
        fClient->OnSubAck = nullptr;
        fClient.reset();
    }
    if (fCaptures) {
        fCaptures->SetOwner(nullptr);
        TItem::Free(fCaptures);
        fCaptures = nullptr;
    }
}

const TPropertyTable<TResourceMQTTBroker>& TResourceMQTTBroker::Properties()
{
    using C = TResourceMQTTBroker;
    using P = TPropertyTable<C>;
    // Missing keys load as zero values, not as the constructor's.
    static const P table{
        P::String("Username", &C::fUsername),
        P::String("Password", &C::fPassword),
        P::String("ClientID", &C::fClientID),
        P::Word("KeepAlive", &C::fKeepAlive),
        P::Word("ConnectTimeout", &C::fConnectTimeout),
        P::Boolean("CleanSession", &C::fCleanSession),
        P::Child("Captures", &C::fCaptures),
    };
    return table;
}

void TResourceMQTTBroker::SetUsername(const QString& aValue) { Properties().Set(*this, &TResourceMQTTBroker::fUsername, aValue); }
void TResourceMQTTBroker::SetPassword(const QString& aValue) { Properties().Set(*this, &TResourceMQTTBroker::fPassword, aValue); }
void TResourceMQTTBroker::SetClientID(const QString& aValue) { Properties().Set(*this, &TResourceMQTTBroker::fClientID, aValue); }
void TResourceMQTTBroker::SetKeepAlive(quint16 aValue) { Properties().Set(*this, &TResourceMQTTBroker::fKeepAlive, aValue); }
void TResourceMQTTBroker::SetConnectTimeout(quint16 aValue) { Properties().Set(*this, &TResourceMQTTBroker::fConnectTimeout, aValue); }
void TResourceMQTTBroker::SetCleanSession(bool aValue) { Properties().Set(*this, &TResourceMQTTBroker::fCleanSession, aValue); }

QString TResourceMQTTBroker::AssignedClient() const
{
    return GetConnected() ? fAssignedClientID : QString();
}

QString TResourceMQTTBroker::ConnectionFault() const
{
    return fClient && !GetConnected() ? fClient->ConnectFault() : QString();
}

bool TResourceMQTTBroker::GetConnected() const
{
    return fClient && fClient->Online() && fConnected;
}

void TResourceMQTTBroker::UpdateConnection()
{
    try {
        // An empty client identifier never counts: the client makes one up.
        const bool changed = !fClient || !fClient->Online() || fClient->Username() != fUsername.toUtf8() ||
                             fClient->Password() != fPassword.toUtf8() ||
                             (!fClientID.isEmpty() && fClient->ClientID() != fClientID.toUtf8()) ||
                             fClient->Host != fAddress || fClient->Port != int(fPort);
        if (changed || !fConnect)
            Disconnect();
        if (!fConnect)
            return;
        if (!fClient) {
            fClient = std::make_unique<TMQTTClient>();
            fClient->AutoSubscribe = true;
            fClient->LocalBounce = false;
            fClient->SetRetryTime(60);
            fClient->SetMaxRetries(8);
        }
        if (changed) {
            fClient->SetUsername(fUsername.toUtf8());
            fClient->SetPassword(fPassword.toUtf8());
            fClient->SetClientID(fClientID.toUtf8());
            fClient->Host = fAddress;
            fClient->Port = fPort;
        }
        if (fClient->KeepAlive() != fKeepAlive || fClient->Clean() != fCleanSession ||
            fClient->ConnectTimeout != fConnectTimeout) {
            fClient->SetKeepAlive(fKeepAlive);
            fClient->SetClean(fCleanSession);
            fClient->ConnectTimeout = fConnectTimeout;
        }
        HookClient();
        fClient->Activate(true);
    } catch (const std::exception& e) {
        TItem::Log(EditName(), QStringLiteral("UpdateConnection"), QString::fromUtf8(e.what()));
    }
}

void TResourceMQTTBroker::HookClient()
{
    fClient->OnClientID = [this](TMQTTClient*, QByteArray& aClientID) {
        fAssignedClientID = QString::fromUtf8(aClientID);
    };
    fClient->OnMon = nullptr;
    fClient->OnEnableChange = nullptr;
    fClient->OnOnline = [this](TMQTTClient*) { ClientOnline(); };
    fClient->OnOffline = [this](TMQTTClient*, bool aGraceful) { ClientOffline(aGraceful); };
    fClient->OnFailure = [](TMQTTClient*, int32_t, bool& aClose) {
        // The connection stays: only this packet is given up, or its PUBREL
        // held (the client names it, and sends a held PUBREL again on a new
        // connection of a kept session).
        aClose = false;
    };
    fClient->OnMsg = [this](TMQTTClient*, const QByteArray& aTopic, const QByteArray& aPayload, TMQTTQOSType,
                            bool aRetained) { ClientMessage(aTopic, aPayload, aRetained); };
    fClient->OnSubAck = [this](TMQTTClient*) { SubscriptionsAcknowledged(); };
    fClient->OnConnectFault = [this](TMQTTClient*, const QString& aFault) { ClientFault(aFault); };
    fClient->OnUndelivered = [this](TMQTTClient*, const QString& aReason) {
        // Every one is logged: the event list counts equal rows in one.
        TItem::Log(EditName(), TUiText::tr("Nicht zugestellt!"), aReason);
    };
    fClient->OnUnconfirmed = [this](TMQTTClient*, const QString& aText) {
        // The broker took the message: it waits for its release, not lost.
        TItem::Log(EditName(), TUiText::tr("Zustellung unbestätigt!"), aText);
    };
    fClient->OnStalled = [this](TMQTTClient*, const QString& aText) {
        TItem::Log(EditName(), TUiText::tr("Nachrichten kommen nicht voran!"), aText);
    };
    fClient->OnProtocolError = [this](TMQTTClient*, const QString& aReason) {
        // The client drops the connection and opens it again after its delay.
        TItem::Log(EditName(), TUiText::tr("Verbindungsfehler!"), aReason);
        if (fEditCallback)
            fEditCallback(this, ectConnectedChanged);
    };
}

void TResourceMQTTBroker::ClientFault(const QString& aFault)
{
    if (aFault != fLoggedFault) {
        fLoggedFault = aFault;
        // A refused login switches the client off: what waits for the broker
        // is counted, as at a lost connection.
        const QString waiting = fClient && fClient->LoginRefused() ? fClient->InFlightSummary() : QString();
        TItem::Log(EditName(), TUiText::tr("Verbindungsfehler!"),
                   waiting.isEmpty() ? aFault : TUiText::tr("%1; %2").arg(aFault, waiting));
    }
    if (fEditCallback)
        fEditCallback(this, ectConnectedChanged);
}

void TResourceMQTTBroker::ClientOnline()
{
    fConnected = true;
    fLoggedFault.clear();
    // Every subscription is made anew on this connection, at the QoS asked.
    fConnectionEpoch = ++gConnectionEpoch;
    fAskedQoS.clear();
    TItem::Log(EditName(), TUiText::tr("Verbindung erfolgreich hergestellt."), QString());
    SyncSubscriptions();
    if (fEditCallback)
        fEditCallback(this, ectConnectedChanged);
}

void TResourceMQTTBroker::ClientOffline(bool aGraceful)
{
    fConnected = false;
    // What still waits for the broker's acknowledgement, and how often it
    // was sent: a broker that ends the connection at every re-send shows.
    TItem::Log(EditName(),
               aGraceful ? TUiText::tr("Verbindung ordnungsgemäß geschlossen.") : TUiText::tr("Verbindung unterbrochen und beendet."),
               fClient ? fClient->InFlightSummary() : QString());
    if (fEditCallback)
        fEditCallback(this, ectConnectedChanged);
}

// A message on its way to the variables and the capture list. Topic and
// payload texts are made only when something reads them.
struct TResourceMQTTBroker::TReceived
{
    TReceived(const QByteArray* aTopicBytes, const QString* aTopic, const QByteArray& aBytes, const QString* aPayload,
              bool aRetained = false)
        : TopicBytes(aTopicBytes), Payload(aPayload), Variables(aBytes), Retained(aRetained)
    {
        if (aTopic) {
            fTopic = *aTopic;
            fHasTopic = true;
        }
    }
    const QString& Topic()
    {
        if (!fHasTopic) {
            fTopic = QString::fromUtf8(*TopicBytes);
            fHasTopic = true;
        }
        return fTopic;
    }
    // The topic as the exact filters are keyed: its UTF-8 bytes, sequences
    // that are not UTF-8 as their replacement characters.
    QByteArray Key()
    {
        if (TopicBytes && IsAscii(*TopicBytes))
            return *TopicBytes;
        return Topic().toUtf8();
    }
    // The payload as single-byte text, for the capture list.
    QString CaptureText()
    {
        if (Payload)
            return *Payload;
        const QByteArray& bytes = Variables.Bytes();
        if (IsAscii(bytes))
            return Variables.Text(); // the same text either way
        return CodePageToUnicode(bytes, CP_ACP_DEFAULT);
    }

    const QByteArray* TopicBytes;
    const QString* Payload;
    TMQTTPayload Variables;
    // Sent with the retain flag: the value the broker keeps, because a
    // subscription was made.
    bool Retained;

private:
    QString fTopic;
    bool fHasTopic = false;
};

void TResourceMQTTBroker::ClientMessage(const QByteArray& aTopic, const QByteArray& aPayload, bool aRetained)
{
    TReceived message(&aTopic, nullptr, aPayload, nullptr, aRetained);
    Dispatch(message);
}

void TResourceMQTTBroker::SubscriptionsAcknowledged()
{
    if (!fClient)
        return;
    QStringList refused;
    for (const TMQTTSubscription& s : fClient->Subscriptions) {
        // Acknowledged: position byte 0xFF.
        if ((s.Number & 0xFF00) != 0xFF00)
            continue;
        if ((s.Number & 0xFF) == kRefused) {
            if (!fRefusalsTold.contains(s.Topic)) {
                fRefusalsTold.insert(s.Topic);
                refused << s.Topic;
            }
        } else {
            fRefusalsTold.remove(s.Topic);
        }
    }
    for (const QString& topic : refused)
        TItem::Log(EditName(), TUiText::tr("Subscription abgelehnt!"),
                   TUiText::tr("Der Broker lässt „%1“ nicht zu; das Topic wird erst wieder angefragt, wenn es sich ändert "
                               "oder die Verbindung neu aufgebaut wird.")
                       .arg(topic));
}

void TResourceMQTTBroker::Disconnect()
{
    if (!fClient)
        return;
    if (fClient->Online() && !fClient->Subscriptions.empty()) {
        QStringList all;
        for (const TMQTTSubscription& s : fClient->Subscriptions)
            all << s.Topic;
        fClient->Unsubscribe(all);
    }
    fAskedQoS.clear();
    fClient->Activate(false);
}

QString TResourceMQTTBroker::Publish(TResourceMQTTTopic* aTopic, const QString& aPayload)
{
    // While the client reconnects it takes the message too: QoS 1 and 2
    // wait for the connection, QoS 0 is refused with its reason. A client
    // that switched itself off because the login was refused refuses it
    // with that reason.
    if (!aTopic || !fClient || !(fClient->Enabled() || (Connect() && fClient->LoginRefused())))
        return {};
    return fClient->Publish(aTopic->EditName().toUtf8(), UnicodeToCodePage(aPayload, CP_ACP_DEFAULT), aTopic->QoS(),
                            aTopic->Retain());
}

bool TResourceMQTTBroker::CanStartNewSession() const
{
    return fClient && fClient->Enabled() && Connect();
}

void TResourceMQTTBroker::StartNewSession()
{
    if (CanStartNewSession())
        fClient->StartNewSession();
}

void TResourceMQTTBroker::SyncSubscriptionsSoon()
{
    if (!GetConnected() || fSyncDue)
        return;
    fSyncDue = true;
    if (!fSyncPoster)
        fSyncPoster = std::make_unique<QObject>();
    // Gone with the broker, and its posted call with it.
    QMetaObject::invokeMethod(
        fSyncPoster.get(),
        [this] {
            if (fSyncDue)
                SyncSubscriptions();
        },
        Qt::QueuedConnection);
}

void TResourceMQTTBroker::SyncSubscriptions()
{
    fSyncDue = false;
    if (!GetConnected())
        return;
    std::vector<TWanted> wanted;
    // By topic, so a project with thousands of variables syncs in linear time.
    QHash<QString, int> wantedByTopic;
    auto want = [&](const QString& aTopic, TMQTTQOSType aQoS) -> TWanted& {
        const auto found = wantedByTopic.constFind(aTopic);
        if (found != wantedByTopic.cend())
            return wanted[size_t(*found)];
        wantedByTopic.insert(aTopic, int(wanted.size()));
        wanted.push_back({aTopic, aQoS});
        return wanted.back();
    };
    // Variables not yet subscribed under their filter on this connection.
    std::vector<TResourceMQTTVariable*> joining;
    TCrossLinkCollection* links = CrossLinks();
    for (int i = 0; links && i < links->Count(); ++i) {
        auto* variable = dynamic_cast<TResourceMQTTVariable*>(links->Get(i));
        if (!variable || !LiesInRepository(variable))
            continue;
        TResourceMQTTTopic* topic = variable->MQTTSubscribeTopic();
        if (!topic || !IsValidTopicFilter(topic->EditName()))
            continue;
        // The first variable of a topic gives its QoS.
        TWanted& w = want(topic->EditName(), topic->QoS());
        if (variable->fSubscribedEpoch != fConnectionEpoch || variable->fSubscribedFilter != topic->EditName()) {
            w.Joined = true;
            joining.push_back(variable);
        }
    }
    if (fCaptures && fCaptures->Record())
        want(QStringLiteral("#"), qtAT_MOST_ONCE);

    // A topic asked for at the QoS wanted stays as it is, whether its SUBACK
    // is still to come, granted a lower QoS or refused it; one a variable
    // joined is asked again for the value the broker keeps, unless refused.
    // Another QoS is asked for by a new SUBSCRIBE, which replaces the
    // subscription.
    QStringList unsubscribe;
    for (const TMQTTSubscription& entry : fClient->Subscriptions) {
        const auto found = wantedByTopic.constFind(entry.Topic);
        if (found == wantedByTopic.cend()) {
            unsubscribe << entry.Topic;
            continue;
        }
        TWanted& w = wanted[size_t(*found)];
        const auto asked = fAskedQoS.constFind(entry.Topic);
        w.Current = asked != fAskedQoS.cend() && *asked == quint8(w.QoS);
        w.Refused = (entry.Number & 0xFF00) == 0xFF00 && (entry.Number & 0xFF) == kRefused;
    }
    if (!unsubscribe.isEmpty()) {
        for (const QString& topic : unsubscribe) {
            fAskedQoS.remove(topic);
            fRefusalsTold.remove(topic);
        }
        fClient->Unsubscribe(unsubscribe);
    }
    TMQTTSubscriptionList list;
    for (const TWanted& w : wanted) {
        if (w.Current && (!w.Joined || w.Refused))
            continue;
        list.push_back({w.Topic, uint32_t(w.QoS)});
        fAskedQoS.insert(w.Topic, quint8(w.QoS));
        if (list.size() == kTopicsPerSubscribe) {
            fClient->Subscribe(list);
            list.clear();
        }
    }
    if (!list.empty())
        fClient->Subscribe(list);
    for (TResourceMQTTVariable* variable : joining)
        variable->Joined(fConnectionEpoch);
}

void TResourceMQTTBroker::DispatchReceivedMessage(const QString& aTopic, const QString& aPayload)
{
    // The broker carried the bytes one per character.
    const QByteArray bytes = UnicodeToCodePage(aPayload, CP_ACP_DEFAULT);
    TReceived message(nullptr, &aTopic, bytes, &aPayload);
    Dispatch(message);
}

void TResourceMQTTBroker::Dispatch(TReceived& aMessage)
{
    TUIManagerLockGuard lock;
    TCrossLinkCollection* links = CrossLinks();
    if (!DispatchIndexCurrent(links))
        BuildDispatchIndex(links);
    const quint64 build = fDispatchIndexBuilds;

    const TExactFilter* exact = nullptr;
    if (fExactIndex.Count() > 0)
        if (const int number = fExactIndex.Find(aMessage.Key()); number >= 0)
            exact = &fExactFilters[size_t(number)];
    QVarLengthArray<QStringView, 16> topicLevels;
    if (!fWildcardFilters.empty() && !aMessage.Topic().isEmpty()) {
        TLevels levels(aMessage.Topic());
        QStringView level;
        while (levels.Next(level))
            topicLevels.append(level);
    }
    const auto apply = [&aMessage](TResourceMQTTVariable* aVariable, const QString& aTopic) {
        // The kept value of a topic comes again for every new subscription
        // of it: only a variable that has had nothing on that topic since it
        // joined takes it (a wildcard filter reaches many topics, each with
        // its own kept value).
        if (aMessage.Retained && !aVariable->KeptValueDue(aTopic))
            return;
        aVariable->ReceiveBytes(aTopic, aMessage.Variables);
    };
    const auto applyByTopic = [&](TResourceMQTTVariable* aVariable) { apply(aVariable, aMessage.Topic()); };
    const size_t exactCount = exact ? exact->Targets.size() : 0;
    const size_t wildcardCount = topicLevels.isEmpty() ? 0 : fWildcardFilters.size();
    size_t e = 0, w = 0;
    int next = 0; // every match before this cross-link position has been applied
    // A topic of the broker's own ("$...") is out of reach of a leading wildcard.
    const bool dollarTopic = wildcardCount > 0 && aMessage.Topic().startsWith(u'$');
    for (;;) {
        while (w < wildcardCount && ((dollarTopic && fWildcardFilters[w].LeadingWildcard) ||
                                     !LevelsMatch(fWildcardFilters[w].Levels, topicLevels)))
            ++w;
        const TIndexedVariable* target = nullptr;
        bool byFilter = false;
        if (e < exactCount && (w >= wildcardCount || exact->Targets[e].Position < fWildcardFilters[w].Target.Position)) {
            target = &exact->Targets[e++];
            byFilter = true;
        } else if (w < wildcardCount) {
            target = &fWildcardFilters[w++].Target;
        } else {
            break;
        }
        TResourceMQTTVariable* variable = target->Variable;
        const int position = target->Position;
        if (links->Get(position) != variable) {
            // The links moved without telling us: walk them as they are now.
            fDispatchIndexDirty = true;
            DispatchFrom(next, aMessage.Topic(), applyByTopic);
            break;
        }
        // An exact filter reads as the topic itself: its text serves as the topic.
        if (LiesInRepository(variable))
            apply(variable, byFilter ? exact->Topic : aMessage.Topic());
        next = position + 1;
        if (build != fDispatchIndexBuilds || !DispatchIndexCurrent(links)) {
            // Applying the message changed links or filters.
            DispatchFrom(next, aMessage.Topic(), applyByTopic);
            break;
        }
    }
    if (fCaptures) {
        // Only a recording list keeps the texts; make them for that alone.
        if (fCaptures->Record())
            fCaptures->AddCapture(aMessage.Topic(), aMessage.CaptureText(), QString(), QString());
        else
            fCaptures->AddCapture(QString(), QString(), QString(), QString());
    }
}

void TResourceMQTTBroker::DispatchFrom(int aFrom, const QString& aTopic,
                                       const std::function<void(TResourceMQTTVariable*)>& aApply)
{
    TCrossLinkCollection* links = CrossLinks();
    for (int i = aFrom; links && i < links->Count(); ++i) {
        auto* variable = dynamic_cast<TResourceMQTTVariable*>(links->Get(i));
        if (!variable || !variable->MQTTSubscribeTopic())
            continue;
        if (TopicMatchesFilter(variable->MQTTSubscribeTopic()->EditName(), aTopic) && LiesInRepository(variable))
            aApply(variable);
    }
}

bool TResourceMQTTBroker::DispatchIndexCurrent(const TCrossLinkCollection* aLinks) const
{
    return !fDispatchIndexDirty && fDispatchIndexGeneration == gSubscribeFilterGeneration &&
           fDispatchIndexLinks == aLinks->Count();
}

void TResourceMQTTBroker::BuildDispatchIndex(const TCrossLinkCollection* aLinks)
{
    fExactIndex.Clear();
    fExactFilters.clear();
    fWildcardFilters.clear();
    const int count = aLinks->Count();
    for (int i = 0; i < count; ++i) {
        auto* variable = dynamic_cast<TResourceMQTTVariable*>(aLinks->Get(i));
        if (!variable || !variable->MQTTSubscribeTopic())
            continue;
        const QString& filter = variable->MQTTSubscribeTopic()->EditName();
        if (!IsValidTopicFilter(filter))
            continue; // matches nothing
        std::vector<QString> levels;
        bool wildcard = false;
        TLevels split(filter);
        QStringView level;
        while (split.Next(level)) {
            wildcard = wildcard || IsWildcardLevel(level);
            levels.push_back(level.toString());
        }
        QByteArray key;
        if (!wildcard) {
            key = filter.toUtf8();
            // Text that UTF-8 cannot carry as it is (a lone surrogate) is
            // matched by its levels, as text.
            wildcard = QString::fromUtf8(key) != filter;
        }
        if (wildcard) {
            const bool leading = IsWildcardLevel(levels.front());
            fWildcardFilters.push_back({{i, variable}, std::move(levels), leading});
        } else {
            const size_t number = size_t(fExactIndex.Add(key));
            if (number == fExactFilters.size())
                fExactFilters.push_back({filter, {}});
            fExactFilters[number].Targets.push_back({i, variable});
        }
    }
    fDispatchIndexDirty = false;
    fDispatchIndexGeneration = gSubscribeFilterGeneration;
    fDispatchIndexLinks = count;
    ++fDispatchIndexBuilds;
}

void TResourceMQTTBroker::SubscribeFiltersChanged()
{
    ++gSubscribeFilterGeneration;
}

bool TResourceMQTTBroker::TopicMatchesFilter(QStringView aFilter, QStringView aTopic)
{
    return mqtt_topics::Matches(aFilter, aTopic);
}

bool TResourceMQTTBroker::IsValidTopicFilter(QStringView aFilter)
{
    return mqtt_topics::FilterIsValid(aFilter);
}

void TResourceMQTTBroker::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem,
                                       TResourceItemCollection* aCollection)
{
    TResourceConnection::Notification(aCode, aSender, aItem, aCollection);
    if (fCaptures)
        fCaptures->Notification(aCode, aSender, aItem, aCollection);
}

void TResourceMQTTBroker::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceConnection::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceMQTTBroker::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceConnection::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceMQTTBroker::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceMQTTBroker*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceConnection::Assign(aSource, aFlags, aCloneList);
}

void TResourceMQTTBroker::CrossLinksChanged()
{
    fDispatchIndexDirty = true;
    TResourceConnection::CrossLinksChanged();
    SyncSubscriptionsSoon();
}

namespace
{
const QMetaObject* gBrokerEditFormClass = nullptr;
}

const QMetaObject* TResourceMQTTBroker::GetEditFormClass() const { return gBrokerEditFormClass; }

void TResourceMQTTBroker::SetEditFormClass(const QMetaObject* aClass) { gBrokerEditFormClass = aClass; }
