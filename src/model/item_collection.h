/*
 * Declares a list that is itself an item, so it can stand wherever the model takes one, and an
 * owning specialization of it. Derived classes switch on sorting by overriding IsSorted together
 * with Compare. Reads stay const although they may drop holes first, since the array and the hole
 * counter are mutable.
 */
#pragma once
// TItemCollection points to items it does not own; TItemList owns them,
// sets their owner and persists them under "Items".
#include "model/item.h"
#include <QList>

class TItemCollection : public TItem
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TItemCollection(TItem* aOwner = nullptr);
    ~TItemCollection() override;

    int Count() const { Pack(); return int(fList.size()); }
    TItem* Get(int aIndex) const;
    void Put(int aIndex, TItem* aItem);
    int IndexOf(const TItem* aItem) const;
    // In a sorted list the item may land elsewhere; the result is what Insert returns.
    int AddToEnd(TItem* aItem) { return Insert(aItem, Count()); }
    TItem* FirstItem() const;
    TItem* LastItem() const;
    TItem* NextItem(const TItem* aItem, bool aOverrun) const;
    TItem* PrevItem(const TItem* aItem, bool aOverrun) const;

    // Sorts the whole list with Compare when IsSorted answers True.
    void CheckSort();
    virtual bool IsSorted() const;
    virtual int Compare(TItem* aItem1, TItem* aItem2) const;
    virtual void DestroyAll();
    // Answers -1 for a refused item here, while the override in TItemList throws.
    virtual int Insert(TItem* aItem, int aPosition);
    virtual void Remove(TItem* aItem);
    virtual void Clear();

    TItem* FindByParams(const TFindParams& aParams) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

protected:
    // Collections that drop entries lazily leave holes (nil) that Pack removes.
    void Pack() const { if (fHoles) DoPack(); }
    virtual void DoPack() const;

    mutable QList<TItem*> fList;
    // Must be non-zero whenever fList holds nil, or Pack skips its work and readers meet the nil
    // entries.
    mutable int fHoles = 0;
    // Set at the start of both destructors, before DestroyAll runs.
    bool fDestroying = false;
};

class TItemList : public TItemCollection
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TItemList(TItem* aOwner = nullptr);
    ~TItemList() override;

    int Insert(TItem* aItem, int aPosition) override;
    void Remove(TItem* aItem) override;
    void Clear() override;
    void DestroyAll() override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    TItem* FindByParams(const TFindParams& aParams) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
};
