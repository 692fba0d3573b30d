/*
 * Paints control frames, whole panel borders, text and gradients through a QPainter. The edge
 * functions draw one frame inside a rectangle and return what is left inside it, so frames are
 * nested by passing each result to the next call; DrawPanelBorder chains the outer frame, the band
 * and the inner frame this way. A side missing from the TSides argument is neither painted nor
 * taken off the result. Gradients are first worked out as a list of colours, one per position,
 * then written into an off-screen image that is drawn in one go. Nothing is kept between calls, so
 * the order of painting is up to the caller.
 */
#include "controls/vc_drawing.h"

#include "controls/vc_colors.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Vc
{

namespace {

// Axis-aligned line from (aX1, aY1) towards (aX2, aY2), the end pixel left out.
void Line(QPainter& aCanvas, int aX1, int aY1, int aX2, int aY2, const QColor& aColor)
{
    // The end pixel is left out in both directions: from 2 to 5 fills 2, 3 and 4, while from 5 to
    // 2 fills 5, 4 and 3, hence the + 1 in the backward case. Equal end points draw nothing.
    if (aX1 == aX2) {
        if (aY2 > aY1)
            aCanvas.fillRect(aX1, aY1, 1, aY2 - aY1, aColor);
        else if (aY2 < aY1)
            aCanvas.fillRect(aX1, aY2 + 1, 1, aY1 - aY2, aColor);
    } else if (aY1 == aY2) {
        if (aX2 > aX1)
            aCanvas.fillRect(aX1, aY1, aX2 - aX1, 1, aColor);
        else
            aCanvas.fillRect(aX2 + 1, aY1, aX1 - aX2, 1, aColor);
    }
}

void Pixel(QPainter& aCanvas, int aX, int aY, TColor aColor)
{
    aCanvas.fillRect(aX, aY, 1, 1, ToQColor(aColor));
}

// Moves just the chosen sides inwards. There is no clamp, so a rectangle smaller than the frame
// comes out with its edges crossed.
TRect Shrunk(const TRect& aRect, TSides aSides, int aBy)
{
    TRect r = aRect;
    if (aSides & sdLeft)
        r.Left += aBy;
    if (aSides & sdTop)
        r.Top += aBy;
    if (aSides & sdRight)
        r.Right -= aBy;
    if (aSides & sdBottom)
        r.Bottom -= aBy;
    return r;
}

// Upper-left and lower-right colours of the two-coloured styles.
bool StyleEdgeColors(TFrameStyleEx aStyle, TColor& aUpperLeft, TColor& aLowerRight)
{
    // On false the two colours are left unset, so a caller must test the result before reading
    // them.
    switch (aStyle) {
    case fsFlat: aUpperLeft = cl3DDkShadow; aLowerRight = cl3DDkShadow; return true;
    case fsGroove: aUpperLeft = clBtnShadow; aLowerRight = clBtnHighlight; return true;
    case fsBump: aUpperLeft = clBtnHighlight; aLowerRight = clBtnShadow; return true;
    case fsStatus: aUpperLeft = clBtnShadow; aLowerRight = clBtnHighlight; return true;
    case fsPopup: aUpperLeft = clBtnHighlight; aLowerRight = clBtnShadow; return true;
    case fsFlatBold: aUpperLeft = clBtnShadow; aLowerRight = clBtnShadow; return true;
    default: return false;
    }
}

// Even entries are for the raised edge, odd ones for the lowered edge. The pairs follow the order
// of drawing: outer upper-left, outer lower-right, inner upper-left, inner lower-right. Raised
// therefore reads entries 0, 2, 4, 6 and lowered 1, 3, 5, 7.
constexpr TColor c3DEdgeColors[8] = {cl3DLight,      clBtnShadow,  cl3DDkShadow, clBtnHighlight,
                                     clBtnHighlight, cl3DDkShadow, clBtnShadow,  cl3DLight};

// Laid out like the table above, with even entries for up and odd for down, but twice: the first
// eight serve when style services are off, the last eight when they are on.
constexpr TColor cButtonEdgeColors[16] = {clBtnHighlight, clBtnText,    cl3DDkShadow, clBtnText,
                                          cl3DLight,      clBtnShadow,  clBtnShadow,  clBtnShadow,
                                          clBtnHighlight, cl3DDkShadow, cl3DDkShadow, cl3DDkShadow,
                                          cl3DLight,      clBtnShadow,  clBtnShadow,  clBtnShadow};

// One frame of DrawPanelBorder (outer or inner).
TRect PanelFrame(const QWidget* aControl, QPainter& aCanvas, TRect aRect, TFrameStyleEx aStyle, bool aOuter,
                 const TPanelBorderLook& aLook, TColor aFlat)
{
    // Flat, popup and status are handled here, ahead of DrawStyledEdge, because a panel takes
    // their colours and bevel width from its look instead of the system colours. fsNone falls to
    // the default, where DrawStyledEdge finds no colours and returns the rectangle unchanged.
    switch (aStyle) {
    case fsFlat:
        return DrawEdgeLines(aCanvas, aRect, aFlat, aFlat, aLook.Sides);
    case fsFlatBold:
        return DrawEdgeBands(aCanvas, aRect, aFlat, aFlat, 2, aLook.Sides);
    // The rounded outline takes two pixels off each chosen side but leaves pixels around its
    // corners open. Those two rings are therefore filled first, and the outline is drawn over them
    // last; the other order would erase it.
    case fsFlatRounded:
        if (aOuter) {
            const bool inside = aLook.BorderWidth > 0 || aLook.InnerStyle != fsNone;
            // The outermost ring takes the parent's colour so that the corners look cut away. The
            // second ring takes the colour of whatever comes next inwards: the band if there is a
            // band or an inner frame, else the client area.
            if (!aLook.Transparent) {
                const TRect r = DrawEdgeLines(aCanvas, aRect, aLook.ParentColor, aLook.ParentColor, aLook.Sides);
                const TColor c = inside ? aLook.BandColor : aLook.ClientColor;
                DrawEdgeLines(aCanvas, r, c, c, aLook.Sides);
            } else if (inside) {
                DrawEdgeLines(aCanvas, aRect.Inflated(-1, -1), aLook.BandColor, aLook.BandColor, aLook.Sides);
            }
        } else {
            // An inner frame has the band colour outside it, so that replaces the parent's colour
            // in the first ring. The client ring is left out for a transparent panel, which must
            // not cover what shows through.
            const TRect r = DrawEdgeLines(aCanvas, aRect, aLook.BandColor, aLook.BandColor, aLook.Sides);
            if (!aLook.Transparent)
                DrawEdgeLines(aCanvas, r, aLook.ClientColor, aLook.ClientColor, aLook.Sides);
        }
        return DrawRoundedOutline(aCanvas, aRect, aFlat, aLook.Sides);
    case fsPopup:
        return DrawEdgeBands(aCanvas, aRect, aLook.Highlight, aLook.Shadow, aLook.BevelWidth, aLook.Sides);
    case fsStatus:
        return DrawEdgeBands(aCanvas, aRect, aLook.Shadow, aLook.Highlight, aLook.BevelWidth, aLook.Sides);
    default:
        return DrawStyledEdge(aControl, aCanvas, aRect, aStyle, aLook.Sides);
    }
}

// ---- gradients ----

// The colours of aCount positions stepping from aFrom to aTo (both reached),
// each channel a 16.16 fixed-point number rounded to the nearest step;
// every position gets the colour of the band it belongs to.
std::vector<QRgb> SteppedColors(TColor aFrom, TColor aTo, int aCount, int aColorSteps)
{
    std::vector<QRgb> out(size_t(std::max(aCount, 0)));
    if (aCount <= 0)
        return out;
    // One less than the shortest length of a band. With 64 colour steps this is 255 / 64 = 3, so a
    // band lasts at least 4 positions; with 8 it is 7, so at least 8; from 256 up it is 0 and the
    // colour may change at every position.
    const int minSteps = std::max(0, aColorSteps <= 8 ? aColorSteps - 1 : 255 / aColorSteps);
    const int from[3] = {GetRValue(aFrom), GetGValue(aFrom), GetBValue(aFrom)};
    const int to[3] = {GetRValue(aTo), GetGValue(aTo), GetBValue(aTo)};
    qint64 acc[3];
    qint64 delta[3];
    // The added 0x8000 is one half in 16.16, so the later shift rounds instead of cutting off.
    // From 0 to 10 over 5 positions the step is 2.5, and the channel reads 0, 3, 5, 8, 10. A
    // single position has no step and keeps the first colour.
    for (int c = 0; c < 3; ++c) {
        acc[c] = (qint64(from[c]) << 16) + 0x8000;
        delta[c] = aCount > 1 ? ((qint64(to[c] - from[c])) << 16) / (aCount - 1) : 0;
    }
    QRgb band = 0;
    int bandStart = 0;
    for (int i = 0; i < aCount; ++i) {
        const QRgb now = qRgb(int(acc[0] >> 16), int(acc[1] >> 16), int(acc[2] >> 16));
        // The accumulators advance even while a band is held, so a new band starts with the true
        // colour of its position and holding one causes no drift.
        if (i == 0 || (now != band && i - bandStart > minSteps)) {
            band = now;
            bandStart = i;
        }
        out[size_t(i)] = band;
        for (int c = 0; c < 3; ++c)
            acc[c] += delta[c];
    }
    return out;
}

// A direction of 1 fills downwards from the first row and -1 upwards. Rows outside the image are
// skipped. The cast of the scan line needs a 32-bit image format, here and in the other fill
// functions.
void FillRows(QImage& aImage, int aFirstRow, const std::vector<QRgb>& aColors, int aDirection)
{
    for (size_t i = 0; i < aColors.size(); ++i) {
        const int y = aFirstRow + aDirection * int(i);
        if (y < 0 || y >= aImage.height())
            continue;
        QRgb* line = reinterpret_cast<QRgb*>(aImage.scanLine(y));
        std::fill(line, line + aImage.width(), aColors[i]);
    }
}

void FillColumns(QImage& aImage, int aFirstColumn, const std::vector<QRgb>& aColors, int aDirection)
{
    for (int y = 0; y < aImage.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(aImage.scanLine(y));
        for (size_t i = 0; i < aColors.size(); ++i) {
            const int x = aFirstColumn + aDirection * int(i);
            if (x >= 0 && x < aImage.width())
                line[x] = aColors[i];
        }
    }
}

void DiagonalGradient(QImage& aImage, TColor aStart, TColor aStop, bool aDown, int aColorSteps)
{
    const int w = aImage.width();
    const int h = aImage.height();
    // One colour per pixel of the diagonal's length, plus one: a 30 by 40 image gets 51.
    const int steps = int(std::sqrt(double(w) * w + double(h) * h)) + 1;
    // The down variant is the up variant mirrored left to right with the colours exchanged.
    const std::vector<QRgb> colors =
        aDown ? SteppedColors(aStop, aStart, steps, aColorSteps) : SteppedColors(aStart, aStop, steps, aColorSteps);
    // Position along the diagonal from the bottom-left pixel (0) to the
    // top-right one (1); bands run across it.
    const double span = double(w - 1) * w + double(h - 1) * h;
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(aImage.scanLine(y));
        const double up = double(h - 1 - y) * h;
        for (int x = 0; x < w; ++x) {
            // The pixel's offset from the starting corner is projected on the vector (w, h) and
            // divided by the projection of the opposite corner. In a 3 by 3 image the top-left
            // pixel of the up variant gives 6 / 12 = 0.5, which is position 2 of 5. A single pixel
            // has a span of 0 and takes position 0.
            const double along = span > 0 ? (double(aDown ? w - 1 - x : x) * w + up) / span : 0;
            const int pos = std::clamp(int(along * (steps - 1) + 0.5), 0, steps - 1);
            line[x] = colors[size_t(pos)];
        }
    }
}

void BoxGradient(QImage& aImage, TGradientDirection aDirection, TColor aStart, TColor aStop, int aColorSteps)
{
    const int w = aImage.width();
    const int h = aImage.height();
    // The fill stays visible wherever no box is painted later: in the inset margins, and in the
    // whole image when it is under 5 pixels either way or both colours are equal.
    aImage.fill(ToQColor(aStart).rgb());
    if (aStart == aStop || w < 5 || h <= 4)
        return;
    // Only the top-left quadrant is computed, including the centre column and row. With a width of
    // 10, cx is 4 and columns 0 to 4 are mirrored to 9 to 5; with 9, column 4 maps to itself.
    const int cx = (w - 1) / 2;
    const int cy = (h - 1) / 2;
    const bool insetX = aDirection == gdHorizontalBox || aDirection == gdBigSquareBox;
    const bool insetY = aDirection == gdVerticalBox || aDirection == gdBigSquareBox;
    // How far the boxes grow from the centre. An inset stops them a quarter of the size before the
    // edge: a width of 40 gives cx = 19 and ex = 9, so the ramp covers columns 10 to 19 and
    // columns 0 to 9 keep the start colour.
    const int ex = cx - (insetX ? w / 4 : 0);
    const int ey = cy - (insetY ? h / 4 : 0);
    const int steps = std::max(ex, ey) + 1;
    // From the stop colour at the centre outwards to the start colour.
    const std::vector<QRgb> colors = SteppedColors(aStop, aStart, steps, aColorSteps);
    // Growth per step in 16.16. The longer extent grows by exactly one pixel a step and the
    // shorter by a fraction, so both reach their full extent at the last step.
    const qint64 dx = steps > 1 ? (qint64(ex) << 16) / (steps - 1) : 0;
    const qint64 dy = steps > 1 ? (qint64(ey) << 16) / (steps - 1) : 0;
    // Starting one past the centre makes the first step paint the centre pixel itself.
    int innerLeft = cx + 1;
    int innerTop = cy + 1;
    for (int j = 0; j < steps; ++j) {
        const int left = cx - int((dx * j + 0x8000) >> 16);
        const int top = cy - int((dy * j + 0x8000) >> 16);
        const QRgb c = colors[size_t(j)];
        // The L between this step's rectangle and the previous one.
        for (int y = top; y <= cy; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(aImage.scanLine(y));
            const int from = left;
            // Rows above the previous box are painted up to the centre column, the others just as
            // far as the previous box's left edge, so colours nearer the centre are not
            // overwritten.
            const int to = y < innerTop ? cx : innerLeft - 1;
            for (int x = from; x <= to; ++x)
                line[x] = c;
        }
        innerLeft = left;
        innerTop = top;
    }
    // Mirror the quadrant: down, then across.
    for (int y = 0; y <= cy; ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(aImage.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(aImage.scanLine(h - 1 - y));
        std::copy(src, src + cx + 1, dst);
    }
    // Has to follow the downward copy, since it mirrors whole rows and needs the lower left
    // quadrant already filled.
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(aImage.scanLine(y));
        for (int x = 0; x <= cx; ++x)
            line[w - 1 - x] = line[x];
    }
}

} // namespace

