#include "live/mqtt_variable.h"
#include "model/repository.h"

#include "model/binding_refresher.h"
#include "model/undo_recorder.h"
#include "live/mqtt_broker.h"
#include "model/class_registry.h"
#include "model/document_reader.h"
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

void TResourceMQTTTopic::SetQoS(TMQTTQOSType aValue)
{
    if (SetPropertyValue("QoS", fQoS, aValue))
        NotifyOwner();
}

void TResourceMQTTTopic::SetRetain(bool aValue)
{
    if (SetPropertyValue("Retain", fRetain, aValue))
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
        broker->SyncSubscriptions();
}

void TResourceMQTTTopic::Changed()
{
    TResourceMQTTBroker::SubscribeFiltersChanged();
    TResourceItem::Changed();
    NotifyOwner();
}

void TResourceMQTTTopic::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceMQTTTopic*>(aSource)) {
        SetQoS(source->fQoS);
        SetRetain(source->fRetain);
    }
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

void TResourceMQTTTopic::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    TResourceMQTTBroker::SubscribeFiltersChanged();
    ReadEnumFromJSON(aJSON, "QoS", fQoS);
    // The owner is set only after loading: owners without a retain flag
    // clear it themselves.
    if (!ReadBooleanFromJSON(aJSON, "Retain", fRetain))
        fRetain = false;
}

void TResourceMQTTTopic::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    WriteEnumToJSON(aJSON, "QoS", fQoS);
    if (RetainAvailable())
        WriteBooleanToJSON(aJSON, "Retain", fRetain);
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

void TResourceMQTTVariable::ReceiveText(const QString& aTopic, const QString& aText, const QByteArray* aUtf8)
{
    if (ReceiptionDisabled())
        return;
    DoValueChange(aText, aUtf8, false);
    // The capture carries the time the value took from this message.
    fCaptures->AddCapture(aTopic, aText, Value().Parsed, Value().StrValue, ValueChangeTime());
}

void TResourceMQTTVariable::UpdateSubscription()
{
    if (!Owner())
        return;
    if (auto* broker = dynamic_cast<TResourceMQTTBroker*>(Connection()))
        broker->SyncSubscriptions();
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
}

void TResourceMQTTVariable::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceCustomVariable::LoadFromJSON(aJSON, aLoader);
    TItem* child = nullptr;
    if (LoadClass(this, aJSON, aLoader, "Captures", child, &TResourceMQTTCaptureList::staticMetaObject)) {
        fCaptures->SetOwner(nullptr);
        TItem::Free(fCaptures);
        fCaptures = static_cast<TResourceMQTTCaptureList*>(child);
    }
    child = nullptr;
    if (LoadClass(this, aJSON, aLoader, "MQTTSubscribeTopic", child, &TResourceMQTTTopic::staticMetaObject)) {
        fMQTTSubscribeTopic->SetOwner(nullptr);
        TItem::Free(fMQTTSubscribeTopic);
        fMQTTSubscribeTopic = static_cast<TResourceMQTTTopic*>(child);
        TResourceMQTTBroker::SubscribeFiltersChanged();
        // A subscription has no retain flag.
        fMQTTSubscribeTopic->fRetain = false;
    }
}

void TResourceMQTTVariable::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceCustomVariable::SaveToJSON(aJSON, aParams);
    WriteObjectToJSON(aJSON, "Captures", fCaptures, aParams);
    WriteObjectToJSON(aJSON, "MQTTSubscribeTopic", fMQTTSubscribeTopic, aParams);
}

void TResourceMQTTVariable::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceMQTTVariable*>(aSource)) {
        fCaptures->Assign(source->fCaptures, aFlags, aCloneList);
        fMQTTSubscribeTopic->Assign(source->fMQTTSubscribeTopic, aFlags, aCloneList);
    }
    TResourceCustomVariable::Assign(aSource, aFlags, aCloneList);
}
