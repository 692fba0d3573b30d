/*
 * Shows resource items in owner-data list views: the view holds only a row count and asks
 * ListViewData for each row's texts and image. PutValueIntoControl has UpdateSortAndFilterList
 * gather the rows, then repaints or sets the count anew, and restores the selection last. Sort
 * direction and column are kept in the images of the column headers, which SetSort writes and
 * SortRows reads. The watch and library lists merge their refreshes: Refresh collects flags and a
 * timer starts the rebuild. The library list fills its rows from a library search and stops its
 * update thread before doing so.
 */
#include "framework/list_ui_controls.h"
#include "model/library_search.h"

#include "controls/image_list.h"
#include "controls/list_view.h"
#include "controls/search_box.h"
#include "design/base_thread.h"
#include "design/resource_library.h"
#include "design/resource_sound.h"
#include "framework/draw_manager.h"
#include "framework/general_helpers.h"
#include "framework/image_list_manager.h"
#include "framework/main_window_controls.h"
#include "framework/program_entry.h"
#include "framework/ui_manager.h"
#include "live/resource_variable.h"
#include "model/global_repository.h"
#include "model/preview_images.h"
#include "model/project.h"
#include "model/repository.h"
#include "model/resource_item_collection.h"
#include "platform/format_settings.h"
#include "platform/vesk_error.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QLabel>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace
{
// Shared by all library controls. While it is empty, ActivateLibraryUpdateThread makes a
// TLibraryPageUpdateThread itself.
TLibraryUIControl::TLibraryUpdateThreadFactory gLibraryUpdateThreadFactory;

// ListViewData stores the row data as TItem*, so the void pointer must be cast back to that very
// type before the dynamic_cast can look for the derived class.
TResourceItem* RowItem(void* aData) { return aData ? dynamic_cast<TResourceItem*>(static_cast<TItem*>(aData)) : nullptr; }

bool IsMainWatchList(const QWidget* aControl)
{
    const TMainWindowControls* w = GetMainWindowControls();
    return aControl && w && static_cast<const QWidget*>(w->ListViewWatch()) == aControl;
}

bool IsMainLibraryList(const QWidget* aControl)
{
    const TMainWindowControls* w = GetMainWindowControls();
    return aControl && w && static_cast<const QWidget*>(w->ListViewLibrary()) == aControl;
}

// Floating-point and date texts as the program reads them.
bool TextToFloat(const QString& aText, const vesk::platform::TFormatSettings& aSettings, double& aValue)
{
    QLocale locale = aSettings.locale;
    // Where the comma groups digits, "1,234" is therefore not read as 1234, and such a text is
    // compared as a date or as text.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    aValue = locale.toDouble(aText.trimmed(), &ok);
    return ok;
}

bool TextToDateTime(const QString& aText, const vesk::platform::TFormatSettings& aSettings, QDateTime& aValue)
{
    const QString text = aText.trimmed();
    if (text.isEmpty())
        return false;
    // Tried from the fullest format to the barest; the first one that fits the whole text decides.
    const QString formats[] = {aSettings.shortDateFormat + QLatin1Char(' ') + aSettings.longTimeFormat,
                               aSettings.shortDateFormat + QLatin1Char(' ') + aSettings.shortTimeFormat,
                               aSettings.shortDateFormat, aSettings.longTimeFormat, aSettings.shortTimeFormat};
    for (const QString& f : formats) {
        if (f.trimmed().isEmpty())
            continue;
        aValue = aSettings.locale.toDateTime(text, f);
        if (aValue.isValid())
            return true;
        // Values read as a bare time here all get the same day, so among themselves they compare
        // by time alone.
        const QTime t = aSettings.locale.toTime(text, f);
        if (t.isValid()) {
            aValue = QDateTime(QDate(1899, 12, 30), t);
            return true;
        }
    }
    return false;
}
} // namespace

// TFilteredUIControl ----------------------------------------------------------------------

TFilteredUIControl::TFilteredUIControl(QWidget* aControl, bool aDragable, TResourceItem* aPropertyOwner,
                                       const QString& aPropertyName, TUIControlFlags aUIControlFlags,
                                       TResourceItemCollection* aSourceItemCollection)
    : TUIControl(aControl, aDragable, aPropertyOwner, aPropertyName, aUIControlFlags), fMergeContext(std::make_unique<QObject>())
{
    SetSourceItemCollection(aSourceItemCollection);
    auto* view = qobject_cast<TListView*>(aControl);
    // Sorting reorders rows, and the source must keep its own order, so a sortable view needs a
    // list of its own. A control without a source needs one too, as the place where its rows are
    // gathered.
    if ((view && view->ColumnClick()) || !aSourceItemCollection)
        fSortAndFilterList.reset(TResourceItemCollection::CreateManualEx(
            aSourceItemCollection ? aSourceItemCollection->GetChildItemClass() : nullptr));
}

