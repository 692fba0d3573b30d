#pragma once
// Steps the item lists and the resource item lists share: the checks an
// owning list makes before it takes an item in or gives one up, placing and
// sorting entries, and passing work on to every entry.
#include "model/item.h"
#include <QList>
#include <algorithm>

// Raise "<list>.Insert: Item is nil!", or aOwnedMessage (with the list's class
// name for %1) when the item already has an owner.
void CheckItemToInsert(const TItem* aList, const TItem* aItem, const QString& aOwnedMessage);
// Raise "<list>.Remove: Item is nil!" or "<list>.Remove: Item.Owner is invalid!".
void CheckItemToRemove(const TItem* aList, const TItem* aItem);

// Inserts at aPosition clamped to the list; returns where the item went.
template <class TElem>
int InsertClamped(QList<TElem*>& aItems, TElem* aItem, int aPosition)
{
    const int pos = std::clamp(aPosition, 0, int(aItems.size()));
    aItems.insert(pos, aItem);
    return pos;
}

// The index of an item just placed at aPosition: a sorted list sorts first.
template <class TList, class TElem>
int IndexAfterSort(TList& aList, TElem* aItem, int aPosition)
{
    if (!aList.IsSorted())
        return aPosition;
    aList.CheckSort();
    return aList.IndexOf(aItem);
}

// Equal entries may change places: the order is the list's Compare alone.
template <class TList, class TElem>
void SortByCompare(const TList& aList, QList<TElem*>& aItems)
{
    std::sort(aItems.begin(), aItems.end(), [&aList](TElem* a, TElem* b) { return aList.Compare(a, b) < 0; });
}

// Takes the first entry out through the list's Remove and frees it, until none is left.
template <class TList, class TElem>
void RemoveAndFreeAll(TList& aList, const QList<TElem*>& aItems)
{
    while (aList.Count() > 0) {
        TElem* item = aItems.first();
        aList.Remove(item);
        delete item;
    }
}

// A handler may change the list; a copy is walked.
template <class TElem>
void NotifyEach(const QList<TElem*>& aItems, TNotificationCode aCode, TItem* aSender, TItem* aItem,
                TResourceItemCollection* aCollection)
{
    const QList<TElem*> items = aItems;
    for (TElem* i : items)
        i->Notification(aCode, aSender, aItem, aCollection);
}

// Depth first, in list order; the first match wins.
template <class TElem>
TItem* FindInEach(const QList<TElem*>& aItems, const TFindParams& aParams)
{
    for (TElem* i : aItems)
        if (TItem* found = i->FindByParams(aParams))
            return found;
    return nullptr;
}
