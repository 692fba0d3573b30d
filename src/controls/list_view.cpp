/*
 * Presents one set of columns and items in a tree view for the report and a list view for the
 * other styles, sharing one model and one selection model. Items are held here or, with owner
 * data, are a bare row count whose rows OnData fills through FetchItem into a cache. Changes to a
 * column or item are passed to the owner, which tells the model or header. Rows are inserted and
 * deleted between the model's begin and end calls, and renumbered before the end. An event filter
 * hands viewport events to the handlers before the view acts.
 */
#include "controls/list_view.h"

#include "controls/image_list.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>

// ---------------------------------------------------------------------------
// Model: rows are the list's items (or owner-data rows), columns its columns.

class TListViewModel : public QAbstractTableModel
{
public:
    explicit TListViewModel(TListView* aOwner) : QAbstractTableModel(aOwner), fOwner(aOwner) {}

    int rowCount(const QModelIndex& aParent = {}) const override
    {
        return aParent.isValid() ? 0 : fOwner->fItems.Count();
    }

    int columnCount(const QModelIndex& aParent = {}) const override
    {
        // At least one column is reported even without list columns, so that captions can show.
        // ColumnInserted and ColumnRemoved treat the first column specially for this reason.
        return aParent.isValid() ? 0 : std::max(1, fOwner->fColumns.Count());
    }

