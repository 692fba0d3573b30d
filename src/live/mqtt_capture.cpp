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

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void RegisterMQTTCaptureClasses()
{
    RegisterItemClass<TResourceMQTTCapture>();
    RegisterItemClass<TResourceMQTTCaptureList>();
}

// ---------------------------------------------------------------------------
// Slabs of capture records
//
// A broker with a thousand variables keeps a hundred thousand records. Taken
// from the general heap, each new one touches fresh memory in 4 KB pages, and
// where the system runs under a hypervisor that shadows the page tables every
// first touch of a page is a trip to the host: while the lists filled, that
// was about half of the main thread's time per message. The records live in
// 2 MB slabs instead, aligned so that the system can back each with one huge
// page; a record finds its slab by masking its address.

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define VESK_CAPTURE_SLABS 0  // the checker sees every record on its own
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_CAPTURE_SLABS 0
#endif
#endif
#ifndef VESK_CAPTURE_SLABS
#define VESK_CAPTURE_SLABS 1
#endif

class TCaptureSlabs
{
public:
    static constexpr std::size_t kSlabBytes = std::size_t(2) << 20;
    static constexpr std::size_t kSlot = (sizeof(TResourceMQTTCapture) + 15) & ~std::size_t(15);

    void* Allocate()
    {
        std::lock_guard<std::mutex> lock(fLock);
        TSlab* slab = fRoom;
        if (!slab) {
            slab = fSpare ? std::exchange(fSpare, nullptr) : NewSlab();
            Link(slab);
        }
        void* slot;
        if (slab->Free) {
            slot = slab->Free;
            slab->Free = *static_cast<void**>(slot);
        } else {
            slot = reinterpret_cast<std::uint8_t*>(slab) + kFirst + slab->Bumped * kSlot;
            ++slab->Bumped;
        }
        ++slab->Live;
        if (!slab->Free && slab->Bumped == kSlots)
            Unlink(slab);  // full
        return slot;
    }

    void Release(void* aSlot)
    {
        auto* slab = reinterpret_cast<TSlab*>(reinterpret_cast<std::uintptr_t>(aSlot) & ~std::uintptr_t(kSlabBytes - 1));
        std::lock_guard<std::mutex> lock(fLock);
        if (!slab->Listed)
            Link(slab);  // it was full
        *static_cast<void**>(aSlot) = slab->Free;
        slab->Free = aSlot;
        if (--slab->Live > 0)
            return;
        // Empty: one slab is kept for the next records (no fresh pages when
        // a list rolls over a slab's edge), the others go back.
        Unlink(slab);
        if (!fSpare) {
            slab->Free = nullptr;
            slab->Bumped = 0;
            fSpare = slab;
        } else {
            FreeSlab(slab);
        }
    }

private:
    struct TSlab
    {
        TSlab* Prev;
        TSlab* Next;
        void* Free;  // released slots, linked through their first word
        std::size_t Bumped;  // slots handed out from the untouched rest
        std::size_t Live;
        bool Listed;  // in the list of slabs with room
    };
    static constexpr std::size_t kFirst = (sizeof(TSlab) + kSlot - 1) / kSlot * kSlot;
    static constexpr std::size_t kSlots = (kSlabBytes - kFirst) / kSlot;
    static_assert(alignof(TResourceMQTTCapture) <= 16);

    static TSlab* NewSlab()
    {
        void* memory = nullptr;
#if defined(__linux__)
        // Twice the size, then the unaligned head and tail go back.
        void* raw = mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        auto* base = static_cast<std::uint8_t*>(raw);
        auto* aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(base) + kSlabBytes - 1) &
                                                        ~std::uintptr_t(kSlabBytes - 1));
        if (aligned > base)
            munmap(base, static_cast<std::size_t>(aligned - base));
        if (aligned + kSlabBytes < base + 2 * kSlabBytes)
            munmap(aligned + kSlabBytes, static_cast<std::size_t>(base + 2 * kSlabBytes - (aligned + kSlabBytes)));
        madvise(aligned, kSlabBytes, MADV_HUGEPAGE);  // only advice: small pages otherwise
        memory = aligned;
#else
        memory = std::aligned_alloc(kSlabBytes, kSlabBytes);
        if (!memory)
            throw std::bad_alloc();
