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

struct TWanted
{
    QString Topic;
    TResourceMQTTTopic* Item = nullptr;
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
        // The connection stays: only this packet is given up (the client
        // names it through OnUndelivered).
        aClose = false;
    };
    fClient->OnMsg = [this](TMQTTClient*, const QByteArray& aTopic, const QByteArray& aPayload, TMQTTQOSType, bool) {
        ClientMessage(aTopic, aPayload);
    };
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
    TReceived(const QByteArray* aTopicBytes, const QString* aTopic, const QByteArray& aBytes, const QString* aPayload)
        : TopicBytes(aTopicBytes), Payload(aPayload), Variables(aBytes)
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

private:
    QString fTopic;
    bool fHasTopic = false;
};

void TResourceMQTTBroker::ClientMessage(const QByteArray& aTopic, const QByteArray& aPayload)
{
    TReceived message(&aTopic, nullptr, aPayload, nullptr);
    Dispatch(message);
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

void TResourceMQTTBroker::SyncSubscriptions()
{
    if (!GetConnected())
        return;
    TMQTTSubscriptionList current = fClient->Subscriptions;
    std::vector<TWanted> wanted;
    // By topic, so a project with thousands of variables syncs in linear time.
    QHash<QString, int> wantedByTopic;
    auto wantedIndex = [&](const QString& aTopic) -> int { return wantedByTopic.value(aTopic, -1); };
    auto addWanted = [&](const QString& aTopic, TResourceMQTTTopic* aItem) {
        wantedByTopic.insert(aTopic, int(wanted.size()));
        wanted.push_back({aTopic, aItem});
    };
    TCrossLinkCollection* links = CrossLinks();
    for (int i = 0; links && i < links->Count(); ++i) {
        auto* variable = dynamic_cast<TResourceMQTTVariable*>(links->Get(i));
        if (!variable || !LiesInRepository(variable))
            continue;
        TResourceMQTTTopic* topic = variable->MQTTSubscribeTopic();
        if (!topic || !IsValidTopicFilter(topic->EditName()))
            continue;
        if (wantedIndex(topic->EditName()) < 0)
            addWanted(topic->EditName(), topic);
    }
    if (fCaptures && fCaptures->Record() && wantedIndex(QStringLiteral("#")) < 0)
        addWanted(QStringLiteral("#"), nullptr);

    QStringList unsubscribe;
    QSet<QString> unsubscribing;
    std::vector<bool> alreadySubscribed(wanted.size(), false);
    for (const TMQTTSubscription& entry : current) {
        const int w = wantedIndex(entry.Topic);
        if (w >= 0 && !alreadySubscribed[size_t(w)] && wanted[size_t(w)].Item &&
            wanted[size_t(w)].Item->QoS() == TMQTTQOSType(entry.Number & 3)) {
            alreadySubscribed[size_t(w)] = true;
        } else if (!unsubscribing.contains(entry.Topic)) {
            unsubscribing.insert(entry.Topic);
            unsubscribe << entry.Topic;
        }
    }
    if (!unsubscribe.isEmpty())
        fClient->Unsubscribe(unsubscribe);
    TMQTTSubscriptionList list;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (!alreadySubscribed[i])
            list.push_back({wanted[i].Topic, wanted[i].Item ? uint32_t(wanted[i].Item->QoS()) : 0u});
    if (!list.empty())
        fClient->Subscribe(list);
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
    SyncSubscriptions();
}

namespace
{
const QMetaObject* gBrokerEditFormClass = nullptr;
}

const QMetaObject* TResourceMQTTBroker::GetEditFormClass() const { return gBrokerEditFormClass; }

void TResourceMQTTBroker::SetEditFormClass(const QMetaObject* aClass) { gBrokerEditFormClass = aClass; }
