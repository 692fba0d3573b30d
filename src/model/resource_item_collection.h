#pragma once
// The collection of resource items that bindings list (owns nothing) and its
// owning variant, the container of nearly every persistent list.
#include "model/resource_item.h"
#include <QList>

#include <functional>

class QRect;
class QPainter;

// While one lives on this thread, a list that gives up an item outside the
// project and the shared library does not ask the whole project to forget
// it: the items are copies the project never held (being made, read from
// the clipboard, or freed with a clipboard store), which nothing in the
// project refers to; those that refer to them are told as always.
class TUnseenCopiesGuard
{
public:
    TUnseenCopiesGuard() { ++sDepth; }
    ~TUnseenCopiesGuard() { --sDepth; }
    TUnseenCopiesGuard(const TUnseenCopiesGuard&) = delete;
    TUnseenCopiesGuard& operator=(const TUnseenCopiesGuard&) = delete;
    static bool Active() { return sDepth > 0; }

private:
    static thread_local int sDepth;
};

class TResourceItemCollection : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TResourceItemCollection(TItem* aOwner = nullptr);
    ~TResourceItemCollection() override;
    static TResourceItemCollection* CreateManualEx(const QMetaObject* aChildItemClass);

    int Count() const { return int(fList.size()); }
    TResourceItem* Get(int aIndex) const { return aIndex >= 0 && aIndex < fList.size() ? fList.at(aIndex) : nullptr; }
    void Put(int aIndex, TResourceItem* aItem);
    int IndexOf(const TItem* aItem) const;
    int AddToEnd(TResourceItem* aItem) { return Insert(aItem, Count()); }
    TResourceItem* FirstItem() const { return fList.isEmpty() ? nullptr : fList.first(); }
    TResourceItem* LastItem() const { return fList.isEmpty() ? nullptr : fList.last(); }
    TResourceItem* NextItem(const TResourceItem* aItem, bool aOverrun) const;
    TResourceItem* PrevItem(const TResourceItem* aItem, bool aOverrun) const;
    const QList<TResourceItem*>& Items() const { return fList; }
    const QMetaObject* ChildItemClass() const { return GetChildItemClass(); }
    void SetChildItemClass(const QMetaObject* aClass) { fChildItemClass = aClass; }

    void Move(TResourceItem* aItem, int aPosition) { MoveEx(aItem, aPosition); }
    void Move(TResourceItem* aItem, bool aMoveUp);
    TResourceItem* GetReplacement(TResourceItem* aItem, TUIControlFlags aFlags) const;
    template<class T> T* GetSameIndexItem(T* aItem) const
    {
        if (!aItem || aItem->Owner() == this)
            return aItem;
        return dynamic_cast<T*>(Get(aItem->GetIndex()));
    }

    // Virtual operations in slot order.
    // Sorts the whole list with Compare when IsSorted answers True.
    void CheckSort();
    virtual bool IsSorted() const;
    virtual int Compare(TResourceItem* aItem1, TResourceItem* aItem2) const;
    virtual bool IsItemVisible(TResourceItem* aItem) const;
    virtual int MinCount() const;
    virtual int MaxCount() const;
    virtual const QMetaObject* GetChildItemClass() const;
    virtual void DrawComboItem(QPainter* aPainter, const QString& aEntryText, TResourceItem* aItem, const QRect& aRect, TUIControlFlags aFlags);
    virtual void DrawListItem(QPainter* aPainter, const QString& aEntryText, TResourceItem* aItem, const QRect& aRect, TUIControlFlags aFlags);
    virtual int Insert(TResourceItem* aItem, int aPosition);
    virtual void Remove(TResourceItem* aItem);
    virtual void Clear();
    virtual void MoveEx(TResourceItem* aItem, int aPosition);
    virtual int GetInsertPosition(TResourceItem* aSelected) const;
    virtual bool UserAddItemAllowed(TResourceItem* aItem) const;
    virtual void DestroyAll();

    TItem* FindByParams(const TFindParams& aParams) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

    // The text an owner-drawn entry shows (caption or "(Keine)"/"(Standard)").
    static QString EntryText(TResourceItem* aItem, bool aComboBox, TUIControlFlags aFlags);

protected:
    QList<TResourceItem*> fList;
    const QMetaObject* fChildItemClass = nullptr;
};

class TResourceItemList : public TResourceItemCollection
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TResourceItemList(TItem* aOwner = nullptr);
    ~TResourceItemList() override;

    int Insert(TResourceItem* aItem, int aPosition) override;
    void Remove(TResourceItem* aItem) override;
    void Clear() override;
    void MoveEx(TResourceItem* aItem, int aPosition) override;
    void MoveToNewList(TResourceItem* aItem, TResourceItemList* aNewList, int aPosition);
    void DestroyAll() override;
    void RemoveAll(QObject* aControl, bool aCheckAllowed);
    // Removes the item and frees it unless an undo record keeps it for undo.
    void Discard(TResourceItem* aItem);
    bool UserAddItemAllowed(TResourceItem* aItem) const override;
    bool DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    TItem* FindByParams(const TFindParams& aParams) override;
    void CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

    // Runs aAdd, which adds entries; a sorted list sorts once afterwards
    // instead of after each entry (also when aAdd throws).
    void AddSortingOnce(const std::function<void()>& aAdd);

    // Virtual operations of owning lists.
    virtual void DrawListViewItem(QObject* aControl, QPainter* aPainter, TResourceItem* aItem, const QRect& aRect, bool aSelected, bool aHot);
    virtual void ListViewMouseDown(QObject* aControl, int aButton, int aShift, const QPoint& aPoint);
    virtual bool DoUserAdd(QObject* aControl, TUserOptions aOptions);

protected:
    // Whether a child read from a file may join the list; a refused child is dropped.
    virtual bool AcceptsLoadedChild(const TResourceItem* aItem) const;

private:
    // The entries of a file's "Items" array, each added at the end.
    void LoadItems(const TJSONValue& aItems, TReferenceLoader* aLoader, const QMetaObject* aChildClass);

    // True inside AddSortingOnce.
    bool fLoadingItems = false;
};
