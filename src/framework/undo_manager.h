#pragma once
// The undo and redo history of item edits: steps of property and list records.
#include "model/reference_loader.h"
#include "model/undo_recorder.h"
#include "model/vesk_types.h"
#include <QList>
#include <QMetaProperty>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class TItem;
class TResourceItem;
class TResourceItemList;
class TUndoSection;

class TBaseUndoItem
{
public:
    explicit TBaseUndoItem(TItem* aItem);
    virtual ~TBaseUndoItem();
    virtual TItem* GetItem() const = 0;
    // True when the record refreshed a binding itself.
    virtual bool Execute(TUndoSection* aStep) = 0;
    virtual bool IsSameAs(const TBaseUndoItem* aOther) const = 0;
    virtual bool RefersTo(const TItem* aItem) const = 0;
    void ShowMDIForm(TUndoSection* aStep);

protected:
    bool fShowMDIForm = false;
};

class TPropertyUndoItem : public TBaseUndoItem
{
public:
    TPropertyUndoItem(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, const QString& aPropertyName);
    TItem* GetItem() const override;
    bool Execute(TUndoSection* aStep) override;
    bool IsSameAs(const TBaseUndoItem* aOther) const override;
    bool RefersTo(const TItem* aItem) const override;
    const QVariant& Value() const { return fValue; }
    // Writes the kept value back and keeps the one it replaces (Execute
    // without showing anything).
    void SwapValue();

private:
    TResourceItem* fPropertyOwner;
    QMetaProperty fProperty;
    QVariant fValue;
    // What the owner kept for a reference property as its file wrote it,
    // which goes and comes back with the value.
    std::optional<TKeptReference> fKept;
};

class TBaseListUndoItem : public TBaseUndoItem
{
public:
    TBaseListUndoItem(TResourceItemList* aResourceItemList, TResourceItem* aResourceItem, int aPosition);
    TItem* GetItem() const override;
    bool IsSameAs(const TBaseUndoItem* aOther) const override;
    bool RefersTo(const TItem* aItem) const override;
    TResourceItemList* List() const { return fResourceItemList; }
    TResourceItem* Item() const { return fResourceItem; }

protected:
    bool RefreshList(TUndoSection* aStep, bool aSelect);
    TResourceItemList* fResourceItemList;
    TResourceItem* fResourceItem;
    int fPosition;
};

class TListAddRemoveUndoItem : public TBaseListUndoItem
{
public:
    TListAddRemoveUndoItem(TResourceItemList* aResourceItemList, TResourceItem* aResourceItem, int aPosition, bool aResourceAdded);
    ~TListAddRemoveUndoItem() override;
    bool Execute(TUndoSection* aStep) override;
    bool IsSameAs(const TBaseUndoItem* aOther) const override;
    // Forgets the item without freeing it (the item is being destroyed elsewhere).
    void ReleaseItem() { fResourceItem = nullptr; }
    // True while the record holds its item removed (and so keeps it alive).
    bool HoldsRemovedItem() const { return !fResourceAdded && fResourceItem; }
    // Forgets what the last run did to aItem (it is being freed).
    void DropSideEffectsOn(const TItem* aItem);
    int SideEffectCount() const { return int(fSideEffects.size()); }

private:
    bool fResourceAdded;
    // What the last run did to other items as a consequence (links to the
    // item let go of when it left the store), taken back by the next run.
    std::vector<std::unique_ptr<TPropertyUndoItem>> fSideEffects;
};

class TListMoveUndoItem : public TBaseListUndoItem
{
public:
    using TBaseListUndoItem::TBaseListUndoItem;
    bool Execute(TUndoSection* aStep) override;
};

class TListItemMovedToNewListUndoItem : public TBaseListUndoItem
{
public:
    TListItemMovedToNewListUndoItem(TResourceItemList* aOldResourceItemList, TResourceItemList* aNewResourceItemList,
                                    TResourceItem* aResourceItem, int aPosition);
    bool Execute(TUndoSection* aStep) override;
    bool IsSameAs(const TBaseUndoItem* aOther) const override;
    bool RefersTo(const TItem* aItem) const override;

private:
    TResourceItemList* fOldResourceItemList;
};