// Right and Bottom are exclusive, hence the - 1. The lower-right lines come second and so own the
// top-right and bottom-left corner pixels. A colour of clNone skips the painting, yet the returned
// rectangle still shrinks: (0, 0, 10, 10) with all sides gives (1, 1, 9, 9).
TRect DrawEdgeLines(QPainter& aCanvas, const TRect& aRect, TColor aUpperLeft, TColor aLowerRight, TSides aSides)
{
    const TRect& r = aRect;
    if (aUpperLeft != clNone) {
        const QColor c = ToQColor(aUpperLeft);
        if (aSides & sdLeft)
            Line(aCanvas, r.Left, r.Top, r.Left, r.Bottom, c);
        if (aSides & sdTop)
            Line(aCanvas, r.Left, r.Top, r.Right, r.Top, c);
    }
    if (aLowerRight != clNone) {
        const QColor c = ToQColor(aLowerRight);
        if (aSides & sdRight)
            Line(aCanvas, r.Right - 1, r.Top, r.Right - 1, r.Bottom, c);
        if (aSides & sdBottom)
            Line(aCanvas, r.Left, r.Bottom - 1, r.Right, r.Bottom - 1, c);
    }
    return Shrunk(r, aSides, 1);
}

// Nests one-pixel frames, which makes two-coloured bands meet along a diagonal at the corners. A
// width of 0 or less draws nothing and returns the rectangle unchanged.
TRect DrawEdgeBands(QPainter& aCanvas, const TRect& aRect, TColor aUpperLeft, TColor aLowerRight, int aWidth,
                    TSides aSides)
{
    TRect r = aRect;
    for (int i = 0; i < aWidth; ++i)
        r = DrawEdgeLines(aCanvas, r, aUpperLeft, aLowerRight, aSides);
    return r;
}