    QVariant data(const QModelIndex& aIndex, int aRole) const override
    {
        if (!aIndex.isValid())
            return {};
        switch (aRole) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const TListItem* item = fOwner->FetchItem(aIndex.row());
            if (!item)
                return {};
            if (aIndex.column() == 0)
                return item->Caption();
            // Column 0 is the caption, so column 3 reads sub-item 2; a row with fewer sub-items
            // shows an empty cell.
            const int sub = aIndex.column() - 1;
            return sub < item->SubItemCount() ? item->SubItems()[sub] : QString();
        }
        case Qt::DecorationRole: {
            if (aIndex.column() != 0)
                return {};
            const TImageList* images =
                fOwner->fViewStyle == vsIcon ? fOwner->fLargeImages : fOwner->fSmallImages;
            if (!images)
                return {};
            const TListItem* item = fOwner->FetchItem(aIndex.row());
            if (!item)
                return {};
            const QPixmap p = images->Image(item->ImageIndex());
            return p.isNull() ? QVariant() : QVariant(p);
        }
        case Qt::TextAlignmentRole:
            // Without list columns the model still has column 0, and Items gives null for it.
            if (const TListColumn* c = fOwner->fColumns.Items(aIndex.column()))
                return QVariant::fromValue(c->Alignment() | Qt::AlignVCenter);
            return {};
        default:
            return {};
        }
    }

    bool setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole) override
    {
        if (aRole != Qt::EditRole || !aIndex.isValid() || aIndex.column() != 0)
            return false;
        TListItem* item = fOwner->FetchItem(aIndex.row());
        if (!item)
            return false;
        QString text = aValue.toString();
        if (fOwner->OnEdited)
            fOwner->OnEdited(item, text);
        // An owner-data item is a temporary in the cache, so the new text is left to OnEdited to
        // keep.
        if (!fOwner->fOwnerData)
            item->SetCaption(text);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& aIndex) const override
    {
        if (!aIndex.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        // Editing changes the caption, which is column 0; sub-items are not editable in place.
        if (!fOwner->fReadOnly && aIndex.column() == 0)
            f |= Qt::ItemIsEditable;
        return f;
    }

    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override
    {
        const TListColumn* c = aOrientation == Qt::Horizontal ? fOwner->fColumns.Items(aSection) : nullptr;
        if (!c)
            return {};
        switch (aRole) {
        case Qt::DisplayRole:
            return c->Caption();
        case Qt::DecorationRole:
            if (fOwner->fSmallImages) {
                const QPixmap p = fOwner->fSmallImages->Image(c->ImageIndex());
                if (!p.isNull())
                    return p;
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(c->Alignment() | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    // Access for the owner to the protected notifications.
    void BeginInsertRows(int aFirst, int aLast) { beginInsertRows({}, aFirst, aLast); }
    void EndInsertRows() { endInsertRows(); }
    void BeginRemoveRows(int aFirst, int aLast) { beginRemoveRows({}, aFirst, aLast); }
    void EndRemoveRows() { endRemoveRows(); }
    void BeginInsertColumns(int aFirst, int aLast) { beginInsertColumns({}, aFirst, aLast); }
    void EndInsertColumns() { endInsertColumns(); }
    void BeginRemoveColumns(int aFirst, int aLast) { beginRemoveColumns({}, aFirst, aLast); }
    void EndRemoveColumns() { endRemoveColumns(); }
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void RowChanged(int aRow) { emit dataChanged(index(aRow, 0), index(aRow, columnCount() - 1)); }

    // Reorders the rows; selection and current row follow their items.
    template<class TReorder> void Reorder(TReorder aReorder)
    {
        emit layoutAboutToBeChanged();
        const QModelIndexList from = persistentIndexList();
        // Remembers the item behind each persistent index, since row numbers lose their meaning in
        // aReorder. Afterwards Index() gives the new row: an item sorted from row 2 to row 0 takes
        // its selection along. aReorder must therefore renumber the items before it returns.
        std::vector<TListItem*> before;
        for (const QModelIndex& i : from)
            before.push_back(fOwner->fItems.Item(i.row()));
        aReorder();
        QModelIndexList to;
        for (int k = 0; k < from.size(); ++k)
            to << (before[k] ? index(before[k]->Index(), from[k].column()) : QModelIndex());
        changePersistentIndexList(from, to);
        emit layoutChanged();
    }

private:
    TListView* fOwner;
};

// Rows have one height, so the views never ask a row for its size.
class TListViewDelegate : public QStyledItemDelegate
{
public:
    explicit TListViewDelegate(TListView* aOwner) : QStyledItemDelegate(aOwner), fOwner(aOwner) {}

    QSize sizeHint(const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override
    {
        const QFontMetrics fm(fOwner->font());
        switch (fOwner->fViewStyle) {
        case vsIcon: {
            // A grid size set through SetIconSpacing decides the cell alone.
            const QSize spacing = fOwner->IconSpacing();
            if (spacing.isValid() && !spacing.isEmpty())
                return spacing;
            // Images of 32 with a font height of 16 give 50, raised to 76, by 60; images of 64
            // give 82 by 92.
            const int w = fOwner->fLargeImages ? fOwner->fLargeImages->Width() : 32;
            const int h = fOwner->fLargeImages ? fOwner->fLargeImages->Height() : 32;
            return {std::max(w + 18, 76), h + fm.height() + 12};
        }
        case vsSmallIcon:
        case vsList: {
            // The small styles take the first column's width, or 150 without list columns, so
            // texts line up in cells of one width.
            const TListColumn* c = fOwner->fColumns.Items(0);
            return {c ? c->Width() : 150, fOwner->RowHeight()};
        }
        case vsReport:
            break;
        }
        // Asked for one row only (uniform row heights), or for every row
        // when a column is fitted to its content.
        return {QStyledItemDelegate::sizeHint(aOption, aIndex).width(), fOwner->RowHeight()};
    }

private:
    TListView* fOwner;
};

class TListViewReport : public QTreeView
{
public:
    explicit TListViewReport(TListView* aOwner) : QTreeView(aOwner), fOwner(aOwner) {}

protected:
    void drawRow(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override
    {
        // Owner drawing needs both the switch and a handler; otherwise the standard drawing stays.
        if (!fOwner->fOwnerDraw || !fOwner->OnDrawItem) {
            QTreeView::drawRow(aPainter, aOption, aIndex);
            return;
        }
        TListItem* item = fOwner->FetchItem(aIndex.row());
        if (!item)
            return;
        TOwnerDrawState state = 0;
        const bool selected = selectionModel()->isRowSelected(aIndex.row(), {});
        if (selected)
            state |= odSelected;
        if (currentIndex().row() == aIndex.row() && hasFocus())
            state |= odFocused;
        if (!isEnabled())
            state |= odDisabled;
        // The handler gets the full row, not one cell: from 0 to the right end of the last column
        // as scrolled. With a header length of 500 scrolled by 100 the right edge is at least 399.
        QRect r = aOption.rect;
        r.setLeft(0);
        r.setRight(std::max(r.right(), header()->length() - header()->offset() - 1));
        // Font, brush and pen are prepared for the handler, and save and restore keep what it
        // changes from leaking into the next row.
        aPainter->save();
        aPainter->setFont(fOwner->font());
        aPainter->setBrush(selected ? palette().highlight() : palette().base());
        aPainter->setPen(selected ? palette().highlightedText().color() : palette().text().color());
        fOwner->OnDrawItem(*aPainter, item, r, state);
        aPainter->restore();
    }

    void keyPressEvent(QKeyEvent* aEvent) override
    {
        // The owner sees the key first; a key it uses does not reach the tree view.
        if (fOwner->ListKeyDown(aEvent)) {
            aEvent->accept();
            return;
        }
        QTreeView::keyPressEvent(aEvent);
    }

    bool edit(const QModelIndex& aIndex, EditTrigger aTrigger, QEvent* aEvent) override
    {
        // NoEditTriggers comes with events that do not ask for an editor, so OnEditing is not
        // bothered then. Other triggers, and the call from EditCaption, go through CanEdit.
        if (aTrigger != NoEditTriggers && aIndex.isValid() && !fOwner->CanEdit(aIndex.row()))
            return false;
        // The current cell may lie in another column, but the caption is what gets edited.
        return QTreeView::edit(aIndex.siblingAtColumn(0), aTrigger, aEvent);
    }

private:
    TListView* fOwner;
};

class TListViewIcons : public QListView
{
public:
    explicit TListViewIcons(TListView* aOwner) : QListView(aOwner), fOwner(aOwner) {}

protected:
    void keyPressEvent(QKeyEvent* aEvent) override
    {
        if (fOwner->ListKeyDown(aEvent)) {
            aEvent->accept();
            return;
        }
        QListView::keyPressEvent(aEvent);
    }

    bool edit(const QModelIndex& aIndex, EditTrigger aTrigger, QEvent* aEvent) override
    {
        // The same check as in the report; this view shows column 0, so the index is used as it
        // is.
        if (aTrigger != NoEditTriggers && aIndex.isValid() && !fOwner->CanEdit(aIndex.row()))
            return false;
        return QListView::edit(aIndex, aTrigger, aEvent);
    }

private:
    TListView* fOwner;
};

// ---------------------------------------------------------------------------
// Columns

void TListColumn::SetCaption(const QString& aValue)
{
    if (fCaption == aValue)
        return;
    fCaption = aValue;
    fOwner->ColumnHeaderChanged(fIndex);
}

void TListColumn::SetWidth(int aValue)
{
    // A negative width becomes 0. The header is told even when the width is equal, which puts a
    // differing section back in line.
    fWidth = std::max(0, aValue);
    fOwner->ColumnWidthChanged(fIndex);
}

void TListColumn::SetImageIndex(int aValue)
{
    if (fImageIndex == aValue)
        return;
    fImageIndex = aValue;
    fOwner->ColumnHeaderChanged(fIndex);
}

void TListColumn::SetAlignment(Qt::Alignment aValue)
{
    fAlignment = aValue;
    fOwner->ColumnHeaderChanged(fIndex);
}

TListColumn* TListColumns::Add()
{
    const int index = Count();
    // The column joins the list first, because ColumnInserted reads the new count and the column's
    // width.
    fItems.push_back(std::unique_ptr<TListColumn>(new TListColumn(fOwner, index)));
    fOwner->ColumnInserted(index);
    return fItems.back().get();
}

TListColumn* TListColumns::Items(int aIndex) const
{
    return aIndex >= 0 && aIndex < Count() ? fItems[aIndex].get() : nullptr;
}

void TListColumns::Set(int& aIndex, const QString& aCaption, qint64 aTag, int aWidth)
{
    // Fills up to aIndex, then moves aIndex on, so that successive calls describe neighbouring
    // columns. Starting at 0, three calls leave it at 3, and SetCount(3) then removes what a
    // former, longer layout left over.
    while (Count() <= aIndex)
        Add();
    TListColumn* column = Items(aIndex);
    // Width() also follows the user's dragging, so a dragged column counts as different and
    // returns to aWidth.
    if (column->Caption() != aCaption || column->Width() != aWidth) {
        column->SetCaption(aCaption);
        column->SetWidth(aWidth);
    }
    column->SetTag(aTag);
    ++aIndex;
}

void TListColumns::SetCount(int aCount)
{
    // Trims from the end but does not add columns; a negative count is taken as 0.
    while (Count() > std::max(0, aCount))
        Delete(Count() - 1);
}

void TListColumns::Delete(int aIndex)
{
    if (aIndex < 0 || aIndex >= Count())
        return;
    // ColumnRemoved also erases the column, since that has to happen between the model's notices.
    fOwner->ColumnRemoved(aIndex);
}

void TListColumns::Clear()
{
    while (Count() > 0)
        Delete(Count() - 1);
}

void TListColumns::BeginUpdate()
{
    fOwner->BeginLock();
}

void TListColumns::EndUpdate()
{
    fOwner->EndLock();
}

// ---------------------------------------------------------------------------
// Items

void TListItem::Changed()
{
    // Temporary items are filled by OnData while the model is being read; a notice from there
    // would ask the views to read again.
    if (!fTemporary)
        fOwner->ItemChanged(this);
}

void TListItem::SetCaption(const QString& aValue)
{
    fCaption = aValue;
    Changed();
}

void TListItem::AddSubItem(const QString& aValue)
{
    fSubItems.append(aValue);
    Changed();
}

void TListItem::SetSubItem(int aIndex, const QString& aValue)
{
    // Sub-items are not padded: an index beyond the last is ignored, and AddSubItem has to create
    // it first.
    if (aIndex < 0 || aIndex >= SubItemCount())
        return;
    fSubItems[aIndex] = aValue;
    Changed();
}

void TListItem::DeleteSubItem(int aIndex)
{
    if (aIndex < 0 || aIndex >= SubItemCount())
        return;
    fSubItems.removeAt(aIndex);
    Changed();
}

void TListItem::ClearSubItems()
{
    fSubItems.clear();
    Changed();
}

void TListItem::SetData(void* aValue)
{
    fData = aValue;
    Changed();
}

void TListItem::SetImageIndex(int aValue)
{
    fImageIndex = aValue;
    Changed();
}

void TListItem::SetStateIndex(int aValue)
{
    fStateIndex = aValue;
    Changed();
}

void TListItem::SetIndent(int aValue)
{
    fIndent = aValue;
    Changed();
}

bool TListItem::Selected() const
{
    // Both views use the report's selection model, so the answer does not depend on the style.
    return fOwner->CurrentView()->selectionModel()->isRowSelected(fIndex, {});
}

void TListItem::SetSelected(bool aValue)
{
    QItemSelectionModel* sm = fOwner->CurrentView()->selectionModel();
    const QModelIndex i = fOwner->fModel->index(fIndex, 0);
    // Rows extends the change to the whole row. Without multi-select, selecting one row clears the
    // others; the selection model does not enforce this by itself.
    if (!aValue)
        sm->select(i, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    else if (fOwner->fMultiSelect)
        sm->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    else
        sm->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TListItem::Focused() const
{
    return fOwner->CurrentView()->currentIndex().row() == fIndex;
}

void TListItem::SetFocused(bool aValue)
{
    QItemSelectionModel* sm = fOwner->CurrentView()->selectionModel();
    // NoUpdate moves the focus and leaves the selection alone. Unfocusing acts when this item has
    // the focus, so it does not take it from another.
    if (aValue)
        sm->setCurrentIndex(fOwner->fModel->index(fIndex, 0), QItemSelectionModel::NoUpdate);
    else if (Focused())
        sm->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

void TListItem::MakeVisible()
{
    fOwner->CurrentView()->scrollTo(fOwner->fModel->index(fIndex, 0));
}

QRect TListItem::DisplayRect() const
{
    QAbstractItemView* v = fOwner->CurrentView();
    QRect r = v->visualRect(fOwner->fModel->index(fIndex, 0));
    // The report spreads an item over its columns, so the first and last cell are united; the icon
    // views show column 0 alone.
    if (v == fOwner->fReport && fOwner->fModel->columnCount() > 1)
        r = r.united(v->visualRect(fOwner->fModel->index(fIndex, fOwner->fModel->columnCount() - 1)));
    return r;
}

void TListItem::EditCaption()
{
    QAbstractItemView* v = fOwner->CurrentView();
    v->setFocus();
    // Goes through the view's own edit override, so OnEditing or read-only can still refuse.
    v->edit(fOwner->fModel->index(fIndex, 0));
}

int TListItems::Count() const
{
    // With owner data there are no stored items, just the number set by SetCount.
    return fOwner->fOwnerData ? fCount : int(fItems.size());
}

void TListItems::SetCount(int aValue)
{
    if (!fOwner->fOwnerData)
        return;
    // The count changes and the cache empties within the reset, so a view cannot meet an old item
    // under the new count.
    fOwner->fModel->BeginReset();
    fCount = std::max(0, aValue);
    fOwner->ClearDataCache();
    fOwner->fModel->EndReset();
    fOwner->RowsReset();
}

TListItem* TListItems::Add()
{
    return Insert(Count());
}

TListItem* TListItems::Insert(int aIndex)
{
    // Owner-data lists have no items to insert, so Add and Insert give null there and callers must
    // expect it.
    if (fOwner->fOwnerData)
        return nullptr;
    aIndex = std::clamp(aIndex, 0, Count());
    fOwner->fModel->BeginInsertRows(aIndex, aIndex);
    fItems.insert(fItems.begin() + aIndex, std::unique_ptr<TListItem>(new TListItem(fOwner, aIndex, false)));
    // Items behind the new one move up by one: inserting at 1 turns indexes 1 and 2 into 2 and 3.
    // This precedes EndInsertRows, after which the views read the items by their new rows.
    Renumber(aIndex + 1);
    fOwner->fModel->EndInsertRows();
    return fItems[aIndex].get();
}

TListItem* TListItems::Item(int aIndex) const
{
    // With owner data the result is a cache entry and lasts until the cache is emptied, which a
    // repaint or EndUpdate does; it should not be stored.
    return fOwner->FetchItem(aIndex);
}

void TListItems::Delete(int aIndex)
{
    if (fOwner->fOwnerData || aIndex < 0 || aIndex >= Count())
        return;
    fOwner->fModel->BeginRemoveRows(aIndex, aIndex);
    fItems.erase(fItems.begin() + aIndex);
    Renumber(aIndex);
    fOwner->fModel->EndRemoveRows();
}

void TListItems::Clear()
{
    // Serves both kinds of list: stored items are destroyed and the owner-data count goes to 0.
    fOwner->fModel->BeginReset();
    fItems.clear();
    fCount = 0;
    fOwner->ClearDataCache();
    fOwner->fModel->EndReset();
    fOwner->RowsReset();
}

void TListItems::BeginUpdate()
{
    fOwner->BeginLock();
}

void TListItems::EndUpdate()
{
    fOwner->EndLock();
}

void TListItems::Renumber(int aFrom)
{
    for (int i = aFrom; i < int(fItems.size()); ++i)
        fItems[i]->fIndex = i;
}

// ---------------------------------------------------------------------------
// The view

TListView::TListView(QWidget* aParent)
    : QWidget(aParent), fColumns(this), fItems(this), fModel(new TListViewModel(this)),
      fReport(new TListViewReport(this)), fIcons(new TListViewIcons(this)), fStack(new QStackedLayout(this))
{
    fStack->setContentsMargins(0, 0, 0, 0);
    fStack->addWidget(fReport);
    fStack->addWidget(fIcons);

    auto* delegate = new TListViewDelegate(this);
    fReport->setModel(fModel);
    fReport->setItemDelegate(delegate);
    fReport->setRootIsDecorated(false);
    fReport->setItemsExpandable(false);
    // One row's height is taken for the rest, which spares long lists a size query per row.
    fReport->setUniformRowHeights(true);
    fReport->setAllColumnsShowFocus(true);
    fReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    fReport->setSelectionMode(QAbstractItemView::SingleSelection);
    fReport->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // A stretched last section would not match its column's Width.
    fReport->header()->setStretchLastSection(false);
    fReport->header()->setSectionsMovable(false);
    fReport->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The model has a column before the list does; its section stays hidden until ColumnInserted
    // shows it.
    fReport->header()->hideSection(0);

    fIcons->setModel(fModel);
    // Selection and focus are shared, so they survive a change of style and one connection below
    // covers both views. It must follow setModel, which gives a view a new selection model of its
    // own.
    fIcons->setSelectionModel(fReport->selectionModel());
    fIcons->setItemDelegate(delegate);
    fIcons->setUniformItemSizes(true);
    fIcons->setResizeMode(QListView::Adjust);
    fIcons->setMovement(QListView::Static);
    fIcons->setWrapping(true);
    fIcons->setSelectionMode(QAbstractItemView::SingleSelection);
    fIcons->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);

    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(fReport), static_cast<QAbstractItemView*>(fIcons)}) {
        v->viewport()->installEventFilter(this);
        // Without tracking, move events would come while a button is held, and OnMouseMove would
        // miss plain hovering.
        v->viewport()->setMouseTracking(true);
    }

    QHeaderView* header = fReport->header();
    // The tree view fits a column to its content on a divider double click;
    // here that decision belongs to HeaderDividerDblClick.
    QObject::disconnect(header, &QHeaderView::sectionHandleDoubleClicked, fReport, nullptr);
    connect(header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int aColumn) {
        if (aColumn >= 0 && aColumn < fColumns.Count())
            HeaderDividerDblClick(aColumn);
    });
    connect(header, &QHeaderView::sectionClicked, this, [this](int aColumn) {
        if (fColumnClick && OnColumnClick)
            if (TListColumn* c = fColumns.Items(aColumn))
                OnColumnClick(c);
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int aColumn, int, int aNewSize) {
        // Resizing from ColumnWidthChanged is left out here; what remains is dragging or fitting,
        // whose size becomes the column's Width.
        if (fSettingWidth)
            return;
        if (TListColumn* c = fColumns.Items(aColumn); c && !fReport->header()->isSectionHidden(aColumn))
            c->fWidth = aNewSize;
    });
    connect(fReport->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& aSelected, const QItemSelection& aDeselected) {
                auto rows = [](const QItemSelection& aSelection) {
                    // The selection names each cell, so column 0 stands for its row and a row is
                    // counted once. Sorting makes OnSelectItem run from top to bottom.
                    QList<int> r;
                    for (const QModelIndex& i : aSelection.indexes())
                        if (i.column() == 0)
                            r << i.row();
                    std::sort(r.begin(), r.end());
                    return r;
                };
                SelectionChanged(rows(aDeselected), rows(aSelected));
            });
    header->setSectionsClickable(fColumnClick);
    ApplyViewStyle();
}

TListView::~TListView()
{
    // The views go first: while they are torn down they still ask the model,
    // which reads the columns and items of this object.
    OnData = nullptr;
    OnSelectItem = nullptr;
    fReport->viewport()->removeEventFilter(this);
    fIcons->viewport()->removeEventFilter(this);
    // The icon view borrows the report's selection model and both read the model, which gives this
    // order.
    delete fIcons;
    delete fReport;
    delete fModel;
}

void TListView::SetViewStyle(TViewStyle aValue)
{
    if (fViewStyle == aValue)
        return;
    fViewStyle = aValue;
    ApplyViewStyle();
}

void TListView::ApplyViewStyle()
{
    ClearDataCache();
    if (fViewStyle == vsReport) {
        fStack->setCurrentWidget(fReport);
        // Focus given to this widget goes on to the view being shown.
        setFocusProxy(fReport);
        return;
    }
    if (fViewStyle == vsIcon) {
        fIcons->setViewMode(QListView::IconMode);
        fIcons->setFlow(QListView::LeftToRight);
        if (fLargeImages)
            fIcons->setIconSize({fLargeImages->Width(), fLargeImages->Height()});
    } else {
        fIcons->setViewMode(QListView::ListMode);
        // vsSmallIcon fills lines from left to right; vsList fills columns from top to bottom and
        // wraps into the next one.
        fIcons->setFlow(fViewStyle == vsSmallIcon ? QListView::LeftToRight : QListView::TopToBottom);
        fIcons->setWrapping(true);
        if (fSmallImages)
            fIcons->setIconSize({fSmallImages->Width(), fSmallImages->Height()});
    }
    fIcons->setMovement(QListView::Static);
    fStack->setCurrentWidget(fIcons);
    setFocusProxy(fIcons);
    fIcons->doItemsLayout();
}

void TListView::SetOwnerData(bool aValue)
{
    if (fOwnerData == aValue)
        return;
    // Stored items and a bare count exclude each other, so a switch in either direction starts
    // empty. Count() depends on fOwnerData, hence the change within the reset.
    fModel->BeginReset();
    fItems.fItems.clear();
    fItems.fCount = 0;
    fOwnerData = aValue;
    ClearDataCache();
    fModel->EndReset();
}

void TListView::SetOwnerDraw(bool aValue)
{
    fOwnerDraw = aValue;
    fReport->viewport()->update();
}

void TListView::SetColumnClick(bool aValue)
{
    fColumnClick = aValue;
    fReport->header()->setSectionsClickable(aValue);
}

void TListView::SetMultiSelect(bool aValue)
{
    fMultiSelect = aValue;
    const auto mode = aValue ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    // Both views act on the shared selection and must agree on the mode.
    fReport->setSelectionMode(mode);
    fIcons->setSelectionMode(mode);
}

bool TListView::ShowColumnHeaders() const
{
    return !fReport->isHeaderHidden();
}

void TListView::SetShowColumnHeaders(bool aValue)
{
    fReport->setHeaderHidden(!aValue);
}

void TListView::SetLargeImages(TImageList* aValue)
{
    fLargeImages = aValue;
    ApplyViewStyle();
    Invalidate();
}

void TListView::SetSmallImages(TImageList* aValue)
{
    fSmallImages = aValue;
    // Image height enters RowHeight, so the rows are laid out again.
    fReport->doItemsLayout();
    ApplyViewStyle();
    Invalidate();
}

void TListView::SetIconSpacing(int aCX, int aCY)
{
    fIcons->setGridSize({aCX, aCY});
}

QSize TListView::IconSpacing() const
{
    return fIcons->gridSize();
}

TListItem* TListView::Selected() const
{
    const QModelIndexList rows = CurrentView()->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    // selectedRows() has no promised order, so the topmost row is searched for.
    int first = rows.first().row();
    for (const QModelIndex& i : rows)
        first = std::min(first, i.row());
    return FetchItem(first);
}

void TListView::SetSelected(TListItem* aItem)
{
    SetItemIndex(aItem ? aItem->Index() : -1);
}

int TListView::ItemIndex() const
{
    const TListItem* item = Selected();
    return item ? item->Index() : -1;
}

void TListView::SetItemIndex(int aIndex)
{
    QItemSelectionModel* sm = CurrentView()->selectionModel();
    // An index outside the list clears the selection but leaves the focus where it was. A valid
    // one takes the focus too and replaces a multiple selection. Both report through OnSelectItem
    // when the selection changes.
    if (aIndex < 0 || aIndex >= fItems.Count()) {
        sm->clearSelection();
        return;
    }
    sm->setCurrentIndex(fModel->index(aIndex, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

TListItem* TListView::ItemFocused() const
{
    const QModelIndex i = CurrentView()->currentIndex();
    return i.isValid() ? FetchItem(i.row()) : nullptr;
}

int TListView::SelCount() const
{
    return int(CurrentView()->selectionModel()->selectedRows().size());
}

void TListView::ClearSelection()
{
    CurrentView()->selectionModel()->clearSelection();
}

TListItem* TListView::GetItemAt(int aX, int aY) const
{
    // The point is in viewport coordinates, so the report's header is not counted.
    const QModelIndex i = CurrentView()->indexAt({aX, aY});
    return i.isValid() ? FetchItem(i.row()) : nullptr;
}

int TListView::TopIndex() const
{
    const QModelIndex i = CurrentView()->indexAt({1, 1});
    // The point may hit no item; then row 0 is given, or -1 for an empty list.
    return i.isValid() ? i.row() : (fItems.Count() > 0 ? 0 : -1);
}

int TListView::VisibleRowCount() const
{
    const int h = RowHeight();
    // Counts whole rows: a viewport of 205 with rows of 20 gives 10.
    return h > 0 ? fReport->viewport()->height() / h : 0;
}

void TListView::AlphaSort()
{
    if (fOwnerData || fItems.fItems.size() < 2)
        return;
    fModel->Reorder([this] {
        // Moves the owning pointers, not the items, so pointers held by callers stay valid. Items
        // that compare equal keep their order.
        std::stable_sort(fItems.fItems.begin(), fItems.fItems.end(),
                         [this](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
                             // Stays 0 when the handler leaves it alone, which counts as equal; a
                             // negative value puts a before b.
                             int c = 0;
                             if (OnCompare)
                                 OnCompare(a.get(), b.get(), c);
                             else
                                 c = a->Caption().compare(b->Caption(), Qt::CaseInsensitive);
                             return c < 0;
                         });
        // Reorder reads Index() next, so the numbers must be right by now.
        fItems.Renumber(0);
    });
}

void TListView::Invalidate()
{
    ClearDataCache();
    CurrentView()->viewport()->update();
}

void TListView::UpdateItems(int aFirst, int aLast)
{
    ClearDataCache();
    // The range is cut to the list: -5 to 100 on 10 rows reports 0 to 9.
    for (int r = std::max(0, aFirst); r <= aLast && r < fItems.Count(); ++r)
        fModel->RowChanged(r);
}

int TListView::ReportedColumnWidth(int aIndex) const
{
    if (aIndex < 0 || aIndex >= fColumns.Count())
        return 0;
    return fReport->header()->sectionSize(aIndex);
}

QAbstractItemModel* TListView::ItemModel() const
{
    return fModel;
}

QAbstractItemView* TListView::CurrentView() const
{
    return fViewStyle == vsReport ? static_cast<QAbstractItemView*>(fReport) : static_cast<QAbstractItemView*>(fIcons);
}

QTreeView* TListView::ReportView() const
{
    return fViewStyle == vsReport ? fReport : nullptr;
}

QHeaderView* TListView::Header() const
{
    return fReport->header();
}

void TListView::HeaderDividerDblClick(int aColumn)
{
    // The header's resize signal carries the fitted width back to the column.
    fReport->resizeColumnToContents(aColumn);
}

bool TListView::ListKeyDown(QKeyEvent* aEvent)
{
    // Ctrl with the plus of the number pad fits the columns in the report; the ordinary plus key
    // stays with the view.
    if (aEvent->key() == Qt::Key_Plus && (aEvent->modifiers() & Qt::KeypadModifier) &&
        (aEvent->modifiers() & Qt::ControlModifier) && fViewStyle == vsReport) {
        FitAllColumns();
        return true;
    }
    return false;
}

void TListView::FitAllColumns()
{
    for (int c = 0; c < fColumns.Count(); ++c)
        fReport->resizeColumnToContents(c);
}

void TListView::FitColumnsToCaptions()
{
    QHeaderView* header = fReport->header();
    for (int c = 0; c < fColumns.Count(); ++c) {
        TListColumn* column = fColumns.Items(c);
        // Columns grow to their caption but do not shrink.
        const int wanted = header->sectionSizeHint(c);
        if (column->Width() < wanted)
            column->SetWidth(wanted);
    }
}

void TListView::FitColumnsToItem(const TListItem* aItem)
{
    if (!aItem)
        return;
    QAbstractItemModel* model = fReport->model();
    for (int c = 0; c < fColumns.Count() && c < model->columnCount(); ++c) {
        TListColumn* column = fColumns.Items(c);
        // The cell's text with the margins the view draws it with.
        const int wanted = fReport->sizeHintForIndex(model->index(aItem->Index(), c)).width() + 4;
        if (column->Width() < wanted)
            column->SetWidth(wanted);
    }
}

TListItem* TListView::FetchItem(int aRow) const
{
    if (aRow < 0 || aRow >= fItems.Count())
        return nullptr;
    if (!fOwnerData)
        return fItems.fItems[aRow].get();
    if (auto it = fDataCache.find(aRow); it != fDataCache.end())
        return it->second.get();
    // The cache is dropped as a whole at 4096 rows, which bounds its size. An item fetched earlier
    // may be destroyed by this, so it must not be kept across fetches.
    if (fDataCache.size() >= 4096)
        fDataCache.clear();
    auto* self = const_cast<TListView*>(this);
    // Stored before OnData runs, so a nested fetch of the same row finds this item instead of
    // calling the handler again. The third argument marks it as temporary.
    TListItem* item = fDataCache.emplace(aRow, std::unique_ptr<TListItem>(new TListItem(self, aRow, true)))
                          .first->second.get();
    if (OnData) {
        try {
            OnData(item);
        } catch (const std::exception& e) {
            // The row stays empty; the list keeps working.
            qWarning("TListView.OnData: row %d: %s", aRow, e.what());
        }
    }
    return item;
}

void TListView::ClearDataCache() const
{
    fDataCache.clear();
}

void TListView::ItemChanged(const TListItem* aItem)
{
    if (aItem->fIndex >= 0 && aItem->fIndex < fItems.Count())
        fModel->RowChanged(aItem->fIndex);
}

void TListView::ColumnInserted(int aIndex)
{
    QHeaderView* header = fReport->header();
    if (fColumns.Count() == 1) {
        // The model always has one column; the first list column only shows it.
        emit fModel->headerDataChanged(Qt::Horizontal, 0, 0);
        header->showSection(0);
    } else {
        fModel->BeginInsertColumns(aIndex, aIndex);
        fModel->EndInsertColumns();
    }
    ColumnWidthChanged(aIndex);
}

void TListView::ColumnRemoved(int aIndex)
{
    auto& items = fColumns.fItems;
    // The model keeps one column, so removing the last list column gives no removal notice; its
    // section is hidden instead.
    if (items.size() == 1) {
        items.clear();
        fReport->header()->hideSection(0);
        emit fModel->headerDataChanged(Qt::Horizontal, 0, 0);
        return;
    }
    fModel->BeginRemoveColumns(aIndex, aIndex);
    items.erase(items.begin() + aIndex);
    // The indexes are put right before the end notice; the widths follow after it, once the
    // sections have moved.
    for (int i = aIndex; i < int(items.size()); ++i)
        items[i]->fIndex = i;
    fModel->EndRemoveColumns();
    for (int i = aIndex; i < int(items.size()); ++i)
        ColumnWidthChanged(i);
}

void TListView::ColumnHeaderChanged(int aIndex)
{
    emit fModel->headerDataChanged(Qt::Horizontal, aIndex, aIndex);
}

void TListView::ColumnWidthChanged(int aIndex)
{
    const TListColumn* c = fColumns.Items(aIndex);
    if (!c)
        return;
    // Tells the sectionResized handler that this change comes from the column, so it is not
    // written back.
    fSettingWidth = true;
    fReport->header()->resizeSection(aIndex, c->Width());
    fSettingWidth = false;
}

void TListView::RowsReset()
{
    if (fViewStyle == vsReport)
        return;
    fIcons->doItemsLayout();
    // The view shows or hides its scroll bars in a queued call after the
    // layout; a hidden view would take them only after it shows, and lay
    // its rows out again for the narrower viewport then.
    if (!fIcons->isVisible())
        QCoreApplication::sendPostedEvents(fIcons, QEvent::MetaCall);
}

void TListView::BeginLock()
{
    if (fLockCount++ == 0)
        setUpdatesEnabled(false);
}

void TListView::EndLock()
{
    if (fLockCount > 0 && --fLockCount == 0) {
        // Emptied before painting resumes, so the first paint asks OnData for fresh rows.
        ClearDataCache();
        setUpdatesEnabled(true);
    }
}

void TListView::SelectionChanged(const QList<int>& aDeselected, const QList<int>& aSelected)
{
    if (!OnSelectItem)
        return;
    // Deselected rows come first, so on a change of selection the handler hears of the old item
    // before the new one. FetchItem gives null for a row that no longer exists, which is skipped.
    for (int r : aDeselected)
        if (TListItem* item = FetchItem(r))
            OnSelectItem(item, false);
    for (int r : aSelected)
        if (TListItem* item = FetchItem(r))
            OnSelectItem(item, true);
}

bool TListView::CanEdit(int aRow)
{
    if (fReadOnly)
        return false;
    // Editing is allowed unless OnEditing refuses; a read-only list does not ask it.
    bool allow = true;
    if (OnEditing)
        if (TListItem* item = FetchItem(aRow))
            OnEditing(item, allow);
    return allow;
}

int TListView::RowHeight() const
{
    const int imageHeight = fSmallImages ? fSmallImages->Height() : 0;
    // A font height of 16 gives 20; small images of 16 need 18 and change nothing, images of 24
    // raise the row to 26.
    return std::max(fontMetrics().height() + 4, imageHeight + 2);
}

bool TListView::ViewportEvent(QWidget* aViewport, QEvent* aEvent)
{
    // False lets the view go on with the event. The filter runs before the view, so during
    // OnMouseDown the selection is still the one from before the click.
    switch (aEvent->type()) {
    case QEvent::Paint:
        // Owner-data rows are asked for on every repaint, as the desktop does.
        ClearDataCache();
        return false;
    case QEvent::ToolTip: {
        // Without a handler the view deals with its own tips; with one, an empty text hides a tip
        // left from another item.
        if (!OnInfoTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(aEvent);
        QString tip;
        if (TListItem* item = GetItemAt(help->pos().x(), help->pos().y()))
            OnInfoTip(item, tip);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, aViewport);
        return true;
    }
    case QEvent::MouseButtonPress:
        if (OnMouseDown) {
            auto* m = static_cast<QMouseEvent*>(aEvent);
            const QPoint p = m->position().toPoint();
            OnMouseDown(m->button(), m->modifiers(), p.x(), p.y());
        }
        return false;
    case QEvent::MouseButtonRelease:
        // Reported for the left button wherever it is released in the viewport, also over empty
        // space.
        if (OnClick && static_cast<QMouseEvent*>(aEvent)->button() == Qt::LeftButton)
            OnClick();
        return false;
    case QEvent::MouseButtonDblClick:
        if (OnDblClick)
            OnDblClick();
        return false;
    case QEvent::MouseMove:
        if (OnMouseMove) {
            auto* m = static_cast<QMouseEvent*>(aEvent);
            const QPoint p = m->position().toPoint();
            OnMouseMove(m->modifiers(), p.x(), p.y());
        }
        return false;
    case QEvent::Leave:
        if (OnMouseLeave)
            OnMouseLeave();
        return false;
    default:
        return false;
    }
}

bool TListView::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    // Only the two viewports are watched.
    if (auto* viewport = qobject_cast<QWidget*>(aWatched))
        return ViewportEvent(viewport, aEvent);
    return QWidget::eventFilter(aWatched, aEvent);
}
