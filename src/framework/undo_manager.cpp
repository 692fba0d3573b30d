/*
 * Keeps a linear history of edits to model items and walks it backwards and forwards. The model
 * reports a change, a record stores what is needed to reverse it, and AddItem files that record in
 * the open step or in a new one. Running a record swaps its stored state with the model's, so the
 * same Execute serves undo and redo in turn. A position splits the list into done steps before it
 * and undone steps from it onwards. A lock counter stops recording while the history itself
 * changes the model, and a removed item belongs to its record until it is put back.
 */
#include "framework/undo_manager.h"
#include "platform/log_file.h"
#include "framework/general_helpers.h"
#include "model/rtti_property.h"
#include "framework/ui_manager.h"
#include "model/document_window.h"
#include "model/resource_item_collection.h"
#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace
{
// Null until a manager is constructed and again after it is destroyed, so users of GetUndoManager
// have to test the result, as TCapture does.
TUndoManager* gUndoManager = nullptr;
} // namespace

TUndoManager* GetUndoManager() { return gUndoManager; }

// Records ----------------------------------------------------------------------------

TBaseUndoItem::TBaseUndoItem(TItem* aItem)
{
    // Whether the document window of the record's page list was visible.
    for (TItem* o = aItem; o; o = o->Owner())
        if (o->InheritsClassName("TResourcePageList")) {
            // Decided once, when the record is made, so a later run raises the window only if
            // there was one at the time of the edit. The item comes in as a parameter because the
            // virtual GetItem cannot be used from a base constructor.
            fShowMDIForm = o->GetMDIForm(false) != nullptr;
            break;
        }
}

TBaseUndoItem::~TBaseUndoItem() = default;

// A null aStep counts as a step without flags. The form is looked up again through GetItem at each
// run, so no window pointer is kept that could go stale.
void TBaseUndoItem::ShowMDIForm(TUndoSection* aStep)
{
    if (!fShowMDIForm || (aStep && (aStep->fFlags & usfDontShowMDIForm)))
        return;
    if (TItem* item = GetItem())
        if (TDocumentWindow* form = item->GetMDIForm(true))
            form->BringToFront();
}

// The value is read here, so the record has to be made before the property is written; made
// afterwards it would hold the new value and undoing it would change nothing.
TPropertyUndoItem::TPropertyUndoItem(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, const QString&)
    : TBaseUndoItem(aPropertyOwner), fPropertyOwner(aPropertyOwner), fProperty(aProperty),
      fValue(ReadRttiProperty(aPropertyOwner, aProperty))
{
    if (const TKeptReference* kept = aPropertyOwner ? aPropertyOwner->KeptReference(aProperty.name()) : nullptr)
        fKept = *kept;
}

TItem* TPropertyUndoItem::GetItem() const { return fPropertyOwner; }

// Exchanges the stored state with the owner's. With 5 stored and 8 in the property, a run writes 5
// and stores 8, and the next run does the reverse. The owner must not be null; AddPropertyUndo
// turns such calls away before a record is made.
void TPropertyUndoItem::SwapValue()
{
    // Both the value and the kept reference are read before the write, as afterwards the state to
    // store for the opposite run would be gone.
    QVariant current = ReadRttiProperty(fPropertyOwner, fProperty);
    std::optional<TKeptReference> currentKept;
    if (const TKeptReference* kept = fPropertyOwner->KeptReference(fProperty.name()))
        currentKept = *kept;
    WriteRttiProperty(fPropertyOwner, fProperty, fValue);
    // Runs also when only the current side has a kept reference: the empty fKept is then handed
    // over, so that the owner goes back to having none.
    if (fKept || currentKept)
        fPropertyOwner->RestoreKeptReference(fProperty.name(), fKept);
    fValue = std::move(current);
    fKept = std::move(currentKept);
}

// The value is swapped before the binding is updated, so the control shows the restored value.
// False means that no control was bound to the property, and the caller then tries
// RefreshUserInterface.
bool TPropertyUndoItem::Execute(TUndoSection* aStep)
{
    SwapValue();
    ShowMDIForm(aStep);
    if (TUIManager* m = GetUIManager())
        if (TUIControl* binding = m->FindByProperty(fPropertyOwner, fProperty, aStep ? aStep->fUniqueControlName : QString())) {
            binding->UpdateControl(vcufFocusControl);
            return true;
        }
    return false;
}