TFilteredUIControl::~TFilteredUIControl()
{
    // The view may have been destroyed before this object; fControlGuard tells. If it still lives,
    // its handlers must go, because they hold a pointer to this object.
    if (auto* view = fControlGuard ? qobject_cast<TListView*>(fControl) : nullptr) {
        view->Items().BeginUpdate();
        view->Items().SetCount(0);
        view->Items().EndUpdate();
        // Drawing and mouse handlers are removed only if InstallListView set them; otherwise they
        // may belong to someone else.
        if (fInstalledItemHandlers) {
            view->OnDrawItem = nullptr;
            view->OnMouseDown = nullptr;
        }
        view->OnData = nullptr;
        view->OnColumnClick = nullptr;
        view->OnSelectItem = nullptr;
    }
    if (fSortAndFilterList)
        fSortAndFilterList->Clear();
    fSortAndFilterList.reset();
}

void TFilteredUIControl::InstallListView(TListView* aListView)
{
    // Drawing and mouse clicks go to the property owner only when it is a TResourceItemList and
    // the view is owner-drawn. The handlers keep the bare list pointer, so the list must live as
    // long as they are installed.
    if (auto* list = dynamic_cast<TResourceItemList*>(fPropertyOwner); list && aListView->OwnerDraw()) {
        aListView->OnDrawItem = [list, aListView](QPainter& aCanvas, TListItem* aItem, const QRect& aRect, TOwnerDrawState aState) {
            list->DrawListViewItem(aListView, &aCanvas, aItem ? RowItem(aItem->Data()) : nullptr, aRect, (aState & odSelected) != 0,
                                   (aState & odHotLight) != 0);
        };
        aListView->OnMouseDown = [list, aListView](Qt::MouseButton aButton, Qt::KeyboardModifiers aShift, int aX, int aY) {
            list->ListViewMouseDown(aListView, int(aButton), int(aShift), QPoint(aX, aY));
        };
        fInstalledItemHandlers = true;
    }
    // From here on the view stores no row contents: each row is asked for through OnData, which is
    // why a rebuild only has to set the row count.
    aListView->SetOwnerData(true);
    aListView->OnData = [this](TListItem* aItem) { ListViewData(aItem); };
    aListView->OnColumnClick = [this](TListColumn* aColumn) { ColumnClick(aColumn); };
    aListView->OnSelectItem = [this, aListView](TListItem* aItem, bool aSelected) { ListViewSelectItem(aListView, aItem, aSelected); };
}

TFilteredUIControl* TFilteredUIControl::CreateListView(TListView* aListView, TResourceItem* aPropertyOwner,
                                                       TUIControlFlags aUIControlFlags, TResourceItemCollection* aSourceItemCollection)
{
    auto* b = new TFilteredUIControl(aListView, true, aPropertyOwner, QString(), aUIControlFlags, aSourceItemCollection);
    b->InstallListView(aListView);
    return b;
}

QString TFilteredUIControl::ClassName() const { return QStringLiteral("TFilteredUIControl"); }

// The kind depends on which view this is, not on the class. It decides how the rows are gathered
// and which column texts the items supply.
int TFilteredUIControl::GetViewKind() const { return IsMainWatchList(fControl) ? vkWatch : TUIControl::GetViewKind(); }

// The rows as the view numbers them: row n is item n of this collection. Without an own list that
// is the source itself, in its own order and unfiltered.
TResourceItemCollection* TFilteredUIControl::GetSourceItemCollection() const
{
    return fSortAndFilterList ? fSortAndFilterList.get() : fSourceItemCollection;
}

void TFilteredUIControl::ListViewData(TListItem* aItem)
{
    if (!aItem)
        return;
    TResourceItemCollection* rows = GetSourceItemCollection();
    // The row may be asked for when no collection is there or it has no such item; the row is then
    // left untouched.
    TResourceItem* item = rows ? rows->Get(aItem->Index()) : nullptr;
    if (!item)
        return;
    try {
        // In the library list this is what registers a page's thumbnail, when one of its rows is
        // first asked for.
        TDrawManager::SetListItemImageIndex(aItem, GetItemImageIndex(item));
    } catch (const std::exception& e) {
        // The row stays without an image; the list keeps working.
        TItem::Log(ClassName() + QStringLiteral(".ListViewData"), QString::fromUtf8(e.what()), QString());
    }
    aItem->SetStateIndex(-1);
    aItem->SetIndent(0);
    // The cast to TItem* is needed because the pointer travels as void* and RowItem reads it back
    // as TItem*.
    TDrawManager::SetListItemData(aItem, static_cast<TItem*>(item));
    const int kind = GetViewKind();
    QString text;
    // Runs until an item reports that it has no such column. Column 0 goes to entry -1, column 1
    // to entry 0, and so on; the text is emptied so that nothing carries over to the next column.
    for (int c = 0; item->GetColumnText(kind, c, text); ++c) {
        TDrawManager::SetListItemEntry(aItem, c - 1, text);
        text.clear();
    }
}

