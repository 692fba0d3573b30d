/*
 * Turns incoming MQTT messages into list items and keeps each list at MaxCaptures entries by
 * dropping from the front. AddCapture and AddReceivedCapture both end in the private Record
 * template, which either refreshes an existing capture or appends a new one, trims the list and
 * then notifies the binding refresher. A capture holds its texts as QString or as UTF-8 bytes, and
 * its getters hide the difference by decoding on each call. Loading, saving and assigning go
 * through the property tables, and the list's setters act further only when the table's Set
 * returns true.
 */
#include "live/mqtt_capture.h"

#include "model/binding_refresher.h"
#include "model/undo_recorder.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "live/resource_variable.h"
#include "live/value_text.h"
#include "model/class_registry.h"
#include "model/property_table.h"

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
    // Held until return, so creating, naming and filling the capture all happen under one undo
    // lock.
    TUndoLockGuard lock;
    auto* capture = TItem::CreateManual<TResourceMQTTCapture>();
    // The topic has no field of its own: it is the item's name, which GetTopic returns and
    // FindByTopic compares.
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
    // Each text is replaced as a whole, so bytes left by an earlier UpdateReceived go and IsUtf8
    // is false again.
    fPayload = TCapturedText{aPayload, {}, false};
    fParsed = TCapturedText{aParsed, {}, false};
    fEvaluated = TCapturedText{aEvaluated, {}, false};
}

void TResourceMQTTCapture::UpdateReceived(const QByteArray& aUtf8, const QString& aText, const QString& aParsed,
                                          const QString& aEvaluated, TDateTime aTime)
{
    fUpdateTIme = aTime;
    // QByteArray is implicitly shared: this refers to the caller's buffer and copies no bytes.
    fPayload = TCapturedText{QString(), aUtf8, true};
    // aText is what the bytes decode to: a text equal to it is kept as the bytes.
    const auto isPayload = [&aText](const QString& aOther) {
        // With a null aText there is nothing to compare, so even an equal text is stored
        // separately. The cheap tests come first: same buffer, then same size, and only then the
        // characters. For a payload "21.5" with the same parsed text, fParsed shares the 4 payload
        // bytes instead of holding 8 bytes of UTF-16.
        return !aText.isNull() && (aOther.isSharedWith(aText) || (aOther.size() == aText.size() && aOther == aText));
    };
    fParsed = isPayload(aParsed) ? fPayload : TCapturedText{aParsed, {}, false};
    // Compared with the parsed text first, so the two share one buffer even when both differ from
    // the payload: for payload {"t":21} with parsed and evaluated "21", fEvaluated shares
    // fParsed's string.
    if (aEvaluated.isSharedWith(aParsed) || (aEvaluated.size() == aParsed.size() && aEvaluated == aParsed))
        fEvaluated = fParsed;
    else
        fEvaluated = isPayload(aEvaluated) ? fPayload : TCapturedText{aEvaluated, {}, false};
}

// A buffer is recognised by its data address, so texts that share one add its size once. "21.5"
// counts 4 bytes as UTF-8 and 8 as QString; spare capacity is not counted. Use one aCounted for a
// single pass while the captures live: an address freed in between could be reused and its new
// buffer skipped.
qsizetype TResourceMQTTCapture::TextBytes(QSet<const void*>& aCounted) const
{
    qsizetype bytes = 0;
    for (const TCapturedText* text : {&fPayload, &fParsed, &fEvaluated}) {
        const void* data = text->IsUtf8 ? static_cast<const void*>(text->Utf8.constData())
                                        : static_cast<const void*>(text->Text.constData());
        const qsizetype size = text->IsUtf8 ? text->Utf8.size() : text->Text.size() * qsizetype(sizeof(QChar));
        if (size > 0 && !aCounted.contains(data)) {
            aCounted.insert(data);
            bytes += size;
        }
    }
    return bytes;
}

// The text rows are bound to TCapturedText::Text, which is empty for a capture kept as bytes;
// SavedFrom therefore names the decoding getter, without which such texts would be saved empty.
// The spelling "UpdateTIme" has to match the Q_PROPERTY in the class.
const TPropertyTable<TResourceMQTTCapture>& TResourceMQTTCapture::Properties()
{
    using C = TResourceMQTTCapture;
    using P = TPropertyTable<C>;
    // Set only by received messages: the properties are read-only, Assign copies.
    static const P table{
        P::Float("UpdateTime", &C::fUpdateTIme).Property("UpdateTIme"),
        P::String("Payload", &C::fPayload, &TCapturedText::Text).SavedFrom(&C::Payload),
        P::String("Parsed", &C::fParsed, &TCapturedText::Text).SavedFrom(&C::Parsed),
        P::String("Evaluated", &C::fEvaluated, &TCapturedText::Text).SavedFrom(&C::Evaluated),
    };
    return table;
}