TRect Draw3DEdge(const QWidget* aControl, QPainter& aCanvas, const TRect& aRect, bool aLowered, TSides aSides)
{
    const int i = aLowered ? 1 : 0;
    auto c = [&](int aIndex) { return StyleSystemColor(aControl, c3DEdgeColors[aIndex]); };
    const TRect r = DrawEdgeLines(aCanvas, aRect, c(i), c(i + 2), aSides);
    return DrawEdgeLines(aCanvas, r, c(i + 4), c(i + 6), aSides);
}

TRect DrawButtonEdge(const QWidget* aControl, QPainter& aCanvas, const TRect& aRect, bool aDown, TSides aSides)
{
    const int i = aDown ? 1 : 0;
    // Without style services the system colours are used directly; otherwise each one goes through
    // StyleSystemColor for this control.
    if (!StyleServicesEnabled()) {
        const TRect r = DrawEdgeLines(aCanvas, aRect, cButtonEdgeColors[i], cButtonEdgeColors[i + 2], aSides);
        return DrawEdgeLines(aCanvas, r, cButtonEdgeColors[i + 4], cButtonEdgeColors[i + 6], aSides);
    }
    auto c = [&](int aIndex) { return StyleSystemColor(aControl, cButtonEdgeColors[aIndex]); };
    const TRect r = DrawEdgeLines(aCanvas, aRect, c(i + 8), c(i + 10), aSides);
    return DrawEdgeLines(aCanvas, r, c(i + 12), c(i + 14), aSides);
}

