#include "live/mqtt_capture.h"

#include "model/binding_refresher.h"
#include "model/undo_recorder.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "live/resource_variable.h"
#include "live/value_text.h"
#include "model/class_registry.h"

#include <QDateTime>
#include <QVariant>

void RegisterMQTTCaptureClasses()
{
    RegisterItemClass<TResourceMQTTCapture>();
    RegisterItemClass<TResourceMQTTCaptureList>();
}

// ---------------------------------------------------------------------------
// TResourceMQTTCapture

TResourceMQTTCapture::TResourceMQTTCapture(TItem* aOwner)
    : TResourceItem(aOwner)
{
}

TResourceMQTTCapture* TResourceMQTTCapture::CreateManual(const QString& aTopic, const QString& aPayload,
                                                         const QString& aParsed, const QString& aEvaluated)
{
    return CreateManual(aTopic, aPayload, aParsed, aEvaluated, TResourceVariable::Now());
}

TResourceMQTTCapture* TResourceMQTTCapture::CreateManual(const QString& aTopic, const QString& aPayload,
                                                         const QString& aParsed, const QString& aEvaluated,
                                                         TDateTime aTime)
{
    TUndoLockGuard lock;
    auto* capture = TItem::CreateManual<TResourceMQTTCapture>();
    capture->fEditName = aTopic;
    capture->Update(aPayload, aParsed, aEvaluated, aTime);
    return capture;
}

void TResourceMQTTCapture::Update(const QString& aPayload, const QString& aParsed, const QString& aEvaluated)
{
    Update(aPayload, aParsed, aEvaluated, TResourceVariable::Now());
}

void TResourceMQTTCapture::Update(const QString& aPayload, const QString& aParsed, const QString& aEvaluated,
                                  TDateTime aTime)
{
    fUpdateTIme = aTime;
    fPayload = aPayload;
    fParsed = aParsed;
    fEvaluated = aEvaluated;
}

void TResourceMQTTCapture::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    QString topic;
    if (ReadStringFromJSON(aJSON, "Topic", topic) && !topic.isEmpty())
        fEditName = topic;
    if (!ReadFloatFromJSON(aJSON, "UpdateTime", fUpdateTIme))
        fUpdateTIme = 0;
    ReadStringFromJSON(aJSON, "Payload", fPayload);
    ReadStringFromJSON(aJSON, "Parsed", fParsed);
    ReadStringFromJSON(aJSON, "Evaluated", fEvaluated);
}

void TResourceMQTTCapture::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    WriteFloatToJSON(aJSON, "UpdateTime", fUpdateTIme);
    WriteStringToJSON(aJSON, "Payload", fPayload);
    WriteStringToJSON(aJSON, "Parsed", fParsed);
    WriteStringToJSON(aJSON, "Evaluated", fEvaluated);
}

void TResourceMQTTCapture::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceMQTTCapture*>(aSource)) {
        fPayload = source->fPayload;
        fParsed = source->fParsed;
        fEvaluated = source->fEvaluated;
        fUpdateTIme = source->fUpdateTIme;
    }
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