// One step: the records of one user operation, in the order they were added.
class TUndoSection : public QList<TBaseUndoItem*>
{
public:
    TUndoSection(TResourceItem* aPropertyOwner, const void* aMethodAddr, QObject* aControl, TUndoSectionFlags aFlags);
    ~TUndoSection();
    void DeleteRecord(qsizetype aIndex);

    int fSectionLock = 0;
    QString fUniqueControlName;
    TResourceItem* fPropertyOwner;
    const void* fMethodAddr;
    TUndoSectionFlags fFlags;
    TResourceItem* fResourceItemOwner = nullptr;
};

// The model's undo recorder; installs itself while it exists.
class TUndoManager : public TUndoRecorder
{
public:
    static constexpr int MaxSteps = 100;

    TUndoManager();
    ~TUndoManager() override;
    TUndoManager(const TUndoManager&) = delete;
    TUndoManager& operator=(const TUndoManager&) = delete;

    void Lock() override { ++fLocked; }
    void UnLock() override { --fLocked; }
    bool IsLocked() const override { return fLocked > 0; }
    bool IsItemMovingLocked() const override { return fItemMovingLocked > 0; }

    void SectionEnter(TResourceItem* aPropertyOwner, QObject* aControl, TUndoSectionFlags aFlags, const void* aMethodAddr) override;
    void SectionLeave() override;

    void AddPropertyUndo(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, const QString& aPropertyName) override;
    void AddListItemAdded(TResourceItemList* aList, TResourceItem* aItem, int aPosition) override;
    void AddListItemRemoved(TResourceItemList* aList, TResourceItem* aItem, int aPosition) override;
    void AddListItemMoved(TResourceItemList* aList, TResourceItem* aItem, int aPosition) override;
    void AddListItemMovedToNewList(TResourceItemList* aOldList, TResourceItemList* aNewList, TResourceItem* aItem, int aPosition) override;
    bool KeepsRemovedItem(const TResourceItem* aItem) const override;
    void AddItem(TBaseUndoItem* aUndoItem);

    bool CanUndo() const;
    bool CanRedo() const;
    void Undo(int aSteps);
    void Redo(int aSteps);
    void Cleanup() override;
    // Drops every record about the item, frees it once and clears the variable.
    void DestroyResourceItem(TResourceItem*& aResourceItem);
    void UpdateActions();

    // Inspection (tests, status).
    int StepCount() const { return int(fUndoRedoList.size()); }
    int Position() const { return fUndoRedoPosition; }
    TUndoSection* Step(int aIndex) const { return fUndoRedoList.at(aIndex); }
    TUndoSection* ActiveSection() const { return fActiveUndoSection; }

    // Called with (can undo, can redo) whenever the actions would be refreshed.
    std::function<void(bool, bool)> OnUpdateActions;

    // While one exists, the property changes a record's run makes (not those
    // under a further lock) go into aInto instead of nowhere.
    class TCapture
    {
    public:
        explicit TCapture(std::vector<std::unique_ptr<TPropertyUndoItem>>& aInto);
        ~TCapture();
        TCapture(const TCapture&) = delete;
        TCapture& operator=(const TCapture&) = delete;

    private:
        TUndoManager* fManager;
        std::vector<std::unique_ptr<TPropertyUndoItem>>* fOuter;
        int fOuterLevel;
    };

private:
    void DeleteStep(qsizetype aIndex);
    static void RefreshUserInterface(TUndoSection* aStep);

    // Items loaded on a worker thread take their lock guards here too.
    std::atomic<int> fLocked { 0 };
    int fItemMovingLocked = 0;
    QList<TUndoSection*> fUndoRedoList;
    int fUndoRedoPosition = 0;
    TUndoSection* fActiveUndoSection = nullptr;
    std::vector<std::unique_ptr<TPropertyUndoItem>>* fCapture = nullptr;
    int fCaptureLevel = 0;
};

// The undo manager singleton; nil before creation and after release.
TUndoManager* GetUndoManager();