// The result is one pixel in for flat, status and popup, two for the other styles drawn here, and
// unchanged for a style without edge colours, such as fsFlatRounded.
TRect DrawStyledEdge(const QWidget* aControl, QPainter& aCanvas, const TRect& aRect, TFrameStyleEx aStyle,
                     TSides aSides)
{
    switch (aStyle) {
    case fsLowered:
    case fsRaised:
        return Draw3DEdge(aControl, aCanvas, aRect, aStyle == fsLowered, aSides);
    case fsButtonDown:
    case fsButtonUp:
        return DrawButtonEdge(aControl, aCanvas, aRect, aStyle == fsButtonDown, aSides);
    default:
        break;
    }
    TColor a, b;
    if (!StyleEdgeColors(aStyle, a, b))
        return aRect;
    a = StyleSystemColor(aControl, a);
    b = StyleSystemColor(aControl, b);
    const TRect& r = aRect;
    switch (aStyle) {
    case fsFlat:
    case fsStatus:
    case fsPopup:
        return DrawEdgeLines(aCanvas, r, a, b, aSides);
    case fsFlatBold:
        return DrawEdgeBands(aCanvas, r, a, b, 2, aSides);
    default: // groove and bump
        break;
    }
    // Corner pixels that the two frames below leave open.
    if (aSides & sdRight)
        Pixel(aCanvas, r.Right - 1, r.Top, b);
    else if (aSides & sdTop)
        Pixel(aCanvas, r.Right - 1, r.Top, a);
    if (aSides & sdBottom)
        Pixel(aCanvas, r.Left, r.Bottom - 1, b);
    else if (aSides & sdLeft)
        Pixel(aCanvas, r.Left, r.Bottom - 1, a);
    // Where one side of a corner is missing, the two offset frames start a pixel apart, and these
    // four cases fill the gap. With top but no left, the b line starts at Left + 1, so the pixel
    // at (Left, Top + 1) is set here.
    if ((aSides & sdTop) && !(aSides & sdLeft))
        Pixel(aCanvas, r.Left, r.Top + 1, b);
    if ((aSides & sdLeft) && !(aSides & sdTop))
        Pixel(aCanvas, r.Left + 1, r.Top, b);
    if ((aSides & sdBottom) && !(aSides & sdRight))
        Pixel(aCanvas, r.Right - 1, r.Bottom - 2, a);
    if ((aSides & sdRight) && !(aSides & sdBottom))
        Pixel(aCanvas, r.Right - 2, r.Bottom - 1, a);
    // Two one-pixel frames, shifted by one pixel against each other, form the groove or bump. For
    // (0, 0, 10, 10) the b frame covers 1 to 9 and the a frame 0 to 8. The a frame comes last so
    // that it wins where they cross, as at (8, 1).
    DrawEdgeLines(aCanvas, {r.Left + 1, r.Top + 1, r.Right, r.Bottom}, b, b, aSides);
    DrawEdgeLines(aCanvas, {r.Left, r.Top, r.Right - 1, r.Bottom - 1}, a, a, aSides);
    return Shrunk(r, aSides, 2);
}

