#pragma once
#include "controls/control_props.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QHeaderView;
class QKeyEvent;
class QPainter;
class QStackedLayout;
class QTreeView;
class TImageList;
class TListView;
class TListViewModel;
class TListViewReport;
class TListViewIcons;

// The stock list view: columns with captions and widths, items with a
// caption, sub-items, an image and a data pointer; report and icon styles;
// owner-data rows asked from OnData; owner drawing of report rows; column
// clicks; info tips and in-place editing of captions.

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

class TListColumn
{
public:
    TListView* ListView() const { return fOwner; }
    int Index() const { return fIndex; }

    const QString& Caption() const { return fCaption; }
    void SetCaption(const QString& aValue);
    int Width() const { return fWidth; }
    void SetWidth(int aValue);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int aValue);
    qint64 Tag() const { return fTag; }
    void SetTag(qint64 aValue) { fTag = aValue; }
    Qt::Alignment Alignment() const { return fAlignment; }
    void SetAlignment(Qt::Alignment aValue);

private:
    friend class TListColumns;
    friend class TListView;
    TListColumn(TListView* aOwner, int aIndex) : fOwner(aOwner), fIndex(aIndex) {}

    TListView* fOwner;
    int fIndex;
    QString fCaption;
    int fWidth = 50;
    int fImageIndex = -1;
    qint64 fTag = 0;
    Qt::Alignment fAlignment = Qt::AlignLeft;
};

class TListColumns
{
public:
    int Count() const { return int(fItems.size()); }
    TListColumn* Add();
    // nullptr for an index outside the list.
    TListColumn* Items(int aIndex) const;
    TListColumn* operator[](int aIndex) const { return Items(aIndex); }
    // Column aIndex with this caption, tag and width (added when missing); aIndex moves on.
    void Set(int& aIndex, const QString& aCaption, qint64 aTag, int aWidth);
    // Removes surplus columns from the end.
    void SetCount(int aCount);
    void Delete(int aIndex);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TListView;
    explicit TListColumns(TListView* aOwner) : fOwner(aOwner) {}

    TListView* fOwner;
    std::vector<std::unique_ptr<TListColumn>> fItems;
};

class TListItem
{
public:
    TListView* Owner() const { return fOwner; }
    int Index() const { return fIndex; }

    const QString& Caption() const { return fCaption; }
    void SetCaption(const QString& aValue);
    const QStringList& SubItems() const { return fSubItems; }
    int SubItemCount() const { return int(fSubItems.size()); }
    void AddSubItem(const QString& aValue);
    void SetSubItem(int aIndex, const QString& aValue);
    void DeleteSubItem(int aIndex);
    void ClearSubItems();
    void* Data() const { return fData; }
    void SetData(void* aValue);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int aValue);
    int StateIndex() const { return fStateIndex; }
    void SetStateIndex(int aValue);
    int Indent() const { return fIndent; }
    void SetIndent(int aValue);

    bool Selected() const;
    void SetSelected(bool aValue);
    bool Focused() const;
    void SetFocused(bool aValue);
    void MakeVisible();
    // The item's rectangle in the viewport of the current view.
    QRect DisplayRect() const;
    // Starts the in-place edit of the caption.
    void EditCaption();

private:
    friend class TListItems;
    friend class TListView;
    TListItem(TListView* aOwner, int aIndex, bool aTemporary)
        : fOwner(aOwner), fIndex(aIndex), fTemporary(aTemporary)
    {
    }
    void Changed();

    TListView* fOwner;
    int fIndex;
    bool fTemporary; // an owner-data row, filled by OnData
    QString fCaption;
    QStringList fSubItems;
    void* fData = nullptr;
    int fImageIndex = -1;
    int fStateIndex = -1;
    int fIndent = 0;
};

class TListItems
{
public:
    TListView* Owner() const { return fOwner; }
    // Owner data: the row count set with SetCount.
    int Count() const;
    // Owner data only: the number of rows OnData is asked for.
    void SetCount(int aValue);
    TListItem* Add();
    TListItem* Insert(int aIndex);
    // Owner data: the row as OnData fills it (valid until the next repaint).
    TListItem* Item(int aIndex) const;
    TListItem* operator[](int aIndex) const { return Item(aIndex); }
    void Delete(int aIndex);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TListView;
    explicit TListItems(TListView* aOwner) : fOwner(aOwner) {}
    void Renumber(int aFrom);

    TListView* fOwner;
    std::vector<std::unique_ptr<TListItem>> fItems;
    int fCount = 0;
};

class TListView : public QWidget
{
    Q_OBJECT

public:
    explicit TListView(QWidget* aParent = nullptr);
    ~TListView() override;

    TListColumns& Columns() { return fColumns; }
    const TListColumns& Columns() const { return fColumns; }
    TListItems& Items() { return fItems; }
    const TListItems& Items() const { return fItems; }