#endif
        return new (memory) TSlab{nullptr, nullptr, nullptr, 0, 0, false};
    }

    static void FreeSlab(TSlab* aSlab)
    {
#if defined(__linux__)
        munmap(aSlab, kSlabBytes);
#else
        std::free(aSlab);
#endif
    }

    void Link(TSlab* aSlab)
    {
        aSlab->Prev = nullptr;
        aSlab->Next = fRoom;
        if (fRoom)
            fRoom->Prev = aSlab;
        fRoom = aSlab;
        aSlab->Listed = true;
    }

    void Unlink(TSlab* aSlab)
    {
        if (aSlab->Prev)
            aSlab->Prev->Next = aSlab->Next;
        else
            fRoom = aSlab->Next;
        if (aSlab->Next)
            aSlab->Next->Prev = aSlab->Prev;
        aSlab->Prev = aSlab->Next = nullptr;
        aSlab->Listed = false;
    }

    std::mutex fLock;
    TSlab* fRoom = nullptr;  // slabs with room, the last one released into first
    TSlab* fSpare = nullptr;
};

TCaptureSlabs& CaptureSlabs()
{
    // Never destroyed: records may outlive every other static object.
    static TCaptureSlabs* slabs = new TCaptureSlabs;
    return *slabs;
}

} // namespace

// ---------------------------------------------------------------------------
// TResourceMQTTCapture

void* TResourceMQTTCapture::operator new(std::size_t aSize)
{
    // A derived class of another size takes the general heap.
    if (VESK_CAPTURE_SLABS && aSize == sizeof(TResourceMQTTCapture))
        return CaptureSlabs().Allocate();
    return ::operator new(aSize);
}

void TResourceMQTTCapture::operator delete(void* aPtr, std::size_t aSize) noexcept
{
    if (!aPtr)
        return;
    if (VESK_CAPTURE_SLABS && aSize == sizeof(TResourceMQTTCapture))
        CaptureSlabs().Release(aPtr);
    else
        ::operator delete(aPtr);
}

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
    fPayload = TCapturedText{aPayload, {}, false};
    fParsed = TCapturedText{aParsed, {}, false};
    fEvaluated = TCapturedText{aEvaluated, {}, false};
}

void TResourceMQTTCapture::UpdateReceived(const QByteArray& aUtf8, const QString& aText, const QString& aParsed,
                                          const QString& aEvaluated, TDateTime aTime)
{
    fUpdateTIme = aTime;
    fPayload = TCapturedText{QString(), aUtf8, true};
    // aText is what the bytes decode to: a text equal to it is kept as the bytes.
    const auto isPayload = [&aText](const QString& aOther) {
        return !aText.isNull() && (aOther.isSharedWith(aText) || (aOther.size() == aText.size() && aOther == aText));
    };
    fParsed = isPayload(aParsed) ? fPayload : TCapturedText{aParsed, {}, false};
    if (aEvaluated.isSharedWith(aParsed) || (aEvaluated.size() == aParsed.size() && aEvaluated == aParsed))
        fEvaluated = fParsed;
    else
        fEvaluated = isPayload(aEvaluated) ? fPayload : TCapturedText{aEvaluated, {}, false};
}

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
    if (ReadStringFromJSON(aJSON, "Topic", topic) && !topic.isEmpty())
        fEditName = topic;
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

const TPropertyTable<TResourceMQTTCaptureList>& TResourceMQTTCaptureList::Properties()
{
    using C = TResourceMQTTCaptureList;
    using P = TPropertyTable<C>;
    static const P table{
        P::String("Filter", &C::fFilter),
        P::Boolean("Record", &C::fRecord).Default(true),
        P::Boolean("Show", &C::fShow).Default(true),
    };
    return table;
}

void TResourceMQTTCaptureList::SetFilter(const QString& aValue)
{
    if (Properties().Set(*this, &TResourceMQTTCaptureList::fFilter, aValue))
        if (TBindingRefresher* m = GetBindingRefresher())
            m->UpdateBySourceItemCollection(this, vcufSelection | vcufData);
}

void TResourceMQTTCaptureList::SetRecord(bool aValue)
{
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
            TUndoLockGuard undoLock;
            AddToEnd(aCreate());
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

void TResourceMQTTCaptureList::AddCapture(const QString& aTopic, const QString& aPayload, const QString& aParsed,
                                          const QString& aEvaluated, TDateTime aTime)
{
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
            TResourceMQTTCapture* capture = TResourceMQTTCapture::CreateManual(aTopic, {}, {}, {}, aTime);
            update(capture);
            return capture;
        },
        update);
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
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceMQTTCaptureList::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItemList::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceMQTTCaptureList::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceMQTTCaptureList*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceItemList::Assign(aSource, aFlags, aCloneList);
}