// Lines stop two pixels short of a corner whose adjoining side is drawn too, and one diagonal
// pixel joins them. For (0, 0, 10, 10) the top line covers x 2 to 7, the corner pixel is (1, 1)
// and the result is (2, 2, 8, 8). The remaining corner pixels are left to the caller. With clNone
// nothing is drawn but the result is the same.
TRect DrawRoundedOutline(QPainter& aCanvas, const TRect& aRect, TColor aColor, TSides aSides)
{
    const TRect& r = aRect;
    const int t = (aSides & sdTop) ? r.Top + 2 : r.Top;
    const int b = (aSides & sdBottom) ? r.Bottom - 2 : r.Bottom;
    const int l = (aSides & sdLeft) ? r.Left + 2 : r.Left;
    const int rr = (aSides & sdRight) ? r.Right - 2 : r.Right;
    if (aColor != clNone) {
        const QColor c = ToQColor(aColor);
        if (aSides & sdLeft)
            Line(aCanvas, r.Left, t, r.Left, b, c);
        if (aSides & sdTop)
            Line(aCanvas, l, r.Top, rr, r.Top, c);
        if (aSides & sdRight)
            Line(aCanvas, r.Right - 1, t, r.Right - 1, b, c);
        if (aSides & sdBottom)
            Line(aCanvas, l, r.Bottom - 1, rr, r.Bottom - 1, c);
        auto both = [&](TSide s1, TSide s2) { return (aSides & s1) && (aSides & s2); };
        if (both(sdLeft, sdTop))
            Pixel(aCanvas, r.Left + 1, r.Top + 1, aColor);
        if (both(sdRight, sdTop))
            Pixel(aCanvas, r.Right - 2, r.Top + 1, aColor);
        if (both(sdRight, sdBottom))
            Pixel(aCanvas, r.Right - 2, r.Bottom - 2, aColor);
        if (both(sdLeft, sdBottom))
            Pixel(aCanvas, r.Left + 1, r.Bottom - 2, aColor);
    }
    return {l, t, rr, b};
}