// The values are not compared: two records of one property on one owner are the same even if they
// hold different values. That lets HoldsSame keep the first one, which has the oldest value.
bool TPropertyUndoItem::IsSameAs(const TBaseUndoItem* aOther) const
{
    auto* other = dynamic_cast<const TPropertyUndoItem*>(aOther);
    return other && other->fPropertyOwner == fPropertyOwner && SameRttiProperty(other->fProperty, fProperty);
}

bool TPropertyUndoItem::RefersTo(const TItem* aItem) const { return aItem == fPropertyOwner; }

// aPosition is the index that the next run needs for putting the item back, not necessarily where
// the item is now.
TBaseListUndoItem::TBaseListUndoItem(TResourceItemList* aResourceItemList, TResourceItem* aResourceItem, int aPosition)
    : TBaseUndoItem(aResourceItemList), fResourceItemList(aResourceItemList), fResourceItem(aResourceItem), fPosition(aPosition)
{
}

TItem* TBaseListUndoItem::GetItem() const { return fResourceItemList; }

// The position is left out on purpose of the comparison: if an item moves from 2 to 5 and then to
// 7 within one step, the record holding 2 stays and one undo returns the item to 2.
bool TBaseListUndoItem::IsSameAs(const TBaseUndoItem* aOther) const
{
    auto* other = dynamic_cast<const TBaseListUndoItem*>(aOther);
    return other && other->fResourceItemList == fResourceItemList && other->fResourceItem == fResourceItem;
}

bool TBaseListUndoItem::RefersTo(const TItem* aItem) const { return aItem == fResourceItemList || aItem == fResourceItem; }

// Returns false without a UI manager or a binding for the list, which leaves the refresh to the
// step's own control.
bool TBaseListUndoItem::RefreshList(TUndoSection* aStep, bool aSelect)
{
    ShowMDIForm(aStep);
    TUIManager* m = GetUIManager();
    TUIControl* binding = m ? m->FindBySourceItemCollection(fResourceItemList) : nullptr;
    if (!binding)
        return false;
    // A binding without a property takes the item to select from fTempPropertyValue, so this must
    // be set before UpdateControl. After a removal aSelect is false, since the item is no longer
    // in the list to be selected.
    if (aSelect && !binding->HasProperty())
        binding->fTempPropertyValue = QVariant::fromValue(fResourceItem);
    binding->UpdateControl(vcufSelection | vcufData | vcufFocusControl);
    return true;
}

TListAddRemoveUndoItem::TListAddRemoveUndoItem(TResourceItemList* aResourceItemList, TResourceItem* aResourceItem, int aPosition,
                                               bool aResourceAdded)
    : TBaseListUndoItem(aResourceItemList, aResourceItem, aPosition), fResourceAdded(aResourceAdded)
{
}

// The Owner test keeps an item that sits in a list again from being freed with the history. After
// ReleaseItem the pointer is null and nothing is freed either.
TListAddRemoveUndoItem::~TListAddRemoveUndoItem()
{
    // A removed item lives in this record only.
    if (!fResourceAdded && fResourceItem && !fResourceItem->Owner())
        delete fResourceItem;
}

bool TListAddRemoveUndoItem::Execute(TUndoSection* aStep)
{
    // A removal makes the items that refer to the removed one let go of it
    // (a variable of its broker, the store of its default). Undone or
    // redone by this record, nothing records that: the record keeps it
    // itself and gives the links back when it puts the item back.
    std::vector<std::unique_ptr<TPropertyUndoItem>> made;
    {
        // The inner block limits the capture to the list change. The swaps further down write
        // properties too, and they must not end up in made as if the list change had caused them.
        TUndoManager::TCapture capture(made);
        if (fResourceAdded) {
            // The index is taken before Remove, because the next run inserts the item at this
            // place. Flipping fResourceAdded afterwards also passes ownership of the item to the
            // record, and the Insert branch gives it back.
            fPosition = fResourceItemList->IndexOf(fResourceItem);
            fResourceItemList->Remove(fResourceItem);
            fResourceAdded = false;
        } else {
            fResourceItemList->Insert(fResourceItem, fPosition);
            fResourceAdded = true;
        }
    }
    // Takes back the previous run's consequences in reverse order, after the list change, so a
    // link to the item is restored only once the item is in its list again.
    for (auto it = fSideEffects.rbegin(); it != fSideEffects.rend(); ++it)
        (*it)->SwapValue();
    // Replaces the records just used with those of this run, ready for the next one. Keeping the
    // old ones would apply their swapped values a second time.
    fSideEffects = std::move(made);
    return RefreshList(aStep, fResourceAdded);
}

