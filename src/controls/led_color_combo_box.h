#pragma once
#include "controls/combo_box.h"

#include <QColor>
#include <QList>
#include <QStringList>

// Owner-drawn combo box of the eight key LED colours. It holds the colour as
// an ordinal; the names (and, when given, the colours) come from the table the
// program installs at start, since this library knows nothing of the model.
class TveskLEDColorComboBox : public TCustomComboBox
{
    Q_OBJECT

public:
    explicit TveskLEDColorComboBox(QWidget* aParent = nullptr);

    // The selected entry as an ordinal (-1 when none).
    int GetLEDColor() const { return ItemIndex(); }
    // Fills the entries on first use, then selects the ordinal.
    void SetLEDColor(int aValue);

    // Display names in value order; colours drawn for each (the built-in
    // table when aColors is empty).
    static void SetLEDColorTable(const QStringList& aNames, const QList<QColor>& aColors = {});
    static const QStringList& LEDColorNames();
    static const QList<QColor>& LEDColorValues();

protected:
    void DrawItem(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState) override;

private:
    void FillItems();
};
