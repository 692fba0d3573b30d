/*
 * A combo box that carries an object with each entry, can draw its entries itself and reports the
 * user's actions through callbacks. Choices and typing by the user reach the callbacks, while
 * changes made through its own methods block the signals and stay silent. List entries and the
 * closed box are both painted through the same drawing routine, which a handler may replace.
 */
#include "controls/combo_box.h"

#include "controls/owner_draw.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QStylePainter>

namespace {
// A role of its own keeps the entry's object apart from the default user data.
const int cObjectRole = Qt::UserRole + 1;
}

TCustomComboBox::TCustomComboBox(QWidget* aParent) : QComboBox(aParent)
{
    setEditable(true);
    // Otherwise pressing Return would add the typed text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    // The functions ask the combo box on each call, so later changes of style or item height take
    // effect without a new delegate.
    setItemDelegate(new TOwnerDrawDelegate(
        this, [this] { return IsOwnerDrawn(); }, [this] { return ItemHeight(); },
        [this](QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState) {
            DrawItem(aCanvas, aIndex, aRect, aState);
        }));
    connect(this, &QComboBox::activated, this, [this](int) {
        if (OnSelect)
            OnSelect();
        if (OnChange)
            OnChange();
    });
    connect(this, &QComboBox::editTextChanged, this, [this](const QString&) {
        // A text set by code, such as that of a picked entry, clears the modified mark. So a pick
        // reports OnChange once, through activated, and only typing reports it here.
        if (lineEdit() && lineEdit()->isModified() && OnChange)
            OnChange();
    });
}

void TCustomComboBox::SetStyle(TComboBoxStyle aValue)
{
    fStyle = aValue;
    const int index = currentIndex();
    setEditable(aValue == csDropDown || aValue == csSimple);
    if (isEditable())
        setInsertPolicy(QComboBox::NoInsert);
    // Changing the edit mode creates or removes the line edit; this selects the former entry again
    // without calling the handlers.
    SetItemIndex(index);
    update();
}

int TCustomComboBox::ItemHeight() const
{
    // A height of 0 or less means the font decides: a font 15 pixels high gives 17.
    return fItemHeight > 0 ? fItemHeight : fontMetrics().height() + 2;
}

void TCustomComboBox::SetItemHeight(int aValue)
{
    fItemHeight = aValue;
    update();
}

int TCustomComboBox::AddItem(const QString& aText, const QVariant& aObject)
{
    const QSignalBlocker block(this);
    const int index = currentIndex();
    addItem(aText, QVariant());
    setItemData(count() - 1, aObject, cObjectRole);
    // Adding an entry never selects it (the first one would be selected here).
    if (currentIndex() != index)
        setCurrentIndex(index);
    return count() - 1;
}

void TCustomComboBox::DeleteItem(int aIndex)
{
    // Deleting the current entry lets Qt move the selection without OnChange, so a caller that
    // depends on it must read the index again.
    const QSignalBlocker block(this);
    removeItem(aIndex);
}

void TCustomComboBox::Clear()
{
    const QSignalBlocker block(this);
    clear();
}

QVariant TCustomComboBox::ItemObject(int aIndex) const
{
    return itemData(aIndex, cObjectRole);
}

void TCustomComboBox::SetItemObject(int aIndex, const QVariant& aObject)
{
    setItemData(aIndex, aObject, cObjectRole);
}

int TCustomComboBox::IndexOf(const QString& aText) const
{
    // Among entries that differ only in case, the first one is found.
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(aText, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TCustomComboBox::IndexOfObject(const QVariant& aObject) const
{
    for (int i = 0; i < count(); ++i)
        if (itemData(i, cObjectRole) == aObject)
            return i;
    return -1;
}

void TCustomComboBox::BeginUpdate()
{
    // Pairs may be nested: after two begins, the first end leaves painting off and the second
    // turns it on. A surplus end is ignored.
    if (fUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TCustomComboBox::EndUpdate()
{
    if (fUpdateCount > 0 && --fUpdateCount == 0)
        setUpdatesEnabled(true);
}

void TCustomComboBox::SetItemIndex(int aIndex)
{
    const QSignalBlocker block(this);
    // An index outside the list clears the selection.
    setCurrentIndex(aIndex >= 0 && aIndex < count() ? aIndex : -1);
    update();
}

void TCustomComboBox::PaintItem(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState)
{
    // Saved and restored so that pens, brushes or fonts set by a drawing handler do not stay on
    // the painter.
    aCanvas.save();
    PrepareOwnerDrawCanvas(aCanvas, this, aState);
    DrawItem(aCanvas, aIndex, aRect, aState);
    aCanvas.restore();
}

void TCustomComboBox::DrawItem(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState)
{
    if (OnDrawItem) {
        OnDrawItem(aCanvas, aIndex, aRect, aState);
        return;
    }
    // Fills with the brush already on the canvas, so that must be set beforehand. Index -1, no
    // selection, gets the background only.
    aCanvas.fillRect(aRect, aCanvas.brush());
    if (aIndex >= 0)
        aCanvas.drawText(aRect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, itemText(aIndex));
}

void TCustomComboBox::paintEvent(QPaintEvent* aEvent)
{
    if (!IsOwnerDrawn()) {
        QComboBox::paintEvent(aEvent);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are emptied so that the style draws just the frame and arrow; the entry itself
    // follows below.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect r = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    TOwnerDrawState state = odComboBoxEdit;
    if (hasFocus())
        state |= odSelected | odFocused;
    if (!isEnabled())
        state |= odDisabled;
    // Keeps a drawing handler from painting over the frame and the arrow.
    painter.setClipRect(r);
    PaintItem(painter, currentIndex(), r, state);
}

void TCustomComboBox::showPopup()
{
    // Called before the list opens, so the handler can still fill it.
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

void TCustomComboBox::hidePopup()
{
    // The list is closed before OnCloseUp runs, whether or not an entry was picked.
    QComboBox::hidePopup();
    if (OnCloseUp)
        OnCloseUp();
}