void TFilteredUIControl::ListViewSelectItem(QObject* aSender, TListItem* aItem, bool aSelected)
{
    // Deselecting is ignored: moving from one row to another would otherwise report two changes
    // for one choice.
    if (aSender == fControl && aSelected && aItem)
        ControlChanged(fControl);
}

int TFilteredUIControl::GetItemImageIndex(TResourceItem* aItem) { return aItem ? aItem->GetImageIndex() : -1; }

void TFilteredUIControl::UpdateSortAndFilterList()
{
    if (!fSortAndFilterList)
        return;
    ++fRebuildCount;
    fSortAndFilterList->Clear();
    // The watch list has no source collection; the project fills the list through the notification
    // instead.
    if (GetViewKind() == vkWatch) {
        if (TVeskIoTProject* project = GetProject())
            project->Notification(NotificationCode::CollectWatchedVariables, nullptr, nullptr, fSortAndFilterList.get());
    } else if (fSourceItemCollection) {
        // A row must pass both tests: the source shows the item, and the item may be selected
        // under this control's flags.
        for (TResourceItem* item : fSourceItemCollection->Items())
            if (fSourceItemCollection->IsItemVisible(item) && item->IsSelectable(fUIControlFlags))
                fSortAndFilterList->AddToEnd(item);
    }
    // The rows have just been gathered in source order, so the order chosen in the header must be
    // applied again after each rebuild.
    if (IsSortable())
        SortRows();
}

void TFilteredUIControl::PutValueIntoControl(const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags)
{
    // Raised while the program itself changes the control. The local struct lowers it on every way
    // out, including the exception raised for an unknown control type.
    ++fOnChangeLock;
    struct TUnlock
    {
        int& lock;
        ~TUnlock() { --lock; }
    } unlock{fOnChangeLock};
    auto* view = qobject_cast<TListView*>(fControl);
    // The old rows must be copied now, because UpdateSortAndFilterList empties the list before
    // filling it.
    if ((aUpdateFlags & vcufData) && view) {
        // The same rows again (a watched value changed): only their texts are asked for again.
        const QList<TResourceItem*> before = fSortAndFilterList ? fSortAndFilterList->Items() : QList<TResourceItem*>();
        // A view whose count differs from the old rows was not showing them, so a repaint alone
        // would leave the wrong count.
        const bool wasShown = fSortAndFilterList && view->Items().Count() == before.size();
        UpdateSortAndFilterList();
        TResourceItemCollection* rows = GetSourceItemCollection();
        // Same items in the same order: a repaint is enough, and the row count is not touched.
        if (wasShown && rows == fSortAndFilterList.get() && rows->Items() == before)
            view->Invalidate();
        else {
            view->Items().BeginUpdate();
            // Going through 0 sets the count anew even if there are as many rows as before but
            // different ones.
            view->Items().SetCount(0);
            view->Items().SetCount(rows ? rows->Count() : 0);
            view->Items().EndUpdate();
        }
    }
    // Comes after the data part, because the index looked up here must refer to the new rows.
    if (aUpdateFlags & vcufSelection) {
        if (!view)
            RaiseUnknownControlType("PutValueIntoControl");
        TResourceItemCollection* rows = GetSourceItemCollection();
        const int count = view->Items().Count();
        TResourceItem* item = ValueItem(aValue);
        // Where "nothing" is a valid choice, an empty value clears the selection and scrolls to
        // the top instead of selecting a row.
        if ((fUIControlFlags & uicfNilIsSelectable) && !item) {
            view->ClearSelection();
            if (count > 0)
                if (TListItem* first = view->Items().Item(0))
                    first->MakeVisible();
        } else {
            // An item that is not among the rows, filtered out for example, falls back to the
            // first row. In an empty list index 0 is not below the count 0, so nothing is
            // selected.
            int index = rows ? rows->IndexOf(item) : -1;
            if (index < 0)
                index = 0;
            if (index < count) {
                if (view->ItemIndex() != index)
                    view->SetItemIndex(index);
                if (TListItem* row = view->Items().Item(index)) {
                    row->SetFocused(true);
                    row->SetSelected(true);
                    row->MakeVisible();
                }
            }
        }
    }
    ValueShown(aUpdateFlags);
}

namespace
{
// One screen frame in milliseconds (16 without a screen).
int FrameInterval()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen ? screen->refreshRate() : 0;
    // A 60 Hz screen gives int(16.67) = 16 and a 144 Hz screen 6. Rates outside 20 to 240 count as
    // unusable, which also rules out a division by zero.
    return rate >= 20 && rate <= 240 ? int(1000 / rate) : 16;
}
} // namespace

