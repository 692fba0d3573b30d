#pragma once
// Neighbours of an item in an indexed list, shared by the item and resource
// collections: an item that is not in the list gives the first (next) or the
// last (previous) item; at an end, aOverrun wraps around instead of giving nil.

template <class TList, class TElem>
auto NextInList(const TList& aList, const TElem* aItem, bool aOverrun) -> decltype(aList.Get(0))
{
    const int i = aList.IndexOf(aItem);
    if (i < 0)
        return aList.FirstItem();
    if (i + 1 < aList.Count())
        return aList.Get(i + 1);
    return aOverrun ? aList.FirstItem() : nullptr;
}

template <class TList, class TElem>
auto PrevInList(const TList& aList, const TElem* aItem, bool aOverrun) -> decltype(aList.Get(0))
{
    const int i = aList.IndexOf(aItem);
    if (i < 0)
        return aList.LastItem();
    if (i > 0)
        return aList.Get(i - 1);
    return aOverrun ? aList.LastItem() : nullptr;
}