TRect DrawOutlineBox(QPainter& aCanvas, const TRect& aRect, TColor aColor)
{
    return DrawEdgeLines(aCanvas, aRect, aColor, aColor, sdAllSides);
}

TRect DrawFilledBox(QPainter& aCanvas, const TRect& aRect, TColor aFrameColor, TColor aFillColor)
{
    const TRect inner = DrawOutlineBox(aCanvas, aRect, aFrameColor);
    // With clNone the inside keeps what was there, and a box too small to have an inside gets its
    // frame alone.
    if (aFillColor != clNone && !inner.IsEmpty())
        aCanvas.fillRect(inner.ToQRect(), ToQColor(aFillColor));
    return inner;
}

// Each part is drawn in the rectangle the previous one returned, so the order sets the geometry. A
// 100 by 50 panel with a raised outer frame, a border width of 3 and no inner frame goes from (0,
// 0, 100, 50) to (2, 2, 98, 48) and then (5, 5, 95, 45), which is returned.
TRect DrawPanelBorder(const QWidget* aControl, QPainter& aCanvas, const TRect& aRect, const TPanelBorderLook& aLook)
{
    const TColor flat = ShiftColorLuminance(aLook.FlatColor, aLook.FlatAdjustment);
    TRect r = PanelFrame(aControl, aCanvas, aRect, aLook.OuterStyle, true, aLook, flat);
    // The border width is a band all around, as the client area gives it up on every side.
    if (aLook.BorderWidth > 0)
        r = DrawEdgeBands(aCanvas, r, aLook.BandColor, aLook.BandColor, aLook.BorderWidth, sdAllSides);
    return PanelFrame(aControl, aCanvas, r, aLook.InnerStyle, false, aLook, flat);
}

