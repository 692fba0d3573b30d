/*
 * Keeps ordered lists of resource items in two forms: a plain collection that only points at its
 * entries, and a list that owns and frees them. Both store the pointers in fList, place an entry
 * first and then let a sorted class reorder. In the owning form, inserts and moves run under undo
 * and structure guards, and the change is handed to the undo recorder before the list is marked
 * modified. Loading and cloning go through AddSortingOnce, which holds sorting back until the
 * entries are in. A removed entry may still belong to an undo record, so ask KeptByUndo before
 * freeing it.
 */
#include "model/resource_item_collection.h"
#include "model/item_array_json.h"
#include "model/clipboard_repository.h"
#include "model/reference_loader.h"
#include "model/class_registry.h"
#include "model/document_reader.h"
#include <QPalette>
#include <QWidget>
#include "model/binding_refresher.h"
#include "model/undo_recorder.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "platform/vesk_error.h"
#include <QPainter>
#include <QRect>
#include "model/list_navigation.h"
#include "model/owning_list_steps.h"
#include <algorithm>

namespace
{
// True when an undo record holds the removed item (it frees it in the end).
bool KeptByUndo(const TResourceItem* aItem)
{
    TUndoRecorder* r = GetUndoRecorder();
    // Without a recorder the answer is False, which leaves the caller responsible for freeing the
    // item.
    return r && r->KeepsRemovedItem(aItem);
}
} // namespace

// A counter rather than a flag, so guards can nest: two of them take it from 0 to 2, and when the
// inner one ends it is 1 and still active. Each thread counts for itself.
thread_local int TUnseenCopiesGuard::sDepth = 0;

// TResourceItemCollection -----------------------------------------------------------

TResourceItemCollection::TResourceItemCollection(TItem* aOwner) : TResourceItem(aOwner) {}

TResourceItemCollection::~TResourceItemCollection()
{
    // An exception that left a destructor would end the program, so it is logged here instead.
    try {
        TResourceItemCollection::DestroyAll();
    } catch (const std::exception& e) {
        TItem::LogFailure(QStringLiteral("TResourceItemCollection.Destroy"), e);
    }
}

TResourceItemCollection* TResourceItemCollection::CreateManualEx(const QMetaObject* aChildItemClass)
{
    auto* c = TItem::CreateManual<TResourceItemCollection>();
    c->fChildItemClass = aChildItemClass;
    return c;
}

void TResourceItemCollection::Put(int aIndex, TResourceItem* aItem)
{
    if (aIndex < 0 || aIndex >= fList.size())
        return;
    // Only the pointer is exchanged: neither the old nor the new entry has its owner changed, and
    // the old one is not freed. After the sort the new entry may stand at another index than
    // aIndex.
    fList[aIndex] = aItem;
    CheckSort();
}

int TResourceItemCollection::IndexOf(const TItem* aItem) const
{
    // The casts only give the pointer the type of the list; it is compared and not dereferenced.
    // The result is -1 when the item is not an entry.
    return int(fList.indexOf(static_cast<TResourceItem*>(const_cast<TItem*>(aItem))));
}

TResourceItem* TResourceItemCollection::NextItem(const TResourceItem* aItem, bool aOverrun) const
{
    return NextInList(*this, aItem, aOverrun);
}

TResourceItem* TResourceItemCollection::PrevItem(const TResourceItem* aItem, bool aOverrun) const
{
    return PrevInList(*this, aItem, aOverrun);
}

void TResourceItemCollection::Move(TResourceItem* aItem, bool aMoveUp)
{
    const int i = IndexOf(aItem);
    if (i < 0)
        return;
    // MoveEx takes the item out before inserting it, so i + 1 is the right target for one step
    // down: with A, B, C, moving A from 0 leaves B, C, and inserting at 1 gives B, A, C. The first
    // entry does not move up, nor the last one down.
    if (aMoveUp && i > 0)
        MoveEx(aItem, i - 1);
    else if (!aMoveUp && i < Count() - 1)
        MoveEx(aItem, i + 1);
}