void TListAddRemoveUndoItem::DropSideEffectsOn(const TItem* aItem)
{
    std::erase_if(fSideEffects, [aItem](const std::unique_ptr<TPropertyUndoItem>& aRecord) { return aRecord->RefersTo(aItem); });
}

// The direction counts here: adding and removing the same item in one step are two records, and
// both are needed to get back to the start.
bool TListAddRemoveUndoItem::IsSameAs(const TBaseUndoItem* aOther) const
{
    auto* other = dynamic_cast<const TListAddRemoveUndoItem*>(aOther);
    return other && other->fResourceItemList == fResourceItemList && other->fResourceItem == fResourceItem &&
           other->fResourceAdded == fResourceAdded;
}

// fPosition is the index to return to. For an item moved from 2 to 5 it holds 2; the undo reads p
// = 5, moves the item to 2 and stores 5 for the redo.
bool TListMoveUndoItem::Execute(TUndoSection* aStep)
{
    const int p = fResourceItemList->IndexOf(fResourceItem);
    fResourceItemList->Move(fResourceItem, fPosition);
    fPosition = p;
    return RefreshList(aStep, true);
}

// The base class gets the new list, because fResourceItemList has to be the list that holds the
// item at present. aPosition is an index in the old list.
TListItemMovedToNewListUndoItem::TListItemMovedToNewListUndoItem(TResourceItemList* aOldResourceItemList,
                                                                 TResourceItemList* aNewResourceItemList, TResourceItem* aResourceItem,
                                                                 int aPosition)
    : TBaseListUndoItem(aNewResourceItemList, aResourceItem, aPosition), fOldResourceItemList(aOldResourceItemList)
{
}

bool TListItemMovedToNewListUndoItem::Execute(TUndoSection* aStep)
{
    // For an item moved from list A at 3 to list B at 0, the record holds B, A and 3. The undo
    // reads p = 0, moves the item to A at 3, swaps the lists and stores 0, so the redo runs the
    // same lines the other way. The index must be read before the move, while the item is still in
    // fResourceItemList.
    const int p = fResourceItemList->IndexOf(fResourceItem);
    fResourceItemList->MoveToNewList(fResourceItem, fOldResourceItemList, fPosition);
    std::swap(fResourceItemList, fOldResourceItemList);
    fPosition = p;
    return RefreshList(aStep, true);
}

bool TListItemMovedToNewListUndoItem::IsSameAs(const TBaseUndoItem* aOther) const
{
    auto* other = dynamic_cast<const TListItemMovedToNewListUndoItem*>(aOther);
    return other && other->fResourceItemList == fResourceItemList && other->fOldResourceItemList == fOldResourceItemList &&
           other->fResourceItem == fResourceItem;
}

// Both lists count, since the next run uses both; a record that outlived either of them would work
// on a freed list.
bool TListItemMovedToNewListUndoItem::RefersTo(const TItem* aItem) const
{
    return TBaseListUndoItem::RefersTo(aItem) || aItem == fOldResourceItemList;
}

// Steps ---------------------------------------------------------------------------------

TUndoSection::TUndoSection(TResourceItem* aPropertyOwner, const void* aMethodAddr, QObject* aControl, TUndoSectionFlags aFlags)
    : fPropertyOwner(aPropertyOwner), fMethodAddr(aMethodAddr), fFlags(aFlags)
{
    // Anything that is not a widget, null included, falls back to the focused widget. The
    // QApplication test keeps focusWidget from being asked in a process that runs without widgets.
    QWidget* control = qobject_cast<QWidget*>(aControl);
    if (!control && qobject_cast<QApplication*>(QCoreApplication::instance()))
        control = QApplication::focusWidget();
    if (control) {
        fUniqueControlName = GetUniqueControlName(control);
        // The owner behind the bound control is remembered apart from fPropertyOwner, so that
        // DestroyResourceItem can drop the step when either of them is destroyed.
        if (TUIManager* m = GetUIManager())
            if (TUIControl* binding = m->FindByControl(control, false))
                fResourceItemOwner = binding->fPropertyOwner;
    }
}