    TViewStyle ViewStyle() const { return fViewStyle; }
    void SetViewStyle(TViewStyle aValue);
    bool OwnerData() const { return fOwnerData; }
    // Switching the mode empties the list.
    void SetOwnerData(bool aValue);
    bool OwnerDraw() const { return fOwnerDraw; }
    void SetOwnerDraw(bool aValue);
    bool ColumnClick() const { return fColumnClick; }
    void SetColumnClick(bool aValue);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool aValue) { fReadOnly = aValue; }
    bool MultiSelect() const { return fMultiSelect; }
    void SetMultiSelect(bool aValue);
    bool ShowColumnHeaders() const;
    void SetShowColumnHeaders(bool aValue);
    TImageList* LargeImages() const { return fLargeImages; }
    void SetLargeImages(TImageList* aValue);
    TImageList* SmallImages() const { return fSmallImages; }
    void SetSmallImages(TImageList* aValue);
    // Distance between the icons of the icon styles.
    void SetIconSpacing(int aCX, int aCY);
    QSize IconSpacing() const;

    TListItem* Selected() const;
    void SetSelected(TListItem* aItem);
    int ItemIndex() const;
    void SetItemIndex(int aIndex);
    TListItem* ItemFocused() const;
    int SelCount() const;
    void ClearSelection();
    // The item at a point of the current view's viewport, nullptr when none.
    TListItem* GetItemAt(int aX, int aY) const;
    int TopIndex() const;
    int VisibleRowCount() const;

    // Sorts by OnCompare, or by caption without regard to case when it is not set.
    void AlphaSort();
    // Repaints; owner-data rows are asked for again.
    void Invalidate();
    void UpdateItems(int aFirst, int aLast);

    // The width the header reports for a column (0 when it is hidden).
    int ReportedColumnWidth(int aIndex) const;

    QAbstractItemModel* ItemModel() const;
    QAbstractItemView* CurrentView() const;
    // The report view while the report style is shown, else nullptr.
    QTreeView* ReportView() const;
    QHeaderView* Header() const;
    // Widens every column that is narrower than its caption, so that no header is cut.
    void FitColumnsToCaptions();
    // Widens every column that is narrower than the item's text in it (a log's new row).
    void FitColumnsToItem(const TListItem* aItem);

    std::function<void(TListItem* aItem)> OnData;
    std::function<void(TListColumn* aColumn)> OnColumnClick;
    std::function<void(TListItem* aItem, bool aSelected)> OnSelectItem;
    std::function<void(QPainter& aCanvas, TListItem* aItem, const QRect& aRect, TOwnerDrawState aState)> OnDrawItem;
    std::function<void(TListItem* aItem, QString& aInfoTip)> OnInfoTip;
    std::function<void(TListItem* aItem1, TListItem* aItem2, int& aCompare)> OnCompare;
    std::function<void(TListItem* aItem, bool& aAllowEdit)> OnEditing;
    std::function<void(TListItem* aItem, QString& aText)> OnEdited;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void()> OnMouseLeave;
    // Positions in the current view's viewport.
    std::function<void(Qt::MouseButton aButton, Qt::KeyboardModifiers aShift, int aX, int aY)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers aShift, int aX, int aY)> OnMouseMove;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    // A double click on a header divider: the stock view fits the column to its content.
    virtual void HeaderDividerDblClick(int aColumn);
    // A key pressed in the view; true when handled (the view then ignores it).
    virtual bool ListKeyDown(QKeyEvent* aEvent);
    // Fits every column to its content (Ctrl + numeric-pad plus).
    void FitAllColumns();

private:
    friend class TListColumn;
    friend class TListColumns;
    friend class TListItem;
    friend class TListItems;
    friend class TListViewModel;
    friend class TListViewReport;
    friend class TListViewIcons;
    friend class TListViewDelegate;

    TListItem* FetchItem(int aRow) const;
    void ClearDataCache() const;
    void ItemChanged(const TListItem* aItem);
    void ColumnInserted(int aIndex);
    void ColumnRemoved(int aIndex);
    void ColumnHeaderChanged(int aIndex);
    void ColumnWidthChanged(int aIndex);
    void RowsReset();
    void BeginLock();
    void EndLock();
    void ApplyViewStyle();
    void SelectionChanged(const QList<int>& aDeselected, const QList<int>& aSelected);
    bool ViewportEvent(QWidget* aViewport, QEvent* aEvent);
    bool CanEdit(int aRow);
    int RowHeight() const;

    TListColumns fColumns;
    TListItems fItems;
    TViewStyle fViewStyle = vsIcon;
    bool fOwnerData = false;
    bool fOwnerDraw = false;
    bool fColumnClick = true;
    bool fReadOnly = false;
    bool fMultiSelect = false;
    bool fSettingWidth = false;
    int fLockCount = 0;
    TImageList* fLargeImages = nullptr; // Not owned.
    TImageList* fSmallImages = nullptr; // Not owned.
    TListViewModel* fModel;
    TListViewReport* fReport;
    TListViewIcons* fIcons;
    QStackedLayout* fStack;
    mutable std::unordered_map<int, std::unique_ptr<TListItem>> fDataCache;
};
