#include "live/mqtt_variable.h"
#include "model/repository.h"

#include "model/binding_refresher.h"
#include "model/undo_recorder.h"
#include "live/mqtt_broker.h"
#include "model/class_registry.h"
#include "model/document_reader.h"
#include "model/property_table.h"
#include "platform/code_pages.h"


void RegisterMQTTVariableClasses()
{
    RegisterItemClass<TResourceMQTTTopic>();
    RegisterItemClass<TResourceMQTTVariable>();
}

// ---------------------------------------------------------------------------
// TResourceMQTTTopic

TResourceMQTTTopic::TResourceMQTTTopic(TItem* aOwner)
    : TResourceItem(aOwner)
{
}

const TPropertyTable<TResourceMQTTTopic>& TResourceMQTTTopic::Properties()
{
    using C = TResourceMQTTTopic;
    using P = TPropertyTable<C>;
    static const P table{
        P::Enum("QoS", &C::fQoS),
        P::Boolean("Retain", &C::fRetain).WrittenWhen(&C::RetainAvailable),
    };
    return table;
}

void TResourceMQTTTopic::SetQoS(TMQTTQOSType aValue)
{
    if (Properties().Set(*this, &TResourceMQTTTopic::fQoS, aValue))
        NotifyOwner();
}

void TResourceMQTTTopic::SetRetain(bool aValue)
{
    if (Properties().Set(*this, &TResourceMQTTTopic::fRetain, aValue))
        NotifyOwner();
}

bool TResourceMQTTTopic::RetainAvailable() const
{
    return Owner() && Owner()->InheritsClassName("TResourceButton");
}

void TResourceMQTTTopic::NotifyOwner()
{
    if (auto* variable = dynamic_cast<TResourceMQTTVariable*>(Owner()))
        variable->UpdateSubscription();
    else if (auto* broker = dynamic_cast<TResourceMQTTBroker*>(Owner()))
        broker->SyncSubscriptionsSoon();
}

void TResourceMQTTTopic::Changed()
{
    TResourceMQTTBroker::SubscribeFiltersChanged();
    TResourceItem::Changed();
    if (auto* variable = dynamic_cast<TResourceMQTTVariable*>(Owner()))
        variable->SubscribeTopicRenamed();
    NotifyOwner();
}

void TResourceMQTTTopic::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceMQTTTopic*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

void TResourceMQTTTopic::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    TResourceMQTTBroker::SubscribeFiltersChanged();
    // The owner is set only after loading: owners without a retain flag
    // clear it themselves.
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceMQTTTopic::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

// ---------------------------------------------------------------------------
// TResourceMQTTVariable

TResourceMQTTVariable::TResourceMQTTVariable(TItem* aOwner)
    : TResourceCustomVariable(aOwner)
{
    fCaptures = TResourceMQTTCaptureList::CreateManualEx(this);
    fMQTTSubscribeTopic = new TResourceMQTTTopic();
    fMQTTSubscribeTopic->SetOwner(this);
}

TResourceMQTTVariable::~TResourceMQTTVariable()
{
    TResourceMQTTBroker::SubscribeFiltersChanged();
    if (fCaptures) {
        fCaptures->SetOwner(nullptr);
        TItem::Free(fCaptures);
        fCaptures = nullptr;
    }
    if (fMQTTSubscribeTopic) {
        fMQTTSubscribeTopic->SetOwner(nullptr);
        TItem::Free(fMQTTSubscribeTopic);
        fMQTTSubscribeTopic = nullptr;
    }
}

TResourceMQTTVariable* TResourceMQTTVariable::CreateManual(TResourceConnection* aConnection,
                                                           TResourceMQTTCapture* aCapture)
{
    TUndoLockGuard lock;
    auto* variable = new TResourceMQTTVariable();
    variable->SetConnection(aConnection);
    variable->DoApply(true, aCapture, nullptr);
    return variable;
}

void TResourceMQTTVariable::InitDefaults(TBaseRepository* aRepository)
{
    TResourceCustomVariable::InitDefaults(aRepository);
    if (auto* repository = dynamic_cast<TRepository*>(aRepository))
        SetConnection(repository->DefaultBroker());
}

void TResourceMQTTVariable::ReceivePayload(const QString& aTopic, const QString& aPayload)
{
    if (ReceiptionDisabled())
        return;
    // The broker carried the bytes one per character; they are UTF-8 text.
    const QByteArray bytes = UnicodeToCodePage(aPayload, CP_ACP_DEFAULT);
    ReceiveText(aTopic, QString::fromUtf8(bytes), &bytes);
}

void TResourceMQTTVariable::Joined(quint64 aEpoch)
{
    fSubscribedEpoch = aEpoch;
    fSubscribedFilter = fMQTTSubscribeTopic->EditName();
    fWildcardFilter = fSubscribedFilter.contains(u'#') || fSubscribedFilter.contains(u'+');
    fKeptTaken.clear();
    fKeptValueDue = true;
}

void TResourceMQTTVariable::MessageTaken(const QString& aTopic)
{
    if (!fKeptValueDue)
        return;
    if (fWildcardFilter)
        fKeptTaken.insert(aTopic);
    else
        fKeptValueDue = false;
}

void TResourceMQTTVariable::ReceiveText(const QString& aTopic, const QString& aText, const QByteArray* aUtf8)
{
    if (ReceiptionDisabled())
        return;
    MessageTaken(aTopic);
    DoValueChange(aText, aUtf8, false);
    // The capture carries the time the value took from this message.
    fCaptures->AddCapture(aTopic, aText, Value().Parsed, Value().StrValue, ValueChangeTime());
}

