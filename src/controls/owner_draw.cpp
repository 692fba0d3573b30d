/*
 * Draws list entries through callbacks of the owning control, or leaves them to Qt's styled
 * delegate while owner drawing is off. Painting turns Qt's style state into owner-draw flags, sets
 * brush, pen and font, then calls the draw callback.
 */
#include "controls/owner_draw.h"

#include <QPainter>
#include <QWidget>

void PrepareOwnerDrawCanvas(QPainter& aCanvas, const QWidget* aControl, TOwnerDrawState aState)
{
    const QPalette& pal = aControl->palette();
    const bool selected = aState & odSelected;
    aCanvas.setFont(aControl->font());
    aCanvas.setBrush(selected ? pal.highlight() : pal.base());
    aCanvas.setPen(selected ? pal.highlightedText().color() : pal.text().color());
}

// aControl is also the QObject parent, so Qt deletes the delegate with the control that fControl
// points to.
TOwnerDrawDelegate::TOwnerDrawDelegate(QWidget* aControl, std::function<bool()> aActive,
                                       std::function<int()> aItemHeight, TDraw aDraw)
    : QStyledItemDelegate(aControl), fControl(aControl), fActive(std::move(aActive)),
      fItemHeight(std::move(aItemHeight)), fDraw(std::move(aDraw))
{
}

void TOwnerDrawDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& aOption,
                               const QModelIndex& aIndex) const
{
    // Asked on each paint, as in sizeHint, so a mode switch needs no new delegate.
    if (!fActive()) {
        QStyledItemDelegate::paint(aPainter, aOption, aIndex);
        return;
    }
    TOwnerDrawState state = 0;
    if (aOption.state & QStyle::State_Selected)
        state |= odSelected;
    if (aOption.state & QStyle::State_HasFocus)
        state |= odFocused;
    if (!(aOption.state & QStyle::State_Enabled))
        state |= odDisabled;
    // The view paints its entries with one painter: what fDraw changes must not reach the next.
    aPainter->save();
    PrepareOwnerDrawCanvas(*aPainter, fControl, state);
    fDraw(*aPainter, aIndex.row(), aOption.rect, state);
    aPainter->restore();
}

QSize TOwnerDrawDelegate::sizeHint(const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const
{
    if (!fActive())
        return QStyledItemDelegate::sizeHint(aOption, aIndex);
    return {aOption.rect.width() > 0 ? aOption.rect.width() : 100, fItemHeight()};
}
