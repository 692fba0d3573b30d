/*
 * Computes cell rectangles for a report-style list view and paints text, check boxes and focus
 * frames into rectangles the caller passes. Nothing is kept between calls: column geometry is read
 * from the view each time, so scrolling and resizing are followed. The two lookups take a plain
 * QObject and give nullptr when it is no list view.
 */
#include "controls/list_view_cells.h"
#include "controls/list_view.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTreeView>
#include <QWidget>

QTreeView* ListViewReport(QObject* aControl)
{
    auto* view = qobject_cast<TListView*>(aControl);
    return view ? view->ReportView() : nullptr;
}

QRect ListViewCell(const QTreeView* aView, int aColumn, const QRect& aRow)
{
    // Only the row's top and height count; the column's left edge turns negative once it is
    // scrolled out to the left.
    return QRect(aView->columnViewportPosition(aColumn), aRow.top(), aView->columnWidth(aColumn), aRow.height());
}

void* ListViewRowDataAt(QObject* aControl, const QPoint& aPoint)
{
    auto* view = qobject_cast<TListView*>(aControl);
    TListItem* item = view ? view->GetItemAt(aPoint.x(), aPoint.y()) : nullptr;
    return item ? item->Data() : nullptr;
}

void DrawListViewCellText(QPainter* aPainter, const QRect& aCell, const QString& aText)
{
    const QRect inner = aCell.adjusted(2, 2, -2, -2);
    // Font and pen are the painter's current ones, so the caller sets them first.
    aPainter->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       aPainter->fontMetrics().elidedText(aText, Qt::ElideRight, inner.width()));
}

void DrawListViewCellCheckBox(QPainter* aPainter, QWidget* aWidget, const QRect& aCell, bool aChecked, bool aEnabled)
{
    QStyle* style = aWidget->style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, aWidget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, aWidget);
    QRect r(aCell.left() + 4, aCell.top() + (aCell.height() - h) / 2, w, h);
    if (r.right() > aCell.right())
        r.setRight(aCell.right());
    // The 4 pixel offset leaves a 14 pixel cell at most 10 for the box, while an 18 pixel cell
    // still draws one of up to 14.
    if (r.width() <= 14 && aCell.width() <= 14)
        return;
    QStyleOptionButton option;
    option.initFrom(aWidget);
    option.rect = r;
    // Assigned after initFrom, this replaces the widget's own state, so the arguments alone decide
    // how the box looks.
    option.state = (aChecked ? QStyle::State_On : QStyle::State_Off) | (aEnabled ? QStyle::State_Enabled : QStyle::State_None);
    // Unavailable boxes take the greyed colours.
    option.palette.setCurrentColorGroup(aEnabled ? QPalette::Active : QPalette::Disabled);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, aPainter, aWidget);
}

QRect ListViewCellSquare(const QRect& aCell)
{
    // The width ignores the column's: a row 20 high gives 20 by 20 even in a narrower cell.
    return QRect(aCell.left(), aCell.top(), aCell.height(), aCell.height());
}

void DrawListViewFocus(QPainter* aPainter, QWidget* aWidget, const QRect& aRect)
{
    QStyleOptionFocusRect focus;
    focus.rect = aRect;
    aWidget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, aPainter, aWidget);
}