void TResourceMQTTVariable::ReceiveBytes(const QString& aTopic, TMQTTPayload& aPayload)
{
    if (ReceiptionDisabled())
        return;
    MessageTaken(aTopic);
    // Sensors repeat themselves: a payload like the last one shares its
    // bytes and text, and the parse step knows them already.
    const QByteArray& bytes = aPayload.Bytes();
    if (!fReceivedKept || !(fReceivedBytes.isSharedWith(bytes) || fReceivedBytes == bytes)) {
        fReceivedBytes = bytes;
        fReceivedText = QString();
        fReceivedKept = true;
    }
    // A JSON path reads the bytes; the other modes read the text.
    const bool byPath = SubscribeParseMode() == vpmJSONSelector || SubscribeParseMode() == vpmJSONDirect;
    if (fReceivedText.isNull() && !byPath)
        fReceivedText = aPayload.Text();
    DoValueChangeUtf8(fReceivedBytes, fReceivedText, false);
    // The capture keeps the bytes, and the text where it was decoded.
    fCaptures->AddReceivedCapture(aTopic, fReceivedBytes, fSourceDecoded ? fSourceData : QString(), Value().Parsed,
                                  Value().StrValue, ValueChangeTime());
}

void TResourceMQTTVariable::UpdateSubscription()
{
    if (!Owner())
        return;
    if (auto* broker = dynamic_cast<TResourceMQTTBroker*>(Connection()))
        broker->SyncSubscriptionsSoon();
}

void TResourceMQTTVariable::SubscribeTopicRenamed()
{
    ForgetReceived();
}

void TResourceMQTTVariable::ForgetReceived()
{
    fReceivedKept = false;
    fReceivedBytes = QByteArray();
    fReceivedText = QString();
    if (fSourceData.isEmpty() && fSourceUtf8.isEmpty() && fValueChangeTime == 0)
        return;
    // A value of another topic would be shown and saved under this one.
    SetSourceText(QString());
    fValueChangeTime = 0;
    UpdateValue(true, true, true);
}

bool TResourceMQTTVariable::DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass)
{
    TUIManagerLockGuard lock;
    TUndoSectionGuard section(this);
    const bool inherited = TResourceCustomVariable::DoApply(aExecute, aSource, aSourceClass);
    auto* capture = dynamic_cast<TResourceMQTTCapture*>(aSource);
    if (!capture)
        return inherited;
    if (!aExecute)
        return true;
    fMQTTSubscribeTopic->SetEditName(capture->GetTopic());
    // A payload that the JSON path reader takes as an object is read by path.
    const QByteArray payload = capture->Payload().toUtf8();
    TJSONDocument json;
    const bool isObject = json.Parse(std::string_view(payload.constData(), size_t(payload.size()))) && json.Root().IsObject();
    SetSubscribeParseMode(isObject ? vpmJSONSelector : vpmDirect);
    fCaptures->DestroyAll();
    if (TResourceItem* copy = capture->CloneItem(0, nullptr))
        fCaptures->AddToEnd(copy);
    DoValueChange(capture->Payload(), false);
    return true;
}

void TResourceMQTTVariable::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem,
                                         TResourceItemCollection* aCollection)
{
    TResourceCustomVariable::Notification(aCode, aSender, aItem, aCollection);
    if (fCaptures)
        fCaptures->Notification(aCode, aSender, aItem, aCollection);
    if (fMQTTSubscribeTopic)
        fMQTTSubscribeTopic->Notification(aCode, aSender, aItem, aCollection);
    // Out of the store it misses what its topic carries: brought back, it is
    // new to the subscription and takes the value the broker keeps again.
    if (aCode == NotificationCode::DetachUserInterface)
        fSubscribedEpoch = 0;
    // Taken out of the store (removed, or its addition undone): what it held
    // is no longer current when it comes back; it is invalid until its topic
    // delivers again.
    if (aCode == NotificationCode::RemovedFromList)
        ForgetReceived();
    // Put into a store or taken out of it on its own (a list is the sender):
    // while the broker is connected its subscription follows after the edit,
    // and the value the broker keeps for the topic comes with it. A whole
    // project attached or detached (no sender) is synced by its broker.
    if ((aCode == NotificationCode::AttachUserInterface || aCode == NotificationCode::DetachUserInterface) && aSender)
        if (auto* broker = dynamic_cast<TResourceMQTTBroker*>(Connection()))
            broker->SyncSubscriptionsSoon();
}

const TPropertyTable<TResourceMQTTVariable>& TResourceMQTTVariable::Properties()
{
    using C = TResourceMQTTVariable;
    using P = TPropertyTable<C>;
    static const P table{
        P::Child("Captures", &C::fCaptures),
        P::Child("MQTTSubscribeTopic", &C::fMQTTSubscribeTopic),
    };
    return table;
}

void TResourceMQTTVariable::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceCustomVariable::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
    // After the load: the subscription may be a new one, and it has no retain flag.
    TResourceMQTTBroker::SubscribeFiltersChanged();
    fMQTTSubscribeTopic->fRetain = false;
}

void TResourceMQTTVariable::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceCustomVariable::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceMQTTVariable::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceMQTTVariable*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceCustomVariable::Assign(aSource, aFlags, aCloneList);
}

namespace
{
const QMetaObject* gVariableEditFormClass = nullptr;
}

const QMetaObject* TResourceMQTTVariable::GetEditFormClass() const { return gVariableEditFormClass; }

void TResourceMQTTVariable::SetEditFormClass(const QMetaObject* aClass) { gVariableEditFormClass = aClass; }