void TResourceMQTTCapture::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    // Legacy key: older files kept the topic under "Topic" instead of the name.
    QString topic;
    // Runs after the base class has loaded the name, so a non-empty legacy topic wins over it; an
    // empty one leaves the name alone.
    if (ReadStringFromJSON(aJSON, "Topic", topic) && !topic.isEmpty())
        fEditName = topic;
    // The table fills only Text. Were IsUtf8 still true from a received message, Value() would go
    // on returning the old bytes and hide what was loaded.
    fPayload = fParsed = fEvaluated = TCapturedText();
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceMQTTCapture::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceMQTTCapture::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // A source of another class gives null here: the capture's own fields stay as they are and
    // only the base part is assigned.
    if (auto* source = dynamic_cast<TResourceMQTTCapture*>(aSource)) {
        Properties().Assign(*this, *source, aFlags, aCloneList);
        // The texts in the form the source keeps them (the rows copy text only).
        fPayload = source->fPayload;
        fParsed = source->fParsed;
        fEvaluated = source->fEvaluated;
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
        // A time that cannot be converted leaves the cell empty, yet the column still counts as
        // handled.
        aText = VariableDateTimeToParts(fUpdateTIme, t) ? t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"))
                                                        : QString();
        return true;
    }
    case 1:
        aText = GetTopic();
        return true;
    case 2:
        aText = Payload();
        return true;
    case 3:
        aText = Parsed();
        return true;
    case 4:
        aText = Evaluated();
        return true;
    default:
        // aText is left untouched for a column past the five known ones.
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
    // The owner comes before SetRecord, which looks for a broker through Owner(); in the other
    // order the broker's SyncSubscriptions would not be called.
    list->SetOwner(aOwner);
    list->SetRecord(true);
    list->SetShow(true);
    return list;
}

const TPropertyTable<TResourceMQTTCaptureList>& TResourceMQTTCaptureList::Properties()
{
    using C = TResourceMQTTCaptureList;
    using P = TPropertyTable<C>;
    // Record and Show are declared with default true while the members start as false, so a list
    // made with plain new does not record until the flag is set, as CreateManualEx does.
    static const P table{
        P::String("Filter", &C::fFilter),
        P::Boolean("Record", &C::fRecord).Default(true),
        P::Boolean("Show", &C::fShow).Default(true),
    };
    return table;
}

void TResourceMQTTCaptureList::SetFilter(const QString& aValue)
{
    // IsItemVisible reads the filter, so a changed one needs the views refreshed. There may be no
    // refresher.
    if (Properties().Set(*this, &TResourceMQTTCaptureList::fFilter, aValue))
        if (TBindingRefresher* m = GetBindingRefresher())
            m->UpdateBySourceItemCollection(this, vcufSelection | vcufData);
}

void TResourceMQTTCaptureList::SetRecord(bool aValue)
{
    // Only a broker has subscriptions to adjust; in a variable's list just the flag changes.
    if (Properties().Set(*this, &TResourceMQTTCaptureList::fRecord, aValue))
        if (auto* broker = dynamic_cast<TResourceMQTTBroker*>(Owner()))
            broker->SyncSubscriptions();
}

void TResourceMQTTCaptureList::SetShow(bool aValue)
{
    Properties().Set(*this, &TResourceMQTTCaptureList::fShow, aValue);
}

bool TResourceMQTTCaptureList::ParsedDataAvailable() const
{
    return dynamic_cast<TResourceMQTTVariable*>(Owner()) != nullptr;
}

// An exact, case-sensitive search from the front. In a variable's list, where a topic can occur
// many times, it finds the oldest entry.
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