void TFilteredUIControl::Refresh(TValueControlUpdateFlags aUpdateFlags)
{
    if (!fMergeRefreshes) {
        PutPropertyIntoControl(aUpdateFlags);
        return;
    }
    // Flags still waiting mean that a timer is already running; new flags just join them, so a
    // burst of refreshes ends in one rebuild.
    const bool waiting = fMergedFlags != 0;
    fMergedFlags |= aUpdateFlags;
    if (waiting || !fMergedFlags)
        return;
    // The next event-loop turn, and not sooner than a screen frame after the last rebuild.
    const qint64 since = fMergeClock.isValid() ? fMergeClock.elapsed() : std::numeric_limits<qint64>::max();
    // With a frame of 16 ms and a rebuild 5 ms ago the timer waits 11 ms. Before the first rebuild
    // the elapsed time counts as endless, so the wait is 0.
    const int frame = FrameInterval();
    // fMergeContext is the timer's context object: it goes away with this control, and a shot
    // still pending then does not reach the deleted object.
    QTimer::singleShot(since >= frame ? 0 : int(frame - since), fMergeContext.get(), [this] { FlushMergedRefresh(); });
}

// Empties view and list at once, while the items still exist, so that no row points to an item
// freed afterwards. A control that does not merge stays empty until its next refresh.
void TFilteredUIControl::DropRows()
{
    if (auto* view = fControlGuard ? qobject_cast<TListView*>(fControl) : nullptr) {
        view->Items().BeginUpdate();
        view->Items().SetCount(0);
        view->Items().EndUpdate();
    }
    if (fSortAndFilterList)
        fSortAndFilterList->Clear();
    // Filled again once the project is gone: a rebuild now would list its items again.
    if (fMergeRefreshes)
        Refresh(vcufData);
}

void TFilteredUIControl::FlushMergedRefresh()
{
    const TValueControlUpdateFlags flags = fMergedFlags;
    // Cleared before the rebuild, not after it: a Refresh that comes in during the rebuild then
    // starts a new timer instead of being lost.
    fMergedFlags = 0;
    if (!flags)
        return;
    fMergeClock.start();
    PutPropertyIntoControl(flags);
}

// Sorting --------------------------------------------------------------------------------------

bool TFilteredUIControl::IsSortable() const
{
    auto* view = qobject_cast<TListView*>(fControl);
    return view && view->ColumnClick();
}

// Returns 1 for ascending, 2 for descending and 0 when no header carries a sort image. The first
// column with such an image decides.
int TFilteredUIControl::GetSortDirection() const
{
    auto* view = qobject_cast<TListView*>(fControl);
    if (!view)
        return 0;
    for (int i = 0; i < view->Columns().Count(); ++i) {
        const int image = view->Columns().Items(i)->ImageIndex();
        if (image == cSortImageAscending)
            return 1;
        if (image == cSortImageDescending)
            return 2;
    }
    return 0;
}

int TFilteredUIControl::GetSortColumn() const
{
    auto* view = qobject_cast<TListView*>(fControl);
    if (!view)
        return -1;
    for (int i = 0; i < view->Columns().Count(); ++i) {
        const int image = view->Columns().Items(i)->ImageIndex();
        if (image == cSortImageAscending || image == cSortImageDescending)
            return i;
    }
    return -1;
}

void TFilteredUIControl::ColumnClick(TListColumn* aColumn)
{
    if (!aColumn || aColumn->ListView() != fControl || !IsSortable())
        return;
    const int column = aColumn->Index();
    // A new column starts ascending. Further clicks on the same column alternate: 1 becomes 2, and
    // 2 becomes 1 again.
    const int direction = column == GetSortColumn() && GetSortDirection() == 1 ? 2 : 1;
    SetSort(direction, column);
}

void TFilteredUIControl::SetSort(int aDirection, int aColumn)
{
    auto* view = qobject_cast<TListView*>(fControl);
    if (!view)
        return;
    TListColumns& columns = view->Columns();
    // A view that cannot be sorted must not show a sort image either, so leftovers are removed.
    if (!IsSortable() || !fSortAndFilterList) {
        for (int i = 0; i < columns.Count(); ++i)
            columns.Items(i)->SetImageIndex(-1);
        return;
    }
    if (aDirection == GetSortDirection() && aColumn == GetSortColumn())
        return;
    columns.BeginUpdate();
    // Every other column loses its image: GetSortDirection and GetSortColumn rely on at most one
    // column having one.
    for (int i = 0; i < columns.Count(); ++i)
        columns.Items(i)->SetImageIndex(i != aColumn ? -1 : aDirection == 1 ? cSortImageAscending
                                                         : aDirection == 2 ? cSortImageDescending
                                                                           : -1);
    columns.EndUpdate();
    // Must follow the header change, since SortRows reads direction and column from the images.
    SortRows();
    // Bypasses the merging in Refresh, so a click on a header takes effect without waiting for the
    // timer.
    PutPropertyIntoControl(vcufSelection | vcufData);
}

