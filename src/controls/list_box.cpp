/*
 * Wraps QListWidget with entries that carry an object, and with handlers for clicks and drawing.
 * Painting goes through a delegate that calls back into the list, so DrawItem sees the present
 * style and item height. OnClick hangs on the current row changing; inserting and deleting block
 * the widget's signals and SetItemIndex sets fSettingIndex, so neither reports a click.
 * BeginUpdate and EndUpdate must be paired.
 */
#include "controls/list_box.h"

#include "controls/owner_draw.h"

#include <QPainter>

namespace {
const int cObjectRole = Qt::UserRole + 1;
}

TListBox::TListBox(QWidget* aParent) : QListWidget(aParent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    // The lambdas read the members when called, so a later change of style or height needs no new
    // delegate.
    setItemDelegate(new TOwnerDrawDelegate(
        this, [this] { return fStyle != lbStandard; }, [this] { return ItemHeight(); },
        [this](QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState) {
            DrawItem(aCanvas, aIndex, aRect, aState);
        }));
    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        if (!fSettingIndex && OnClick)
            OnClick();
    });
}

void TListBox::SetStyle(TListBoxStyle aValue)
{
    fStyle = aValue;
    doItemsLayout();
    viewport()->update();
}

int TListBox::ItemHeight() const
{
    // Zero or less means automatic: a font height of 16 gives 19.
    return fItemHeight > 0 ? fItemHeight : fontMetrics().height() + 3;
}

void TListBox::SetItemHeight(int aValue)
{
    fItemHeight = aValue;
    doItemsLayout();
}

int TListBox::AddItem(const QString& aText, const QVariant& aObject)
{
    InsertItem(count(), aText, aObject);
    return count() - 1;
}

void TListBox::InsertItem(int aIndex, const QString& aText, const QVariant& aObject)
{
    auto* item = new QListWidgetItem(aText);
    item->setData(cObjectRole, aObject);
    // Inserting can move the current row, which would look like a click. The model's own signals
    // still reach the view.
    const QSignalBlocker block(this);
    insertItem(aIndex, item);
}

void TListBox::DeleteItem(int aIndex)
{
    const QSignalBlocker block(this);
    // takeItem hands the entry over, so it is deleted here; outside the list it gives null, and
    // deleting null does nothing.
    delete takeItem(aIndex);
}

void TListBox::Clear()
{
    const QSignalBlocker block(this);
    clear();
}

QString TListBox::ItemText(int aIndex) const
{
    const QListWidgetItem* i = item(aIndex);
    return i ? i->text() : QString();
}

void TListBox::SetItemText(int aIndex, const QString& aText)
{
    if (QListWidgetItem* i = item(aIndex))
        i->setText(aText);
}

QVariant TListBox::ItemObject(int aIndex) const
{
    const QListWidgetItem* i = item(aIndex);
    return i ? i->data(cObjectRole) : QVariant();
}

void TListBox::SetItemObject(int aIndex, const QVariant& aObject)
{
    if (QListWidgetItem* i = item(aIndex))
        i->setData(cObjectRole, aObject);
}

int TListBox::IndexOf(const QString& aText) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->text().compare(aText, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TListBox::IndexOfObject(const QVariant& aObject) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(cObjectRole) == aObject)
            return i;
    return -1;
}

void TListBox::BeginUpdate()
{
    if (fUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TListBox::EndUpdate()
{
    // A surplus EndUpdate is ignored, so the count does not go below 0.
    if (fUpdateCount > 0 && --fUpdateCount == 0)
        setUpdatesEnabled(true);
}

void TListBox::SetItemIndex(int aIndex)
{
    fSettingIndex = true;
    if (aIndex < 0 || aIndex >= count()) {
        // Current row and selection are separate states, so both are cleared.
        setCurrentRow(-1);
        clearSelection();
    } else {
        setCurrentRow(aIndex);
    }
    fSettingIndex = false;
}

void TListBox::DrawItem(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState)
{
    // A handler takes over the whole entry, background included.
    if (OnDrawItem) {
        OnDrawItem(aCanvas, aIndex, aRect, aState);
        return;
    }
    aCanvas.fillRect(aRect, aCanvas.brush());
    aCanvas.drawText(aRect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, ItemText(aIndex));
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* aEvent)
{
    QListWidget::mouseDoubleClickEvent(aEvent);
    if (OnDblClick)
        OnDblClick();
}
