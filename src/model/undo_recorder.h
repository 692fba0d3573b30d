#pragma once
// How the item model records its edits for undo and redo. The editing
// framework's undo manager implements it and installs itself; without a
// recorder nothing is recorded. Tests may install a recording double.
#include "model/vesk_types.h"
#include <QMetaProperty>
#include <QString>

class QObject;
class TResourceItem;
class TResourceItemList;

class TUndoRecorder
{
public:
    virtual ~TUndoRecorder();

    virtual void Lock() = 0;
    virtual void UnLock() = 0;
    virtual bool IsLocked() const = 0;
    // True while a step opened to move items (usfLockItemMoving) is open.
    virtual bool IsItemMovingLocked() const { return false; }

    // One step per user operation; aControl is the control that started it
    // (nil: the focused one), aMethodAddr the identity of a repeatable operation.
    virtual void SectionEnter(TResourceItem* aPropertyOwner, QObject* aControl, TUndoSectionFlags aFlags, const void* aMethodAddr) = 0;
    virtual void SectionLeave() = 0;

    // Records the property's value before it changes.
    virtual void AddPropertyUndo(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, const QString& aPropertyName) = 0;
    virtual void AddListItemAdded(TResourceItemList* aList, TResourceItem* aItem, int aPosition) = 0;
    // A record of a removal keeps the removed item alive for undo and redo.
    virtual void AddListItemRemoved(TResourceItemList* aList, TResourceItem* aItem, int aPosition) = 0;
    virtual void AddListItemMoved(TResourceItemList* aList, TResourceItem* aItem, int aPosition) = 0;
    virtual void AddListItemMovedToNewList(TResourceItemList* aOldList, TResourceItemList* aNewList, TResourceItem* aItem, int aPosition) = 0;
    // True while a removal record holds the (removed, ownerless) item.
    virtual bool KeepsRemovedItem(const TResourceItem* aItem) const = 0;
    // Empties the history (the project is freed).
    virtual void Cleanup() {}
};

// The recorder in use; nil when none is installed.
TUndoRecorder* GetUndoRecorder();
void SetUndoRecorder(TUndoRecorder* aRecorder);

// Holds the recorder's lock for a scope (nothing without a recorder).
class TUndoLockGuard
{
public:
    TUndoLockGuard();
    ~TUndoLockGuard();
    TUndoLockGuard(const TUndoLockGuard&) = delete;
    TUndoLockGuard& operator=(const TUndoLockGuard&) = delete;

private:
    TUndoRecorder* fRecorder;
};

// One undo section of an item for a scope (UndoSectionEnterEx ... UndoSectionLeave).
class TUndoSectionGuard
{
public:
    explicit TUndoSectionGuard(TResourceItem* aItem, QObject* aControl = nullptr, TUndoSectionFlags aFlags = 0,
                               const void* aMethodAddr = nullptr);
    ~TUndoSectionGuard();
    TUndoSectionGuard(const TUndoSectionGuard&) = delete;
    TUndoSectionGuard& operator=(const TUndoSectionGuard&) = delete;

private:
    TResourceItem* fItem;
};