namespace
{
// A row's sort key, worked out once per sort: its column text read as a
// number, as a date or as text.
struct TSortKey
{
    TResourceItem* fItem = nullptr;
    bool fHasText = false;
    QString fText;
    bool fIsNumber = false;
    double fNumber = 0;
    bool fIsDate = false;
    QDateTime fDate;
    int fIndex = 0; // direction 0: the item's index
};

TSortKey MakeSortKey(TResourceItem* aItem, int aDirection, int aColumn, int aViewKind,
                     const vesk::platform::TFormatSettings& aSettings)
{
    TSortKey k;
    k.fItem = aItem;
    if (!aItem)
        return k;
    // Without a direction the rows go by the items' own index, so no text needs to be fetched or
    // read.
    if (aDirection != 1 && aDirection != 2) {
        k.fIndex = aItem->GetIndex();
        return k;
    }
    k.fHasText = aItem->GetColumnText(aViewKind, aColumn, k.fText);
    if (k.fHasText) {
        // Both readings are kept, because which one counts depends on the other row of a
        // comparison.
        k.fIsNumber = TextToFloat(k.fText, aSettings, k.fNumber);
        k.fIsDate = TextToDateTime(k.fText, aSettings, k.fDate);
    }
    return k;
}

int CompareKeys(const TSortKey& a, const TSortKey& b, int aDirection)
{
    // A missing item comes before a present one. This is settled before the direction is applied,
    // so it holds for descending order as well.
    if (!a.fItem || !b.fItem)
        return a.fItem == b.fItem ? 0 : a.fItem ? 1 : -1;
    if (aDirection != 1 && aDirection != 2)
        return a.fIndex < b.fIndex ? -1 : a.fIndex > b.fIndex ? 1 : 0;
    if (!a.fHasText || !b.fHasText)
        return 0;
    int result;
    // A reading counts only if both rows have it. "9" and "10" compare as numbers, 9 first; "9"
    // and "10 V" compare as text, and there "10 V" comes first.
    if (a.fIsNumber && b.fIsNumber)
        result = a.fNumber < b.fNumber ? -1 : a.fNumber > b.fNumber ? 1 : 0;
    else if (a.fIsDate && b.fIsDate)
        result = a.fDate < b.fDate ? -1 : a.fDate > b.fDate ? 1 : 0;
    else
        result = QString::compare(a.fText, b.fText, Qt::CaseInsensitive);
    // Negating leaves 0 as it is, so equal rows keep their order in both directions.
    return aDirection == 2 ? -result : result;
}
} // namespace

// Compares by the same keys as SortRows but builds them on each call, so it suits single
// comparisons rather than a whole sort.
int TFilteredUIControl::CompareRows(TResourceItem* aItem1, TResourceItem* aItem2, int aDirection, int aColumn) const
{
    const vesk::platform::TFormatSettings settings = GetProgramFormatSettings();
    const int kind = GetViewKind();
    return CompareKeys(MakeSortKey(aItem1, aDirection, aColumn, kind, settings), MakeSortKey(aItem2, aDirection, aColumn, kind, settings),
                       aDirection);
}

void TFilteredUIControl::SortRows()
{
    if (!fSortAndFilterList)
        return;
    // Direction, column, settings and view kind are read once, so that all keys of a sort are made
    // by the same rules.
    const int direction = GetSortDirection();
    const int column = GetSortColumn();
    const vesk::platform::TFormatSettings settings = GetProgramFormatSettings();
    const int kind = GetViewKind();
    // Keys once per row, not once per comparison.
    std::vector<TSortKey> keys;
    keys.reserve(size_t(fSortAndFilterList->Count()));
    for (TResourceItem* item : fSortAndFilterList->Items())
        keys.push_back(MakeSortKey(item, direction, column, kind, settings));
    // The stable sort keeps rows with equal keys in the order in which they were gathered.
    std::stable_sort(keys.begin(), keys.end(), [direction](const TSortKey& a, const TSortKey& b) { return CompareKeys(a, b, direction) < 0; });
    // The keys hold just pointers to the items, so writing them back permutes the list without
    // changing its count.
    for (int i = 0; i < int(keys.size()); ++i)
        fSortAndFilterList->Put(i, keys[size_t(i)].fItem);
}

// TWatchUIControl ----------------------------------------------------------------------------------