TAngledFont CreateAngledFont(const QFont& aFont, int aAngle)
{
    TAngledFont result;
    result.Font = aFont;
    // Any other weight is reduced to normal or bold. Escapement below holds ten times the angle,
    // so 90 becomes 900.
    result.Font.setWeight(aFont.bold() ? QFont::Bold : QFont::Normal);
    result.Escapement = aAngle * 10;
    return result;
}

// Translates the dt flags to Qt's and returns the height of the text, drawn or just measured.
// Centre wins over right, and vertical centre over bottom, when both are given.
int DrawTextInRect(QPainter& aCanvas, const QString& aText, const TRect& aRect, int aFlags)
{
    int qt = 0;
    if (aFlags & dtCenter)
        qt |= Qt::AlignHCenter;
    else if (aFlags & dtRight)
        qt |= Qt::AlignRight;
    else
        qt |= Qt::AlignLeft;
    if (aFlags & dtVCenter)
        qt |= Qt::AlignVCenter;
    else if (aFlags & dtBottom)
        qt |= Qt::AlignBottom;
    else
        qt |= Qt::AlignTop;
    if (aFlags & dtWordBreak)
        qt |= Qt::TextWordWrap;
    if (aFlags & dtSingleLine)
        qt |= Qt::TextSingleLine;
    if (aFlags & dtExpandTabs)
        qt |= Qt::TextExpandTabs;
    const QRect r = aRect.ToQRect();
    // Measuring draws nothing. The height of the given rectangle is replaced by a very large one,
    // so just its width, at least 1, affects how the text wraps.
    if (aFlags & dtCalcRect)
        return aCanvas.boundingRect(QRect(r.left(), r.top(), std::max(r.width(), 1), 0xFFFF), qt, aText).height();
    QRect used;
    aCanvas.drawText(r, qt, aText, &used);
    return used.height();
}