// The base QList holds plain pointers and would not free the records. They go last to first, the
// reverse of the order in which they were added.
TUndoSection::~TUndoSection()
{
    while (!isEmpty())
        DeleteRecord(size() - 1);
}

void TUndoSection::DeleteRecord(qsizetype aIndex)
{
    // The record leaves the list before it is deleted, so code run by its destructor does not find
    // a dangling pointer in the step.
    TBaseUndoItem* record = takeAt(aIndex);
    delete record;
}

// Manager ---------------------------------------------------------------------------------

TUndoManager::TUndoManager()
{
    gUndoManager = this;
    SetUndoRecorder(this);
}

TUndoManager::~TUndoManager()
{
    // The history is emptied while the manager is still registered, so the destructors of records
    // and items can still reach it. The two pointers are cleared only if they still name this
    // manager, which leaves a successor in place.
    Cleanup();
    if (gUndoManager == this)
        gUndoManager = nullptr;
    if (GetUndoRecorder() == this)
        SetUndoRecorder(nullptr);
}

void TUndoManager::DeleteStep(qsizetype aIndex)
{
    // Taken off the list before it is freed, so KeepsRemovedItem no longer visits the step while
    // its records are being deleted. The caller adjusts fUndoRedoPosition.
    TUndoSection* step = fUndoRedoList.takeAt(aIndex);
    if (step == fActiveUndoSection)
        fActiveUndoSection = nullptr;
    delete step;
}

// Opens a step or goes one level deeper into the open one; a nested call's owner, control and
// method are then ignored. Each call needs one SectionLeave made in the same lock state, because
// both return early while locked and the counts would otherwise drift apart.
void TUndoManager::SectionEnter(TResourceItem* aPropertyOwner, QObject* aControl, TUndoSectionFlags aFlags, const void* aMethodAddr)
{
    if (IsLocked() || !aPropertyOwner)
        return;
    if (!fActiveUndoSection) {
        TUndoSection* last = fUndoRedoList.isEmpty() ? nullptr : fUndoRedoList.last();
        // A finished step is reopened only if nothing is waiting to be redone and both owner and
        // method match. A null aMethodAddr never joins, so such callers get a step of their own.
        if (aMethodAddr && fUndoRedoPosition == fUndoRedoList.size() && last && last->fPropertyOwner == aPropertyOwner &&
            last->fMethodAddr == aMethodAddr) {
            fActiveUndoSection = last; // repeated operation on the same item: one step
        } else {
            // A new edit makes the undone steps invalid, as they start from a state that no longer
            // comes about. With 5 steps and position 3, indexes 4 and 3 are deleted.
            while (fUndoRedoList.size() > fUndoRedoPosition)
                DeleteStep(fUndoRedoList.size() - 1);
            while (fUndoRedoList.size() > MaxSteps) {
                // Each step lost at the front shifts the others down by one, so the position
                // follows: with 101 steps and position 101, both become 100, and the append below
                // brings them to 101.
                DeleteStep(0);
                --fUndoRedoPosition;
            }
            fActiveUndoSection = new TUndoSection(aPropertyOwner, aMethodAddr, aControl, aFlags);
            fUndoRedoList.append(fActiveUndoSection);
            fUndoRedoPosition = int(fUndoRedoList.size());
        }
    }
    // Once the lock is on, nested sections add to it even without the flag, because SectionLeave
    // takes one off at each level. A flagged outer and a plain inner section count 1, 2, 1, 0.
    if ((aFlags & usfLockItemMoving) || fItemMovingLocked > 0)
        ++fItemMovingLocked;
    ++fActiveUndoSection->fSectionLock;
}

