/*
 * Keeps an ordered list of item pointers in two forms: one that merely refers to its entries and
 * one that also controls their owner and lifetime. Both work on the same array and hole counter,
 * and positional access calls Pack first, because packing shifts indices. An insert places the
 * item and then lets an optional sort decide its final index. The owning form adds owner checks to
 * Insert and Remove, passes notifications and searches on to its entries, and rebuilds them from
 * JSON through LoadClass.
 */
#include "model/item_collection.h"
#include "model/item_array_json.h"
#include "model/document_reader.h"
#include "model/reference_loader.h"
#include "model/resource_item.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "platform/vesk_error.h"
#include "model/list_navigation.h"
#include "model/owning_list_steps.h"
#include <algorithm>

// TItemCollection -------------------------------------------------------------

TItemCollection::TItemCollection(TItem* aOwner) : TItem(aOwner) {}

// Virtual calls made here stop at this class, so DestroyAll ends in the plain Clear even when a
// derived list is being destroyed. The catch is needed because an exception leaving a destructor
// would end the program.
TItemCollection::~TItemCollection()
{
    fDestroying = true;
    try {
        DestroyAll();
    } catch (const std::exception& e) {
        TItem::LogFailure(QStringLiteral("TItemCollection.Destroy"), e);
    }
}

TItem* TItemCollection::Get(int aIndex) const
{
    Pack();
    return aIndex >= 0 && aIndex < fList.size() ? fList.at(aIndex) : nullptr;
}

// Replaces an entry without touching any owner; an index outside the list is ignored. A sort may
// then move the new item away from aIndex.
void TItemCollection::Put(int aIndex, TItem* aItem)
{
    Pack();
    if (aIndex < 0 || aIndex >= fList.size())
        return;
    fList[aIndex] = aItem;
    CheckSort();
}

int TItemCollection::IndexOf(const TItem* aItem) const
{
    Pack();
    return int(fList.indexOf(const_cast<TItem*>(aItem)));
}

TItem* TItemCollection::FirstItem() const { return Get(0); }
// On an empty list this asks for index -1, which Get answers with nil.
TItem* TItemCollection::LastItem() const { return Get(Count() - 1); }

TItem* TItemCollection::NextItem(const TItem* aItem, bool aOverrun) const
{
    return NextInList(*this, aItem, aOverrun);
}

TItem* TItemCollection::PrevItem(const TItem* aItem, bool aOverrun) const
{
    return PrevInList(*this, aItem, aOverrun);
}

bool TItemCollection::IsSorted() const { return false; }
int TItemCollection::Compare(TItem*, TItem*) const { return 0; }
void TItemCollection::DestroyAll() { Clear(); }

int TItemCollection::Insert(TItem* aItem, int aPosition)
{
    Pack();
    // Nil and items already listed are refused with -1 instead of an exception.
    if (!aItem || fList.contains(aItem))
        return -1;
    return IndexAfterSort(*this, aItem, InsertClamped(fList, aItem, aPosition));
}

void TItemCollection::Remove(TItem* aItem)
{
    Pack();
    const qsizetype i = fList.indexOf(aItem);
    if (i >= 0)
        fList.removeAt(i);
}

void TItemCollection::Clear()
{
    fList.clear();
    fHoles = 0;
}

void TItemCollection::CheckSort()
{
    if (!IsSorted())
        return;
    // Packed first, so that no nil entry reaches the sort.
    Pack();
    SortByCompare(*this, fList);
}

void TItemCollection::DoPack() const
{
    fList.removeAll(nullptr);
    fHoles = 0;
}

TItem* TItemCollection::FindByParams(const TFindParams& aParams)
{
    // A plain collection does not search its entries: it accepts only fpmVisitAll and then asks
    // TItem alone.
    if (!dynamic_cast<TItemList*>(this) && aParams.Mode != fpmVisitAll)
        throw EVeskError(QStringLiteral("%1.FindByParams not implemented yet!").arg(ClassName()));
    return TItem::FindByParams(aParams);
}

void TItemCollection::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TItem::LoadFromJSON(aJSON, aLoader);
}

void TItemCollection::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TItem::SaveToJSON(aJSON, aParams);
}

void TItemCollection::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TItemCollection*>(aSource); source && !dynamic_cast<TItemList*>(this)) {
        // A shallow copy: both lists then refer to the same items. The source is packed first,
        // which makes zero the right hole count for the copy.
        source->Pack();
        fList = source->fList;
        fHoles = 0;
        CheckSort();
    }
    TItem::Assign(aSource, aFlags, aCloneList);
}

