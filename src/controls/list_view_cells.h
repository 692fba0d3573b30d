#pragma once
// Cells of the owner-drawn report list views of items (key functions,
// animation images, evaluation rules): the report view behind the control,
// cell rectangles, a single-line text and a themed check box.
#include <QRect>
#include <QString>

class QObject;
class QPainter;
class QTreeView;
class QWidget;

// The report view of aControl when it is a list view shown in report style, else nullptr.
QTreeView* ListViewReport(QObject* aControl);
// The cell of aColumn in a row drawn at aRow: the column's place and width in the viewport, the row's height.
QRect ListViewCell(const QTreeView* aView, int aColumn, const QRect& aRow);
// The data of the list view row under a point of its viewport; nullptr when none.
void* ListViewRowDataAt(QObject* aControl, const QPoint& aPoint);
// The text inset by 2 pixels, left-aligned, vertically centred, cut with an ellipsis.
void DrawListViewCellText(QPainter* aPainter, const QRect& aCell, const QString& aText);
// A check box of menu-check size 4 pixels from the cell's left, vertically
// centred, narrowed to the cell; nothing when that is 14 pixels or narrower.
void DrawListViewCellCheckBox(QPainter* aPainter, QWidget* aWidget, const QRect& aCell, bool aChecked, bool aEnabled);
// The square at the cell's left that a click toggles (as wide as the row is high).
QRect ListViewCellSquare(const QRect& aCell);
// A focus rectangle around a selected row.
void DrawListViewFocus(QPainter* aPainter, QWidget* aWidget, const QRect& aRect);
