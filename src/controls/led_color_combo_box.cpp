/*
 * Offers eight colours, each drawn as a disc with its name. The names and colours are static
 * tables shared by the boxes; SetLEDColorTable replaces them, and FillItems copies the names into
 * a box on its first SetLEDColor. The entry's index is the ordinal, and DrawItem uses it to look
 * up the colour.
 */
#include "controls/led_color_combo_box.h"

#include <QPainter>

namespace {
const int cLEDColorCount = 8;

// Created on the first call, so it is ready even during static initialisation elsewhere.
QStringList& names()
{
    static QStringList value;
    return value;
}

QList<QColor>& colors()
{
    static QList<QColor> value = {QColor(0, 0, 0),     QColor(255, 0, 0),   QColor(0, 255, 0),
                                  QColor(255, 255, 0), QColor(0, 0, 255),   QColor(255, 0, 255),
                                  QColor(0, 255, 255), QColor(255, 255, 255)};
    return value;
}
} // namespace

TveskLEDColorComboBox::TveskLEDColorComboBox(QWidget* aParent) : TCustomComboBox(aParent)
{
    SetStyle(csOwnerDrawFixed);
}

void TveskLEDColorComboBox::SetLEDColorTable(const QStringList& aNames, const QList<QColor>& aColors)
{
    names() = aNames;
    // A shorter list leaves the colours unchanged, as DrawItem needs all eight.
    if (aColors.size() >= cLEDColorCount)
        colors() = aColors.mid(0, cLEDColorCount);
}

const QStringList& TveskLEDColorComboBox::LEDColorNames()
{
    return names();
}

const QList<QColor>& TveskLEDColorComboBox::LEDColorValues()
{
    return colors();
}

void TveskLEDColorComboBox::FillItems()
{
    // A filled box keeps its texts, so the table has to be installed earlier.
    if (Count() >= cLEDColorCount)
        return;
    BeginUpdate();
    Clear();
    for (int i = 0; i < cLEDColorCount; ++i)
        AddItem(i < names().size() ? names()[i] : QString(), i);
    EndUpdate();
}

void TveskLEDColorComboBox::SetLEDColor(int aValue)
{
    FillItems();
    SetItemIndex(aValue);
}

void TveskLEDColorComboBox::DrawItem(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState)
{
    aCanvas.fillRect(aRect, aCanvas.brush());
    if (aIndex < 0 || aIndex >= cLEDColorCount)
        return;
    // With h = 20 the rectangle is 17 wide and the outline adds 1, giving 18.
    const int h = aRect.height();
    aCanvas.save();
    aCanvas.setRenderHint(QPainter::Antialiasing, false);
    aCanvas.setBrush(colors()[aIndex]);
    aCanvas.setPen(QColor(128, 128, 128));
    // A circle of diameter h - 2 at the left, one pixel in from the edges.
    aCanvas.drawEllipse(QRect(aRect.left() + 1, aRect.top() + 1, h - 3, h - 3));
    aCanvas.restore();
    const QString name = ItemText(aIndex);
    const QRect textRect = aRect.adjusted(h + 4, 0, 0, 0);
    const QFontMetrics fm(aCanvas.font());
    const int y = aRect.top() + (h - fm.height()) / 2;
    aCanvas.save();
    aCanvas.setClipRect(textRect, Qt::IntersectClip);
    aCanvas.drawText(QPoint(aRect.left() + h + 6, y + fm.ascent()), name);
    aCanvas.restore();
}