// TItemList -----------------------------------------------------------------------

TItemList::TItemList(TItem* aOwner) : TItemCollection(aOwner) {}

TItemList::~TItemList()
{
    // DestroyAll has to run here: once the base destructor starts, the call no longer reaches
    // TItemList and the owned items would stay unfreed.
    fDestroying = true;
    try {
        DestroyAll();
    } catch (const std::exception& e) {
        TItem::LogFailure(QStringLiteral("TItemList.Destroy"), e);
    }
}

int TItemList::Insert(TItem* aItem, int aPosition)
{
    // Throws before anything changes. Insert makes this list the owner, so the check also refuses
    // an item inserted here before.
    CheckItemToInsert(this, aItem, QStringLiteral("%1.Insert: aItem has alreay an Owner!"));
    TStructureLockGuard structure(this);
    Pack();
    const int pos = InsertClamped(fList, aItem, aPosition);
    aItem->SetOwner(this);
    return IndexAfterSort(*this, aItem, pos);
}

void TItemList::Remove(TItem* aItem)
{
    CheckItemToRemove(this, aItem);
    TStructureLockGuard structure(this);
    Pack();
    const qsizetype i = fList.indexOf(aItem);
    if (i >= 0)
        fList.removeAt(i);
    // Sent while the item still has this list as its owner. The item is not freed, so it is the
    // caller's from here on.
    if (TVeskIoTProject* project = GetProject(); project && dynamic_cast<TResourceItem*>(aItem))
        project->Notification(NotificationCode::ReferenceRemoved, aItem, nullptr, nullptr);
    aItem->SetOwner(nullptr);
    Modified();
}

void TItemList::Clear()
{
    // Clearing would lose the pointers to owned items, so they must be removed beforehand. Count
    // packs, so holes do not count as items.
    if (Count() > 0)
        throw EVeskError(QStringLiteral("%1:Clear: There are still items in the list!").arg(ClassName()));
    TItemCollection::Clear();
}

void TItemList::DestroyAll()
{
    RemoveAndFreeAll(*this, fList);
}

void TItemList::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TItemCollection::Notification(aCode, aSender, aItem, aCollection);
    Pack();
    NotifyEach(fList, aCode, aSender, aItem, aCollection);
}

TItem* TItemList::FindByParams(const TFindParams& aParams)
{
    if (TItem* found = TItem::FindByParams(aParams))
        return found;
    Pack();
    return FindInEach(fList, aParams);
}

void TItemList::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TItemCollection::LoadFromJSON(aJSON, aLoader);
    // Registered before the children, so a child that fails and discards its own registrations
    // leaves this one in place.
    if (aLoader)
        aLoader->RegisterSearchItem(this);
    const TJSONValue items = aJSON.Get("Items");
    fList.reserve(fList.size() + qsizetype(items.ElementCount()));
    items.ForEachElement([&](const TJSONValue& aElement) {
        TItem* child = nullptr;
        // With the empty key LoadClass leaves the owner unset, as Insert demands. An element that
        // fails to load is skipped; the others still load.
        if (LoadClass(this, aElement, aLoader, {}, child))
            AddToEnd(child);
    });
}

void TItemList::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TItemCollection::SaveToJSON(aJSON, aParams);
    Pack();
    SaveItemsArray(aJSON, aParams, fList, QStringLiteral("TItemList.SaveToJSON"));
}

void TItemList::Assign(TItem*, TCloneFlags, TCloneList*)
{
    throw EVeskError(QStringLiteral("%1.Assign not implemented yet!").arg(ClassName()));
}

// Owning list checks --------------------------------------------------------------

void CheckItemToInsert(const TItem* aList, const TItem* aItem, const QString& aOwnedMessage)
{
    // Nil is tested first because the owner test below dereferences the item.
    if (!aItem)
        throw EVeskError(QStringLiteral("%1.Insert: Item is nil!").arg(aList->ClassName()));
    if (aItem->Owner())
        throw EVeskError(aOwnedMessage.arg(aList->ClassName()));
}

void CheckItemToRemove(const TItem* aList, const TItem* aItem)
{
    if (!aItem)
        throw EVeskError(QStringLiteral("%1.Remove: Item is nil!").arg(aList->ClassName()));
    if (aItem->Owner() != aList)
        throw EVeskError(QStringLiteral("%1.Remove: Item.Owner is invalid!").arg(aList->ClassName()));
}