TWatchUIControl* TWatchUIControl::CreateListViewWatchViewer(TListView* aListView)
{
    // No source is given, so the constructor makes an own list, which the watch notification
    // fills.
    auto* b = new TWatchUIControl(aListView, true, nullptr, QString(), 0, nullptr);
    b->InstallListView(aListView);
    b->fMergeRefreshes = true;
    // Variables refresh this list when their value or their watch flag changes.
    TResourceVariable::SetWatchListControl(aListView);
    return b;
}

TWatchUIControl::~TWatchUIControl()
{
    // The registration is withdrawn only while it still names this view; another watch list may
    // have registered since.
    if (fControlGuard && TResourceVariable::WatchListControl() == fControl)
        TResourceVariable::SetWatchListControl(nullptr);
}

QString TWatchUIControl::ClassName() const { return QStringLiteral("TWatchUIControl"); }

int TWatchUIControl::DragOverDrop(bool aDrop, TUIControl* aSourceUIControl, const QPoint& aPoint, const QPoint& aHotSpot)
{
    const int r = TFilteredUIControl::DragOverDrop(aDrop, aSourceUIControl, aPoint, aHotSpot);
    // The base class answers first; only where it returns 0 is the dragged item examined as a
    // variable to watch.
    if (r != 0 || !aSourceUIControl || !aSourceUIControl->fDragDropStartResource)
        return r;
    auto* variable = dynamic_cast<TResourceVariable*>(aSourceUIControl->fDragDropStartResource->GetReference());
    if (!variable || GetModifierKeys() != 0)
        return r;
    // The same method serves hovering and dropping: both return 2 for an acceptable variable, but
    // only the drop changes its watch flag.
    if (aDrop)
        variable->SetWatch(true);
    return 2;
}

// TLibraryUIControl --------------------------------------------------------------------------------

TLibraryUIControl::~TLibraryUIControl()
{
    // Goes first because the thread was given a pointer to this control and must have ended before
    // anything here is taken apart.
    TerminateLibraryUpdateThread();
    if (auto* view = fControlGuard ? qobject_cast<TListView*>(fControl) : nullptr) {
        view->OnMouseMove = nullptr;
        view->OnMouseLeave = nullptr;
        view->OnInfoTip = nullptr;
    }
    // The search box can outlive this control, and its handlers hold a pointer to it.
    if (fSearchBox) {
        fSearchBox->OnChange = nullptr;
        fSearchBox->OnInvokeSearch = nullptr;
    }
}

TLibraryUIControl* TLibraryUIControl::CreateListViewLibraryManager(TListView* aListView)
{
    // With no source given, the control owns its row list, and UpdateSortAndFilterList fills it
    // from the search.
    auto* b = new TLibraryUIControl(aListView, true, nullptr, QString(), 0, nullptr);
    b->InstallListView(aListView);
    b->fMergeRefreshes = true;
    aListView->OnMouseMove = [b](Qt::KeyboardModifiers aShift, int aX, int aY) { b->ListViewMouseMove(aShift, aX, aY); };
    // Without this the last row under the mouse would stay hot after the mouse has left the view.
    aListView->OnMouseLeave = [b] { b->SetHotItem(nullptr); };
    aListView->OnInfoTip = [b](TListItem* aItem, QString& aInfoTip) { aInfoTip = b->InfoTip(aItem ? RowItem(aItem->Data()) : nullptr); };
    return b;
}

QString TLibraryUIControl::ClassName() const { return QStringLiteral("TLibraryUIControl"); }

int TLibraryUIControl::GetViewKind() const { return IsMainLibraryList(fControl) ? vkLibrary : TFilteredUIControl::GetViewKind(); }

void TLibraryUIControl::SetLibraryUpdateThreadFactory(TLibraryUpdateThreadFactory aFactory)
{
    gLibraryUpdateThreadFactory = std::move(aFactory);
}

void TLibraryUIControl::RegisterMouseMoveEvent(std::function<void(Qt::KeyboardModifiers, int, int)> aOnMouseMoveEvent)
{
    fOnMouseMoveEvent = std::move(aOnMouseMoveEvent);
}

// The handlers pass no text: the rebuild reads it from the box itself. With nullptr the control
// forgets the box and searches with an empty text.
void TLibraryUIControl::RegisterSearchBox(TSearchBox* aSearchBox)
{
    fSearchBox = aSearchBox;
    if (!aSearchBox)
        return;
    aSearchBox->OnChange = [this] { UpdateControl(vcufData); };
    aSearchBox->OnInvokeSearch = [this] { UpdateControl(vcufData); };
}

// Started on demand, when SetHotItem gets an item. A running thread is kept, and a thread from the
// factory is owned by this control like its own.
void TLibraryUIControl::ActivateLibraryUpdateThread()
{
    if (fLibraryUpdateThread)
        return;
    if (gLibraryUpdateThreadFactory)
        fLibraryUpdateThread.reset(gLibraryUpdateThreadFactory(this));
    else
        fLibraryUpdateThread = std::make_unique<TLibraryPageUpdateThread>(this);
}