void TUndoManager::SectionLeave()
{
    if (IsLocked())
        return;
    if (fActiveUndoSection) {
        if (--fActiveUndoSection->fSectionLock <= 0) {
            TUndoSection* step = fActiveUndoSection;
            fActiveUndoSection = nullptr;
            // A section that recorded nothing leaves no step behind, so the user gets no undo that
            // does nothing. SectionEnter had put the step at the end, hence the position is the
            // list's new size.
            if (step->isEmpty()) {
                const qsizetype i = fUndoRedoList.indexOf(step);
                if (i >= 0)
                    DeleteStep(i);
                fUndoRedoPosition = int(fUndoRedoList.size());
            }
            UpdateActions();
        }
    }
    if (fItemMovingLocked > 0)
        --fItemMovingLocked;
}

// Remembers the capture already in force, so captures can be nested as long as they end in reverse
// order. Without a manager it does nothing.
TUndoManager::TCapture::TCapture(std::vector<std::unique_ptr<TPropertyUndoItem>>& aInto)
    : fManager(GetUndoManager()), fOuter(fManager ? fManager->fCapture : nullptr), fOuterLevel(fManager ? fManager->fCaptureLevel : 0)
{
    if (!fManager)
        return;
    fManager->fCapture = &aInto;
    // The lock depth at this moment marks the run's own changes. If Undo has locked once, the
    // level is 1; a change made under one more lock sees 2 and is not captured.
    fManager->fCaptureLevel = fManager->fLocked;
}

TUndoManager::TCapture::~TCapture()
{
    if (!fManager)
        return;
    fManager->fCapture = fOuter;
    fManager->fCaptureLevel = fOuterLevel;
}

void TUndoManager::AddPropertyUndo(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, const QString& aPropertyName)
{
    if (!aPropertyOwner)
        return;
    // A record's run: what it changes of other items, unless locked further
    // (work that is no edit), is the record's own to take back.
    if (fCapture && fLocked == fCaptureLevel) {
        try {
            auto record = std::make_unique<TPropertyUndoItem>(aPropertyOwner, aProperty, aPropertyName);
            // Only the first record of a property is kept, as it holds the value from before the
            // run; a later one would hold a value in between.
            const bool known = std::any_of(fCapture->begin(), fCapture->end(), [&](const auto& aKnown) { return aKnown->IsSameAs(record.get()); });
            if (!known)
                fCapture->push_back(std::move(record));
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("TUndoManager.AddPropertyUndo: ") + QString::fromUtf8(e.what()));
        }
        // A captured change ends here even if recording it failed, so it does not become part of a
        // step as well.
        return;
    }
    if (IsLocked())
        return;
    try {
        AddItem(new TPropertyUndoItem(aPropertyOwner, aProperty, aPropertyName));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TUndoManager.AddPropertyUndo: ") + QString::fromUtf8(e.what()));
    }
}

void TUndoManager::AddListItemAdded(TResourceItemList* aList, TResourceItem* aItem, int aPosition)
{
    if (!IsLocked())
        AddItem(new TListAddRemoveUndoItem(aList, aItem, aPosition, true));
}

// Once filed, the record owns the removed item and frees it when the step is dropped, so the
// caller must not free it too.
void TUndoManager::AddListItemRemoved(TResourceItemList* aList, TResourceItem* aItem, int aPosition)
{
    if (!IsLocked())
        AddItem(new TListAddRemoveUndoItem(aList, aItem, aPosition, false));
}

void TUndoManager::AddListItemMoved(TResourceItemList* aList, TResourceItem* aItem, int aPosition)
{
    if (!IsLocked())
        AddItem(new TListMoveUndoItem(aList, aItem, aPosition));
}

void TUndoManager::AddListItemMovedToNewList(TResourceItemList* aOldList, TResourceItemList* aNewList, TResourceItem* aItem, int aPosition)
{
    if (!IsLocked())
        AddItem(new TListItemMovedToNewListUndoItem(aOldList, aNewList, aItem, aPosition));
}

// Searches done and undone steps alike: an addition that was undone holds its item just as a
// removal does.
bool TUndoManager::KeepsRemovedItem(const TResourceItem* aItem) const
{
    if (!aItem)
        return false;
    for (const TUndoSection* step : fUndoRedoList)
        for (const TBaseUndoItem* record : *step)
            if (auto* r = dynamic_cast<const TListAddRemoveUndoItem*>(record); r && r->Item() == aItem && r->HoldsRemovedItem())
                return true;
    return false;
}