// Picks the entry to select in place of aItem, which must still be in the list when this is
// called. The direct neighbour is tried first: the following one, or the preceding one when aItem
// is last. Null means there is no other selectable entry.
TResourceItem* TResourceItemCollection::GetReplacement(TResourceItem* aItem, TUIControlFlags aFlags) const
{
    if (Count() < 2 || !aItem)
        return nullptr;
    const int index = IndexOf(aItem);
    if (index < 0)
        return nullptr;
    TResourceItem* candidate = index == Count() - 1 ? Get(index - 1) : Get(index + 1);
    if (candidate && candidate->IsSelectable(aFlags))
        return candidate;
    // The nearest selectable entry; the one before wins on equal distance.
    int back = -1;
    for (int i = index - 1; i >= 0; --i)
        if (Get(i)->IsSelectable(aFlags)) {
            back = i;
            break;
        }
    if (back >= 0) {
        const int distance = index - back;
        // Only entries strictly nearer than the one found before are looked at. With index 5 and
        // back 2 the distance is 3, so 6 and 7 are tried; 8 would be equally far, and entry 2 is
        // returned instead.
        for (int i = index + 1; i < Count() && i - index < distance; ++i)
            if (Get(i)->IsSelectable(aFlags))
                return Get(i);
        return Get(back);
    }
    // Reached when nothing before the item is selectable, so distance no longer matters and the
    // first match after it is the nearest.
    for (int i = index + 1; i < Count(); ++i)
        if (Get(i)->IsSelectable(aFlags))
            return Get(i);
    return nullptr;
}

// Sorting is opt-in: a class that wants it overrides this together with Compare, since the default
// Compare treats two entries as equal.
bool TResourceItemCollection::IsSorted() const { return false; }
int TResourceItemCollection::Compare(TResourceItem*, TResourceItem*) const { return 0; }
bool TResourceItemCollection::IsItemVisible(TResourceItem*) const { return true; }
int TResourceItemCollection::MinCount() const { return 0; }
// A negative maximum means no limit; UserAddItemAllowed compares the count only when this is 0 or
// more.
int TResourceItemCollection::MaxCount() const { return -1; }
const QMetaObject* TResourceItemCollection::GetChildItemClass() const
{
    // With no class set, any resource item counts as a fitting child, so callers of this version
    // do not get null.
    return fChildItemClass ? fChildItemClass : &TResourceItem::staticMetaObject;
}

QString TResourceItemCollection::EntryText(TResourceItem* aItem, bool aComboBox, TUIControlFlags aFlags)
{
    // A combo box entry has a single line, so it asks for the single-line caption; list entries
    // may use the multiline one. The two fixed texts stand for "no item", and the flags choose
    // between them.
    if (aItem)
        return aItem->GetCaption(aComboBox ? ctNameAndHintSingleLine : ctNameOrHintMultiline, (aFlags & uicfFullPath) != 0);
    return (aFlags & uicfNILIsDefault) ? QStringLiteral("(Standard)") : QStringLiteral("(Keine)");
}

namespace
{
void DrawEntry(QPainter* aPainter, const QString& aText, const QRect& aRect)
{
    if (!aPainter)
        return;
    // Save and restore keep the clip rectangle from affecting what the caller paints next.
    aPainter->save();
    // The background comes from the painter's current brush, so the caller must set the brush
    // before the entry is drawn.
    aPainter->fillRect(aRect, aPainter->brush());
    aPainter->setClipRect(aRect);
    const int h = aPainter->fontMetrics().height();
    // drawText with a point expects the baseline, hence the ascent on top of the centring. With
    // top 10, height 20, font height 14 and ascent 11 the baseline is 10 + 3 + 11 = 24.
    aPainter->drawText(QPoint(aRect.left() + 2, aRect.top() + (aRect.height() - h) / 2 + aPainter->fontMetrics().ascent()), aText);
    aPainter->restore();
}
} // namespace

void TResourceItemCollection::DrawComboItem(QPainter* aPainter, const QString& aEntryText, TResourceItem* aItem, const QRect& aRect, TUIControlFlags aFlags)
{
    // aEntryText counts only when there is no item; if it is empty as well, the fixed text for "no
    // item" is shown.
    DrawEntry(aPainter, aItem ? EntryText(aItem, true, aFlags) : (aEntryText.isEmpty() ? EntryText(nullptr, true, aFlags) : aEntryText), aRect);
}

