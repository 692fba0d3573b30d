#pragma once
#include "controls/combo_box.h"

#include <QStringList>

// Owner-drawn combo box of the element paths of a received JSON document,
// each drawn with its value beside it. Rows keep their place while only the
// values change, so the selection survives new payloads.
class TVeskJSONComboBox : public TCustomComboBox
{
    Q_OBJECT

public:
    explicit TVeskJSONComboBox(QWidget* aParent = nullptr);

    // The selected path; empty when none.
    QString GetJSON() const;
    // Selects the path, appending it with a placeholder value when missing.
    void SetJSON(const QString& aPath);

    // Rebuilds the rows from a JSON text; the same text again does nothing.
    void UpdateJSONData(const QString& aJSON);

    const QStringList& Values() const { return fValues; }
    int ItemWidth() const { return fItemWidth; }
    int ValueWidth() const { return fValueWidth; }
    // Number of rebuilds so far (a repeated text does not count).
    int RebuildCount() const { return fRebuildCount; }

    static QString InvalidElementText();

protected:
    void DrawItem(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState) override;
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    void UpdateColumnWidths();

    QStringList fValues;
    int fMaxItemWidth = 0;
    int fMaxValueWidth = 0;
    int fItemWidth = 0;
    int fValueWidth = 0;
    bool fNeedRedraw = false;
    QString fJSONString;
    int fRebuildCount = 0;
};