namespace
{
bool HoldsSame(const TUndoSection* aStep, const TBaseUndoItem* aRecord)
{
    for (const TBaseUndoItem* r : *aStep)
        if (r->IsSameAs(aRecord))
            return true;
    return false;
}

// Frees a record that was not filed; a record of a removed item must not take
// the item with it (the item still lives elsewhere or in the filed record).
void DropRecord(TBaseUndoItem* aRecord)
{
    if (auto* r = dynamic_cast<TListAddRemoveUndoItem*>(aRecord))
        r->ReleaseItem();
    delete aRecord;
}
} // namespace

// Takes ownership of the record in every case: it is either filed in a step or freed by
// DropRecord.
void TUndoManager::AddItem(TBaseUndoItem* aUndoItem)
{
    if (!aUndoItem)
        return;
    if (fActiveUndoSection) {
        if (HoldsSame(fActiveUndoSection, aUndoItem))
            DropRecord(aUndoItem);
        else
            fActiveUndoSection->append(aUndoItem);
        return;
    }
    // Outside a section, a repeated change of the same thing joins the last step. If a property
    // goes from 1 to 2 and then to 3, the record holding 1 stays and one undo returns to 1. After
    // an undo the position is no longer at the end, so a new step is made.
    if (fUndoRedoPosition == fUndoRedoList.size() && !fUndoRedoList.isEmpty() && HoldsSame(fUndoRedoList.last(), aUndoItem)) {
        DropRecord(aUndoItem);
        return;
    }
    auto* owner = dynamic_cast<TResourceItem*>(aUndoItem->GetItem());
    QWidget* focus = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::focusWidget() : nullptr;
    SectionEnter(owner, focus, 0, nullptr);
    // SectionEnter opens nothing while locked or when the record's item is no TResourceItem, so
    // there is no step to hold the record.
    if (!fActiveUndoSection) {
        DropRecord(aUndoItem);
        return;
    }
    fActiveUndoSection->append(aUndoItem);
    SectionLeave();
}

// Steps flagged usfSkipStepOnUndoRedo do not count on their own, so a history with nothing else
// before the position offers no undo.
bool TUndoManager::CanUndo() const
{
    for (int i = 0; i < fUndoRedoPosition && i < fUndoRedoList.size(); ++i)
        if (!(fUndoRedoList.at(i)->fFlags & usfSkipStepOnUndoRedo))
            return true;
    return false;
}

bool TUndoManager::CanRedo() const
{
    for (qsizetype i = fUndoRedoPosition; i < fUndoRedoList.size(); ++i)
        if (!(fUndoRedoList.at(i)->fFlags & usfSkipStepOnUndoRedo))
            return true;
    return false;
}

// Fallback for a step whose records refreshed no control: it looks for the control that was in use
// when the step was opened. Exceptions are logged here, so a failed refresh does not stop the undo
// or redo.
void TUndoManager::RefreshUserInterface(TUndoSection* aStep)
{
    try {
        TUIManager* m = GetUIManager();
        if (!m || aStep->fUniqueControlName.isEmpty() || !aStep->fPropertyOwner)
            return;
        TUIControl* binding = m->FindBySourceAndControlName(aStep->fPropertyOwner, aStep->fUniqueControlName);
        if (!binding)
            return;
        if (binding->HasProperty()) {
            binding->UpdateControl(vcufFocusControl);
        } else {
            binding->fTempPropertyValue = QVariant::fromValue(aStep->fPropertyOwner);
            binding->UpdateControl(vcufSelection | vcufData | vcufFocusControl);
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TUndoManager.RefreshUserInterface: ") + QString::fromUtf8(e.what()));
    }
}

void TUndoManager::Undo(int aSteps)
{
    // Running records changes the model. Without the lock those changes would be filed as new
    // edits, and opening a step for them would delete the steps waiting for redo.
    Lock();
    if (TUIManager* m = GetUIManager())
        m->Lock();
    while (CanUndo() && fUndoRedoPosition > 0 && aSteps > 0) {
        TUndoSection* step = fUndoRedoList.at(fUndoRedoPosition - 1);
        bool refreshed = false;
        try {
            // Backwards, because a later record starts from the state that the earlier ones left.
            // Execute stands to the left of the || so that it still runs for the remaining records
            // once refreshed is true.
            for (qsizetype i = step->size() - 1; i >= 0; --i)
                refreshed = step->at(i)->Execute(step) || refreshed;
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("TUndoManager.Undo: ") + QString::fromUtf8(e.what()));
        }
        if (!refreshed)
            RefreshUserInterface(step);
        --fUndoRedoPosition;
        // Flagged steps are run but not counted. With a normal step A, then a flagged step B, and
        // position 2, Undo(1) runs B, still has one to go, runs A and ends at position 0.
        if (!(step->fFlags & usfSkipStepOnUndoRedo))
            --aSteps;
    }
    if (TUIManager* m = GetUIManager())
        m->Unlock();
    UnLock();
    UpdateActions();
}