void TResourceItemCollection::DrawListItem(QPainter* aPainter, const QString& aEntryText, TResourceItem* aItem, const QRect& aRect, TUIControlFlags aFlags)
{
    DrawEntry(aPainter, aItem ? EntryText(aItem, false, aFlags) : (aEntryText.isEmpty() ? EntryText(nullptr, false, aFlags) : aEntryText), aRect);
}

int TResourceItemCollection::Insert(TResourceItem* aItem, int aPosition)
{
    // The position returned is the one after sorting, which can differ from the place where the
    // item was first put.
    return IndexAfterSort(*this, aItem, InsertClamped(fList, aItem, aPosition));
}

void TResourceItemCollection::Remove(TResourceItem* aItem)
{
    // An item that is not in the list is ignored. Only the first occurrence is taken out, and the
    // item itself stays alive.
    const qsizetype i = fList.indexOf(aItem);
    if (i >= 0)
        fList.removeAt(i);
}

void TResourceItemCollection::Clear() { fList.clear(); }

// An item that is not yet in the collection is simply inserted, so this also works as an add. In a
// sorted collection the sort that follows decides the final place, not aPosition.
void TResourceItemCollection::MoveEx(TResourceItem* aItem, int aPosition)
{
    if (!aItem)
        return;
    const qsizetype i = fList.indexOf(aItem);
    if (i >= 0)
        fList.removeAt(i);
    InsertClamped(fList, aItem, aPosition);
    CheckSort();
    Modified();
}

int TResourceItemCollection::GetInsertPosition(TResourceItem* aSelected) const
{
    if (!aSelected)
        return Count();
    // New entries go directly behind the selected one. A selected item from elsewhere has index
    // -1, so the result is 0 and the new entry goes to the front.
    return IndexOf(aSelected) + 1;
}

bool TResourceItemCollection::UserAddItemAllowed(TResourceItem*) const { return false; }
// Drops the pointers without freeing the entries, because a plain collection does not own them.
void TResourceItemCollection::DestroyAll() { Clear(); }

void TResourceItemCollection::CheckSort()
{
    if (IsSorted())
        SortByCompare(*this, fList);
}

TItem* TResourceItemCollection::FindByParams(const TFindParams& aParams)
{
    // A plain collection does not search its entries, so a search that expects a result is refused
    // loudly instead of reporting "not found". A visit of all items needs no result and passes
    // through.
    if (!dynamic_cast<TResourceItemList*>(this) && aParams.Mode != fpmVisitAll)
        throw EVeskError(QStringLiteral("%1.FindByParams not implemented yet!").arg(ClassName()));
    return TResourceItem::FindByParams(aParams);
}

void TResourceItemCollection::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceItem::Notification(aCode, aSender, aItem, aCollection);
    // A plain collection holds bare pointers, so it must let go of an item that is leaving or they
    // would dangle. Owning lists are left out, since their entries leave through Remove.
    if (aCode == NotificationCode::ReferenceRemoved && !dynamic_cast<TResourceItemList*>(this) && aSender) {
        const qsizetype i = fList.indexOf(static_cast<TResourceItem*>(aSender));
        if (i >= 0) {
            // The entry is swapped in place when aItem names a substitute, so its position is
            // kept. TResourceItemList::Remove sends null here, which makes the entry disappear.
            if (auto* replacement = dynamic_cast<TResourceItem*>(aItem))
                fList[i] = replacement;
            else
                fList.removeAt(i);
        }
    }
}

void TResourceItemCollection::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // Both collections then point at the same entries; nothing is cloned. An owning list must not
    // take this path, as two lists would own the same items. It makes its own copies before
    // calling here.
    if (auto* source = dynamic_cast<TResourceItemCollection*>(aSource); source && !dynamic_cast<TResourceItemList*>(this)) {
        fList = source->fList;
        CheckSort();
    }
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

// TResourceItemList -------------------------------------------------------------------

TResourceItemList::TResourceItemList(TItem* aOwner) : TResourceItemCollection(aOwner) {}

TResourceItemList::~TResourceItemList()
{
    try {
        // This must happen here and not in the base destructor: by then the object is only a plain
        // collection, whose DestroyAll forgets the pointers without freeing the items.
        TResourceItemList::DestroyAll();
    } catch (const std::exception& e) {
        TItem::LogFailure(QStringLiteral("TResourceItemList.Destroy"), e);
    }
}

