/*
 * Lets a test read back, as ordered lines in fCalls, what the model reports to its undo recorder
 * and its binding refresher. The constructor of a double installs it and the destructor clears the
 * slot, so it has to live as long as the edits under test. The undo double skips property, added
 * and removed records while its lock count is above zero, and it can take over removed items. The
 * bindings double counts its locks too, but records regardless of them.
 */
#pragma once
// Recording doubles of the model's undo and binding interfaces: each installs
// itself while it lives and notes every call as a line of text.
#include "model/binding_refresher.h"
#include "quiet_bindings.h"
#include "model/resource_item_collection.h"
#include "model/undo_recorder.h"
#include <QList>
#include <QStringList>

// Records every call; keeps removed items while fKeep is set, like an undo
// manager whose removal records hold them.
class TRecordingUndo : public TUndoRecorder
{
public:
    // There is one slot, and the destructor sets it to null instead of restoring an earlier
    // recorder, so two of these must not overlap.
    TRecordingUndo() { SetUndoRecorder(this); }
    ~TRecordingUndo() override
    {
        SetUndoRecorder(nullptr);
        for (TResourceItem* item : fKept)
            delete item;
    }
    // Locks nest: recording resumes only when each Lock has had its UnLock.
    void Lock() override { ++fLocked; }
    void UnLock() override { --fLocked; }
    bool IsLocked() const override { return fLocked > 0; }
    void SectionEnter(TResourceItem*, QObject*, TUndoSectionFlags, const void*) override { fCalls << QStringLiteral("enter"); }
    void SectionLeave() override { fCalls << QStringLiteral("leave"); }
    // The value is read during the call, so the line shows the old value only if the caller
    // reports before it changes the field.
    void AddPropertyUndo(TResourceItem* aOwner, const QMetaProperty& aProperty, const QString& aName) override
    {
        if (IsLocked())
            return;
        fCalls << QStringLiteral("property %1=%2").arg(aName, aProperty.readOnGadget(aOwner).toString());
    }
    void AddListItemAdded(TResourceItemList*, TResourceItem* aItem, int aPosition) override
    {
        if (!IsLocked())
            fCalls << QStringLiteral("added %1@%2").arg(aItem->EditName()).arg(aPosition);
    }
    void AddListItemRemoved(TResourceItemList*, TResourceItem* aItem, int aPosition) override
    {
        if (IsLocked())
            return;
        fCalls << QStringLiteral("removed %1@%2").arg(aItem->EditName()).arg(aPosition);
        // From here on the recorder owns the item and deletes it in its destructor. With fKeep
        // false the item stays the caller's concern.
        if (fKeep)
            fKept << aItem;
    }
    void AddListItemMoved(TResourceItemList*, TResourceItem*, int) override {}
    void AddListItemMovedToNewList(TResourceItemList*, TResourceItemList*, TResourceItem*, int) override {}
    // Compares addresses only; the const_cast is needed just to search a list of non-const
    // pointers.
    bool KeepsRemovedItem(const TResourceItem* aItem) const override { return fKept.contains(const_cast<TResourceItem*>(aItem)); }

    int fLocked = 0;
    bool fKeep = true;
    QStringList fCalls;
    QList<TResourceItem*> fKept;
};

class TRecordingBindings : public TQuietBindings
{
public:
    TRecordingBindings() { SetBindingRefresher(this); }
    ~TRecordingBindings() override { SetBindingRefresher(nullptr); }
    void Lock() override { ++fLocked; }
    void Unlock() override { --fLocked; }
    bool IsLocked() const override { return fLocked > 0; }
    void UpdateByProperty(TResourceItem*, const QMetaProperty& aProperty, TValueControlUpdateFlags) override
    {
        fCalls << QStringLiteral("property %1").arg(QString::fromLatin1(aProperty.name()));
    }
    void UpdateByResource(TResourceItem*, TValueControlUpdateFlags) override { fCalls << QStringLiteral("resource"); }
    void UpdateByResourceAndProperty(TResourceItem*, const QMetaProperty& aProperty, TValueControlUpdateFlags) override
    {
        fCalls << QStringLiteral("resource+property %1").arg(QString::fromLatin1(aProperty.name()));
    }
    void UpdateBySourceItemCollection(TResourceItemCollection*, TValueControlUpdateFlags) override { fCalls << QStringLiteral("collection"); }

    int fLocked = 0;
    QStringList fCalls;
};
