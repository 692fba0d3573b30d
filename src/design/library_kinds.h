#pragma once
// What the design and the icon libraries share. Every page of such a library
// stands for one pair of kinds (design: tile layout and tile content; icons:
// category and icon kind): pages are found, sorted, made, read and written by
// that pair. Each library refers to one colour of the store.
#include "design/resource_library.h"
#include "model/colors.h"
#include "model/json_value.h"
#include "model/undo_recorder.h"
#include "model/value_encoding.h"
#include "platform/vesk_error.h"

#include <QMetaEnum>

#include <algorithm>
#include <vector>

namespace LibraryKinds
{

// The pair of kinds of a page type: its two getters.
template<class TPage, class K1, class K2> struct TKindPair
{
    K1 (TPage::*First)() const;
    K2 (TPage::*Second)() const;

    bool Matches(const TPage& aPage, K1 aFirst, K2 aSecond) const
    {
        return (aPage.*First)() == aFirst && (aPage.*Second)() == aSecond;
    }
};

// Reads a kind that must be there; raises "%s.LoadFromJSON(Unknown %s %s)" otherwise.
template<class E> E ReadRequiredEnum(const TItem* aItem, const TJSONValue& aJSON, const char* aKey)
{
    int value = 0;
    if (!TItem::ReadEnumValue(aJSON, aKey, QMetaEnum::fromType<E>(), value)) {
        QString text;
        ReadStringFromJSON(aJSON, aKey, text);
        throw EVeskError(QStringLiteral("%1.LoadFromJSON(Unknown %2 %3)").arg(aItem->ClassName(), QLatin1String(aKey), text));
    }
    return static_cast<E>(value);
}

// A page's pair is written first and read back by hand: a missing one fails the load.
template<class K1, class K2>
void LoadKinds(const TItem* aPage, const TJSONValue& aJSON, const char* aKey1, K1& aFirst, const char* aKey2, K2& aSecond)
{
    aFirst = ReadRequiredEnum<K1>(aPage, aJSON, aKey1);
    aSecond = ReadRequiredEnum<K2>(aPage, aJSON, aKey2);
}

template<class K1, class K2>
void SaveKinds(TJSONWriter& aJSON, const char* aKey1, K1 aFirst, const char* aKey2, K2 aSecond)
{
    TItem::WriteEnumToJSON(aJSON, aKey1, aFirst);
    TItem::WriteEnumToJSON(aJSON, aKey2, aSecond);
}

template<class TPage, class K1, class K2>
TPage* FindPage(const TResourceLibrary& aLibrary, const TKindPair<TPage, K1, K2>& aPair, K1 aFirst, K2 aSecond)
{
    for (int i = 0; i < aLibrary.Count(); ++i)
        if (auto* page = dynamic_cast<TPage*>(aLibrary.TResourceItemList::Get(i)))
            if (aPair.Matches(*page, aFirst, aSecond))
                return page;
    return nullptr;
}

// Appends a page for every allowed pair that has none (aAllowed(first, second)); keeps the others.
template<class TPage, class K1, class K2, class TAllowed>
void CreateMissingPages(TResourceLibrary& aLibrary, const TKindPair<TPage, K1, K2>& aPair, int aFirstCount, int aSecondCount,
                        TAllowed aAllowed)
{
    TUndoLockGuard lock;
    // The pairs there are, in one pass: a search for each pair would go over
    // all pages once per pair. Pages made below have pairs already visited.
    std::vector<bool> present(size_t(std::max(aFirstCount, 0)) * size_t(std::max(aSecondCount, 0)), false);
    for (int i = 0; i < aLibrary.Count(); ++i)
        if (auto* page = dynamic_cast<TPage*>(aLibrary.TResourceItemList::Get(i))) {
            const int first = int((page->*aPair.First)());
            const int second = int((page->*aPair.Second)());
            if (first >= 0 && first < aFirstCount && second >= 0 && second < aSecondCount)
                present[size_t(first) * size_t(aSecondCount) + size_t(second)] = true;
        }
    // A library of every kind gets hundreds of pages: sorting after each would cost more than the load.
    aLibrary.AddSortingOnce([&] {
        for (int first = 0; first < aFirstCount; ++first)
            for (int second = 0; second < aSecondCount; ++second)
                if (aAllowed(K1(first), K2(second)) && !present[size_t(first) * size_t(aSecondCount) + size_t(second)])
                    aLibrary.AddToEnd(TPage::CreateManual(K1(first), K2(second)));
    });
}

// Sorted by the first kind, then the second.
template<class TPage, class K1, class K2>
int ComparePages(const TKindPair<TPage, K1, K2>& aPair, TResourceItem* aItem1, TResourceItem* aItem2)
{
    if (aItem1 == aItem2)
        return 0;
    auto* a = dynamic_cast<TPage*>(aItem1);
    auto* b = dynamic_cast<TPage*>(aItem2);
    if (!a || !b)
        return 0;
    if ((a->*aPair.First)() != (b->*aPair.First)())
        return (a->*aPair.First)() < (b->*aPair.First)() ? -1 : 1;
    if ((a->*aPair.Second)() != (b->*aPair.Second)())
        return (a->*aPair.Second)() < (b->*aPair.Second)() ? -1 : 1;
    return 0;
}

// Mode 1 (the equivalent item): a library of the same class and name.
template<class TLibrary> TItem* FindEquivalent(TLibrary* aLibrary, const TFindParams& aParams)
{
    if (aParams.Mode == 1)
        if (auto* other = dynamic_cast<TLibrary*>(aParams.Item))
            if (other->EditName() == aLibrary->EditName())
                return aLibrary;
    return nullptr;
}

// The library's colour: without one, the store's transparent colour becomes
// it without an undo record (or only stands for it, while the field keeps a
// reference as its file wrote it).
inline TResourceColor* DefaultColor(TResourceItem* aLibrary, TResourceColor*& aField, TGraphicUpdateFlags aUpdateFlags)
{
    if (!aField)
        if (TResourceColorList* colors = StoreColorListOf(aLibrary))
            return aLibrary->DefaultReference(aField, colors->GetTransparentColor(), aUpdateFlags, false);
    return aField;
}

// The colour of a page's library, black without one.
inline TColor ColorOrBlack(TResourceColor* aColor)
{
    return aColor ? aColor->Color() : clBlack;
}

// The notifications about the library's colour: references, its removal
// (aReplace takes the replacement) and the pages it affects.
template<class TReplace>
void NotifyColor(TResourceItem* aLibrary, TResourceColor* aColor, TReplace aReplace, TNotificationCode aCode, TItem* aSender,
                 TItem* aItem, TResourceItemCollection* aCollection)
{
    switch (aCode) {
    case NotificationCode::CollectReferences:
        aLibrary->CollectReference(aSender, aCollection, aColor);
        break;
    case NotificationCode::ReferenceRemoved:
        if (aSender && aSender == aColor)
            aReplace(dynamic_cast<TResourceColor*>(aItem));
        break;
    case NotificationCode::CollectAffectedPages:
        if (aSender && aSender == aColor)
            aLibrary->AddAffectedPage(aCollection);
        break;
    default:
        break;
    }
}

} // namespace LibraryKinds
