#pragma once
#include "controls/control_props.h"

#include <QStyledItemDelegate>
#include <functional>

// Shared by the owner-drawn list and combo boxes: a delegate that hands
// each entry to the control's DrawItem with the canvas prepared as the
// desktop prepares it (brush: selection or window colour, pen: the matching
// text colour, font: the control's font).

// Prepares aCanvas for one entry of aControl.
void PrepareOwnerDrawCanvas(QPainter& aCanvas, const QWidget* aControl, TOwnerDrawState aState);

class TOwnerDrawDelegate : public QStyledItemDelegate
{
public:
    using TDraw = std::function<void(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState)>;

    // aActive says whether entries are owner-drawn now; aItemHeight gives
    // their height; aControl is the control whose colours and font are used.
    TOwnerDrawDelegate(QWidget* aControl, std::function<bool()> aActive, std::function<int()> aItemHeight,
                       TDraw aDraw);

    void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override;

private:
    QWidget* fControl;
    std::function<bool()> fActive;
    std::function<int()> fItemHeight;
    TDraw fDraw;
};