int TResourceItemList::Insert(TResourceItem* aItem, int aPosition)
{
    // Checked before anything changes, because an item may have only one owning list. To change
    // lists, use MoveToNewList or remove the item first.
    CheckItemToInsert(this, aItem, QStringLiteral("%1.Insert: Item has alreay an Owner!"));
    TUndoSectionGuard section(this);
    TStructureLockGuard structure(this);
    const int pos = InsertClamped(fList, aItem, aPosition);
    aItem->SetOwner(this);
    // The position is recorded before sorting, so it is where the item was inserted, not
    // necessarily where it ends up.
    if (TUndoRecorder* m = GetUndoRecorder())
        m->AddListItemAdded(this, aItem, pos);
    Modified();
    // Inside AddSortingOnce the sort is put off, so the returned position is provisional until
    // that call has finished.
    return fLoadingItems ? pos : IndexAfterSort(*this, aItem, pos);
}

// Takes the item out and gives it up without freeing it. The caller then owns it unless an undo
// record keeps it; Discard handles both cases.
void TResourceItemList::Remove(TResourceItem* aItem)
{
    CheckItemToRemove(this, aItem);
    TUIManagerLockGuard lock;
    TUndoSectionGuard section(this);
    TStructureLockGuard structure(this);
    const qsizetype index = fList.indexOf(aItem);
    if (index >= 0)
        fList.removeAt(index);
    if (TVeskIoTProject* project = GetProject()) {
        // The copies in a clipboard store that refer to each other keep their
        // links when taken out together (a paste), and nothing of the project
        // refers to them.
        TItem* root = Root();
        const bool clipboard = dynamic_cast<TClipboardRepository*>(root) != nullptr;
        // Tells the item itself that it is leaving, while its owner is still set.
        if (!clipboard)
            aItem->Notification(NotificationCode::RemovedFromList, this, nullptr, nullptr);
        // A walk of the whole project for each item of a copy made copying
        // and pasting thousands of items take quadratic time.
        const bool unseenCopy = clipboard || (TUnseenCopiesGuard::Active() && root != project && root != GetGlobalRepository());
        if (!unseenCopy)
            project->Notification(NotificationCode::ReferenceRemoved, aItem, nullptr, nullptr);
    }
    // Discard reads the cleared owner as the sign that the item was really given up.
    aItem->SetOwner(nullptr);
    if (TUndoRecorder* m = GetUndoRecorder())
        m->AddListItemRemoved(this, aItem, int(index));
    Modified();
}

void TResourceItemList::Clear()
{
    // Emptying an owning list this way would leak its entries, so it only accepts a list that is
    // already empty. Use DestroyAll or RemoveAll to get rid of entries.
    if (!fList.isEmpty())
        throw EVeskError(QStringLiteral("%1:Clear: There are still items in the list!").arg(ClassName()));
}

void TResourceItemList::MoveEx(TResourceItem* aItem, int aPosition)
{
    if (!aItem)
        return;
    // Ownership stands for membership here: an item owned by this list is taken to be in fList, so
    // the index below is used without a further check.
    if (aItem->Owner() != this)
        throw EVeskError(QStringLiteral("%1.MoveEx: aResourceItem has an invalid Owner!").arg(ClassName()));
    {
        TUndoSectionGuard section(aItem, nullptr, usfLockItemMoving);
        TStructureLockGuard structure(this);
        const int index = IndexOf(aItem);
        fList.removeAt(index);
        // Detached while out of fList and attached again once back in, so the user interface is
        // not tied to the item during the change of place. The owner stays the same throughout.
        aItem->Notification(NotificationCode::DetachUserInterface, this, nullptr, nullptr);
        InsertClamped(fList, aItem, aPosition);
        aItem->Notification(NotificationCode::AttachUserInterface, this, nullptr, nullptr);
        if (TUndoRecorder* m = GetUndoRecorder())
            m->AddListItemMoved(this, aItem, index);
        if (TBindingRefresher* m = GetBindingRefresher())
            m->UpdateBySourceItemCollection(this, vcufSelection | vcufData | vcufFocusControl);
        CheckSort();
        Modified();
    }
    // Sent after the inner block, when the undo section and the structure lock have ended and the
    // order is final.
    aItem->Notification(NotificationCode::RefreshBindings, this, nullptr, nullptr);
}

