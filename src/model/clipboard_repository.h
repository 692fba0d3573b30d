#pragma once
// Deep copies: the clone list of source/copy pairs, the common base of stores
// and the transient store that carries copied items through the clipboard.
#include "model/resource_item_collection.h"
#include <QList>

class TCLoneItem
{
public:
    TCLoneItem(TResourceItem* aSourceItem, TResourceItem* aClonedItem) : fSourceItem(aSourceItem), fClonedItem(aClonedItem) {}
    TResourceItem* fSourceItem;
    TResourceItem* fClonedItem;
};

// Source/copy pairs in the order the copies were made (parent before children).
class TCloneList
{
public:
    ~TCloneList();
    void Add(TResourceItem* aSource, TResourceItem* aClone);
    int Count() const { return int(fItems.size()); }
    TCLoneItem* Get(int aIndex) const { return fItems.at(aIndex); }
    // Every item of the store (aStore or inside it) that refers to a source
    // item gets notification 10 with the source and its copy, so that it
    // refers to the copy; frees the pairs.
    void ReplaceReferences(TItem* aStore);

private:
    QList<TCLoneItem*> fItems;
};

// Common base of the stores (the project's repository, the shared library, the clipboard store).
class TBaseRepository : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TBaseRepository(TItem* aOwner = nullptr);
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

    // Hooks for the clipboard import rule; a repository with lists answers.
    // The list that takes items of exactly this class (colours, fonts, tree nodes).
    virtual TResourceItemList* GetListForClass(const QMetaObject* aClass);
    // Moves a tree node from the clipboard store into the folder "Importierte Referenzen".
    virtual bool ImportIntoReferencesFolder(TResourceItem* aNode);
    // Whether the user may change the store.
    virtual bool GetEditable() const;
};

class TClipboardRepository : public TBaseRepository
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TClipboardRepository(TItem* aOwner = nullptr);
    ~TClipboardRepository() override;

    TResourceItemList* Objects() const { return fObjects; }
    TResourceItemList* ExternalReferences() const { return fExternalReferences; }

    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    TItem* FindByParams(const TFindParams& aParams) override;

private:
    TResourceItemList* fObjects = nullptr;
    TResourceItemList* fExternalReferences = nullptr;
};
