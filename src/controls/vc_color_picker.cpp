/*
 * Paints a grid of colour cells with optional button bands and turns mouse and key input into one
 * selected index: 0..39 for standard cells, 40..69 for system cells, negative values for the rest.
 * Mouse points pass through ToClient and HitTest, arrow keys through KeyTarget, and both end in
 * SetSelColorIndex, which stores, repaints and reports. SelectedColor and SetSelectedColor
 * translate between that index and a colour. HitMetrics, HitTest, CellRect, AutoSizeExtent and
 * Paint each work out the layout for themselves, so a new band or cell size has to be carried
 * through all of them.
 */
#include "controls/vc_color_picker.h"
#include "platform/ui_text.h"

#include "controls/vc_colors.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include <memory>

namespace Vc
{

namespace {

// One cell of the grid. The position in its table is the cell's index, less 40 for the system
// table, so reordering entries moves cells and changes what a stored index means.
struct TNamedColor
{
    // The untranslated source text. QT_TRANSLATE_NOOP only marks it for extraction; the
    // translation happens in Text each time the name is asked for.
    const char* name;
    // A plain RGB value in the standard table, a cl constant in the system table. SetSelectedColor
    // relies on this: it compares system entries as they are and standard ones after ColorToRGB.
    TColor color;
};

// In reading order, eight to a row: entry 16, Red, is the first cell of the third row. The sizes
// 40 and 30 are also written out in the index checks and loops below.
constexpr TNamedColor cStandardColors[40] = {
    {QT_TRANSLATE_NOOP("TUiText", "Black"), RGB(0, 0, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Brown"), RGB(153, 51, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Olive Green"), RGB(51, 51, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Dark Green"), RGB(0, 51, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Dark Teal"), RGB(0, 51, 102)},
    {QT_TRANSLATE_NOOP("TUiText", "Dark Blue"), RGB(0, 0, 128)},
    {QT_TRANSLATE_NOOP("TUiText", "Indigo"), RGB(51, 51, 153)},
    {QT_TRANSLATE_NOOP("TUiText", "Gray 80%"), RGB(51, 51, 51)},
    {QT_TRANSLATE_NOOP("TUiText", "Dark Red"), RGB(128, 0, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Orange"), RGB(255, 102, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Dark Yellow"), RGB(128, 128, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Green"), RGB(0, 128, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Teal"), RGB(0, 128, 128)},
    {QT_TRANSLATE_NOOP("TUiText", "Blue"), RGB(0, 0, 255)},
    {QT_TRANSLATE_NOOP("TUiText", "Blue Gray"), RGB(102, 102, 153)},
    {QT_TRANSLATE_NOOP("TUiText", "Gray 50%"), RGB(128, 128, 128)},
    {QT_TRANSLATE_NOOP("TUiText", "Red"), RGB(255, 0, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Light Orange"), RGB(255, 153, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Lime"), RGB(153, 204, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Sea Green"), RGB(51, 153, 102)},
    {QT_TRANSLATE_NOOP("TUiText", "Aqua"), RGB(51, 153, 153)},
    {QT_TRANSLATE_NOOP("TUiText", "Light Blue"), RGB(51, 102, 255)},
    {QT_TRANSLATE_NOOP("TUiText", "Violet"), RGB(128, 0, 128)},
    {QT_TRANSLATE_NOOP("TUiText", "Gray 40%"), RGB(153, 153, 153)},
    {QT_TRANSLATE_NOOP("TUiText", "Pink"), RGB(255, 0, 255)},
    {QT_TRANSLATE_NOOP("TUiText", "Gold"), RGB(255, 204, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Yellow"), RGB(255, 255, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Bright Green"), RGB(0, 255, 0)},
    {QT_TRANSLATE_NOOP("TUiText", "Turquoise"), RGB(0, 255, 255)},
    {QT_TRANSLATE_NOOP("TUiText", "Sky Blue"), RGB(0, 204, 255)},
    {QT_TRANSLATE_NOOP("TUiText", "Plum"), RGB(153, 51, 102)},
    {QT_TRANSLATE_NOOP("TUiText", "Gray 25%"), RGB(192, 192, 192)},
    {QT_TRANSLATE_NOOP("TUiText", "Rose"), RGB(255, 153, 204)},
    {QT_TRANSLATE_NOOP("TUiText", "Tan"), RGB(255, 204, 153)},
    {QT_TRANSLATE_NOOP("TUiText", "Light Yellow"), RGB(255, 255, 153)},
    {QT_TRANSLATE_NOOP("TUiText", "Light Green"), RGB(204, 255, 204)},
    {QT_TRANSLATE_NOOP("TUiText", "Light Turquoise"), RGB(204, 255, 255)},
    {QT_TRANSLATE_NOOP("TUiText", "Pale Blue"), RGB(153, 204, 255)},
    {QT_TRANSLATE_NOOP("TUiText", "Lavender"), RGB(204, 153, 255)},
    {QT_TRANSLATE_NOOP("TUiText", "White"), RGB(255, 255, 255)},
};

// The system colours 0..24 and 26..30 (25 is none).
constexpr TNamedColor cSystemColors[30] = {
    {QT_TRANSLATE_NOOP("TUiText", "Scroll Bar"), clScrollBar},
    {QT_TRANSLATE_NOOP("TUiText", "Background"), clBackground},
    {QT_TRANSLATE_NOOP("TUiText", "Active Caption"), clActiveCaption},
    {QT_TRANSLATE_NOOP("TUiText", "Inactive Caption"), clInactiveCaption},
    {QT_TRANSLATE_NOOP("TUiText", "Menu"), clMenu},
    {QT_TRANSLATE_NOOP("TUiText", "Window"), clWindow},
    {QT_TRANSLATE_NOOP("TUiText", "Window Frame"), clWindowFrame},
    {QT_TRANSLATE_NOOP("TUiText", "Menu Text"), clMenuText},
    {QT_TRANSLATE_NOOP("TUiText", "Window Text"), clWindowText},
    {QT_TRANSLATE_NOOP("TUiText", "Caption Text"), clCaptionText},
    {QT_TRANSLATE_NOOP("TUiText", "Active Border"), clActiveBorder},
    {QT_TRANSLATE_NOOP("TUiText", "Inactive Border"), clInactiveBorder},
    {QT_TRANSLATE_NOOP("TUiText", "App WorkSpace"), clAppWorkSpace},
    {QT_TRANSLATE_NOOP("TUiText", "Highlight"), clHighlight},
    {QT_TRANSLATE_NOOP("TUiText", "Highlight Text"), clHighlightText},
    {QT_TRANSLATE_NOOP("TUiText", "Button Face"), clBtnFace},
    {QT_TRANSLATE_NOOP("TUiText", "Button Shadow"), clBtnShadow},
    {QT_TRANSLATE_NOOP("TUiText", "Gray Text"), clGrayText},
    {QT_TRANSLATE_NOOP("TUiText", "Button Text"), clBtnText},
    {QT_TRANSLATE_NOOP("TUiText", "Inactive Caption Text"), clInactiveCaptionText},
    {QT_TRANSLATE_NOOP("TUiText", "Button Highlight"), clBtnHighlight},
    {QT_TRANSLATE_NOOP("TUiText", "3D Dark Shadow"), cl3DDkShadow},
    {QT_TRANSLATE_NOOP("TUiText", "3D Light"), cl3DLight},
    {QT_TRANSLATE_NOOP("TUiText", "Info Text"), clInfoText},
    {QT_TRANSLATE_NOOP("TUiText", "Info Background"), clInfoBk},
    {QT_TRANSLATE_NOOP("TUiText", "Hot Light"), clHotLight},
    {QT_TRANSLATE_NOOP("TUiText", "Gradient Active Caption"), clGradientActiveCaption},
    {QT_TRANSLATE_NOOP("TUiText", "Gradient Inactive Caption"), clGradientInactiveCaption},
    {QT_TRANSLATE_NOOP("TUiText", "Menu Highlight"), clMenuHighlight},
    {QT_TRANSLATE_NOOP("TUiText", "Menu Bar"), clMenuBar},
};

// Captions used while the matching caption property is empty. Paint translates them on each draw.
const char* const cCaptionNone = QT_TRANSLATE_NOOP("TUiText", "None");
const char* const cCaptionDefault = QT_TRANSLATE_NOOP("TUiText", "Default");
const char* const cCaptionMoreColors = QT_TRANSLATE_NOOP("TUiText", "More Colors...");

QString Text(const char* aSource)
{
    return TUiText::tr(aSource);
}

// Left and top count as inside, right and bottom do not, so neighbouring cells never share a
// pixel: with cells 18 wide, x = 17 is in column 0 and x = 18 in column 1.
bool Contains(const TRect& aRect, const QPoint& aPoint)
{
    return aPoint.x() >= aRect.Left && aPoint.x() < aRect.Right && aPoint.y() >= aRect.Top && aPoint.y() < aRect.Bottom;
}

TRect Shrunk(const TRect& aRect, int aBy)
{
    return aRect.Inflated(-aBy, -aBy);
}

// The pixels a box's one-pixel frame covers.
QRegion FrameRegion(const TRect& aRect)
{
    return QRegion(aRect.ToQRect()).subtracted(QRegion(Shrunk(aRect, 1).ToQRect()));
}

} // namespace

// The frame depends on the style: a style's own colours if one is active, else a flat frame in the
// theme's colour, else a lowered one.
TVcColorPicker::TVcColorPicker(QWidget* aParent) : TVcCustomPanel(aParent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is down, and neither the highlight nor
    // the colour hint would follow the pointer.
    setMouseTracking(true);
    SetBorderWidth(2);
    SetFlatColorAdjustment(0);
    SetPaintClientArea(false);
    SetColor(clWindow);
    if (!StyleServicesEnabled()) {
        SetBorderColor(clWindow);
        SetParentColor(false);
        fThemeBorderColor = clBtnShadow;
        if (ThemeServicesEnabled()) {
            fThemeBorderColor = ThemeColor(this, 0);
            SetBorderOuter(fsFlat);
            SetFlatColor(fThemeBorderColor);
        } else {
            SetBorderOuter(fsLowered);
        }
    } else {
        SetBorderColor(StyleSystemColor(this, clWindow));
        SetParentColor(false);
        fThemeBorderColor = StyleSystemColor(this, clBtnShadow);
        SetBorderOuter(fsFlat);
        SetFlatColor(fThemeBorderColor);
    }
    // Comes last because AutoSizeExtent reads ClientRect and should see the border set up above.
    AdjustSize();
}

// Sets the flat frame again after the base class has loaded, using the border colour the
// constructor remembered.
void TVcColorPicker::Loaded()
{
    TVcCustomPanel::Loaded();
    if (ThemeServicesEnabled()) {
        SetBorderOuter(fsFlat);
        SetFlatColor(fThemeBorderColor);
        SetFlatColorAdjustment(0);
    }
}

// Negative indices and those from 70 up give clNone, so callers may pass any index, the special
// ones included.
TColor TVcColorPicker::CellColor(int aIndex)
{
    if (aIndex >= 0 && aIndex < 40)
        return cStandardColors[aIndex].color;
    if (aIndex >= 40 && aIndex < 70)
        return cSystemColors[aIndex - 40].color;
    return clNone;
}

QString TVcColorPicker::CellName(int aIndex)
{
    if (aIndex >= 0 && aIndex < 40)
        return Text(cStandardColors[aIndex].name);
    if (aIndex >= 40 && aIndex < 70)
        return Text(cSystemColors[aIndex - 40].name);
    return {};
}

// ---- geometry ----

int TVcColorPicker::ButtonHeight() const
{
    // QFontInfo gives the pixel size of the font really in use, even when the font was set in
    // points. A 13 pixel font makes a band 25 pixels high.
    return QFontInfo(font()).pixelSize() + 12;
}

// Divides what the bands leave of the client height into rows. The bands above the grid cost one
// extra pixel together, not one each, which is the same count HitTest uses when it steps past
// them.
TVcColorPicker::TGridMetrics TVcColorPicker::HitMetrics() const
{
    const int bh = ButtonHeight();
    int h = ClientRect().Height();
    if (fShowNoColor)
        h -= bh + 1;
    if (fShowDefaultColor)
        h -= fShowNoColor ? bh : bh + 1;
    if (fShowCustomColor)
        h -= bh;
    // Five standard rows and four system rows share the height, less the 8 pixel separator strip.
    // A height of 170 gives (170 - 8) / 9 = 18. Division rounds down, so a few pixels may be left
    // over.
    const int rh = fShowSystemColors ? (h - 8) / 9 : h / 5;
    return {bh, ClientRect().Width() / 8, rh};
}

// Only shifts the origin. A point outside the client area stays outside and can come out negative.
QPoint TVcColorPicker::ToClient(const QPoint& aWidgetPoint) const
{
    const TRect client = ClientRect();
    return aWidgetPoint - QPoint(client.Left, client.Top);
}

// Peels the bands off from the top, lowering y by each, so that the cells can be tested as if the
// grid began at 0. The point is not checked against the client area: with the no-colour band
// shown, any point above it counts as that band too. Callers that care must check the bounds
// first, as UpdateColorHint does.
int TVcColorPicker::HitTest(const QPoint& aPoint) const
{
    const TGridMetrics m = HitMetrics();
    const int bh = m.buttonHeight;
    int y = aPoint.y();
    const int x = aPoint.x();
    if (fShowNoColor) {
        if (y < bh + 1)
            return cpiNoColor;
        y -= bh + 1;
    }
    if (fShowDefaultColor) {
        const int band = fShowNoColor ? bh : bh + 1;
        if (y < band)
            return cpiDefaultColor;
        y -= band;
    }
    const QPoint p(x, y);
    for (int k = 0; k < 40; ++k)
        if (Contains({m.cellWidth * (k % 8), m.rowHeight * (k / 8), m.cellWidth * (k % 8 + 1),
                      m.rowHeight * (k / 8 + 1)},
                     p))
            return k;
    if (fShowSystemColors) {
        const int top = 5 * m.rowHeight;
        // The strip between the two grids belongs to no colour. It must be the same 8 pixels that
        // HitMetrics takes off the height.
        if (Contains({0, top, ClientRect().Width(), top + 8}, p))
            return cpiNothing;
        for (int c = 0; c < 32; ++c) {
            const TRect cell {m.cellWidth * (c % 8), top + 8 + m.rowHeight * (c / 8), m.cellWidth * (c % 8 + 1),
                              top + 8 + m.rowHeight * (c / 8 + 1)};
            // Four rows of eight make 32 places for 30 colours, so the last two places of the
            // bottom row are empty and yield cpiNothing.
            if (Contains(cell, p))
                return c >= 30 ? cpiNothing : 40 + c;
        }
    }
    // Reached by every point that no band or cell above has claimed. The last bh pixels of the
    // width are the swatch, the rest is the button that opens the dialog.
    if (fShowCustomColor)
        return x < ClientRect().Width() - bh ? cpiMoreColors : cpiCustomColor;
    return cpiNoColor;
}

TRect TVcColorPicker::CellRect(int aIndex) const
{
    if (aIndex < 0 || aIndex >= 70)
        return {};
    const TGridMetrics m = HitMetrics();
    // Works for both grids because 40 is a multiple of 8: index 47 falls in column 7 of row 5, the
    // first system row, and gets the 8 pixels of the strip added to its top.
    int x = m.cellWidth * (aIndex % 8);
    int y = m.rowHeight * (aIndex / 8) + (aIndex >= 40 ? 8 : 0);
    if (fShowNoColor)
        y += m.buttonHeight + 1;
    if (fShowDefaultColor)
        y += m.buttonHeight + 1;
    return {x, y, x + m.cellWidth, y + m.rowHeight};
}

// Cells are 18 pixels square at 96 dpi and grow with the resolution, to 27 at 144 dpi. The client
// offset is added twice, which takes the border to be equally wide on opposite sides.
QSize TVcColorPicker::AutoSizeExtent() const
{
    const int s = 18 * logicalDpiY() / 96;
    const TRect client = ClientRect();
    const int bh = ButtonHeight();
    int w = 8 * s + 2 * client.Left;
    int h = 5 * s + 2 * client.Top;
    if (fShowSystemColors)
        h += 4 * s + 8;
    if (fShowNoColor)
        h += bh + 1;
    if (fShowDefaultColor)
        h += bh + 1;
    if (fShowCustomColor)
        h += bh;
    return {w, h};
}

void TVcColorPicker::AdjustSize()
{
    if (!fAutoSize)
        return;
    const QSize size = AutoSizeExtent();
    // Setting bounds only on a real difference lets Realign call this every time without starting
    // another resize.
    if (size != this->size())
        SetBounds(x(), y(), size.width(), size.height());
}

void TVcColorPicker::SetAutoSize(bool aValue)
{
    fAutoSize = aValue;
    AdjustSize();
}

void TVcColorPicker::Realign()
{
    TVcCustomPanel::Realign();
    AdjustSize();
}

// ---- properties ----

TColor TVcColorPicker::SelectedColor() const
{
    // The special indices are resolved here; cells, and cpiNoCell by way of the range check in
    // CellColor, take the default branch. The default and custom colours are read when asked for,
    // so changing one changes the result without a new selection.
    switch (fSelColorIndex) {
    case cpiNothing:
    case cpiNoColor: return clNone;
    case cpiDefaultColor: return fDefaultColor;
    case cpiMoreColors:
    case cpiCustomColor: return fCustomColor;
    default: return CellColor(fSelColorIndex);
    }
}

void TVcColorPicker::SetSelectedColor(TColor aValue)
{
    // cpiNoColor doubles as "not found yet" in the searches below, and is the final answer for
    // clNone.
    int index = cpiNoColor;
    if (aValue != clNone) {
        // The default button wins over any cell of the same colour. Both sides are resolved to
        // RGB, so a system constant matches a plain value that looks the same.
        if (fShowDefaultColor && ColorToRGB(aValue) == ColorToRGB(fDefaultColor))
            index = cpiDefaultColor;
        // System colours are matched by constant, not by looks: clWindow selects cell 45, while
        // the plain RGB value it stands for goes on to the standard cells. With the system grid
        // hidden, clWindow is resolved and searched there as well.
        if (index == cpiNoColor && fShowSystemColors)
            for (int i = 0; i < 30; ++i)
                if (cSystemColors[i].color == aValue) {
                    index = 40 + i;
                    break;
                }
        if (index == cpiNoColor) {
            const TColor rgb = ColorToRGB(aValue);
            for (int i = 0; i < 40; ++i)
                if (cStandardColors[i].color == rgb) {
                    index = i;
                    break;
                }
            if (index == cpiNoColor) {
                // The colour is stored before the index is set, because SetSelColorIndex fires
                // OnChange and a handler reading SelectedColor must already get the new one.
                SetCustomColor(rgb);
                index = cpiCustomColor;
            }
        }
    }
    SetSelColorIndex(index);
}

void TVcColorPicker::SetSelColorIndex(int aValue)
{
    if (aValue == fSelColorIndex && aValue != cpiCustomColor)
        return;
    // The index is in place before Change runs, so a handler sees the new selection.
    fSelColorIndex = aValue;
    update();
    Change();
}

void TVcColorPicker::SetHighlightColorIndex(int aValue)
{
    if (aValue == fHighlightColorIndex)
        return;
    fHighlightColorIndex = aValue;
    update();
}

void TVcColorPicker::Change()
{
    // Calling an empty std::function throws, hence the test; the other callbacks are guarded in
    // the same way.
    if (OnChange)
        OnChange();
}

void TVcColorPicker::SetCustomColor(TColor aValue)
{
    // Neither selects the swatch nor fires OnChange; callers that want this follow up with
    // SetSelColorIndex(cpiCustomColor).
    fCustomColor = aValue;
    if (fShowCustomColor)
        update();
}

void TVcColorPicker::SetDefaultColor(TColor aValue)
{
    fDefaultColor = aValue;
    if (fShowDefaultColor)
        update();
}

// Setters for values that affect painting alone. The band setters further down also call
// AdjustSize, since showing or hiding a band changes the height.
#define VC_PICKER_SETTER(Setter, Field, Type) \
    void TVcColorPicker::Setter(Type aValue)  \
    {                                         \
        if (aValue == Field)                  \
            return;                           \
        Field = aValue;                       \
        update();                             \
    }
VC_PICKER_SETTER(SetButtonColor, fButtonColor, TColor)
VC_PICKER_SETTER(SetButtonFontColor, fButtonFontColor, TColor)
VC_PICKER_SETTER(SetCustomColorCaption, fCustomColorCaption, const QString&)
VC_PICKER_SETTER(SetDefaultColorCaption, fDefaultColorCaption, const QString&)
VC_PICKER_SETTER(SetNoColorCaption, fNoColorCaption, const QString&)
#undef VC_PICKER_SETTER

#define VC_PICKER_BAND(Setter, Field)        \
    void TVcColorPicker::Setter(bool aValue) \
    {                                        \
        if (aValue == Field)                 \
            return;                          \
        Field = aValue;                      \
        AdjustSize();                        \
        update();                            \
    }
VC_PICKER_BAND(SetShowCustomColor, fShowCustomColor)
VC_PICKER_BAND(SetShowDefaultColor, fShowDefaultColor)
VC_PICKER_BAND(SetShowNoColor, fShowNoColor)
VC_PICKER_BAND(SetShowSystemColors, fShowSystemColors)
#undef VC_PICKER_BAND

// ---- the colour dialog ----

void TVcColorPicker::MoreColors()
{
    // The dialog has the picker as its parent and is also held by the pointer, which deletes it on
    // every way out; a deleted QObject leaves its parent's list, so it is not deleted twice.
    auto dialog = std::make_unique<QColorDialog>(this);
    dialog->setCurrentColor(ToQColor(SelectedColor()));
    // QColorDialog keeps its custom colours in static storage shared by the whole application, so
    // they are loaded before each run. A slot for which ColorOf returns false keeps what it had.
    if (fCustomColors)
        for (int i = 0; i < 16; ++i) {
            TColor c = clWhite;
            if (fCustomColors->ColorOf(i, c))
                QColorDialog::setCustomColor(i, ToQColor(c));
        }
    // The desktop dialog opens with its custom colours in full; the other
    // options have no counterpart there.
    if (dialog->exec() != QDialog::Accepted)
        return;
    // Tested again because exec runs an event loop, in which the colour store may be destroyed;
    // the QPointer is then null.
    if (fCustomColors)
        for (int i = 0; i < 16; ++i)
            fCustomColors->SetColorOf(i, QColorToColor(QColorDialog::customColor(i)));
    // Colour first, index second. SetSelColorIndex lets cpiCustomColor through even when it is
    // already selected, so picking a second custom colour is reported too.
    SetCustomColor(QColorToColor(dialog->selectedColor().isValid() ? dialog->selectedColor() : dialog->currentColor()));
    SetSelColorIndex(cpiCustomColor);
}

// ---- painting ----

void TVcColorPicker::DrawCaptionButton(QPainter& aCanvas, QRegion& aFree, const TRect& aRect, const QString& aCaption)
{
    TColor frame, face, text;
    if (!StyleServicesEnabled() || !StyleUsesClientColor(this)) {
        frame = FlatColor();
        face = fButtonColor;
    } else {
        frame = StyleSystemColor(this, clBtnShadow);
        face = StyleElementColor(this, scButtonNormal);
    }
    if (!StyleServicesEnabled() || !StyleUsesFontColor(this))
        text = fButtonFontColor;
    else
        text = StyleFontColor(this, sfButtonTextNormal);
    // Painting is confined to what earlier steps left free. The button's rectangle leaves the
    // region only after the caption is drawn, or the text would be clipped away.
    aCanvas.setClipRegion(aFree);
    const TRect inside = DrawFilledBox(aCanvas, aRect, frame, face);
    aCanvas.setPen(ToQColor(text));
    DrawTextInRect(aCanvas, aCaption, inside, dtCenter | dtVCenter | dtSingleLine);
    aFree -= aRect.ToQRect();
}

void TVcColorPicker::Paint(QPainter& aCanvas)
{
    const TRect whole = ControlRect();
    const TRect client = ClientRect();
    const TColor back = StyleSystemColor(this, Color());
    // 1. The frame, and what lies between it and the client area.
    if (StyleServicesEnabled()) {
        aCanvas.fillRect(whole.ToQRect(), ToQColor(back));
        DrawOutlineBox(aCanvas, whole, StyleElementColor(this, scButtonDisabled));
    } else {
        TVcCustomPanel::Paint(aCanvas);
    }
    // 2.
    aCanvas.setFont(font());

    const TColor highlight = StyleSystemColor(this, clHighlight);
    const TColor selectedFrame = DarkenColor(highlight, 20);
    const TColor window = StyleSystemColor(this, clWindow);
    const TColor shadow = StyleSystemColor(this, clBtnShadow);
    const int bh = ButtonHeight();
    const int left = client.Left;
    const int w = client.Width();
    int h = client.Height();
    for (const bool shown : {fShowNoColor, fShowDefaultColor, fShowCustomColor})
        if (shown)
            h -= bh;
    const int rh = fShowSystemColors ? (h - 8) / 9 : h / 5;
    const int cw = w / 8;

    // What is drawn first stays: everything drawn leaves the free region.
    QRegion free(client.ToQRect());
    // Painting runs front to back: each box is clipped to the free region and then taken out of
    // it. Things on top must therefore be drawn first, and a larger box drawn later shows only
    // around them.
    auto filledBox = [&](const TRect& aRect, TColor aFrame, TColor aFill) {
        aCanvas.setClipRegion(free);
        DrawFilledBox(aCanvas, aRect, aFrame, aFill);
        free -= aRect.ToQRect();
    };
    auto outlineBox = [&](const TRect& aRect, TColor aColor) {
        aCanvas.setClipRegion(free);
        DrawOutlineBox(aCanvas, aRect, aColor);
        // Only the frame's own pixels are taken out; the inside stays free for the background fill
        // at the end.
        free -= FrameRegion(aRect);
    };
    auto ring = [&](int aIndex, const TRect& aRect) {
        // Selection takes precedence over highlight. The box fills the whole rectangle, but the
        // swatch already drawn is clipped out: in an 18 pixel cell the 12 pixel swatch stays and a
        // rim of 3 pixels appears around it.
        if (fSelColorIndex == aIndex)
            filledBox(aRect, selectedFrame, highlight);
        else if (fHighlightColorIndex == aIndex)
            filledBox(aRect, highlight, window);
    };

    int y = client.Top;
    // 3. No-colour button.
    if (fShowNoColor) {
        const TRect band {left, y, left + w, y + bh};
        DrawCaptionButton(aCanvas, free, Shrunk(band, 3), fNoColorCaption.isEmpty() ? Text(cCaptionNone) : fNoColorCaption);
        ring(cpiNoColor, Shrunk(band, 1));
        y += bh;
    }
    // 4. Default button: a caption and a swatch at its right end.
    if (fShowDefaultColor) {
        const TRect band {left, y, left + w, y + bh};
        const TRect square {band.Right - bh, band.Top, band.Right, band.Bottom};
        filledBox(Shrunk(square, 3), shadow, fDefaultColor);
        DrawCaptionButton(aCanvas, free, Shrunk({band.Left, band.Top, square.Left, band.Bottom}, 3),
                          fDefaultColorCaption.isEmpty() ? Text(cCaptionDefault) : fDefaultColorCaption);
        // A selected default colour is marked around the swatch alone, a highlighted one by an
        // outline round the whole band.
        if (fSelColorIndex == cpiDefaultColor)
            filledBox(Shrunk(square, 1), selectedFrame, highlight);
        else if (fHighlightColorIndex == cpiDefaultColor)
            outlineBox(Shrunk(band, 1), highlight);
        y += bh;
    }
    const int gridTop = y;
    // 5. Custom band at the bottom: the more-colours button and the custom swatch.
    if (fShowCustomColor) {
        const TRect band {left, client.Bottom - bh, left + w, client.Bottom};
        const TRect square {band.Right - bh, band.Top, band.Right, band.Bottom};
        const TRect caption = Shrunk({band.Left, band.Top, square.Left, band.Bottom}, 3);
        filledBox(Shrunk(square, 3), shadow, fCustomColor);
        DrawCaptionButton(aCanvas, free, caption,
                          fCustomColorCaption.isEmpty() ? Text(cCaptionMoreColors) : fCustomColorCaption);
        ring(cpiCustomColor, Shrunk(square, 1));
        // A press or drag never makes this button the selected index, so it gets a highlight
        // outline and no selection ring.
        if (fHighlightColorIndex == cpiMoreColors)
            outlineBox(caption.Inflated(2, 2), highlight);
    }
    // 6. and 7. The cells: a swatch each, the ring of the selected or highlighted one.
    auto cell = [&](int aIndex, const TRect& aRect) {
        filledBox(Shrunk(aRect, 3), shadow, CellColor(aIndex));
        ring(aIndex, aRect);
    };
    for (int k = 0; k < 40; ++k) {
        const int x = left + cw * (k % 8);
        const int top = gridTop + rh * (k / 8);
        cell(k, {x, top, x + cw, top + rh});
    }
    if (fShowSystemColors) {
        // Halfway down the 8 pixel strip.
        const int line = gridTop + 5 * rh + 4;
        aCanvas.setClipRegion(free);
        aCanvas.fillRect(left + 3, line, std::max(0, w - 3), 1, ToQColor(shadow));
        // The separator is kept too, or the last fill would cover it.
        free -= QRect(left + 3, line, std::max(0, w - 3), 1);
        // Painted upwards from the bottom of the free area.
        const int systemTop = gridTop + h - 4 * rh;
        // These rows are aligned to the bottom, so pixels lost in rounding the row height widen
        // the strip. With h = 171, rh is 163 / 9 = 18 and the rows start at 171 - 72 = 99, one
        // pixel below 5 * 18 + 8 = 98.
        for (int k = 40; k < 70; ++k) {
            const int x = left + cw * ((k - 40) % 8);
            const int top = systemTop + rh * ((k - 40) / 8);
            cell(k, {x, top, x + cw, top + rh});
        }
    }
    // 8. The gaps.
    aCanvas.setClipRegion(free);
    // Covers the whole client area, yet only pixels no earlier step has claimed are still in the
    // clip region.
    aCanvas.fillRect(client.ToQRect(), ToQColor(back));
    aCanvas.setClipping(false);
}

// ---- mouse and keyboard ----

void TVcColorPicker::PressAt(const QPoint& aWidgetPoint)
{
    if (!fIsPopup && isVisible())
        setFocus(Qt::MouseFocusReason);
    const int index = HitTest(ToClient(aWidgetPoint));
    if (index == cpiNothing)
        return;
    // Returns without selecting the button itself: MoreColors selects the custom swatch if the
    // dialog is confirmed, and a cancelled dialog leaves the selection alone. The highlight is
    // dropped first, so it does not linger behind the dialog.
    if (index == cpiMoreColors) {
        SetHighlightColorIndex(cpiNoCell);
        update();
        MoreColors();
        return;
    }
    SetSelColorIndex(index);
}

void TVcColorPicker::mousePressEvent(QMouseEvent* aEvent)
{
    if (aEvent->button() == Qt::LeftButton)
        PressAt(aEvent->position().toPoint());
    else if (!fIsPopup && isVisible())
        setFocus(Qt::MouseFocusReason);
    TVcCustomPanel::mousePressEvent(aEvent);
}

void TVcColorPicker::mouseDoubleClickEvent(QMouseEvent* aEvent)
{
    // The second press of a double click selects as any press does.
    if (aEvent->button() == Qt::LeftButton)
        PressAt(aEvent->position().toPoint());
    // Runs after the press has been handled, so the handler finds the new selection. It fires for
    // every mouse button.
    if (OnDblClick)
        OnDblClick();
}

void TVcColorPicker::mouseMoveEvent(QMouseEvent* aEvent)
{
    const QPoint p = aEvent->position().toPoint();
    if (fShowColorHints)
        UpdateColorHint(p);
    const int index = HitTest(ToClient(p));
    if (aEvent->buttons() & Qt::LeftButton) {
        // Dragging with the left button selects each cell it crosses and fires OnChange for each
        // change. The dialog button is left out, as only a press may open the dialog.
        if (index != cpiMoreColors)
            SetSelColorIndex(index);
    } else {
        SetHighlightColorIndex(index);
    }
    TVcCustomPanel::mouseMoveEvent(aEvent);
}

void TVcColorPicker::enterEvent(QEnterEvent* aEvent)
{
    TVcCustomPanel::enterEvent(aEvent);
    // Shows the hint on entry, without waiting for the first move.
    if (fShowColorHints)
        UpdateColorHint(CursorPosition());
}

void TVcColorPicker::leaveEvent(QEvent* aEvent)
{
    TVcCustomPanel::leaveEvent(aEvent);
    SetHighlightColorIndex(cpiNoCell);
    update();
    if (fHintWnd)
        fHintWnd->hide();
}

void TVcColorPicker::focusInEvent(QFocusEvent* aEvent)
{
    TVcCustomPanel::focusInEvent(aEvent);
    update();
}

void TVcColorPicker::focusOutEvent(QFocusEvent* aEvent)
{
    TVcCustomPanel::focusOutEvent(aEvent);
    update();
}

void TVcColorPicker::changeEvent(QEvent* aEvent)
{
    TVcCustomPanel::changeEvent(aEvent);
    // The band height comes from the font, so both the automatic size and the layout change with
    // it.
    if (aEvent->type() == QEvent::FontChange) {
        AdjustSize();
        update();
    }
}

// Computes the index an arrow key leads to without storing it. The order is no-colour button,
// default button, cells, custom swatch; bands that are hidden are skipped, and at either end the
// index stays as it is.
int TVcColorPicker::KeyTarget(int aKey) const
{
    const int s = fSelColorIndex;
    const bool sys = fShowSystemColors;
    const int last = sys ? 69 : 39;
    // Keys never take the index outside the defined values: from the
    // separator strip, the empty cells or the more-colours button it stays.
    if (s == cpiMoreColors || s == cpiNothing || s < cpiNothing || s > 69)
        return s;
    switch (aKey) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (s == cpiDefaultColor)
            return fShowNoColor ? cpiNoColor : s;
        if (s == cpiCustomColor)
            return last;
        if (s == cpiNoColor)
            return s;
        // The negative indices have been dealt with by now, so s < 8 means the top row.
        if ((aKey == Qt::Key_Left && s == 0) || (aKey == Qt::Key_Up && s < 8))
            return fShowDefaultColor ? cpiDefaultColor : fShowNoColor ? cpiNoColor : s;
        return aKey == Qt::Key_Left ? s - 1 : s - 8;
    case Qt::Key_Right:
        if (s == cpiNoColor)
            return fShowDefaultColor ? cpiDefaultColor : 0;
        if (s == cpiDefaultColor)
            return 0;
        if (s == cpiCustomColor)
            return s;
        if (s == 39)
            return sys ? 40 : fShowCustomColor ? cpiCustomColor : s;
        if (s == 69)
            return fShowCustomColor ? cpiCustomColor : s;
        return s + 1;
    case Qt::Key_Down:
        if (s == cpiNoColor)
            return fShowDefaultColor ? cpiDefaultColor : 0;
        // The default swatch sits at the right end of its band, so moving down leads to the last
        // cell of the first row, whereas moving right leads to cell 0.
        if (s == cpiDefaultColor)
            return 7;
        if (s == cpiCustomColor)
            return s;
        if (s >= 32 && s <= 39)
            return sys ? s + 8 : fShowCustomColor ? cpiCustomColor : s;
        // From 62 on there is no cell below: 61 leads to 69, but 62 would lead to 70, one of the
        // empty places.
        if (s >= 62)
            return fShowCustomColor ? cpiCustomColor : s;
        return s + 8;
    default:
        return s;
    }
}

void TVcColorPicker::keyPressEvent(QKeyEvent* aEvent)
{
    TVcCustomPanel::keyPressEvent(aEvent);
    // Only these three modifiers are refused. The keypad modifier is let through, so keypad Enter
    // and keypad arrows work.
    if (aEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    switch (aEvent->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        SetSelColorIndex(KeyTarget(aEvent->key()));
        // Accepted after the base class has had the event, since QWidget's own handler ignores it
        // and the key would otherwise travel on to the parent.
        aEvent->accept();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnClick)
            OnClick();
        aEvent->accept();
        break;
    default:
        break;
    }
}

// ---- the colour hint ----

void TVcColorPicker::UpdateColorHint(const QPoint& aPoint)
{
    const int index = HitTest(ToClient(aPoint));
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // The bounds are checked here because HitTest does not do so. The hint is also kept away while
    // another application is active.
    if (index >= 0 && Contains(ClientRect(), aPoint) && active) {
        if (!fHintWnd) {
            // The tool tip flag makes the label a window of its own, positioned in screen
            // coordinates, while the picker remains its parent and deletes it.
            fHintWnd = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
            fHintWnd->setObjectName(QStringLiteral("ColorHint"));
            fHintWnd->setAutoFillBackground(true);
            QPalette pal = fHintWnd->palette();
            // A label paints with the Window and WindowText roles, so the tool tip colours are
            // copied into those.
            pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
            pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
            fHintWnd->setPalette(pal);
            fHintWnd->setMargin(2);
        }
        fHintWnd->setText(CellName(index));
        fHintWnd->setFont(font());
        if (const QScreen* s = screen())
            fHintWnd->setMaximumWidth(s->geometry().width());
        // Has to follow the text, font and maximum width, all of which go into the size.
        fHintWnd->adjustSize();
        const TRect cell = CellRect(index);
        const TRect client = ClientRect();
        // CellRect is relative to the client area, so the client offset is added back before
        // mapping to the screen. The hint is tied to the cell, not the pointer, and stays put
        // while the pointer moves within one cell.
        const QPoint spot = mapToGlobal(QPoint(client.Left + cell.Left, client.Top + cell.Bottom)) + QPoint(4, 12);
        if (fHintWnd->isVisible() && fHintWnd->pos() == spot)
            return;
        fHintWnd->move(spot);
        fHintWnd->show();
        return;
    }
    if (fHintWnd)
        fHintWnd->hide();
    update();
}

} // namespace Vc