void TLibraryUIControl::TriggerLibraryUpdateThread()
{
    if (fLibraryUpdateThread)
        fLibraryUpdateThread->Trigger();
}

void TLibraryUIControl::TerminateLibraryUpdateThread()
{
    if (!fLibraryUpdateThread)
        return;
    fLibraryUpdateThread->Terminate();
    fLibraryUpdateThread.reset();
}

void TLibraryUIControl::UpdateSortAndFilterList()
{
    // Stopped before the lock is taken, so that this method does not wait for the thread's end
    // while holding a lock the thread may want.
    TerminateLibraryUpdateThread();
    TResourceItemCollection* rows = SortAndFilterList();
    if (!rows)
        return;
    // Held from emptying to refilling, so whoever takes the lock sees either the old rows or the
    // complete new ones.
    std::lock_guard<std::recursive_mutex> lock(fListedItemsLock);
    rows->Clear();
    const TLibrarySearchResult found = RunLibrarySearch(fSearchBox ? fSearchBox->Text() : QString(), rows);
    if (const TMainWindowControls* w = GetMainWindowControls())
        if (QLabel* label = w->LabelLibrary())
            label->setText(found.StatusText);
}

// Asking again for a page is cheap: RegisterReference returns the known index without drawing. A
// page without a bitmap gets -1, as does a page when there are no preview images.
int TLibraryUIControl::GetItemImageIndex(TResourceItem* aItem)
{
    // A library page shows its thumbnail in the preview image lists; a sound
    // the picture of its type (images 0 to 4, in the order of the types).
    if (auto* page = dynamic_cast<TResourceLibraryPage*>(aItem))
        if (TPreviewImages* images = GetPreviewImages())
            return images->RegisterReference(page, page->GetImageListBitmap(), page->GetBackgroundColor());
    if (auto* sound = dynamic_cast<TResourceSound*>(aItem))
        return int(sound->Type());
    return -1;
}

void TLibraryUIControl::ListViewMouseMove(Qt::KeyboardModifiers aShift, int aX, int aY)
{
    // The static cast holds because only CreateListViewLibraryManager installs this handler, and
    // it does so on a TListView.
    auto* view = static_cast<TListView*>(fControl);
    TListItem* row = view->GetItemAt(aX, aY);
    SetHotItem(row ? RowItem(row->Data()) : nullptr);
    if (fOnMouseMoveEvent)
        fOnMouseMoveEvent(aShift, aX, aY);
}

void TLibraryUIControl::SetHotItem(TResourceItem* aItem)
{
    // Mouse moves arrive far more often than the row changes; this return keeps them from
    // switching the item off and on again.
    if (aItem == fHotItem)
        return;
    if (fHotItem)
        fHotItem->SetIsHot(false);
    fHotItem = aItem;
    if (fHotItem) {
        fHotItem->SetIsHot(true);
        ActivateLibraryUpdateThread();
    }
}

void TLibraryUIControl::ItemFreed(TResourceItem* aItem)
{
    TFilteredUIControl::ItemFreed(aItem);
    // The pointer is dropped without calling SetIsHot, as the item is going away; kept, it would
    // be used by the next SetHotItem.
    if (aItem == fHotItem)
        fHotItem = nullptr;
}

QString TLibraryUIControl::InfoTip(TResourceItem* aItem) const
{
    // Only sounds have a tip. Its second line, "category: caption" of the library, is added when
    // the owner is a TResourceLibrary.
    if (!dynamic_cast<TResourceSound*>(aItem))
        return QString();
    QString tip = aItem->GetCaption(ctNameOrHintMultiline, false);
    if (auto* library = dynamic_cast<TResourceItem*>(aItem->Owner()); library && library->InheritsClassName("TResourceLibrary"))
        tip += QStringLiteral("\r\n%1: %2").arg(library->GetCategory(), library->GetCaption(ctCaption, false));
    return tip;
}