void TResourceItemList::MoveToNewList(TResourceItem* aItem, TResourceItemList* aNewList, int aPosition)
{
    if (!aItem)
        return;
    if (aItem->Owner() != this)
        throw EVeskError(QStringLiteral("%1.MoveToNewList: aResourceItem has an invalid Owner!").arg(ClassName()));
    // Without another list to go to, this is an ordinary move within the list.
    if (!aNewList || aNewList == this) {
        MoveEx(aItem, aPosition);
        return;
    }
    {
        TUndoSectionGuard section(aItem, nullptr, usfLockItemMoving);
        TStructureLockGuard structure(this);
        // Both lists change, so both are locked for the whole step.
        TStructureLockGuard newStructure(aNewList);
        const int index = IndexOf(aItem);
        fList.removeAt(index);
        // The owner is cleared before the new one is set, so the item is never owned by a list
        // that does not hold it while the user interface is detached.
        aItem->SetOwner(nullptr);
        aItem->Notification(NotificationCode::DetachUserInterface, this, nullptr, nullptr);
        InsertClamped(aNewList->fList, aItem, aPosition);
        aItem->SetOwner(aNewList);
        aItem->Notification(NotificationCode::AttachUserInterface, aNewList, nullptr, nullptr);
        if (TUndoRecorder* m = GetUndoRecorder())
            m->AddListItemMovedToNewList(this, aNewList, aItem, index);
        if (TBindingRefresher* m = GetBindingRefresher())
            m->UpdateBySourceItemCollection(this, vcufSelection | vcufData | vcufFocusControl);
        Modified();
    }
    aItem->Notification(NotificationCode::RefreshBindings, this, nullptr, nullptr);
}

void TResourceItemList::DestroyAll()
{
    TUIManagerLockGuard lock;
    // Entries freed here cannot be brought back, so undo is locked for the duration instead of
    // recording removals of items about to vanish.
    TUndoLockGuard undoLock;
    RemoveAndFreeAll(*this, fList);
}

void TResourceItemList::Discard(TResourceItem* aItem)
{
    Remove(aItem);
    // Deleting an item that an undo record still holds would free it twice, as the record frees it
    // in the end.
    if (!aItem->Owner() && !KeptByUndo(aItem))
        delete aItem;
}

void TResourceItemList::RemoveAll(QObject* aControl, bool aCheckAllowed)
{
    TUIManagerLockGuard lock;
    // Stays null when the control has no binding; the entries are then asked for permission
    // without a property owner.
    TResourceItem* propertyOwner = nullptr;
    if (TBindingRefresher* m = GetBindingRefresher())
        if (TControlBindingInfo binding; m->FindControlBinding(aControl, binding))
            propertyOwner = binding.PropertyOwner;
    {
        TUndoSectionGuard section(this, aControl);
        // Discard shrinks fList, so the loop runs over a copy. Entries that refuse removal stay in
        // the list.
        const QList<TResourceItem*> items = fList;
        for (TResourceItem* item : items)
            if (!aCheckAllowed || item->UserOperationAllowed(uoRemove, propertyOwner))
                Discard(item); // nobody else gets the removed items back
    }
    // The controls are refreshed once, after the undo section has closed, and not for each removed
    // item.
    if (TBindingRefresher* m = GetBindingRefresher())
        m->UpdateBySourceItemCollection(this, vcufSelection | vcufData);
}

bool TResourceItemList::UserAddItemAllowed(TResourceItem* aItem) const
{
    if (TBaseRepository* r = GetRepository(); r && !r->GetEditable())
        return false;
    // The walk starts at the list's owner and goes up to the root, so a list at any depth below
    // such a node refuses additions.
    for (TItem* o = Owner(); o; o = o->Owner())
        if (o->InheritsClassName("TSystemVariableNode"))
            return false;
    // With a maximum of 3, the third entry is still allowed while the count is 2; at 3 the answer
    // is False.
    if (MaxCount() >= 0 && Count() >= MaxCount())
        return false;
    // Null asks in general whether something may be added, so only the checks above apply and the
    // class is not tested.
    if (!aItem)
        return true;
    return aItem->InheritsClass(GetChildItemClass());
}

