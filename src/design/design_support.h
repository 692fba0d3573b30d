#pragma once
// What the designs need of the editing framework's managers: the binding
// manager's update lock and undo sections as scopes, and freeing a removed
// item that no undo record keeps.
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "model/resource_item_collection.h"

// One undo section of an item for a scope.
class TDesignUndoSection
{
public:
    explicit TDesignUndoSection(TResourceItem* aItem, TUndoSectionFlags aFlags = 0, const void* aMethodAddr = nullptr)
        : fItem(aItem)
    {
        fItem->UndoSectionEnterEx(nullptr, aFlags, aMethodAddr);
    }
    ~TDesignUndoSection() { fItem->UndoSectionLeave(); }
    TDesignUndoSection(const TDesignUndoSection&) = delete;
    TDesignUndoSection& operator=(const TDesignUndoSection&) = delete;

private:
    TResourceItem* fItem;
};

// Removes the item from its list and frees it unless an undo record keeps it.
inline void DiscardFromList(TResourceItemList* aList, TResourceItem* aItem)
{
    aList->Remove(aItem);
    TUndoManager* undo = GetUndoManager();
    if (!undo || undo->IsLocked())
        delete aItem;
}
