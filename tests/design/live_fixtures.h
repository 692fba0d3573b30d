#pragma once
// Helpers for the dataset, text, page list and thread tests: a variable whose
// value text sets its state, a store with colours, fonts and a page list, a
// recording undo double and a recording document window.
#include "design/resource_graphic_editable.h"
#include "design/resource_page_list.h"
#include "live/resource_variable.h"
#include "model/clipboard_repository.h"
#include "model/colors.h"
#include "model/switch_font.h"
#include "model/undo_recorder.h"
#include <QStringList>

// "!err", "!off", "!bad", "!hide" give the error, disabled, invalid and
// hidden states; anything else is valid and shown as it is. A number also
// sets the scale value (0..100 maps to 0..1).
class TTestVariable : public TResourceVariable
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TTestVariable(TItem* aOwner = nullptr) : TResourceVariable(aOwner) {}
    void CalcValue(TVariableValue& aValue, bool, bool) override;
};

// A store with a colour list, a font list and a page list of pages.
class TTestDesignStore : public TBaseRepository
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    TTestDesignStore();
    ~TTestDesignStore() override;
    TResourceColorList* fColors;
    TResourceFontList* fFonts;
    TResourceItemList* fVariables;
    TResourcePageList* fPages;
    int fModifiedCount = 0;
    void Modified() override { ++fModifiedCount; }
    TBaseRepository* GetRepository() const override { return const_cast<TTestDesignStore*>(this); }
    bool GetEditable() const override { return true; }
    TResourceItemList* GetListForClass(const QMetaObject* aClass) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
};

// Records property records and steps; honours the lock as the real one does.
class TRecordingUndo : public TUndoRecorder
{
public:
    TRecordingUndo() { SetUndoRecorder(this); }
    ~TRecordingUndo() override { SetUndoRecorder(nullptr); }
    void Lock() override { ++fLocked; }
    void UnLock() override { --fLocked; }
    bool IsLocked() const override { return fLocked > 0; }
    void SectionEnter(TResourceItem*, QObject*, TUndoSectionFlags, const void*) override
    {
        if (fDepth++ == 0 && !IsLocked())
            ++fSteps;
    }
    void SectionLeave() override { --fDepth; }
    void AddPropertyUndo(TResourceItem*, const QMetaProperty&, const QString& aName) override
    {
        if (IsLocked())
            return;
        fRecords << aName;
        if (fDepth == 0)
            ++fSteps; // a record outside a step makes its own
    }
    void AddListItemAdded(TResourceItemList*, TResourceItem*, int) override
    {
        if (!IsLocked())
            fRecords << QStringLiteral("added");
    }
    void AddListItemRemoved(TResourceItemList*, TResourceItem*, int) override {}
    void AddListItemMoved(TResourceItemList*, TResourceItem*, int) override {}
    void AddListItemMovedToNewList(TResourceItemList*, TResourceItemList*, TResourceItem*, int) override {}
    bool KeepsRemovedItem(const TResourceItem*) const override { return false; }

    int fLocked = 0;
    int fDepth = 0;
    int fSteps = 0;
    QStringList fRecords;
};

// A document window that records what it is asked to do.
class TRecordingWindow : public TDocumentWindow
{
public:
    explicit TRecordingWindow(TResourcePageList* aList) : fList(aList) {}
    ~TRecordingWindow() override;
    void BringToFront() override { ++fFronts; }
    void UpdateCaption() override { ++fCaptions; }
    void UpdateMDIForm(TMDIUpdateFlags aFlags) override { fUpdates << aFlags; }
    // Closes itself as a user would: frees itself, the list forgets it.
    void CloseByUser() { delete this; }

    TResourcePageList* fList;
    int fFronts = 0;
    int fCaptions = 0;
    QList<TMDIUpdateFlags> fUpdates;
};

// Installs a factory that makes recording windows; the last made one is kept.
struct TRecordingWindowFactory
{
    TRecordingWindowFactory();
    ~TRecordingWindowFactory();
    TRecordingWindow* fLast = nullptr;
    int fMade = 0;
};

// A text on a page, bound to a variable, all inside the store.
TResourceGraphicText* AddText(TResourcePage* aPage, TResourceVariable* aVariable, const QRect& aPosAndSize);