bool TResourceItemList::DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass)
{
    TUndoSectionGuard section(this);
    bool accepted = TResourceItem::DoApply(aExecute, aSource, aSourceClass);
    // Iterates over a copy, so an entry that changes the list while applying does not disturb the
    // loop. The loop does not stop at the first acceptance: each entry gets its turn, and one that
    // accepts is enough for True.
    const QList<TResourceItem*> items = fList;
    for (TResourceItem* item : items)
        if (item->DoApply(aExecute, aSource, aSourceClass))
            accepted = true;
    return accepted;
}

void TResourceItemList::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceItemCollection::Notification(aCode, aSender, aItem, aCollection);
    NotifyEach(fList, aCode, aSender, aItem, aCollection);
}

TItem* TResourceItemList::FindByParams(const TFindParams& aParams)
{
    // The list itself is tested before its entries. The base collection's version is bypassed, as
    // it is meant for collections that do not search their entries.
    if (TItem* found = TResourceItem::FindByParams(aParams))
        return found;
    return FindInEach(fList, aParams);
}

namespace
{
void PrefetchItem(const TResourceItem* aItem)
{
    const char* p = reinterpret_cast<const char*>(aItem);
    // Covers the first 512 bytes, 8 steps of 64. A prefetch is only a hint and does not fault, so
    // reaching past the end of a smaller object does no harm.
    for (int line = 0; line < 8; ++line)
        __builtin_prefetch(p + line * 64);
}
} // namespace

void TResourceItemList::CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter)
{
    TResourceItem::CollectLibraryItems(aWords, aCollection, aCounter);
    if (fDisabledInLibraryManager) {
        // A disabled list only adds its direct library entries to the counter; they are not
        // matched against the words, added to aCollection or searched deeper.
        for (TResourceItem* item : fList)
            if (item->IsLibraryItem())
                ++aCounter;
        return;
    }
    // A search visits every entry of large libraries: asking for the entries a
    // few places ahead keeps their memory on its way while this one is matched.
    constexpr qsizetype ahead = 8;
    const qsizetype count = fList.size();
    for (qsizetype i = 0; i < count; ++i) {
        // With 10 entries, only the first two rounds prefetch, asking for entries 8 and 9; the
        // check keeps the index inside the list.
        if (i + ahead < count)
            PrefetchItem(fList.at(i + ahead));
        fList.at(i)->CollectLibraryItems(aWords, aCollection, aCounter);
    }
}

void TResourceItemList::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItemCollection::LoadFromJSON(aJSON, aLoader);
    if (aLoader)
        aLoader->RegisterSearchItem(this);
    // Only entries of the child class: typed lists cast their entries, and
    // an entry of another class is left out like one of an unknown class.
    const QMetaObject* childClass = GetChildItemClass();
    // Guards against a child class that is missing or not a resource item, since LoadItems casts
    // each loaded child to TResourceItem without checking.
    if (!childClass || !childClass->inherits(&TResourceItem::staticMetaObject))
        childClass = &TResourceItem::staticMetaObject;
    const TJSONValue items = aJSON.Get("Items");
    // Loaded entries are added behind those already present; the list is not emptied first.
    fList.reserve(fList.size() + qsizetype(items.ElementCount()));
    AddSortingOnce([&] { LoadItems(items, aLoader, childClass); });
}

void TResourceItemList::AddSortingOnce(const std::function<void()>& aAdd)
{
    // The previous value is restored rather than False, so when calls are nested, the end of the
    // inner one does not switch on sorting per insert for the outer one.
    const bool wasLoading = fLoadingItems;
    fLoadingItems = true;
    try {
        aAdd();
    } catch (...) {
        fLoadingItems = wasLoading;
        // Entries added before the failure stay in the list, so they must be put in order before
        // the exception goes on.
        CheckSort();
        throw;
    }
    fLoadingItems = wasLoading;
    CheckSort();
}

void TResourceItemList::LoadItems(const TJSONValue& aItems, TReferenceLoader* aLoader, const QMetaObject* aChildClass)
{
    aItems.ForEachElement([&](const TJSONValue& aElement) {
        TItem* child = nullptr;
        // Taken before the child is loaded, so that DiscardSince can later drop exactly what was
        // registered from this point on.
        const quint64 sequence = aLoader ? aLoader->Sequence() : 0;
        if (!LoadClass(this, aElement, aLoader, {}, child, aChildClass))
            return;
        auto* item = static_cast<TResourceItem*>(child);
        if (!AcceptsLoadedChild(item)) {
            // This list cannot hold it: dropped with what it registered.
            ReportLeftOutChild(this, aLoader, aElement, item->ClassName().toStdString(),
                               QStringLiteral("not accepted by this list"));
            // Done before the delete, so the loader is not left with registrations that belong to
            // a freed child.
            if (aLoader)
                aLoader->DiscardSince(sequence);
            delete child;
            return;
        }
        AddToEnd(item);
    });
}

