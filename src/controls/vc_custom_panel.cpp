/*
 * Implements a panel that draws its own border, background, grid and caption, lays out aligned
 * children inside the border, and can draw caption strips for docked controls. Property setters
 * store a value and then either repaint or, when the border geometry changes, realign the children
 * as well. Painting picks its colours from the panel's fields or from the active style, draws the
 * border, and works inside the rectangle that is left. A frame controller can push border and
 * colour settings into the panel, and enabled, style and theme changes arrive through changeEvent.
 */
#include "controls/vc_custom_panel.h"

#include "controls/control_props.h"
#include "controls/vc_colors.h"
#include "platform/vesk_error.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QVariant>

namespace Vc
{

namespace {

// Space one frame takes on each side it is drawn on. AdjustBorderRect relies on these widths for
// the child layout, so they have to agree with what the border drawing uses up.
int FrameWidth(TFrameStyleEx aStyle, int aBevelWidth)
{
    switch (aStyle) {
    case fsNone: return 0;
    case fsFlat: return 1;
    case fsStatus:
    case fsPopup: return aBevelWidth;
    default: return 2;
    }
}

} // namespace

// ---- TVcPanelDockManager ----

TVcPanelDockManager::TVcPanelDockManager(TVcCustomPanel* aPanel)
    : fPanel(aPanel), fFont(QStringLiteral("Verdana"), 8), fCloseFont(QStringLiteral("Marlett"), 8)
{
}

// A control docked in a top or bottom panel gets its caption strip down the left side; with other
// alignments the strip lies across the top. AdjustDockRect, CloseBox and PaintDockFrame share this
// choice and must agree on it.
bool TVcPanelDockManager::VerticalGrabber() const
{
    const TAlign align = ControlAlign(fPanel);
    return align == alTop || align == alBottom;
}

void TVcPanelDockManager::AdjustDockRect(QWidget*, TRect& aRect) const
{
    if (VerticalGrabber())
        aRect.Left += fGrabberSize;
    else
        aRect.Top += fGrabberSize;
}

// The box is 11 pixels high in both layouts, from Top + 1 to Top + 12. It sits at the top of a
// vertical strip and at the right end of a horizontal one.
TRect TVcPanelDockManager::CloseBox(const TRect& aRect) const
{
    if (VerticalGrabber())
        return {aRect.Left + 1, aRect.Top + 1, aRect.Left + fGrabberSize - 2, aRect.Top + 12};
    return {aRect.Right - fGrabberSize - 1, aRect.Top + 1, aRect.Right - 2, aRect.Top + 12};
}

void TVcPanelDockManager::PaintDockFrame(QPainter& aCanvas, QWidget* aControl, const TRect& aRect) const
{
    if (!fPanel->ShowDockClientCaptions() || !aControl)
        return;
    // The strip counts as active when the focus is on the docked control itself or on a widget
    // inside it.
    const bool active = aControl->hasFocus() || aControl->isAncestorOf(QApplication::focusWidget());
    const QColor back = ToQColor(active ? clActiveCaption : clInactiveCaption);
    const QColor text = ToQColor(active ? clCaptionText : clInactiveCaptionText);
    const QString caption = aControl->windowTitle();
    const TRect close = CloseBox(aRect);
    aCanvas.save();
    aCanvas.setPen(text);
    if (VerticalGrabber()) {
        const TRect strip {aRect.Left, aRect.Top, aRect.Left + fGrabberSize, aRect.Bottom};
        aCanvas.fillRect(strip.ToQRect(), back);
        // Bottom-up text, its baseline 2 pixels left of the strip's right edge.
        const TAngledFont font = CreateAngledFont(fFont, 90);
        aCanvas.setFont(font.Font);
        aCanvas.save();
        aCanvas.translate(strip.Right - 2, strip.Bottom - 3);
        // The escapement is in tenths of a degree, and Qt turns clockwise for positive angles,
        // hence the division and the minus sign: 900 turns the canvas by -90, so x runs up the
        // strip.
        aCanvas.rotate(-font.Escapement / 10.0);
        // In the turned coordinates the clip starts at the text origin and ends at the lower edge
        // of the close box, so a long caption cannot run into the cross.
        aCanvas.setClipRect(QRect(0, -fGrabberSize, std::max(0, strip.Bottom - 3 - close.Bottom), fGrabberSize));
        aCanvas.drawText(0, 0, caption);
        // Undoes the turn and the clip while keeping the pen, because the cross below is drawn in
        // panel coordinates.
        aCanvas.restore();
    } else {
        const TRect strip {aRect.Left, aRect.Top, aRect.Right, aRect.Top + fGrabberSize};
        aCanvas.fillRect(strip.ToQRect(), back);
        aCanvas.setFont(fFont);
        // The text rectangle ends at close.Left; max keeps its width from going negative on a
        // narrow strip.
        const QRect textRect(strip.Left + 2, strip.Top, std::max(0, close.Left - strip.Left - 2), fGrabberSize);
        aCanvas.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    }
    // The close glyph: a cross in the box.
    const QRect box = close.ToQRect().adjusted(2, 2, -2, -2);
    if (box.width() > 0 && box.height() > 0) {
        aCanvas.drawLine(box.topLeft(), box.bottomRight());
        aCanvas.drawLine(box.topRight(), box.bottomLeft());
    }
    aCanvas.restore();
}

// ---- TVcCustomPanel ----

TVcCustomPanel::TVcCustomPanel(QWidget* aParent) : QWidget(aParent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

// Unregisters the panel so that the controller does not go on addressing a destroyed control.
TVcCustomPanel::~TVcCustomPanel()
{
    if (fFrameController)
        fFrameController->RemoveControl(this);
}

void TVcCustomPanel::Loaded()
{
    // The panel's own colour has to be saved first, because UpdatePanelColor may replace fColor
    // with the style's.
    fPanelColor = fColor;
    UpdatePanelColor();
}

// fColor is the colour in effect and fPanelColor the one to return to. The style's button face
// takes over just while the style is on and seClient is set; otherwise the saved colour comes
// back.
void TVcCustomPanel::UpdatePanelColor()
{
    if (!StyleServicesEnabled() || !fStyleElements.testFlag(seClient))
        fColor = fPanelColor;
    else
        fColor = StyleSystemColor(this, clBtnFace);
}

// The parent can be any widget; its colour is read through the property "Color", and button face
// stands in when there is no parent or no such property.
TColor TVcCustomPanel::ParentControlColor() const
{
    const QVariant v = parentWidget() ? parentWidget()->property("Color") : QVariant();
    return v.isValid() ? TColor(v.toUInt()) : clBtnFace;
}

TRect TVcCustomPanel::ControlRect() const
{
    return {0, 0, width(), height()};
}

// The border width shrinks all four sides, while the two frames count just on the sides in
// fBorderSides. A 100 by 50 panel with border width 3, a flat outer frame, no inner frame and all
// sides set leaves {4, 4, 96, 46}.
void TVcCustomPanel::AdjustBorderRect(TRect& aRect, bool aIncludeBorderWidth) const
{
    if (aIncludeBorderWidth)
        aRect = aRect.Inflated(-fBorderWidth, -fBorderWidth);
    for (const TFrameStyleEx style : {fBorderOuter, fBorderInner}) {
        const int w = FrameWidth(style, fBevelWidth);
        if (fBorderSides & sdLeft)
            aRect.Left += w;
        if (fBorderSides & sdTop)
            aRect.Top += w;
        if (fBorderSides & sdRight)
            aRect.Right -= w;
        if (fBorderSides & sdBottom)
            aRect.Bottom -= w;
    }
}

TRect TVcCustomPanel::ClientRect() const
{
    TRect r = ControlRect();
    AdjustBorderRect(r, true);
    return r;
}

// Keeps the docked edge in place when the size changes. A bottom-aligned panel asked to go from
// height 40 to 60 at top 100 is moved to top 80, so its lower edge stays at 140.
void TVcCustomPanel::SetBounds(int aLeft, int aTop, int aWidth, int aHeight)
{
    const TAlign align = ControlAlign(this);
    if (align == alBottom && aHeight != height())
        aTop -= aHeight - height();
    if (align == alRight && aWidth != width())
        aLeft -= aWidth - width();
    setGeometry(aLeft, aTop, aWidth, aHeight);
}

// Each aligned child takes a slice off the remaining area. The passes fix the priority: top and
// bottom children get the full width, left and right ones the height that is left, and client
// children the rest. Within a pass the order of the child list decides.
void TVcCustomPanel::AlignControls()
{
    TRect area = ClientRect();
    // Margins come off the slice here, and outer adds them to the slice beforehand, so the child
    // keeps its own size: height 20 with margins 3 and 3 takes a slice of 26 and is set to 20
    // again.
    auto place = [](QWidget* aChild, TRect aRect) {
        if (ControlAlignWithMargins(aChild)) {
            const QMargins m = ControlMargins(aChild);
            aRect = {aRect.Left + m.left(), aRect.Top + m.top(), aRect.Right - m.right(), aRect.Bottom - m.bottom()};
        }
        // When the area is used up the slices can turn negative, so the size is held at 0.
        aChild->setGeometry(aRect.Left, aRect.Top, std::max(0, aRect.Width()), std::max(0, aRect.Height()));
    };
    auto outer = [](QWidget* aChild, int aSize, bool aVertical) {
        if (!ControlAlignWithMargins(aChild))
            return aSize;
        const QMargins m = ControlMargins(aChild);
        return aSize + (aVertical ? m.top() + m.bottom() : m.left() + m.right());
    };
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const TAlign pass : {alTop, alBottom, alLeft, alRight, alClient})
        for (QWidget* child : children) {
            // Separate windows and hidden children take no space, and a child whose alignment
            // matches no pass keeps its position.
            if (child->isWindow() || child->isHidden() || ControlAlign(child) != pass)
                continue;
            switch (pass) {
            case alTop: {
                const int h = outer(child, child->height(), true);
                place(child, {area.Left, area.Top, area.Right, area.Top + h});
                area.Top += h;
                break;
            }
            case alBottom: {
                const int h = outer(child, child->height(), true);
                place(child, {area.Left, area.Bottom - h, area.Right, area.Bottom});
                area.Bottom -= h;
                break;
            }
            case alLeft: {
                const int w = outer(child, child->width(), false);
                place(child, {area.Left, area.Top, area.Left + w, area.Bottom});
                area.Left += w;
                break;
            }
            case alRight: {
                const int w = outer(child, child->width(), false);
                place(child, {area.Right - w, area.Top, area.Right, area.Bottom});
                area.Right -= w;
                break;
            }
            default:
                // The area is not reduced here, so several client children get the same rectangle
                // on top of each other.
                place(child, area);
                break;
            }
        }
}

// For changes that move the inner edge of the border: the children need new places and the border
// itself a repaint.
void TVcCustomPanel::Realign()
{
    AlignControls();
    update();
}

QPoint TVcCustomPanel::CursorPosition() const
{
    return mapFromGlobal(QCursor::pos());
}

// Setters store and repaint only on a change.
#define VC_PANEL_SETTER(Setter, Field, Type) \
    void TVcCustomPanel::Setter(Type aValue) \
    {                                        \
        if (aValue == Field)                 \
            return;                          \
        Field = aValue;                      \
        update();                            \
    }

// These properties do not enter into ClientRect, so a repaint is enough. One that does needs a
// setter that ends in Realign, like those for the border below.
VC_PANEL_SETTER(SetAlignment, fAlignment, TAlignment)
VC_PANEL_SETTER(SetAlignmentVertical, fAlignmentVertical, TVerticalAlignment)
VC_PANEL_SETTER(SetBorderColor, fBorderColor, TColor)
VC_PANEL_SETTER(SetBorderHighlight, fBorderHighlight, TColor)
VC_PANEL_SETTER(SetBorderShadow, fBorderShadow, TColor)
VC_PANEL_SETTER(SetCaption, fCaption, const QString&)
VC_PANEL_SETTER(SetFlatColor, fFlatColor, TColor)
VC_PANEL_SETTER(SetGradientColorStyle, fGradientColorStyle, TVcGradientColorStyle)
VC_PANEL_SETTER(SetGridColor, fGridColor, TColor)
VC_PANEL_SETTER(SetGridStyle, fGridStyle, TVcGridStyle)
VC_PANEL_SETTER(SetGridXSize, fGridXSize, quint16)
VC_PANEL_SETTER(SetGridYSize, fGridYSize, quint16)
VC_PANEL_SETTER(SetPaintClientArea, fPaintClientArea, bool)
VC_PANEL_SETTER(SetShowGrid, fShowGrid, bool)
VC_PANEL_SETTER(SetTextMargin, fTextMargin, int)
VC_PANEL_SETTER(SetTextMarginVertical, fTextMarginVertical, int)
VC_PANEL_SETTER(SetVisualStyle, fVisualStyle, TVcVisualStyle)
VC_PANEL_SETTER(SetWordWrap, fWordWrap, bool)
VC_PANEL_SETTER(SetShowDockClientCaptions, fShowDockClientCaptions, bool)
#undef VC_PANEL_SETTER

void TVcCustomPanel::SetBevelWidth(int aValue)
{
    if (aValue == fBevelWidth || aValue < 0)
        return;
    fBevelWidth = aValue;
    Realign();
}

void TVcCustomPanel::SetBorderWidth(int aValue)
{
    if (aValue == fBorderWidth || aValue < 0)
        return;
    fBorderWidth = aValue;
    Realign();
}

void TVcCustomPanel::SetBorderInner(TFrameStyleEx aValue)
{
    if (aValue == fBorderInner)
        return;
    fBorderInner = aValue;
    Realign();
}

void TVcCustomPanel::SetBorderOuter(TFrameStyleEx aValue)
{
    if (aValue == fBorderOuter)
        return;
    fBorderOuter = aValue;
    Realign();
}

void TVcCustomPanel::SetBorderSides(TSides aValue)
{
    if (aValue == fBorderSides)
        return;
    fBorderSides = aValue;
    Realign();
}

void TVcCustomPanel::SetFlatColorAdjustment(int aValue)
{
    // The same range as in ShiftColorLuminance, which Paint calls with this value, so a bad value
    // is refused when it is set and not in the middle of painting.
    if (aValue < -255 || aValue > 255)
        throw EVeskError(QStringLiteral("TVcCustomPanel.SetFlatColorAdjustment: Range check error (%1)").arg(aValue));
    if (aValue == fFlatColorAdjustment)
        return;
    fFlatColorAdjustment = aValue;
    update();
}

void TVcCustomPanel::SetColor(TColor aValue)
{
    // Cleared before the comparison, so setting the colour the panel already has still detaches it
    // from the parent's colour.
    fParentColor = false;
    if (aValue == fColor)
        return;
    fColor = aValue;
    // Under the system look the user's colour is the panel colour.
    if (!StyleServicesEnabled())
        fPanelColor = aValue;
    update();
}

void TVcCustomPanel::SetParentColor(bool aValue)
{
    if (aValue == fParentColor)
        return;
    fParentColor = aValue;
    // The parent's colour is copied once at this moment; a panel without a parent just records the
    // flag.
    if (aValue && parentWidget()) {
        fColor = ParentControlColor();
        if (!StyleServicesEnabled())
            fPanelColor = fColor;
    }
    update();
}

void TVcCustomPanel::SetStyleElements(TStyleElements aValue)
{
    if (aValue == fStyleElements)
        return;
    fStyleElements = aValue;
    UpdatePanelColor();
    update();
}

void TVcCustomPanel::SetGradientColorStart(TColor aValue)
{
    if (aValue == fGradientColorStart)
        return;
    fGradientColorStart = aValue;
    update();
    // Children that let the gradient show through have to be repainted with it.
    InvalidateTransparentChildren(this);
}

void TVcCustomPanel::SetGradientColorStop(TColor aValue)
{
    if (aValue == fGradientColorStop)
        return;
    fGradientColorStop = aValue;
    update();
    InvalidateTransparentChildren(this);
}

void TVcCustomPanel::SetGradientDirection(TGradientDirection aValue)
{
    if (aValue == fGradientDirection)
        return;
    fGradientDirection = aValue;
    update();
    InvalidateTransparentChildren(this);
}

void TVcCustomPanel::SetGridSize(quint16 aValue)
{
    SetGridXSize(aValue);
    SetGridYSize(aValue);
}

void TVcCustomPanel::SetTransparent(bool aValue)
{
    if (aValue == fTransparent)
        return;
    fTransparent = aValue;
    // Without the opaque flag the parent shows through what the panel leaves unpainted.
    setAttribute(Qt::WA_OpaquePaintEvent, !aValue);
    update();
    // What lies behind the children changes with the flag, so they are repainted too.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->update();
}

void TVcCustomPanel::SetFrameController(TVcFrameController* aValue)
{
    if (aValue == fFrameController)
        return;
    // Leaves the old controller before joining the new one, so the panel is not registered with
    // two at once.
    if (fFrameController)
        fFrameController->RemoveControl(this);
    fFrameController = aValue;
    if (fFrameController)
        fFrameController->AddControl(this);
}

void TVcCustomPanel::SetDockSite(bool aValue)
{
    fDockSite = aValue;
    UpdateDockManager();
}

void TVcCustomPanel::SetUseDockManager(bool aValue)
{
    fUseDockManager = aValue;
    UpdateDockManager();
}

// Called from both setters, so the two properties can be set in either order. The manager is
// created once, and switching a property off does not remove it here.
void TVcCustomPanel::UpdateDockManager()
{
    if (!fDockManager && fDockSite && fUseDockManager)
        fDockManager = std::make_unique<TVcPanelDockManager>(this);
}

// The notification flags choose which settings the panel takes over. Frame fields are written
// directly, and one Realign at the end covers layout and repaint. Without a controller, or while
// its frame is not visible, the panel keeps what it has.
void TVcCustomPanel::CustomFramingChanged()
{
    if (!fFrameController || !fFrameController->FrameVisible())
        return;
    const TVcFrameController& c = *fFrameController;
    const TFrameControllerNotifications n = fFrameControllerNotifications;
    if (n & fcpFrameStyle)
        fBorderOuter = c.FrameStyle();
    if (n & fcpFrameSides)
        fBorderSides = c.FrameSides();
    if (n & fcpFrameColor) {
        fFlatColor = c.FrameColor();
        // With no adjustment left over, the controller's colour is drawn exactly as given.
        fFlatColorAdjustment = 0;
    }
    // The colour goes before the parent colour because SetColor clears fParentColor; the other way
    // round the flag would be lost.
    if (n & fcpColor)
        SetColor(c.Color());
    if (n & fcpParentColor)
        SetParentColor(c.ParentColor());
    if (n & fcpColor) {
        // Derived from fColor after both setters have run, so a colour taken from the parent
        // counts. RGB(128, 128, 128) gives a highlight of 234 and a shadow of 74 in each channel.
        fBorderHighlight = LightenColor(fColor, 100);
        fBorderShadow = DarkenColor(fColor, 50);
    }
    Realign();
}

// Disabling records each direct child's state and enabling gives it back, so a child that was
// disabled on its own stays disabled. The calls have to alternate: a second disable in a row would
// rebuild the list from children that are already off.
void TVcCustomPanel::EnableChildControls(bool aEnable)
{
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (!aEnable) {
        fEnabledList.clear();
        for (QWidget* child : children) {
            // The child's own state, not the one it inherits from this panel.
            fEnabledList.push_back({child, !child->testAttribute(Qt::WA_ForceDisabled)});
            child->setEnabled(false);
        }
        return;
    }
    for (QWidget* child : children) {
        // A child added while the panel was disabled has no record and is enabled. Recorded
        // pointers are just compared, so an entry for a child that is gone does no harm.
        bool enable = true;
        for (const TChildState& s : fEnabledList)
            if (s.child == child)
                enable = s.enabled;
        if (enable)
            child->setEnabled(true);
    }
}

void TVcCustomPanel::GetGradientColors(TColor& aStart, TColor& aStop) const
{
    if (fGradientColorStyle == gcsCustom) {
        aStart = fGradientColorStart;
        aStop = fGradientColorStop;
    } else {
        SchemeGradientColors(this, fGradientColorStyle, aStart, aStop);
    }
}

void TVcCustomPanel::GetFlatColorAndAdjustment(TColor& aColor, int& aAdjustment) const
{
    if (fVisualStyle == vsGradient && fGradientColorStyle != gcsCustom) {
        aColor = SchemeFrameColor(this, fGradientColorStyle);
        // The scheme's frame colour is final, so the user's adjustment does not apply to it.
        aAdjustment = 0;
    } else {
        aColor = fFlatColor;
        aAdjustment = fFlatColorAdjustment;
    }
}

// The order matters, since later steps draw over earlier ones: border, background, grid, caption,
// then OnPaint. A transparent panel skips the background but still gets its border, grid and
// caption.
void TVcCustomPanel::Paint(QPainter& aCanvas)
{
    TRect r = ControlRect();
    TPanelBorderLook look;
    look.OuterStyle = fBorderOuter;
    look.InnerStyle = fBorderInner;
    look.BorderWidth = fBorderWidth;
    look.Sides = fBorderSides;
    look.BevelWidth = fBevelWidth;
    look.Transparent = fTransparent;
    // The panel's own colours apply when the style is off, when the classic look is chosen, or
    // when the style elements leave out the client area.
    const bool classic = !StyleServicesEnabled() || fVisualStyle == vsClassic || !StyleUsesClientColor(this);
    if (classic) {
        GetFlatColorAndAdjustment(look.FlatColor, look.FlatAdjustment);
        look.ParentColor = ParentControlColor();
        look.BandColor = fBorderColor;
        look.Highlight = fBorderHighlight;
        look.Shadow = fBorderShadow;
        look.ClientColor = fColor;
    } else {
        look.FlatColor = StyleSystemColor(this, fFlatColor);
        look.FlatAdjustment = fFlatColorAdjustment;
        const TColor fill = StylePanelColor(this, spcFill);
        // clNone means the style offers no colour, and the panel's own field fills in, here and
        // for the two edges below.
        look.ClientColor = fill == clNone ? fColor : fill;
        look.ParentColor = look.ClientColor;
        const TColor light = StylePanelColor(this, spcEdgeHighlight);
        const TColor dark = StylePanelColor(this, spcEdgeShadow);
        look.Highlight = light == clNone ? fBorderHighlight : light;
        look.Shadow = dark == clNone ? fBorderShadow : dark;
        look.BandColor = StyleSystemColor(this, fBorderColor);
    }
    // From here on r is the area inside the border.
    r = DrawPanelBorder(this, aCanvas, r, look);

    if (!fTransparent && fPaintClientArea) {
        // A rounded frame next to the client area needs its corners filled in. The fill grows by
        // one pixel on each framed side, and the corner pixels are then painted in the frame
        // colour: {2, 2, 98, 48} grows to {1, 1, 99, 49}, with corners at (1, 1), (98, 1), (98,
        // 48) and (1, 48).
        const bool rounded = (fBorderOuter == fsFlatRounded && fBorderInner == fsNone && fBorderWidth == 0)
                             || fBorderInner == fsFlatRounded;
        const TRect inside = r;
        if (rounded) {
            if (fBorderSides & sdLeft)
                --r.Left;
            if (fBorderSides & sdTop)
                --r.Top;
            if (fBorderSides & sdRight)
                ++r.Right;
            if (fBorderSides & sdBottom)
                ++r.Bottom;
        }
        if (fVisualStyle == vsGradient) {
            // Set beforehand because SchemeGradientColors can return without assigning them.
            TColor start = clWhite, stop = clBtnFace;
            GetGradientColors(start, stop);
            PaintGradient(aCanvas, r, fGradientDirection, start, stop, 1);
        } else if (!r.IsEmpty()) {
            aCanvas.fillRect(r.ToQRect(), ToQColor(look.ClientColor));
        }
        if (rounded) {
            const QColor corner = ToQColor(ShiftColorLuminance(look.FlatColor, look.FlatAdjustment));
            // A corner exists just where both of its sides are framed.
            auto both = [&](TSide a, TSide b) { return (fBorderSides & a) && (fBorderSides & b); };
            if (both(sdLeft, sdTop))
                aCanvas.fillRect(r.Left, r.Top, 1, 1, corner);
            if (both(sdRight, sdTop))
                aCanvas.fillRect(r.Right - 1, r.Top, 1, 1, corner);
            if (both(sdRight, sdBottom))
                aCanvas.fillRect(r.Right - 1, r.Bottom - 1, 1, 1, corner);
            if (both(sdLeft, sdBottom))
                aCanvas.fillRect(r.Left, r.Bottom - 1, 1, 1, corner);
        }
        // Grid and caption use the area without the extra pixel.
        r = inside;
    }
    if (fShowGrid)
        DrawGrid(aCanvas, r);
    DrawCaption(aCanvas, r);
    if (OnPaint)
        OnPaint();
}

void TVcCustomPanel::DrawGrid(QPainter& aCanvas, const TRect& aRect)
{
    // A grid size of 0 means no lines in that direction and avoids a division by zero. A width of
    // 100 with size 8 gives 12 columns, the first at Left + 7 and the last at Left + 95.
    const int columns = fGridXSize ? aRect.Width() / fGridXSize : 0;
    const int rows = fGridYSize ? aRect.Height() / fGridYSize : 0;
    const QColor color = ToQColor(StyleSystemColor(this, fGridColor));
    if (fGridStyle == gsDots) {
        for (int i = 1; i <= columns; ++i)
            for (int j = 1; j <= rows; ++j)
                aCanvas.fillRect(aRect.Left + i * fGridXSize - 1, aRect.Top + j * fGridYSize - 1, 1, 1, color);
        return;
    }
    const bool dotted = fGridStyle == gsDottedLines;
    for (int i = 1; i <= columns; ++i) {
        const int x = aRect.Left + i * fGridXSize - 1;
        if (!dotted)
            aCanvas.fillRect(x, aRect.Top, 1, aRect.Height(), color);
        else
            for (int y = aRect.Top + 1; y < aRect.Bottom; y += 2)
                aCanvas.fillRect(x, y, 1, 1, color);
    }
    for (int j = 1; j <= rows; ++j) {
        const int y = aRect.Top + j * fGridYSize - 1;
        if (!dotted)
            aCanvas.fillRect(aRect.Left, y, aRect.Width(), 1, color);
        else
            for (int x = aRect.Left + 1; x < aRect.Right; x += 2)
                aCanvas.fillRect(x, y, 1, 1, color);
    }
}

void TVcCustomPanel::DrawCaption(QPainter& aCanvas, TRect aRect)
{
    if (fCaption.isEmpty())
        return;
    aCanvas.setFont(font());
    aRect = aRect.Inflated(-fTextMargin, -fTextMarginVertical);
    int flags = dtExpandTabs | dtVCenter;
    if (fWordWrap)
        flags |= dtWordBreak;
    flags |= fAlignment == taCenter ? dtCenter : fAlignment == taRightJustify ? dtRight : dtLeft;
    // Measured first with the same flags, so the height includes wrapped lines; the rectangle is
    // then cut to that height before the text is drawn.
    const int height = DrawTextInRect(aCanvas, fCaption, aRect, flags | dtCalcRect);
    switch (fAlignmentVertical) {
    case avTop:
        aRect.Bottom = aRect.Top + height;
        break;
    case avCenter:
        // With top 10, bottom 50 and height 16 the text goes from 22 to 38.
        aRect.Top = (aRect.Top + aRect.Bottom - height) / 2;
        aRect.Bottom = aRect.Top + height;
        break;
    case avBottom:
        // Leaves one pixel below the text; max keeps a caption taller than the area from starting
        // above it.
        aRect.Top = std::max(aRect.Top, aRect.Bottom - height - 1);
        break;
    }
    const TColor fontColor = QColorToColor(palette().color(QPalette::Active, QPalette::WindowText));
    TColor color = isEnabled() ? fontColor : clGrayText;
    // The style decides the text colour just when it is on and the style elements include the
    // font. An enabled panel falls back to its own text colour on clNone, and a disabled one takes
    // gray text from its own palette.
    if (StyleServicesEnabled() && StyleUsesFontColor(this)) {
        const TColor styled = StyleFontColor(this, isEnabled() ? sfPanelTextNormal : sfPanelTextDisabled);
        color = isEnabled() ? (styled == clNone ? fontColor : styled) : StyleSystemColor(this, clGrayText);
    }
    aCanvas.setPen(ToQColor(color));
    DrawTextInRect(aCanvas, fCaption, aRect, flags);
}

void TVcCustomPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p);
}

void TVcCustomPanel::resizeEvent(QResizeEvent* aEvent)
{
    QWidget::resizeEvent(aEvent);
    // The children follow each size change, whether it came from SetBounds or from a parent's
    // layout.
    AlignControls();
}

void TVcCustomPanel::changeEvent(QEvent* aEvent)
{
    QWidget::changeEvent(aEvent);
    switch (aEvent->type()) {
    case QEvent::EnabledChange:
        // Not painted here: a wait window disables the whole main window
        // while a project is loaded or freed.
        update();
        // The panel's new state is passed on, so the children's own states are saved on disabling
        // and restored on enabling.
        EnableChildControls(isEnabled());
        break;
    case QEvent::StyleChange:
        // Fetches the style's colour again, since the one in fColor was taken from the palette
        // before the change.
        UpdatePanelColor();
        update();
        break;
    case QEvent::ThemeChange:
        // Renews the cached scheme number, which ColorScheme would otherwise keep from its first
        // use.
        RefreshColorScheme();
        break;
    default:
        break;
    }
}

} // namespace Vc