void InvalidateTransparentChildren(QWidget* aPanel)
{
    if (!aPanel)
        return;
    // Transparent children show the panel beneath them, so they need repainting when it changes.
    // They are recognised by their property, not their class; a child without it yields an invalid
    // QVariant, which reads as false.
    for (QWidget* child : aPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->property("Transparent").toBool())
            child->update();
}

void PaintGradient(QPainter& aCanvas, const TRect& aRect, TGradientDirection aDirection, TColor aStart,
                   TColor aStop, int aColorSteps)
{
    // A rectangle with crossed edges still gives a positive size, but the image is placed at its
    // Left and Top as they stand.
    const int w = std::abs(aRect.Width());
    const int h = std::abs(aRect.Height());
    if (w == 0 || h == 0)
        return;
    // The ramps read the red, green and blue channels directly, so system colours have to be
    // resolved first.
    const TColor start = ColorToRGB(aStart);
    const TColor stop = ColorToRGB(aStop);
    QImage image(w, h, QImage::Format_RGB32);
    switch (aDirection) {
    // The direction names the run of the bands, not of the change: gdHorizontalEnd has horizontal
    // bands and changes from top to bottom, gdVerticalEnd from left to right.
    case gdHorizontalEnd:
        FillRows(image, 0, SteppedColors(start, stop, h, aColorSteps), 1);
        break;
    case gdVerticalEnd:
        FillColumns(image, 0, SteppedColors(start, stop, w, aColorSteps), 1);
        break;
    case gdDiagonalUp:
    case gdDiagonalDown:
        if (start == stop)
            image.fill(ToQColor(start));
        else
            DiagonalGradient(image, start, stop, aDirection == gdDiagonalDown, aColorSteps);
        break;
    case gdHorizontalCenter: {
        // Two ramps run from the outer edges and meet at row c. With h = 10, c is 5: the first
        // fills rows 0 to 5, the second rows 9 down to 5. The vertical case does the same with
        // columns.
        const int c = h / 2;
        FillRows(image, 0, SteppedColors(start, stop, c + 1, aColorSteps), 1);
        FillRows(image, h - 1, SteppedColors(start, stop, h - c, aColorSteps), -1);
        break;
    }
    case gdVerticalCenter: {
        const int c = w / 2;
        FillColumns(image, 0, SteppedColors(start, stop, c + 1, aColorSteps), 1);
        FillColumns(image, w - 1, SteppedColors(start, stop, w - c, aColorSteps), -1);
        break;
    }
    case gdHorizontalBox:
    case gdVerticalBox:
    case gdSquareBox:
    case gdBigSquareBox:
        BoxGradient(image, aDirection, start, stop, aColorSteps);
        break;
    }
    aCanvas.drawImage(QPoint(aRect.Left, aRect.Top), image);
}

// The canvas must be in the panel's own coordinates, as the parent's picture is drawn at (0, 0).
// Without a parent nothing is drawn.
void DrawParentBackground(QWidget* aPanel, QPainter& aCanvas, bool aInvalidateParent)
{
    QWidget* parent = aPanel ? aPanel->parentWidget() : nullptr;
    if (!parent)
        return;
    QPixmap under(aPanel->size());
    // Starting transparent leaves the canvas untouched wherever the parent paints nothing.
    under.fill(Qt::transparent);
    // Only the parent's own painting: its children (this panel among them) stay out.
    parent->render(&under, QPoint(), QRegion(aPanel->geometry()), QWidget::DrawWindowBackground);
    aCanvas.drawPixmap(0, 0, under);
    // update() only schedules a repaint, so the parent is not painted from within this call. A
    // parent that is itself a window is left out.
    if (aInvalidateParent && !parent->isWindow())
        parent->update();
}

} // namespace Vc
