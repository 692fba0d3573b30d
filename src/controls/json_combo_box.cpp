/*
 * Shows JSON paths and their values in two columns of an owner-drawn combo box. UpdateJSONData
 * parses a text into rows, rewrites the entries in place and restores the selection by path
 * through SetJSON. Entry i belongs to fValues[i], so both lists must grow and shrink together.
 * UpdateColumnWidths divides the box's width, and DrawItem paints from its result.
 */
#include "controls/json_combo_box.h"

#include "controls/json_rows.h"

#include <QAbstractItemView>
#include <QPainter>

TVeskJSONComboBox::TVeskJSONComboBox(QWidget* aParent) : TCustomComboBox(aParent)
{
    SetStyle(csOwnerDrawFixed);
}

QString TVeskJSONComboBox::InvalidElementText()
{
    return tr("(Wählen Sie bitte ein gültiges JSON Element aus!)");
}

QString TVeskJSONComboBox::GetJSON() const
{
    return ItemIndex() < 0 ? QString() : ItemText(ItemIndex());
}

void TVeskJSONComboBox::SetJSON(const QString& aPath)
{
    int index = IndexOf(aPath);
    if (index < 0) {
        AddItem(aPath);
        // The placeholder keeps fValues in step with the entry just added.
        fValues.append(InvalidElementText());
        index = IndexOf(aPath);
        UpdateColumnWidths();
    }
    SetItemIndex(index);
}

void TVeskJSONComboBox::UpdateJSONData(const QString& aJSON)
{
    if (aJSON == fJSONString)
        return;
    fJSONString = aJSON;
    std::vector<TJSONRow> rows;
    // Text that does not parse yields no rows, so the old entries are removed below.
    ParseJSONRows(aJSON.toUtf8(), rows);
    ++fRebuildCount;

    const int selected = ItemIndex();
    // Remembered by path, since the row number may belong to another path afterwards.
    const QString remembered = selected >= 0 && selected < Count() ? ItemText(selected) : QString();
    BeginUpdate();
    fNeedRedraw = false;
    int row = 0;
    for (const TJSONRow& r : rows) {
        // With 5 old and 3 new rows, rows 0 to 2 are reused and row 3 is deleted twice below.
        if (row < Count()) {
            if (ItemText(row) != r.path) {
                SetItemText(row, r.path);
                fNeedRedraw = true;
            }
        } else {
            AddItem(r.path);
        }
        const QString valueText = QLatin1Char('(') + r.value + QLatin1Char(')');
        if (row < fValues.size()) {
            fValues[row] = valueText;
            fNeedRedraw = true;
        } else {
            fValues.append(valueText);
        }
        ++row;
    }
    while (Count() > row)
        DeleteItem(row);
    while (fValues.size() > row)
        fValues.removeAt(row);
    // Comes after the trimming, which would otherwise delete a path that SetJSON appends.
    if (!remembered.isEmpty())
        SetJSON(remembered);
    UpdateColumnWidths();
    if (fNeedRedraw) {
        update();
        if (QAbstractItemView* list = view())
            list->viewport()->update();
    }
    EndUpdate();
}

void TVeskJSONComboBox::UpdateColumnWidths()
{
    const QFontMetrics fm(font());
    int items = 0;
    for (int i = 0; i < Count(); ++i)
        items = std::max(items, fm.horizontalAdvance(ItemText(i)));
    int values = 0;
    for (const QString& v : fValues)
        values = std::max(values, fm.horizontalAdvance(v));
    fMaxItemWidth = items + 4;
    fMaxValueWidth = values + 4;
    const int client = width();
    // With width 200 the limit is 180: columns of 104 and 64 fit, but 104 and 94 do not, so the
    // path gets 180 and the value is not drawn.
    if (fMaxItemWidth + fMaxValueWidth > client - 20) {
        fItemWidth = client - 20;
        fValueWidth = 0;
    } else {
        fItemWidth = fMaxItemWidth;
        fValueWidth = fMaxValueWidth;
    }
}

void TVeskJSONComboBox::resizeEvent(QResizeEvent* aEvent)
{
    TCustomComboBox::resizeEvent(aEvent);
    UpdateColumnWidths();
}

void TVeskJSONComboBox::DrawItem(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState)
{
    aCanvas.fillRect(aRect, aCanvas.brush());
    if (aIndex < 0)
        return;
    const QFontMetrics fm(aCanvas.font());
    // The line height of the font, as for any text ("Äj" spans it).
    const int offset = (aRect.height() - fm.height()) / 2;
    // drawText at a point takes the baseline, not the top of the text.
    const int baseline = aRect.top() + offset + fm.ascent();
    if (aIndex < Count()) {
        aCanvas.save();
        aCanvas.setClipRect(QRect(aRect.left(), aRect.top(), fItemWidth, aRect.height()), Qt::IntersectClip);
        aCanvas.drawText(QPoint(aRect.left(), baseline), ItemText(aIndex));
        aCanvas.restore();
    }
    if (aIndex < fValues.size() && fValueWidth > 0) {
        const int left = aRect.left() + fItemWidth + 2;
        aCanvas.save();
        // QRect::right() is the last pixel inside, hence the + 1 for the width.
        aCanvas.setClipRect(QRect(left, aRect.top(), std::max(0, aRect.right() + 1 - left), aRect.height()),
                            Qt::IntersectClip);
        aCanvas.drawText(QPoint(left, baseline), fValues[aIndex]);
        aCanvas.restore();
    }
}