// At most one of the two callables runs, and none while fRecord is false, so no capture is built
// just to be thrown away.
template<class TCreate, class TUpdate>
void TResourceMQTTCaptureList::Record(const QString& aTopic, const TCreate& aCreate, const TUpdate& aUpdate)
{
    TUIManagerLockGuard lock;
    TBindingRefresher* ui = GetBindingRefresher();
    if (fRecord) {
        // A variable keeps every message, a broker one capture per topic.
        TResourceMQTTCapture* capture =
            dynamic_cast<TResourceMQTTVariable*>(Owner()) ? nullptr : FindByTopic(aTopic);
        if (capture) {
            aUpdate(capture);
        } else {
            // Room to take from the front and add at the end for a while
            // before the entries move back: a full list rolls with every message.
            if (fList.capacity() < 2 * MaxCaptures + 56)
                fList.reserve(2 * MaxCaptures + 56);
            // Undo locks nest here: CreateManual, called through aCreate, takes another one inside
            // this.
            TUndoLockGuard undoLock;
            AddToEnd(aCreate());
        }
        TUndoLockGuard undoLock;
        // Normally one pass, from 101 entries to 100. It is a loop because loading does not trim:
        // a list loaded with 105 entries grows to 106 with the next message and loses six.
        while (Count() > MaxCaptures) {
            // The refresher gets the oldest entry and its successor while both are still in the
            // list. After Remove, Get(1) would be a different entry, and after Free the old
            // pointer would dangle. Get(1) exists because the count is above MaxCaptures.
            TResourceItem* oldest = FirstItem();
            if (ui)
                ui->ReplaceTempPropertyValue(QVariant::fromValue(oldest), QVariant::fromValue(Get(1)));
            Remove(oldest);
            TItem::Free(oldest);
        }
        if (ui)
            ui->UpdateBySourceItemCollection(this, vcufSelection | vcufData);
    }
    // Sent even when recording is off and the list did not change.
    if (ui)
        ui->UpdateByResource(this, vcufData);
}

void TResourceMQTTCaptureList::AddCapture(const QString& aTopic, const QString& aPayload, const QString& aParsed,
                                          const QString& aEvaluated, TDateTime aTime)
{
    // The lambdas capture by reference, which holds because Record calls them before it returns
    // and does not keep them.
    Record(
        aTopic,
        [&] { return TResourceMQTTCapture::CreateManual(aTopic, aPayload, aParsed, aEvaluated, aTime); },
        [&](TResourceMQTTCapture* aCapture) { aCapture->Update(aPayload, aParsed, aEvaluated, aTime); });
}

void TResourceMQTTCaptureList::AddReceivedCapture(const QString& aTopic, const QByteArray& aUtf8, const QString& aText,
                                                  const QString& aParsed, const QString& aEvaluated, TDateTime aTime)
{
    const auto update = [&](TResourceMQTTCapture* aCapture) {
        aCapture->UpdateReceived(aUtf8, aText, aParsed, aEvaluated, aTime);
    };
    Record(
        aTopic,
        [&] {
            // Created with empty texts only to set the topic; update then fills it, so new and
            // existing captures store the received bytes the same way.
            TResourceMQTTCapture* capture = TResourceMQTTCapture::CreateManual(aTopic, {}, {}, {}, aTime);
            update(capture);
            return capture;
        },
        update);
}

bool TResourceMQTTCaptureList::IsItemVisible(TResourceItem* aItem) const
{
    // With a filter set, a capture is judged by topic or payload alone, ignoring case, and the
    // base class is not asked: "temp" shows a capture on "home/Temp". Parsed and evaluated texts
    // are not searched. A payload kept as bytes is decoded for each check that the topic does not
    // already satisfy.
    if (!fFilter.isEmpty())
        if (auto* capture = dynamic_cast<TResourceMQTTCapture*>(aItem))
            return capture->GetTopic().contains(fFilter, Qt::CaseInsensitive) ||
                   capture->Payload().contains(fFilter, Qt::CaseInsensitive);
    return TResourceItemList::IsItemVisible(aItem);
}

const QMetaObject* TResourceMQTTCaptureList::GetChildItemClass() const
{
    // Get and FindByTopic cast entries to this class without a check, so the list must hold
    // nothing else.
    return &TResourceMQTTCapture::staticMetaObject;
}

void TResourceMQTTCaptureList::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItemList::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceMQTTCaptureList::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItemList::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceMQTTCaptureList::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // Filter, Record and Show are taken only from another capture list; the base part is assigned
    // in either case.
    if (auto* source = dynamic_cast<TResourceMQTTCaptureList*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceItemList::Assign(aSource, aFlags, aCloneList);
}