bool TResourceItemList::AcceptsLoadedChild(const TResourceItem*) const
{
    // Accepts everything by default; the class of the child was already limited by what LoadItems
    // passes to LoadClass.
    return true;
}

void TResourceItemList::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItemCollection::SaveToJSON(aJSON, aParams);
    SaveItemsArray(aJSON, aParams, fList, QStringLiteral("TResourceItemList.SaveToJSON"));
}

void TResourceItemList::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceItemList*>(aSource)) {
        // The old entries are freed before the copies are added, so pointers to them taken earlier
        // are no longer valid.
        DestroyAll();
        AddSortingOnce([&] {
            for (TResourceItem* item : source->fList)
                if (TResourceItem* copy = item->CloneItem(aFlags, aCloneList))
                    AddToEnd(copy);
        });
    }
    TResourceItemCollection::Assign(aSource, aFlags, aCloneList);
}

void TResourceItemList::DrawListViewItem(QObject* aControl, QPainter* aPainter, TResourceItem*, const QRect& aRect, bool aSelected,
                                         bool aHot)
{
    if (!aPainter)
        return;
    // The control's own colours: the program's lists are dark.
    auto* widget = qobject_cast<QWidget*>(aControl);
    const QPalette palette = widget ? widget->palette() : QPalette();
    // Only the background and the pen are prepared here; no text is drawn. Hovered and selected
    // entries get the same highlight.
    aPainter->fillRect(aRect, (aSelected || aHot) ? palette.highlight() : palette.base());
    aPainter->setPen(palette.color(QPalette::WindowText));
}

void TResourceItemList::ListViewMouseDown(QObject*, int, int, const QPoint&) {}

bool TResourceItemList::DoUserAdd(QObject* aControl, TUserOptions aOptions)
{
    TControlBindingInfo binding;
    TBindingRefresher* refresher = GetBindingRefresher();
    const bool bound = refresher && refresher->FindControlBinding(aControl, binding);
    const QMetaObject* cls = nullptr;
    // The direct option takes the list's own child class and wins over the binding. Without it a
    // bound control must supply the class, otherwise nothing is created.
    if (aOptions & uoDirectClass)
        cls = GetChildItemClass();
    else if (bound)
        cls = binding.ChildItemClass;
    if (!cls)
        return false;
    TItem* created = nullptr;
    try {
        created = CreateManualOfClass(cls);
    } catch (const EAbort&) {
        return false; // the user cancelled the class's own creation dialog
    }
    auto* item = dynamic_cast<TResourceItem*>(created);
    if (!item) {
        delete created;
        return false;
    }
    // Opened only once an item exists, so a failed creation leaves no section behind. It spans
    // both the insertion and a possible removal after a cancelled dialog.
    TUndoSectionGuard section(this, aControl);
    // Remembered before the new item becomes the control's value, because a cancelled dialog has
    // to put this selection back.
    TResourceItem* selected = binding.CurrentItem;
    const TDefaultResourceType type = binding.DefaultResourceType;
    Insert(item, GetInsertPosition(selected));
    if (TBindingRefresher* m = GetBindingRefresher())
        m->SetControlValue(aControl, QVariant::fromValue(item), vcufSelection | vcufData);
    if (item->GetEditFormClass()) {
        if (item->EditDialog(aControl, true, type)) {
            // Editing may have changed what Compare looks at, so the order set by Insert can be
            // out of date.
            CheckSort();
        } else {
            Remove(item);
            if (TBindingRefresher* m = GetBindingRefresher())
                m->SetControlValue(aControl, QVariant::fromValue(selected), vcufSelection | vcufData);
            // The record of the removal keeps the item; without a record it is freed here.
            if (!KeptByUndo(item))
                delete item;
        }
    } else {
        CheckSort();
    }
    return true;
}