void TUndoManager::Redo(int aSteps)
{
    Lock();
    if (TUIManager* m = GetUIManager())
        m->Lock();
    while (CanRedo() && fUndoRedoPosition < fUndoRedoList.size() && aSteps > 0) {
        TUndoSection* step = fUndoRedoList.at(fUndoRedoPosition);
        bool refreshed = false;
        try {
            // Forwards, in the order the edits were made, so each record finds the state it
            // started from, such as a list index that an earlier record of the step has shifted.
            for (qsizetype i = 0; i < step->size(); ++i)
                refreshed = step->at(i)->Execute(step) || refreshed;
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("TUndoManager.Redo: ") + QString::fromUtf8(e.what()));
        }
        if (!refreshed)
            RefreshUserInterface(step);
        ++fUndoRedoPosition;
        if (!(step->fFlags & usfSkipStepOnUndoRedo))
            --aSteps;
    }
    if (TUIManager* m = GetUIManager())
        m->Unlock();
    UnLock();
    UpdateActions();
}

void TUndoManager::Cleanup()
{
    // Deleting steps also frees the removed items they hold; the lock keeps changes reported
    // meanwhile from starting new steps in the list being emptied.
    Lock();
    while (!fUndoRedoList.isEmpty())
        DeleteStep(0);
    fActiveUndoSection = nullptr;
    fUndoRedoPosition = 0;
    UnLock();
    UpdateActions();
}

void TUndoManager::DestroyResourceItem(TResourceItem*& aResourceItem)
{
    if (!aResourceItem)
        return;
    TResourceItem* item = aResourceItem;
    Lock();
    // Steps and records are visited from the end, so deleting one does not shift the indexes still
    // to come.
    for (qsizetype s = fUndoRedoList.size() - 1; s >= 0; --s) {
        TUndoSection* step = fUndoRedoList.at(s);
        // A step opened for this item, or from a control bound to it, goes completely, including
        // its records about other items.
        const bool whole = step->fPropertyOwner == item || step->fResourceItemOwner == item;
        for (qsizetype i = step->size() - 1; i >= 0; --i) {
            TBaseUndoItem* record = step->at(i);
            // Done for records that stay as well: a record about another item may hold a side
            // effect on this one and would write to freed memory at its next run.
            if (auto* r = dynamic_cast<TListAddRemoveUndoItem*>(record))
                r->DropSideEffectsOn(item);
            if (whole || record->RefersTo(item)) {
                // The item is freed below, once.
                if (auto* r = dynamic_cast<TBaseListUndoItem*>(record); r && r->Item() == item)
                    if (auto* ar = dynamic_cast<TListAddRemoveUndoItem*>(r))
                        ar->ReleaseItem();
                step->DeleteRecord(i);
            }
        }
        if (step->isEmpty()) {
            DeleteStep(s);
            // Only steps before the position move it. With position 3, losing step 1 makes it 2,
            // while losing step 3, which is undone, leaves it at 3.
            if (fUndoRedoPosition > s)
                --fUndoRedoPosition;
        }
    }
    if (fUndoRedoPosition > fUndoRedoList.size())
        fUndoRedoPosition = int(fUndoRedoList.size());
    UnLock();
    // Freed last, when no record points to the item any more; ReleaseItem above has kept the
    // deleted records from freeing it first.
    TItem::Free(item);
    aResourceItem = nullptr;
}

void TUndoManager::UpdateActions()
{
    // The callback is optional, and calling an empty std::function would throw.
    if (OnUpdateActions)
        OnUpdateActions(CanUndo(), CanRedo());
}