bool TResourceMQTTCapture::GetColumnText(int aViewKind, int aColumn, QString& aText) const
{
    if (aViewKind != 0)
        return TResourceItem::GetColumnText(aViewKind, aColumn, aText);
    switch (aColumn) {
    case 0: {
        QDateTime t;
        aText = VariableDateTimeToParts(fUpdateTIme, t) ? t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"))
                                                        : QString();
        return true;
    }
    case 1:
        aText = GetTopic();
        return true;
    case 2:
        aText = fPayload;
        return true;
    case 3:
        aText = fParsed;
        return true;
    case 4:
        aText = fEvaluated;
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// TResourceMQTTCaptureList

TResourceMQTTCaptureList::TResourceMQTTCaptureList(TItem* aOwner)
    : TResourceItemList(aOwner)
{
}

TResourceMQTTCaptureList* TResourceMQTTCaptureList::CreateManualEx(TItem* aOwner)
{
    TUndoLockGuard lock;
    auto* list = new TResourceMQTTCaptureList();
    list->SetOwner(aOwner);
    list->SetRecord(true);
    list->SetShow(true);
    return list;
}

void TResourceMQTTCaptureList::SetFilter(const QString& aValue)
{
    if (SetPropertyValue("Filter", fFilter, aValue))
        if (TBindingRefresher* m = GetBindingRefresher())
            m->UpdateBySourceItemCollection(this, vcufSelection | vcufData);
}

void TResourceMQTTCaptureList::SetRecord(bool aValue)
{
    if (SetPropertyValue("Record", fRecord, aValue))
        if (auto* broker = dynamic_cast<TResourceMQTTBroker*>(Owner()))
            broker->SyncSubscriptions();
}

void TResourceMQTTCaptureList::SetShow(bool aValue)
{
    SetPropertyValue("Show", fShow, aValue);
}

bool TResourceMQTTCaptureList::ParsedDataAvailable() const
{
    return dynamic_cast<TResourceMQTTVariable*>(Owner()) != nullptr;
}

TResourceMQTTCapture* TResourceMQTTCaptureList::FindByTopic(const QString& aTopic) const
{
    for (TResourceItem* item : fList)
        if (item->EditName() == aTopic)
            return static_cast<TResourceMQTTCapture*>(item);
    return nullptr;
}

void TResourceMQTTCaptureList::AddCapture(const QString& aTopic, const QString& aPayload, const QString& aParsed,
                                          const QString& aEvaluated)
{
    AddCapture(aTopic, aPayload, aParsed, aEvaluated, TResourceVariable::Now());
}

void TResourceMQTTCaptureList::AddCapture(const QString& aTopic, const QString& aPayload, const QString& aParsed,
                                          const QString& aEvaluated, TDateTime aTime)
{
    TUIManagerLockGuard lock;
    TBindingRefresher* ui = GetBindingRefresher();
    if (fRecord) {
        // A variable keeps every message, a broker one capture per topic.
        TResourceMQTTCapture* capture =
            dynamic_cast<TResourceMQTTVariable*>(Owner()) ? nullptr : FindByTopic(aTopic);
        if (capture) {
            capture->Update(aPayload, aParsed, aEvaluated, aTime);
        } else {
            TUndoLockGuard undoLock;
            AddToEnd(TResourceMQTTCapture::CreateManual(aTopic, aPayload, aParsed, aEvaluated, aTime));
        }
        TUndoLockGuard undoLock;
        while (Count() > MaxCaptures) {
            TResourceItem* oldest = FirstItem();
            if (ui)
                ui->ReplaceTempPropertyValue(QVariant::fromValue(oldest), QVariant::fromValue(Get(1)));
            Remove(oldest);
            TItem::Free(oldest);
        }
        if (ui)
            ui->UpdateBySourceItemCollection(this, vcufSelection | vcufData);
    }
    if (ui)
        ui->UpdateByResource(this, vcufData);
}

bool TResourceMQTTCaptureList::IsItemVisible(TResourceItem* aItem) const
{
    if (!fFilter.isEmpty())
        if (auto* capture = dynamic_cast<TResourceMQTTCapture*>(aItem))
            return capture->GetTopic().contains(fFilter, Qt::CaseInsensitive) ||
                   capture->Payload().contains(fFilter, Qt::CaseInsensitive);
    return TResourceItemList::IsItemVisible(aItem);
}

const QMetaObject* TResourceMQTTCaptureList::GetChildItemClass() const
{
    return &TResourceMQTTCapture::staticMetaObject;
}

void TResourceMQTTCaptureList::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItemList::LoadFromJSON(aJSON, aLoader);
    ReadStringFromJSON(aJSON, "Filter", fFilter);
    if (!ReadBooleanFromJSON(aJSON, "Record", fRecord))
        fRecord = true;
    if (!ReadBooleanFromJSON(aJSON, "Show", fShow))
        fShow = true;
}

void TResourceMQTTCaptureList::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItemList::SaveToJSON(aJSON, aParams);
    WriteStringToJSON(aJSON, "Filter", fFilter);
    WriteBooleanToJSON(aJSON, "Record", fRecord);
    WriteBooleanToJSON(aJSON, "Show", fShow);
}

void TResourceMQTTCaptureList::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceMQTTCaptureList*>(aSource)) {
        SetFilter(source->fFilter);
        SetRecord(source->fRecord);
        SetShow(source->fShow);
    }
    TResourceItemList::Assign(aSource, aFlags, aCloneList);
}
