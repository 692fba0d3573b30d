#pragma once
// A grid of 40 named standard colours, eight per row, picked with the mouse
// or the arrow keys. Optional bands: a no-colour button and a default-colour
// button above the grid, the 30 system colours below it, and at the bottom a
// button that opens the colour dialog next to a swatch holding its colour.
// Resting the pointer on a cell shows the colour's name.
#include "controls/vc_custom_colors.h"
#include "controls/vc_custom_panel.h"

#include <QPointer>

class QLabel;
class QRegion;

namespace Vc
{

// Selection and hit-test values besides the cells 0..39 (standard) and 40..69 (system).
enum TVcColorPickerIndex : int {
    cpiNoColor = -1,
    cpiCustomColor = -2,
    cpiMoreColors = -3,
    cpiDefaultColor = -4,
    cpiNothing = -5,
    cpiNoCell = -6
};

class TVcColorPicker : public TVcCustomPanel
{
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(quint32 ButtonColor READ ButtonColor WRITE SetButtonColor)
    Q_PROPERTY(quint32 ButtonFontColor READ ButtonFontColor WRITE SetButtonFontColor)
    Q_PROPERTY(Vc::TColorDialogOptions ColorDlgOptions READ ColorDlgOptions WRITE SetColorDlgOptions)
    Q_PROPERTY(QString CustomColorCaption READ CustomColorCaption WRITE SetCustomColorCaption)
    Q_PROPERTY(quint32 CustomColor READ CustomColor WRITE SetCustomColor)
    Q_PROPERTY(Vc::TVcCustomColors* CustomColors READ CustomColors WRITE SetCustomColors)
    Q_PROPERTY(quint32 DefaultColor READ DefaultColor WRITE SetDefaultColor)
    Q_PROPERTY(QString DefaultColorCaption READ DefaultColorCaption WRITE SetDefaultColorCaption)
    Q_PROPERTY(QString NoColorCaption READ NoColorCaption WRITE SetNoColorCaption)
    Q_PROPERTY(quint32 SelectedColor READ SelectedColor WRITE SetSelectedColor)
    Q_PROPERTY(bool ShowColorHints READ ShowColorHints WRITE SetShowColorHints)
    Q_PROPERTY(bool ShowCustomColor READ ShowCustomColor WRITE SetShowCustomColor)
    Q_PROPERTY(bool ShowDefaultColor READ ShowDefaultColor WRITE SetShowDefaultColor)
    Q_PROPERTY(bool ShowNoColor READ ShowNoColor WRITE SetShowNoColor)
    Q_PROPERTY(bool ShowSystemColors READ ShowSystemColors WRITE SetShowSystemColors)

public:
    explicit TVcColorPicker(QWidget* aParent = nullptr);

    void Loaded() override;

    // The colour of a cell and its hint name (0..69).
    static TColor CellColor(int aIndex);
    static QString CellName(int aIndex);

    int SelColorIndex() const { return fSelColorIndex; }
    // Stores, repaints at once and fires OnChange when the index changes;
    // -2 (the custom swatch) always does, so a new custom colour is reported.
    virtual void SetSelColorIndex(int aValue);
    int HighlightColorIndex() const { return fHighlightColorIndex; }
    virtual void SetHighlightColorIndex(int aValue);
    TColor SelectedColor() const;
    // Selects the cell or button of the colour, else the custom swatch with it.
    virtual void SetSelectedColor(TColor aValue);

