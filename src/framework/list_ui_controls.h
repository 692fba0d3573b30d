#pragma once
// List-view bindings: a virtual (owner-data) list over a sorted and filtered
// copy of a collection, with column sorting and the selected row as value;
// the main window's watch list and its library list with search, view styles,
// mouse-over preview and disabled libraries.
#include "design/library_page_update_thread.h"
#include "framework/ui_control.h"
#include <QElapsedTimer>
#include "model/library_search.h"
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>

class QObject;
class TBaseRepository;
class TBaseThread;
class TListColumn;
class TListItem;
class TListView;
class TSearchBox;

// Sort direction: 0 none, 1 ascending (column image 41), 2 descending (40).
constexpr int cSortImageAscending = 41;
constexpr int cSortImageDescending = 40;

class TFilteredUIControl : public TUIControl
{
public:
    TFilteredUIControl(QWidget* aControl, bool aDragable, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                       TUIControlFlags aUIControlFlags, TResourceItemCollection* aSourceItemCollection);
    ~TFilteredUIControl() override;

    static TFilteredUIControl* CreateListView(TListView* aListView, TResourceItem* aPropertyOwner, TUIControlFlags aUIControlFlags,
                                              TResourceItemCollection* aSourceItemCollection);

    int GetViewKind() const override;
    TResourceItemCollection* GetSourceItemCollection() const override;
    void PutValueIntoControl(const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags) override;
    virtual void ListViewSelectItem(QObject* aSender, TListItem* aItem, bool aSelected);
    virtual void UpdateSortAndFilterList();
    virtual int GetItemImageIndex(TResourceItem* aItem);

    bool IsSortable() const;
    int GetSortDirection() const;
    int GetSortColumn() const;
    // The column header was clicked: ascending, or descending when it was ascending.
    void ColumnClick(TListColumn* aColumn);
    void SetSort(int aDirection, int aColumn);
    // < 0 when a comes first (nil before every item).
    int CompareRows(TResourceItem* aItem1, TResourceItem* aItem2, int aDirection, int aColumn) const;
    TResourceItemCollection* SortAndFilterList() const { return fSortAndFilterList.get(); }

    // Refreshes of the main window's lists are merged: one rebuild per event-loop
    // turn, at most one per screen frame, with the union of the flags.
    bool MergesRefreshes() const { return fMergeRefreshes; }
    // Runs a merged refresh that is still waiting (tests, shutdown).
    void FlushMergedRefresh();
    // Rebuilds done so far (inspection).
    int RebuildCount() const { return fRebuildCount; }
    // The project whose items the rows show goes: the list shows no row and
    // holds no item of it, at once; it is filled again on the next turn of the
    // event loop, from what is there then.
    virtual void DropRows();

protected:
    QString ClassName() const override;
    void Refresh(TValueControlUpdateFlags aUpdateFlags) override;
    void SortRows();
    void ListViewData(TListItem* aItem);
    void InstallListView(TListView* aListView);
    bool fMergeRefreshes = false;

private:

    std::unique_ptr<TResourceItemCollection> fSortAndFilterList; // Owned; owns none of its items.
    bool fInstalledItemHandlers = false;
    int fRebuildCount = 0;
    TValueControlUpdateFlags fMergedFlags = 0;
    QElapsedTimer fMergeClock; // since the last merged rebuild
    std::unique_ptr<QObject> fMergeContext; // drops a waiting merged refresh with the binding
};

class TWatchUIControl : public TFilteredUIControl
{
public:
    using TFilteredUIControl::TFilteredUIControl;
    ~TWatchUIControl() override;
    static TWatchUIControl* CreateListViewWatchViewer(TListView* aListView);
    int DragOverDrop(bool aDrop, TUIControl* aSourceUIControl, const QPoint& aPoint, const QPoint& aHotSpot) override;

protected:
    QString ClassName() const override;
};

enum TLibrariesState : quint8 { lsAtLeastOneEnabled = 0x01, lsAtLeastOneDisabled = 0x02 };
using TLibrariesStates = quint8;

// The library viewer's binding; its page update thread animates the listed
// library pages and refreshes their thumbnails.
class TLibraryUIControl : public TFilteredUIControl, public TLibraryViewerSource
{
public:
    using TFilteredUIControl::TFilteredUIControl;
    ~TLibraryUIControl() override;
    static TLibraryUIControl* CreateListViewLibraryManager(TListView* aListView);

    int GetViewKind() const override;
    TLibraryUIControl* AsLibraryUIControl() override { return this; }
    void UpdateSortAndFilterList() override;
    int GetItemImageIndex(TResourceItem* aItem) override;

    void RegisterMouseMoveEvent(std::function<void(Qt::KeyboardModifiers, int, int)> aOnMouseMoveEvent);
    void RegisterSearchBox(TSearchBox* aSearchBox);
    void ActivateLibraryUpdateThread();
    void TerminateLibraryUpdateThread();
    bool LibraryUpdateThreadRunning() const { return fLibraryUpdateThread != nullptr; }
    // Wakes the library page update thread when it runs.
    void TriggerLibraryUpdateThread();
    // TLibraryViewerSource: the listed items, changed only under the lock.
    TResourceItemCollection* GetSourceItemCollection() const override { return TFilteredUIControl::GetSourceItemCollection(); }
    std::recursive_mutex& SourceItemCollectionLock() const override { return fListedItemsLock; }
    void DoneUserInterface();
    void DropRows() override;
    void SetViewStyle(TLibraryViewStyle aViewStyle);
    void SetLibrariesDisabled(bool aDisabled, const QMetaObject* aResourceItemClass);
    void SetDisabledLibraries(const QList<QUuid>& aDisabledLibraries);
    TLibrariesStates GetLibrariesStates(const QMetaObject* aResourceItemClass);
    // A new non-owning collection of the libraries of the store (nil: the
    // project's and the shared library's); the caller frees it.
    static TResourceItemCollection* CollectLibraries(TBaseRepository* aRepository);

    TResourceItem* HotItem() const { return fHotItem; }
    void SetHotItem(TResourceItem* aItem);
    void ItemFreed(TResourceItem* aItem) override;
    QString InfoTip(TResourceItem* aItem) const;

    // Makes the library page update thread (tests install their own); without
    // a factory the binding runs a TLibraryPageUpdateThread.
    using TLibraryUpdateThreadFactory = std::function<TBaseThread*(TLibraryUIControl* aBinding)>;
    static void SetLibraryUpdateThreadFactory(TLibraryUpdateThreadFactory aFactory);

protected:
    QString ClassName() const override;

private:
    void ListViewMouseMove(Qt::KeyboardModifiers aShift, int aX, int aY);

    std::unique_ptr<TBaseThread> fLibraryUpdateThread;
    mutable std::recursive_mutex fListedItemsLock;
    TResourceItem* fHotItem = nullptr;
    std::function<void(Qt::KeyboardModifiers, int, int)> fOnMouseMoveEvent;
    QPointer<TSearchBox> fSearchBox;
};

