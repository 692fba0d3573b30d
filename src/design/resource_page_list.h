#pragma once
// An owning list of pages with the settings of its document window: the
// active page, grid display and snapping, and the preview size in the page
// list box. It opens and closes its window, owns the page update thread that
// runs while the window is open and decides when that thread is woken.
#include "design/resource_page.h"
#include "model/document_window.h"
#include "model/resource_item_collection.h"
#include <QColor>
#include <functional>
#include <memory>
#include <mutex>

class TResourcePageUpdateThread;

// One entry of the page list box as the list draws it.
struct TPageListBoxEntry
{
    int Index = -1;
    int EntryCount = 0;
    TResourceItem* Item = nullptr; // the entry's object
    QRect Rect;
    bool Selected = false;
    bool Focused = false; // the list box has the input focus
    // A custom visual style with styled client area: its list box and font colours.
    bool Styled = false;
    QColor StyleBackground;
    QColor StyleFont;
    // The system's highlight colours, used without such a style.
    QColor Highlight = QColor(0, 120, 215);
    QColor HighlightText = Qt::white;
};

class TResourcePageList : public TResourceItemList, public TPageContainer
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(bool ShowGrid READ ShowGrid WRITE SetShowGrid)
    Q_PROPERTY(bool SnapToGrid READ SnapToGrid WRITE SetSnapToGrid)
    Q_PROPERTY(VeskDesign::TPagePreviewMode PagePreviewMode READ PagePreviewMode WRITE SetPagePreviewMode)
    Q_PROPERTY(TResourcePage* ActivePage READ ActivePage WRITE SetActivePage)
    Q_PROPERTY(bool MDIFormVisible READ MDIFormVisible WRITE SetMDIFormVisible)

public:
    // Makes the document window of a list; nil when it cannot be made (no main window yet).
    using TMDIFormFactory = std::function<TDocumentWindow*(TResourcePageList* aList)>;

    // A new list shows and snaps to the grid with large previews.
    explicit TResourcePageList(TItem* aOwner = nullptr);
    ~TResourcePageList() override;
    static const TPropertyTable<TResourcePageList>& Properties();

    // The window layer installs the factory of the switch layout window.
    static void SetMDIFormFactory(TMDIFormFactory aFactory);
    static bool HasMDIFormFactory();
    // A resource whose reference node left the project tree: a page list closes its window.
    static void ResourceDetached(TResourceItem* aResource);

    TResourcePage* Get(int aIndex) const { return static_cast<TResourcePage*>(TResourceItemList::Get(aIndex)); }
    void Put(int aIndex, TResourcePage* aItem) { TResourceItemList::Put(aIndex, aItem); }
    TResourcePage* FirstPage() const { return static_cast<TResourcePage*>(FirstItem()); }
    TResourcePage* LastPage() const { return static_cast<TResourcePage*>(LastItem()); }
    // The pages before and after the active page; nil at the ends.
    TResourcePage* PrevPage() const;
    TResourcePage* NextPage() const;

    bool ShowGrid() const { return fShowGrid; }
    void SetShowGrid(bool aValue);
    bool SnapToGrid() const { return fSnapToGrid; }
    void SetSnapToGrid(bool aValue);
    TPagePreviewMode PagePreviewMode() const { return fPagePreviewMode; }
    void SetPagePreviewMode(TPagePreviewMode aValue);
    TResourcePage* ActivePage() const { return fActivePage; }
    void SetActivePage(TResourcePage* aValue);
    bool MDIFormVisible() const { return fMDIForm != nullptr; }
    void SetMDIFormVisible(bool aValue);

    // Virtual operations ---------------------------------------------------------
    // True when every page, not only the active one and those with work, is animated.
    virtual bool AnimateAllPages() const;
    // Height of one entry of the page list box.
    virtual int GetDrawHeight() const;

    // The preview size of a page in the page list box.
    QSize PreviewSize(TResourcePage* aPage) const;
    // Draws one entry of the page list box.
    void DrawPageListEntry(QPainter& aCanvas, const TPageListBoxEntry& aEntry);

    // The update thread --------------------------------------------------------------
    void StartPageUpdateThread();
    void StopPageUpdateThread();
    TResourcePageUpdateThread* PageUpdateThread() const { return fPageUpdateThread.get(); }

    // TPageContainer
    void WakeUpPageUpdateThread() override;
    TResourcePage* GetActivePage() const override { return fActivePage; }
    void ThreadLock() override;
    void ThreadUnLock() override;
    int ThreadLockCounter() const { return fThreadLockCounter; }

    // Overrides ------------------------------------------------------------------
    std::recursive_mutex* GetStructureLock() const override { return &fStructureLock; }
    TDocumentWindow* GetMDIForm(bool aCreate = false) override;
    void Changed() override;
    void AddAffectedPage(TResourceItemCollection* aCollection) override;
    void ModifiedEx(TGraphicUpdateFlags aFlags, bool aNotify) override;
    bool DoUserEdit(QObject* aControl, bool aCanCancel) override;
    const QMetaObject* GetChildItemClass() const override;
    int Insert(TResourceItem* aItem, int aPosition) override;
    void Remove(TResourceItem* aItem) override;
    void MoveEx(TResourceItem* aItem, int aPosition) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

protected:
    bool AcceptsLoadedChild(const TResourceItem* aItem) const override;

private:
    // Closes the window (it frees itself through the list) after the thread stopped.
    void CloseMDIForm();

    TDocumentWindow* fMDIForm = nullptr; // Owned while open; nil when closed.
    int fThreadLockCounter = 0;
    bool fThreadTriggerRequired = false;
    std::unique_ptr<TResourcePageUpdateThread> fPageUpdateThread;
    bool fShowGrid = true;
    bool fSnapToGrid = true;
    TPagePreviewMode fPagePreviewMode = ppmLarge;
    TResourcePage* fActivePage = nullptr; // Referenced.
    // Held by every change of the tree's structure and by each step of the update thread.
    mutable std::recursive_mutex fStructureLock;
};