    // The index at a point of the client area (client coordinates: relative
    // to ClientRect's top-left).
    int HitTest(const QPoint& aPoint) const;
    // The rectangle of cell aIndex in client coordinates (empty for non-cells).
    TRect CellRect(int aIndex) const;
    // The size the picker takes when AutoSize is on.
    QSize AutoSizeExtent() const;

    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool aValue);
    TColor ButtonColor() const { return fButtonColor; }
    virtual void SetButtonColor(TColor aValue);
    TColor ButtonFontColor() const { return fButtonFontColor; }
    virtual void SetButtonFontColor(TColor aValue);
    TColorDialogOptions ColorDlgOptions() const { return fColorDlgOptions; }
    void SetColorDlgOptions(TColorDialogOptions aValue) { fColorDlgOptions = aValue; }
    QString CustomColorCaption() const { return fCustomColorCaption; }
    virtual void SetCustomColorCaption(const QString& aValue);
    TColor CustomColor() const { return fCustomColor; }
    virtual void SetCustomColor(TColor aValue);
    // Not owned; cleared when the custom colours are destroyed.
    TVcCustomColors* CustomColors() const { return fCustomColors; }
    virtual void SetCustomColors(TVcCustomColors* aValue) { fCustomColors = aValue; }
    TColor DefaultColor() const { return fDefaultColor; }
    virtual void SetDefaultColor(TColor aValue);
    QString DefaultColorCaption() const { return fDefaultColorCaption; }
    virtual void SetDefaultColorCaption(const QString& aValue);
    QString NoColorCaption() const { return fNoColorCaption; }
    virtual void SetNoColorCaption(const QString& aValue);
    bool ShowColorHints() const { return fShowColorHints; }
    void SetShowColorHints(bool aValue) { fShowColorHints = aValue; }
    bool ShowCustomColor() const { return fShowCustomColor; }
    virtual void SetShowCustomColor(bool aValue);
    bool ShowDefaultColor() const { return fShowDefaultColor; }
    virtual void SetShowDefaultColor(bool aValue);
    bool ShowNoColor() const { return fShowNoColor; }
    virtual void SetShowNoColor(bool aValue);
    bool ShowSystemColors() const { return fShowSystemColors; }
    virtual void SetShowSystemColors(bool aValue);
    // In a drop-down a mouse press does not take the focus.
    bool IsPopup() const { return fIsPopup; }
    void SetIsPopup(bool aValue) { fIsPopup = aValue; }
    TColor ThemeBorderColor() const { return fThemeBorderColor; }

    // Opens the colour dialog; a confirmed colour becomes the custom colour
    // and is selected, the dialog's custom colours go back to CustomColors.
    virtual void MoreColors();
    // The colour-name hint window (created on first use).
    QLabel* HintWindow() const { return fHintWnd; }

    std::function<void()> OnChange;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    virtual void Change();
    void Paint(QPainter& aCanvas) override;
    void Realign() override;
    // Shows or hides the hint for a point in widget coordinates.
    void UpdateColorHint(const QPoint& aPoint);

    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
    void mouseMoveEvent(QMouseEvent* aEvent) override;
    void enterEvent(QEnterEvent* aEvent) override;
    void leaveEvent(QEvent* aEvent) override;
    void focusInEvent(QFocusEvent* aEvent) override;
    void focusOutEvent(QFocusEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;

private:
    // Rows and cells as hit-testing counts them.
    struct TGridMetrics
    {
        int buttonHeight;
        int cellWidth;
        int rowHeight;
    };
    int ButtonHeight() const;
    TGridMetrics HitMetrics() const;
    QPoint ToClient(const QPoint& aWidgetPoint) const;
    int KeyTarget(int aKey) const;
    void AdjustSize();
    void PressAt(const QPoint& aWidgetPoint);
    void DrawCaptionButton(QPainter& aCanvas, QRegion& aFree, const TRect& aRect, const QString& aCaption);

    TColor fCustomColor = clWhite;
    TColor fDefaultColor = clHighlight;
    TColorDialogOptions fColorDlgOptions = cdFullOpen;
    QPointer<TVcCustomColors> fCustomColors;
    QString fCustomColorCaption;
    QString fNoColorCaption;
    QString fDefaultColorCaption;
    bool fShowCustomColor = false;
    bool fShowNoColor = false;
    bool fShowDefaultColor = false;
    bool fShowSystemColors = false;
    int fSelColorIndex = cpiNoColor;
    int fHighlightColorIndex = cpiNoCell;
    TColor fThemeBorderColor = clBtnShadow;
    bool fShowColorHints = true;
    QLabel* fHintWnd = nullptr; // Owned through the control.
    TColor fButtonColor = clBtnFace;
    TColor fButtonFontColor = clBtnText;
    bool fIsPopup = false;
    bool fAutoSize = true;
};

} // namespace Vc