void TLibraryUIControl::SetViewStyle(TLibraryViewStyle aViewStyle)
{
    auto* view = qobject_cast<TListView*>(fControl);
    TImageListManager* images = GetImageListManager();
    if (!view)
        return;
    // A value outside the range falls back to large icons.
    if (aViewStyle < lvsLargeIcons || aViewStyle > lvsSmallIcons)
        aViewStyle = lvsLargeIcons;
    view->Items().BeginUpdate();
    // The view is emptied while style and images change and gets its count back at the end. The
    // rows themselves are not gathered again.
    view->Items().SetCount(0);
    TImageList* list = nullptr;
    if (images) {
        list = images->GetImageList(aViewStyle == lvsLargeIcons ? isLarge : aViewStyle == lvsMediumIcons ? isMedium : isSmall);
    }
    // Small icons are shown as a report, which uses the small image list; the other two styles use
    // the icon view.
    if (aViewStyle == lvsSmallIcons) {
        view->SetViewStyle(vsReport);
        view->SetSmallImages(list);
    } else {
        view->SetViewStyle(vsIcon);
        view->SetLargeImages(list);
        view->SetSmallImages(list);
    }
    // Adds 18 pixels each way: large images of 88x92 get cells of 106x110, medium ones of 44x46
    // cells of 62x64.
    if (list)
        view->SetIconSpacing(list->Width() + 18, list->Height() + 18);
    TResourceItemCollection* rows = GetSourceItemCollection();
    view->Items().SetCount(rows ? rows->Count() : 0);
    view->Items().EndUpdate();
    view->Invalidate();
}

// nullptr collects from the project and the global repository, a given repository only from
// itself. The caller owns the collection; TCollected takes care of it.
TResourceItemCollection* TLibraryUIControl::CollectLibraries(TBaseRepository* aRepository)
{
    auto* libraries = TResourceItemCollection::CreateManualEx(nullptr);
    TVeskIoTProject* project = GetProject();
    if (project && (!aRepository || aRepository == project->Repository()))
        project->Notification(NotificationCode::CollectLibraryItems, nullptr, nullptr, libraries);
    TGlobalRepository* library = GetGlobalRepository();
    if (library && (!aRepository || aRepository == library))
        library->Notification(NotificationCode::CollectLibraryItems, nullptr, nullptr, libraries);
    return libraries;
}

namespace
{
bool OfClass(const TResourceItem* aItem, const QMetaObject* aClass)
{
    // No class given means that every library matches.
    return !aClass || aItem->GetMetaObject()->inherits(aClass);
}

// Owns the collection but not the libraries in it: it empties the collection first and then
// deletes it, also when an exception passes through.
struct TCollected
{
    explicit TCollected(TResourceItemCollection* aCollection) : fCollection(aCollection) {}
    ~TCollected()
    {
        fCollection->Clear();
        delete fCollection;
    }
    TResourceItemCollection* fCollection;
};
} // namespace

TLibrariesStates TLibraryUIControl::GetLibrariesStates(const QMetaObject* aResourceItemClass)
{
    // The result is a set of flags: one disabled and two enabled libraries give both, and 0 means
    // that no library matched.
    TCollected libraries(CollectLibraries(nullptr));
    TLibrariesStates states = 0;
    for (TResourceItem* library : libraries.fCollection->Items())
        if (OfClass(library, aResourceItemClass))
            states |= library->DisabledInLibraryManager() ? lsAtLeastOneDisabled : lsAtLeastOneEnabled;
    return states;
}

void TLibraryUIControl::SetLibrariesDisabled(bool aDisabled, const QMetaObject* aResourceItemClass)
{
    TUIManagerLockGuard lock;
    // An old search text could hide the very libraries being switched, so the list starts again
    // without one.
    if (fSearchBox)
        fSearchBox->SetText(QString());
    {
        // The inner block ends the collection's life before the list is updated below.
        TCollected libraries(CollectLibraries(nullptr));
        for (TResourceItem* library : libraries.fCollection->Items())
            if (OfClass(library, aResourceItemClass))
                library->SetDisabledInLibraryManager(aDisabled);
    }
    UpdateControl(vcufData);
}

void TLibraryUIControl::SetDisabledLibraries(const QList<QUuid>& aDisabledLibraries)
{
    TGlobalRepository* shared = GetGlobalRepository();
    if (!shared)
        return;
    TCollected libraries(CollectLibraries(shared));
    // Works both ways: libraries named in the list are disabled, all others of the global
    // repository are enabled. Those of the project are not touched.
    for (TResourceItem* library : libraries.fCollection->Items())
        library->SetDisabledInLibraryManager(aDisabledLibraries.contains(library->GUID()));
}

void TLibraryUIControl::DoneUserInterface()
{
    if (!GetMainWindowControls())
        return;
    // The order counts: the thread ends first, then the hot item is released while it still
    // exists. Passing nullptr does not start the thread again.
    TerminateLibraryUpdateThread();
    SetHotItem(nullptr);
    if (fSearchBox && !fSearchBox->Text().isEmpty()) {
        fSearchBox->SetText(QString());
        fSearchBox->update();
    }
    // The project is still current here: a rebuild now would list its pages
    // and sounds again, which are freed right after.
    DropRows();
}

void TLibraryUIControl::DropRows()
{
    // The same lock as in UpdateSortAndFilterList, so that nobody holding it sees the rows vanish
    // midway.
    std::lock_guard<std::recursive_mutex> lock(fListedItemsLock);
    TFilteredUIControl::DropRows();
}
